// What the conversation screen sends, driven as a user does through its input
// bar, more panel, image picker and location screen, on the loopback IM
// service and its file store, with a second client that receives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chatscreens/support/ScreenTestNames.h"
#include "common/hud/Wispbox.h"
#include "common/store/LoginModel.h"
#include "common/util/ETUIUtil.h"
#include "chat-kit/emoji/ParleEmoji.h"
#include "chat-kit/emotion/ParleEmotion.h"
#include "chat-kit/emotion/ParleEmotionManager.h"
#include "chat-kit/emotion/ParleFaceView.h"
#include "chat-kit/models/IMessageModel.h"
#include "chat-kit/panels/ParleChatBarMoreView.h"
#include "chat-kit/panels/ParleRecordView.h"
#include "chat-kit/toolbar/ParleChatToolbar.h"
#include "chat-kit/toolbar/ParleTextView.h"
#include "chat-screens/categories/HUD.h"
#include "chat-screens/conversation/ParleMessageViewController.h"
#include "chat-screens/conversation/ParleMessageViewControllerDataSource.h"
#include "chat-screens/conversation/ParleMessageViewControllerDelegate.h"
#include "chat-screens/location/ParleLocationViewController.h"
#include "chat-screens/sdk/ParleSDKHelper.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Paths.h"
#include "foundation/URL.h"
#include "foundation/ValueObject.h"
#include "im/ImConversation.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"
#include "im/support/ImTestSupport.h"
#include "media/AudioRecorder.h"
#include "media/AudioSession.h"
#include "media/Device.h"
#include "media/ImagePickerController.h"
#include "support/UiHarness.h"
#include "ui/Application.h"
#include "ui/Image.h"
#include "ui/MenuController.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace dravo {
namespace {

using screentest::kGroup;

// A progress receiver the data source can hand out. It keeps which messages were reported, not the
// fractions, so a test can check that every report of one upload names the message the screen
// shows.
struct RecordingProgress : im::ImProgressDelegate {
    std::vector<im::ImMessagePtr> messages;  // each once, in the order their reports began
    void setProgress(float, const im::ImMessagePtr& message, const std::shared_ptr<im::ImMessageBody>&) override {
        // Only the last entry is compared, so a run of reports for one message adds it once:
        // reports for A at 0.2, 0.6 and 1.0 leave messages as {A}.
        if (messages.empty() || messages.back() != message) messages.push_back(message);
    }
};

// A conversation screen that is its own delegate and data source; each
// answer is given only when the test sets it.
class SendingScreen : public ParleMessageViewController,
                   public ParleMessageViewControllerDelegate,
                   public ParleMessageViewControllerDataSource {
public:
    using ParleMessageViewController::ParleMessageViewController;

    // Logs every body type the screen asks about, then answers with the test's receiver. While
    // progress is null it gives no answer, so the screen sends without a receiver. The image,
    // video and voice tests expect 2, 3 and 5 here.
    std::optional<std::shared_ptr<im::ImProgressDelegate>> progressDelegateForMessageBodyType(
        ParleMessageViewController&, long bodyType) override {
        askedProgressFor.push_back(bodyType);
        if (!progress) return std::nullopt;
        // Converts to the base pointer while sharing ownership, so the test can still read
        // progress->messages after the upload.
        return std::shared_ptr<im::ImProgressDelegate>(progress);
    }
    // With no emotionExt set, the data source gives no answer, which the emotion test uses as its
    // no-answer cases. Otherwise the test's function decides the ext.
    std::optional<fnd::Dictionary> emotionExtFormessageViewController(ParleMessageViewController&,
                                                                      const ParleEmotion& emotion) override {
        if (!emotionExt) return std::nullopt;
        return emotionExt(emotion);
    }
    std::optional<std::vector<std::shared_ptr<ParleEmotionManager>>> emotionFormessageViewController(
        ParleMessageViewController&) override {
        // Passed on as set: nullopt until a test fills packages, and that list once it does.
        return packages;
    }
    void didSelectMoreView(ParleMessageViewController&, ParleChatBarMoreView&, long index) override {
        moreIndexes.push_back(index);
    }
    // Returning false tells the screen this delegate did not take the event, so the screen drives
    // its own overlay. Returning true records the event code and the overlay the screen handed
    // over, which the record-event test compares with the screen's own overlay.
    bool didSelectRecordView(ParleMessageViewController&, ParleRecordView& recordView, int evenType) override {
        if (!takesRecordEvents) return false;
        recordEvents.push_back(evenType);
        overlays.push_back(&recordView);
        return true;
    }

    // Null unless a test sets it; see progressDelegateForMessageBodyType.
    std::shared_ptr<RecordingProgress> progress;
    std::vector<long> askedProgressFor;
    // Unset by default, which means the data source gives no answer for emotions.
    std::function<fnd::Dictionary(const ParleEmotion&)> emotionExt;
    std::optional<std::vector<std::shared_ptr<ParleEmotionManager>>> packages;
    std::vector<long> moreIndexes;
    // Off by default, so record events reach the screen's own overlay unless a test turns this on.
    bool takesRecordEvents = false;
    std::vector<int> recordEvents;
    std::vector<const ParleRecordView*> overlays;
};

using test::WindowDelegate;

// Writes the low 32 bits of v big-endian, most significant byte first: 28 becomes 00 00 00 1C.
// Higher bits are dropped.
std::string be32(std::uint64_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
// The size field counts the 8-byte header as well as the payload: box("mdat",
// "FRAME-ONE|FRAME-TWO") is 8 + 19 = 27 bytes.
std::string box(const std::string& type, const std::string& payload) { return be32(8 + payload.size()) + type + payload; }

// A QuickTime movie as a camera leaves it: its samples, then the movie box
// whose one track points at them.
std::string quickTimeMovie() {
    // A file type box of 20 bytes: major brand "qt  ", minor version 0, and the same brand as its
    // one compatible brand.
    const std::string ftyp = box("ftyp", "qt  " + be32(0) + "qt  ");
    const std::string mdat = box("mdat", "FRAME-ONE|FRAME-TWO");
    // Version and flags 0, one entry, and that entry is the offset of the first sample byte. The
    // 20-byte ftyp plus mdat's 8-byte header puts it at 28, so anything that moves mdat moves
    // where the samples are.
    const std::string stco = box("stco", be32(0) + be32(1) + be32(ftyp.size() + 8));
    // The chunk offsets sit where a reader looks for them: inside trak, mdia, minf and stbl, in
    // that order.
    const std::string trak = box("trak", box("mdia", box("minf", box("stbl", stco))));
    // moov comes after mdat and carries a zero-filled 100-byte mvhd. The camera-movie test expects
    // this order reversed in the MP4 copy.
    return ftyp + mdat + box("moov", box("mvhd", std::string(100, '\0')) + trak);
}

// An ext as JSON text, "-" for none.
std::string extText(const std::optional<fnd::Dictionary>& ext) { return ext ? fnd::Value(*ext).toJSON() : "-"; }
// A message as the peer reads it: the kind of its first body, then its ext.
std::string seen(im::ImMessageBodyType type, const std::string& ext) {
    // The body type as its integer value, then the ext text. Received and expected messages thus
    // compare as plain strings, and a mismatch prints readably: a signed-in text compares with
    // seen(Text, kIdentity).
    return std::to_string(static_cast<long>(type)) + " " + ext;
}
// The ext expected when the stored login has nick "Li" and this avatar, which every fully
// signed-in case here uses.
constexpr const char* kIdentity = R"({"PLHEAD":"http://img.test/li.png","PLNICK":"Li"})";

class SendingTest : public imtest::ImTest {
protected:
    // Each test starts with the group made, alice signed in on the shared client over the loopback
    // transport, bob signed in as a second client, recording permitted, and a key window the
    // screens can present from.
    void SetUp() override {
        ImTest::SetUp();
        // The frames below are measured on this size. The chat area is 568 - 64 = 504 points tall,
        // so the 46-point bar starts at 504 - 46.
        test::setScreenSize(320, 568);
        service->createGroup(kGroup, "咨询室", {"alice", "bob"});
        auto& client = im::ImClient::sharedClient();
        client.chatManager().setAppKey(imtest::kAppKey);
        client.setOptions(optionsFor(std::make_shared<sandbox::ImLoopbackTransport>(service)));
        // A fatal failure here stops SetUp, and gtest then skips the test body.
        ASSERT_TRUE(test::signInLoopbackIm("alice", client.chatManager(), "alice-pw"));
        bob = signedIn("bob");
        // Granted by default so recording tests start able to record; the permission tests set
        // their own value.
        media::AudioSession::sharedInstance().setRecordPermission(media::RecordPermission::Granted);

        window = std::make_shared<ui::Window>();
        appDelegate = std::make_shared<WindowDelegate>();
        appDelegate->appWindow = window;
        ui::Application::sharedApplication().setDelegate(appDelegate);
    }
    // Clears the sine source the voice test installs, so no later test records from it.
    void TearDown() override { media::AudioInput::shared().setSampleSource({}); }

    // The screen on the window, in a navigation controller as the app shows it.
    std::shared_ptr<SendingScreen> open(const std::string& chatter = "bob",
                                     im::ImConversationType type = im::ImConversationType::Chat,
                                     bool partners = true) {
        // Builds the screen for the given chatter and type. With partners false it has no delegate
        // or data source, which the face-panel test needs.
        auto screen = std::make_shared<SendingScreen>(chatter, type);
        // Loads the view before the partners are set. A data source given afterwards therefore has
        // to reach panels that already exist, which the face-panel test relies on.
        screen->view();
        if (partners) {
            // Weak references, so a screen that is its own delegate and data source does not keep
            // itself alive. The last test needs the screen to go away when it is released.
            screen->setDelegate(std::weak_ptr<ParleMessageViewControllerDelegate>(screen));
            screen->setDataSource(std::weak_ptr<ParleMessageViewControllerDataSource>(screen));
        }
        // The chat page, as the room shows it.
        screen->backView()->setContentOffset({320, 0});
        navi = std::make_shared<ui::NavigationController>(screen);
        navi->setNavigationBarHidden(true, false);
        window->setRootViewController(navi);
        window->makeKeyAndVisible();
        // Lets layout and queued work finish before the test reads frames or taps.
        runUntilIdle();
        return screen;
    }

    // Null when the screen's toolbar is not a ParleChatToolbar; callers assert on it or tap
    // through it.
    static std::shared_ptr<ParleChatToolbar> bar(const ParleMessageViewController& screen) {
        return std::dynamic_pointer_cast<ParleChatToolbar>(screen.chatToolbar());
    }
    static std::shared_ptr<ParleChatBarMoreView> more(const ParleMessageViewController& screen) {
        return std::dynamic_pointer_cast<ParleChatBarMoreView>(screen.chatBarMoreView());
    }
    static std::shared_ptr<ParleRecordView> overlay(const ParleMessageViewController& screen) {
        return std::dynamic_pointer_cast<ParleRecordView>(screen.recordView());
    }
    // Opens the more panel and taps one of its buttons, as a finger does.
    void tapMore(const ParleMessageViewController& screen, std::shared_ptr<ui::Button> (ParleChatBarMoreView::*button)() const) {
        ASSERT_TRUE(test::tap(bar(screen)->moreButton()));
        runUntilIdle();
        ASSERT_TRUE(test::tap((more(screen).get()->*button)()));
        runUntilIdle();
    }
    // Sends one control event straight to the record button, so a test can give touch-down, drag
    // and touch-up phases in any order, then waits for idle.
    void record(const ParleMessageViewController& screen, ui::ControlEvents event) {
        bar(screen)->recordButton()->sendActionsForControlEvents(event);
        runUntilIdle();
    }

    // Stores a login whose name and head go into sent exts. Either may be nullopt: with no head
    // the ext is {"PLNICK":"Li"}.
    static void signIn(std::optional<std::string> name, std::optional<std::string> head) {
        ETUIUtil::setLoginModel(LoginModel::getUserModelWithUserName(name, head, "tok", "alice"));
    }

    // The last message the screen shows, once the send has settled.
    std::shared_ptr<im::ImMessage> shownLast(const ParleMessageViewController& screen) {
        // Lets the send settle first. Returns null when the screen shows no message, so callers
        // assert before reading bodies.
        runUntilIdle();
        return screen.messsagesSource().empty() ? nullptr : screen.messsagesSource().back();
    }
    // What bob's client received last, once the send has settled (see seen()).
    std::string bobSaw() {
        runUntilIdle();
        // "nothing" and "no body" can never equal a seen() string, so a missing or empty message
        // fails the comparison with a readable value.
        if (bob.delegate->received.empty()) return "nothing";
        const auto& m = bob.delegate->received.back();
        if (m->bodies().empty()) return "no body";
        return seen(m->bodies()[0]->messageBodyType(), extText(m->ext()));
    }

    // The folder where voice recordings are written, under the library folder; the recording tests
    // list its entries.
    static std::string chatbuffer() { return fnd::paths::join(fnd::paths::library(), "appdata/chatbuffer"); }
    // Writes into the temporary folder and returns the full path, which the movie tests later
    // expect deleted or converted.
    std::string writeFile(const std::string& name, const std::string& bytes) {
        const std::string path = fnd::paths::join(fnd::paths::tmp(), name);
        fnd::files::write(path, bytes);
        return path;
    }
    // A 16 by 12 RGBA picture whose red channel rises from 0 to 191 pixel by pixel, with fixed
    // green, blue and alpha.
    static std::shared_ptr<ui::Image> picture() {
        std::vector<std::uint8_t> rgba;
        for (int i = 0; i < 16 * 12; ++i)
            for (int ch : {i % 256, 40, 200, 255}) rgba.push_back(static_cast<std::uint8_t>(ch));
        return ui::Image::imageWithPixels(16, 12, rgba);
    }

    // The receiving client; bobSaw reads the last entry of its delegate's received list.
    imtest::Client bob;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<WindowDelegate> appDelegate;
    std::shared_ptr<ui::NavigationController> navi;
};

// For a one-to-one chat and for a group, the screen's toolbar has the matching kind, sits at the
// bottom of the chat page and has the screen as delegate. It also shares its more, face and record
// panels with the screen. Only the one-to-one bar has an audio call button.
TEST_F(SendingTest, TheRealInputBarServesTheScreenAndHandsItsPanelsOver) {
    struct Case {
        im::ImConversationType type;
        ChatToolbarKind kind;
        bool calls;
    };
    for (const Case c : {Case{im::ImConversationType::Chat, ChatToolbarKind::Chat, true},
                         Case{im::ImConversationType::GroupChat, ChatToolbarKind::Group, false}}) {
        auto screen = open(c.type == im::ImConversationType::Chat ? "bob" : kGroup, c.type);
        auto toolbar = bar(*screen);
        ASSERT_TRUE(toolbar);
        EXPECT_EQ(toolbar->chatBarType(), c.kind);
        // x is 320 because the chat page starts there. y is 504 - 46 = 458, which puts the
        // 46-point bar at the bottom of the 504-point area.
        EXPECT_EQ(toolbar->frame(), ui::Rect(320, 504 - 46, 320, 46));
        // Compared through the delegate base class, so the pointers match despite multiple
        // inheritance.
        EXPECT_EQ(toolbar->delegate().get(), static_cast<PKChatToolbarDelegate*>(screen.get()));
        ASSERT_TRUE(more(*screen));
        EXPECT_EQ(more(*screen)->delegate().get(), static_cast<ParleChatBarMoreViewDelegate*>(screen.get()));
        EXPECT_EQ(screen->chatBarMoreView(), toolbar->moreView());
        EXPECT_EQ(screen->faceView(), toolbar->faceView());
        EXPECT_EQ(screen->recordView(), toolbar->recordView());
        // Checked only as present or absent.
        EXPECT_EQ(more(*screen)->audioCallButton() != nullptr, c.calls);
    }
}

// The nick and avatar stored here are what the peer should find in the ext.
TEST_F(SendingTest, TypedTextGoesToThePeerWithTheSenderAndShowsLast) {
    signIn("Li", "http://img.test/li.png");
    auto screen = open();
    auto field = bar(*screen)->inputTextView();
    ASSERT_TRUE(test::typeText(field, "你好"));
    // The newline is not inserted into the field; it sends the typed text, which the rest of the
    // test finds shown, cleared and received.
    EXPECT_FALSE(test::typeText(field, "\n")) << "the send key is no new line";
    auto sent = shownLast(*screen);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->bodies()[0]->text(), "你好");
    EXPECT_EQ(field->text(), "") << "the bar clears what went";
    // A signed-in text carries kIdentity as its ext.
    EXPECT_EQ(bobSaw(), seen(im::ImMessageBodyType::Text, kIdentity));
    EXPECT_EQ(bob.delegate->received.back()->bodies()[0]->text(), "你好");

    // The last row of the chat is the message sent.
    const auto& rows = screen->dataArray();
    ASSERT_FALSE(rows.empty());
    auto model = std::dynamic_pointer_cast<IMessageModel>(rows.back().asObject());
    ASSERT_TRUE(model);
    // The table's last row and the shown message are matched by message id, not by text.
    EXPECT_EQ(model->messageId(), sent->messageId());
}

// Each blank string is answered but not sent. The marker after it is the newest message either
// way; the counts after the loop are what rule out a blank having gone.
TEST_F(SendingTest, EmptyTextIsNotSent) {
    auto screen = open();
    for (const char* text : {"", "   ", "\t \t"}) {
        SCOPED_TRACE(std::string("[") + text + "]");
        EXPECT_TRUE(screen->didSendText(text)) << "answered, so the bar clears its field";
        screen->sendTextMessage("x", std::nullopt);  // a marker: nothing else may follow it
        auto last = shownLast(*screen);
        ASSERT_TRUE(last);
        EXPECT_EQ(last->bodies()[0]->text(), "x");
    }
    // Three passes send three markers, so any blank that was sent would push these counts above
    // three.
    EXPECT_EQ(screen->messsagesSource().size(), 3u);
    EXPECT_EQ(messagesSentBy("alice"), 3u);
}

// Signed out, a message has no ext at all ("-"). Signed in, it has the nick, plus the avatar only
// when one is stored. The same ext rides on text, location, image, voice and video.
TEST_F(SendingTest, TheSendersIdentityGoesOnlyWhileALoginIsStored) {
    struct Case {
        const char* name;
        bool stored;
        std::optional<std::string> nick, head;
        std::string ext;
    };
    const Case cases[] = {
        {"signed out", false, {}, {}, "-"},
        {"name and avatar", true, "Li", "http://img.test/li.png", kIdentity},
        {"no avatar", true, "Li", std::nullopt, R"({"PLNICK":"Li"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets or removes the stored login before opening, so no case inherits the
        // previous one's login.
        if (c.stored) signIn(c.nick, c.head);
        else ETUIUtil::removeLoginModel();
        auto screen = open();
        screen->sendTextMessage("text");
        screen->sendLocationMessageLatitude(31.23, 121.47, "外滩");
        screen->sendImageMessage(picture());
        // A file holding just the AMR header, sent as a two-second voice message.
        screen->sendVoiceMessageWithLocalPath(writeFile("v.amr", "#!AMR\n"), 2);
        // The QuickTime bytes under an .mp4 name, sent by URL.
        screen->sendVideoMessageWithURL(fnd::URL::fileURLWithPath(writeFile("v.mp4", quickTimeMovie())));
        runUntilIdle();
        // One message per send call; all five must be shown before their exts are compared.
        ASSERT_EQ(screen->messsagesSource().size(), 5u);
        for (const auto& m : screen->messsagesSource()) EXPECT_EQ(extText(m->ext()), c.ext);
    }
}

// If the data source's ext holds both pk_expression_id and pk_is_big_expression with non-null
// values, only those two keys go, plus the identity when signed in. An ext with one key or a null
// key goes as given, with no identity. With no answer, the emotion's own id and true go, again
// without identity.
TEST_F(SendingTest, AnEmotionCarriesItsIdAndTheIdentityOnlyWithACompleteExtFromTheDataSource) {
    const fnd::Value yes(true);
    struct Case {
        const char* name;
        std::optional<fnd::Dictionary> given;  // the data source's ext; none: it does not answer
        bool signedIn;
        std::string sent;
    };
    // "extra" shows what the screen keeps; it is dropped here because both keys are present.
    const fnd::Dictionary both{{"pk_expression_id", "e9"}, {"pk_is_big_expression", yes}, {"extra", "dropped"}};
    const fnd::Dictionary idOnly{{"pk_expression_id", "e9"}, {"extra", "kept"}};
    // The key is present but null, which counts as incomplete, so this ext goes as given.
    const fnd::Dictionary nullBig{{"pk_expression_id", "e9"}, {"pk_is_big_expression", fnd::Value::null()}};
    const Case cases[] = {
        {"both keys, signed in", both, true,
         R"({"PLHEAD":"http://img.test/li.png","PLNICK":"Li","pk_expression_id":"e9","pk_is_big_expression":true})"},
        {"both keys, signed out", both, false, R"({"pk_expression_id":"e9","pk_is_big_expression":true})"},
        {"one key, signed in", idOnly, true, R"({"extra":"kept","pk_expression_id":"e9"})"},
        {"one key, signed out", idOnly, false, R"({"extra":"kept","pk_expression_id":"e9"})"},
        {"a null key", nullBig, true, R"({"pk_expression_id":"e9","pk_is_big_expression":null})"},
        {"no answer, signed in", std::nullopt, true, R"({"pk_expression_id":"big-7","pk_is_big_expression":true})"},
        {"no answer, signed out", std::nullopt, false, R"({"pk_expression_id":"big-7","pk_is_big_expression":true})"},
    };
    // The title becomes the text body, and "big-7" is the id used when the data source gives no
    // answer.
    auto emotion = std::make_shared<ParleEmotion>("[大笑]", "big-7", "t.png", "o.gif", "", ParleEmotionStyle::Gif);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.signedIn) signIn("Li", "http://img.test/li.png");
        else ETUIUtil::removeLoginModel();
        auto screen = open();
        std::vector<std::string> askedFor;
        if (c.given) {
            // Records which emotion the data source was asked about and returns the case's ext
            // unchanged.
            screen->emotionExt = [&](const ParleEmotion& e) {
                askedFor.push_back(e.emotionId);
                return *c.given;
            };
        }
        // The face panel's big emotion, as the bar hands it over.
        bar(*screen)->sendFaceWithEmotion(emotion);
        auto sent = shownLast(*screen);
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->bodies()[0]->text(), "[大笑]");
        EXPECT_EQ(extText(sent->ext()), c.sent);
        // Empty in the no-answer cases, because the recording function is not installed there.
        EXPECT_EQ(askedFor, c.given ? std::vector<std::string>{"big-7"} : std::vector<std::string>{});
        // The peer gets a text body with exactly the ext the screen shows.
        EXPECT_EQ(bobSaw(), seen(im::ImMessageBodyType::Text, c.sent)) << "the peer reads the same ext";
    }
}

