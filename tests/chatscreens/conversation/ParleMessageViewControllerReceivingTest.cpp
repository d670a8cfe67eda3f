// The conversation screen taking in what the IM service reports: messages,
// offline batches, send results, refusals, receipts, transfers; the read acks
// it owes; attachments it fetches; taps that open, play or resend a message;
// the long-press copy and delete menu. Alice has the screen, Bob writes from
// his own client, both on the loopback service and its file store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ReceivingTestSupport.h"
#include "chat-kit/bubbles/ParleBubbleView.h"
#include "chat-kit/cells/ParleMessageCell.h"
#include "chat-kit/device/PKCDDeviceManager.h"
#include "chat-kit/models/ParleMessageModel.h"
#include "chat-screens/categories/HUD.h"
#include "chat-screens/location/ParleLocationViewController.h"
#include "chatkit/voice/VoiceFiles.h"
#include "foundation/Paths.h"
#include "im/ImCodec.h"
#include "im/ImConversation.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"
#include "media/AudioSession.h"
#include "media/Device.h"
#include "media/MoviePlayerViewController.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Image.h"
#include "ui/MenuController.h"
#include "ui/PhotoBrowser.h"

namespace dravo::test {
namespace {

using im::ImAttachmentState;
using im::ImMessageBodyType;

// Tests the conversation screen's receiving side through the Receiving fixture, which sits on
// ConversationOnLoopback. Its helpers file Bob's messages straight into Alice's store, build
// picture, voice and attachment bodies, and drive taps, long presses and menu items on the screen.
// The screen's answering subclass records what its delegate was told and what its data source
// answered. Most tests open a screen, feed it a message through the peer's client, the store or a
// direct call, and run the queues until idle. They then check rows, acks, reloads, hints and
// presented controllers. kForeign is a host outside the loopback file store, used for peer URLs
// that the history load does not fetch on its own.
constexpr const char* kForeign = "http://pictures.example.test/";

// The fixture adds message builders and screen probes. Each helper works on the screen it is
// passed, and serial is the only state of its own that the fixture keeps.
class Receiving : public ConversationOnLoopback {
protected:
    // A message Bob wrote, filed in Alice's store as the client files what arrives.
    std::shared_ptr<im::ImMessage> filed(im::ImMessageBody::Fields body, long long ms = 0,
                                         const std::string& chatter = kPeer) {
        im::ImMessage::Record r;
        // Ids run f1, f2 and so on in filing order, so a test can file many messages without two
        // sharing an id.
        r.messageId = "f" + std::to_string(++serial);
        r.from = chatter;
        r.to = kMe;
        r.conversationChatter = chatter;
        // With ms left at 0, the timestamp is 100 seconds before 1'700'000'000'000 plus the
        // serial, so messages filed one after another sort in that order. The third filed gets
        // 1'699'999'900'003. An explicit timestamp of 0 cannot be asked for, since 0 means "use
        // the default".
        r.timestamp = ms ? ms : 1'700'000'000'000LL - 100'000 + serial;
        r.deliveryState = im::ImDeliveryState::Delivered;
        auto m = std::make_shared<im::ImMessage>(r, im::ImMessage::Bodies{std::make_shared<im::ImMessageBody>(body)});
        // EXPECT rather than ASSERT: a failed insert is reported, but the message is still
        // returned so the caller can go on.
        EXPECT_TRUE(manager().insertMessage(m));
        return m;
    }
    static im::ImMessageBody::Fields textBody(const std::string& text) {
        // Only the text is set; every other field keeps the default of Fields.
        im::ImMessageBody::Fields f;
        f.text = text;
        return f;
    }
    // A picture file in the test's Library folder.
    static std::string pictureFile(const std::string& name) {
        // An 8×8 solid-colour PNG. Writing it under the same name again overwrites the earlier
        // file, which the looped tests rely on when they call this once per case.
        auto image = ui::Image::imageWithColor(ui::Color::colorWithRed(1, 0, 0, 1), {8, 8});
        const std::string path = fnd::paths::join(fnd::paths::library(), name);
        fnd::files::write(path, *ui::ImagePNGRepresentation(*image));
        return path;
    }
    // A one-second voice message's AMR file, with no WAV copy beside it.
    static std::string voiceFile(const std::string& name) {
        const std::string folder = fnd::paths::join(fnd::paths::library(), "voices");
        // The second argument asks for intermediate folders too, so the first call also makes the
        // voices folder.
        fnd::files::createDirectory(folder, true);
        const std::string wav = fnd::paths::join(folder, name + ".wav");
        voice::writeBytes(wav, voice::wavBytes(voice::sine(8000)));
        const std::string amr = fnd::paths::join(folder, name + ".amr");
        // The AMR conversion must succeed, or no voice test that uses this file means anything.
        EXPECT_TRUE(PKCDDeviceManager::convertWAV(wav, amr));
        // The WAV is deleted so that only the AMR stays in the folder, and whatever plays the
        // message has to start from it.
        fnd::files::remove(wav);
        return amr;
    }
    // The thumbnail state defaults to Succeeded. In the picture test, a Succeeded thumbnail with a
    // full image that is not yet there is the case that shows the "fetching" HUD and downloads the
    // full image.
    static im::ImMessageBody::Fields attachment(ImMessageBodyType type, std::string local, ImAttachmentState state,
                                                ImAttachmentState thumbState = ImAttachmentState::Succeeded) {
        im::ImMessageBody::Fields f;
        f.type = type;
        f.localPath = std::move(local);
        f.displayName = "x";
        f.attachmentState = state;
        f.thumbnailState = thumbState;
        return f;
    }

    // The helper finds the row by the message's position in rows(). It returns null when the id is
    // not shown, or when the table yields no ParleMessageCell for that row.
    std::shared_ptr<ParleMessageCell> cellOf(const std::shared_ptr<AnsweringScreen>& screen, const std::string& id) {
        auto table = screen->tableView();
        auto r = rows(*screen);
        auto at = std::find(r.begin(), r.end(), id);
        if (at == r.end()) return nullptr;
        return std::dynamic_pointer_cast<ParleMessageCell>(
            table->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(at - r.begin(), 0)));
    }
    // The tap goes straight to messageCellSelected with the row's model, skipping the cell's own
    // touch handling. A failed ASSERT returns only from this helper, so the caller's later checks
    // still run and fail on their own.
    void tapBubble(const std::shared_ptr<AnsweringScreen>& screen, const std::string& id) {
        auto model = modelOf(*screen, id);
        ASSERT_TRUE(model) << id;
        screen->messageCellSelected(model);
    }
    // The press lands at the centre of the row's rect in table coordinates. The result is whether
    // the recognizer took the press, not whether a menu appeared.
    bool longPressRow(const std::shared_ptr<AnsweringScreen>& screen, long row) {
        auto table = screen->tableView();
        const ui::Rect rect = table->rectForRowAtIndexPath(ui::IndexPath::indexPathForRow(row, 0));
        return longPress(screen->longPressRecognizer(), {rect.midX(), rect.midY()});
    }
    // The menu controller is shared process-wide, so its items and visibility carry over from one
    // press to the next unless a test resets them.
    static std::vector<std::string> menuTitles() {
        std::vector<std::string> out;
        for (const auto& item : ui::MenuController::sharedMenuController().menuItems()) out.push_back(item.title);
        return out;
    }
    // The helper counts stanzas Alice sent that contain an acked element. A stanza adds one
    // however many such elements it holds.
    std::size_t acksFromMe() {
        std::size_t n = 0;
        for (const auto& x : service->receivedFrom(kMe)) n += x.find("<acked") != std::string::npos;
        return n;
    }
    // Pictures and movies are presented on the navigation controller, so this asks it rather than
    // the screen.
    std::shared_ptr<ui::ViewController> presented() const { return navigation->presentedViewController(); }
    // Alice's text, on the screen before it goes out (as the sending side shows it).
    std::shared_ptr<im::ImMessage> shownThenSent(const std::shared_ptr<AnsweringScreen>& screen, const std::string& text) {
        auto m = im::ImMessage::create(kPeer, {im::ImMessageBody::text(text)});
        m->setFrom(kMe);
        screen->addMessageToDataSource(m);
        runUntilIdle();
        EXPECT_EQ(rows(*screen).back(), m->messageId());
        manager().sendMessage(m);
        return m;
    }
    // A filed message shown as it arrives, past the attachment checks of a history load.
    void arrives(const std::shared_ptr<AnsweringScreen>& screen, const std::shared_ptr<im::ImMessage>& message) {
        screen->addMessageToDataSource(message);
        runUntilIdle();
        ASSERT_EQ(rows(*screen).back(), message->messageId());
    }

