// What a finger reaches in the consultation room, through dravo's own entry:
// a message's bubble takes a tap on its text or picture, a long press opens
// its menu, the pages' own lists are pulled, and the location screen locates
// at the sandbox's position. Checked as the user sees it (the printed
// screens) and as the IM service and the app's store keep it.
#include <algorithm>
#include <climits>
#include <fstream>

#include "WalkTestSupport.h"
#include "common/config/AppConfig.h"
#include "foundation/Base64.h"
#include "foundation/Paths.h"
#include "foundation/Value.h"
#include "im/ImClient.h"
#include "im/ImCodec.h"
#include "im/ImConversation.h"
#include "im/ImMessage.h"
#include "im/ImStanza.h"
#include "main/Sandbox.h"
#include "main/StepPlayer.h"
#include "media/Device.h"
#include "sandbox/ApiServer.h"
#include "sandbox/im/ImLoopbackService.h"
#include "ui/MenuController.h"

namespace walktest {
namespace {

using dravo::console::kDemoGroup;
using dravo::console::kDemoUser;

std::vector<im::ImMessagePtr> roomMessages() {
    auto room = im::ImClient::sharedClient().chatManager().conversationForChatter(kDemoGroup,
                                                                                  im::ImConversationType::GroupChat);
    return room ? room->loadNumbersOfMessages(1000, LLONG_MAX) : std::vector<im::ImMessagePtr>{};
}

im::ImMessagePtr roomMessage(const std::function<bool(const im::ImMessage&)>& match) {
    for (const auto& m : roomMessages())
        if (match(*m)) return m;
    return nullptr;
}

class MessageReach : public dravo::test::PlatformTest {};

TEST_F(MessageReach, ATextTakesATapItsLongPressOpensTheMenuAndAVoiceMessagePlays) {
    sandbox::ApiServer api;
    ASSERT_TRUE(api.start(0));
    const std::string settingsPath = fnd::paths::join(environment().homeRoot(), "reach-settings.json");
    writeSettingsWithApi(api, settingsPath);

    bool sensorOnWhilePlaying = false;
    std::size_t requestsBeforeContractPull = 0, contractRequests = 0, requestsBeforeServicePull = 0;
    dravo::console::RunHooks hooks;
    hooks.started = [&](dravo::console::Sandbox&, dravo::console::StepPlayer& player) {
        // The app as the user left it after a step; the answers to what the step before asked have come.
        player.setStepObserver([&](std::size_t, const dravo::console::Step& step) {
            const std::string said = dravo::console::describeStep(step);
            if (said == "tap 3''") sensorOnWhilePlaying = media::Device::currentDevice().isProximityMonitoringEnabled();
            if (said == "tap 合同") requestsBeforeContractPull = api.requestsTo("/cgi/service/contractlist.aspx").size();
            if (said == "tap 服务") {
                contractRequests = api.requestsTo("/cgi/service/contractlist.aspx").size();
                requestsBeforeServicePull = api.requestsTo("/cgi/service/pluglist.aspx").size();
            }
        });
    };
    const auto run = runDravo({"--steps", fixture("message-reach.steps"), "--settings", settingsPath}, hooks);
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    const std::size_t serviceRequests = api.requestsTo("/cgi/service/pluglist.aspx").size();

    EXPECT_TRUE(linesInOrder(run, {
                                      "> tap 最终稿已上传。",
                                      "> press 最终稿已上传。 1",
                                      "(menu) <复制> <删除> <转发>",
                                      "> tap 复制",
                                      "> press 还有其他问题吗？ 0.8",
                                      "(menu) <复制> <删除> <转发>",
                                      "> tap 删除",
                                      "> lawyer-voice 3",
                                      "  张律师",
                                      "  3'' (unplayed)",
                                      "> tap 3''",
                                      "> tap *.jpg",
                                      "> tap 完成",
                                      "== 聊天室 ==",
                                  }));

    // Copied: the text of the pressed message, on the pasteboard.
    EXPECT_EQ(ui::Pasteboard::generalPasteboard().string(), "最终稿已上传。");
    // Deleted: gone from the room as printed after the step, and from the store.
    const auto afterDelete = screenBefore(run, "> lawyer-voice 3");
    ASSERT_FALSE(afterDelete.empty()) << run.out;
    EXPECT_EQ(std::find(afterDelete.begin(), afterDelete.end(), "  还有其他问题吗？"), afterDelete.end()) << run.out;
    EXPECT_NE(std::find(afterDelete.begin(), afterDelete.end(), "  最终稿已上传。"), afterDelete.end()) << run.out;
    EXPECT_FALSE(roomMessage([](const im::ImMessage& m) { return m.bodies()[0]->text() == "还有其他问题吗？"; }));
    EXPECT_TRUE(roomMessage([](const im::ImMessage& m) { return m.bodies()[0]->text() == "最终稿已上传。"; }));

    // Played: the proximity sensor on while it played, off after, the mark kept in the store.
    EXPECT_TRUE(sensorOnWhilePlaying);
    EXPECT_FALSE(media::Device::currentDevice().isProximityMonitoringEnabled()) << "off once it ended";
    auto voice = roomMessage([](const im::ImMessage& m) {
        return m.bodies()[0]->messageBodyType() == im::ImMessageBodyType::Voice;
    });
    ASSERT_TRUE(voice);
    EXPECT_EQ(fnd::Value(voice->ext().value_or(fnd::Dictionary{}))["isPlayed"].description(), "1");

    // The photo opened in the browser over the room, and its 完成 closed it.
    const auto browser = screenBefore(run, "> tap 完成");
    ASSERT_FALSE(browser.empty()) << run.out;
    EXPECT_NE(browser.front(), "== 聊天室 ==") << run.out;

    // Each page's pull asked for its own list again, not the chat's history.
    EXPECT_EQ(contractRequests, requestsBeforeContractPull + 1) << run.out;
    EXPECT_EQ(serviceRequests, requestsBeforeServicePull + 1) << run.out;
}

TEST_F(MessageReach, TheLocationScreenLocatesSendsAndShowsAReceivedLocation) {
    std::shared_ptr<sandbox::ImLoopbackService> service;
    dravo::console::RunHooks hooks;
    hooks.started = [&](dravo::console::Sandbox& sandbox, dravo::console::StepPlayer&) { service = sandbox.imService(); };
    const auto run = runDravo({"--steps", fixture("location-reach.steps")}, hooks);
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    ASSERT_TRUE(service);
    const std::string address = dravo::console::kDemoAddress;

    EXPECT_TRUE(linesInOrder(run, {
                                      "> tap chatBar_colorMore_location",
                                      "== 位置 ==",
                                      "  <发送>",
                                      "> tap 发送",
                                      "== 聊天室 ==",
                                      "  li",
                                      "  " + address,
                                      "> lawyer-location 39.9087 116.3975 北京市东城区东长安街",
                                      "  张律师",
                                      "  北京市东城区东长安街",
                                      "> tap 北京市东城区东长安街",
                                      "== 位置 ==",
                                      "> back",
                                      "== 聊天室 ==",
                                  }));
    // Show mode has no send button; its pin carries the address the lawyer sent.
    const auto shown = screenBefore(run, "> back");
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "  <发送>"), shown.end()) << run.out;
    EXPECT_NE(std::find(shown.begin(), shown.end(), "  (pin) 39.9087, 116.3975 北京市东城区东长安街"), shown.end())
        << run.out;