// An ext given with the text is sent as it is: no identity is added even though a login is stored.
// An empty text is dropped even when it has an ext.
TEST_F(SendingTest, TextWithAnExtOfItsOwnGoesUnchanged) {
    signIn("Li", "http://img.test/li.png");
    auto screen = open();
    EXPECT_TRUE(screen->didSendText("hi", fnd::Dictionary{{"sendtype", "note"}}));
    EXPECT_TRUE(screen->didSendText("", fnd::Dictionary{{"sendtype", "note"}}));
    // The bar's emotion key here holds a value that is not an emotion.
    EXPECT_TRUE(screen->didSendText(
        "odd", fnd::Dictionary{{ParleChatToolbar::kEmotionExtKey, "not an emotion"}, {"sendtype", "note"}}));
    runUntilIdle();
    // Two messages, "hi" and "odd": the empty text was not sent, so index 1 is "odd".
    ASSERT_EQ(screen->messsagesSource().size(), 2u);
    EXPECT_EQ(extText(screen->messsagesSource()[0]->ext()), R"({"sendtype":"note"})");
    // What went holds only sendtype; the bar's key was not sent.
    EXPECT_EQ(extText(screen->messsagesSource()[1]->ext()), R"({"sendtype":"note"})") << "the bar's key stays here";
}