    // gtest builds a fresh fixture for each test, so the count starts at 0 in every test. Besides
    // ids and timestamps, it also names the separate chats in the delete test.
    int serial = 0;
};

TEST_F(Receiving, TheReadAckRule) {
    auto screen = open();
    auto& app = ui::Application::sharedApplication();
    // Each case describes one message and the screen's state, together with the read flag passed
    // in and whether an ack is expected.
    struct Case {
        const char* what;
        im::ImMessageType type;
        bool own;
        bool acked;
        bool background;
        bool shown;
        ImMessageBodyType body;
        bool read;
        bool ack;
    };
    using T = im::ImMessageType;
    using B = ImMessageBodyType;
    // The read flag matters only for pictures, videos and voice: these ack only when read is true
    // ("image unread" gives no ack, "image read" gives one). Text, location and file messages ack
    // either way. Group, chatroom, own, already acked, background and hidden cases never ack.
    const Case cases[] = {
        {"a peer's text", T::Chat, false, false, false, true, B::Text, false, true},
        {"group", T::GroupChat, false, false, false, true, B::Text, true, false},
        {"chatroom", T::ChatRoom, false, false, false, true, B::Text, true, false},
        {"own", T::Chat, true, false, false, true, B::Text, true, false},
        {"acked already", T::Chat, false, true, false, true, B::Text, true, false},
        {"in the background", T::Chat, false, false, true, true, B::Text, true, false},
        {"screen hidden", T::Chat, false, false, false, false, B::Text, true, false},
        {"image unread", T::Chat, false, false, false, true, B::Image, false, false},
        {"image read", T::Chat, false, false, false, true, B::Image, true, true},
        {"video unread", T::Chat, false, false, false, true, B::Video, false, false},
        {"video read", T::Chat, false, false, false, true, B::Video, true, true},
        {"voice unread", T::Chat, false, false, false, true, B::Voice, false, false},
        {"voice read", T::Chat, false, false, false, true, B::Voice, true, true},
        {"location unread", T::Chat, false, false, false, true, B::Location, false, true},
        {"location read", T::Chat, false, false, false, true, B::Location, true, true},
        {"file unread", T::Chat, false, false, false, true, B::File, false, true},
        {"file read", T::Chat, false, false, false, true, B::File, true, true},
        {"text read", T::Chat, false, false, false, true, B::Text, true, true},
    };
    for (const auto& c : cases) {
        im::ImMessage::Record r;
        r.messageId = c.what;
        r.from = c.own ? kMe : kPeer;
        r.to = c.own ? kPeer : kMe;
        r.messageType = c.type;
        r.isReadAcked = c.acked;
        im::ImMessageBody::Fields f;
        f.type = c.body;
        im::ImMessage message(r, {std::make_shared<im::ImMessageBody>(f)});
        // Background and visibility are set per case and put back to active and shown after the
        // check, so each case starts from the same state.
        if (c.background) app.enterBackground();
        screen->setIsViewDidAppear(c.shown);
        // The qualified call skips the answering subclass's override and tests the base rule
        // alone, without the data source's answer.
        EXPECT_EQ(screen->ParleMessageViewController::shouldSendHasReadAckForMessage(message, c.read), c.ack) << c.what;
        app.becomeActive();
        screen->setIsViewDidAppear(true);
    }
    // Inactive (a call, the notification centre pulled down) is not the background.
    app.resignActive();
    im::ImMessage::Record r;
    r.from = kPeer;
    im::ImMessage text(r, {im::ImMessageBody::text("在吗")});
    EXPECT_TRUE(screen->ParleMessageViewController::shouldSendHasReadAckForMessage(text, false));
}

TEST_F(Receiving, TheDataSourceDecidesAcksWhenItAnswers) {
    auto screen = open();
    runUntilIdle();
    struct Case {
        // nullopt means the data source gives no answer, so the screen's own rule decides.
        std::optional<bool> answer;
        ImMessageBodyType body;
        bool isRead;
        bool acked;
    };
    // A given answer wins over the rule: true acks an unread image, and false withholds the ack
    // from a read text. With no answer the rule applies: unread image no, read image yes, unread
    // text yes.
    const Case cases[] = {
        {true, ImMessageBodyType::Image, false, true},
        {false, ImMessageBodyType::Text, true, false},
        {std::nullopt, ImMessageBodyType::Image, false, false},
        {std::nullopt, ImMessageBodyType::Image, true, true},
        {std::nullopt, ImMessageBodyType::Text, false, true},
    };
    for (const auto& c : cases) {
        im::ImMessageBody::Fields f;
        f.type = c.body;
        auto m = filed(f);
        // The answer and the recorded questions are reset per case, so each case sees only its own
        // ask.
        screen->ackAnswer = c.answer;
        screen->ackAskedWith.clear();
        const std::size_t before = acksFromMe();
        screen->sendHasReadResponseForMessages({m}, c.isRead);
        // The ack is decided and sent on the message queue, so nothing has changed before
        // runUntilIdle.
        EXPECT_FALSE(m->isReadAcked()) << "acks go out on the message queue";
        runUntilIdle();
        EXPECT_EQ(m->isReadAcked(), c.acked) << static_cast<long>(c.body) << " " << c.isRead;
        EXPECT_EQ(acksFromMe(), before + (c.acked ? 1 : 0));
        // Whatever isRead was passed, the data source is asked with false, once per message.
        EXPECT_EQ(screen->ackAskedWith, std::vector<bool>{false}) << "the data source is asked with read NO";
    }
}

TEST_F(Receiving, APeersMessageShowsAtTheBottomAndTextIsAckedAtOnce) {
    auto screen = open();
    auto text = peerWrites(im::ImMessageBody::text("合同收到了吗？"));
    ASSERT_FALSE(rows(*screen).empty());
    EXPECT_EQ(rows(*screen).back(), text->messageId());
    // The ack reaches Bob's client and names the message he sent, which the next line checks.
    ASSERT_EQ(peer.delegate->readAcks.size(), 1u) << "Bob hears that Alice read it";
    EXPECT_EQ(peer.delegate->readAcks[0].chatId, text->messageId());
    // Shown while the screen is visible, the text is marked read, so the chat's unread count is 0.
    EXPECT_EQ(manager().conversationForChatter(kPeer, im::ImConversationType::Chat)->unreadMessagesCount(), 0);

    // A picture is not read by arriving: no ack until it is opened; it still counts as seen.
    auto picture = peerWrites(im::ImMessageBody::image(*ui::ImagePNGRepresentation(*ui::Image::imageWithColor(
                                                           ui::Color::colorWithRed(0, 0, 1, 1), {4, 4})),
                                                       {4, 4}, "p.png"));
    EXPECT_EQ(rows(*screen).back(), picture->messageId());
    // Still one ack: the picture was marked read (the count stays 0), but it is not acked until it
    // is opened.
    EXPECT_EQ(peer.delegate->readAcks.size(), 1u);
    EXPECT_EQ(manager().conversationForChatter(kPeer, im::ImConversationType::Chat)->unreadMessagesCount(), 0);

    // Hidden, the screen neither acks nor marks read, unless the data source says they count as read.
    screen->setIsViewDidAppear(false);
    auto unseen = peerWrites(im::ImMessageBody::text("还在吗？"));
    EXPECT_EQ(rows(*screen).back(), unseen->messageId());
    EXPECT_EQ(peer.delegate->readAcks.size(), 1u);
    // Hidden, the screen still adds the row, but the message stays unread and unacked.
    EXPECT_EQ(manager().conversationForChatter(kPeer, im::ImConversationType::Chat)->unreadMessagesCount(), 1);
    // The data source now says hidden arrivals count as read.
    screen->markAsRead = true;
    peerWrites(im::ImMessageBody::text("看到请回复"));
    // The count stays 1: the earlier unseen message is still unread, and only the new one was
    // marked.
    EXPECT_EQ(manager().conversationForChatter(kPeer, im::ImConversationType::Chat)->unreadMessagesCount(), 1)
        << "only the new message was marked";
}

// A peer's picture whose size no picture can have once made its row infinitely
// tall: every later row lay at y = inf and could never be shown.
TEST_F(Receiving, APictureOfNoPossibleSizeLeavesTheRowsAfterItInView) {
    auto screen = open();
    // The sizes are negative, about -1e308, or given as the strings "nan" and "inf", none of which
    // a real picture can have.
    for (const char* size : {R"({"width":-1,"height":-1e308})", R"({"width":-1e308,"height":-1})",
                             R"({"width":"nan","height":"inf"})"}) {
        // The stanza is built by hand and injected to Alice, so the size reaches the client
        // exactly as written, with no sending client checking it.
        im::ImStanza s("message");
        s.attr("type", "chat")
            .attr("from", im::ImCodec::userAddress(imtest::testAddressing(), kPeer) + "/phone")
            .attr("to", im::ImCodec::userAddress(imtest::testAddressing(), kMe))
            .attr("id", std::string("hostile-") + size);
        // The body is JSON with one img body whose URL is on kForeign, so opening the screen does
        // not go to fetch it.
        s.add(im::ImStanza("body").text(std::string(R"({"from":"bob","to":"alice","bodies":[{"type":"img","url":")") +
                                        kForeign + R"(p.png","size":)" + size + "}]}"));
        service->inject(kMe, s.toXML());
        runUntilIdle();
    }
    auto later = peerWrites(im::ImMessageBody::text("后来的消息"));
    ASSERT_EQ(rows(*screen).back(), later->messageId());
    // At least five rows: the three pictures, the later text and at least one time row.
    ASSERT_GE(rows(*screen).size(), 5u) << "the three pictures are kept and shown";

    auto table = screen->tableView();
    // Layout is forced so that the content size and offset reflect every row's measured height
    // before they are checked.
    table->layoutIfNeeded();
    EXPECT_TRUE(std::isfinite(table->contentSize().height));
    // Four short rows fit well under 2000 points, so a height above that would mean a picture row
    // took a size it should not have.
    EXPECT_LT(table->contentSize().height, 2000);
    EXPECT_TRUE(std::isfinite(table->contentOffset().y));
    const long last = static_cast<long>(rows(*screen).size()) - 1;
    const ui::Rect rect = table->rectForRowAtIndexPath(ui::IndexPath::indexPathForRow(last, 0));
    EXPECT_TRUE(std::isfinite(rect.origin.y) && std::isfinite(rect.size.height));
    // The newest row is scrolled into view.
    EXPECT_LE(rect.origin.y, table->contentOffset().y + table->frame().height());
    EXPECT_GE(rect.maxY(), table->contentOffset().y);
}

