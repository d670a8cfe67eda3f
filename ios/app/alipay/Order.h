#pragma once
// An Alipay app-payment order. Its description is the unsigned order string the
// payment library is given once the signature fields are appended.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "foundation/Object.h"
#include "foundation/Value.h"

namespace dravo {

class Order : public fnd::Object {
public:
    std::string className() const override { return "Order"; }

    // Absent fields are left out of the order string; an empty value is written.
    std::optional<std::string> partner;             // "partner"
    std::optional<std::string> seller;              // "seller_id"
    std::optional<std::string> tradeNO;             // "out_trade_no"
    std::optional<std::string> productName;         // "subject"
    std::optional<std::string> productDescription;  // "body"
    std::optional<std::string> amount;              // "total_fee"
    std::optional<std::string> notifyURL;           // "notify_url"
    std::optional<std::string> service;             // "service"
    std::optional<std::string> paymentType;         // "payment_type"
    std::optional<std::string> inputCharset;        // "_input_charset"
    std::optional<std::string> itBPay;              // "it_b_pay"
    std::optional<std::string> showUrl;             // "show_url"
    std::optional<std::string> rsaDate;             // "sign_date"
    std::optional<std::string> appID;               // "app_id"

    // Further pairs after the fixed fields. Nothing creates it, so it stays null.
    fnd::Dictionary* extraParams() const { return extraParams_.get(); }

    // The order string: key="value" pairs joined by "&", values copied unescaped.
    std::string description() const;

    // The order string has no escape: a value holding a double quote or "&"
    // would end its field and add fields of its own choosing (a second
    // notify_url or seller_id) under the merchant's signature. The key of the
    // first such field, or nothing when every value is safe to write.
    std::optional<std::string> unsafeField() const;

private:
    // The fixed fields in the order string's order: key and value.
    using Field = std::pair<const char*, const std::optional<std::string>*>;
    std::array<Field, 14> fields() const;

    std::unique_ptr<fnd::Dictionary> extraParams_;
};

}  // namespace dravo
