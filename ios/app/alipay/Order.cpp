/*
 * Writes an Order's present fields, and then any extra pairs, as key="value" text joined by "&",
 * and finds the first field whose text would break that format.
 */
#include "app/alipay/Order.h"

#include <array>
#include <utility>

namespace dravo {

namespace {
// The "&" goes before the pair, so only a pair written with first set has no leading separator.
void appendField(std::string& out, const char* key, const std::string& value, bool first) {
    if (!first) out += '&';
    out += key;
    out += "=\"";
    out += value;
    out += '"';
}
}  // namespace

// The pointers refer to this order's members and are valid only while it lives; the array's order
// is the order of the string.
std::array<Order::Field, 14> Order::fields() const {
    return {{
        {"partner", &partner},         {"seller_id", &seller},      {"out_trade_no", &tradeNO},
        {"subject", &productName},     {"body", &productDescription}, {"total_fee", &amount},
        {"notify_url", &notifyURL},    {"service", &service},       {"payment_type", &paymentType},
        {"_input_charset", &inputCharset}, {"it_b_pay", &itBPay},   {"show_url", &showUrl},
        {"sign_date", &rsaDate},       {"app_id", &appID},
    }};
}

std::string Order::description() const {
    std::string text;
    for (const auto& [key, value] : fields()) {
        // Example: partner "P" and amount "1" give partner="P"&total_fee="1".
        if (!*value) continue;
        // Each field but the partner carries its own "&", so an order without a
        // partner starts with one.
        appendField(text, key, **value, value == &partner);
    }
    if (extraParams_) {
        for (const auto& [key, value] : *extraParams_) appendField(text, key.c_str(), value.description(), false);
    }
    return text;
}

std::optional<std::string> Order::unsafeField() const {
    // The fixed keys are constants, so only their values are checked; extra pairs are checked on
    // both key and value.
    const auto unsafe = [](const std::string& value) { return value.find_first_of("\"&") != std::string::npos; };
    for (const auto& [key, value] : fields())
        if (*value && unsafe(**value)) return std::string(key);
    if (extraParams_)
        for (const auto& [key, value] : *extraParams_)
            if (unsafe(key) || unsafe(value.description())) return key;
    return std::nullopt;
}

}  // namespace dravo
