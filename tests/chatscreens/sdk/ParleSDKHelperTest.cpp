/*
 * Tests ParleSDKHelper's start-up, its automatic sign-in callbacks and its message-sending
 * builders against a loopback IM service. The fixture points the shared ImClient at that service.
 * start() then hands the shared application, an app key and a config dictionary to the helper's
 * imApplication. Tests that need a fresh launch call fnd::Singletons::resetAll and then useService
 * again. Sign-in outcomes are seen through the alerts the helper shows and a login-state
 * notification. The builder tests send as alice and read what bob receives, always after
 * runUntilIdle has drained the queued work.
 */
#include "chat-screens/sdk/ParleSDKHelper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chat-screens/sdk/ImNotification.h"
#include "foundation/Number.h"
#include "foundation/Paths.h"
#include "foundation/Singletons.h"
#include "foundation/URL.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"
#include "im/support/ImTestSupport.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Image.h"

namespace {

using dravo::ParleSDKHelper;

class ParleSDKHelperTest : public imtest::ImTest {
protected:
    // Every test begins with the shared client on the loopback service; the helper starts only
    // when a test calls start.
    void SetUp() override {
        ImTest::SetUp();
        useService();
    }

    // The shared client on the loopback service (again after a reset of the shared instances).
    void useService() {
        // Each call builds a new loopback transport on the fixture's service, so the tests call it
        // again after every resetAll.
        client().setOptions(optionsFor(std::make_shared<sandbox::ImLoopbackTransport>(service)));
    }
    static im::ImClient& client() { return im::ImClient::sharedClient(); }
    static ui::Application& app() { return ui::Application::sharedApplication(); }

    // No launch options are passed, only the config. The helper is a singleton, so calling start
    // twice reuses one helper, which the doubling test depends on.
    static ParleSDKHelper& start(const fnd::Dictionary& config = {}) {
        auto& helper = ParleSDKHelper::shareHelper();
        helper.imApplication(app(), {}, imtest::kAppKey, "product_push", config);
        return helper;
    }

    // The password is the user name plus a suffix; ASSERT_TRUE here ends only this helper, and the
    // failure is still recorded for the test.
    void signInShared(const std::string& user) {
        ASSERT_TRUE(dravo::test::signInLoopbackIm(user, client().chatManager(), user + "-pw")) << "sign-in of " << user;
    }

