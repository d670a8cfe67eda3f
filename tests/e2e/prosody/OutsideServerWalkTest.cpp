// dravo against an outside XMPP server: a Prosody of the test's own with the
// service's modules stands for the IM service, the API server, web pages and
// file store stay the sandbox's. The app's steps play on the virtual clock;
// the server answers in real time, and the step player waits for it.
#include <algorithm>
#include <climits>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/bridge/InteractiveManager.h"
#include "common/config/AppConfig.h"
#include "e2e/walk/WalkTestSupport.h"
#include "foundation/Base64.h"
#include "foundation/Paths.h"
#include "foundation/Singletons.h"
#include "foundation/Value.h"
#include "im/ImChatDelegate.h"
#include "im/ImChatManager.h"
#include "im/ImClient.h"
#include "im/ImConversation.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"
#include "im/ImXmppTransport.h"
#include "main/Sandbox.h"
#include "main/StepPlayer.h"
#include "sandbox/im/ImLoopbackFileStore.h"
#include "e2e/prosody/RoadPeer.h"
#include "support/XmppTestSupport.h"

namespace walktest {
namespace {

using dravo::console::sandboxSetting::ImChatDomain;
using dravo::console::sandboxSetting::ImGroupDomain;
using dravo::console::sandboxSetting::ImHost;
using dravo::console::sandboxSetting::ImPort;
using dravo::console::sandboxSetting::ImTrustedCertificate;

constexpr const char* kOutsideChatDomain = "im.outside.test";
constexpr const char* kOutsideGroupDomain = "conference.im.outside.test";
constexpr const char* kWrittenOutside = "您好，我想请您看看租房合同";
constexpr const char* kAnswer = "好的，请把合同发给我。";

struct Recorder : im::ImChatDelegate {
    std::vector<im::ImMessagePtr> received;
    std::vector<std::pair<im::ImMessagePtr, std::optional<im::ImError>>> attachments;
    void didReceiveMessage(const im::ImMessagePtr& m) override { received.push_back(m); }
    void didMessageAttachmentsStatusChanged(const im::ImMessagePtr& m, const std::optional<im::ImError>& e) override {
        attachments.emplace_back(m, e);
    }
    im::ImMessagePtr textMessage(const std::string& text) const {
        for (const auto& m : received)
            if (!m->bodies().empty() && m->bodies()[0]->text() == text) return m;
        return nullptr;
    }
};

class OutsideServer : public dravo::test::PlatformTest {
protected:
    // Settings of a fresh sandbox with the IM keys given (an empty value stands for a key not set).
    std::string settingsWith(const fnd::Dictionary& im) {
        settings = dravo::console::generateSandboxSettings();
        for (const auto& [key, value] : im) settings[key] = value;
        const std::string path = fnd::paths::join(environment().homeRoot(), "outside-settings.json");
        std::ofstream(path) << fnd::Value(settings).toJSON();
        return path;
    }
    std::string steps(const std::string& text) {
        const std::string path = fnd::paths::join(environment().homeRoot(), "outside.steps");
        std::ofstream(path) << text;
        return path;
    }

    // A Prosody of the test's own, the user and the lawyer members of the
    // room's group, and settings that point dravo at it (in `settingsPath`).
    // With `tls` it offers an encrypted stream with a certificate of its own,
    // which the system does not trust; without `confirmations` it confirms no message.
    std::unique_ptr<xmpptest::ProsodyServer> startServer(std::string& settingsPath, bool tls = false,
                                                         bool confirmations = true) {
        xmpptest::ProsodyServer::Config c = serverConfig();
        c.tls = tls;
        c.confirmations = confirmations;
        return serve(settingsPath, c);
    }

    xmpptest::ProsodyServer::Config serverConfig() {
        xmpptest::ProsodyServer::Config c;
        c.chatDomain = kOutsideChatDomain;
        c.groupDomain = kOutsideGroupDomain;
        // The bridge's sign-in hands the IM client the user's IM id as the password.
        c.users = {{dravo::console::kDemoUser, dravo::console::kDemoUser}, {dravo::console::kDemoLawyer, "lawyer-pw"}};
        c.groups = {{dravo::console::kDemoGroup, "咨询室", {dravo::console::kDemoUser, dravo::console::kDemoLawyer}}};
        // The server's app key is the one of the settings made for the run.
        c.appKey = dravo::console::generateSandboxSettings()[dravo::config::ImAppKey].stringValue();
        return c;
    }

