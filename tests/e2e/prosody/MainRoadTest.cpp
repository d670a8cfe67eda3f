// The client's main road, end to end over a real XMPP server: dravo's own
// entry plays the demo walk on the virtual clock against a Prosody of the
// test's own, where the group's lawyer and the platform's service side are
// clients of ours on streams of their own; the API server, the web pages and
// the file store are the sandbox's on loopback. Checked as the user sees it
// (the printed screens) and as the peers see it (what reached the lawyer's
// phone, what the API server was asked).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <iostream>

#include "RoadPeer.h"
#include "common/config/AppConfig.h"
#include "e2e/walk/WalkTestSupport.h"
#include "foundation/Base64.h"
#include "foundation/UserDefaults.h"
#include "im/ImClient.h"
#include "im/ImConversation.h"
#include "main/Sandbox.h"
#include "main/StepPlayer.h"
#include "sandbox/ApiServer.h"
#include "support/XmppTestSupport.h"
#include "ui/MenuController.h"

namespace roadtest {
namespace {

using dravo::console::kDemoGroup;
using dravo::console::kDemoLawyer;
using dravo::console::kDemoService;
using dravo::console::kDemoUser;
namespace setting = dravo::console::sandboxSetting;

constexpr const char* kChatDomain = "im.road.test";
constexpr const char* kGroupDomain = "conference.im.road.test";
constexpr const char* kLawyerPassword = "lawyer-road-pw";
constexpr const char* kServicePassword = "service-road-pw";

class MainRoad : public dravo::test::PlatformTest {
protected:
    void SetUp() override {
        settings_ = dravo::console::generateSandboxSettings();
        peers_.addressing = {settings_[dravo::config::ImAppKey].stringValue(), kChatDomain, kGroupDomain};
        auto key = fnd::base64::decode(settings_[setting::ImPayloadKey].stringValue());
        ASSERT_TRUE(key && key->size() == 32);
        peers_.payloadKey = *key;

        xmpptest::ProsodyServer::Config c;
        c.appKey = peers_.addressing.appKey;
        c.chatDomain = kChatDomain;
        c.groupDomain = kGroupDomain;
        // The app signs its user in to the IM service with the IM id the bridge's sign-in handed over, as
        // password too.
        c.users = {{kDemoUser, kDemoUser}, {kDemoLawyer, kLawyerPassword}, {kDemoService, kServicePassword}};
        c.groups = {{kDemoGroup, "咨询室", {kDemoUser, kDemoLawyer, kDemoService}}};
        server_ = std::make_unique<xmpptest::ProsodyServer>(c);
        ASSERT_TRUE(server_->running()) << server_->failure();
        peers_.port = server_->port();

        // The API server is the test's own, so that its request log outlives the run.
        ASSERT_TRUE(api_.start(0));
        settings_[dravo::config::ApiBase] = api_.apiBase();
        settings_[dravo::config::WebBase] = api_.webBase();
        settings_[setting::ImHost] = "127.0.0.1";
        settings_[setting::ImPort] = std::to_string(server_->port());
        settings_[setting::ImChatDomain] = kChatDomain;
        settings_[setting::ImGroupDomain] = kGroupDomain;
        settingsPath_ = fnd::paths::join(environment().homeRoot(), "road-settings.json");
        std::ofstream(settingsPath_) << fnd::Value(settings_).toJSON();
    }

    void TearDown() override {
        // The road as the user saw it, once, whatever went wrong.
        if (HasFailure())
            std::cout << "The road as printed:\n" << run_.out << run_.err << (stepFailure_.empty() ? "" : "A step waited in vain: ")
                      << stepFailure_ << "\n" << std::flush;
        lawyer_.reset();
        serviceSide_.reset();
        api_.stop();
    }