TEST_F(Receiving, AMessageAddedAtTheEndMeasuresOnlyItsOwnRow) {
    // Twelve earlier messages, so the table already holds many rows when each new one is added.
    for (int i = 0; i < 12; ++i) filed(textBody("第" + std::to_string(i) + "条"));
    auto screen = open();
    screen->takeNotices = true;  // the send results reload nothing: what is left is the adding
    auto table = screen->tableView();
    // The table's row count matches the screen's data array from the start, so any later mismatch
    // comes from adding.
    ASSERT_EQ(table->numberOfRowsInSection(0), static_cast<long>(screen->dataArray().size()));

    struct Step {
        const char* what;
        std::function<std::shared_ptr<im::ImMessage>()> add;
    };
    const Step steps[] = {
        {"a text sent", [&] { return shownThenSent(screen, "您好"); }},
        {"the peer's answer", [&] { return peerWrites(im::ImMessageBody::text("收到")); }},
        {"another text sent", [&] { return shownThenSent(screen, "合同第三条"); }},
    };
    for (const auto& step : steps) {
        // measured records the id of each row the screen measures; it is cleared so only this
        // step's measuring shows.
        screen->measured.clear();
        auto message = step.add();
        // The id is taken now, before the confirmation can replace it, because the row was
        // measured under this id.
        const std::string shownAs = message->messageId();  // a sent message takes the server's id once confirmed
        runUntilIdle();
        // Exactly one row was measured: the new one, and no earlier row again.
        EXPECT_EQ(screen->measured, std::vector<std::string>{shownAs}) << step.what;
        EXPECT_EQ(rows(*screen).back(), message->messageId()) << step.what;
        // The table holds every row, the new one last and in view.
        const long last = static_cast<long>(screen->dataArray().size()) - 1;
        ASSERT_EQ(table->numberOfRowsInSection(0), last + 1) << step.what;
        const ui::Rect rect = table->rectForRowAtIndexPath(ui::IndexPath::indexPathForRow(last, 0));
        // The new row's bottom is the content's bottom, so it is the last row and nothing follows
        // it.
        EXPECT_EQ(rect.maxY(), table->contentSize().height) << step.what;
        // A cell exists for the last row, which the step names as being in view.
        EXPECT_TRUE(table->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(last, 0))) << step.what << ": in view";
    }
}

TEST_F(Receiving, GroupMessagesShowButAreNeverAcked) {
    // The screen is opened on the group chat, and the peer sends with type GroupChat to the group,
    // as a group message comes in.
    auto screen = open(kGroup, im::ImConversationType::GroupChat);
    auto m = im::ImMessage::create(kGroup, {im::ImMessageBody::text("大家好")});
    m->setMessageType(im::ImMessageType::GroupChat);
    peer->sendMessage(m);
    runUntilIdle();
    ASSERT_FALSE(rows(*screen).empty());
    EXPECT_EQ(rows(*screen).back(), m->messageId());
    // The row was added, yet Alice sent no ack stanza at all.
    EXPECT_EQ(acksFromMe(), 0u);
}

TEST_F(Receiving, AnotherConversationsNewsChangesNothing) {
    // The screen is on Carol's chat, while everything below belongs to Bob's.
    auto screen = open("carol");
    const long reloads = screen->tableView()->reloadDataCount();
    peerWrites(im::ImMessageBody::text("找错人了"));
    auto cmd = im::ImMessage::create(kMe, {im::ImMessageBody::command("ping")});
    peer->sendMessage(cmd);
    runUntilIdle();
    auto theirs = manager().conversationForChatter(kPeer, im::ImConversationType::Chat)->latestMessage();
    ASSERT_TRUE(theirs);
    // Each callback below is handed Bob's message or command, which this screen does not show.
    screen->didSendMessage(theirs, std::nullopt);
    screen->didReceiveMessageId(theirs->messageId(), kPeer, im::ImError(im::ImErrorCode::ForbiddenWords));
    screen->didReceiveHasReadResponse({theirs->messageId(), kPeer, kMe});
    screen->setProgress(0.5f, theirs, theirs->bodies()[0]);
    screen->didReceiveCmdMessage(cmd);
    runUntilIdle();
    // No rows, acks, delegate notices, reloads or hints came from any of them.
    EXPECT_TRUE(rows(*screen).empty());
    EXPECT_EQ(acksFromMe(), 0u);
    EXPECT_TRUE(screen->told.empty());
    EXPECT_EQ(screen->tableView()->reloadDataCount(), reloads);
    EXPECT_EQ(hint(), "");
    // Bob's message stays unread: a screen for another chat does not mark it.
    EXPECT_EQ(manager().conversationForChatter(kPeer, im::ImConversationType::Chat)->unreadMessagesCount(), 1);
}

TEST_F(Receiving, ACommandMessageOfThisConversationShowsAHintAndNoRow) {
    auto screen = open();
    peer->sendMessage(im::ImMessage::create(kMe, {im::ImMessageBody::command("refresh")}));
    runUntilIdle();
    // The command shows a hint and adds no row.
    EXPECT_EQ(hint(), "收到命令消息");
    EXPECT_TRUE(rows(*screen).empty());
}

TEST_F(Receiving, AnOfflineBatchRebuildsTheWindowGrownByItsSize) {
    for (int i = 0; i < 3; ++i) filed(textBody("早" + std::to_string(i)));
    imtest::Client carol = signedIn("carol");
    auto screen = open();
    // The three filed messages are in the source before the batch comes.
    ASSERT_EQ(screen->messsagesSource().size(), 3u);
    const long long latest = screen->conversation()->latestMessage()->timestamp();
    // Only loads caused by the batch are recorded from here on.
    screen->loads.clear();

    // Carol writes twice while Alice's connection is down; both come as one batch when it is back.
    service->dropStream(kMe);
    carol->sendMessage(im::ImMessage::create(kMe, {im::ImMessageBody::text("一")}));
    carol->sendMessage(im::ImMessage::create(kMe, {im::ImMessageBody::text("二")}));
    runUntilIdle();
    service->restoreStream(kMe);
    runUntilIdle();
    // One load, even though the batch holds only Carol's messages.
    ASSERT_EQ(screen->loads.size(), 1u) << "the batch is for Carol's chat, yet this one is rebuilt";
    // The load starts just after the latest shown message's timestamp, so that message is included
    // in the reload.
    EXPECT_EQ(screen->loads[0].before, latest + 1);
    // 5 is the 3 messages shown grown by the batch's 2.
    EXPECT_EQ(screen->loads[0].count, 5);
    // Still 3, since Carol's messages belong to another conversation.
    ASSERT_EQ(screen->messsagesSource().size(), 3u);
    std::vector<std::string> ids;
    for (const auto& m : screen->messsagesSource()) ids.push_back(m->messageId());
    // The rows match the source's ids in order.
    EXPECT_EQ(rows(*screen), ids) << "the rows were put in place, not added above; the time tag was kept";
}

