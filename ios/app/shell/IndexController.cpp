/*
 * Runs the home screen, which hosts the script bundle's root view and acts on notifications the
 * script posts: opening a group chat room, WeChat or QQ sign-in, customer service, and sharing.
 * Opening a room records a first-use guide flag per group and user in user defaults, and shows a
 * hint taken from the bridge's recorded IM sign-in error. The remaining actions are test paths
 * that sign in to a configured test account, push the payment screens, start a small Alipay order,
 * or run demo shares whose results come back through didFinishShare.
 */
#include "app/shell/IndexController.h"

#include <cstdlib>

#include "common/config/AppConfig.h"
#include "app/testscreens/BlockController.h"
#include "consultation/room/ChatViewController.h"
#include "common/util/ETRegularUtil.h"
#include "common/util/ETUIUtil.h"
#include "app/bridge/InteractiveManager.h"
#include "common/store/LoginModel.h"
#include "app/wechat/PayController.h"
#include "chat-kit/bundle/ParleKitBundle.h"
#include "chat-screens/categories/HUD.h"
#include "common/hud/Wispbox.h"
#include "common/hud/WispboxAdd.h"
#include "foundation/Bundle.h"
#include "foundation/Date.h"
#include "foundation/Log.h"
#include "foundation/URL.h"
#include "foundation/UserDefaults.h"
#include "im/ImClient.h"
#include "script/RootView.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace dravo {

namespace {

// Demo content of the share test actions.
constexpr const char* kDemoShareTitle = "Dravo";
constexpr const char* kDemoShareLink = "https://www.example.com/dravo";
constexpr const char* kDemoShareImage = "https://www.example.com/dravo/share.png";
// What the home screen says when the chat service cannot be reached.
constexpr const char* kNetworkFailureHint = "网络不给力";

// Any value that is not text, including a missing key, becomes "".
std::string text(const fnd::Value& value) { return value.isString() ? value.stringValue() : std::string(); }

// What the room says as it opens when the chat did not sign in, in the words
// of its failure: the service out of reach, the user's store that cannot be
// opened (nothing written there is kept), or the sign-in itself.
std::string signInFailureHint(const im::ImError& failure) {
    // The two known codes are checked in order; any other failure falls back to the automatic
    // sign-in text.
    if (failure.is(im::ImErrorCode::ServerNotReachable)) return kNetworkFailureHint;
    if (failure.is(im::ImErrorCode::DatabaseFailed)) return ParleKitBundle::localizedString("login.errorStore");
    return ParleKitBundle::localizedString("login.errorAutoLogin");
}

}  // namespace

void IndexController::viewDidLoad() {
    BaseController::viewDidLoad();

    auto& center = fnd::NotificationCenter::defaultCenter();
    auto weak = weakSelf<IndexController>();
    // Each observer holds the controller weakly, so a notification that arrives after the
    // controller is gone does nothing.
    observers_.add(center, kChatRoomNotification, [weak](const fnd::Notification& n) {
        if (auto self = weak.lock()) self->toChatRoom(n);
    });
    observers_.add(center, kWeiXinAuthNotification, [weak](const fnd::Notification&) {
        if (auto self = weak.lock()) self->toWeiXinLogin();
    });
    observers_.add(center, kQQAuthNotification, [weak](const fnd::Notification&) {
        if (auto self = weak.lock()) self->toQQLogin();
    });
    observers_.add(center, kZhiChiNotification, [weak](const fnd::Notification&) {
        if (auto self = weak.lock()) self->gotoZhiChiClick();
    });
    observers_.add(center, kShareNotification, [weak](const fnd::Notification& n) {
        if (auto self = weak.lock()) self->gotoShareContent(n);
    });

    auto path = fnd::Bundle::mainBundle().pathForResource(kBundleName, kBundleType);
    // The observers are already registered, so the notifications still work when the bundle is
    // missing; only the script view is absent.
    if (!path) {
        fnd::log(std::string("IndexController: the script bundle ") + kBundleName + "." + kBundleType + " is missing");
        return;
    }
    InteractiveManager::registerModule();  // the bundle calls it; registering again changes nothing
    const ui::Size screen = ui::Screen::mainScreen().bounds().size;
    // The root view is given the full screen size at origin 0,0 rather than the view's own bounds.
    rootView_ = script::RootView::create(fnd::URL::fileURLWithPath(*path), kModuleName, {}, {});
    rootView_->setFrame(ui::Rect(0, 0, screen.width, screen.height));
    view()->addSubview(rootView_);
}

void IndexController::viewWillAppear(bool animated) {
    BaseController::viewWillAppear(animated);
    // The bar is hidden without animation each time the screen appears, because pushed screens may
    // have shown it.
    if (auto navi = navigationController()) navi->setNavigationBarHidden(true, false);
}

void IndexController::didReceiveMemoryWarning() { BaseController::didReceiveMemoryWarning(); }

