// The home screen: its script page, the consultation room it opens for the
// bridge, the first-use guide, the customer-service chat and the test actions.
#include "../shell/ShellTestSupport.h"

#include "app/testscreens/BlockController.h"
#include "common/util/ETUIUtil.h"
#include "app/bridge/InteractiveManager.h"
#include "common/store/LoginModel.h"
#include "app/wechat/PayController.h"
#include "common/hud/Wispbox.h"
#include "app/alipay/TestKeys.h"
#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "script/RootView.h"
#include "services/AlipayKit.h"
#include "services/CustomerServiceKit.h"
#include "services/SocialShareKit.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/TextField.h"

namespace hometest {
namespace {

using shelltest::kPeer;
using shelltest::kUser;

// SetUp puts this into AppConfig, and the customer-service test expects this exact value back as
// the enterpriseKey setting, whatever user is stored.
inline constexpr const char* kServiceKey = "0123456789abcdef0123456789abcdef";

// Walks the tree depth first, each parent before its children in subviews order, so results follow
// the view tree. The starting view itself is included when it casts to T.
template <class T> void collect(const std::shared_ptr<ui::View>& view, std::vector<std::shared_ptr<T>>& out) {
    if (auto t = std::dynamic_pointer_cast<T>(view)) out.push_back(t);
    for (const auto& sub : view->subviews()) collect(sub, out);
}
// Returns every view under root, root included, whose dynamic type is T or derives from it. An
// empty vector means none was found.
template <class T> std::vector<std::shared_ptr<T>> all(const std::shared_ptr<ui::View>& root) {
    std::vector<std::shared_ptr<T>> out;
    collect(root, out);
    return out;
}

// Each test starts with the app launched and home set to the first child of the root controller. A
// failed cast is a fatal failure in SetUp, so the test body never runs with a null home.
class Home : public shelltest::ShellTest {
protected:
    // The key is stored before launch(), so it is already in the config whenever the app reads it,
    // during or after start-up.
    void SetUp() override {
        ShellTest::SetUp();
        dravo::AppConfig::shared().set(dravo::config::CustomerServiceKey, kServiceKey);
        launch();
        home = std::dynamic_pointer_cast<dravo::IndexController>(root().viewControllers().at(0));
        ASSERT_TRUE(home);
    }
    // Stores a signed-in model for kUser with token tok and the given name. Passing nullopt leaves
    // a model whose userName is empty. That differs from ETUIUtil::removeLoginModel, where no
    // model is stored at all, and the customer-service cases test both.
    static void storeUser(std::optional<std::string> name) {
        auto model = dravo::LoginModel::getUserModelWithUserName(name, std::nullopt, std::string("tok"), std::string(kUser));
        model->userName = std::move(name);  // as stored, blank names included
        dravo::ETUIUtil::setLoginModel(model);
    }
    // Posts the notification the home screen listens to for opening a group room. Tests read the
    // stack right after this call without runUntilIdle, so the push they check happens while the
    // post is handled.
    static void openRoom(const std::string& groupId, const std::string& mobile = "13800000000",
                         const std::string& sid = "7") {
        fnd::NotificationCenter::defaultCenter().post("跳转即时聊天", nullptr,
                                                      fnd::Dictionary{{"groupId", groupId}, {"mobile", mobile}, {"sid", sid}});
    }
    // Null when the top controller is not a ChatViewController, as when no room was pushed.
    std::shared_ptr<dravo::ChatViewController> topRoom() {
        return std::dynamic_pointer_cast<dravo::ChatViewController>(stack().back());
    }
    // Looks only under the home controller's view, so a HUD shown elsewhere is not counted.
    std::vector<std::shared_ptr<dravo::Wispbox>> huds() { return all<dravo::Wispbox>(home->view()); }

