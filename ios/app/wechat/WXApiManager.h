#pragma once
// The receiver of WeChat's responses and requests that the app hands to the
// WeChat library. One shared instance, made on first use. It routes what
// WeChat sends to its delegate, and every WeChat Pay result to the bridge
// module, with or without a delegate.
#include <memory>
#include <mutex>

#include "foundation/Object.h"
#include "services/WeChatApi.h"

namespace dravo {

// What the manager may pass on; a delegate overrides only what it wants.
class WXApiManagerDelegate {
public:
    virtual ~WXApiManagerDelegate() = default;
    virtual void managerDidRecvGetMessageReq(const svc::GetMessageFromWXReq&) {}
    virtual void managerDidRecvShowMessageReq(const svc::ShowMessageFromWXReq&) {}
    virtual void managerDidRecvLaunchFromWXReq(const svc::LaunchFromWXReq&) {}
    virtual void managerDidRecvMessageResponse(const svc::SendMessageToWXResp&) {}
    virtual void managerDidRecvAuthResponse(const svc::SendAuthResp&) {}
    virtual void managerDidRecvAddCardResponse(const svc::AddCardToWXCardPackageResp&) {}
};

class WXApiManager : public fnd::Object, public svc::WXApiDelegate {
public:
    static WXApiManager& sharedManager();
    static std::shared_ptr<WXApiManager> sharedManagerPtr();

    std::string className() const override { return "WXApiManager"; }

    // Not retained; nothing in the app sets one.
    std::shared_ptr<WXApiManagerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<WXApiManagerDelegate> delegate);

    void onResp(const svc::BaseResp& resp) override;
    void onReq(const svc::BaseReq& req) override;

private:
    mutable std::mutex delegateLock_;
    std::weak_ptr<WXApiManagerDelegate> delegate_;
};

}  // namespace dravo