    // The server `c` describes, started or only prepared as it says, and the settings for it.
    std::unique_ptr<xmpptest::ProsodyServer> serve(std::string& settingsPath, const xmpptest::ProsodyServer::Config& c) {
        auto server = std::make_unique<xmpptest::ProsodyServer>(c);
        if (!server->failure().empty()) return server;
        settingsPath = settingsWith({{ImHost, fnd::Value("127.0.0.1")},
                                     {ImPort, fnd::Value(std::to_string(server->port()))},
                                     {ImChatDomain, fnd::Value(kOutsideChatDomain)},
                                     {ImGroupDomain, fnd::Value(kOutsideGroupDomain)}});
        if (settings[dravo::config::ImAppKey].stringValue() != c.appKey) return nullptr;
        return server;
    }

    // The lawyer's phone: a client of ours of its own, with the sandbox's file store.
    void lawyerSignsIn(dravo::console::Sandbox& sandbox, unsigned short port) {
        roadtest::RoadPeer::Service service;
        service.addressing = {settings[dravo::config::ImAppKey].stringValue(), kOutsideChatDomain, kOutsideGroupDomain};
        service.port = port;
        service.payloadKey = *fnd::base64::decode(settings[dravo::console::sandboxSetting::ImPayloadKey].stringValue());
        service.fileStore = sandbox.fileStore();
        std::string failure;
        lawyer = roadtest::RoadPeer::signIn(service, dravo::console::kDemoLawyer, "lawyer-pw", failure);
        ASSERT_TRUE(lawyer) << failure;
    }

    // The lawyer writes into the room's group from his phone; true once the server confirmed it.
    bool lawyerWrites(std::vector<std::shared_ptr<im::ImMessageBody>> bodies) {
        return lawyer && lawyer->writeToGroup(dravo::console::kDemoGroup, std::move(bodies),
                                              fnd::Dictionary{{"PLNICK", fnd::Value("张律师")}});
    }

    std::string appTransportState() {
        auto app = std::dynamic_pointer_cast<im::ImXmppTransport>(im::ImClient::sharedClient().options().transport);
        return app ? app->describeAwaited() : "the app has no XMPP transport";
    }

    // Pumps the main queue until `done`: what a peer sends reaches the app in real time.
    bool untilTheAppHas(const std::function<bool()>& done) {
        auto app = im::ImClient::sharedClient().options().transport;
        return app && app->runUntil(done, 20);
    }

