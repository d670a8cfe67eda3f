// Incoming messages: the foreground sound, local notifications and the badge,
// contract notices, ignored groups, the notification text; and opening the
// consultation room from a notification.
#include <filesystem>
#include <fstream>

#include "ShellTestSupport.h"

#include "foundation/Bundle.h"
#include "foundation/UserDefaults.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"

namespace shelltest {
namespace {

using im::ImMessageType;

// Every test here starts with the app launched and the root controller in place; receive() hands a
// message straight to the root controller, while peerWrites() sends it over the loopback service
// and so needs signIn() first.
class Messages : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        launch();
    }
    void receive(const std::shared_ptr<im::ImMessage>& m) { root().didReceiveMessage(m); }
    // The ext mark of a contract notice; whether it raises a notice depends on the sender and the
    // conversation, as the contract tests below show.
    static fnd::Dictionary contract() { return {{"sendtype", "contract"}}; }
};

TEST_F(Messages, ForegroundSoundAndVibrationAtMostOnceEveryThreeSeconds) {
    struct Case {
        double gap;
        std::size_t sounds;
    };
    std::size_t before = 0;
    // Each case gives the gap between two foreground messages and the sounds expected. At 2.9 s
    // the second message falls inside the 3 s throttle, so 1 sound; at exactly 3.0 s it is already
    // past, so 2.
    for (const Case& c : {Case{0.0, 1}, Case{2.9, 1}, Case{3.0, 2}, Case{10, 2}}) {
        SCOPED_TRACE(c.gap);
        advance(10);  // each case starts long after the last sound
        // sounds() counts from the start of the test, so each case compares the rise since this
        // point.
        before = sounds();
        receive(incoming(ImMessageType::Chat, kPeer));
        advance(c.gap);
        receive(incoming(ImMessageType::Chat, kPeer));
        EXPECT_EQ(sounds() - before, c.sounds);
        // Compared with the running total, so a sound without its vibration in any earlier case
        // also fails here.
        EXPECT_EQ(vibrations(), sounds()) << "a vibration with every sound";
    }
    EXPECT_TRUE(posted().empty()) << "no notification in the foreground";
}

// Unlike receive(), this goes through the signed-in IM client's delivery path to the root
// controller.
TEST_F(Messages, AMessageFromThePeerPlaysTheSoundOverTheService) {
    signIn();
    peerWrites("您好");
    EXPECT_EQ(sounds(), 1u);
    EXPECT_EQ(vibrations(), 1u);
}

// Two background messages 2 s apart post two notifications; only the first carries the default
// sound, the badge counts both, and nothing plays in the app.
TEST_F(Messages, BackgroundMessagesPostNotificationsTheSecondSilentAndRaiseTheBadge) {
    signIn();
    app().enterBackground();
    peerWrites("one");
    advance(2);
    peerWrites("two");
    ASSERT_EQ(posted().size(), 2u);
    EXPECT_EQ(posted()[0]->soundName, ui::LocalNotificationDefaultSoundName);
    EXPECT_FALSE(posted()[1]->soundName) << "within 3 s of the first";
    EXPECT_EQ(app().applicationIconBadgeNumber(), 2);
    EXPECT_EQ(sounds(), 0u);
    for (const auto& n : posted()) {
        ASSERT_TRUE(n->userInfo);
        // MessageType 0 is the chat type, the same shape OpenFromNotification::info() builds for
        // opening a room.
        EXPECT_EQ(*n->userInfo, (fnd::Dictionary{{"MessageType", 0}, {"ConversationChatter", kPeer}}));
        EXPECT_EQ(n->timeZone, fnd::TimeZone::defaultTimeZone());
        ASSERT_TRUE(n->fireDate);
    }
    // Now t = 5 s, 5 s after the last sound at t = 0, so the third notification sounds again.
    advance(3);
    peerWrites("three");
    ASSERT_EQ(posted().size(), 3u);
    EXPECT_EQ(posted()[2]->soundName, ui::LocalNotificationDefaultSoundName);
    EXPECT_EQ(app().deliveredLocalNotifications().size(), 3u) << "waiting for the user";
}