    std::shared_ptr<dravo::IndexController> home;
};

TEST_F(Home, ShowsTheScriptBundlePageFullScreen) {
    auto page = home->scriptRootView();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->superview(), home->view());
    EXPECT_EQ(page->frame(), ui::Rect(0, 0, 375, 667));
    EXPECT_EQ(page->moduleName(), "TOVRA");
    EXPECT_TRUE(page->initialProperties().empty());
    const std::string path = page->bridge()->bundleURL().path();
    EXPECT_TRUE(path.ends_with("/dravoIndex.jsbundle")) << path;
    // The title label may sit anywhere under the page, so the check walks all labels rather than
    // one fixed position.
    bool title = false;
    // The || keeps title true once any label has matched, so later labels cannot reset it.
    for (const auto& label : all<ui::Label>(page)) title = title || label->text() == "Dravo 法律服务";
    EXPECT_TRUE(title);
}

// The demo page's own buttons drive sign-in. Tapping consult while signed out pushes nothing.
// Typing a name and tapping sign-in stores a LoginModel with that name. The same consult tap then
// pushes the room.
TEST_F(Home, TheDemoPageSignsInAndOpensTheRoomThroughTheBridge) {
    auto page = home->scriptRootView();
    // Returns false when no button has that title, so the ASSERT_TRUE around each tap fails
    // instead of the test going on silently. runUntilIdle lets the bridge finish the work the tap
    // started before the caller looks at the stack.
    auto tapButton = [&](const std::string& title) {
        for (const auto& b : all<ui::Button>(page))
            if (b->currentTitle() == title) {
                b->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
                runUntilIdle();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(tapButton("咨询律师"));
    EXPECT_EQ(stack().size(), 1u) << "signed out: no room";

    auto fields = all<ui::TextField>(page);
    // The page is expected to hold a single text field, so fields[0] is the name entry the sign-in
    // reads.
    ASSERT_EQ(fields.size(), 1u);
    fields[0]->setText("王律");
    // The test sends EditingChanged itself, as typing would, so the page's handler sees the new
    // text before sign-in is tapped.
    fields[0]->sendActionsForControlEvents(ui::ControlEvents::EditingChanged);
    runUntilIdle();
    ASSERT_TRUE(tapButton("登录"));
    auto model = dravo::ETUIUtil::getLoginModel();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->userName, "王律");

    ASSERT_TRUE(tapButton("咨询律师"));
    ASSERT_EQ(stack().size(), 2u);
    EXPECT_EQ(topRoom()->parleid, "g1");  // the demo data set's service "7"
}

// With no LoginModel the request pushes no room and shows no HUD. The first-use entry for g1 with
// an empty name also stays absent.
TEST_F(Home, WithoutAStoredUserTheRoomRequestIsIgnored) {
    openRoom("g1");
    EXPECT_EQ(stack().size(), 1u);
    EXPECT_TRUE(huds().empty());
    EXPECT_FALSE(fnd::UserDefaults::standardUserDefaults().stringForKey(dravo::IndexController::firstUseKey("g1", "")));
}

// The loading HUD is checked before advance(1) moves the test clock on. After that its fade has
// ended and it is gone from the home view.
TEST_F(Home, PushesTheRoomForTheGroupWithItsDetails) {
    storeUser("li");
    openRoom("g1", "13800000000", "7");
    // The HUD was up while the room was made, and goes with its fade.
    auto shown = huds();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->labelText(), "聊天开启中...");
    advance(1);
    EXPECT_TRUE(huds().empty());

    ASSERT_EQ(stack().size(), 2u);
    auto room = topRoom();
    ASSERT_TRUE(room);
    EXPECT_EQ(room->title(), "聊天室");
    EXPECT_EQ(room->conversationChatter(), "g1");
    EXPECT_EQ(room->conversationType(), im::ImConversationType::GroupChat);
    EXPECT_EQ(room->mobile, "13800000000");
    EXPECT_EQ(room->sid, "7");
    EXPECT_EQ(room->parleid, "g1");
    // The room is pushed with animation, and the navigation bar stays hidden as it is on the home
    // screen.
    EXPECT_TRUE(navi().isNavigationBarHidden());
    ASSERT_FALSE(navi().records().empty());
    EXPECT_TRUE(navi().records().back().animated);
}

// Requests are not merged. Each one pushes its own room on top of the last, in posting order, and
// each room keeps its own group id.
TEST_F(Home, TwoRequestsPushTwoRooms) {
    storeUser("li");
    openRoom("g1");
    openRoom("g2");
    ASSERT_EQ(stack().size(), 3u);
    auto first = std::dynamic_pointer_cast<dravo::ChatViewController>(stack()[1]);
    auto second = std::dynamic_pointer_cast<dravo::ChatViewController>(stack()[2]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->parleid, "g1");
    EXPECT_EQ(second->parleid, "g2");
}

// The rows run in order in one test and share the stored defaults, so each row sees what earlier
// rows wrote. The key is per group and user. nullopt and an empty string give the same key through
// value_or, so the last row finds the entry the row before made and shows no guide.
TEST_F(Home, TheGuideShowsOnTheFirstVisitOfARoomByAUser) {
    struct Step {
        std::optional<std::string> user;
        const char* group;
        bool guide;
    };
    const Step steps[] = {
        {"li", "g1", true},            // first visit
        {"li", "g1", false},           // second visit
        {"wang", "g1", true},          // another user on the same device
        {"li", "g2", true},            // another room
        {"  ", "g1", true},            // a blank name is a name of its own
        {"  ", "g1", false},
        {std::nullopt, "g3", true},    // no name counts as empty
        {std::string(""), "g3", false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.group) + "/" + s.user.value_or("(none)"));
        storeUser(s.user);
        openRoom(s.group);
        auto room = topRoom();
        ASSERT_TRUE(room);
        EXPECT_EQ(room->yesOrNoWarning, s.guide);
        // After every visit, first or not, the defaults hold the key with the key itself as its
        // value.
        const std::string key = dravo::IndexController::firstUseKey(s.group, s.user.value_or(""));
        EXPECT_EQ(fnd::UserDefaults::standardUserDefaults().stringForKey(key), key);
    }
}

