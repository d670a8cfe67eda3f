#pragma once
// The Alipay app payment library. payOrder hands the order string to the
// (simulated) Alipay app; the app answers, when a test chose an answer, by
// sending the user back through the application's openURL with
// "<fromScheme>://safepay/?<result>". processOrderWithPaymentResult reads that
// URL and hands the result dictionary ("resultStatus", "memo", "result") to the
// waiting payment's callback, or to the standby callback when none waits.
#include <functional>
#include <optional>
#include <string>

#include "foundation/URL.h"
#include "foundation/Value.h"

namespace svc {

inline constexpr const char* AlipayAppBundleId = "dravo.sandbox.payapp";

class AlipayKit {
public:
    using CompletionBlock = std::function<void(const fnd::Dictionary& resultDic)>;

    static AlipayKit& defaultService();

    void payOrder(const std::string& orderString, const std::string& fromScheme, CompletionBlock callback);
    // False for a URL that is not a payment result ("safepay" host with a result).
    bool processOrderWithPaymentResult(const fnd::URL& resultURL, CompletionBlock standbyCallback);

    // --- The simulated Alipay app, set by tests.
    // The next payments end with this "resultStatus" (and memo); without an
    // answer the user stays in the Alipay app and nothing comes back.
    void setPaymentAnswer(std::optional<std::string> resultStatus, std::string memo = {});
    // The order string of the last payment.
    const std::string& lastOrderString() const { return lastOrder_; }
    bool hasPendingPayment() const { return static_cast<bool>(pending_); }

private:
    std::optional<std::string> answer_;
    std::string memo_;
    std::string lastOrder_;
    CompletionBlock pending_;
};

}  // namespace svc