TEST_F(SendingTest, ConversationTypesSendAsTheirMessageTypes) {
    struct Case {
        long conversationType;
        im::ImMessageType messageType;
    };
    // 0, 1 and 2 map to chat, group chat and chat room. 7, which is none of them, comes out as
    // chat.
    for (const Case c : {Case{0, im::ImMessageType::Chat}, Case{1, im::ImMessageType::GroupChat},
                         Case{2, im::ImMessageType::ChatRoom}, Case{7, im::ImMessageType::Chat}}) {
        EXPECT_EQ(ParleMessageViewController::messageTypeFromConversationType(
                      static_cast<im::ImConversationType>(c.conversationType)),
                  c.messageType)
            << c.conversationType;
    }
    // A group's text reaches its members as a group message.
    auto screen = open(kGroup, im::ImConversationType::GroupChat);
    // Bob, as a member, receives it with the group as its chatter.
    screen->sendTextMessage("各位好");
    runUntilIdle();
    ASSERT_FALSE(bob.delegate->received.empty());
    EXPECT_EQ(bob.delegate->received.back()->messageType(), im::ImMessageType::GroupChat);
    EXPECT_EQ(bob.delegate->received.back()->conversationChatter(), kGroup);
}

// Twelve lines give rows to scroll through, so the offset can show whether the newest row stays in
// sight as the table shrinks.
TEST_F(SendingTest, TheTableEndsWhereTheBarStartsAsItGrows) {
    auto screen = open();
    auto table = screen->tableView();
    for (int i = 0; i < 12; ++i) screen->sendTextMessage("line " + std::to_string(i));
    runUntilIdle();
    // The offset that shows the last row at the table's height before the panel opened.
    const double bottom = table->contentSize().height - table->frame().height();

    ASSERT_TRUE(test::tap(bar(*screen)->moreButton()));  // the more panel opens under the bar
    runUntilIdle();
    const double barHeight = bar(*screen)->frame().height();
    // The bar's height now includes the panel below it, and the table is cut by the same amount.
    EXPECT_EQ(barHeight, 46 + more(*screen)->frame().height());
    // The table ends where the bar begins: 568 less the bar's height and the 64 points above.
    EXPECT_EQ(table->frame(), ui::Rect(320, 0, 320, 568 - barHeight - 64));
    EXPECT_EQ(table->contentOffset().y, table->contentSize().height - table->frame().height())
        << "the newest row stays in sight";
    // The table got shorter, so keeping the last row in sight means scrolling further than before.
    EXPECT_GT(table->contentOffset().y, bottom);

    // Reporting the bare 46-point height gives the table back its full height: 568 - 46 - 64 =
    // 458.
    screen->chatToolbarDidChangeFrameToHeight(46);
    runUntilIdle();
    EXPECT_EQ(table->frame(), ui::Rect(320, 0, 320, 568 - 46 - 64));
}