std::string IndexController::firstUseKey(const std::string& groupId, const std::string& userName) {
    // The key is a plain concatenation, e.g. groupId "g1" and userName "u2" give the prefix
    // followed by "g1u2".
    return kFirstUseKeyPrefix + groupId + userName;
}

bool IndexController::firstUseGuideShows(const std::string& groupId, const std::string& userName) {
    auto stored = fnd::UserDefaults::standardUserDefaults().stringForKey(firstUseKey(groupId, userName));
    // The guide shows when nothing is stored under the key or the stored text is empty.
    return ETRegularUtil::isEmptyString(stored ? fnd::Value(*stored) : fnd::Value());
}

// Missing groupId or mobile become "". Without a login model the method returns before any HUD is
// shown; after the HUD, every path hides it.
void IndexController::toChatRoom(const fnd::Notification& note) {
    const fnd::Value info(note.userInfo);
    const std::string groupId = text(info["groupId"]);
    const std::string mobile = text(info["mobile"]);
    const fnd::Value& sid = info["sid"];

    auto model = ETUIUtil::getLoginModel();
    if (!model) return;

    auto hostView = view();
    WispboxAdd::showMessag("聊天开启中...", hostView);

    auto room = ChatViewController::initWithConversationChatter(groupId, im::ImConversationType::GroupChat);
    if (!room) {  // no group to open
        Wispbox::hideHUDForView(hostView, true);
        return;
    }
    room->setTitle("聊天室");
    room->mobile = mobile;
    // sid is copied only when it is text, so a numeric sid leaves the room's default value.
    if (sid.isString()) room->sid = sid.stringValue();
    room->parleid = groupId;

    const std::string userName = model->userName.value_or("");
    if (firstUseGuideShows(groupId, userName)) {
        const std::string key = firstUseKey(groupId, userName);
        // The key is stored as its own value, so the next check finds non-empty text and the guide
        // does not show again for this group and user.
        fnd::UserDefaults::standardUserDefaults().setObject(key, key);
        room->yesOrNoWarning = true;
    }

    // The HUD is hidden before the push, so it never stays over the pushed room.
    Wispbox::hideHUDForView(hostView, true);
    if (auto navi = navigationController()) {
        navi->setNavigationBarHidden(true, false);
        navi->pushViewController(room, true);
    }
    // A chat that is not signed in says so as it opens, in the texts the app
    // has for it: what the user writes there is kept, marked as not sent.
    if (auto failure = InteractiveManager::shareInstance().imSignInError();
        failure && !im::ImClient::sharedClient().isLoggedIn())
        HUD::showHint(*room, signInFailureHint(*failure));
}

void IndexController::customerUI(svc::CustomerServiceSettings& settings) const {
    settings.rightChatColor = ui::Color::fromHex(0xA0E75A, 1);
    settings.rightChatTextColor = ui::Color::blackColor();
}

void IndexController::gotoZhiChiClick() {
    auto model = ETUIUtil::getLoginModel();
    // A user counts as named only with a login model and a non-empty userName; otherwise userId is
    // "" and the nickname is the fixed anonymous name.
    const bool named = model && !ETRegularUtil::isEmptyString(model->userName ? fnd::Value(*model->userName) : fnd::Value());

    svc::CustomerServiceSettings settings;
    settings.info.enterpriseKey = AppConfig::shared().get(config::CustomerServiceKey);
    settings.info.userId = named ? *model->userName : std::string();
    settings.info.nickName = named ? *model->userName : std::string(kAnonymousNickName);
    customerUI(settings);
    settings.isShowSkillSet = false;
    settings.skillSetId = kSkillSetId;
    settings.isKeepSession = true;
    settings.isShowEvaluation = true;

    svc::CustomerServiceKit::sharedInstance().startPage(
        sharedSelf<IndexController>(), settings,
        [](const std::shared_ptr<svc::CustomerServiceChatController>& chat, svc::CustomerServicePageType type) {
            // Only the loaded chat page with a non-null controller is restyled: the back button
            // loses its title and the top bar takes the theme color.
            if (type != svc::CustomerServicePageType::ChatLoaded || !chat) return;
            if (auto back = chat->backButton()) back->setTitle(std::string(), ui::ControlState::Normal);
            if (auto top = chat->topView()) top->setBackgroundColor(ui::Color::fromHex(BaseController::kThemeColor, 1));
        },
        {});
}

// ---- test actions

void IndexController::pushTestRoom() {
    // A null room means no test group is configured, as the log below reports.
    auto room = ChatViewController::initWithConversationChatter(AppConfig::shared().get(config::TestGroupId),
                                                                im::ImConversationType::GroupChat);
    if (!room) {
        fnd::log("IndexController: no test group is configured");
        return;
    }
    room->setTitle("聊天室");
    if (auto navi = navigationController()) {
        navi->setNavigationBarHidden(true, false);
        navi->pushViewController(room, true);
    }
}

