// The conversation screen in chatrooms and groups of the loopback IM service:
// joining at load, the record of joined rooms, occupant and kick hints,
// closing when put out of a room or group, and what the screen leaves behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "chatscreens/support/ScreenTestNames.h"
#include "common/hud/Wispbox.h"
#include "chat-kit/device/PKCDDeviceManager.h"
#include "chat-screens/categories/HUD.h"
#include "chat-screens/conversation/ParleMessageViewController.h"
#include "chat-screens/location/ParleLocationViewController.h"
#include "foundation/Paths.h"
#include "foundation/UserDefaults.h"
#include "im/ImClient.h"
#include "im/ImConversation.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"
#include "media/WavFile.h"
#include "sandbox/im/ImLoopbackService.h"
#include "sandbox/im/ImLoopbackTransport.h"
#include "support/Harness.h"
#include "support/LoopbackIm.h"
#include "support/UiHarness.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"

namespace dravo {
namespace {

using screentest::kUser;
using screentest::kPeer;
constexpr const char* kOtherUser = "carol";
constexpr const char* kRoom = "room1";
constexpr const char* kRoomSubject = "律师咨询";
constexpr const char* kBareRoom = "room2";  // a room without a subject
// No room of this name is created on the service, so joining it fails.
constexpr const char* kMissingRoom = "nowhere";
using screentest::kGroup;
using screentest::kNowMs;
// The hint line (180 pt below the centre) + 50 - the 46 pt input bar.
constexpr double kChatroomHintY = 184;

using test::WindowDelegate;

// A text hint as the window shows it. `==` lets vectors of hints be compared, and `<<` prints
// readable failure messages.
struct Hint {
    std::string text;
    double yOffset;
    bool operator==(const Hint&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Hint& h) { return os << '"' << h.text << "\" at " << h.yOffset; }

class ParleMessageViewControllerChatroomTest : public test::PlatformTest {
protected:
    // Creates three accounts, the two rooms, and a group of `kUser` and `kPeer`, then signs
    // `kUser` into the shared client. It also builds a navigation stack in a key window and sets
    // the app delegate's window, because hints land there.
    void SetUp() override {
        test::setScreenSize(320, 568);
        service = test::connectLoopbackIm({kUser, kPeer, kOtherUser});
        service->createChatroom(kRoom, kRoomSubject);
        service->createChatroom(kBareRoom, "");
        service->createGroup(kGroup, "咨询室", {kUser, kPeer});
        signIn(manager(), kUser);

        window = std::make_shared<ui::Window>();
        root = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(root);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        appDelegate = std::make_shared<WindowDelegate>();
        appDelegate->appWindow = window;
        ui::Application::sharedApplication().setDelegate(appDelegate);
        runUntilIdle();
    }

    // It is a helper, so `ASSERT_TRUE` only returns from it. The failure is still recorded against
    // the test.
    static void signIn(im::ImChatManager& client, const std::string& user) {
        ASSERT_TRUE(test::signInLoopbackIm(user, client)) << "sign-in of " << user;
    }
    static im::ImChatManager& manager() { return im::ImClient::sharedClient().chatManager(); }

    // Another user's client on the same service.
    std::shared_ptr<im::ImChatManager> peer(const std::string& user) {
        // Each peer gets its own manager over its own loopback transport to the same service. It
        // is kept in `peers` so it stays alive and signed in for the rest of the test.
        auto client = std::make_shared<im::ImChatManager>();
        client->setOptions(test::loopbackImOptions(std::make_shared<sandbox::ImLoopbackTransport>(service, "pad")));
        signIn(*client, user);
        peers.push_back(client);
        return client;
    }
    // Joins or leaves on the user's own client, not through a screen.
    void join(im::ImChatManager& client, const std::string& room) {
        client.joinChatroom(room, {});
        runUntilIdle();
    }
    void leave(im::ImChatManager& client, const std::string& room) {
        client.leaveChatroom(room, {});
        runUntilIdle();
    }
    // Membership is read from the service's occupants, not from any client's view of the room.
    bool inRoom(const std::string& room, const std::string& user = kUser) const {
        return service->occupants(room).count(user) > 0;
    }