TEST_F(Receiving, SendResultsGoToTheDelegateOrReloadTheSentRow) {
    for (int i = 0; i < 4; ++i) filed(textBody("第" + std::to_string(i) + "条"));
    struct Case {
        bool fails;
        bool delegateTakes;
    };
    // Every pairing of failure and delegate handling is tried, each on a fresh screen.
    for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        auto screen = open();
        screen->takeNotices = c.delegateTakes;
        // With confirmations withheld, the send gets no confirmation and ends as failed.
        service->setWithholdConfirmations(c.fails);
        auto m = shownThenSent(screen, "您好");
        auto table = screen->tableView();
        const long reloads = table->reloadDataCount();
        const std::size_t rowsReloaded = table->reloadedRows().size();
        // The sent row's index path is taken before the result, while it is the last row.
        const auto sentRow = ui::IndexPath::indexPathForRow(static_cast<long>(rows(*screen).size()) - 1, 0);
        // What every row shows before the result: its place, and the model of its cell when in view.
        auto shown = [&] {
            std::vector<std::pair<ui::Rect, std::shared_ptr<IMessageModel>>> out;
            for (long row = 0; row < table->numberOfRowsInSection(0); ++row) {
                const auto path = ui::IndexPath::indexPathForRow(row, 0);
                auto cell = std::dynamic_pointer_cast<ParleMessageCell>(table->cellForRowAtIndexPath(path));
                out.emplace_back(table->rectForRowAtIndexPath(path), cell ? cell->model() : nullptr);
            }
            return out;
        };
        const auto before = shown();
        // At least three rows are in view, so the comparison covers more than the sent row.
        ASSERT_GE(table->indexPathsForVisibleRows().size(), 3u) << "rows in view besides the sent one";
        runUntilIdle();
        // Unconfirmed, the client sends once more, then gives up.
        if (c.fails) advance(2 * im::ImChatManager::kConfirmationWait + 1);
        const std::string id = m->messageId();
        // The failure notice carries the message id and the error code the client reports when it
        // gives up.
        const std::string told = c.fails ? "failed " + id + " 1004" : "sent " + id;
        EXPECT_EQ(screen->told, std::vector<std::string>{told}) << "the delegate is asked either way";
        // In these tests messageStatus is 2 for a confirmed send and 3 for a failed one.
        EXPECT_EQ(modelOf(*screen, id)->messageStatus(), c.fails ? 3 : 2);
        // Not taken, the sent row alone is reloaded: the others show what they showed, where they were.
        EXPECT_EQ(table->reloadDataCount(), reloads) << c.fails << c.delegateTakes;
        // Taken by the delegate, no row is reloaded; otherwise the sent row alone is.
        EXPECT_EQ(table->reloadedRows().size() - rowsReloaded, c.delegateTakes ? 0u : 1u) << c.fails << c.delegateTakes;
        if (!c.delegateTakes) {
            EXPECT_EQ(table->reloadedRows().back(), sentRow);
        }
        EXPECT_EQ(shown(), before) << c.fails << c.delegateTakes;
        // When the delegate takes the notice, the cell is not redrawn, so its spinner and button
        // are not checked.
        if (c.delegateTakes) continue;
        auto cell = std::dynamic_pointer_cast<ParleMessageCell>(table->cellForRowAtIndexPath(sentRow));
        ASSERT_TRUE(cell);
        EXPECT_FALSE(cell->activity()->isAnimating()) << c.fails;
        // The status button shows only for a failure: hidden after success, visible after failure.
        EXPECT_EQ(cell->statusButton()->isHidden(), !c.fails) << "a failed text offers to send again";
    }
}

TEST_F(Receiving, ARefusedMessageShowsFailedAndForbiddenWordsGiveAHint) {
    struct Case {
        long xmppCode;
        bool delegateTakes;
        const char* hint;
    };
    // A refusal with code 408 gives the forbidden-words hint unless the delegate takes the notice.
    // Code 406 fails the message with no hint.
    const Case cases[] = {{408, false, "消息包含敏感词，发送失败"}, {408, true, ""}, {406, false, ""}};
    for (const auto& c : cases) {
        auto screen = open();
        screen->takeNotices = c.delegateTakes;
        // The service refuses the next message Alice sends with the given code.
        service->refuseNextMessage(c.xmppCode);
        auto m = shownThenSent(screen, "敏感词");
        runUntilIdle();
        const auto model = modelOf(*screen, m->messageId());
        ASSERT_TRUE(model);
        // Any refusal leaves the message failed (status 3).
        EXPECT_EQ(model->messageStatus(), 3) << c.xmppCode;
        EXPECT_EQ(hint(), c.hint) << c.xmppCode << c.delegateTakes;
        const auto& reloaded = screen->tableView()->reloadedRows();
        const bool rowReloaded =
            std::find(reloaded.begin(), reloaded.end(),
                      ui::IndexPath::indexPathForRow(static_cast<long>(rows(*screen).size()) - 1, 0)) != reloaded.end();
        // The failed row is reloaded unless the delegate takes the notice.
        EXPECT_EQ(rowReloaded, !c.delegateTakes);
        EXPECT_EQ(screen->told.size(), 1u) << "the delegate is asked first";
        advance(3);  // the hint goes
    }
    // The answer's offset: 50 above the input bar's top, as the bar is 46 high.
    auto screen = open();
    service->refuseNextMessage(408);
    shownThenSent(screen, "敏感词");
    runUntilIdle();
    // The HUD is looked up on the window, not on the screen's view.
    auto hud = Wispbox::HUDForView(window);
    ASSERT_TRUE(hud);
    // The expected offset is kHintYOffset + 50 - 46, that is kHintYOffset + 4.
    EXPECT_EQ(hud->yOffset(), HUD::kHintYOffset + 50 - 46);
}

TEST_F(Receiving, ReceiptsMarkTheRowOnlyForAMessageShown) {
    for (bool takes : {false, true}) {
        auto screen = open();
        screen->takeNotices = takes;
        auto m = shownThenSent(screen, "请查收");
        runUntilIdle();
        screen->told.clear();
        const long reloads = screen->tableView()->reloadDataCount();

        // A receipt for a message not on the screen.
        screen->didReceiveHasReadResponse({"nothing-like-it", kPeer, kMe});
        EXPECT_TRUE(screen->told.empty());
        EXPECT_EQ(screen->tableView()->reloadDataCount(), reloads);

        // Bob reads it.
        ASSERT_FALSE(peer.delegate->received.empty());
        // Bob acks the last message he received, which is Alice's text.
        peer->sendReadAckForMessage(peer.delegate->received.back());
        runUntilIdle();
        // The delegate hears of the read whether it takes the notice or not.
        EXPECT_EQ(screen->told, std::vector<std::string>{"read " + m->messageId()});
        EXPECT_TRUE(modelOf(*screen, m->messageId())->message()->isReadAcked());
        // A receipt that is not taken reloads the whole table once, not a single row as a send
        // result does.
        EXPECT_EQ(screen->tableView()->reloadDataCount(), reloads + (takes ? 0 : 1));
    }
}

TEST_F(Receiving, ProgressIsKeptInTheModelWithoutAReload) {
    auto screen = open();
    auto m = peerWrites(im::ImMessageBody::text("文件"));
    const long reloads = screen->tableView()->reloadDataCount();
    const std::size_t rowReloads = screen->tableView()->reloadedRows().size();
    // The progress call is made directly, for the message and its first body.
    screen->setProgress(0.25f, m, m->bodies()[0]);
    EXPECT_FLOAT_EQ(modelOf(*screen, m->messageId())->progress(), 0.25f);
    // The delegate is told the progress as a whole percentage: 0.25 is reported as 25.
    EXPECT_EQ(screen->told, std::vector<std::string>{"progress " + m->messageId() + " 25"});
    // The model holds the value while the table is left alone, with no full reload and no row
    // reloads.
    EXPECT_EQ(screen->tableView()->reloadDataCount(), reloads);
    EXPECT_EQ(screen->tableView()->reloadedRows().size(), rowReloads);
}