    // Plays the demo walk through dravo's entry; the lawyer and the service
    // side are the peers on Prosody.
    void walkTheRoad() {
        dravo::console::RunHooks hooks;
        hooks.started = [this](dravo::console::Sandbox& sandbox, dravo::console::StepPlayer& player) {
            fileStore_ = sandbox.fileStore();
            peers_.fileStore = fileStore_;
            lawyer_ = RoadPeer::signIn(peers_, kDemoLawyer, kLawyerPassword, peerFailure_);
            if (lawyer_) serviceSide_ = RoadPeer::signIn(peers_, kDemoService, kServicePassword, peerFailure_);
            player.setLawyer([this](const std::string& text) { return lawyerReadsAndAnswers(text); });
            player.setNotice([this](const std::string& text) { return serviceSendsNotice(text); });
            player.setLawyerVoice([this](long seconds) { return lawyerSendsVoice(seconds); });
            player.setLawyerLocation([this](double latitude, double longitude, const std::string& address) {
                return lawyerSendsLocation(latitude, longitude, address);
            });
        };
        run_ = walktest::runDravo({"--settings", settingsPath_}, hooks);
    }

    // The group's conversation as the app's own IM client keeps it, oldest first.
    static std::vector<im::ImMessagePtr> appGroupMessages() {
        auto conversation = im::ImClient::sharedClient().chatManager().conversationForChatter(
            kDemoGroup, im::ImConversationType::GroupChat);
        return conversation ? conversation->loadNumbersOfMessages(1000, LLONG_MAX) : std::vector<im::ImMessagePtr>{};
    }
    // The group messages a member wrote (each client files them under the group).
    static std::vector<im::ImMessagePtr> from(const std::vector<im::ImMessagePtr>& messages, const std::string& user) {
        std::vector<im::ImMessagePtr> out;
        for (const auto& m : messages)
            if (m->groupSenderName() == user) out.push_back(m);
        return out;
    }
    static im::ImMessagePtr withId(const std::vector<im::ImMessagePtr>& messages, const std::string& id) {
        for (const auto& m : messages)
            if (m->messageId() == id) return m;
        return nullptr;
    }
    static bool has(const std::vector<im::ImMessagePtr>& messages, const im::ImMessagePtr& m) {
        return std::find(messages.begin(), messages.end(), m) != messages.end();
    }
    // Waits, pumping the app's main queue, until the app's IM client holds the
    // message; else notes what the step waited for.
    bool appReceives(const im::ImMessagePtr& message, const std::string& what) {
        auto transport = im::ImClient::sharedClient().options().transport;
        if (message && transport &&
            transport->runUntil([&] { return withId(appGroupMessages(), message->messageId()) != nullptr; },
                                RoadPeer::kWaitSeconds))
            return true;
        stepFailure_ = message ? "the app's client to receive " + what : sentFailure(what);
        return false;
    }
    // Why a peer's message was not sent.
    std::string sentFailure(const std::string& what) const {
        for (const auto& peer : {lawyer_, serviceSide_})
            if (peer && !peer->timedOut.empty()) return what + ": " + peer->timedOut;
        return what + " was not sent";
    }
    static std::optional<fnd::Data> fileOf(const im::ImMessagePtr& message) {
        if (!message || message->bodies().empty()) return std::nullopt;
        return fnd::files::read(message->bodies().front()->fields().localPath);
    }

    // Everything the client has sent reached the lawyer's phone, its picture
    // and voice downloaded there.
    bool lawyerHasAllTheClientSent() {
        const auto sent = from(appGroupMessages(), kDemoUser);
        if (sent.empty()) return false;
        for (const auto& m : sent) {
            auto got = withId(lawyer_->received, m->messageId());
            if (!got) return false;
            const auto type = got->bodies().front()->messageBodyType();
            if ((type == im::ImMessageBodyType::Image || type == im::ImMessageBodyType::Voice) &&
                !has(lawyer_->downloaded, got))
                return false;
        }
        return true;
    }