void IndexController::gotoChatRoomClick() {
    auto& client = im::ImClient::sharedClient();
    // An existing session skips sign-in and opens the room directly.
    if (client.isLoggedIn()) {
        pushTestRoom();
        return;
    }
    const std::string account = AppConfig::shared().get(config::TestImAccount);
    auto weak = weakSelf<IndexController>();
    // The configured account is used as both user name and password. An empty info dictionary
    // counts as a failure even when no error is given.
    client.loginWithUsername(account, account, [weak](const fnd::Dictionary& info, const std::optional<im::ImError>& error) {
        auto self = weak.lock();
        if (!self) return;
        if (info.empty() || error) {
            self->showAlert(std::string(kNetworkFailureHint));
            return;
        }
        auto& client = im::ImClient::sharedClient();
        auto options = client.pushNotificationOptions();
        options.displayStyle = im::ImPushDisplayStyle::MessageSummary;
        client.updatePushOptions(options);
        // Data is imported into the new database before it is loaded, so the load reads the
        // imported data.
        client.chatManager().importDataToNewDatabase();
        client.chatManager().loadDataFromDatabase();
        client.setIsAutoLoginEnabled(false);
        self->pushTestRoom();
    });
}

void IndexController::gotoBlock() {
    if (auto navi = navigationController()) navi->pushViewController(std::make_shared<BlockController>(), true);
}

void IndexController::gotoWeixinpay() {
    if (auto navi = navigationController()) navi->pushViewController(std::make_shared<PayController>(), true);
}

void IndexController::gotoALpay() {
    // The empty callback and the ignored second argument mean any result of this test payment goes
    // nowhere.
    InteractiveManager::shareInstance().gotoAliPay(generateTradeNO(), std::nullopt, std::string("0.01"),
                                                   std::string("测试支付"), script::Callback());
}

std::string IndexController::generateTradeNO() {
    static constexpr char kSource[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::srand(static_cast<unsigned>(static_cast<long long>(fnd::Date::now().timeIntervalSince1970())));
    std::string tradeNo;
    // Each of the 15 characters is drawn from the 36 digits and capital letters; rand() % 36 stays
    // in 0 to 35, inside the table, which excludes its final NUL.
    for (int i = 0; i < 15; ++i) tradeNo += kSource[std::rand() % 36];
    return tradeNo;
}

void IndexController::socialLogin(const std::string& platform) {
    // The controller is the presenter, and the callback captures the platform by value because it
    // runs after this call returns.
    svc::SocialShareKit::sharedInstance().login(platform, sharedSelf<IndexController>(),
                                                [platform](const svc::SocialResponse& response) {
                                                    if (response.responseCode != svc::SocialResponseSuccess) return;
                                                    // The account is read and dropped: nothing uses it yet.
                                                    auto accounts = svc::SocialShareKit::sharedInstance().accounts();
                                                    (void)accounts[platform];
                                                });
}

void IndexController::toQQLogin() { socialLogin(svc::ShareToQQ); }

void IndexController::toWeiXinLogin() { socialLogin(svc::ShareToWechatSession); }

void IndexController::gotoShare() {
    auto& share = svc::SocialShareKit::sharedInstance();
    for (const char* platform : {svc::ShareToWechatSession, svc::ShareToWechatTimeline, svc::ShareToQQ}) {
        share.data().setTitle(platform, kDemoShareTitle);
        share.data().setURL(platform, kDemoShareLink);
    }
    // The share text is "", and the controller is a weak delegate, so didFinishShare below
    // receives the result.
    share.presentSnsIconSheetView(sharedSelf<IndexController>(), AppConfig::shared().get(config::ShareAppKey), "",
                                  nullptr, {svc::ShareToWechatSession, svc::ShareToWechatTimeline, svc::ShareToQQ},
                                  weakSelf<IndexController>());
}

void IndexController::didFinishShare(const svc::SocialResponse& response) {
    if (response.responseCode != svc::SocialResponseSuccess) return;
    std::string name = response.data.empty() ? std::string("(null)") : response.data.begin()->first;
    fnd::log("share to sns name is " + name);
}

void IndexController::gotoShareContent(const fnd::Notification& note) {
    // The notification's tag is only logged; it does not change what is shared.
    fnd::log("分享按钮" + fnd::Value(note.userInfo)["tag"].description());
    // An earlier share view is taken off screen before a new share starts.
    if (shareView_) shareView_->removeFromSuperview();
    auto& share = svc::SocialShareKit::sharedInstance();
    share.data().setTitle(svc::ShareToQQ, "分享的title");
    share.data().setURL(svc::ShareToQQ, kDemoShareLink);
    // Only QQ is targeted, so only the QQ title and URL are set above.
    share.postSNSWithTypes({svc::ShareToQQ}, "分享内嵌文字", nullptr,
                           svc::ShareURLResource{svc::ShareURLResourceType::Image, kDemoShareImage},
                           sharedSelf<IndexController>(), [](const svc::SocialResponse& response) {
                               if (response.responseCode == svc::SocialResponseSuccess) fnd::log("分享成功！");
                           });
}

}  // namespace dravo