    fnd::Dictionary settings;
    std::shared_ptr<roadtest::RoadPeer> lawyer;
    std::shared_ptr<Recorder> appSees = std::make_shared<Recorder>();
};

TEST_F(OutsideServer, TheClientSignsInOpensTheRoomAndTalksWithTheLawyerThere) {
    std::string settingsPath;
    auto running = startServer(settingsPath);
    ASSERT_TRUE(running && running->running()) << (running ? running->failure() : "");
    xmpptest::ProsodyServer& server = *running;
    const std::string appKey = settings[dravo::config::ImAppKey].stringValue();
    const std::string walk = std::string("type 用户名 li\n"
                                         "tap 登录\n"
                                         "tap 咨询律师\n"
                                         "tap advice_alert01\n"
                                         "tap advice_alert02\n"
                                         "type 输入框 ") +
                             kWrittenOutside + "\nreturn 输入框\nlawyer " + kAnswer + "\nwait 1\n";
    std::shared_ptr<sandbox::ImLoopbackFileStore> store;
    std::optional<im::ImDeliveryState> sentWhenTheLawyerWrites;
    std::string stepFailure;  // what the lawyer's step waited for in vain
    dravo::console::RunHooks hooks;
    hooks.started = [&](dravo::console::Sandbox& sandbox, dravo::console::StepPlayer& player) {
        EXPECT_FALSE(sandbox.imService()) << "no IM service of the sandbox's own";
        store = sandbox.fileStore();
        im::ImClient::sharedClient().chatManager().addDelegate(appSees);
        lawyerSignsIn(sandbox, server.port());
        // The lawyer's own phone answers; the step ends once the app has his text.
        player.setLawyer([&](const std::string& text) {
            // The step before sent li's text: the player waited until the server confirmed it.
            auto room = im::ImClient::sharedClient().chatManager().conversationForChatter(
                dravo::console::kDemoGroup, im::ImConversationType::GroupChat);
            if (auto last = room ? room->latestMessage() : nullptr) sentWhenTheLawyerWrites = last->deliveryState();
            if (!lawyerWrites({im::ImMessageBody::text(text)})) {
                stepFailure = lawyer ? lawyer->timedOut : "the lawyer is not signed in";
                return false;
            }
            if (!untilTheAppHas([&] { return appSees->textMessage(text) != nullptr; })) {
                stepFailure = "the app's client waited in vain for the lawyer's text: " + appTransportState();
                return false;
            }
            return true;
        });
    };
    // What the client kept of this server's conversations from an earlier run.
    const std::string kept = fnd::paths::join(im::ImChatManager::storeFolder(appKey), "earlier-run");
    fnd::files::createDirectory(im::ImChatManager::storeFolder(appKey));
    ASSERT_TRUE(fnd::files::write(kept, std::string("kept")));
    auto run = runDravo({"--settings", settingsPath, "--steps", steps(walk)}, hooks);
    ASSERT_EQ(run.code, 0) << stepFailure << "\n" << run.out << run.err << "the server's log:\n" << server.log();
    EXPECT_TRUE(fnd::files::exists(kept)) << "the local store of an outside server's history was removed";

    // The user's side: signed in, in the room, his text sent and the lawyer's answer shown.
    EXPECT_TRUE(linesInOrder(run, {
                                      "> tap 登录",
                                      "  已登录：li",
                                      "> tap 咨询律师",
                                      "== 聊天室 ==",
                                      "> return 输入框",
                                      std::string("  ") + kWrittenOutside,
                                      std::string("> lawyer ") + kAnswer,
                                      std::string("  ") + kAnswer,
                                  }));
    EXPECT_EQ(sentWhenTheLawyerWrites, im::ImDeliveryState::Delivered);
    EXPECT_TRUE(im::ImClient::sharedClient().chatManager().isLoggedIn());

    // The lawyer's side: the text came from li into the room's group.
    ASSERT_TRUE(lawyer->until([&] { return lawyer->receivedText(kWrittenOutside) != nullptr; }, "the client's text"))
        << lawyer->timedOut << "\n" << run.out;
    auto got = lawyer->receivedText(kWrittenOutside);
    EXPECT_EQ(got->groupSenderName(), dravo::console::kDemoUser);
    EXPECT_EQ(got->conversationChatter(), dravo::console::kDemoGroup);
    EXPECT_EQ(got->messageType(), im::ImMessageType::GroupChat);

    // A picture the lawyer sends goes up with his token and comes down to the
    // app with the one the server issued to li: the store learnt both.
    ASSERT_FALSE(lawyer->token.empty());
    ASSERT_TRUE(lawyerWrites({im::ImMessageBody::image(fnd::Data::fromString("JPEG-BYTES"), {800, 600}, "contract.jpg")}))
        << lawyer->timedOut;
    ASSERT_TRUE(untilTheAppHas([&] { return !appSees->attachments.empty(); }))
        << "the app's client waited in vain for the lawyer's picture to download\n" << run.out;
    EXPECT_FALSE(appSees->attachments[0].second) << "the app's download was refused";
    ASSERT_EQ(store->files().size(), 1u);
    std::vector<std::string> bearers;
    for (const auto& r : store->requests())
        for (const auto& [name, value] : r.headers)
            if (name == "Authorization") bearers.push_back(value);
    ASSERT_EQ(bearers.size(), 2u) << "the lawyer's upload, the app's thumbnail";
    EXPECT_EQ(bearers[0], "Bearer " + lawyer->token);
    EXPECT_NE(bearers[1], bearers[0]);
}

// A message deleted from its menu leaves the store the app keeps of an
// outside server's history: the room opened again after a relaunch lacks it,
// and keeps the one beside it.
TEST_F(OutsideServer, AMessageDeletedFromItsMenuIsGoneAfterARelaunch) {
    std::string settingsPath;
    auto running = startServer(settingsPath);
    ASSERT_TRUE(running && running->running()) << (running ? running->failure() : "");
    xmpptest::ProsodyServer& server = *running;
    const std::string kept = "合同我已经看过了。", deleted = "这条请删掉。";
    dravo::console::RunHooks hooks;
    hooks.started = [&](dravo::console::Sandbox& sandbox, dravo::console::StepPlayer& player) {
        im::ImClient::sharedClient().chatManager().addDelegate(appSees);
        lawyerSignsIn(sandbox, server.port());
        player.setLawyer([&](const std::string& text) {
            return lawyerWrites({im::ImMessageBody::text(text)}) &&
                   untilTheAppHas([&] { return appSees->textMessage(text) != nullptr; });
        });
    };
    const std::string open = "type 用户名 li\ntap 登录\ntap 咨询律师\n";
    auto first = runDravo({"--settings", settingsPath, "--steps",
                           steps(open + "tap advice_alert01\ntap advice_alert02\nlawyer " + kept + "\nlawyer " + deleted +
                                 "\nwait 1\npress " + deleted + "\ntap 删除\nwait 1\nback\n")},
                          hooks);
    ASSERT_EQ(first.code, 0) << first.out << first.err << "the server's log:\n" << server.log();
    ASSERT_TRUE(linesInOrder(first, {"> press " + deleted + " 1", "(menu) <复制> <删除> <转发>", "> tap 删除"}));
    const auto afterDelete = screenBefore(first, "> back");
    EXPECT_EQ(std::find(afterDelete.begin(), afterDelete.end(), "  " + deleted), afterDelete.end()) << first.out;

    // The app ends and starts again on the same home: what it shows comes from its own store.
    lawyer.reset();
    fnd::Singletons::resetAll();
    auto second = runDravo({"--settings", settingsPath, "--steps", steps(open + "wait 1\n")});
    ASSERT_EQ(second.code, 0) << second.out << second.err;
    const auto lines = second.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  " + kept), lines.end()) << second.out;
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "  " + deleted), lines.end()) << second.out;
}