    // The lawyer's phone: what the client wrote arrives, he opens the picture,
    // then answers; the step ends once the app's client has the answer.
    bool lawyerReadsAndAnswers(const std::string& text) {
        if (!lawyer_) return false;
        if (!lawyer_->until([this] { return lawyerHasAllTheClientSent(); },
                            "everything the client sent, its picture and voice downloaded")) {
            stepFailure_ = lawyer_->timedOut + " (" + std::to_string(from(lawyer_->received, kDemoUser).size()) + " of " +
                           std::to_string(from(appGroupMessages(), kDemoUser).size()) + " received, " +
                           std::to_string(lawyer_->downloaded.size()) + " downloaded)";
            return false;
        }
        for (const auto& m : from(lawyer_->received, kDemoUser))
            if (m->bodies().front()->messageBodyType() == im::ImMessageBodyType::Image)
                pictureOpened_ = lawyer_->openPicture(m);
        answer_ = lawyer_->writeToGroup(kDemoGroup, text, {{"PLNICK", fnd::Value("张律师")}});
        return appReceives(answer_, "the lawyer's answer");
    }

    // The lawyer records a voice message on his phone and sends it; the step
    // ends once the app's client has it.
    bool lawyerSendsVoice(long seconds) {
        const fnd::Data recording = dravo::console::demoVoice(seconds);
        const std::string path = fnd::paths::join(environment().homeRoot(), "lawyer-voice.amr");
        if (!lawyer_ || recording.empty() || !fnd::files::write(path, recording)) return false;
        voice_ = lawyer_->writeToGroup(kDemoGroup, {im::ImMessageBody::voice(path, "lawyer.amr", seconds)},
                                       {{"PLNICK", fnd::Value("张律师")}});
        return appReceives(voice_, "the lawyer's voice message");
    }

    // The lawyer has what the client sent, then answers with a place.
    bool lawyerSendsLocation(double latitude, double longitude, const std::string& address) {
        if (!lawyer_) return false;
        if (!lawyer_->until([this] { return lawyerHasAllTheClientSent(); }, "everything the client sent, before his place")) {
            stepFailure_ = lawyer_->timedOut;
            return false;
        }
        location_ = lawyer_->writeToGroup(kDemoGroup, {im::ImMessageBody::location(latitude, longitude, address)},
                                          {{"PLNICK", fnd::Value("张律师")}});
        return appReceives(location_, "the lawyer's location");
    }

    // The platform's server side tells the client of a contract, in the room's group.
    bool serviceSendsNotice(const std::string& text) {
        if (!serviceSide_) return false;
        notice_ = serviceSide_->writeToGroup(
            kDemoGroup, text, {{"PLNICK", fnd::Value("法律服务平台")}, {"sendtype", fnd::Value("contract")}});
        return appReceives(notice_, "the service side's contract notice");
    }