    // A message filed in a conversation of the local store.
    void stored(const std::string& chatter, im::ImConversationType type) {
        // The serial gives each message a unique id. A one-to-one message is addressed to `kUser`,
        // any other to the room or group. The timestamp 1 s before `kNowMs` falls inside the
        // window `storedCount` queries.
        im::ImMessage::Record r;
        r.messageId = "m" + std::to_string(++serial);
        r.from = kPeer;
        r.to = type == im::ImConversationType::Chat ? kUser : chatter;
        r.conversationChatter = chatter;
        r.messageType = static_cast<im::ImMessageType>(type);
        r.timestamp = kNowMs - 1000;
        ASSERT_TRUE(manager().insertMessage(
            std::make_shared<im::ImMessage>(r, im::ImMessage::Bodies{im::ImMessageBody::text("在吗")})));
    }
    // Whether the conversation is still listed, and how many messages the store holds for it.
    static bool listed(const std::string& chatter) {
        for (const auto& c : manager().conversations())
            if (c->chatter() == chatter) return true;
        return false;
    }
    static std::size_t storedCount(const std::string& chatter, im::ImConversationType type) {
        auto c = manager().conversationForChatter(chatter, type);
        // A missing conversation counts as 0. At most 100 messages before `kNowMs + 1` are loaded,
        // which covers every message `stored` files.
        return c ? c->loadNumbersOfMessages(100, kNowMs + 1).size() : 0;
    }

    // Pushed without animation, so the screen loads at once and its join starts on the push.
    std::shared_ptr<ParleMessageViewController> push(const std::string& chatter, im::ImConversationType type) {
        auto screen = std::make_shared<ParleMessageViewController>(chatter, type);
        nav->pushViewController(screen, false);
        return screen;
    }
    // Pops everything and lets the screens go; true when `screen` is gone.
    bool release(std::shared_ptr<ParleMessageViewController>& screen) {
        // Returns true only if nothing else holds the screen once it is popped and pending work
        // has run. A callback or observer that owned it would keep the weak pointer alive.
        std::weak_ptr<ParleMessageViewController> weak = screen;
        nav->popToRootViewControllerAnimated(false);
        screen.reset();
        runUntilIdle();
        return weak.expired();
    }

    // The text hints on the window now.
    std::vector<Hint> hints() const {
        std::vector<Hint> out;
        for (const auto& hud : Wispbox::allHUDsForView(window))
            if (hud->mode() == WispboxMode::WispboxModeText) out.push_back({hud->labelText(), hud->yOffset()});
        return out;
    }
    void clearHints() {
        // Three seconds covers a hint's two-second life plus its fade.
        advance(3);
        ASSERT_TRUE(hints().empty());
    }

    // The record is kept per user under the prefix plus the user name. When nothing is stored, the
    // value is not a dictionary.
    static fnd::Value joinedRooms(const std::string& user) {
        return fnd::UserDefaults::standardUserDefaults().objectForKey(std::string("OnceJoinedChatrooms_") + user);
    }
    static std::vector<ui::ViewController*> stack(ui::NavigationController& n) {
        std::vector<ui::ViewController*> out;
        for (const auto& vc : n.viewControllers()) out.push_back(vc.get());
        return out;
    }