// Settings that name an outside server in a form that cannot be used stop the
// start with the reason; nothing else needs the server then.
TEST_F(OutsideServer, UnusableServerSettingsStopTheStartWithTheReason) {
    struct Case {
        std::string port, chatDomain, groupDomain;
        const char* error;
        std::string trusted;  // the trusted certificate's file, when set
    };
    const std::string missing = fnd::paths::join(environment().homeRoot(), "no-such-ca.pem");
    const Case cases[] = {
        {"0", kOutsideChatDomain, kOutsideGroupDomain, "dravo: the setting im.port is not a port number: 0\n", {}},
        {"65536", kOutsideChatDomain, kOutsideGroupDomain, "dravo: the setting im.port is not a port number: 65536\n", {}},
        {"52x2", kOutsideChatDomain, kOutsideGroupDomain, "dravo: the setting im.port is not a port number: 52x2\n", {}},
        {"-1", kOutsideChatDomain, kOutsideGroupDomain, "dravo: the setting im.port is not a port number: -1\n", {}},
        // What cannot show as itself reaches the terminal escaped, never as it is.
        {"52\x1b[2J", kOutsideChatDomain, kOutsideGroupDomain,
         "dravo: the setting im.port is not a port number: \"52\\x1B[2J\"\n", {}},
        {"5222", "", kOutsideGroupDomain, "dravo: the setting im.host needs im.chatDomain too\n", {}},
        {"5222", kOutsideChatDomain, "", "dravo: the setting im.host needs im.groupDomain too\n", {}},
        {"5222", kOutsideChatDomain, kOutsideGroupDomain, "", missing},
    };
    for (const auto& c : cases) {
        const std::string error =
            c.trusted.empty() ? c.error : "dravo: the setting im.trustedCertificate names no file: " + c.trusted + "\n";
        SCOPED_TRACE(error);
        const std::string path = settingsWith({{ImHost, fnd::Value("127.0.0.1")},
                                               {ImPort, fnd::Value(c.port)},
                                               {ImChatDomain, fnd::Value(c.chatDomain)},
                                               {ImGroupDomain, fnd::Value(c.groupDomain)},
                                               {ImTrustedCertificate, fnd::Value(c.trusted)}});
        auto run = runDravo({"--settings", path, "--steps", steps("wait 1\n")});
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, error);
        EXPECT_EQ(run.out, "");
    }
}