// The room still opens, and the stored name is unchanged after the first-use entry is written. The
// second visit shows no guide, so that entry was written and read back under a key of its own.
TEST_F(Home, AFirstUseKeyNeverOverwritesTheStoredUser) {
    // Group "loginUs" and user "er" would spell the stored user's own key.
    storeUser("er");
    openRoom("loginUs");
    ASSERT_EQ(stack().size(), 2u);
    auto model = dravo::ETUIUtil::getLoginModel();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->userName, "er");
    openRoom("loginUs");
    EXPECT_FALSE(topRoom()->yesOrNoWarning);
}

// Names that are missing, empty or only whitespace (tab included) all start the chat as anonymous,
// with an empty userId and the fixed anonymous nickname. Only a real name goes into both userId
// and nickName. The other settings are the same in every case.
TEST_F(Home, CustomerServiceStartsWithTheUserOrAsAnonymous) {
    struct Case {
        const char* label;
        bool stored;
        std::optional<std::string> name;
        const char* userId;
        const char* nickName;
    };
    const Case cases[] = {
        {"no model", false, std::nullopt, "", "未登录用户"},
        {"no name", true, std::nullopt, "", "未登录用户"},
        {"empty name", true, std::string(""), "", "未登录用户"},
        {"blank name", true, std::string(" \t "), "", "未登录用户"},
        {"a name", true, std::string("李明"), "李明", "李明"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The first case removes the model outright, which differs from storing a model whose name
        // is empty.
        if (c.stored) storeUser(c.name);
        else dravo::ETUIUtil::removeLoginModel();
        // Cleared per case so that exactly one CustomerServiceKit call belongs to this
        // notification.
        svc::CallRecord::shared().clear();
        fnd::NotificationCenter::defaultCenter().post("跳转智齿客服");
        runUntilIdle();

        auto calls = svc::CallRecord::shared().callsTo("CustomerServiceKit");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].method, "startPage");
        EXPECT_EQ(calls[0].arguments[0], fnd::Value("IndexController"));
        const fnd::Value& settings = calls[0].arguments[1];
        EXPECT_EQ(settings["enterpriseKey"], fnd::Value(kServiceKey));
        EXPECT_EQ(settings["userId"], fnd::Value(c.userId));
        EXPECT_EQ(settings["nickName"], fnd::Value(c.nickName));
        EXPECT_EQ(settings["isShowSkillSet"], fnd::Value(false));
        EXPECT_EQ(settings["skillSetId"], fnd::Value("123456"));
        EXPECT_EQ(settings["isKeepSession"], fnd::Value(true));
        EXPECT_EQ(settings["isShowEvaluation"], fnd::Value(true));
        EXPECT_EQ(calls[0].arguments[3], fnd::Value("(null)")) << "no message-link callback";

        // The chat screen the kit opened is expected on top of the navigation stack.
        auto chat = std::dynamic_pointer_cast<svc::CustomerServiceChatController>(stack().back());
        ASSERT_TRUE(chat);
        ASSERT_TRUE(chat->settings().rightChatColor);
        EXPECT_EQ(chat->settings().rightChatColor->hex(), 0xA0E75Au);
        EXPECT_EQ(chat->settings().rightChatTextColor, ui::Color::blackColor());
        // Once its chat page loaded, the kit's screen wears the app's colours.
        EXPECT_EQ(chat->backButton()->titleForState(ui::ControlState::Normal), "");
        ASSERT_TRUE(chat->topView()->backgroundColor());
        EXPECT_EQ(chat->topView()->backgroundColor()->hex(), 0x23C0B1u);
        // Returns to the root without animation, so the next case starts with one controller and
        // its chat is again stack().back().
        navi().popToRootViewControllerAnimated(false);
    }
}

