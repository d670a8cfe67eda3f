/*
 * Simulates the Alipay payment round trip. payOrder records the call, keeps the order and its
 * callback as the one pending payment and, when a test chose an answer, sends back a
 * "<fromScheme>://safepay/?" URL carrying the result as percent-encoded JSON.
 * processOrderWithPaymentResult later parses such a URL and hands its dictionary to the pending
 * callback, clearing it so each payment is answered once.
 */
#include "services/AlipayKit.h"

#include "foundation/Singletons.h"
#include "services/CallRecord.h"
#include "services/OtherApp.h"

namespace svc {

AlipayKit& AlipayKit::defaultService() {
    static fnd::Shared<AlipayKit> instance;
    return instance.get();
}

void AlipayKit::payOrder(const std::string& orderString, const std::string& fromScheme, CompletionBlock callback) {
    CallRecord::shared().add("AlipayKit", "payOrder", {orderString, fromScheme});
    lastOrder_ = orderString;
    // A new payment replaces any callback still waiting, and the older one is never called.
    pending_ = std::move(callback);
    // With no answer chosen or no scheme to return to, the payment simply stays pending.
    if (!answer_ || fromScheme.empty()) return;
    fnd::Dictionary result{{"resultStatus", *answer_}, {"memo", memo_}, {"result", *answer_ == "9000" ? orderString : ""}};
    auto url = fnd::URL::URLWithString(fromScheme + "://safepay/?" +
                                       fnd::URL::percentEncodeQueryValue(fnd::Value(result).toJSON()));
    if (url) returnToApp(*url, AlipayAppBundleId);
}

bool AlipayKit::processOrderWithPaymentResult(const fnd::URL& resultURL, CompletionBlock standbyCallback) {
    CallRecord::shared().add("AlipayKit", "processOrderWithPaymentResult", {resultURL.absoluteString()});
    if (resultURL.host() != "safepay") return false;
    // The result travels as percent-encoded JSON in the query; anything else is ignored.
    fnd::Value result = fnd::Value::fromJSON(fnd::URL::percentDecode(resultURL.query()));
    const auto* dictionary = result.asDictionary();
    if (!dictionary || !(*dictionary).count("resultStatus")) return false;
    // Nulled explicitly because a moved-from std::function is not guaranteed empty; a later result
    // URL then goes to the standby callback.
    CompletionBlock callback = std::move(pending_);
    pending_ = nullptr;
    if (!callback) callback = std::move(standbyCallback);
    if (callback) callback(*dictionary);
    return true;
}

void AlipayKit::setPaymentAnswer(std::optional<std::string> resultStatus, std::string memo) {
    answer_ = std::move(resultStatus);
    memo_ = std::move(memo);
}

}  // namespace svc