    std::shared_ptr<sandbox::ImLoopbackService> service;
    std::vector<std::shared_ptr<im::ImChatManager>> peers;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<WindowDelegate> appDelegate;
    int serial = 0;
};

// Each case clears the record first, so an earlier case cannot satisfy the check. The progress HUD
// exists right after the push, before the service has answered.
TEST_F(ParleMessageViewControllerChatroomTest, AChatroomScreenJoinsItsRoomAtLoad) {
    struct Case {
        const char* name;
        const char* room;
        bool alreadyIn;                   // the user's client joined before the screen
        std::optional<std::string> saved; // the room's entry in the record afterwards
        std::vector<std::string> hints;
    };
    const Case cases[] = {
        {"joined", kRoom, false, kRoomSubject, {}},
        {"already in the room", kRoom, true, kRoomSubject, {}},
        {"no such room", kMissingRoom, false, std::nullopt, {"加入聊天室 nowhere 失败"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fnd::UserDefaults::standardUserDefaults().removeObjectForKey(std::string("OnceJoinedChatrooms_") + kUser);
        if (c.alreadyIn) join(manager(), c.room);
        auto screen = push(c.room, im::ImConversationType::ChatRoom);
        auto hud = HUD::HUD(*screen);
        ASSERT_TRUE(hud) << "a progress HUD while the service answers";
        EXPECT_EQ(hud->labelText(), "正在加入聊天室...");
        EXPECT_EQ(hud->superview(), screen->view());

        runUntilIdle();
        advance(1);  // the HUD's fade
        EXPECT_FALSE(hud->alpha() > 0) << "hidden once answered";
        std::vector<std::string> texts;
        for (const auto& h : hints()) texts.push_back(h.text);
        EXPECT_EQ(texts, c.hints);
        // Joined rooms are recorded with their subject. The missing room leaves no record at all.
        const fnd::Value rooms = joinedRooms(kUser);
        if (c.saved) {
            ASSERT_TRUE(rooms.isDictionary());
            EXPECT_EQ(rooms[c.room].description(), *c.saved);
            EXPECT_TRUE(inRoom(c.room));
        } else {
            EXPECT_FALSE(rooms.isDictionary()) << "nothing recorded: " << rooms.description();
        }
        // The join result does not change the stack. The screen is still on top after a failure.
        EXPECT_EQ(stack(*nav).back(), screen.get()) << "a failed join leaves the screen open";
        ASSERT_TRUE(release(screen));
        clearHints();
        // Releasing a chatroom screen leaves the room, even when the user's client had joined it
        // beforehand.
        EXPECT_FALSE(inRoom(c.room)) << "left with the screen";
    }
}

// The screen is loaded but never pushed. It joins and is released before the answer, so the late
// answer alone decides the outcome. A granted join is left again and its conversation is dropped
// with its message. A refused join keeps both.
TEST_F(ParleMessageViewControllerChatroomTest, AJoinAnsweredAfterTheScreenWentIsUndone) {
    // A one-to-one screen asked to join leaves nothing on release, so what
    // happens to the room is the late answer's doing alone.
    struct Case {
        const char* name;
        const char* room;
        bool alreadyIn;
        bool undone;  // left again, and the room's conversation dropped with its messages
    };
    const Case cases[] = {
        {"joined", kRoom, false, true},
        {"already in the room", kBareRoom, true, true},
        {"refused", kMissingRoom, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.alreadyIn) join(manager(), c.room);
        stored(c.room, im::ImConversationType::ChatRoom);
        auto screen = std::make_shared<ParleMessageViewController>(kPeer, im::ImConversationType::Chat);
        screen->view();
        screen->joinChatroom(c.room);
        std::weak_ptr<ParleMessageViewController> weak = screen;
        screen.reset();
        // Unlike the contact list's fetch, a pending join does not keep this screen alive.
        ASSERT_TRUE(weak.expired()) << "gone before the service answers";
        runUntilIdle();

        EXPECT_FALSE(inRoom(c.room));
        EXPECT_EQ(listed(c.room), !c.undone);
        EXPECT_EQ(storedCount(c.room, im::ImConversationType::ChatRoom), c.undone ? 0u : 1u);
        EXPECT_FALSE(joinedRooms(kUser).isDictionary()) << "nothing recorded for a screen that is gone";
        EXPECT_TRUE(hints().empty());
    }
}

// `kBareRoom` goes in first with an empty subject and `kRoom` second. The record holds both under
// `kUser`.
TEST_F(ParleMessageViewControllerChatroomTest, TheRecordOfJoinedRoomsKeepsTheFirstSubjectPerUser) {
    auto screen = push(kBareRoom, im::ImConversationType::ChatRoom);
    runUntilIdle();
    ASSERT_TRUE(release(screen));
    screen = push(kRoom, im::ImConversationType::ChatRoom);
    runUntilIdle();
    ASSERT_TRUE(release(screen));
    const fnd::Value expected = fnd::Dictionary{{kRoom, kRoomSubject}, {kBareRoom, ""}};
    EXPECT_EQ(joinedRooms(kUser), expected) << "a room without a subject is recorded with an empty one";

    // The room is renamed; joining again keeps the subject first recorded.
    service->createChatroom(kRoom, "新名字");
    screen = push(kRoom, im::ImConversationType::ChatRoom);
    runUntilIdle();
    ASSERT_TRUE(release(screen));
    EXPECT_EQ(joinedRooms(kUser), expected);

    // Another user on the same device has a record of their own.
    signIn(manager(), kOtherUser);
    screen = push(kRoom, im::ImConversationType::ChatRoom);
    runUntilIdle();
    ASSERT_TRUE(release(screen));
    EXPECT_EQ(joinedRooms(kOtherUser), fnd::Value(fnd::Dictionary{{kRoom, "新名字"}}));
    EXPECT_EQ(joinedRooms(kUser), expected);
}

// The screen shows `kRoom`, and the user's client is also in `kBareRoom`. Joins and leaves in
// either room must each give exactly one hint at `kChatroomHintY`.
TEST_F(ParleMessageViewControllerChatroomTest, OccupantsOfAnyJoinedRoomShowAHintAboveTheInputBar) {
    auto screen = push(kRoom, im::ImConversationType::ChatRoom);
    join(manager(), kBareRoom);  // the user's client is in another room too
    auto bob = peer(kPeer);
    auto carol = peer(kOtherUser);
    clearHints();

    struct Case {
        const char* name;
        std::function<void()> act;
        Hint hint;
    };
    const Case cases[] = {
        {"joins this room", [&] { join(*bob, kRoom); }, {"bob 加入了聊天室 room1", kChatroomHintY}},
        {"joins another room", [&] { join(*carol, kBareRoom); }, {"carol 加入了聊天室 room2", kChatroomHintY}},
        {"leaves this room", [&] { leave(*bob, kRoom); }, {"bob 离开了聊天室 room1", kChatroomHintY}},
        {"leaves another room", [&] { leave(*carol, kBareRoom); }, {"carol 离开了聊天室 room2", kChatroomHintY}},
        {"with a taller input bar",
         [&] {
             // A 100 pt input bar raises the hint: 180 + 50 - 100 gives a yOffset of 130.
             screen->setChatToolbar(std::make_shared<ui::View>(ui::Rect(320, 404, 320, 100)));
             join(*bob, kRoom);
         },
         {"bob 加入了聊天室 room1", 180 + 50 - 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(hints(), std::vector<Hint>{c.hint});
        clearHints();
    }
}

// A message is stored for the room and a map screen sits above the chat. A kick from another room
// changes nothing. A kick from this room marks the screen kicked, shows a hint and pops to the
// root with animation.
TEST_F(ParleMessageViewControllerChatroomTest, AKickClosesTheRoomWithTheScreenAboveIt) {
    stored(kRoom, im::ImConversationType::ChatRoom);
    auto screen = push(kRoom, im::ImConversationType::ChatRoom);
    runUntilIdle();
    ASSERT_TRUE(inRoom(kRoom));
    join(manager(), kBareRoom);
    auto map = std::make_shared<ParleLocationViewController>();
    nav->pushViewController(map, true);
    runUntilIdle();
    clearHints();

    // Put out of another room: nothing changes here.
    service->kick(kBareRoom, kUser, 3);
    runUntilIdle();
    EXPECT_FALSE(screen->isKicked());
    EXPECT_TRUE(hints().empty());
    EXPECT_EQ(stack(*nav), (std::vector<ui::ViewController*>{root.get(), screen.get(), map.get()}));

    service->kick(kRoom, kUser, 3);
    runUntilIdle();
    EXPECT_TRUE(screen->isKicked());
    EXPECT_EQ(hints(), (std::vector<Hint>{{"你已被移出聊天室 room1", kChatroomHintY}}));
    EXPECT_EQ(stack(*nav), std::vector<ui::ViewController*>{root.get()});
    ASSERT_FALSE(nav->records().empty());
    EXPECT_TRUE(nav->records().back().animated);

    // Released after the kick: the room is not left again, so its conversation stays.
    ASSERT_TRUE(release(screen));
    EXPECT_TRUE(listed(kRoom));
    EXPECT_EQ(storedCount(kRoom, im::ImConversationType::ChatRoom), 1u);
}

// Removal from a group closes a group or chatroom screen whose chatter equals that group id, but
// not a one-to-one screen of the same id. The close pops to the root without animation, unlike the
// kick.
TEST_F(ParleMessageViewControllerChatroomTest, LeavingAGroupClosesOnlyThatGroupsOrChatroomsScreen) {
    struct Case {
        const char* name;
        im::ImConversationType type;
        const char* chatter;
        const char* leftGroup;
        bool closes;
    };
    const Case cases[] = {
        {"this group", im::ImConversationType::GroupChat, "ga", "ga", true},
        {"another group", im::ImConversationType::GroupChat, "gb", "gc", false},
        {"a chatroom of that id", im::ImConversationType::ChatRoom, "gd", "gd", true},
        {"a one-to-one chat of that id", im::ImConversationType::Chat, "ge", "ge", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case creates its own group so that the removal has a membership to remove.
        service->createGroup(c.leftGroup, "群", {kUser, kPeer});
        auto screen = push(c.chatter, c.type);
        auto map = std::make_shared<ParleLocationViewController>();
        nav->pushViewController(map, true);
        runUntilIdle();

        service->removeFromGroup(c.leftGroup, kUser, 1);
        runUntilIdle();
        if (c.closes) {
            EXPECT_EQ(stack(*nav), std::vector<ui::ViewController*>{root.get()});
            EXPECT_FALSE(nav->records().back().animated);
        } else {
            EXPECT_EQ(stack(*nav), (std::vector<ui::ViewController*>{root.get(), screen.get(), map.get()}));
        }
        ASSERT_TRUE(release(screen));
        clearHints();
    }
}

// Only the chatroom screen leaves its room and deletes its conversation and stored message on
// release. `kBareRoom`, joined directly, must stay joined after every case.
TEST_F(ParleMessageViewControllerChatroomTest, OnlyAChatroomIsLeftAndForgottenWhenItsScreenGoes) {
    struct Case {
        const char* name;
        im::ImConversationType type;
        const char* chatter;
        bool leftAndForgotten;
    };
    const Case cases[] = {
        {"chatroom", im::ImConversationType::ChatRoom, kRoom, true},
        {"group", im::ImConversationType::GroupChat, kGroup, false},
        {"one-to-one", im::ImConversationType::Chat, kPeer, false},
    };
    join(manager(), kBareRoom);  // a room no screen shows stays joined throughout
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stored(c.chatter, c.type);
        auto screen = push(c.chatter, c.type);
        runUntilIdle();
        if (c.leftAndForgotten) {
            EXPECT_TRUE(inRoom(c.chatter));
        }
        ASSERT_TRUE(release(screen));
        if (c.leftAndForgotten) {
            EXPECT_FALSE(inRoom(c.chatter));
        }
        EXPECT_EQ(listed(c.chatter), !c.leftAndForgotten);
        EXPECT_EQ(storedCount(c.chatter, c.type), c.leftAndForgotten ? 0u : 1u);
        EXPECT_TRUE(inRoom(kBareRoom));
    }
}

TEST_F(ParleMessageViewControllerChatroomTest, AReleasedScreenLeavesTheNextScreensVoiceAlone) {
    // A two-second voice message, as its WAV copy beside the received AMR file.
    const std::string dir = fnd::paths::join(fnd::paths::library(), "appdata/chatbuffer");
    fnd::files::createDirectory(dir);
    const std::string amr = fnd::paths::join(dir, "voice.amr");
    const std::string wav = fnd::paths::join(dir, "voice.wav");
    {
        // The WAV header declares 8000 Hz, mono, 16-bit data of 32000 bytes: 8000 samples × 2
        // bytes × 2 s. The AMR file is created empty.
        std::FILE* f = std::fopen(wav.c_str(), "wb");
        ASSERT_TRUE(f);
        const std::vector<char> silence(32000, 0);
        ASSERT_TRUE(media::wav::writeHeader(f, 8000, 1, 16, static_cast<std::uint32_t>(silence.size())));
        ASSERT_EQ(std::fwrite(silence.data(), 1, silence.size(), f), silence.size());
        std::fclose(f);
        std::FILE* a = std::fopen(amr.c_str(), "wb");
        ASSERT_TRUE(a);
        std::fclose(a);
    }
    auto& device = PKCDDeviceManager::sharedInstance();
    auto first = push(kPeer, im::ImConversationType::Chat);
    auto second = std::make_shared<ParleMessageViewController>(kGroup, im::ImConversationType::GroupChat);
    nav->pushViewController(second, false);
    runUntilIdle();
    // The later-pushed screen holds the device delegate while both screens are on the stack.
    ASSERT_EQ(device.delegate(), std::dynamic_pointer_cast<PKCDDeviceManagerDelegate>(second));
    device.asyncPlayingWithPath(amr, {});
    ASSERT_TRUE(device.isPlaying());

    // The earlier screen goes while the later one plays.
    std::weak_ptr<ParleMessageViewController> weakFirst = first;
    // The earlier screen is removed without popping the playing one, so playback must carry on and
    // the delegate stays with `second`.
    nav->setViewControllers({root, second});
    first.reset();
    runUntilIdle();
    ASSERT_TRUE(weakFirst.expired());
    EXPECT_TRUE(device.isPlaying());
    EXPECT_EQ(device.delegate(), std::dynamic_pointer_cast<PKCDDeviceManagerDelegate>(second));

    // The playing screen goes: its voice stops and the device forgets it.
    ASSERT_TRUE(release(second));
    EXPECT_FALSE(device.isPlaying());
}

}  // namespace
}  // namespace dravo