// The chat's server is down as the user writes: the text is stored and marked
// as not sent. The server back, the user signs in again and taps the mark: the
// stored message goes to the lawyer, once, and the mark goes.
TEST_F(OutsideServer, ATextWrittenWhileTheServerWasDownIsSentFromItsMarkOnceTheServerIsBack) {
    std::string settingsPath;
    xmpptest::ProsodyServer::Config c = serverConfig();
    c.startNow = false;
    auto prepared = serve(settingsPath, c);
    ASSERT_TRUE(prepared && prepared->failure().empty()) << (prepared ? prepared->failure() : "");
    xmpptest::ProsodyServer& server = *prepared;
    ASSERT_FALSE(server.running());
    const std::string written = "服务器恢复后请看我的合同", writtenAfter = "谢谢";
    const std::string mark = "  (picture) messageSendFail", unreachable = "(HUD) 网络不给力";

    auto down = runDravo({"--settings", settingsPath, "--steps", fixture("server-down.steps")});
    ASSERT_EQ(down.code, 0) << down.out << down.err;
    EXPECT_EQ(dravo::InteractiveManager::shareInstance().imSignInError().value_or(im::ImError()).code, 1003)
        << "the server's port refuses the connection";
    EXPECT_EQ(countLine(down, unreachable), 1u) << down.out;
    EXPECT_TRUE(linesInOrder(down, {"> return 输入框", "  " + written, mark}));
    const auto failed = storedRoomTexts(written);
    ASSERT_EQ(failed.size(), 1u) << down.out;
    ASSERT_EQ(failed[0]->deliveryState(), im::ImDeliveryState::Failed);
    const std::string failedId = failed[0]->messageId();

    // The app ends; the server comes back on the port the settings name; the
    // app starts again on the same home, the lawyer's phone signed in.
    fnd::Singletons::resetAll();
    ASSERT_TRUE(server.start()) << server.failure();
    dravo::console::RunHooks hooks;
    hooks.started = [&](dravo::console::Sandbox& sandbox, dravo::console::StepPlayer&) {
        lawyerSignsIn(sandbox, server.port());
    };
    auto back = runDravo({"--settings", settingsPath, "--steps", fixture("resend-after-sign-in.steps")}, hooks);
    ASSERT_EQ(back.code, 0) << back.out << back.err << "the server's log:\n" << server.log();
    EXPECT_EQ(countLine(back, unreachable), 0u) << back.out;
    EXPECT_FALSE(dravo::InteractiveManager::shareInstance().imSignInError());

    // The room as the user finds it: the text with its mark; tapped, the mark goes.
    const auto found = screenBefore(back, "> tap messageSendFail");
    EXPECT_EQ(std::count(found.begin(), found.end(), "  " + written), 1) << back.out;
    EXPECT_EQ(std::count(found.begin(), found.end(), mark), 1) << back.out;
    const auto lines = back.lines();
    const auto tapped = std::find(lines.begin(), lines.end(), "> tap messageSendFail");
    const auto resent = std::find(tapped, lines.end(), "== 聊天室 ==");
    ASSERT_NE(resent, lines.end()) << "the room is printed again once the message went\n" << back.out;
    EXPECT_GE(std::count(resent, lines.end(), "  " + written), 1) << back.out;
    EXPECT_EQ(std::count(resent, lines.end(), mark), 0) << "the mark stayed\n" << back.out;

    // The store holds the message written while the server was down, and no
    // copy of it: the service confirmed it under the id it was stored with,
    // and the service's id for it replaced that one.
    const auto sent = storedRoomTexts(written);
    ASSERT_EQ(sent.size(), 1u) << back.out;
    EXPECT_EQ(sent[0]->deliveryState(), im::ImDeliveryState::Delivered);
    for (const auto& m : storedRoomMessages()) EXPECT_NE(m->messageId(), failedId) << "left behind as it was";

    // The lawyer got it once, under the id the app keeps for it. The text
    // written after it came to him after it on the same stream: any second
    // copy the app wrote would have come before.
    ASSERT_TRUE(lawyer->until([&] { return lawyer->receivedText(writtenAfter) != nullptr; }, "the text written after"))
        << lawyer->timedOut << "\n" << back.out;
    std::vector<im::ImMessagePtr> got;
    for (const auto& m : lawyer->received)
        if (!m->bodies().empty() && m->bodies()[0]->text() == written) got.push_back(m);
    ASSERT_EQ(got.size(), 1u) << back.out;
    EXPECT_EQ(got[0]->messageId(), sent[0]->messageId());
    EXPECT_EQ(got[0]->groupSenderName(), dravo::console::kDemoUser);
}