// The store's attachments come without a tap; a peer's URL anywhere else
// (another host, the local network) waits for one.
TEST_F(Receiving, AHistoryLoadFetchesMissingThumbnailsAndVoiceFilesOfTheStore) {
    // keep stores the data in the loopback file store and returns the url and secret a body needs
    // to fetch it.
    const auto thumb = fileStore->keep(fnd::Data::fromString("thumb"), "thumb.png");
    const auto voiceFile = fileStore->keep(fnd::Data::fromString("amr"), "voice.amr");
    // A URL on the file store under which nothing is kept, so fetching it fails.
    const std::string gone = std::string(kFileStore) + "/parle/client/chatfiles/gone";
    // The foreign host does hold these files. The check below shows the load still leaves them
    // alone.
    fileStore->putForeign(std::string(kForeign) + "thumb.png", fnd::Data::fromString("thumb"));
    fileStore->putForeign(std::string(kForeign) + "voice.amr", fnd::Data::fromString("amr"));
    auto image = attachment(ImMessageBodyType::Image, "", ImAttachmentState::NotStarted, ImAttachmentState::NotStarted);
    image.thumbnailRemotePath = thumb.url;
    image.thumbnailSecret = thumb.secret;
    // The video's thumbnail state is Failed, yet the load asks for it again because its URL is on
    // the store.
    auto lost = attachment(ImMessageBodyType::Video, "", ImAttachmentState::NotStarted, ImAttachmentState::Failed);
    lost.thumbnailRemotePath = gone;
    auto voice = attachment(ImMessageBodyType::Voice, "", ImAttachmentState::NotStarted);
    voice.remotePath = voiceFile.url;
    voice.secret = voiceFile.secret;
    // The full image is already local and Succeeded, so its foreign thumbnail is not asked for.
    auto done = attachment(ImMessageBodyType::Image, pictureFile("done.png"), ImAttachmentState::Succeeded);
    done.thumbnailRemotePath = std::string(kForeign) + "done-thumb.png";
    auto foreignImage = attachment(ImMessageBodyType::Image, "", ImAttachmentState::NotStarted, ImAttachmentState::NotStarted);
    foreignImage.thumbnailRemotePath = std::string(kForeign) + "thumb.png";
    auto foreignVoice = attachment(ImMessageBodyType::Voice, "", ImAttachmentState::Failed);
    foreignVoice.remotePath = std::string(kForeign) + "voice.amr";
    auto imageMessage = filed(image);
    auto lostMessage = filed(lost);
    auto voiceMessage = filed(voice);
    auto doneMessage = filed(done);
    filed(foreignImage);
    filed(foreignVoice);

    // The screen is built by hand rather than through open(), so the history load can be stepped:
    // first the header refresh, then exactly one task from the message queue.
    auto screen = std::make_shared<AnsweringScreen>(kPeer, im::ImConversationType::Chat);
    screen->becomePartners();
    navigation = std::make_shared<ui::NavigationController>(screen);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    screen->tableViewDidTriggerHeaderRefresh();
    auto queue = screen->messageQueue();
    // runOne runs a single task and reports whether there was one. Here that task is the load that
    // adds the rows and checks the attachments.
    ASSERT_TRUE(fnd::VirtualTime::runOne(*queue));  // the load, its rows and the attachment checks
    runUntilIdle();

    std::vector<std::string> asked;
    for (const auto& request : fileStore->requests()) asked.push_back(request.url);
    // Exactly these three requests, in this order: the image thumbnail, the lost video thumbnail,
    // then the voice file. The done image and both foreign bodies were not fetched.
    EXPECT_EQ(asked, (std::vector<std::string>{thumb.url, gone, voiceFile.url}));
    auto shownImage = std::dynamic_pointer_cast<ParleMessageModel>(modelOf(*screen, imageMessage->messageId()));
    ASSERT_TRUE(shownImage);
    EXPECT_EQ(shownImage->message()->bodies()[0]->thumbnailDownloadStatus(), ImAttachmentState::Succeeded);
    const auto r = rows(*screen);
    const auto& reloaded = screen->tableView()->reloadedRows();
    const auto imageRow = ui::IndexPath::indexPathForRow(
        std::find(r.begin(), r.end(), imageMessage->messageId()) - r.begin(), 0);
    // The image's row is among the reloaded rows once its thumbnail arrived.
    EXPECT_NE(std::find(reloaded.begin(), reloaded.end(), imageRow), reloaded.end()) << "its row was redrawn";
    auto shownVoice = modelOf(*screen, voiceMessage->messageId());
    EXPECT_FALSE(shownVoice->fileLocalPath().empty()) << "the voice row was refreshed once its file came";
    // The failed fetch of the gone URL ends in the thumbnail-failure hint.
    EXPECT_EQ(hint(), "缩略图获取失败");
}

TEST_F(Receiving, TapsOpenPlayOrShowByKindUnlessTheDelegateTakesThem) {
    // There are three data-source answers: none, NO and YES.
    for (std::optional<bool> answer : {std::optional<bool>(), std::optional<bool>(false), std::optional<bool>(true)}) {
        // Fresh messages for each answer, so an ack seen comes from these taps.
        const std::string chatter = "k" + std::to_string(answer ? *answer : 2);
        auto picture = attachment(ImMessageBodyType::Image, pictureFile("p.png"), ImAttachmentState::Succeeded);
        auto video = attachment(ImMessageBodyType::Video, pictureFile("v.mp4"), ImAttachmentState::Succeeded);
        auto place = attachment(ImMessageBodyType::Location, "", ImAttachmentState::Succeeded);
        place.latitude = 39.9;
        place.longitude = 116.4;
        auto voice = attachment(ImMessageBodyType::Voice, voiceFile("v1"), ImAttachmentState::Succeeded);
        auto file = attachment(ImMessageBodyType::File, pictureFile("f.pdf"), ImAttachmentState::Succeeded);
        struct Kind {
            const char* name;
            std::shared_ptr<im::ImMessage> message;
            bool keepsScrollToBottom;
        };
        // Only a tapped text keeps scroll-to-bottom for when the screen appears again. The other
        // kinds clear it when the screen handles the tap itself.
        const Kind kinds[] = {
            {"text", filed(textBody("文字"), 0, chatter), true},   {"image", filed(picture, 0, chatter), false},
            {"video", filed(video, 0, chatter), false},            {"location", filed(place, 0, chatter), false},
            {"voice", filed(voice, 0, chatter), false},            {"file", filed(file, 0, chatter), false},
        };
        for (const auto& kind : kinds) {
            const std::string label = std::string(kind.name) + " answer " + (answer ? std::to_string(*answer) : "none");
            auto screen = open(chatter);
            screen->selectAnswer = answer;
            tapBubble(screen, kind.message->messageId());
            runUntilIdle();
            // The screen acts on the tap itself when the data source gives no answer or answers
            // NO. A YES means it took the tap.
            const bool routed = !answer.value_or(false);
            // The delegate is told of the selection whatever the answer.
            EXPECT_EQ(screen->told, std::vector<std::string>{"selected " + kind.message->messageId()}) << label;
            auto browser = std::dynamic_pointer_cast<ui::NavigationController>(presented());
            // Pictures open a navigation controller whose first view controller is a photo
            // browser.
            EXPECT_EQ(browser && std::dynamic_pointer_cast<ui::PhotoBrowser>(browser->viewControllers().front()),
                      routed && kind.name == std::string("image"))
                << label;
            EXPECT_EQ(std::dynamic_pointer_cast<media::MoviePlayerViewController>(presented()) != nullptr,
                      routed && kind.name == std::string("video"))
                << label;
            auto map = std::dynamic_pointer_cast<ParleLocationViewController>(navigation->topViewController());
            EXPECT_EQ(map != nullptr, routed && kind.name == std::string("location")) << label;
            if (map) {
                // The map opens to show the stored coordinate, not to pick a location to send.
                EXPECT_FALSE(map->isSendLocation());
                EXPECT_EQ(map->currentLocationCoordinate(), maps::LocationCoordinate2DMake(39.9, 116.4));
            }
            EXPECT_EQ(screen->isPlayingAudio(), routed && kind.name == std::string("voice")) << label;
            // A file tap gives only this hint; nothing opens.
            EXPECT_EQ(hint(), routed && kind.name == std::string("file") ? "Custom implementation!" : "") << label;
            // A taken tap leaves scroll-to-bottom set, as does a text tap. Any other kind the
            // screen opens clears it.
            EXPECT_EQ(screen->scrollToBottomWhenAppear(), !routed || kind.keepsScrollToBottom) << label;
            // Taken or opened, a picture, movie or voice message is now read; text was already.
            EXPECT_TRUE(modelOf(*screen, kind.message->messageId())->message()->isReadAcked()) << label;
            // Play, presentation and hint are cleared before the next kind, so they cannot leak
            // into its checks.
            PKCDDeviceManager::sharedInstance().stopPlaying();
            if (presented()) navigation->dismissViewControllerAnimated(false);
            advance(3);
        }
    }
}