    // The client's record of a kept session, as a previous launch left it.
    static void keepSession(const std::string& user, const std::string& token) {
        // The kept session is plain JSON with username and token fields, written with owner-only
        // read and write permission (0600).
        const std::string dir = fnd::paths::join(fnd::paths::library(), "ImClient");
        fnd::files::createDirectory(dir);
        fnd::files::write(fnd::paths::join(dir, "autologin.json"),
                          std::string(R"({"username":")") + user + R"(","token":")" + token + R"("})", 0600);
    }

    static std::vector<std::string> alertMessages() {
        // Keeps the order in which alerts were shown and puts "(nil)" for an alert without a
        // message, so a whole sequence can be compared in one assertion.
        std::vector<std::string> out;
        for (const auto& a : ui::AlertView::shownAlerts()) out.push_back(a->message().value_or("(nil)"));
        return out;
    }
};

TEST_F(ParleSDKHelperTest, TheSandBoxEntryDecidesOnlyTheClientRegistration) {
    struct Case {
        const char* name;
        fnd::Dictionary config;
        bool registered;
    };
    // Only a sandbox value of true stops registration, leaving the client's app key empty; false
    // or an absent key registers with the test key. The launch event, buddy-list auto fetch and
    // the chat delegate are set in every case.
    const Case cases[] = {
        {"YES", {{ParleSDKHelper::kSandBoxKey, true}}, false},
        {"NO", {{ParleSDKHelper::kSandBoxKey, false}}, true},
        {"absent", {{ParleSDKHelper::kConsoleLoggingKey, true}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fnd::Singletons::resetAll();
        useService();
        start(c.config);
        EXPECT_EQ(client().isRegistered(), c.registered);
        EXPECT_EQ(client().appKey(), c.registered ? imtest::kAppKey : "");
        EXPECT_EQ(client().lastApplicationEvent(), "didFinishLaunchingWithOptions");
        EXPECT_TRUE(client().chatManager().isAutoFetchBuddyList());

        // A chat delegate either way: a broken kept session reaches it.
        keepSession("", "");
        client().chatManager().startAutoLoginIfEnabled();
        runUntilIdle();
        EXPECT_EQ(alertMessages(), (std::vector<std::string>{"自动登录失败"}));
    }
}

TEST_F(ParleSDKHelperTest, RegistersForPushAndClearsTheBadge) {
    struct Case {
        bool offersSettings;
        std::vector<std::string> calls;
    };
    // The application stub decides whether the newer registration is offered: with it the helper
    // registers settings and then remote notifications, without it it makes one types call. Either
    // way the badge set to 5 beforehand ends at 0.
    const Case cases[] = {
        {true, {"registerUserNotificationSettings:7", "registerForRemoteNotifications"}},
        {false, {"registerForRemoteNotificationTypes:7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offersSettings ? "with settings" : "without settings");
        fnd::Singletons::resetAll();
        useService();
        app().setApplicationIconBadgeNumber(5);
        app().setRespondsToRegisterForRemoteNotifications(c.offersSettings);
        start();
        EXPECT_EQ(app().applicationIconBadgeNumber(), 0);
        EXPECT_EQ(app().registrationCalls(), c.calls);
    }
}

TEST_F(ParleSDKHelperTest, TheLiteEntryMarksTheLiteEditionWhateverItsValue) {
    struct Case {
        fnd::Dictionary config;
        bool lite;
    };
    // Only the key's presence counts: false and true both give a lite helper, and an empty config
    // does not.
    for (const auto& c : {Case{{{ParleSDKHelper::kLiteEditionKey, false}}, true},
                          Case{{{ParleSDKHelper::kLiteEditionKey, true}}, true}, Case{{}, false}}) {
        fnd::Singletons::resetAll();
        useService();
        EXPECT_EQ(start(c.config).isLite(), c.lite);
    }
}

TEST_F(ParleSDKHelperTest, ASecondStartUpDoublesNoObserverNorDelegate) {
    start();
    start();
    // After two starts each application notification still has one observer, and the single alert
    // afterwards shows that only one chat delegate answers.
    for (const char* name : {ui::ApplicationDidEnterBackgroundNotification, ui::ApplicationWillTerminateNotification})
        EXPECT_EQ(fnd::NotificationCenter::defaultCenter().observerCount(name), 1u) << name;
    keepSession("", "");
    client().chatManager().startAutoLoginIfEnabled();
    runUntilIdle();
    EXPECT_EQ(alertMessages().size(), 1u) << "one delegate, one alert";
}

TEST_F(ParleSDKHelperTest, ApplicationStatesReachTheClient) {
    start();
    // Each notification is posted with the shared application as its object and must arrive at the
    // client as the paired event name, checked one at a time through lastApplicationEvent.
    const std::pair<const char*, const char*> cases[] = {
        {ui::ApplicationDidEnterBackgroundNotification, "didEnterBackground"},
        {ui::ApplicationWillEnterForegroundNotification, "willEnterForeground"},
        {ui::ApplicationDidFinishLaunchingNotification, "didFinishLaunching"},
        {ui::ApplicationDidBecomeActiveNotification, "didBecomeActive"},
        {ui::ApplicationWillResignActiveNotification, "willResignActive"},
        {ui::ApplicationDidReceiveMemoryWarningNotification, "didReceiveMemoryWarning"},
        {ui::ApplicationWillTerminateNotification, "willTerminate"},
        {ui::ApplicationProtectedDataWillBecomeUnavailable, "protectedDataWillBecomeUnavailable"},
        {ui::ApplicationProtectedDataDidBecomeAvailable, "protectedDataDidBecomeAvailable"},
    };
    for (const auto& [name, event] : cases) {
        fnd::NotificationCenter::defaultCenter().post(name, ui::Application::sharedApplicationPtr());
        EXPECT_EQ(client().lastApplicationEvent(), event) << name;
    }
}

TEST_F(ParleSDKHelperTest, AFailedAutomaticSignInAlertsAndPostsALoginStateOfNo) {
    start();
    std::vector<std::shared_ptr<fnd::Object>> states;
    fnd::ObserverSet observers;
    // Records the object of every login-state notification posted while the failed attempt runs.
    observers.add(fnd::NotificationCenter::defaultCenter(), ParleSDKHelper::kLoginStateChangeNotification,
                  [&](const fnd::Notification& n) { states.push_back(n.object); });

    keepSession("", "");
    client().chatManager().startAutoLoginIfEnabled();
    runUntilIdle();

    // A failure gives exactly one alert, whose only button is its cancel button and which has no
    // delegate, plus one login-state post carrying a number that describes as 0.
    const auto shown = ui::AlertView::shownAlerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->title(), "提示");
    EXPECT_EQ(shown[0]->message(), "自动登录失败");
    EXPECT_EQ(shown[0]->numberOfButtons(), 1);
    EXPECT_EQ(shown[0]->buttonTitleAtIndex(shown[0]->cancelButtonIndex()), "确定");
    EXPECT_FALSE(shown[0]->delegate());
    ASSERT_EQ(states.size(), 1u);
    auto state = std::dynamic_pointer_cast<fnd::Number>(states[0]);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->value().description(), "0");
}

TEST_F(ParleSDKHelperTest, AutomaticSignInShowsItsBeginningAndItsEnd) {
    struct Case {
        const char* name;
        const char* token;  // a token the service issued, or one it revoked
        std::vector<std::string> alerts;
    };
    // The service's token for alice comes from a real sign-in with the session kept.
    client().setIsAutoLoginEnabled(true);
    signInShared("alice");
    auto kept = fnd::files::read(fnd::paths::join(fnd::paths::join(fnd::paths::library(), "ImClient"), "autologin.json"));
    ASSERT_TRUE(kept);
    // The token is read back from the kept JSON, so the first case uses exactly what the service
    // issued.
    const std::string token = fnd::Value::fromJSON(kept->toString())["token"].stringValue();
    ASSERT_FALSE(token.empty());

    // Both cases show the beginning alert first; the issued token ends with the completion alert,
    // and a token the service never issued ends with the failure alert.
    const Case cases[] = {
        {"kept session", token.c_str(), {"正在自动登录...", "自动登录完成"}},
        {"revoked token", "stale", {"正在自动登录...", "自动登录失败"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fnd::Singletons::resetAll();  // the next launch
        useService();
        keepSession("alice", c.token);
        start();  // the launch hand-over starts the automatic sign-in
        runUntilIdle();
        EXPECT_EQ(alertMessages(), c.alerts);
        // The begin callback comes before the session opens its store: nothing to import, nothing loaded.
        EXPECT_EQ(client().chatManager().databaseLoadCount(), 0);
    }
}

TEST_F(ParleSDKHelperTest, TheBeginningLoadsTheStoreOnlyWhenItsImportSucceeds) {
    auto& helper = start();
    // Called by hand while signed out, importing the store fails and nothing loads; after alice
    // signs in, the same call loads the store once. Both calls show the beginning alert anyway.
    helper.willAutoLoginWithInfo({{"username", "alice"}}, std::nullopt);
    EXPECT_EQ(client().chatManager().databaseLoadCount(), 0) << "signed out: the import fails";
    signInShared("alice");
    helper.willAutoLoginWithInfo({{"username", "alice"}}, std::nullopt);
    EXPECT_EQ(client().chatManager().databaseLoadCount(), 1);
    EXPECT_EQ(alertMessages(), (std::vector<std::string>{"正在自动登录...", "正在自动登录..."}));
}

TEST_F(ParleSDKHelperTest, TheEndOfAutomaticSignInWaitsForTheGroups) {
    signInShared("alice");
    auto& helper = start();
    // The end callback shows its alert only after the group fetch it waits for completes on the
    // queue, so nothing shows before runUntilIdle.
    helper.didAutoLoginWithInfo({{"username", "alice"}}, std::nullopt);
    EXPECT_TRUE(alertMessages().empty()) << "the groups are still on their way";
    runUntilIdle();
    EXPECT_EQ(alertMessages(), (std::vector<std::string>{"自动登录完成"}));
}

// Sending as alice through the shared client; bob receives over the service.
class ParleSDKHelperBuilders : public ParleSDKHelperTest {
protected:
    // Order matters: start installs the helper on the shared client before alice signs in there.
    // Bob is a separate client on the same service, and the recording delegate is registered
    // through ImNotification so send results reach it.
    void SetUp() override {
        ParleSDKHelperTest::SetUp();
        start();
        signInShared("alice");
        bob = signedIn("bob");
        sender = std::make_shared<imtest::RecordingDelegate>();
        dravo::ImNotification::registerImNotification(sender);
    }

    // The message bob received last, after the send has settled.
    im::ImMessagePtr received() {
        runUntilIdle();
        // Gives the latest message bob's delegate received, or null when none arrived.
        return bob.delegate->received.empty() ? nullptr : bob.delegate->received.back();
    }
    // The sent message came back at once, not yet delivered, and its result reached the delegate.
    void expectSent(const im::ImMessagePtr& message) {
        ASSERT_TRUE(message);
        EXPECT_NE(message->deliveryState(), im::ImDeliveryState::Delivered) << "returned before the service answered";
        runUntilIdle();
        // Once the queue drains, the delegate's last send result must be this same message with no
        // error.
        ASSERT_FALSE(sender->sent.empty());
        EXPECT_EQ(sender->sent.back()->messageId(), message->messageId());
        EXPECT_FALSE(sender->sendErrors.back());
        EXPECT_EQ(message->deliveryState(), im::ImDeliveryState::Delivered);
    }
    // Writes the given bytes into documents and returns the path, which serves as a real local
    // attachment.
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = fnd::paths::join(fnd::paths::documents(), name);
        fnd::files::write(path, bytes);
        return path;
    }

    imtest::Client bob;
    std::shared_ptr<imtest::RecordingDelegate> sender;
};

TEST_F(ParleSDKHelperBuilders, TextGoesWithEmojiAsTheirCodes) {
    struct Case {
        const char* typed;
        const char* sent;
    };
    // The first emoji goes out as a bracketed code while the second passes through unchanged, and
    // each arrives as a single text body.
    for (auto c : {Case{"hello\U0001F60A", "hello[):]"}, Case{"hello\U0001F43C", "hello\U0001F43C"}}) {
        auto m = ParleSDKHelper::sendTextMessage(c.typed, "bob", im::ImMessageType::Chat, false, std::nullopt);
        expectSent(m);
        auto got = received();
        ASSERT_TRUE(got);
        ASSERT_EQ(got->bodies().size(), 1u);
        EXPECT_EQ(got->bodies()[0]->messageBodyType(), im::ImMessageBodyType::Text);
        EXPECT_EQ(got->bodies()[0]->text(), c.sent);
    }
}

TEST_F(ParleSDKHelperBuilders, TypeEncryptionAndExtAreSetOnTheMessage) {
    // The group lets the second case send as GroupChat with encryption; bob sees the sender alice
    // as the conversation for chat, and the group id for group chat.
    service->createGroup("g1", "lawyers", {"alice", "bob"});
    struct Case {
        const char* to;
        im::ImMessageType type;
        bool encrypted;
    };
    for (auto c : {Case{"bob", im::ImMessageType::Chat, false}, Case{"g1", im::ImMessageType::GroupChat, true}}) {
        SCOPED_TRACE(c.to);
        // The ext dictionary travels with the message, though only PLNICK is compared on the
        // receiving side.
        const fnd::Dictionary ext{{"PLNICK", "Li"}, {"PLHEAD", "http://img.test/li.png"}};
        auto m = ParleSDKHelper::sendLocationMessageWithLatitude(31.2, 121.5, "外滩", c.to, c.type, c.encrypted, ext);
        expectSent(m);
        EXPECT_EQ(m->messageType(), c.type);
        EXPECT_EQ(m->requireEncryption(), c.encrypted);
        auto got = received();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->messageType(), c.type);
        EXPECT_EQ(got->conversationChatter(), c.type == im::ImMessageType::Chat ? "alice" : "g1");
        ASSERT_TRUE(got->ext());
        EXPECT_EQ(fnd::Value(*got->ext())["PLNICK"].description(), "Li");
        const auto& body = *got->bodies()[0];
        EXPECT_EQ(body.messageBodyType(), im::ImMessageBodyType::Location);
        EXPECT_DOUBLE_EQ(body.latitude(), 31.2);
        EXPECT_DOUBLE_EQ(body.longitude(), 121.5);
        EXPECT_EQ(body.address(), "外滩");
    }
}

TEST_F(ParleSDKHelperBuilders, PicturesGoAsJpegAtTheirQuality) {
    // A picture with detail, so that the quality shows in the encoded size.
    std::vector<std::uint8_t> rgba;
    // 64 by 48 pixels of 4 channels gives 12288 bytes; the channels vary with x, y and x*y mod 256
    // over opaque alpha, so the JPEG size depends on quality. The largest values, 63*4=252 and
    // 47*5=235, fit in a byte.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            for (int ch : {x * 4, y * 5, (x * y) % 256, 255}) rgba.push_back(static_cast<std::uint8_t>(ch));
    auto picture = ui::Image::imageWithPixels(64, 48, rgba);
    ASSERT_TRUE(picture);

    struct Case {
        const char* name;
        std::optional<double> quality;
        double expected;
    };
    // With no quality argument the helper uses 0.6. The body records that quality, and the
    // received file length equals the size of the same picture encoded at it.
    for (const auto& c : {Case{"default", std::nullopt, 0.6}, Case{"best", 1.0, 1.0}}) {
        SCOPED_TRACE(c.name);
        auto m = c.quality ? ParleSDKHelper::sendImageMessageWithImage(picture, "bob", im::ImMessageType::Chat, false,
                                                                       std::nullopt, *c.quality, {})
                           : ParleSDKHelper::sendImageMessageWithImage(picture, "bob", im::ImMessageType::Chat, false,
                                                                       std::nullopt, {});
        expectSent(m);
        EXPECT_DOUBLE_EQ(m->bodies()[0]->fields().compressionQuality, c.expected);
        auto got = received();
        ASSERT_TRUE(got);
        const auto& body = *got->bodies()[0];
        EXPECT_EQ(body.messageBodyType(), im::ImMessageBodyType::Image);
        EXPECT_EQ(body.displayName(), "image.jpg");
        const auto jpeg = ui::ImageJPEGRepresentation(*picture, c.expected);
        ASSERT_TRUE(jpeg);
        EXPECT_EQ(body.fileLength(), static_cast<long long>(jpeg->size())) << "encoded at " << c.expected;
    }
    // The two encodings must differ in size, or the length check above could not tell the
    // qualities apart.
    EXPECT_NE(ui::ImageJPEGRepresentation(*picture, 0.6)->size(), ui::ImageJPEGRepresentation(*picture, 1.0)->size());
}

TEST_F(ParleSDKHelperBuilders, VoiceAndVideoGoUnderTheirFixedNames) {
    // The voice body arrives named audio with the duration 7 passed in, whatever the file is
    // called.
    auto voice = ParleSDKHelper::sendVoiceMessageWithLocalPath(file("rec-1.amr", "#!AMR\nvoice"), 7, "bob",
                                                               im::ImMessageType::Chat, false, std::nullopt, {});
    expectSent(voice);
    auto got = received();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bodies()[0]->messageBodyType(), im::ImMessageBodyType::Voice);
    EXPECT_EQ(got->bodies()[0]->displayName(), "audio");
    EXPECT_EQ(got->bodies()[0]->duration(), 7);

    // The video goes as video.mp4 though the file is clip.mov; its length of 5 is the byte count
    // of the text written into it.
    auto video = ParleSDKHelper::sendVideoMessageWithURL(fnd::URL::fileURLWithPath(file("clip.mov", "movie")), "bob",
                                                         im::ImMessageType::Chat, false, std::nullopt, {});
    expectSent(video);
    got = received();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bodies()[0]->messageBodyType(), im::ImMessageBodyType::Video);
    EXPECT_EQ(got->bodies()[0]->displayName(), "video.mp4");
    EXPECT_EQ(got->bodies()[0]->fileLength(), 5);
}

TEST_F(ParleSDKHelperBuilders, MissingInputsSendNothingOrFailThroughTheDelegate) {
    // A null picture returns no message and sends nothing at all, not even a failure to the
    // delegate.
    EXPECT_FALSE(ParleSDKHelper::sendImageMessageWithImage(nullptr, "bob", im::ImMessageType::Chat, false,
                                                           std::nullopt, {}));
    runUntilIdle();
    EXPECT_TRUE(sender->sent.empty());
    EXPECT_EQ(messagesSentBy("alice"), 0u);

    // Missing files still yield messages. Both reach the delegate in call order with an error and
    // end Failed, and bob receives nothing.
    const std::string missing = fnd::paths::join(fnd::paths::documents(), "gone.amr");
    const im::ImMessagePtr messages[] = {
        ParleSDKHelper::sendVoiceMessageWithLocalPath(missing, 3, "bob", im::ImMessageType::Chat, false,
                                                      std::nullopt, {}),
        ParleSDKHelper::sendVideoMessageWithURL(fnd::URL::fileURLWithPath(missing), "bob", im::ImMessageType::Chat,
                                                false, std::nullopt, {}),
    };
    runUntilIdle();
    ASSERT_EQ(sender->sent.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(messages[i]);
        EXPECT_EQ(sender->sent[i]->messageId(), messages[i]->messageId());
        EXPECT_TRUE(sender->sendErrors[i]);
        EXPECT_EQ(messages[i]->deliveryState(), im::ImDeliveryState::Failed);
    }
    EXPECT_TRUE(bob.delegate->received.empty());
}

}  // namespace