// A server that confirms no message: in a group, the room's reflection of
// the user's own text confirms it within the step that sent it; the steps
// after it await nothing of it.
TEST_F(OutsideServer, StepsAfterASendDoNotWaitForItsConfirmation) {
    std::string settingsPath;
    auto running = startServer(settingsPath, /*tls=*/false, /*confirmations=*/false);
    ASSERT_TRUE(running && running->running()) << (running ? running->failure() : "");
    const std::string walk = "type 用户名 li\ntap 登录\ntap 咨询律师\ntap advice_alert01\ntap advice_alert02\n"
                             "type 输入框 没有回执\nreturn 输入框\ntype 输入框 下一步\n";
    std::string awaitedAtTheNextStep;
    dravo::console::RunHooks hooks;
    hooks.started = [&](dravo::console::Sandbox&, dravo::console::StepPlayer& player) {
        player.setStepObserver([&](std::size_t index, const dravo::console::Step&) {
            if (index == 7) awaitedAtTheNextStep = appTransportState();
        });
    };
    auto run = runDravo({"--settings", settingsPath, "--steps", steps(walk)}, hooks);
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    auto room = im::ImClient::sharedClient().chatManager().conversationForChatter(dravo::console::kDemoGroup,
                                                                                    im::ImConversationType::GroupChat);
    auto sent = room ? room->latestMessage() : nullptr;
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->bodies()[0]->text(), "没有回执");
    EXPECT_EQ(sent->deliveryState(), im::ImDeliveryState::Delivered) << "the room's reflection confirmed it";
    EXPECT_EQ(awaitedAtTheNextStep.find("message " + sent->messageId() + " written"), std::string::npos)
        << awaitedAtTheNextStep;
    EXPECT_EQ(awaitedAtTheNextStep.find("unconfirmed"), std::string::npos) << awaitedAtTheNextStep;
}

// A server that confirms nothing: the room's reflection of the user's text
// delivered it before the app ended, and started again, the room shows it
// delivered, not failed. (A one-to-one text the app ended on while it was
// still delivering is failed at the next start: the IM client's own tests.)
TEST_F(OutsideServer, AGroupTextTheRoomReflectedIsShownDeliveredAtTheNextStart) {
    std::string settingsPath;
    auto running = startServer(settingsPath, /*tls=*/false, /*confirmations=*/false);
    ASSERT_TRUE(running && running->running()) << (running ? running->failure() : "");
    const std::string open = "type 用户名 li\ntap 登录\ntap 咨询律师\n";
    auto room = [] {
        return im::ImClient::sharedClient().chatManager().conversationForChatter(dravo::console::kDemoGroup,
                                                                                 im::ImConversationType::GroupChat);
    };
    auto first = runDravo({"--settings", settingsPath, "--steps",
                           steps(open + "tap advice_alert01\ntap advice_alert02\ntype 输入框 还在路上\nreturn 输入框\n")});
    ASSERT_EQ(first.code, 0) << first.out << first.err;
    auto sent = room()->latestMessage();
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->deliveryState(), im::ImDeliveryState::Delivered);
    const std::string id = sent->messageId();

    fnd::Singletons::resetAll();
    std::optional<im::ImDeliveryState> shown;
    dravo::console::RunHooks hooks;
    hooks.started = [&](dravo::console::Sandbox&, dravo::console::StepPlayer& player) {
        player.setStepObserver([&](std::size_t index, const dravo::console::Step&) {
            if (index != 2) return;
            if (auto last = room()->latestMessage(); last && last->messageId() == id) shown = last->deliveryState();
        });
    };
    auto second = runDravo({"--settings", settingsPath, "--steps", steps(open)}, hooks);
    ASSERT_EQ(second.code, 0) << second.out << second.err;
    EXPECT_EQ(shown, im::ImDeliveryState::Delivered) << "as the room opened again";
}