// The failing account runs first, while nothing is signed in. The configured account then signs
// in. A second tap then opens another room at once, without runUntilIdle, because the client is
// already signed in.
TEST_F(Home, TestRoomActionSignsInWithTheConfiguredAccount) {
    struct Case {
        const char* account;
        bool opens;
    };
    for (const Case& c : {Case{"nobody", false}, Case{kUser, true}}) {
        SCOPED_TRACE(c.account);
        dravo::AppConfig::shared().set(dravo::config::TestImAccount, c.account);
        dravo::AppConfig::shared().set(dravo::config::TestGroupId, "test-group");
        // Alerts shown earlier stay in shownAlerts, so the check counts only those added by this
        // tap.
        const auto alerts = ui::AlertView::shownAlerts().size();
        home->gotoChatRoomClick();
        runUntilIdle();
        if (!c.opens) {
            ASSERT_EQ(ui::AlertView::shownAlerts().size(), alerts + 1);
            EXPECT_EQ(ui::AlertView::shownAlerts().back()->message(), "网络不给力");
            EXPECT_EQ(stack().size(), 1u);
            // Dismissed so the alert does not stay up into the next case.
            ui::AlertView::shownAlerts().back()->dismissWithClickedButtonIndex(0, false);
            continue;
        }
        auto& client = im::ImClient::sharedClient();
        EXPECT_TRUE(client.isLoggedIn());
        EXPECT_FALSE(client.isAutoLoginEnabled());
        EXPECT_EQ(client.pushNotificationOptions().displayStyle, im::ImPushDisplayStyle::MessageSummary);
        ASSERT_EQ(stack().size(), 2u);
        EXPECT_EQ(topRoom()->conversationChatter(), "test-group");
        EXPECT_EQ(topRoom()->title(), "聊天室");

        // Signed in already: the room opens at once.
        home->gotoChatRoomClick();
        EXPECT_EQ(stack().size(), 3u);
    }
}