TEST_F(SendingTest, EditingTheFieldEmptiesTheEditMenu) {
    auto screen = open();
    // A copy item is put in the shared menu first; one keystroke in the field must leave the menu
    // empty.
    ui::MenuController::sharedMenuController().setMenuItems({{"复制", "copyMenuAction:", [] {}}});
    ASSERT_TRUE(test::typeText(bar(*screen)->inputTextView(), "a"));
    EXPECT_TRUE(ui::MenuController::sharedMenuController().menuItems().empty());
}

// For photo library and camera, the more panel's button presents the picker over the full screen
// with that button's source and media types. While the picker is up, the screen counts as not
// appeared and the helper reports a picker showing. Both flip back when it goes, whether the user
// picks or cancels.
TEST_F(SendingTest, PhotosAndCameraPicturesGoThroughThePickerWithReadAcksPaused) {
    struct Case {
        const char* name;
        std::shared_ptr<ui::Button> (ParleChatBarMoreView::*button)() const;
        media::ImagePickerControllerSourceType source;
        std::vector<std::string> types;
        bool pick;  // else the user cancels
    };
    const Case cases[] = {
        {"photo", &ParleChatBarMoreView::photoButton, media::ImagePickerControllerSourceType::PhotoLibrary,
         {media::kUTTypeImage}, true},
        {"camera", &ParleChatBarMoreView::takePicButton, media::ImagePickerControllerSourceType::Camera,
         {media::kUTTypeImage, media::kUTTypeMovie}, true},
        {"photo, cancelled", &ParleChatBarMoreView::photoButton, media::ImagePickerControllerSourceType::PhotoLibrary,
         {media::kUTTypeImage}, false},
    };
    // No avatar, so the image's ext is only the nick.
    signIn("Li", std::nullopt);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = open();
        // Set before tapping, so the upload's reports reach it.
        screen->progress = std::make_shared<RecordingProgress>();
        tapMore(*screen, c.button);
        auto picker = screen->imagePicker();
        EXPECT_EQ(navi->presentedViewController(), picker);
        EXPECT_EQ(picker->sourceType(), c.source);
        EXPECT_EQ(picker->mediaTypes(), c.types);
        EXPECT_EQ(picker->modalPresentationStyle(), media::ModalPresentationStyle::OverFullScreen);
        EXPECT_FALSE(screen->isViewDidAppear());
        EXPECT_TRUE(ParleSDKHelper::shareHelper().isShowingimagePicker());
        EXPECT_FALSE(bar(*screen)->isShowButtomView()) << "the bar closed its panel";

        // pickImage hands back a picture as the user's choice; cancel dismisses the picker with
        // nothing chosen.
        if (c.pick) ASSERT_TRUE(picker->pickImage(picture()));
        else picker->cancel();
        runUntilIdle();
        EXPECT_EQ(navi->presentedViewController(), nullptr);
        EXPECT_TRUE(screen->isViewDidAppear());
        EXPECT_FALSE(ParleSDKHelper::shareHelper().isShowingimagePicker());
        // A cancelled picker sends nothing.
        if (!c.pick) {
            EXPECT_TRUE(screen->messsagesSource().empty());
            continue;
        }
        auto sent = shownLast(*screen);
        ASSERT_TRUE(sent);
        // The data source is asked once, with 2 for the image body.
        EXPECT_EQ(screen->askedProgressFor, std::vector<long>{2});
        // Every progress report during the upload names the one message shown.
        EXPECT_EQ(screen->progress->messages, std::vector<im::ImMessagePtr>{sent})
            << "the data source's receiver follows the upload";
        EXPECT_EQ(bobSaw(), seen(im::ImMessageBodyType::Image, R"({"PLNICK":"Li"})"));
    }
}