// A server whose certificate is its own (no authority the system trusts) is
// not signed in to, until the setting names its certificate's file.
TEST_F(OutsideServer, AServerWithACertificateOfItsOwnIsSignedInToOnceTheSettingTrustsIt) {
    std::string settingsPath;
    auto running = startServer(settingsPath, /*tls=*/true);
    ASSERT_TRUE(running && running->running()) << (running ? running->failure() : "");
    xmpptest::ProsodyServer& server = *running;
    const std::string walk = steps("type 用户名 li\ntap 登录\nwait 1\n");

    auto untrusted = runDravo({"--settings", settingsPath, "--steps", walk});
    ASSERT_EQ(untrusted.code, 0) << untrusted.out << untrusted.err;
    EXPECT_FALSE(im::ImClient::sharedClient().chatManager().isLoggedIn());

    fnd::Singletons::resetAll();
    fnd::Dictionary trusting = settings;
    trusting[ImTrustedCertificate] = fnd::Value(server.certificateFile());
    auto trusted = runDravo({"--settings", settingsWith(trusting), "--steps", walk});
    ASSERT_EQ(trusted.code, 0) << trusted.out << trusted.err << "the server's log:\n" << server.log();
    EXPECT_TRUE(im::ImClient::sharedClient().chatManager().isLoggedIn());
}

// With an outside server the demo lawyer and the service side are not the
// sandbox's to play: the server's own users write.
TEST_F(OutsideServer, TheSandboxDoesNotWriteForTheServersUsers) {
    const xmpptest::ReservedPort nothingListens;
    const std::string path = settingsWith({{ImHost, fnd::Value("127.0.0.1")},
                                           {ImPort, fnd::Value(std::to_string(nothingListens.port()))},
                                           {ImChatDomain, fnd::Value(kOutsideChatDomain)},
                                           {ImGroupDomain, fnd::Value(kOutsideGroupDomain)}});
    struct Case {
        const char* step;
        const char* failure;
    };
    const Case cases[] = {
        {"lawyer 你好\n", "! step 1 (line 1) failed: the demo lawyer cannot write in this run"},
        {"notice 合同已审核\n", "! step 1 (line 1) failed: the service side cannot send in this run"},
        {"lawyer-voice 2\n", "! step 1 (line 1) failed: the demo lawyer cannot send a voice message in this run"},
        {"lawyer-location 39.9 116.4 北京\n", "! step 1 (line 1) failed: the demo lawyer cannot send a location in this run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        auto run = runDravo({"--settings", path, "--steps", steps(c.step)});
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.out.find(c.failure), std::string::npos) << run.out;
    }
}

