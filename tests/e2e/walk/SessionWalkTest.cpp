// The chat's session as a user meets it in the console: a name the sandbox
// has not seen signs in and chats, a chat that cannot sign in says so and
// keeps what was written, and a relaunch on the same home shows the room as
// the user left it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "WalkTestSupport.h"
#include "app/bridge/InteractiveManager.h"
#include "app/shell/IndexController.h"
#include "common/config/AppConfig.h"
#include "foundation/UserDefaults.h"
#include "foundation/Paths.h"
#include "foundation/Singletons.h"
#include "im/ImClient.h"
#include "im/ImConversation.h"
#include "main/Sandbox.h"
#include "main/StepPlayer.h"
#include "support/XmppTestSupport.h"

namespace walktest {
namespace {

using dravo::console::kDemoGroup;

im::ImMessagePtr storedText(const std::string& text) {
    const auto found = storedRoomTexts(text);
    return found.empty() ? nullptr : found.front();
}

// How often the room, as printed after the `occurrence`-th opening, shows `line`.
std::size_t shownAfterOpening(const Run& run, std::size_t occurrence, const std::string& line) {
    const auto lines = run.lines();
    std::size_t seen = 0, at = 0;
    for (; at < lines.size(); ++at)
        if (lines[at] == "> tap 咨询律师" && ++seen == occurrence) break;
    std::size_t end = at + 1;
    while (end < lines.size() && !lines[end].starts_with("> tap 咨询律师")) ++end;
    return static_cast<std::size_t>(std::count(lines.begin() + static_cast<long>(std::min(at, lines.size())),
                                               lines.begin() + static_cast<long>(end), line));
}

class SessionWalk : public dravo::test::PlatformTest {};

TEST_F(SessionWalk, ANameTheSandboxHasNotSeenSignsInChatsAndFindsItsTextAgain) {
    const std::string written = "您好，我是新来的用户";
    std::shared_ptr<sandbox::ImLoopbackService> service;
    dravo::console::RunHooks hooks;
    hooks.started = [&](dravo::console::Sandbox& sandbox, dravo::console::StepPlayer&) { service = sandbox.imService(); };
    const auto run = runDravo({"--steps", fixture("new-user.steps")}, hooks);
    ASSERT_EQ(run.code, 0) << run.out << run.err;

    EXPECT_GE(shownAfterOpening(run, 1, "  还有其他问题吗？"), 1u) << "the service's history\n" << run.out;
    EXPECT_GE(shownAfterOpening(run, 1, "  " + written), 1u) << run.out;
    EXPECT_GE(shownAfterOpening(run, 2, "  " + written), 1u) << "opened anew\n" << run.out;
    EXPECT_EQ(countLine(run, "  (picture) messageSendFail"), 0u) << run.out;
    auto stored = storedText(written);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->deliveryState(), im::ImDeliveryState::Delivered);
    EXPECT_EQ(stored->from(), "wang");
    // The lawyer's side of the service got it from wang.
    ASSERT_TRUE(service);
    const auto sent = bodiesSentBy(*service, "wang", fnd::Data{});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["msg"].stringValue(), written);
}

// Signed in to the app but not to the chat: the sandbox's service refuses the
// demo lawyer's account (the app does not hold its password), and an outside
// server on a port nobody listens on cannot be reached. Each says so in its
// own words as the room opens; the text is stored, marked, and still there.
TEST_F(SessionWalk, AChatThatCannotSignInSaysSoAndKeepsWhatWasWrittenMarkedAsNotSent) {
    const std::string written = "您好，有人在吗？";
    struct Case {
        const char* name;
        bool unreachable;
        const char* hint;
        long code;
    };
    for (const Case& c : {Case{"refused", false, "(HUD) 自动登录失败", 1005},
                          Case{"unreachable", true, "(HUD) 网络不给力", 1003}}) {
        SCOPED_TRACE(c.name);
        fnd::Singletons::resetAll();
        // Each case opens the room for the first time, its guide included.
        fnd::UserDefaults::standardUserDefaults().removeObjectForKey(
            dravo::IndexController::firstUseKey(kDemoGroup, "lawyer"));
        const std::string settingsPath = fnd::paths::join(environment().homeRoot(), std::string(c.name) + ".json");
        fnd::Dictionary settings = dravo::console::generateSandboxSettings();
        // A store of its own for each case: nothing one left is found by the other.
        settings[dravo::config::ImAppKey] = std::string("dravo#") + c.name;
        if (c.unreachable) {
            const unsigned short port = xmpptest::closedLoopbackPort();
            ASSERT_NE(port, 0);
            settings[dravo::console::sandboxSetting::ImHost] = std::string("127.0.0.1");
            settings[dravo::console::sandboxSetting::ImPort] = std::to_string(port);
            settings[dravo::console::sandboxSetting::ImChatDomain] = std::string("im.outside.test");
            settings[dravo::console::sandboxSetting::ImGroupDomain] = std::string("conference.im.outside.test");
        }
        std::ofstream(settingsPath) << fnd::Value(settings).toJSON();
        const auto run = runDravo({"--steps", fixture("session-down.steps"), "--settings", settingsPath});
        ASSERT_EQ(run.code, 0) << run.out << run.err;
        EXPECT_EQ(dravo::InteractiveManager::shareInstance().imSignInError().value_or(im::ImError()).code, c.code);
        // Said at each opening of the room, in the words of its failure.
        EXPECT_EQ(countLine(run, c.hint), 2u) << run.out;
        EXPECT_TRUE(linesInOrder(run, {"> return 输入框", "  " + written, "  (picture) messageSendFail"})) << run.out;
        EXPECT_GE(shownAfterOpening(run, 2, "  " + written), 1u) << "still there\n" << run.out;
        EXPECT_GE(shownAfterOpening(run, 2, "  (picture) messageSendFail"), 1u) << "still marked\n" << run.out;
        auto stored = storedText(written);
        ASSERT_TRUE(stored) << "in the store, not only on the screen";
        EXPECT_EQ(stored->deliveryState(), im::ImDeliveryState::Failed);
    }
}