    // What reached the lawyer: the location with the sandbox's position and its address.
    auto sent = roomMessage([](const im::ImMessage& m) {
        return m.from() == kDemoUser && m.bodies()[0]->messageBodyType() == im::ImMessageBodyType::Location;
    });
    ASSERT_TRUE(sent);
    const auto key = fnd::base64::decode(
        dravo::AppConfig::shared().get(dravo::console::sandboxSetting::ImPayloadKey));
    ASSERT_TRUE(key);
    const auto bodies = bodiesSentBy(*service, kDemoUser, *key);
    ASSERT_EQ(bodies.size(), 1u) << "the location, and nothing else";
    expectTheDemoPlace(bodies[0]);
}

TEST_F(MessageReach, ALocationFromTheHistoryOpensItsMapWithThePinAndTheAddress) {
    const auto run = runDravo({"--steps", fixture("location-history.steps")});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_TRUE(linesInOrder(run, {
                                      "> tap 咨询律师",
                                      "== 聊天室 ==",
                                      "  张律师",
                                      "  杭州市西湖区龙井路1号",
                                      "> tap 杭州市西湖区龙井路1号",
                                      "== 位置 ==",
                                      "  (pin) 30.2741, 120.1551 杭州市西湖区龙井路1号",
                                      "> back",
                                      "== 聊天室 ==",
                                  }));
    // The whole map as shown: the one pin, nothing to send.
    const auto shown = screenBefore(run, "> back");
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const std::string& l) { return l.starts_with("  (pin) "); }),
              1)
        << run.out;
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "  <发送>"), shown.end()) << run.out;
}

TEST(MessageReachFailure, APressOnNothingThatTakesOneStopsTheWalk) {
    dravo::test::PlatformEnvironment env;
    const std::string path = fnd::paths::join(env.homeRoot(), "case.steps");
    std::ofstream(path) << "press 登录\n";
    auto run = runDravo({"--steps", path});
    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_EQ(run.lines().back(), "! step 1 (line 1) failed: nothing under 登录 takes a long press") << run.out;
}

}  // namespace
}  // namespace walktest
