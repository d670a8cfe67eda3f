/*
 * Turns WeChat's callbacks into delegate calls. onResp first checks for a payment result and hands
 * it to the script bridge. It then passes the other known responses, as does onReq with known
 * requests, to whatever delegate is alive at that moment. Unknown kinds are ignored.
 */
#include "app/wechat/WXApiManager.h"

#include "app/bridge/InteractiveManager.h"
#include "app/wechat/WXApiExtensions.h"
#include "foundation/Singletons.h"

namespace dravo {

// A function-local static is initialised exactly once, even when several threads make the first
// call at the same time.
std::shared_ptr<WXApiManager> WXApiManager::sharedManagerPtr() {
    static fnd::Shared<WXApiManager> instance;
    return instance.ptr();
}

WXApiManager& WXApiManager::sharedManager() { return *sharedManagerPtr(); }

// The delegate is locked into a strong reference under the mutex, so it stays alive for the whole
// dispatch even if another thread replaces it during the call.
std::shared_ptr<WXApiManagerDelegate> WXApiManager::delegate() const {
    std::lock_guard<std::mutex> lock(delegateLock_);
    return delegate_.lock();
}

void WXApiManager::setDelegate(std::weak_ptr<WXApiManagerDelegate> delegate) {
    std::lock_guard<std::mutex> lock(delegateLock_);
    delegate_ = std::move(delegate);
}

void WXApiManager::onResp(const svc::BaseResp& resp) {
    // The payment check comes first and returns early, so a delegate never receives a payment
    // response.
    if (const auto* pay = dynamic_cast<const svc::PayResp*>(&resp)) {
        // The script hears of every payment result, whoever else listens.
        InteractiveManager::shareInstance().wxPayStatusCallJs(WXPay::statusText(pay->errCode));
        return;
    }
    auto d = delegate();
    if (!d) return;
    if (const auto* message = dynamic_cast<const svc::SendMessageToWXResp*>(&resp))
        d->managerDidRecvMessageResponse(*message);
    else if (const auto* auth = dynamic_cast<const svc::SendAuthResp*>(&resp))
        d->managerDidRecvAuthResponse(*auth);
    else if (const auto* cards = dynamic_cast<const svc::AddCardToWXCardPackageResp*>(&resp))
        d->managerDidRecvAddCardResponse(*cards);
}

// Other request kinds fall through the chain without any effect.
void WXApiManager::onReq(const svc::BaseReq& req) {
    auto d = delegate();
    if (!d) return;
    if (const auto* get = dynamic_cast<const svc::GetMessageFromWXReq*>(&req))
        d->managerDidRecvGetMessageReq(*get);
    else if (const auto* show = dynamic_cast<const svc::ShowMessageFromWXReq*>(&req))
        d->managerDidRecvShowMessageReq(*show);
    else if (const auto* launch = dynamic_cast<const svc::LaunchFromWXReq*>(&req))
        d->managerDidRecvLaunchFromWXReq(*launch);
}

}  // namespace dravo