// A .MOV picked from the camera is converted to an MP4 beside it with the same stem. That copy is
// what is sent, and the .MOV is deleted.
TEST_F(SendingTest, ACameraMovieGoesAsItsMpeg4CopyAndOnlyThatCopyIsKept) {
    signIn("Li", "http://img.test/li.png");
    auto screen = open();
    const std::string mov = writeFile("capture.MOV", quickTimeMovie());
    tapMore(*screen, &ParleChatBarMoreView::takePicButton);
    ASSERT_TRUE(screen->imagePicker()->pickMovie(fnd::URL::fileURLWithPath(mov)));
    auto sent = shownLast(*screen);
    ASSERT_TRUE(sent);
    // capture.MOV becomes capture.mp4 in the same folder: only the extension changes, and it is
    // lowercase.
    const std::string mp4 = fnd::paths::join(fnd::paths::tmp(), "capture.mp4");
    EXPECT_EQ(sent->bodies()[0]->messageBodyType(), im::ImMessageBodyType::Video);
    EXPECT_EQ(sent->bodies()[0]->localPath(), mp4);
    EXPECT_FALSE(fnd::files::exists(mov)) << "the picked movie goes once converted";
    auto bytes = fnd::files::read(mp4);
    ASSERT_TRUE(bytes);
    // The leading box has a 4-byte size and a 4-byte type, so bytes 8 to 11 hold its major brand.
    EXPECT_EQ(bytes->toString().substr(8, 4), "mp42");
    // moov now comes before mdat, the reverse of quickTimeMovie's order.
    EXPECT_LT(bytes->toString().find("moov"), bytes->toString().find("mdat")) << "ready for streaming";
    // 3 for the video body.
    EXPECT_EQ(screen->askedProgressFor, std::vector<long>{3});
    EXPECT_EQ(bobSaw(), seen(im::ImMessageBodyType::Video, kIdentity));
    // The length the peer is told is the MP4 copy's size, not the picked file's.
    EXPECT_EQ(bob.delegate->received.back()->bodies()[0]->fileLength(), static_cast<long long>(bytes->size()));
}