// The user's chat store on this phone is damaged, cut short or overwritten,
// between two launches: the chat does not sign in, the room says that
// messages cannot be saved (not that the sign-in failed), a text written
// there is marked as not sent, and the file is left as it was, for whatever
// can still be read from it.
TEST_F(SessionWalk, ADamagedStoreSaysMessagesCannotBeSavedAndIsLeftAsItWas) {
    const std::string written = "这条消息能保存吗？";
    struct Case {
        const char* name;
        std::function<std::string(const std::string& whole)> damage;
    };
    const Case cases[] = {
        {"truncated", [](const std::string& whole) { return whole.substr(0, whole.size() / 2); }},
        {"overwritten",
         [](const std::string& whole) {
             std::string junk;
             while (junk.size() < whole.size()) junk += "这不是数据库 not a database ";
             return junk;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string settingsPath = fnd::paths::join(environment().homeRoot(), std::string(c.name) + ".json");
        fnd::Dictionary settings = dravo::console::generateSandboxSettings();
        const std::string appKey = std::string("dravo#damaged-") + c.name;
        settings[dravo::config::ImAppKey] = appKey;
        std::ofstream(settingsPath) << fnd::Value(settings).toJSON();
        const std::string file = fnd::paths::join(im::ImChatManager::storeFolder(appKey), "zhao.sqlite");
        const auto launch = [&] {
            fnd::Singletons::resetAll();
            fnd::UserDefaults::standardUserDefaults().removeObjectForKey(
                dravo::IndexController::firstUseKey(kDemoGroup, "zhao"));
            return runDravo({"--steps", fixture("damaged-store.steps"), "--settings", settingsPath});
        };
        const auto first = launch();
        ASSERT_EQ(first.code, 0) << first.out << first.err;
        ASSERT_EQ(countLine(first, "  (picture) messageSendFail"), 0u) << first.out;
        fnd::Singletons::resetAll();  // the app ends, and its store is closed
        ASSERT_FALSE(fnd::files::exists(file + "-wal"));
        const auto whole = fnd::files::read(file);
        ASSERT_TRUE(whole);
        ASSERT_GE(whole->size(), 4u * 4096) << "a store of several pages";
        const std::string damaged = c.damage(whole->toString());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;

        const auto run = launch();
        ASSERT_EQ(run.code, 0) << run.out << run.err;
        EXPECT_EQ(dravo::InteractiveManager::shareInstance().imSignInError().value_or(im::ImError()).code, 1200);
        EXPECT_EQ(countLine(run, "(HUD) 本机无法保存聊天消息"), 2u) << "said at each opening\n" << run.out;
        EXPECT_EQ(countLine(run, "(HUD) 自动登录失败"), 0u) << run.out;
        EXPECT_TRUE(linesInOrder(run, {"> return 输入框", "  " + written, "  (picture) messageSendFail"})) << run.out;
        EXPECT_TRUE(fnd::files::read(file).value_or(fnd::Data()).toString() == damaged) << "the file as it was";
    }
}

TEST_F(SessionWalk, ARelaunchShowsTheRoomAsTheUserLeftIt) {
    const auto first = runDravo({"--steps", fixture("restart-before.steps")});
    ASSERT_EQ(first.code, 0) << first.out << first.err;
    ASSERT_EQ(countLine(first, "> tap 删除"), 1u) << first.out;

    fnd::Singletons::resetAll();  // the app ends; a new process starts on the same home
    const auto second = runDravo({"--steps", fixture("restart-after.steps")});
    ASSERT_EQ(second.code, 0) << second.out << second.err;
    EXPECT_GE(countLine(second, "  重启之前写的"), 1u) << "what was sent in the last run\n" << second.out;
    EXPECT_EQ(countLine(second, "  还有其他问题吗？"), 0u) << "what was deleted stays deleted\n" << second.out;
    EXPECT_GE(countLine(second, "  最终稿已上传。"), 1u) << "the rest of the history\n" << second.out;
    EXPECT_EQ(countLine(second, "  (picture) messageSendFail"), 0u) << second.out;
    EXPECT_FALSE(storedText("还有其他问题吗？"));
    auto kept = storedText("重启之前写的");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->deliveryState(), im::ImDeliveryState::Delivered);
}

// The IM service's state file is gone between two runs (deleted, or a backup
// restored without it), or damaged (empty, cut short, other bytes): dravo
// does not stop. A damaged file is kept as it was under a name that says
// what it is, and one line says where. The new service starts afresh, and
// the user's store, with what was written and what could not be sent, stays.
TEST_F(SessionWalk, ARelaunchAfterTheServiceLostOrDamagedItsStateKeepsWhatTheUserWrote) {
    const std::string unsent = "没有发出去的", sent = "状态丢失之前写的";
    dravo::console::RunHooks hooks;
    hooks.started = [](dravo::console::Sandbox& sandbox, dravo::console::StepPlayer&) {
        sandbox.imService()->refuseNextMessage(500);
    };
    const auto first = runDravo({"--steps", fixture("state-lost-before.steps")}, hooks);
    ASSERT_EQ(first.code, 0) << first.out << first.err;
    ASSERT_TRUE(linesInOrder(first, {"  " + unsent, "  (picture) messageSendFail", "  " + sent})) << first.out;
    const std::string state =
        dravo::console::imServiceStatePath(dravo::AppConfig::shared().get(dravo::config::ImAppKey));
    const std::string folder = fnd::paths::deletingLastPathComponent(state);
    const std::string stem = fnd::paths::lastPathComponent(fnd::paths::deletingPathExtension(state));
    std::string randomBytes;
    for (int i = 0; i < 700; ++i) randomBytes += static_cast<char>((i * 104729 + 7) % 256);

    struct Case {
        const char* what;
        // The file's new content; nothing: it is removed.
        std::function<std::optional<std::string>(const std::string& whole)> damage;
    };
    const Case cases[] = {
        {"removed", [](const std::string&) { return std::nullopt; }},
        {"empty", [](const std::string&) { return std::string(); }},
        {"cut short", [](const std::string& whole) { return whole.substr(0, whole.size() * 2 / 3); }},
        {"random bytes", [&](const std::string&) { return randomBytes; }},
    };
    std::set<std::string> seen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto whole = fnd::files::read(state);
        ASSERT_TRUE(whole);
        const auto damaged = c.damage(whole->toString());
        ASSERT_TRUE(damaged ? fnd::files::write(state, *damaged) : fnd::files::remove(state));

        fnd::Singletons::resetAll();
        const auto second = runDravo({"--steps", fixture("restart-after.steps")});
        ASSERT_EQ(second.code, 0) << second.out << second.err;

        std::vector<std::string> asides;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(stem + ".damaged-") && !seen.count(name)) asides.push_back(name);
        }
        if (damaged) {
            ASSERT_EQ(asides.size(), 1u) << "one new file beside the state";
            seen.insert(asides[0]);
            EXPECT_EQ(fnd::files::read(fnd::paths::join(folder, asides[0]))->toString(), *damaged) << "byte for byte";
            std::size_t naming = 0;
            std::istringstream err(second.err);
            for (std::string line; std::getline(err, line);) naming += line.find(asides[0]) != std::string::npos;
            EXPECT_EQ(naming, 1u) << second.err;
        } else {
            EXPECT_TRUE(asides.empty());
        }

        EXPECT_TRUE(linesInOrder(second, {"> tap 咨询律师", "  " + unsent, "  (picture) messageSendFail", "  " + sent}))
            << "what the user wrote, the unsent text still marked\n" << second.out;
        EXPECT_GE(countLine(second, "  还有其他问题吗？"), 1u) << "the new service's history\n" << second.out;
        // The new service files the same history under the same ids: the
        // store that kept the first keeps one copy of each line.
        EXPECT_EQ(storedRoomTexts("还有其他问题吗？").size(), 1u);
        auto failed = storedText(unsent), delivered = storedText(sent);
        ASSERT_TRUE(failed && delivered);
        EXPECT_EQ(failed->deliveryState(), im::ImDeliveryState::Failed);
        EXPECT_EQ(delivered->deliveryState(), im::ImDeliveryState::Delivered);
    }
}

}  // namespace
}  // namespace walktest