// The notification at t = 0 sounds, so the foreground message at t = 1 is silent.
TEST_F(Messages, NotificationSoundAndForegroundSoundShareOneThrottle) {
    app().enterBackground();
    receive(incoming(ImMessageType::Chat, kPeer));  // a notification with the sound
    app().becomeActive();
    advance(1);
    receive(incoming(ImMessageType::Chat, kPeer));
    EXPECT_EQ(sounds(), 0u) << "the notification's sound counts";

    // At t = 4 s, 4 s past the notification's sound, the foreground message plays; the background
    // message straight after is then within 3 s of it.
    advance(3);
    receive(incoming(ImMessageType::Chat, kPeer));
    EXPECT_EQ(sounds(), 1u);
    app().enterBackground();
    receive(incoming(ImMessageType::Chat, kPeer));
    ASSERT_EQ(posted().size(), 2u);
    EXPECT_FALSE(posted()[1]->soundName) << "the foreground sound counts";
}

TEST_F(Messages, AContractNoticeInTheForegroundBecomesANotificationThenTheAlert) {
    // A contract mark sent by the configured service account, here in a group, even while the app
    // is active.
    receive(incoming(ImMessageType::GroupChat, "g1", im::ImMessageBody::text("合同"), contract(), kService));
    // The notice is not sounded in the app; it goes out as a local notification with the default
    // sound, sets the flag and raises the badge to 1.
    EXPECT_EQ(sounds(), 0u);
    EXPECT_TRUE(root().isOrContract());
    ASSERT_EQ(posted().size(), 1u);
    EXPECT_EQ(posted()[0]->soundName, ui::LocalNotificationDefaultSoundName);
    EXPECT_EQ(posted()[0]->userInfo->at("sendtype"), fnd::Value("contract"));
    EXPECT_EQ(app().applicationIconBadgeNumber(), 1);

    runUntilIdle();  // the system hands it straight back to the active app
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertView::visibleAlerts()[0]->tag(), 9877);

    // Answered "取消": the flag stays, so the next opening shows a contract page.
    ASSERT_TRUE(ui::AlertView::visibleAlerts()[0]->pressButtonAtIndex(1));
    // The button leaves the stack as it was, only the root.
    EXPECT_EQ(stack().size(), 1u);
    EXPECT_TRUE(root().isOrContract());
    // Opening any notification while the flag is set hands it to the new room and clears it on the
    // root.
    root().didReceiveLocalNotification(localNotification(fnd::Dictionary{{"MessageType", 0}, {"ConversationChatter", "bob"}}));
    auto room = std::dynamic_pointer_cast<dravo::ChatViewController>(stack().back());
    ASSERT_TRUE(room);
    EXPECT_TRUE(room->isOrContract);
    EXPECT_FALSE(root().isOrContract());
}

