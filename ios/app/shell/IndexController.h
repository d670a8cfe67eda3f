#pragma once
// The home screen, the root controller's only tab. Its view hosts the script
// root view that renders the script bundle; it answers the notifications the
// bridge posts by opening the consultation room or the customer-service chat.
// It also keeps a few test actions that no control reaches.
#include <memory>
#include <string>

#include "common/base/BaseController.h"
#include "foundation/NotificationCenter.h"
#include "services/CustomerServiceKit.h"
#include "services/SocialShareKit.h"

namespace script {
class RootView;
}

namespace dravo {

class IndexController : public BaseController, public svc::SocialUIDelegate {
public:
    UI_CLASS("IndexController", BaseController)

    // The script bundle resource and the module it registers.
    static constexpr const char* kBundleName = "dravoIndex";
    static constexpr const char* kBundleType = "jsbundle";
    static constexpr const char* kModuleName = "TOVRA";
    // Notifications observed.
    static constexpr const char* kChatRoomNotification = "跳转即时聊天";
    static constexpr const char* kWeiXinAuthNotification = "微信授权";
    static constexpr const char* kQQAuthNotification = "QQ授权";
    static constexpr const char* kZhiChiNotification = "跳转智齿客服";
    static constexpr const char* kShareNotification = "分享";
    // Prefix of the user-defaults key that marks a room as opened by a user.
    static constexpr const char* kFirstUseKeyPrefix = "dravo.firstUse.";
    static constexpr const char* kAnonymousNickName = "未登录用户";
    static constexpr const char* kSkillSetId = "123456";

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void didReceiveMemoryWarning() override;

    void toChatRoom(const fnd::Notification& note);
    void gotoZhiChiClick();
    void customerUI(svc::CustomerServiceSettings& settings) const;

    // The user-defaults key of a room's first use by a user.
    static std::string firstUseKey(const std::string& groupId, const std::string& userName);
    // Whether the room's first-use guide shows at the user's next opening of
    // it: only the first opening marks it as seen.
    static bool firstUseGuideShows(const std::string& groupId, const std::string& userName);

    // ---- test actions
    void gotoChatRoomClick();
    void gotoBlock();
    void gotoWeixinpay();
    // Pays a test order exactly as the bridge pays the script's, with a fresh
    // trade number, "测试支付" and "0.01"; the result is not used.
    void gotoALpay();
    static std::string generateTradeNO();
    void toQQLogin();
    void toWeiXinLogin();
    void gotoShare();
    void gotoShareContent(const fnd::Notification& note);
    // svc::SocialUIDelegate: a share from the sheet ended.
    void didFinishShare(const svc::SocialResponse& response) override;

    // Never set by the app.
    std::shared_ptr<ui::View> shareView() const { return shareView_; }
    void setShareView(std::shared_ptr<ui::View> v) { shareView_ = std::move(v); }

    std::shared_ptr<script::RootView> scriptRootView() const { return rootView_; }

private:
    void socialLogin(const std::string& platform);
    void pushTestRoom();

    fnd::ObserverSet observers_;
    std::shared_ptr<ui::View> shareView_;
    std::shared_ptr<script::RootView> rootView_;
};

}  // namespace dravo