TEST_F(Receiving, PicturesFetchWhatIsMissingBeforeTheyOpen) {
    // The full image on the foreign host is a real 6×6 PNG, so a browser can be shown once it
    // arrives.
    fileStore->putForeign(std::string(kForeign) + "big.png",
                          *ui::ImagePNGRepresentation(*ui::Image::imageWithColor(ui::Color::colorWithRed(0, 1, 0, 1), {6, 6})));
    fileStore->putForeign(std::string(kForeign) + "t.png", fnd::Data::fromString("t"));
    struct Case {
        const char* what;
        ImAttachmentState thumb;
        ImAttachmentState full;
        std::string local;
        std::string remote;
        std::string thumbRemote;
        bool browser;
        const char* hint;
        bool acked;
        // The model object is compared before and after the tap. A different object means the row
        // was rebuilt after a fetch.
        bool renewed;  // a fetch brought a file: the row has a fresh model
    };
    const std::string big = std::string(kForeign) + "big.png";
    const std::string missing = std::string(kForeign) + "missing.png";
    // In order: a failed thumbnail is fetched without opening; a thumbnail fetch that fails gives
    // a hint; a local full image opens and acks; an unreadable local file acks but opens nothing;
    // a missing full image is downloaded, then opens and acks; a failing download gives a hint and
    // no ack.
    const Case cases[] = {
        {"thumbnail to fetch", ImAttachmentState::Failed, ImAttachmentState::NotStarted, "", big,
         std::string(kForeign) + "t.png", false, "", false, true},
        {"thumbnail failing", ImAttachmentState::NotStarted, ImAttachmentState::NotStarted, "", big, missing, false,
         "缩略图获取失败", false, false},
        {"downloaded", ImAttachmentState::Succeeded, ImAttachmentState::Succeeded, pictureFile("here.png"), "", "", true,
         "", true, false},
        {"downloaded, file unreadable", ImAttachmentState::Succeeded, ImAttachmentState::Succeeded,
         fnd::paths::join(fnd::paths::library(), "nothing.png"), "", "", false, "", true, false},
        {"to download", ImAttachmentState::Succeeded, ImAttachmentState::NotStarted, "", big, "", true, "", true, true},
        {"download failing", ImAttachmentState::Succeeded, ImAttachmentState::Failed, "", missing, "", false,
         "大图获取失败", false, false},
    };
    for (const auto& c : cases) {
        auto body = attachment(ImMessageBodyType::Image, c.local, c.full, c.thumb);
        body.remotePath = c.remote;
        body.thumbnailRemotePath = c.thumbRemote;
        // The case's index gives chat names c0 to c5, so each case has a chat of its own.
        const std::string chatter = "c" + std::to_string(&c - cases);  // a chat of its own, nothing left from before
        auto screen = open(chatter);
        auto message = filed(body, 0, chatter);
        arrives(screen, message);
        const auto before = modelOf(*screen, message->messageId());
        tapBubble(screen, message->messageId());
        // The full image is downloaded only when the thumbnail is there and the full image is not.
        const bool downloads = c.thumb == ImAttachmentState::Succeeded && c.full != ImAttachmentState::Succeeded;
        auto hud = HUD::HUD(*screen);
        // The fetching HUD is up right after the tap, before the queues run, and only in the
        // downloading cases.
        EXPECT_EQ(hud && hud->labelText() == "正在获取大图...", downloads) << c.what;
        runUntilIdle();
        // One more second lets the HUD's fade finish before its alpha is read.
        advance(1);
        if (hud) {
            EXPECT_LT(hud->alpha(), 0.01) << c.what << ": the HUD goes with the answer";
        }
        auto browser = std::dynamic_pointer_cast<ui::NavigationController>(presented());
        EXPECT_EQ(browser != nullptr, c.browser) << c.what;
        EXPECT_EQ(hint(), c.hint) << c.what;
        auto shown = modelOf(*screen, message->messageId());
        EXPECT_EQ(shown->message()->isReadAcked(), c.acked) << c.what;
        // Only the two cases where a fetch brought a file (the thumbnail, then the full image)
        // replace the model.
        EXPECT_EQ(shown != before, c.renewed) << c.what;
        if (presented()) navigation->dismissViewControllerAnimated(false);
        advance(3);
    }
}

TEST_F(Receiving, VideosPlayOnceTheirFileIsHere) {
    fileStore->putForeign(std::string(kForeign) + "movie.mp4", fnd::Data::fromString("movie"));
    struct Case {
        const char* what;
        ImAttachmentState state;
        std::string local;
        std::string remote;
        bool plays;
        const char* hint;
    };
    const std::string here = pictureFile("here.mp4");
    const Case cases[] = {
        {"downloaded", ImAttachmentState::Succeeded, here, "", true, ""},
        {"downloaded without a file", ImAttachmentState::Succeeded, "", "", false, "视频获取失败"},
        {"received, not yet fetched", ImAttachmentState::NotStarted, "", std::string(kForeign) + "movie.mp4", true, ""},
        {"fetch failing", ImAttachmentState::Failed, "", std::string(kForeign) + "gone.mp4", false, "视频获取失败"},
    };
    for (const auto& c : cases) {
        auto body = attachment(ImMessageBodyType::Video, c.local, c.state);
        body.remotePath = c.remote;
        auto screen = open();
        auto message = filed(body);
        arrives(screen, message);
        tapBubble(screen, message->messageId());
        auto hud = HUD::HUD(*screen);
        // The fetching HUD shows exactly when the body has a remote path.
        EXPECT_EQ(hud && hud->labelText() == "正在获取视频...", !c.remote.empty()) << c.what;
        runUntilIdle();
        auto player = std::dynamic_pointer_cast<media::MoviePlayerViewController>(presented());
        ASSERT_EQ(player != nullptr, c.plays) << c.what;
        EXPECT_EQ(hint(), c.hint) << c.what;
        // Any video tap the screen handles clears scroll-to-bottom, whether or not the movie
        // plays.
        EXPECT_FALSE(screen->scrollToBottomWhenAppear());
        if (player) {
            const std::string path = modelOf(*screen, message->messageId())->message()->bodies()[0]->localPath();
            // The player opens the path from the shown model's body, which after a fetch is the
            // file just brought.
            EXPECT_EQ(player->moviePlayer()->contentURL(), fnd::URL::fileURLWithPath(path)) << c.what;
            EXPECT_EQ(player->moviePlayer()->movieSourceType(), media::MovieSourceType::File);
            // The player is prepared to play right after it is presented.
            EXPECT_TRUE(player->moviePlayer()->isPreparedToPlay());
            EXPECT_TRUE(modelOf(*screen, message->messageId())->message()->isReadAcked());
            navigation->dismissViewControllerAnimated(false);
        }
        advance(3);
    }
}

TEST_F(Receiving, VoiceMessagesPlayByTheirFilesState) {
    fileStore->putForeign(std::string(kForeign) + "again.amr", fnd::Data::fromString("amr"));
    auto& device = media::Device::currentDevice();
    struct Case {
        ImAttachmentState state;
        bool playing;       // right after the tap
        bool stillPlaying;  // once the queues ran, before any time passed
        const char* hint;
        bool fetches;
    };
    // While a download is running the tap only hints. A local file plays. A failed file hints and
    // fetches once more. With no file at all, play starts, fails, and its end stops it within the
    // same run of the queues.
    const Case cases[] = {
        {ImAttachmentState::Downloading, false, false, "正在获取语音，请稍后点击", false},
        {ImAttachmentState::Succeeded, true, true, "", false},
        {ImAttachmentState::Failed, false, false, "正在获取语音，请稍后点击", true},
        // No file yet: the play fails, and its end is run all the same.
        {ImAttachmentState::NotStarted, true, false, "", false},
    };
    for (const auto& c : cases) {
        // Only the Succeeded case has a real AMR file; the others have an empty local path.
        const std::string file = c.state == ImAttachmentState::Succeeded ? voiceFile("s1") : "";
        auto body = attachment(ImMessageBodyType::Voice, file, c.state);
        body.remotePath = std::string(kForeign) + "again.amr";
        auto screen = open();
        auto message = filed(body);
        arrives(screen, message);
        const std::size_t requests = fileStore->requests().size();
        tapBubble(screen, message->messageId());
        EXPECT_EQ(screen->isPlayingAudio(), c.playing) << static_cast<long>(c.state);
        // The proximity sensor is on exactly while a voice plays.
        EXPECT_EQ(device.isProximityMonitoringEnabled(), c.playing) << static_cast<long>(c.state);
        EXPECT_EQ(hint(), c.hint) << static_cast<long>(c.state);
        runUntilIdle();
        // A tap fetches only in the Failed case, adding one request to the store's list.
        EXPECT_EQ(fileStore->requests().size(), requests + (c.fetches ? 1 : 0)) << static_cast<long>(c.state);
        EXPECT_FALSE(screen->scrollToBottomWhenAppear());
        EXPECT_EQ(screen->isPlayingAudio(), c.stillPlaying) << static_cast<long>(c.state);
        EXPECT_EQ(device.isProximityMonitoringEnabled(), c.stillPlaying) << static_cast<long>(c.state);
        // After three seconds and the queues, no case is still playing.
        advance(3);
        runUntilIdle();
        EXPECT_FALSE(screen->isPlayingAudio());
    }
}

TEST_F(Receiving, AVoicePlaysToItsEndOrStopsWhenTappedAgain) {
    auto& device = media::Device::currentDevice();
    auto first = filed(attachment(ImMessageBodyType::Voice, voiceFile("a"), ImAttachmentState::Succeeded));
    auto second = filed(attachment(ImMessageBodyType::Voice, voiceFile("b"), ImAttachmentState::Succeeded));
    auto screen = open();
    const long reloads = screen->tableView()->reloadDataCount();
    tapBubble(screen, first->messageId());
    EXPECT_TRUE(screen->isPlayingAudio());
    EXPECT_TRUE(modelOf(*screen, first->messageId())->isMediaPlaying());
    EXPECT_TRUE(device.isProximityMonitoringEnabled());
    // Play start reloads the table so the row shows it playing.
    EXPECT_GT(screen->tableView()->reloadDataCount(), reloads) << "the row shows it playing";
    runUntilIdle();
    // Once the queues run, the played voice is acked.
    EXPECT_TRUE(modelOf(*screen, first->messageId())->message()->isReadAcked());

    // Another voice replaces it; the first play reports no end.
    tapBubble(screen, second->messageId());
    EXPECT_FALSE(modelOf(*screen, first->messageId())->isMediaPlaying());
    EXPECT_TRUE(modelOf(*screen, second->messageId())->isMediaPlaying());
    advance(0.5);
    // Half a second on, play goes on: stopping the first voice did not report an end that would
    // end the second one.
    EXPECT_TRUE(screen->isPlayingAudio());

    // Tapped again: it stops, and the sensor is let go.
    tapBubble(screen, second->messageId());
    EXPECT_FALSE(screen->isPlayingAudio());
    EXPECT_FALSE(modelOf(*screen, second->messageId())->isMediaPlaying());
    EXPECT_FALSE(device.isProximityMonitoringEnabled());
    advance(3);
    EXPECT_FALSE(screen->isPlayingAudio());

    // Played to its end.
    tapBubble(screen, first->messageId());
    EXPECT_TRUE(screen->isPlayingAudio());
    // A second and a half outlasts the one-second file, so play ends by itself.
    advance(1.5);
    runUntilIdle();
    EXPECT_FALSE(screen->isPlayingAudio());
    EXPECT_FALSE(modelOf(*screen, first->messageId())->isMediaPlaying());
    EXPECT_FALSE(device.isProximityMonitoringEnabled());
}