// Anyone can write "sendtype" "contract" into a message's ext: only the
// platform's server side raises the contract notice and its alert with it.
TEST_F(Messages, AContractMarkFromAnyoneButTheServiceIsAnOrdinaryMessage) {
    struct Case {
        const char* name;
        ImMessageType type;
        const char* chatter;
        const char* from;
        const char* serviceAccount;
        bool notice;
    };
    // A notice needs the sender to equal the configured account. A one-to-one "SERVICE" still
    // counts, but a group sender "Service" does not. A chatroom never counts, and an empty
    // configured account never matches.
    const Case cases[] = {
        {"the service in the group", ImMessageType::GroupChat, "g1", kService, kService, true},
        {"the service one-to-one", ImMessageType::Chat, kService, kService, kService, true},
        {"the service's name in another case", ImMessageType::Chat, "SERVICE", "SERVICE", kService, true},
        {"a stranger one-to-one", ImMessageType::Chat, "stranger", "stranger", kService, false},
        {"the lawyer in the group", ImMessageType::GroupChat, "g1", kPeer, kService, false},
        {"another case of the name in a room", ImMessageType::GroupChat, "g1", "Service", kService, false},
        {"an open chatroom, whose names anyone takes", ImMessageType::ChatRoom, "hall", kService, kService, false},
        {"no service account configured", ImMessageType::GroupChat, "g1", kService, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ShellTest::SetUp sets the account back to kService for each test.
        dravo::AppConfig::shared().set(dravo::config::ImServiceAccount, c.serviceAccount);
        // An earlier case may have left the flag set.
        root().setIsOrContract(false);
        advance(10);  // past the sound throttle
        const auto postedBefore = posted().size();
        const auto soundsBefore = sounds();
        const auto alertsBefore = ui::AlertView::visibleAlerts().size();
        receive(incoming(c.type, c.chatter, im::ImMessageBody::text("合同"), contract(), c.from));
        runUntilIdle();
        EXPECT_EQ(root().isOrContract(), c.notice);
        // For a notice: one more notification, no sound, one more alert; for an ordinary message:
        // no notification, one sound, no alert.
        EXPECT_EQ(posted().size(), postedBefore + (c.notice ? 1 : 0));
        EXPECT_EQ(sounds(), soundsBefore + (c.notice ? 0 : 1)) << "an ordinary message sounds";
        EXPECT_EQ(ui::AlertView::visibleAlerts().size(), alertsBefore + (c.notice ? 1 : 0));
        // Closes the notice's alert so it does not stay visible into the next case.
        if (c.notice) ui::AlertView::visibleAlerts().back()->dismissWithClickedButtonIndex(1, false);

        // In the background every message is a notification: the mark goes
        // with the service's alone, so opening a forged one asks nothing.
        app().enterBackground();
        receive(incoming(c.type, c.chatter, im::ImMessageBody::text("合同"), contract(), c.from));
        ASSERT_FALSE(posted().empty());
        ASSERT_TRUE(posted().back()->userInfo);
        // The notification is posted either way, so only the presence of "sendtype" in its
        // userInfo tells a notice apart.
        EXPECT_EQ(posted().back()->userInfo->count("sendtype"), c.notice ? 1u : 0u);
        app().becomeActive();
        // Returning to the foreground with the flag cleared gives the next case the same start.
        root().setIsOrContract(false);
    }
}

// The same over the IM service: a stranger who writes one-to-one with the mark.
TEST_F(Messages, AStrangersContractMarkOverTheServiceRaisesNoAlert) {
    signIn();
    // kPeer sends the mark one-to-one, which is not the service account, so it plays as an
    // ordinary foreground message.
    peerWrites("您有新的合同", contract(), kPeer);
    EXPECT_FALSE(root().isOrContract());
    EXPECT_TRUE(posted().empty());
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    EXPECT_EQ(sounds(), 1u);

    // Moves past the throttle, so the service's notice is not posted silent because of the sound
    // just played.
    advance(10);
    peerWrites("您有新的合同", contract(), kService);
    EXPECT_TRUE(root().isOrContract());
    ASSERT_EQ(posted().size(), 1u);
    runUntilIdle();
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertView::visibleAlerts()[0]->tag(), 9877);
}

TEST_F(Messages, ContractNoticeWithinTheThrottleIsSilent) {
    // The sound plays at t = 0, so the notice at t = 1 is posted without one.
    receive(incoming(ImMessageType::Chat, kPeer));
    advance(1);
    receive(incoming(ImMessageType::GroupChat, "g1", im::ImMessageBody::text("合同"), contract(), kService));
    ASSERT_EQ(posted().size(), 1u);
    EXPECT_FALSE(posted()[0]->soundName);
}

TEST_F(Messages, IgnoredGroupsGetNeitherSoundNorNotification) {
    auto& manager = im::ImClient::sharedClient().chatManager();
    manager.ignoreGroupPushNotification("quiet", true);
    // Only the group ignored in the chat manager is refused; any other group id, such as g1, still
    // notifies.
    EXPECT_FALSE(root().needShowNotification("quiet"));
    EXPECT_TRUE(root().needShowNotification("g1"));

    for (ImMessageType type : {ImMessageType::GroupChat, ImMessageType::ChatRoom}) {
        receive(incoming(type, "quiet"));
        // Even the service's contract mark in an ignored group or chatroom is dropped, both in the
        // foreground and, below, in the background.
        receive(incoming(type, "quiet", im::ImMessageBody::text("合同"), contract(), kService));
    }
    app().enterBackground();
    receive(incoming(ImMessageType::GroupChat, "quiet"));
    EXPECT_EQ(sounds(), 0u);
    EXPECT_TRUE(posted().empty());

    // The list is of groups: a one-to-one chatter of the same name still notifies.
    receive(incoming(ImMessageType::Chat, "quiet"));
    // One-to-one messages are not checked against the ignore list, so "quiet" as a chatter posts.
    EXPECT_EQ(posted().size(), 1u);
}

TEST_F(Messages, ConversationTypeFollowsTheMessageTypeBelowThree) {
    struct Case {
        long messageType;
        im::ImConversationType type;
    };
    // Only 0, 1 and 2 map to their own conversation type; 3, 17 and -1 all fall back to Chat.
    for (const Case& c : {Case{0, im::ImConversationType::Chat}, Case{1, im::ImConversationType::GroupChat},
                          Case{2, im::ImConversationType::ChatRoom}, Case{3, im::ImConversationType::Chat},
                          Case{17, im::ImConversationType::Chat}, Case{-1, im::ImConversationType::Chat}})
        EXPECT_EQ(dravo::RootController::conversationTypeFromMessageType(c.messageType), c.type) << c.messageType;
}