// Each picked file yields no MP4 copy. convert2Mp4 gives a falsy result, and the screen sends
// nothing, shows a hint on the window, dismisses the picker and deletes the picked file. A file
// already at the copy's path stays untouched.
TEST_F(SendingTest, AMovieThatGivesNoMpeg4CopyIsNotSent) {
    struct Case {
        const char* name;
        const char* picked;
        std::string bytes;
        std::optional<std::string> alreadyThere;  // a file at the copy's path before
    };
    const Case cases[] = {
        {"a picked MPEG-4 file is its own copy's path", "clip.mp4", quickTimeMovie(), std::nullopt},
        {"not a movie", "notes.mov", "just some words", std::nullopt},
        {"another file where the copy goes", "capture.mov", quickTimeMovie(), "someone else's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = open();
        const std::string picked = writeFile(c.picked, c.bytes);
        // For clip.mp4 this is the picked path itself; for capture.mov it is capture.mp4 beside
        // it.
        const std::string copy = fnd::paths::deletingPathExtension(picked) + ".mp4";
        // Only the third case puts a file there first.
        if (c.alreadyThere) fnd::files::write(copy, *c.alreadyThere);

        // Converting directly must fail and leave any file at the copy's path as it was.
        EXPECT_FALSE(ParleMessageViewController::convert2Mp4(fnd::URL::fileURLWithPath(picked)));
        if (c.alreadyThere) {
            EXPECT_EQ(fnd::files::read(copy)->toString(), *c.alreadyThere);
        }

        tapMore(*screen, &ParleChatBarMoreView::takePicButton);
        // Picked again through the camera, where the failure must show as a hint rather than a
        // send.
        ASSERT_TRUE(screen->imagePicker()->pickMovie(fnd::URL::fileURLWithPath(picked)));
        runUntilIdle();
        EXPECT_TRUE(screen->messsagesSource().empty());
        EXPECT_EQ(messagesSentBy("alice"), 0u);
        // The hint is looked up on the window, not on the screen's view.
        auto hint = Wispbox::HUDForView(window);
        ASSERT_TRUE(hint);
        EXPECT_EQ(hint->labelText(), "视频无法转换，未发送");
        EXPECT_EQ(navi->presentedViewController(), nullptr);
        // The picked file is gone even though nothing was sent.
        EXPECT_FALSE(fnd::files::exists(picked)) << "the picker's file is not kept";
        if (c.alreadyThere) {
            EXPECT_EQ(fnd::files::read(copy)->toString(), *c.alreadyThere) << "left alone";
        }
        advance(3);
    }
}

// The location button pushes the map screen onto the navigation stack with the screen as its
// delegate. A location sent from there becomes a location message with the address and the
// identity ext.
TEST_F(SendingTest, ALocationPickedOnTheMapGoesWithTheIdentity) {
    signIn("Li", "http://img.test/li.png");
    auto screen = open();
    tapMore(*screen, &ParleChatBarMoreView::locationButton);
    auto location = std::dynamic_pointer_cast<ParleLocationViewController>(navi->topViewController());
    ASSERT_TRUE(location);
    EXPECT_EQ(location->delegate().get(), static_cast<PKLocationViewDelegate*>(screen.get()));
    // Calls the delegate as the map screen would when the user sends.
    location->delegate()->sendLocationLatitude(31.2304, 121.4737, std::string("上海市黄浦区"));
    auto sent = shownLast(*screen);
    ASSERT_TRUE(sent);
    const auto& body = *sent->bodies()[0];
    EXPECT_EQ(body.messageBodyType(), im::ImMessageBodyType::Location);
    EXPECT_EQ(body.address(), "上海市黄浦区");
    EXPECT_EQ(bobSaw(), seen(im::ImMessageBodyType::Location, kIdentity));
    // The coordinates reach the peer unchanged.
    EXPECT_DOUBLE_EQ(bob.delegate->received.back()->bodies()[0]->latitude(), 31.2304);
}

// The call buttons post the notification with the chatter and a type, 0 for audio and 1 for video,
// and no message is sent.
TEST_F(SendingTest, CallButtonsAskForACallWithTheChatter) {
    auto screen = open();
    std::vector<std::string> posted;
    fnd::ObserverSet observers;
    observers.add(fnd::NotificationCenter::defaultCenter(), ParleMessageViewController::kCallOutWithChatterNotification,
                  [&](const fnd::Notification& n) {
                      // An object that is not a ValueObject is logged as "?", which no expectation
                      // matches.
                      auto object = std::dynamic_pointer_cast<fnd::ValueObject>(n.object);
                      posted.push_back(object ? object->value().toJSON() : "?");
                  });
    tapMore(*screen, &ParleChatBarMoreView::audioCallButton);
    EXPECT_FALSE(bar(*screen)->isShowButtomView()) << "the bar closed its panel";
    tapMore(*screen, &ParleChatBarMoreView::videoCallButton);
    // One post per tap, in tap order.
    EXPECT_EQ(posted, (std::vector<std::string>{R"({"chatter":"bob","type":0})", R"({"chatter":"bob","type":1})"}));
    EXPECT_TRUE(screen->messsagesSource().empty());
}

// An item added to the more panel sits at its max index and is shown under the tag kFirstSlotTag
// plus that index. Tapping it reports that index to the delegate.
TEST_F(SendingTest, ItemsAddedToTheMorePanelGoToTheDelegate) {
    auto screen = open();
    auto panel = more(*screen);
    // No image and no highlighted image, only a title.
    panel->insertItemWithImage(nullptr, nullptr, "合同");
    ASSERT_TRUE(test::tap(bar(*screen)->moreButton()));
    runUntilIdle();
    auto added = std::dynamic_pointer_cast<ui::Button>(test::findViewByTag(panel, ParleChatBarMoreView::kFirstSlotTag + panel->maxIndex()));
    ASSERT_TRUE(added);
    ASSERT_TRUE(test::tap(added));
    EXPECT_EQ(screen->moreIndexes, std::vector<long>{panel->maxIndex()});
}

// With system 6.1 the screen can record whatever the permission says. With 7 or 10.3, a session
// that takes permission requests decides: granted records, refused does not, and undetermined asks
// once and holds recording back. A session that does not take requests leaves recording allowed.
TEST_F(SendingTest, RecordPermissionIsAskedOnceTheSystemCanAndHeldBackUntilGranted) {
    struct Case {
        const char* name;
        std::string version;
        bool responds;
        media::RecordPermission permission;
        bool canRecord;
        int prompts;
    };
    const Case cases[] = {
        {"granted", "10.3", true, media::RecordPermission::Granted, true, 0},
        {"refused", "10.3", true, media::RecordPermission::Denied, false, 0},
        {"undetermined", "10.3", true, media::RecordPermission::Undetermined, false, 1},
        {"no permission request", "10.3", false, media::RecordPermission::Denied, true, 0},
        {"version 6.1", "6.1", true, media::RecordPermission::Denied, true, 0},
        {"version 7", "7", true, media::RecordPermission::Denied, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& session = media::AudioSession::sharedInstance();
        media::Device::currentDevice().setSystemVersion(c.version);
        session.setRespondsToRequestRecordPermission(c.responds);
        session.setRecordPermission(c.permission);
        // The prompt count lives on the shared session across cases, so only this case's increase
        // is compared.
        const int before = session.recordPermissionPrompts();
        auto screen = open();
        EXPECT_EQ(screen->canRecord(), c.canRecord);
        EXPECT_EQ(session.recordPermissionPrompts() - before, c.prompts);
    }
}

// With the permission undetermined, the first press only asks: nothing records and no overlay
// shows. That press sends nothing even once permission is granted. The next press records, with
// the overlay on the screen's view.
TEST_F(SendingTest, RecordingWaitsForTheUsersAnswerToThePrompt) {
    media::AudioSession::sharedInstance().setRecordPermission(media::RecordPermission::Undetermined);
    auto screen = open();
    record(*screen, ui::ControlEvents::TouchDown);
    EXPECT_TRUE(media::AudioSession::sharedInstance().isRecordPermissionPromptShown());
    EXPECT_FALSE(PKCDDeviceManager::sharedInstance().isRecording());
    EXPECT_EQ(screen->recordView()->superview(), nullptr) << "no overlay without the permission";
    record(*screen, ui::ControlEvents::TouchUpInside);
    // The user grants only after letting go of the button.
    ASSERT_TRUE(media::AudioSession::sharedInstance().answerRecordPermission(true));
    runUntilIdle();
    EXPECT_TRUE(screen->messsagesSource().empty()) << "the press before the answer sent nothing";

    record(*screen, ui::ControlEvents::TouchDown);
    EXPECT_TRUE(PKCDDeviceManager::sharedInstance().isRecording());
    EXPECT_EQ(screen->recordView()->superview(), screen->view());
}

// A held button records the input's tone, writes an AMR file in the chat buffer with no WAV left
// behind, and sends it as a voice message with a whole-second duration. This is checked under the
// default home and under one whose name is not ASCII.
TEST_F(SendingTest, AHeldRecordButtonSendsAnAmrVoiceMessage) {
    // 16-bit samples of a 440 Hz tone at amplitude 6000, well inside the int16 range.
    media::AudioInput::shared().setSampleSource(
        [](double seconds) { return static_cast<std::int16_t>(std::lround(6000 * std::sin(2 * M_PI * 440 * seconds))); });
    signIn("Li", "http://img.test/li.png");
    // A user's home folder may be named in any language.
    for (const std::string homeName : {"", "家目录"}) {
        SCOPED_TRACE("home '" + homeName + "'");
        // The empty name keeps the default home; the other moves the home under a folder of that
        // name, and chatbuffer() is read again after the move.
        if (!homeName.empty()) fnd::paths::setHomeRoot(fnd::paths::join(environment().homeRoot(), homeName));
        auto screen = open();
        screen->progress = std::make_shared<RecordingProgress>();
        record(*screen, ui::ControlEvents::TouchDown);
        auto shown = overlay(*screen);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->superview(), screen->view());
        // While recording, the overlay is centered on the screen's view and is its top subview.
        EXPECT_EQ(shown->center(), screen->view()->bounds().center());
        EXPECT_EQ(screen->view()->subviews().back(), shown) << "on top";
        EXPECT_TRUE(shown->isPolling());
        // Held 3.2 seconds, which gives the whole-second duration of 3 checked below.
        advance(3.2);
        record(*screen, ui::ControlEvents::TouchUpInside);
        EXPECT_EQ(shown->superview(), nullptr);
        EXPECT_FALSE(shown->isPolling());
        // No HUD after a good recording; the streamed text runs only on failure, to print the HUD
        // found.
        EXPECT_FALSE(HUD::HUD(*screen)) << HUD::HUD(*screen)->labelText();

        auto sent = shownLast(*screen);
        ASSERT_TRUE(sent);
        const auto& body = *sent->bodies()[0];
        EXPECT_EQ(body.messageBodyType(), im::ImMessageBodyType::Voice);
        EXPECT_EQ(body.duration(), 3);
        EXPECT_EQ(fnd::paths::pathExtension(body.localPath()), "amr");
        EXPECT_EQ(fnd::paths::deletingLastPathComponent(body.localPath()), chatbuffer());
        auto amr = fnd::files::read(body.localPath());
        ASSERT_TRUE(amr);
        EXPECT_EQ(amr->toString().substr(0, 6), "#!AMR\n");
        // Counts WAV files left in the chat buffer, expecting none once the recording is converted
        // to AMR.
        std::size_t wavs = 0;
        for (const auto& entry : std::filesystem::directory_iterator(chatbuffer()))
            wavs += entry.path().extension() == ".wav";
        EXPECT_EQ(wavs, 0u) << "only the AMR file stays";
        // 5 for the voice body.
        EXPECT_EQ(screen->askedProgressFor, std::vector<long>{5});
        EXPECT_EQ(bobSaw(), seen(im::ImMessageBodyType::Voice, kIdentity));
        EXPECT_EQ(bob.delegate->received.back()->bodies()[0]->duration(), 3);
    }
}

// Each file's stem is the start second followed by a random number of up to five digits without
// leading zeros: the second followed by 42, never by 042.
TEST_F(SendingTest, RecordingsAreNamedByTheSecondAndARandomNumber) {
    auto screen = open();
    // The clock starts at this second in the test environment and no advance() is called, so every
    // name begins with it.
    const std::string second = std::to_string(static_cast<long long>(test::PlatformEnvironment::kStartTime));
    for (int i = 0; i < 2; ++i) {
        record(*screen, ui::ControlEvents::TouchDown);
        // Releasing outside cancels, so nothing is sent, but each recording's file stays to be
        // named.
        record(*screen, ui::ControlEvents::TouchUpOutside);  // cancelled: its file stays
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(chatbuffer()))
        names.push_back(entry.path().stem().string());
    ASSERT_FALSE(names.empty());
    for (const auto& name : names) {
        ASSERT_TRUE(name.starts_with(second)) << name;
        const std::string random = name.substr(second.size());
        EXPECT_LE(random.size(), 5u) << name;
        EXPECT_EQ(random.find_first_not_of("0123456789"), std::string::npos) << name;
        // A single digit may be 0; a longer number may not start with 0.
        EXPECT_TRUE(random.size() == 1 || random[0] != '0') << "no padding: " << name;
    }
}

// An encoding error at release, after two seconds, shows the failure text rather than the
// too-short one, and nothing is sent. Two seconds is long enough not to count as too short.
TEST_F(SendingTest, ARecordingThatFailsIsToldAsAFailureNotAsTooShort) {
    auto screen = open();
    record(*screen, ui::ControlEvents::TouchDown);
    advance(2);
    // -50 in the OSStatus domain, injected before release so the encode at release fails.
    media::AudioInput::shared().injectEncodeError(fnd::Error(media::OSStatusErrorDomain, -50));
    record(*screen, ui::ControlEvents::TouchUpInside);
    auto hud = HUD::HUD(*screen);
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->labelText(), "录音失败");
    EXPECT_TRUE(screen->messsagesSource().empty());
    EXPECT_EQ(messagesSentBy("alice"), 0u);
}