TEST_F(Receiving, NearTheEarPlaysOnTheEarpieceAwayOnTheSpeaker) {
    auto& device = media::Device::currentDevice();
    auto& session = media::AudioSession::sharedInstance();
    auto voice = filed(attachment(ImMessageBodyType::Voice, voiceFile("n"), ImAttachmentState::Succeeded));
    auto screen = open();
    tapBubble(screen, voice->messageId());
    ASSERT_TRUE(device.isProximityMonitoringEnabled());
    // Near the ear, the session switches to play-and-record, the category that plays on the
    // earpiece.
    device.simulateProximity(true);
    EXPECT_EQ(session.category(), media::AudioSessionCategoryPlayAndRecord);
    EXPECT_TRUE(session.isActive());
    // Away from the ear, the session switches to playback, the speaker. The session stays active
    // both times.
    device.simulateProximity(false);
    EXPECT_EQ(session.category(), media::AudioSessionCategoryPlayback);
    EXPECT_TRUE(session.isActive());
    EXPECT_FALSE(device.isProximityMonitoringEnabled()) << "away from the ear the sensor goes off";

    // A screen that keeps a voice model of its own keeps the sensor on.
    screen->setPlayingVoiceModel(modelOf(*screen, voice->messageId()));
    device.setProximityMonitoringEnabled(true);
    screen->proximitySensorChanged(false);
    EXPECT_TRUE(device.isProximityMonitoringEnabled());
}

TEST_F(Receiving, StoppingPlaybackLetsGoOfTheDevice) {
    auto voice = filed(attachment(ImMessageBodyType::Voice, voiceFile("st"), ImAttachmentState::Succeeded));
    auto screen = open();
    tapBubble(screen, voice->messageId());
    ASSERT_TRUE(PKCDDeviceManager::sharedInstance().isPlaying());
    // Passing true asks for the category change too. The checks show play stopped, the sensor off
    // and the device manager's delegate cleared.
    screen->stopAudioPlayingWithChangeCategory(true);
    EXPECT_FALSE(PKCDDeviceManager::sharedInstance().isPlaying());
    EXPECT_FALSE(media::Device::currentDevice().isProximityMonitoringEnabled());
    EXPECT_EQ(PKCDDeviceManager::sharedInstance().delegate(), nullptr);
}

TEST_F(Receiving, TheStatusButtonResendsFailedAndPendingMessages) {
    struct Case {
        im::ImDeliveryState state;
        bool resends;
    };
    using S = im::ImDeliveryState;
    // Pending and Failed messages resend from the status button. Delivering and Delivered ones do
    // nothing.
    for (const Case c : {Case{S::Pending, true}, Case{S::Delivering, false}, Case{S::Delivered, false},
                         Case{S::Failed, true}}) {
        auto screen = open();
        auto m = im::ImMessage::create(kPeer, {im::ImMessageBody::text("重发")});
        m->setFrom(kMe);
        m->setConversationChatter(kPeer);
        m->setDeliveryState(c.state);
        // The message is added with its state already set and is never sent before the tap.
        screen->addMessageToDataSource(m);
        runUntilIdle();
        const std::size_t sent = messagesSentBy(kMe);
        const std::size_t reloadedBefore = screen->tableView()->reloadedRows().size();
        auto cell = cellOf(screen, m->messageId());
        ASSERT_TRUE(cell);
        cell->statusAction();
        // A resend reloads the row once at the tap, so it shows the message going again.
        EXPECT_EQ(screen->tableView()->reloadedRows().size(), reloadedBefore + (c.resends ? 1 : 0))
            << static_cast<long>(c.state) << ": the row shows the message going again";
        runUntilIdle();
        EXPECT_EQ(messagesSentBy(kMe), sent + (c.resends ? 1 : 0)) << static_cast<long>(c.state);
        // When the resend is confirmed, the row is reloaded a second time and the message ends
        // Delivered.
        EXPECT_EQ(screen->tableView()->reloadedRows().size(), reloadedBefore + (c.resends ? 2 : 0))
            << static_cast<long>(c.state) << ": and once more when it is confirmed";
        // A message that is not resent keeps the state it was given.
        EXPECT_EQ(m->deliveryState(), c.resends ? S::Delivered : c.state);
    }
}

TEST_F(Receiving, AnAvatarTapGoesToTheDelegateOrKeepsThePositionOnReturn) {
    filed(textBody("头像"));
    for (bool takes : {false, true}) {
        auto screen = open();
        screen->takeNotices = takes;
        // The avatar of the last row is tapped, with and without the delegate taking it.
        screen->avatarViewSelcted(modelOf(*screen, rows(*screen).back()));
        EXPECT_EQ(screen->told.size(), 1u);
        // When the delegate takes the tap, scroll-to-bottom stays set. When it does not, the flag
        // is cleared, so the screen keeps its position when the user comes back.
        EXPECT_EQ(screen->scrollToBottomWhenAppear(), takes);
    }
}