// The notification text, by push display style, message type and body kind.
class NotificationText : public Messages {
protected:
    // Each text check runs signed in, with a known group g1, a joined chatroom room1 and the app
    // in the background, so that every message posts a notification.
    void SetUp() override {
        Messages::SetUp();
        // A string table of our own, so that every localised text can be told apart.
        bundle_ = environment().homeRoot() + "/Strings.bundle";
        std::filesystem::create_directories(bundle_ + "/Base.lproj");
        std::ofstream(bundle_ + "/Base.lproj/Localizable.strings")
            << "\"message.image\" = \"[图片]\";\n\"message.video\" = \"[视频]\";\n"
               "\"message.location\" = \"[位置]\";\n\"message.voice\" = \"[语音]\";\n"
               "\"receiveMessage\" = \"您有一条新消息\";\n\"open\" = \"打开\";\n";
        // Points localised lookups at the table just written, so the notification texts come from
        // it.
        fnd::Bundle::setMainBundlePath(bundle_);

        signIn();
        service->createGroup("g1", "合同咨询", {kUser, kPeer});
        // Fetching makes the client know g1's subject before any message arrives.
        im::ImClient::sharedClient().chatManager().fetchMyGroupsList();
        runUntilIdle();
        // The joined chatrooms, room id to name, stored under a key that carries the user name;
        // room1's name shows in the chatroom case.
        fnd::UserDefaults::standardUserDefaults().setObject(fnd::Dictionary{{"room1", "法律讲堂"}},
                                                            std::string("OnceJoinedChatrooms_") + kUser);
        app().enterBackground();
    }
    // Works on a copy of the client's push options and applies it with an update; running until
    // idle lets the new style take hold before the next message.
    void setDisplayStyle(im::ImPushDisplayStyle style) {
        auto options = im::ImClient::sharedClient().pushNotificationOptions();
        options.displayStyle = style;
        im::ImClient::sharedClient().updatePushOptions(options);
        runUntilIdle();
    }
    std::string bodyOf(const std::shared_ptr<im::ImMessage>& m) {
        receive(m);
        // Reads the newest posted notification, so it relies on the fixture's background state
        // having posted one; a missing body compares as "(none)".
        return posted().back()->alertBody.value_or("(none)");
    }
    std::string bundle_;
};

