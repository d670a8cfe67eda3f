// The app as `scripts/run` starts it: the demo walk, or a steps file, played
// through dravo's own entry on the virtual clock, checked by what it printed.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "WalkTestSupport.h"
#include "common/config/AppConfig.h"
#include "common/util/ETUIUtil.h"
#include "common/store/LoginModel.h"
#include "foundation/Base64.h"
#include "foundation/Paths.h"
#include "foundation/Singletons.h"
#include "foundation/Value.h"
#include "im/ImClient.h"
#include "im/ImConversation.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"
#include "main/Sandbox.h"
#include "im/ImCodec.h"
#include "im/ImStanza.h"
#include "main/StepPlayer.h"
#include "sandbox/ApiServer.h"
#include "sandbox/im/ImLoopbackFileStore.h"
#include "sandbox/im/ImLoopbackService.h"
#include "services/AlipayKit.h"
#include "ui/Application.h"
#include "ui/MenuController.h"

namespace walktest {
namespace {

class Walk : public dravo::test::PlatformTest {
protected:
    // Settings of the sandbox with the given members left out.
    std::string settingsWithout(const std::vector<std::string>& dropped, const fnd::Dictionary& extra = {}) {
        fnd::Dictionary settings = dravo::console::generateSandboxSettings();
        for (const auto& key : dropped) settings.erase(key);
        for (const auto& [key, value] : extra) settings[key] = value;
        const std::string path = fnd::paths::join(environment().homeRoot(), "given-settings.json");
        std::ofstream(path) << fnd::Value(settings).toJSON();
        return path;
    }
};

const std::vector<std::string> kHomeSignedOut = {
    "== 首页 ==",       "  Dravo 法律服务", "  在线咨询律师，合同审查与起草。", "  未登录",    "  [用户名] ",
    "  <登录>",         "  <检查微信和QQ>", "  <支付示例订单>",                 "  <咨询律师>", "  <在线客服>",
};

TEST_F(Walk, TheDemoWalkSignsInPaysAndOpensTheRoomOnAFreshHome) {
    auto run = runDravo({});
    ASSERT_EQ(run.code, 0) << run.out << run.err;

    // The first screen, whole and in screen order, before any step.
    auto lines = run.lines();
    ASSERT_GE(lines.size(), kHomeSignedOut.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(kHomeSignedOut.size())),
              kHomeSignedOut)
        << run.out;

    EXPECT_TRUE(linesInOrder(run, {
                                      "> type 用户名 li",
                                      "  [用户名] li",
                                      "> tap 登录",
                                      "  已登录：li",
                                      "  已登录：li（登录校验已生成）",
                                      "> tap 检查微信和QQ",
                                      "  微信：已安装，QQ：已安装",
                                      "> tap 支付示例订单",
                                      "  正在支付：合同审核 0.01 元",
                                      "  支付成功：合同审核 0.01 元",
                                      "> tap 咨询律师",
                                      "(HUD) 聊天开启中...",
                                      "== 聊天室 ==",
                                      "> wait 1",
                                      "> pull",
                                      "  正在刷新…",
                                      "> wait 1",
                                  }));
    // Nothing changes once the page before came: the next line is the walk's next step, if any.
    const auto walked = run.lines();
    const auto pulled = std::find(walked.begin(), walked.end(), "> pull");
    const auto settled = std::find(pulled, walked.end(), "> wait 1");
    ASSERT_NE(settled, walked.end());
    EXPECT_TRUE(settled + 1 == walked.end() || settled[1].starts_with("> ")) << run.out;
    EXPECT_EQ(countLine(run, "(HUD) 聊天开启中..."), 1u);

    // What the walk did behind the screen: the user reached native storage and
    // the IM service, and the order went to the Alipay app signed.
    auto model = dravo::ETUIUtil::getLoginModel();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->userName, "li");
    EXPECT_TRUE(im::ImClient::sharedClient().isLoggedIn());
    const std::string order = svc::AlipayKit::defaultService().lastOrderString();
    EXPECT_NE(order.find("total_fee=\"0.01\""), std::string::npos) << order;
    EXPECT_NE(order.find("&sign_type=\"RSA\""), std::string::npos) << order;