// A trade number is fifteen characters drawn from digits and capital letters. Two calls within the
// same clock second give the same number, and after advance(1) the number changes.
TEST_F(Home, TradeNumbersAreFifteenLettersAndDigits) {
    const std::string first = dravo::IndexController::generateTradeNO();
    ASSERT_EQ(first.size(), 15u);
    EXPECT_EQ(first.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
    EXPECT_EQ(dravo::IndexController::generateTradeNO(), first) << "seeded by the second";
    advance(1);
    EXPECT_NE(dravo::IndexController::generateTradeNO(), first);
}

TEST_F(Home, TestActionsPushTheBlockAndWeChatPayScreens) {
    home->gotoBlock();
    ASSERT_EQ(stack().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<dravo::BlockController>(stack().back()));
    home->gotoWeixinpay();
    ASSERT_EQ(stack().size(), 3u);
    EXPECT_TRUE(std::dynamic_pointer_cast<dravo::PayController>(stack().back()));
}

// Partner, seller and private key are each left empty once. Any missing one shows the alert and
// leaves the last order string as it was. Only with all three set is an order built, whose
// sign_type is RSA, using the freshly generated 1024-bit key.
TEST_F(Home, TestAlipayOrderNeedsTheMerchantSettings) {
    auto& config = dravo::AppConfig::shared();
    const auto key = dravo::test::generateRsaKey(1024);
    ASSERT_FALSE(key.privateKeyText.empty());
    struct Case { const char* partner; const char* seller; std::string privateKey; bool pays; };
    const Case cases[] = {
        {"", "seller@example.com", key.privateKeyText, false},
        {"2088", "", key.privateKeyText, false},
        {"2088", "seller@example.com", "", false},
        {"2088", "seller@example.com", key.privateKeyText, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.partner) + "/" + c.seller + "/" + (c.privateKey.empty() ? "no key" : "key"));
        config.set(dravo::config::AlipayPartner, c.partner);
        config.set(dravo::config::AlipaySeller, c.seller);
        config.set(dravo::config::AlipayPrivateKey, c.privateKey);
        const auto alerts = ui::AlertView::shownAlerts().size();
        // Read before the tap because the kit keeps the order string of an earlier case, so an
        // unchanged string shows nothing was sent.
        const std::string before = svc::AlipayKit::defaultService().lastOrderString();
        home->gotoALpay();
        runUntilIdle();
        const std::string order = svc::AlipayKit::defaultService().lastOrderString();
        if (!c.pays) {
            ASSERT_EQ(ui::AlertView::shownAlerts().size(), alerts + 1);
            EXPECT_EQ(ui::AlertView::shownAlerts().back()->message(), "缺少partner或者seller或者私钥。");
            EXPECT_EQ(order, before) << "nothing paid";
            ui::AlertView::shownAlerts().back()->dismissWithClickedButtonIndex(0, false);
            continue;
        }
        EXPECT_EQ(ui::AlertView::shownAlerts().size(), alerts);
        for (const char* field : {"partner=\"2088\"", "subject=\"测试支付\"", "body=\"Pelmar支付\"", "total_fee=\"0.01\"",
                                  "sign_type=\"RSA\""}) {
            EXPECT_NE(order.find(field), std::string::npos) << field << " in " << order;
        }
        // The trade number starts 14 characters after the match, which is the length of
        // out_trade_no=" (12 letters and underscores, the equals sign and the quote), and runs 15
        // characters. Calling generateTradeNO within the same second gives the same value, so
        // equality shows this order got a fresh number.
        const auto tradeNo = order.find("out_trade_no=\"");
        ASSERT_NE(tradeNo, std::string::npos);
        EXPECT_EQ(order.substr(tradeNo + 14, 15), dravo::IndexController::generateTradeNO()) << "a fresh trade number";
    }
}

// A plain view is set as the share view. The notification with tag 3 logs the tapped button, takes
// that view off screen, fills the qq platform data with the demo title and ends with a post call
// whose success is logged.
TEST_F(Home, ShareNotificationPostsTheDemoTextToQQ) {
    auto& share = svc::SocialShareKit::sharedInstance();
    // Set before the notification so the post reports success and the success line reaches the
    // log.
    share.setPostAnswer(svc::SocialResponseSuccess);
    auto panel = std::make_shared<ui::View>();
    home->view()->addSubview(panel);
    home->setShareView(panel);
    svc::CallRecord::shared().clear();
    fnd::NotificationCenter::defaultCenter().post("分享", nullptr, fnd::Dictionary{{"tag", 3}});
    runUntilIdle();
    EXPECT_TRUE(fnd::Log::capturedContains("分享按钮3"));
    EXPECT_FALSE(panel->superview());
    EXPECT_EQ(share.data().platformData("qq").title, "分享的title");
    auto names = svc::CallRecord::shared().names();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "SocialShareKit.postSNSWithTypes");
    EXPECT_TRUE(fnd::Log::capturedContains("分享成功！"));
}

// Each notification leads to exactly one login call on the share kit, naming the platform and the
// home controller's class name.
TEST_F(Home, SignInNotificationsRunTheSocialSignIn) {
    struct Case {
        const char* notification;
        const char* platform;
    };
    for (const Case& c : {Case{"QQ授权", "qq"}, Case{"微信授权", "wxsession"}}) {
        svc::CallRecord::shared().clear();
        fnd::NotificationCenter::defaultCenter().post(c.notification);
        runUntilIdle();
        auto calls = svc::CallRecord::shared().callsTo("SocialShareKit");
        ASSERT_EQ(calls.size(), 1u) << c.notification;
        EXPECT_EQ(calls[0].method, "login");
        EXPECT_EQ(calls[0].arguments, (fnd::Array{c.platform, "IndexController"}));
    }
}

}  // namespace
}  // namespace hometest