TEST_F(NotificationText, SummaryNamesTheSenderOrConversationAndTheBodyKind) {
    setDisplayStyle(im::ImPushDisplayStyle::MessageSummary);
    using Body = std::shared_ptr<im::ImMessageBody>;
    struct Case {
        ImMessageType type;
        const char* chatter;
        Body body;
        const char* expected;
    };
    // A known group shows a fixed text before the colon rather than its id, and an unknown group
    // its id. A joined chatroom shows the sender with the room name, and an unknown one its id.
    // Images, video, location and voice use their table texts, and a file body leaves nothing
    // after the colon.
    const std::vector<Case> cases = {
        {ImMessageType::Chat, kPeer, im::ImMessageBody::text("您好"), "lawyer:您好"},
        {ImMessageType::GroupChat, "g1", im::ImMessageBody::text("您好"), "新的消息:您好"},
        {ImMessageType::GroupChat, "g9", im::ImMessageBody::text("您好"), "g9:您好"},
        {ImMessageType::ChatRoom, "room1", im::ImMessageBody::text("您好"), "lawyer(法律讲堂):您好"},
        {ImMessageType::ChatRoom, "room2", im::ImMessageBody::text("您好"), "room2:您好"},
        {ImMessageType::Chat, kPeer, im::ImMessageBody::imageFile("/tmp/a.jpg", {10, 10}, "image.jpg"), "lawyer:[图片]"},
        {ImMessageType::Chat, kPeer, im::ImMessageBody::video("/tmp/a.mp4", "video.mp4"), "lawyer:[视频]"},
        {ImMessageType::Chat, kPeer, im::ImMessageBody::location(31.2, 121.5, "上海"), "lawyer:[位置]"},
        {ImMessageType::Chat, kPeer, im::ImMessageBody::voice("/tmp/a.amr", "audio", 3), "lawyer:[语音]"},
        {ImMessageType::GroupChat, "g1", im::ImMessageBody::file("/tmp/a.pdf", "a.pdf"), "新的消息:"},
        {ImMessageType::Chat, kPeer, im::ImMessageBody::file("/tmp/a.pdf", "a.pdf"), "lawyer:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(bodyOf(incoming(c.type, c.chatter, c.body)), c.expected);
        // The action text is the table's "open" entry.
        EXPECT_EQ(posted().back()->alertAction, "打开");
    }
}

TEST_F(NotificationText, PlainBannerWhateverTheMessage) {
    // With the simple banner every message type gives the table's "receiveMessage" text, whatever
    // the body.
    setDisplayStyle(im::ImPushDisplayStyle::SimpleBanner);
    for (ImMessageType type : {ImMessageType::Chat, ImMessageType::GroupChat, ImMessageType::ChatRoom})
        EXPECT_EQ(bodyOf(incoming(type, "g1")), "您有一条新消息");
}

// Opening the consultation room from a local notification.
class OpenFromNotification : public ShellTest {
protected:
    // These tests launch without signing in; only the test that needs group subjects signs in.
    void SetUp() override {
        ShellTest::SetUp();
        launch();
    }
    // The userInfo shape that background notifications carry.
    static fnd::Dictionary info(long type, const std::string& chatter) {
        return {{"MessageType", type}, {"ConversationChatter", chatter}};
    }
    // A RecordingRoom counts contractListNeedFresh calls; it is pushed without animation, and
    // open() excludes that push from changes().
    std::shared_ptr<RecordingRoom> pushRoom(const std::string& chatter) {
        auto room = std::make_shared<RecordingRoom>(chatter, im::ImConversationType::GroupChat);
        navi().pushViewController(room, false);
        return room;
    }
    void open(std::optional<fnd::Dictionary> userInfo) {
        // Remembers how far the record goes, so changes() reports only what this opening did.
        records_ = navi().records().size();
        root().didReceiveLocalNotification(localNotification(std::move(userInfo)));
    }
    // What the opening did to the stack: "push:<class>" and "pop:<class>", each not animated.
    std::vector<std::string> changes() {
        std::vector<std::string> out;
        const auto& records = navi().records();
        for (std::size_t i = records_; i < records.size(); ++i) {
            // Any animated change fails the test, inside the loop.
            EXPECT_FALSE(records[i].animated);
            out.push_back((records[i].kind == ui::NavigationController::Record::Kind::Push ? "push:" : "pop:") +
                          records[i].className);
        }
        return out;
    }
    std::shared_ptr<dravo::ChatViewController> top() {
        // Null when the top screen is not a room, which the tests assert before using it.
        return std::dynamic_pointer_cast<dravo::ChatViewController>(stack().back());
    }
    // One screen width: the room's back view offset that shows the chat page. Offset 0 is the page
    // shown when the contract flag was set.
    static double chatPage() { return ui::Screen::mainScreen().bounds().size.width; }
    std::size_t records_ = 0;
};

TEST_F(OpenFromNotification, RootOnlyPushesAnUntitledRoom) {
    struct Case {
        long messageType;
        im::ImConversationType type;
    };
    for (const Case& c : {Case{0, im::ImConversationType::Chat}, Case{1, im::ImConversationType::GroupChat},
                          Case{2, im::ImConversationType::ChatRoom}, Case{3, im::ImConversationType::Chat}}) {
        SCOPED_TRACE(c.messageType);
        open(info(c.messageType, "c1"));
        // From the root the opening is a single push; the room is typed as
        // conversationTypeFromMessageType gives, here 3 becoming Chat.
        EXPECT_EQ(changes(), (std::vector<std::string>{"push:ChatViewController"}));
        auto room = top();
        ASSERT_TRUE(room);
        EXPECT_EQ(room->conversationChatter(), "c1");
        EXPECT_EQ(room->conversationType(), c.type);
        EXPECT_EQ(room->parleid, "c1");
        EXPECT_EQ(room->title(), "");
        EXPECT_FALSE(room->isOrContract);
        navi().popToRootViewControllerAnimated(false);
    }
}

TEST_F(OpenFromNotification, TheRoomOnTopForTheSameChatterSwitchesPage) {
    struct Case {
        bool contract;
        double offset;
        int refreshes;
    };
    // The flag off scrolls the room from 123 to the chat page with no refresh; the flag on scrolls
    // it to 0 with one refresh.
    for (const Case& c : {Case{false, chatPage(), 0}, Case{true, 0, 1}}) {
        SCOPED_TRACE(c.contract);
        auto room = pushRoom("g1");
        // A preset offset of 123 makes any scroll by the opening visible.
        room->backView()->setContentOffset({123, 0});
        root().setIsOrContract(c.contract);
        open(info(1, "g1"));
        EXPECT_TRUE(changes().empty());
        EXPECT_EQ(top(), room);
        EXPECT_EQ(room->backView()->contentOffset().x, c.offset);
        EXPECT_EQ(room->refreshes, c.refreshes);
        // The flag is cleared whichever page was shown.
        EXPECT_FALSE(root().isOrContract());
        navi().popToRootViewControllerAnimated(false);
    }
}

TEST_F(OpenFromNotification, AnotherChatterOnTopIsReplacedAndTitled) {
    signIn();
    // Only g2 is a group the signed-in client fetches, so only it gets its subject as the title.
    // The unknown group g3 stays untitled, and chat and chatroom rooms take the chatter as the
    // title.
    service->createGroup("g2", "合同咨询", {kUser, kPeer});
    im::ImClient::sharedClient().chatManager().fetchMyGroupsList();
    runUntilIdle();
    struct Case {
        long messageType;
        const char* chatter;
        const char* title;
    };
    for (const Case& c : {Case{1, "g2", "合同咨询"}, Case{1, "g3", ""}, Case{0, "bob", "bob"}, Case{2, "room1", "room1"}}) {
        SCOPED_TRACE(c.chatter);
        auto old = pushRoom("g1");
        open(info(c.messageType, c.chatter));
        EXPECT_EQ(changes(), (std::vector<std::string>{"pop:ChatViewController", "push:ChatViewController"}));
        // The old room is popped and the new one pushed, leaving the root and the new room.
        ASSERT_EQ(stack().size(), 2u);
        auto room = top();
        ASSERT_TRUE(room);
        EXPECT_NE(room, old);
        EXPECT_EQ(room->conversationChatter(), c.chatter);
        EXPECT_EQ(room->parleid, c.chatter);
        EXPECT_EQ(room->title(), c.title);
        // The flag was not set, so the new room opens on the chat page.
        EXPECT_EQ(room->backView()->contentOffset().x, chatPage());
        navi().popToRootViewControllerAnimated(false);
    }
}

TEST_F(OpenFromNotification, ScreensAboveARoomArePoppedFirst) {
    auto room = pushRoom("g1");
    navi().pushViewController(std::make_shared<ui::ViewController>(), false);
    navi().pushViewController(std::make_shared<ui::ViewController>(), false);
    root().setIsOrContract(true);
    open(info(1, "g1"));
    // The room for the same chatter is reached by popping the two plain screens, not replaced.
    EXPECT_EQ(changes(), (std::vector<std::string>{"pop:UIViewController", "pop:UIViewController"}));
    EXPECT_EQ(top(), room);
    // The flag was set, so it lands on page 0.
    EXPECT_EQ(room->backView()->contentOffset().x, 0);
    // Each screen popped on the way shows the contract page of every room again.
    EXPECT_EQ(room->refreshes, 3);
}

TEST_F(OpenFromNotification, AFormAboveTheRootOnlyIsPoppedAndTheRoomPushed) {
    // A plain screen sits directly above the root, with no room under it.
    navi().pushViewController(std::make_shared<ui::ViewController>(), false);
    open(info(0, "bob"));
    EXPECT_EQ(changes(), (std::vector<std::string>{"pop:UIViewController", "push:ChatViewController"}));
    ASSERT_TRUE(top());
    EXPECT_EQ(top()->conversationChatter(), "bob");
}

TEST_F(OpenFromNotification, NoUserInfoOrNoChatterChangesNothingButClearsTheFlag) {
    auto room = pushRoom("g1");
    // Three cases: no userInfo at all, an empty dictionary, and an empty chatter.
    for (auto userInfo : {std::optional<fnd::Dictionary>(), std::optional<fnd::Dictionary>(fnd::Dictionary{}),
                          std::optional<fnd::Dictionary>(info(1, ""))}) {
        root().setIsOrContract(true);
        open(userInfo);
        EXPECT_TRUE(changes().empty());
        EXPECT_EQ(top(), room);
        // The flag is cleared without showing the contract page, so no refresh is counted.
        EXPECT_EQ(room->refreshes, 0);
        EXPECT_FALSE(root().isOrContract());
    }
}

}  // namespace
}  // namespace shelltest