// Released after 0.4 seconds, the too-short hint appears on the screen's view and stays through
// 0.99 seconds. It is fully faded 0.5 seconds after the first second, and nothing is sent.
TEST_F(SendingTest, ATooShortRecordingShowsAHintForOneSecondAndSendsNothing) {
    auto screen = open();
    record(*screen, ui::ControlEvents::TouchDown);
    advance(0.4);
    record(*screen, ui::ControlEvents::TouchUpInside);
    auto hud = HUD::HUD(*screen);
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->superview(), screen->view());
    EXPECT_EQ(hud->labelText(), "录音时间太短");
    advance(0.99);
    EXPECT_GT(hud->alpha(), 0);
    advance(0.01 + 0.5);  // and its fade
    EXPECT_EQ(hud->alpha(), 0);
    EXPECT_TRUE(screen->messsagesSource().empty());
    EXPECT_EQ(messagesSentBy("alice"), 0u);
}

// Without a delegate that takes them, the screen drives the overlay. Touch-down shows it with the
// slide-up hint, dragging out switches to the other hint and dragging back in restores it, and
// either release takes it off. With a taking delegate, each event goes there as a code (down 0, up
// inside 1, up outside 2, drag enter 3, drag exit 4) together with the screen's own overlay.
TEST_F(SendingTest, RecordEventsGoToADelegateThatTakesThemElseDriveTheOverlay) {
    struct Step {
        ui::ControlEvents event;
        int reported;
        bool onScreen;          // the overlay, without a delegate
        const char* hint;       // its hint line, without a delegate
    };
    const Step steps[] = {
        {ui::ControlEvents::TouchDown, 0, true, "手指上滑，取消发送"},
        {ui::ControlEvents::TouchDragExit, 4, true, "松开手指，取消发送"},
        {ui::ControlEvents::TouchDragEnter, 3, true, "手指上滑，取消发送"},
        {ui::ControlEvents::TouchUpOutside, 2, false, "手指上滑，取消发送"},
        {ui::ControlEvents::TouchDown, 0, true, "手指上滑，取消发送"},
        {ui::ControlEvents::TouchUpInside, 1, false, "手指上滑，取消发送"},
    };
    // The same steps run once without and once with a taking delegate, each on a fresh screen.
    for (bool delegateTakes : {false, true}) {
        SCOPED_TRACE(delegateTakes ? "a delegate takes them" : "no delegate takes them");
        auto screen = open();
        screen->takesRecordEvents = delegateTakes;
        auto shown = overlay(*screen);
        for (const auto& step : steps) {
            record(*screen, step.event);
            if (delegateTakes) continue;
            EXPECT_EQ(shown->superview() != nullptr, step.onScreen) << step.reported;
            EXPECT_EQ(shown->hintLabel()->text(), step.hint) << step.reported;
        }
        if (!delegateTakes) {
            EXPECT_TRUE(screen->recordEvents.empty());
            continue;
        }
        EXPECT_EQ(screen->recordEvents, (std::vector<int>{0, 4, 3, 2, 0, 1}));
        for (const auto* given : screen->overlays) EXPECT_EQ(given, shown.get());
        EXPECT_EQ(shown->superview(), screen->view()) << "the screen still shows it; taking it off is the delegate's";
        EXPECT_FALSE(shown->isPolling()) << "the screen left the overlay to the delegate";
    }
}