    // The sandbox: settings made under the home folder for the owner only, and
    // the API server on a loopback port.
    struct stat st {};
    ASSERT_EQ(stat(dravo::console::defaultSettingsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(dravo::AppConfig::shared().get(dravo::config::ApiBase).starts_with("http://127.0.0.1:"));
}

TEST_F(Walk, TheDemoWalkIsTheClientsMainRoadAsTheUserAndThePeersSeeIt) {
    sandbox::ApiServer api;
    ASSERT_TRUE(api.start(0));
    const std::string settingsPath = fnd::paths::join(environment().homeRoot(), "road-settings.json");
    fnd::Dictionary settings = writeSettingsWithApi(api, settingsPath);
    const auto payloadKey = fnd::base64::decode(settings[dravo::console::sandboxSetting::ImPayloadKey].stringValue());
    ASSERT_TRUE(payloadKey);

    std::shared_ptr<sandbox::ImLoopbackService> service;
    std::shared_ptr<sandbox::ImLoopbackFileStore> files;
    dravo::console::RunHooks hooks;
    hooks.started = [&](dravo::console::Sandbox& sandbox, dravo::console::StepPlayer&) {
        service = sandbox.imService();
        files = sandbox.fileStore();
    };
    const auto run = runDravo({"--settings", settingsPath}, hooks);
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    ASSERT_TRUE(service && files);

    expectTheMainRoadAsPrinted(run);

    // The lawyer's side: the text with the emoji's code, the photo and the voice message from the file store.
    const auto bodies = bodiesSentBy(*service, dravo::console::kDemoUser, *payloadKey);
    ASSERT_EQ(bodies.size(), 4u) << "the text, the picture, the voice message and the location";
    EXPECT_EQ(bodies[0]["type"].stringValue(), "txt");
    EXPECT_EQ(bodies[0]["msg"].stringValue(), kRoadWrittenOnTheWire);
    auto stored = [&](const fnd::Value& body) -> const sandbox::ImLoopbackFileStore::StoredFile* {
        const auto it = files->files().find(fnd::paths::lastPathComponent(body["url"].stringValue()));
        return it == files->files().end() ? nullptr : &it->second;
    };
    EXPECT_EQ(bodies[1]["type"].stringValue(), "img");
    const auto* photoFile = stored(bodies[1]);
    ASSERT_TRUE(photoFile) << bodies[1]["url"].stringValue();
    EXPECT_FALSE(photoFile->bytes.empty());
    EXPECT_EQ(bodies[2]["type"].stringValue(), "audio");
    const auto* voiceFile = stored(bodies[2]);
    ASSERT_TRUE(voiceFile) << bodies[2]["url"].stringValue();
    EXPECT_TRUE(voiceFile->bytes.toString().starts_with("#!AMR\n"));
    // Where the user is, from the sandbox's position and its address.
    expectTheDemoPlace(bodies[3]);
    // The lawyer was away: all four wait for him, with the service's notice.
    EXPECT_EQ(service->offlineCount(dravo::console::kDemoLawyer), 5u);
    // His answer, long-pressed and copied.
    EXPECT_EQ(ui::Pasteboard::generalPasteboard().string(), kRoadAnswer);

    expectTheMainRoadsRequests(api);

    // Left: the room is gone; the group is not left, its conversation stays with what was said.
    auto room = im::ImClient::sharedClient().chatManager().conversationForChatter(dravo::console::kDemoGroup,
                                                                                  im::ImConversationType::GroupChat);
    ASSERT_TRUE(room && room->latestMessage());
    EXPECT_EQ(room->latestMessage()->bodies()[0]->address(), kRoadLawyersPlace);
    // Each message the user sent carries the service's receipt: delivered, its row without the failure mark.
    int sent = 0;
    for (const auto& m : room->loadNumbersOfMessages(50, room->latestMessage()->timestamp() + 1))
        if (m->from() == dravo::console::kDemoUser) {
            ++sent;
            EXPECT_EQ(m->deliveryState(), im::ImDeliveryState::Delivered);
        }
    EXPECT_EQ(sent, 4);
}

TEST_F(Walk, TheDemoWalkPlaysAgainOnAHomeWithARunBehindIt) {
    const auto first = runDravo({});
    ASSERT_EQ(first.code, 0) << first.out << first.err;
    ASSERT_EQ(countLine(first, "> tap advice_alert01"), 1u) << "the room's first opening shows its guide";

    fnd::Singletons::resetAll();  // the app ends; a new process starts on the same home
    const auto second = runDravo({});
    ASSERT_EQ(second.code, 0) << second.out << second.err;
    // The guide was seen in the first run: it does not show, and the walk does not look for it.
    EXPECT_EQ(countLine(second, "> tap advice_alert01"), 0u) << second.out;
    EXPECT_EQ(countLine(second, "  (picture) advice_alert01"), 0u) << second.out;

    // The room opens on what the first run left: its newest page ends with the lawyer's answer and place.
    const auto opened = screenBefore(second, "> wait 1");
    ASSERT_FALSE(opened.empty()) << second.out;
    EXPECT_EQ(opened.front(), "== 聊天室 ==") << second.out;
    EXPECT_NE(std::find(opened.begin(), opened.end(), "  " + kRoadAnswer), opened.end()) << second.out;
    EXPECT_NE(std::find(opened.begin(), opened.end(), "  " + kRoadLawyersPlace), opened.end()) << second.out;
    // And the road is walked again on top of it.
    expectTheMainRoadAsPrinted(second);
    auto room = im::ImClient::sharedClient().chatManager().conversationForChatter(dravo::console::kDemoGroup,
                                                                                  im::ImConversationType::GroupChat);
    ASSERT_TRUE(room && room->latestMessage());
    long written = 0;
    for (const auto& m : room->loadNumbersOfMessages(200, room->latestMessage()->timestamp() + 1))
        written += m->from() == dravo::console::kDemoUser && m->bodies()[0]->text() == kRoadWrittenOnTheWire;
    EXPECT_EQ(written, 2) << "each run's message kept";
}

TEST_F(Walk, AStepsFileAnswersTheAlertOpensTheRoomAndGoesBack) {
    // Without the merchant's settings the payment stops at its alert.
    const std::string settings =
        settingsWithout({dravo::config::AlipayPartner, dravo::config::AlipaySeller},
                        {{dravo::config::ApiBase, "http://127.0.0.1:9/cgi"}});
    auto run = runDravo({"--steps", fixture("alert-room-back.steps"), "--settings", settings});
    ASSERT_EQ(run.code, 0) << run.out << run.err;

    EXPECT_TRUE(linesInOrder(run, {
                                      "> tap 登录",
                                      "  已登录：li（登录校验已生成）",
                                      "> tap 支付示例订单",
                                      "(alert) 提示 | 缺少partner或者seller或者私钥。 <确定>",
                                      "> answer 确定",
                                      "> tap 咨询律师",
                                      "== 聊天室 ==",
                                      "> wait 2",
                                      "> back",
                                      "== 首页 ==",
                                  }));
    EXPECT_EQ(countLine(run, "(alert) 提示 | 缺少partner或者seller或者私钥。 <确定>"), 1u);
    EXPECT_EQ(countLine(run, "  支付成功：合同审核 0.01 元"), 0u);
    EXPECT_TRUE(svc::AlipayKit::defaultService().lastOrderString().empty()) << "no order left for the Alipay app";

    // A given settings file is used as it is: nothing is made under the home
    // folder, and its API base stands instead of a sandbox server.
    EXPECT_FALSE(fnd::files::exists(dravo::console::defaultSettingsPath()));
    EXPECT_EQ(dravo::AppConfig::shared().get(dravo::config::ApiBase), "http://127.0.0.1:9/cgi");
}

TEST(WalkFailure, AStepThatCannotBePlayedStopsTheWalkWithCode1) {
    struct Case {
        const char* steps;
        const char* failure;
    };
    const Case cases[] = {
        {"tap 登录\ntap 不存在\ntap 咨询律师\n", "! step 2 (line 2) failed: no button 不存在 on the screen"},
        {"type 邮箱 li@example.com\n", "! step 1 (line 1) failed: no field 邮箱 on the screen"},
        {"# no alert yet\nanswer 确定\n", "! step 1 (line 2) failed: no alert is shown"},
        {"back\n", "! step 1 (line 1) failed: there is no screen to go back to"},
        {"pick null_contract.png\n", "! step 1 (line 1) failed: no image picker is shown"},
        {"hold 不存在 2\n", "! step 1 (line 1) failed: no button 不存在 on the screen"},
    };
    for (const auto& c : cases) {
        dravo::test::PlatformEnvironment env;  // a fresh app for each case
        const std::string path = fnd::paths::join(env.homeRoot(), "case.steps");
        std::ofstream(path) << c.steps;
        auto run = runDravo({"--steps", path});
        EXPECT_EQ(run.code, 1) << c.steps << run.out;
        EXPECT_EQ(run.lines().back(), c.failure) << c.steps << run.out;
        EXPECT_EQ(countLine(run, "> tap 咨询律师"), 0u) << "nothing after the failed step is played";
    }
}

TEST_F(Walk, ArgumentsAndStepsFilesThatAreWrongStopBeforeTheAppStarts) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    const std::string bad = fnd::paths::join(environment().homeRoot(), "bad.steps");
    std::ofstream(bad) << "tap 登录\nwait soon\n";
    // A settings file others may change, or a link to one: it would choose the
    // API base the user's token goes to.
    const std::string shared = fnd::paths::join(environment().homeRoot(), "shared-settings.json");
    std::ofstream(shared) << R"({"api.base": "http://127.0.0.2:9/cgi"})";
    ::chmod(shared.c_str(), 0666);
    const std::string linked = fnd::paths::join(environment().homeRoot(), "linked-settings.json");
    ::symlink(shared.c_str(), linked.c_str());
    const Case cases[] = {
        {{"--steps"}, 2, "dravo: --steps needs a file"},
        {{"--frobnicate"}, 2, "dravo: unknown argument: --frobnicate"},
        {{"--steps", "/nonexistent/walk.steps"}, 2, "dravo: cannot read the steps file /nonexistent/walk.steps"},
        {{"--steps", bad}, 2, "line 2: wait takes a number of seconds, not soon"},
        {{"/nonexistent/settings.json"}, 1, "dravo: cannot read the settings file /nonexistent/settings.json"},
        {{shared}, 1, "can be written by group or others (mode 0666); it is refused"},
        {{linked}, 1, "is a symbolic link; it is refused"},
    };
    for (const auto& c : cases) {
        auto run = runDravo(c.args);
        EXPECT_EQ(run.code, c.code) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << "no screen before the app starts: " << run.out;
    }
}

TEST_F(Walk, HelpDescribesTheRunWithoutStartingTheApp) {
    auto run = runDravo({"--help"});
    EXPECT_EQ(run.code, 0);
    for (const char* part : {"--steps FILE", "--stay", "--settings FILE", "tap TITLE", "type FIELD TEXT",
                             "answer TITLE", "back", "wait N", "notice TEXT", "pick FILE", "hold TITLE N", "press NAME [N]", "lawyer-voice N",
                             "lawyer-location LATITUDE LONGITUDE ADDRESS", "(menu)", "demo.latitude", "demo.address",
                             "demo walk", "(HUD)", "(alert)", "(pasteboard)", "(pin)", "(unplayed)"})
        EXPECT_NE(run.out.find(part), std::string::npos) << part;
    EXPECT_FALSE(fnd::files::exists(dravo::console::defaultSettingsPath())) << "no sandbox for --help";
}

}  // namespace
}  // namespace walktest