TEST_F(Receiving, TheMenuOffersCopyForTextAndDeleteForEveryKind) {
    // Messages a second apart share one time row, which is row 0 below.
    auto text = filed(textBody("复制我"), 1'700'000'000'000LL - 100'000);
    auto picture = filed(attachment(ImMessageBodyType::Image, pictureFile("m.png"), ImAttachmentState::Succeeded),
                         1'700'000'000'000LL - 99'000);
    auto place = filed(attachment(ImMessageBodyType::Location, "", ImAttachmentState::Succeeded),
                       1'700'000'000'000LL - 98'000);
    auto screen = open();
    ASSERT_EQ(rows(*screen), (std::vector<std::string>{"|", text->messageId(), picture->messageId(), place->messageId()}));
    auto& menu = ui::MenuController::sharedMenuController();

    // Without the data source's leave a long press does nothing; so with its NO.
    for (std::optional<bool> answer : {std::optional<bool>(), std::optional<bool>(false)}) {
        screen->canLongPress = answer;
        EXPECT_TRUE(longPressRow(screen, 1));
        EXPECT_FALSE(menu.isMenuVisible());
        EXPECT_FALSE(screen->menuIndexPath());
    }
    screen->canLongPress = true;
    struct Case {
        long row;
        std::vector<std::string> items;
    };
    // Copy is offered only for text; the picture and the location get delete alone.
    const Case cases[] = {{1, {"复制", "删除"}}, {2, {"删除"}}, {3, {"删除"}}};
    for (const auto& c : cases) {
        // The shared menu is hidden before each press, so visibility shows this press's menu.
        menu.setMenuVisible(false);
        EXPECT_TRUE(longPressRow(screen, c.row));
        EXPECT_TRUE(menu.isMenuVisible()) << c.row;
        EXPECT_EQ(menuTitles(), c.items) << c.row;
        EXPECT_EQ(screen->menuIndexPath(), ui::IndexPath::indexPathForRow(c.row, 0));
        auto cell = std::dynamic_pointer_cast<ParleMessageCell>(
            screen->tableView()->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(c.row, 0)));
        ASSERT_TRUE(cell);
        // The pressed cell becomes first responder, as the menu needs a responder for its items.
        EXPECT_TRUE(cell->isFirstResponder());
        EXPECT_EQ(menu.targetView(), cell->bubbleView()->superview());
        // The menu points at the bubble: its target is the bubble's superview, and its rect is the
        // bubble's frame.
        EXPECT_EQ(menu.targetRect(), cell->bubbleView()->frame());
    }
    EXPECT_EQ(screen->menuController(), &menu);

    // A time row has no menu; a data source that handles the press keeps the menu away.
    menu.setMenuVisible(false);
    // The recorded row is cleared so the time-row press below starts from no menu row.
    screen->setMenuIndexPath(std::nullopt);
    // Row 0 is the time row; a press there is recognized but opens no menu.
    EXPECT_TRUE(longPressRow(screen, 0));
    EXPECT_FALSE(menu.isMenuVisible());
    // Once the data source handles the press, the delegate is told the row ("long press 1") and no
    // menu opens.
    screen->takeLongPress = true;
    EXPECT_TRUE(longPressRow(screen, 1));
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(screen->told.back(), "long press 1");
}

TEST_F(Receiving, CopyPutsTheMessageTextOnThePasteboard) {
    auto text = filed(textBody("请把合同第五条再发一次"));
    auto screen = open();
    screen->canLongPress = true;
    ASSERT_TRUE(longPressRow(screen, 1));
    // performItem runs the item with that title, here the copy item.
    ASSERT_TRUE(ui::MenuController::sharedMenuController().performItem("复制"));
    EXPECT_EQ(ui::Pasteboard::generalPasteboard().string(), "请把合同第五条再发一次");
    // Performing the item clears the recorded menu row.
    EXPECT_FALSE(screen->menuIndexPath());
    EXPECT_EQ(rows(*screen), (std::vector<std::string>{"|", text->messageId()})) << "nothing else changed";
}

TEST_F(Receiving, DeletingAMessageTakesATimeRowLeftWithoutMessages) {
    const long long t0 = 1'700'000'000'000LL - 3'600'000;
    struct Case {
        const char* what;
        std::vector<long long> offsets;  // seconds after t0, one message each
        long row;                        // the row deleted
        std::vector<std::string> left;   // rows then, messages by their position in `offsets`
    };
    // Messages 10 seconds apart share a time row, while 600 seconds apart each get their own. When
    // the last message under a time row is deleted, that time row goes too; a time row that still
    // has a message stays.
    const Case cases[] = {
        {"the only message under its time row", {0}, 1, {}},
        {"one of two under a time row", {0, 10}, 1, {"|", "1"}},
        {"the second of two", {0, 10}, 2, {"|", "0"}},
        {"the last under a time row, another follows", {0, 600}, 1, {"|", "1"}},
        {"the last of the chat, alone under its row", {0, 600}, 3, {"|", "0"}},
        {"the last of the chat, not alone", {0, 600, 610}, 4, {"|", "0", "|", "1"}},
    };
    for (const auto& c : cases) {
        // The chat is named from serial before this case's messages are filed. Each case's filing
        // moves it on, so the names run p0, p1, p3, p5, p7 and p9, each unique.
        const std::string chatter = "p" + std::to_string(serial);
        std::vector<std::shared_ptr<im::ImMessage>> messages;
        for (long long s : c.offsets) messages.push_back(filed(textBody("m"), t0 + s * 1000, chatter));
        auto screen = open(chatter);
        screen->canLongPress = true;
        ASSERT_TRUE(longPressRow(screen, c.row)) << c.what;
        ASSERT_TRUE(ui::MenuController::sharedMenuController().performItem("删除")) << c.what;
        std::vector<std::string> want;
        // Entries in left are "|" for a time row or a message's position in offsets, mapped here
        // to that message's id.
        for (const auto& w : c.left) want.push_back(w == "|" ? w : messages[std::stoul(w)]->messageId());
        EXPECT_EQ(rows(*screen), want) << c.what;
        EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), static_cast<long>(want.size()));
        EXPECT_EQ(screen->messsagesSource().size(), c.offsets.size() - 1) << c.what;
        // The store is loaded with a far-later bound, so every remaining message is counted. One
        // fewer shows the delete reached the store.
        EXPECT_EQ(screen->conversation()->loadNumbersOfMessages(10, 4'000'000'000'000LL).size(), c.offsets.size() - 1)
            << c.what << ": gone from the store too";
        EXPECT_FALSE(screen->menuIndexPath());
    }
}

TEST_F(Receiving, ADeleteTheStoreRefusesKeepsTheRowOfTheMessageItKeeps) {
    auto pressed = filed(textBody("磁盘满时删除"));
    auto other = filed(textBody("另一条"));
    auto screen = open();
    screen->canLongPress = true;
    const auto shown = rows(*screen);
    ASSERT_EQ(shown, (std::vector<std::string>{"|", pressed->messageId(), other->messageId()}));
    ASSERT_TRUE(longPressRow(screen, 1));

    // Both results are saved for checking after the disk is restored, since nothing can be
    // asserted while it fails.
    bool limited = false, performed = false;
    {
        // FailingDisk makes writes fail while it is in scope and stops when the block ends.
        imtest::FailingDisk disk;  // nothing is asserted while it lasts: the test's own output is a file too
        limited = disk.active();
        performed = ui::MenuController::sharedMenuController().performItem("删除");
    }
    // If the disk never failed, the test stops here rather than passing for the wrong reason.
    ASSERT_TRUE(limited) << "the disk did not fail: no test";
    ASSERT_TRUE(performed);
    // The store kept the message, so its row and its time row stay. The menu row is still cleared.
    EXPECT_EQ(rows(*screen), shown) << "the row of a message still stored stays";
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), static_cast<long>(shown.size()));
    EXPECT_EQ(screen->messsagesSource().size(), 2u);
    EXPECT_FALSE(screen->menuIndexPath());
    EXPECT_EQ(screen->conversation()->loadNumbersOfMessages(10, 4'000'000'000'000LL).size(), 2u);

    // The next opening shows what the store kept, and with the disk back the delete goes through.
    auto again = open();
    again->canLongPress = true;
    EXPECT_EQ(rows(*again), shown);
    ASSERT_TRUE(longPressRow(again, 1));
    ASSERT_TRUE(ui::MenuController::sharedMenuController().performItem("删除"));
    EXPECT_EQ(rows(*again), (std::vector<std::string>{"|", other->messageId()}));
    EXPECT_EQ(again->conversation()->loadNumbersOfMessages(10, 4'000'000'000'000LL).size(), 1u);
}

// A row whose message the store does not hold (a send it could not file)
// goes when deleted: there is nothing stored to keep it for.
TEST_F(Receiving, ADeleteOfAMessageTheStoreNeverHeldRemovesItsRow) {
    auto pressed = filed(textBody("未能存下的消息"));
    auto other = filed(textBody("另一条"));
    auto screen = open();
    screen->canLongPress = true;
    ASSERT_EQ(rows(*screen), (std::vector<std::string>{"|", pressed->messageId(), other->messageId()}));
    // The message is removed from the store while its row stays on the screen.
    ASSERT_TRUE(screen->conversation()->removeMessageWithId(pressed->messageId()));  // as if never stored
    ASSERT_TRUE(longPressRow(screen, 1));
    ASSERT_TRUE(ui::MenuController::sharedMenuController().performItem("删除"));
    // The delete still takes the row away and drops the message from the source.
    EXPECT_EQ(rows(*screen), (std::vector<std::string>{"|", other->messageId()}));
    EXPECT_EQ(screen->messsagesSource().size(), 1u);
}

TEST_F(Receiving, ADeleteAfterAnOlderPageCameRemovesTheMessagePressed) {
    const long long t0 = 1'700'000'000'000LL - 3'600'000;
    std::vector<std::shared_ptr<im::ImMessage>> messages;
    // Messages two minutes apart each get their own time row, so the first page of 10 makes 20
    // rows and row 19 is the newest message.
    for (int i = 0; i < 12; ++i) messages.push_back(filed(textBody("第" + std::to_string(i) + "条"), t0 + i * 120'000));
    auto screen = open();
    screen->canLongPress = true;
    ASSERT_EQ(screen->messsagesSource().size(), 10u);
    // The id under the press is kept, because the row index will point at another message after
    // the older page lands.
    const std::string pressed = rows(*screen)[19];
    ASSERT_TRUE(longPressRow(screen, 19));
    ASSERT_TRUE(ui::MenuController::sharedMenuController().isMenuVisible()) << describeTree(screen->tableView());

    // The older page lands above the rows before the user taps delete.
    screen->tableViewDidTriggerHeaderRefresh();
    runUntilIdle();
    ASSERT_EQ(screen->messsagesSource().size(), 12u);
    // Two older messages and their time rows landed above, so row 19 now holds a different
    // message.
    ASSERT_NE(rows(*screen)[19], pressed);
    ASSERT_TRUE(ui::MenuController::sharedMenuController().performItem("删除"));
    auto left = rows(*screen);
    EXPECT_EQ(std::find(left.begin(), left.end(), pressed), left.end());
    // 24 rows before the delete, less the pressed message and its time row, leaves 22. The delete
    // followed the message, not the row index.
    EXPECT_EQ(left.size(), 22u) << "its time row went with it";
    EXPECT_EQ(screen->messsagesSource().size(), 11u);

    // A menu whose message is gone does nothing.
    ASSERT_TRUE(longPressRow(screen, 5));
    ASSERT_TRUE(ui::MenuController::sharedMenuController().isMenuVisible());
    // Row 5's message is deleted behind the open menu, taking it from 22 rows to 20 and from 11
    // messages to 10.
    screen->deleteMessageRow(5);
    ASSERT_TRUE(ui::MenuController::sharedMenuController().performItem("删除"));
    // The menu's delete finds its message gone and removes nothing more: still 20 rows and 10
    // messages.
    EXPECT_EQ(rows(*screen).size(), 20u);
    EXPECT_EQ(screen->messsagesSource().size(), 10u);
}

}  // namespace
}  // namespace dravo::test
