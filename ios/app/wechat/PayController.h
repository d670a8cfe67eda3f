#pragma once
// A test screen for WeChat Pay: a button that asks the API server's test page
// for an order, two fields for a prepay id and a nonce typed by hand, and a
// button that sends the signed payment request built from them. Reached only
// from the home screen's test action.
#include <cstdint>
#include <memory>
#include <string>

#include "ui/TextField.h"
#include "ui/ViewController.h"

namespace dravo {

class PayController : public ui::ViewController {
public:
    UI_CLASS("PayController", ui::ViewController)

    void viewDidLoad() override;

    // GET of "test/testwxpay.aspx" on the API server's host; the answer is not used.
    void sendWXPay();
    // Pays with what the two fields hold, empty texts included.
    void surePay();
    // Sends the signed request. Without the app id, merchant id or API key
    // (AppConfig) nothing is sent.
    void payWXRequestWithPrepay_id(const std::string& prepay_id, const std::string& nonce_str);
    // Whole seconds since 1970, truncated to 32 bits.
    static std::uint32_t genTimeStamp();

    std::shared_ptr<ui::TextField> prepay() const { return prepay_; }
    void setPrepay(std::shared_ptr<ui::TextField> f) { prepay_ = std::move(f); }
    std::shared_ptr<ui::TextField> nonce() const { return nonce_; }
    void setNonce(std::shared_ptr<ui::TextField> f) { nonce_ = std::move(f); }

private:
    std::shared_ptr<ui::TextField> prepay_;
    std::shared_ptr<ui::TextField> nonce_;
};

}  // namespace dravo