    fnd::Dictionary settings_;
    std::string settingsPath_;
    std::unique_ptr<xmpptest::ProsodyServer> server_;
    RoadPeer::Service peers_;
    sandbox::ApiServer api_;
    std::shared_ptr<sandbox::ImLoopbackFileStore> fileStore_;
    std::shared_ptr<RoadPeer> lawyer_, serviceSide_;
    std::string peerFailure_;
    std::string stepFailure_;  // what a peer's step waited for in vain
    im::ImMessagePtr notice_, answer_, voice_, location_;
    std::optional<fnd::Data> pictureOpened_;
    walktest::Run run_;
};

TEST_F(MainRoad, TheClientWalksTheMainRoadOverProsodyAndThePeersSeeIt) {
    walkTheRoad();
    ASSERT_EQ(peerFailure_, "") << "the server's log:\n" << server_->log();
    ASSERT_EQ(run_.code, 0) << stepFailure_ << "\nthe server's log:\n" << server_->log();
    ASSERT_TRUE(std::dynamic_pointer_cast<im::ImXmppTransport>(im::ImClient::sharedClient().options().transport))
        << "the app's IM client talked to Prosody";

    // The user's side: each step's outcome on the printed screens.
    walktest::expectTheMainRoadAsPrinted(run_);

    // The lawyer's phone: the text with the emoji's code, the picture and the
    // voice message, their files as the app uploaded them to the file store.
    const auto sent = from(appGroupMessages(), kDemoUser);
    const auto got = from(lawyer_->received, kDemoUser);
    ASSERT_EQ(sent.size(), 4u);
    ASSERT_EQ(got.size(), 4u);
    const im::ImMessageBodyType kinds[] = {im::ImMessageBodyType::Text, im::ImMessageBodyType::Image,
                                           im::ImMessageBodyType::Voice, im::ImMessageBodyType::Location};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i]->messageId(), sent[i]->messageId());
        EXPECT_EQ(got[i]->bodies().front()->messageBodyType(), kinds[i]);
        // The receipt the client's row shows: the service confirmed each message.
        EXPECT_EQ(sent[i]->deliveryState(), im::ImDeliveryState::Delivered);
    }
    EXPECT_EQ(got[0]->bodies().front()->text(), walktest::kRoadWrittenOnTheWire);
    const auto stored = [&](const im::ImMessagePtr& m) -> std::optional<fnd::Data> {
        const auto it = fileStore_->files().find(fnd::paths::lastPathComponent(m->bodies().front()->fields().remotePath));
        if (it == fileStore_->files().end()) return std::nullopt;
        return it->second.bytes;
    };
    const auto uploadedPicture = fileOf(sent[1]);
    ASSERT_TRUE(uploadedPicture && !uploadedPicture->empty());
    EXPECT_EQ(stored(got[1]), uploadedPicture);
    EXPECT_EQ(pictureOpened_, uploadedPicture);
    const auto uploadedVoice = fileOf(sent[2]);
    const auto heardVoice = fileOf(got[2]);
    ASSERT_TRUE(uploadedVoice && heardVoice);
    EXPECT_TRUE(heardVoice->toString().starts_with("#!AMR\n"));
    EXPECT_EQ(heardVoice, uploadedVoice);
    EXPECT_EQ(stored(got[2]), uploadedVoice);

    // The user's location, as the lawyer's phone shows it: the sandbox's position and its address.
    const auto place = got[3]->bodies().front();
    EXPECT_EQ(place->address(), dravo::console::kDemoAddress);
    EXPECT_DOUBLE_EQ(place->latitude(), dravo::console::kDemoLatitude);
    EXPECT_DOUBLE_EQ(place->longitude(), dravo::console::kDemoLongitude);
    // His voice message, played on the client's phone: its mark kept there.
    ASSERT_TRUE(voice_ && location_);
    const auto played = withId(appGroupMessages(), voice_->messageId());
    ASSERT_TRUE(played);
    EXPECT_EQ(fnd::Value(played->ext().value_or(fnd::Dictionary{}))["isPlayed"].description(), "1");
    // His answer, copied from its menu.
    EXPECT_EQ(ui::Pasteboard::generalPasteboard().string(), walktest::kRoadAnswer);

    walktest::expectTheMainRoadsRequests(api_);

    // Left the room: a group is neither left nor forgotten with its screen.
    // Its conversation keeps what was said, no chatroom was joined on the
    // way, and the service still counts the user among the group's members:
    // what the lawyer writes next reaches the app, unread now that no screen
    // shows the group.
    const auto kept = appGroupMessages();
    ASSERT_TRUE(notice_ && answer_);
    EXPECT_TRUE(withId(kept, notice_->messageId()));
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back()->messageId(), location_->messageId());
    EXPECT_EQ(from(kept, kDemoUser).size(), 4u);
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()
                    .objectForKey(std::string("OnceJoinedChatrooms_") + kDemoUser)
                    .isAbsent());
    const auto later = lawyer_->writeToGroup(kDemoGroup, "合同修改稿已上传。", {{"PLNICK", fnd::Value("张律师")}});
    ASSERT_TRUE(appReceives(later, "the lawyer's later text")) << stepFailure_;
    EXPECT_FALSE(withId(appGroupMessages(), later->messageId())->isRead());
}

}  // namespace
}  // namespace roadtest