// With no data source, the face panel gets one package of the kit's emoji: 3 rows by 7 columns, in
// allEmoji order, with each thumbnail and original equal to the id. A data source that gives
// packages replaces it with exactly those.
TEST_F(SendingTest, TheFacePanelTakesTheDataSourcesPackagesOrTheKitsEmoji) {
    auto screen = open("bob", im::ImConversationType::Chat, false);
    auto face = std::dynamic_pointer_cast<ParleFaceView>(screen->faceView());
    ASSERT_TRUE(face);
    // An empty weak pointer, meaning no data source at all.
    screen->setDataSource({});
    ASSERT_EQ(face->emotionManagers().size(), 1u);
    const auto& emoji = *face->emotionManagers()[0];
    EXPECT_EQ(emoji.emotionType, ParleEmotionStyle::Default);
    EXPECT_EQ(emoji.emotionRow, 3);
    EXPECT_EQ(emoji.emotionCol, 7);
    const auto all = ParleEmoji::allEmoji();
    std::vector<std::string> ids;
    for (const auto& e : emoji.emotions) {
        // Null entries are skipped so ids holds only emoji.
        if (!e) continue;  // the panel's delete keys
        ids.push_back(e->emotionId);
        EXPECT_EQ(e->emotionTitle, "");
        EXPECT_EQ(e->emotionThumbnail, e->emotionId);
        EXPECT_EQ(e->emotionOriginal, e->emotionId);
        EXPECT_EQ(e->emotionOriginalURL, "");
        EXPECT_EQ(e->emotionType, ParleEmotionStyle::Default);
    }
    EXPECT_EQ(ids, all);

    // A package of the test's own with no emotions, 2 by 4, in Gif style.
    auto mine = std::make_shared<ParleEmotionManager>(ParleEmotionStyle::Gif, 2, 4, ParleEmotionManager::Emotions{},
                                                      nullptr);
    screen->packages = std::vector<std::shared_ptr<ParleEmotionManager>>{mine};
    // Setting the data source again makes the panel take the packages anew.
    screen->setDataSource(std::weak_ptr<ParleMessageViewControllerDataSource>(screen));
    ASSERT_EQ(face->emotionManagers().size(), 1u);
    EXPECT_EQ(face->emotionManagers()[0], mine);
}

TEST_F(SendingTest, AScreenThatGoesTakesItsPickerAlong) {
    auto below = std::make_shared<ui::ViewController>();
    navi = std::make_shared<ui::NavigationController>(below);
    navi->setNavigationBarHidden(true, false);
    window->setRootViewController(navi);
    window->makeKeyAndVisible();
    auto screen = std::make_shared<SendingScreen>("bob", im::ImConversationType::Chat);
    navi->pushViewController(screen, false);
    runUntilIdle();
    // The offset is set after the push, once the view exists, as open does.
    screen->backView()->setContentOffset({320, 0});
    tapMore(*screen, &ParleChatBarMoreView::photoButton);
    std::weak_ptr<media::ImagePickerController> picker = screen->imagePicker();
    ASSERT_EQ(navi->presentedViewController(), picker.lock());

    // The navigation controller drops the screen, and the test then drops its own reference, so
    // nothing else holds the screen.
    navi->popViewControllerAnimated(false);
    screen.reset();
    runUntilIdle();
    EXPECT_EQ(navi->presentedViewController(), nullptr);
    EXPECT_TRUE(picker.expired()) << "dropped with the screen";
}

}  // namespace
}  // namespace dravo