// The stream carries the password or the session token: it may go unencrypted
// only to this machine. Nothing connects here: the transport is only made.
TEST_F(OutsideServer, TheStreamGoesUnencryptedOnlyToALoopbackHost) {
    struct Case {
        const char* host;
        bool plaintext;
    };
    const Case cases[] = {
        {"127.0.0.1", true},        {"127.8.9.10", true},           {"localhost", true},
        {"::1", true},              {"192.0.2.10", false},          {"im.example.com", false},
        {"::ffff:127.0.0.1", false}, {"127.0.0.1.example.com", false}, {"localhost.example.com", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const std::string path = settingsWith({{ImHost, fnd::Value(c.host)},
                                               {ImPort, fnd::Value("5223")},
                                               {ImChatDomain, fnd::Value(kOutsideChatDomain)},
                                               {ImGroupDomain, fnd::Value(kOutsideGroupDomain)}});
        dravo::console::Sandbox sandbox;
        std::ostringstream err;
        ASSERT_TRUE(sandbox.start(path, err)) << err.str();
        auto xmpp = std::dynamic_pointer_cast<im::ImXmppTransport>(im::ImClient::sharedClient().options().transport);
        ASSERT_TRUE(xmpp) << "the app's IM client talks XMPP";
        EXPECT_EQ(xmpp->options().host, c.host);
        EXPECT_EQ(xmpp->options().port, 5223);
        EXPECT_EQ(xmpp->options().addressing.groupDomain, kOutsideGroupDomain);
        EXPECT_EQ(xmpp->options().allowPlaintext, c.plaintext);
    }
}


// Texts pasted with a noncharacter XML forbids (U+FFFF, U+FFFE) reach the
// lawyer once each, exactly as written, on the one stream the sign-in opened:
// the server never ends it over them, and the text after them goes at once.
TEST_F(OutsideServer, PastedTextsWithCharactersXmlForbidsReachTheLawyerAsWrittenOnTheSignInsStream) {
    std::string settingsPath;
    auto running = startServer(settingsPath);
    ASSERT_TRUE(running && running->running()) << (running ? running->failure() : "");
    xmpptest::ProsodyServer& server = *running;
    // The app reaches the server through a relay that counts its connections.
    xmpptest::Relay relay(server.port());
    settings[ImPort] = fnd::Value(std::to_string(relay.port()));
    std::ofstream(settingsPath) << fnd::Value(settings).toJSON();

    const std::string withFFFF = "合同第\xEF\xBF\xBF条", withFFFE = "\xEF\xBF\xBE租金", next = "下一条消息";
    const std::string walk = "type 用户名 li\ntap 登录\ntap 咨询律师\ntap advice_alert01\ntap advice_alert02\n"
                             "type 输入框 " + withFFFF + "\nreturn 输入框\n"
                             "type 输入框 " + withFFFE + "\nreturn 输入框\n"
                             "type 输入框 " + next + "\nreturn 输入框\nwait 1\n";
    dravo::console::RunHooks hooks;
    hooks.started = [&](dravo::console::Sandbox& sandbox, dravo::console::StepPlayer&) {
        lawyerSignsIn(sandbox, server.port());
    };
    auto run = runDravo({"--settings", settingsPath, "--steps", steps(walk)}, hooks);
    ASSERT_EQ(run.code, 0) << run.out << run.err << "the server's log:\n" << server.log();

    ASSERT_TRUE(lawyer->until([&] { return lawyer->receivedText(next) != nullptr; }, "the text after the pasted ones"))
        << lawyer->timedOut << "\n" << run.out << "the server's log:\n" << server.log();
    auto copies = [&](const std::string& text) {
        return std::count_if(lawyer->received.begin(), lawyer->received.end(), [&](const im::ImMessagePtr& m) {
            return !m->bodies().empty() && m->bodies()[0]->text() == text;
        });
    };
    EXPECT_EQ(copies(withFFFF), 1) << "the text with U+FFFF, as written";
    EXPECT_EQ(copies(withFFFE), 1) << "the text with U+FFFE, as written";
    EXPECT_EQ(copies(next), 1);
    EXPECT_EQ(relay.connections(), 1) << "the app's stream was ended and opened again";
    auto room = im::ImClient::sharedClient().chatManager().conversationForChatter(dravo::console::kDemoGroup,
                                                                                   im::ImConversationType::GroupChat);
    ASSERT_TRUE(room);
    for (const auto& m : room->loadNumbersOfMessages(10, LLONG_MAX)) {
        if (m->from() == dravo::console::kDemoUser) {
            EXPECT_EQ(m->deliveryState(), im::ImDeliveryState::Delivered) << m->bodies()[0]->text();
        }
    }
}

}  // namespace
}  // namespace walktest
