/*
 * Tests drive the conversation screen against a loopback IM service in which the fixture has
 * signed in as kUser. TestScreen acts as the screen's own delegate and data source. Tests set its
 * answers through public fields, and it records every page request it receives. Each test stores
 * messages with stored(), opens a screen with open(), then triggers pulls, new messages or
 * appearance changes. It then calls runUntilIdle so that the screen's message queue and the main
 * queue both drain. The resulting rows are compared as message ids, with each time row written as
 * "|" plus its text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "chat-kit/cells/ParleBaseMessageCell.h"
#include "chat-kit/cells/ParleCustomMessageCell.h"
#include "chat-kit/cells/ParleMessageTimeCell.h"
#include "chat-kit/emotion/ParleEmotion.h"
#include "chat-kit/images/PKGifImage.h"
#include "chat-kit/models/ParleMessageModel.h"
#include "chat-screens/conversation/ParleMessageViewController.h"
#include "chat-screens/conversation/ParleMessageViewControllerDataSource.h"
#include "chat-screens/conversation/ParleMessageViewControllerDelegate.h"
#include "chatscreens/support/ScreenTestNames.h"
#include "foundation/Dispatch.h"
#include "foundation/NotificationCenter.h"
#include "im/ImClient.h"
#include "im/ImConversation.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"
#include "sandbox/im/ImLoopbackService.h"
#include "support/Harness.h"
#include "support/LoopbackIm.h"
#include "support/UiHarness.h"
#include "chat-kit/cells/ParleMessageCell.h"
#include "ui/Application.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/RefreshControl.h"

namespace dravo {
namespace {

using screentest::kUser;
using screentest::kPeer;
using screentest::kGroup;
// The harness's clock, in milliseconds.
using screentest::kNowMs;

// A message record with just an id and a time.
im::ImMessage::Record record(const std::string& id, long long ms) {
    // Sets only the id and the time, leaving every other field at its default. The message is
    // built directly for formatMessages or addMessageToDataSource and is never inserted into the
    // store.
    im::ImMessage::Record r;
    r.messageId = id;
    r.timestamp = ms;
    return r;
}

// A conversation screen that is its own delegate and data source, with
// answers a test can set, and a record of what it was asked.
class TestScreen : public ParleMessageViewController,
                   public ParleMessageViewControllerDelegate,
                   public ParleMessageViewControllerDataSource {
public:
    using ParleMessageViewController::ParleMessageViewController;

    // sharedSelf needs the screen to be owned by a shared_ptr, as it is in open() and in the
    // read-marking test. The partners are weak pointers, so the screen naming itself as delegate
    // and data source creates no ownership cycle.
    void becomePartners() {
        auto self = sharedSelf<TestScreen>();
        setDelegate(std::weak_ptr<ParleMessageViewControllerDelegate>(self));
        setDataSource(std::weak_ptr<ParleMessageViewControllerDataSource>(self));
    }

    // Returning nullopt when no timeTexts is set lets the screen format time rows itself.
    // Otherwise the seconds are turned into rounded milliseconds before the test's function is
    // called: 1.2345 s gives 1234.5 + 0.5, which truncates to 1235 ms.
    std::optional<std::string> stringForDate(ParleMessageViewController&, const fnd::Date& date) override {
        if (!timeTexts) return std::nullopt;
        return (*timeTexts)(static_cast<long long>(date.timeIntervalSince1970() * 1000 + 0.5));
    }
    // askedBefore and askedCounts grow in step, one entry per page request. Tests use them to
    // count loads and to read the bound each request used.
    std::optional<std::vector<std::shared_ptr<im::ImMessage>>> loadMessageFromTimestamp(ParleMessageViewController&,
                                                                                         long long timestamp,
                                                                                         long count) override {
        askedBefore.push_back(timestamp);
        askedCounts.push_back(count);
        return std::nullopt;  // the conversation's own query
    }
    // An id listed in noRowFor gets an engaged optional holding a null model, and the tests show
    // such a message gets no message row. nullopt leaves the screen's own model in place.
    std::optional<std::shared_ptr<IMessageModel>> modelForMessage(ParleMessageViewController&,
                                                                  const std::shared_ptr<im::ImMessage>& m) override {
        if (noRowFor.count(m->messageId())) return std::shared_ptr<IMessageModel>();
        return std::nullopt;
    }
    // A null cell for an id not in cells makes the screen fall back to the kit's own cell.
    std::shared_ptr<ui::TableViewCell> cellForMessageModel(ui::TableView&,
                                                           const std::shared_ptr<IMessageModel>& model) override {
        auto it = cells.find(model->messageId());
        return it == cells.end() ? nullptr : it->second;
    }
    // A per-id height wins over rowHeight. When rowHeight is reset to nullopt, messages without a
    // listed height get the kit's computed height.
    std::optional<double> heightForMessageModel(ParleMessageViewController&, const std::shared_ptr<IMessageModel>& model,
                                                double) override {
        auto it = heights.find(model->messageId());
        if (it != heights.end()) return it->second;
        return rowHeight;
    }

    // Left as nullopt unless a test sets emotionRows, so by default no row is treated as a big
    // emotion.
    std::optional<bool> isEmotionMessageFormessageViewController(ParleMessageViewController&,
                                                                 const std::shared_ptr<IMessageModel>&) override {
        return emotionRows;
    }
    // A null bigEmotion stands for the data source giving no answer.
    std::shared_ptr<ParleEmotion> emotionURLFormessageViewController(ParleMessageViewController&,
                                                                     const std::shared_ptr<IMessageModel>&) override {
        return bigEmotion;
    }

    std::optional<bool> emotionRows;
    std::shared_ptr<ParleEmotion> bigEmotion;
    // Maps a time in milliseconds to the text of a time row. When it is unset, the screen's own
    // date text is used.
    std::optional<std::function<std::string(long long)>> timeTexts;
    // Ids whose messages should get a null model, and so no message row.
    std::set<std::string> noRowFor;
    std::map<std::string, std::shared_ptr<ui::TableViewCell>> cells;
    std::map<std::string, double> heights;
    // The default answer of 40 applies to every message with no entry in heights.
    std::optional<double> rowHeight = 40.0;
    std::vector<long long> askedBefore;
    std::vector<long> askedCounts;
};

// Each test gets a fresh loopback service and signed-in client; serial restarts at zero, so the
// first stored message in every test is m1.
class ParleMessageViewControllerTest : public test::PlatformTest {
protected:
    void SetUp() override {
        // The layout expectations below take 64 off this 568 height: the table and bar fill 504.
        test::setScreenSize(320, 568);
        service = test::connectLoopbackIm({kUser, kPeer});
        service->createGroup(kGroup, "咨询室", {kUser, kPeer});
        // Stops the test at once if sign-in fails, since every later step needs a signed-in
        // client.
        ASSERT_TRUE(test::signInLoopbackIm(kUser));
    }

    static im::ImChatManager& manager() { return im::ImClient::sharedClient().chatManager(); }

    // A text the peer wrote at `ms`, filed unread in the local store.
    std::shared_ptr<im::ImMessage> stored(const std::string& chatter, long long ms, const std::string& text = "hi",
                                          im::ImMessageType type = im::ImMessageType::Chat) {
        // Ids run m1, m2, … in call order. A one-to-one chat addresses the message to kUser, while
        // any other type addresses it to the chatter. Every message is sent from kPeer and marked
        // delivered.
        im::ImMessage::Record r;
        r.messageId = "m" + std::to_string(++serial);
        r.from = kPeer;
        r.to = type == im::ImMessageType::Chat ? kUser : chatter;
        r.conversationChatter = chatter;
        r.messageType = type;
        r.groupSenderName = kPeer;
        r.timestamp = ms;
        r.deliveryState = im::ImDeliveryState::Delivered;
        auto m = std::make_shared<im::ImMessage>(r, im::ImMessage::Bodies{im::ImMessageBody::text(text)});
        // stored() only inserts into the store and does not notify any open screen. The message
        // shows up only when a later page load reads it.
        EXPECT_TRUE(manager().insertMessage(m));
        return m;
    }

    std::shared_ptr<TestScreen> open(const std::string& chatter = kPeer,
                                     im::ImConversationType type = im::ImConversationType::Chat) {
        // Uses the constructor rather than initWithConversationChatter. It wires the partners
        // first and then forces the view to load.
        auto screen = std::make_shared<TestScreen>(chatter, type);
        screen->becomePartners();
        screen->view();
        return screen;
    }

    // The message ids of the message rows, "|text" for time rows.
    static std::vector<std::string> rows(const ParleMessageViewController& screen) { return rowsOf(screen.dataArray()); }
    // Each row becomes its message id if it holds a message model, "|" plus its text if it holds a
    // string, and "?" otherwise, so unexpected rows show up in failures.
    static std::vector<std::string> rowsOf(const fnd::Array& array) {
        std::vector<std::string> out;
        for (const auto& row : array) {
            if (const std::string* text = row.asString()) out.push_back("|" + *text);
            else if (auto model = std::dynamic_pointer_cast<IMessageModel>(row.asObject())) out.push_back(model->messageId());
            else out.push_back("?");
        }
        return out;
    }
    static std::vector<std::string> sourceIds(const ParleMessageViewController& screen) {
        std::vector<std::string> out;
        // The screen's loaded messages in their stored order, which the tests expect to run oldest
        // first.
        for (const auto& m : screen.messsagesSource()) out.push_back(m->messageId());
        return out;
    }

    std::shared_ptr<sandbox::ImLoopbackService> service;
    int serial = 0;
};

TEST_F(ParleMessageViewControllerTest, AnEmptyChatterMakesNoScreen) {
    // An empty chatter yields no screen. A valid one gets a page size of 10 and a 30-point time
    // row, and conversation deletion and scrolling to the bottom on appear are both on by default.
    EXPECT_EQ(ParleMessageViewController::initWithConversationChatter("", im::ImConversationType::Chat), nullptr);
    auto screen = ParleMessageViewController::initWithConversationChatter(kPeer, im::ImConversationType::Chat);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->conversation()->chatter(), kPeer);
    EXPECT_EQ(screen->messageCountOfPage(), 10);
    EXPECT_EQ(screen->timeCellHeight(), 30);
    EXPECT_TRUE(screen->deleteConversationIfNull());
    EXPECT_TRUE(screen->scrollToBottomWhenAppear());
}

TEST_F(ParleMessageViewControllerTest, LaysTheChatAndItsInputBarOnTheMiddlePage) {
    auto screen = open();
    auto bar = screen->chatToolbar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->superview(), screen->backView());
    // The bar sits on backView at x 320, the middle 320-point page, 46 high at the bottom of 504:
    // y = 504 − 46 = 458.
    EXPECT_EQ(bar->frame(), ui::Rect(320, 504 - 46, 320, 46));
    EXPECT_EQ(screen->tableView()->frame(), ui::Rect(320, 0, 320, 504 - 46));
    EXPECT_EQ(screen->tableView()->separatorStyle(), ui::TableViewCellSeparatorStyle::None);

    // A taller bar takes its height from the table.
    screen->setChatToolbar(std::make_shared<ui::View>(ui::Rect(320, 404, 320, 100)));
    EXPECT_EQ(bar->superview(), nullptr);
    EXPECT_EQ(screen->tableView()->frame().height(), 568 - 100 - 64);
}

TEST_F(ParleMessageViewControllerTest, TimeRowsByTheGapFromTheMessageThatHasTheLatestOne) {
    struct Case {
        double tag;        // before formatting
        double gapSeconds; // second message after the first
        std::vector<std::string> rows;
    };
    const long long t0 = kNowMs - 3'600'000;
    const std::string first = "|" + std::to_string(t0);
    auto second = [&](double gap) { return "|" + std::to_string(t0 + static_cast<long long>(gap * 1000)); };
    // Cases split at a 60-second gap, and exactly 60 s still shares the first row. A gap of 60.001
    // s, i.e. 60001 ms, gets its own row, and so does −61 s, whose size exceeds 60000 ms. A tag of
    // −1 or −5 counts as no earlier row, so the first message always gets one. A tag 30 s before
    // it suppresses that row, while one 61 s before does not.
    const Case cases[] = {
        {-1, 0, {first, "a", "b"}},
        {-1, 59.999, {first, "a", "b"}},
        {-1, 60, {first, "a", "b"}},
        {-1, 60.001, {first, "a", second(60.001), "b"}},
        {-1, -61, {first, "a", second(-61), "b"}},
        // A tag within 60 s of the first message gives it no row; one far off or negative does.
        {static_cast<double>(t0 - 30'000), 0, {"a", "b"}},
        {static_cast<double>(t0 - 61'000), 0, {first, "a", "b"}},
        {-5, 0, {first, "a", "b"}},
    };
    auto screen = open();
    // Time rows read as the raw milliseconds, so they can be matched against first and second().
    screen->timeTexts = [](long long ms) { return std::to_string(ms); };
    for (const auto& c : cases) {
        // Both messages are rebuilt for each case, so one case's formatting cannot leave state on
        // the next.
        auto a = std::make_shared<im::ImMessage>(record("a", t0),
                                                 im::ImMessage::Bodies{im::ImMessageBody::text("x")});
        auto b = std::make_shared<im::ImMessage>(
            record("b", t0 + static_cast<long long>(c.gapSeconds * 1000)),
            im::ImMessage::Bodies{im::ImMessageBody::text("y")});
        fnd::Array formatted;
        double tagAfter = 0;
        // Setting the tag and formatting run as one task on the screen's message queue, and
        // runUntilIdle drains it before the checks. The captures by reference stay valid because
        // the wait ends before the loop moves on.
        screen->messageQueue()->async([&] {
            screen->setMessageTimeIntervalTag(c.tag);
            formatted = screen->formatMessages({a, b});
            tagAfter = screen->messageTimeIntervalTag();
        });
        runUntilIdle();
        EXPECT_EQ(rowsOf(formatted), c.rows) << "tag " << c.tag << ", gap " << c.gapSeconds;
        // The tag follows the message that got the latest time row.
        const bool secondRow = c.rows.size() == 4;
        const bool firstRow = c.rows.front() == first;
        // With four rows the tag moves to b's time. With only the first row it moves to t0. With
        // no row it keeps the tag the case began with.
        const double wantTag = secondRow ? static_cast<double>(b->timestamp())
                                         : firstRow ? static_cast<double>(t0) : c.tag;
        EXPECT_EQ(tagAfter, wantTag) << "tag " << c.tag << ", gap " << c.gapSeconds;
    }

    // Without a data source's text, the time row reads as the chat's time texts do.
    screen->timeTexts.reset();
    // A message at the harness's clock, with no time text from the data source, so the screen's
    // own date text is used.
    auto today = std::make_shared<im::ImMessage>(record("c", kNowMs),
                                                 im::ImMessage::Bodies{im::ImMessageBody::text("z")});
    fnd::Array formatted;
    screen->messageQueue()->async([&] {
        screen->setMessageTimeIntervalTag(-1);
        formatted = screen->formatMessages({today});
    });
    runUntilIdle();
    ASSERT_EQ(formatted.size(), 2u);
    EXPECT_EQ(*formatted[0].asString(), "06:13") << "the harness's clock in Asia/Shanghai, 24-hour";
}

TEST_F(ParleMessageViewControllerTest, TheFirstPageIsAskedBeforeTheRightTime) {
    // No message: now; messages stored: after the latest; rows shown: before the oldest shown.
    {
        // In an empty chat, the first page is requested before kNowMs + 1 for ten messages, and it
        // yields no rows.
        auto screen = open();
        screen->tableViewDidTriggerHeaderRefresh();
        runUntilIdle();
        EXPECT_EQ(screen->askedBefore, (std::vector<long long>{kNowMs + 1}));
        EXPECT_EQ(screen->askedCounts, (std::vector<long>{10}));
        EXPECT_TRUE(screen->dataArray().empty());
    }
    // Twelve messages one second apart, ten minutes ago. The first page holds the newest ten,
    // indices 2 to 11.
    for (int i = 0; i < 12; ++i) stored(kPeer, kNowMs - 600'000 + i * 1000);
    auto screen = open();
    screen->tableViewDidTriggerHeaderRefresh();
    runUntilIdle();
    // The first request's bound is one past this latest time. The second request's bound is the
    // oldest shown time, index 2, kNowMs − 600000 + 2000, and it fetches the remaining two for a
    // total of 12.
    const long long latest = kNowMs - 600'000 + 11 * 1000;
    ASSERT_EQ(screen->messsagesSource().size(), 10u);
    screen->tableViewDidTriggerHeaderRefresh();
    runUntilIdle();
    EXPECT_EQ(screen->askedBefore,
              (std::vector<long long>{latest + 1, kNowMs - 600'000 + 2 * 1000}));
    EXPECT_EQ(screen->messsagesSource().size(), 12u);
}

TEST_F(ParleMessageViewControllerTest, APageAboveKeepsOneOfTwoEqualTimeRowsAndTheViewInPlace) {
    // Twenty messages two minutes apart on one day: every message has a time
    // row, and all of them read the same.
    for (int i = 0; i < 20; ++i) stored(kPeer, kNowMs - 3'600'000 + i * 120'000);
    auto screen = open();
    screen->timeTexts = [](long long) { return std::string("今天"); };
    screen->setShowRefreshHeader(true);
    screen->tableViewDidTriggerHeaderRefresh();
    runUntilIdle();
    ASSERT_EQ(screen->dataArray().size(), 20u);
    const std::vector<std::string> firstPage = rows(*screen);
    EXPECT_EQ(firstPage.front(), "|今天");
    EXPECT_EQ(firstPage[1], "m11");

    // Scrolling past the top with the refresh header on triggers the pull for m1 to m10. That adds
    // 20 rows minus m11's now-duplicate time row, giving 20 + 20 − 1 = 39.
    ASSERT_TRUE(test::scrollTo(screen->tableView(), {0, -90}));  // the user pulls down
    runUntilIdle();
    const std::vector<std::string> both = rows(*screen);
    ASSERT_EQ(both.size(), 39u) << "the old first time row went";
    EXPECT_EQ(both[18], "|今天");
    EXPECT_EQ(both[19], "m10");
    EXPECT_EQ(both[20], "m11") << "no time row between the pages";
    EXPECT_EQ(std::vector<std::string>(both.begin() + 20, both.end()),
              std::vector<std::string>(firstPage.begin() + 1, firstPage.end()));
    EXPECT_EQ(sourceIds(*screen).front(), "m1");
    EXPECT_EQ(sourceIds(*screen).size(), 20u);
    // The last loaded row stands at the top, the rows that were shown follow it.
    auto visible = screen->tableView()->indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    // Row 19 is m10, the newest loaded message, so the rows already shown keep their place just
    // below it.
    EXPECT_EQ(visible.front().row, 19);
    EXPECT_FALSE(ui::refreshHeader(*screen->tableView())->isRefreshing());

    // Nothing older: the pull changes nothing.
    const auto offset = screen->tableView()->contentOffset();
    const long reloads = screen->tableView()->reloadDataCount();
    screen->tableViewDidTriggerHeaderRefresh();
    runUntilIdle();
    EXPECT_EQ(rows(*screen), both);
    EXPECT_EQ(screen->messsagesSource().size(), 20u);
    EXPECT_EQ(screen->tableView()->contentOffset(), offset);
    EXPECT_EQ(screen->tableView()->reloadDataCount(), reloads + 1) << "only the header's own reload";
}

TEST_F(ParleMessageViewControllerTest, APageWhoseMessagesMakeNoRowsScrollsNowhere) {
    // Three messages one second apart, all mapped to no row. Only the first one's time row is
    // left.
    for (int i = 0; i < 3; ++i) stored(kPeer, kNowMs - 10'000 + i * 1000);
    auto screen = open();
    screen->noRowFor = {"m1", "m2", "m3"};
    screen->timeTexts = [](long long) { return std::string("t"); };
    screen->tableViewDidTriggerHeaderRefresh();
    runUntilIdle();
    EXPECT_EQ(rows(*screen), (std::vector<std::string>{"|t"})) << "a time row, no message row";
    EXPECT_EQ(screen->messsagesSource().size(), 3u);

    // An older message within a minute of the tag, without a row either: the page adds no row at all.
    stored(kPeer, kNowMs - 20'000);
    screen->noRowFor.insert("m4");
    screen->loadMessagesBefore(screen->messsagesSource().front()->timestamp(), 10, true);
    runUntilIdle();  // the platform fails the test on a row out of range
    EXPECT_EQ(screen->messsagesSource().size(), 4u);
    EXPECT_EQ(rows(*screen), (std::vector<std::string>{"|t"}));
}

// Four messages one second apart give a single time row. Each one tests a different cell and
// height rule: m1 has the delegate's cell and a height of 55, m2 has a kit cell, m3 has height 0,
// and m4 has no answer.
TEST_F(ParleMessageViewControllerTest, CellsAndHeightsOfTheChatTable) {
    stored(kPeer, kNowMs - 5000, "一");
    stored(kPeer, kNowMs - 4000, "二");
    stored(kPeer, kNowMs - 3000, "三");
    stored(kPeer, kNowMs - 2000, "四");
    auto screen = open();
    screen->timeTexts = [](long long) { return std::string("t"); };
    // A plain cell is passed back as it is. The kit cell has no delegate until the screen fills
    // one in.
    auto plain = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "mine");
    auto kitCell = std::make_shared<ParleBaseMessageCell>(ui::TableViewCellStyle::Default, "k", nullptr);
    screen->cells = {{"m1", plain}, {"m2", kitCell}};
    screen->heights = {{"m1", 55}, {"m3", 0}};
    screen->rowHeight.reset();
    screen->tableViewDidTriggerHeaderRefresh();
    runUntilIdle();
    ASSERT_EQ(rows(*screen), (std::vector<std::string>{"|t", "m1", "m2", "m3", "m4"}));
    auto table = screen->tableView();
    auto at = [](long row) { return ui::IndexPath::indexPathForRow(row, 0); };

    auto timeCell = std::dynamic_pointer_cast<ParleMessageTimeCell>(screen->cellForRowAtIndexPath(*table, at(0)));
    ASSERT_TRUE(timeCell);
    EXPECT_EQ(timeCell->title(), "t");
    EXPECT_EQ(screen->cellForRowAtIndexPath(*table, at(1)), plain) << "the delegate's cell, unchanged";
    EXPECT_EQ(screen->cellForRowAtIndexPath(*table, at(2)), kitCell);
    EXPECT_EQ(kitCell->delegate(), std::dynamic_pointer_cast<ParleMessageCellDelegate>(screen))
        << "a kit cell without a delegate gets the screen";
    auto own = std::dynamic_pointer_cast<ParleBaseMessageCell>(screen->cellForRowAtIndexPath(*table, at(3)));
    ASSERT_TRUE(own) << "no delegate cell: the kit's";
    // A message received from kPeer gets the kit's received-text cell.
    EXPECT_EQ(own->reuseIdentifier(), "ParleMessageCellRecvText");
    EXPECT_EQ(own->model()->text(), "三");
    EXPECT_EQ(own->delegate(), std::dynamic_pointer_cast<ParleMessageCellDelegate>(screen));

    // Time rows take the screen's timeCellHeight of 30 rather than any data-source answer.
    EXPECT_EQ(screen->heightForRowAtIndexPath(*table, at(0)), 30);
    EXPECT_EQ(screen->heightForRowAtIndexPath(*table, at(1)), 55);
    auto kitHeight = [&](long row) {
        auto model = std::dynamic_pointer_cast<IMessageModel>(screen->dataArray()[static_cast<std::size_t>(row)].asObject());
        return ParleBaseMessageCell::cellHeightWithModel(*model);
    };
    EXPECT_EQ(screen->heightForRowAtIndexPath(*table, at(3)), kitHeight(3)) << "a height of 0 is the kit's";
    EXPECT_EQ(screen->heightForRowAtIndexPath(*table, at(4)), kitHeight(4)) << "no answer: the kit's";
    EXPECT_EQ(kitHeight(3), 71) << "a one-line text row";
    EXPECT_EQ(screen->numberOfRowsInSection(*table, 0), 5);
}

TEST_F(ParleMessageViewControllerTest, ReadMarkingOnAppearDisappearAndBecomingActive) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 568));
    // Stored before the screen exists, so creating the screen already clears the unread count.
    stored(kPeer, kNowMs - 1000, "早");
    auto screen = std::make_shared<TestScreen>(kPeer, im::ImConversationType::Chat);
    EXPECT_EQ(screen->conversation()->unreadMessagesCount(), 0) << "made read with the screen";
    screen->becomePartners();
    screen->view();
    screen->tableViewDidTriggerHeaderRefresh();
    runUntilIdle();
    ASSERT_EQ(screen->messsagesSource().size(), 1u);
    auto shown = screen->messsagesSource().front();
    // The page loads while the view has not appeared, so the shown message's sender gets no read
    // ack yet.
    EXPECT_FALSE(shown->isReadAcked()) << "not on screen: no ack";

    // Each further stored message makes the conversation unread again, so the next check shows
    // that the event just triggered cleared it.
    stored(kPeer, kNowMs - 500);
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    EXPECT_TRUE(screen->isViewDidAppear());
    EXPECT_EQ(screen->conversation()->unreadMessagesCount(), 0) << "on appear";
    runUntilIdle();
    EXPECT_TRUE(shown->isReadAcked()) << "the sender is told on appear";

    stored(kPeer, kNowMs - 400);
    screen->beginAppearanceTransition(false, false);
    screen->endAppearanceTransition();
    EXPECT_FALSE(screen->isViewDidAppear());
    EXPECT_EQ(screen->conversation()->unreadMessagesCount(), 0) << "on disappear";

    stored(kPeer, kNowMs - 300);
    // The flag is set directly after the disappearance so the return from the background counts as
    // visible. The messages stored in between never reach the rows because nothing reloads a page.
    screen->setIsViewDidAppear(true);
    ui::Application::sharedApplication().enterBackground();
    stored(kPeer, kNowMs - 200);
    ui::Application::sharedApplication().becomeActive();
    runUntilIdle();
    EXPECT_EQ(screen->conversation()->unreadMessagesCount(), 0) << "on becoming active";
    EXPECT_EQ(rows(*screen), (std::vector<std::string>{"m1"}))
        << "rows rebuilt from the shown message; the tag still holds its time, so no time row";
}

TEST_F(ParleMessageViewControllerTest, APullWhileThePageLoadsDoesNotLoadItAgain) {
    for (int i = 0; i < 12; ++i) stored(kPeer, kNowMs - 600'000 + i * 1000);
    auto screen = open();
    screen->timeTexts = [](long long) { return std::string("t"); };
    screen->tableViewDidTriggerHeaderRefresh();
    // The second pull comes before the first page's task has run. Only one request is made, and no
    // message is loaded twice.
    screen->tableViewDidTriggerHeaderRefresh();  // before the first page came
    runUntilIdle();
    EXPECT_EQ(screen->askedBefore.size(), 1u);
    EXPECT_EQ(screen->messsagesSource().size(), 10u);
    std::vector<std::string> ids = sourceIds(*screen);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 10u) << "each message once";
}

TEST_F(ParleMessageViewControllerTest, ANewMessageDuringALoadLandsAfterThePage) {
    struct Order {
        bool newFirst;
    };
    for (auto o : {Order{false}, Order{true}}) {
        // The chatter name ends in 0 or 1 for each order, so the two runs read separate
        // conversations.
        const std::string chatter = std::string(kPeer) + std::to_string(o.newFirst);
        for (int i = 0; i < 3; ++i) stored(chatter, kNowMs - 600'000 + i * 1000);
        auto screen = open(chatter);
        screen->timeTexts = [](long long ms) { return std::to_string(ms); };
        // Dated now, about ten minutes after the three stored ones, so it needs its own time row.
        auto fresh = std::make_shared<im::ImMessage>(
            record("new", kNowMs), im::ImMessage::Bodies{im::ImMessageBody::text("新")});
        auto queue = screen->messageQueue();
        // When newFirst is set, the new message is queued before the pull. Otherwise the pull's
        // task comes first. In both orders the page of older messages must end up above it.
        if (o.newFirst) screen->addMessageToDataSource(fresh);
        screen->tableViewDidTriggerHeaderRefresh();
        if (!o.newFirst) screen->addMessageToDataSource(fresh);
        // Step the message queue one task at a time; the main queue applies each result.
        while (fnd::VirtualTime::runOne(*queue)) {
        }
        runUntilIdle();
        std::vector<std::string> ids = sourceIds(*screen);
        ASSERT_EQ(ids.size(), 4u) << o.newFirst;
        if (o.newFirst) {
            // The page came after the message: it went in above it.
            EXPECT_EQ(ids.back(), "new");
            EXPECT_EQ(rows(*screen).back(), "new");
        } else {
            EXPECT_EQ(ids.back(), "new");
            EXPECT_EQ(rows(*screen).back(), "new");
            // The text function turns the time row before the new message into its milliseconds,
            // which equal kNowMs.
            EXPECT_EQ(rows(*screen)[rows(*screen).size() - 2], "|" + std::to_string(kNowMs)) << "ten minutes later: a time row";
        }
    }
}

// A message sent or received, or an offline batch, just before or just after
// a pull, in an empty chat or one just cleared: the page the pull reads may
// already hold what the new message's own step is about to add. Each message
// still has one row, in the order of time.
TEST_F(ParleMessageViewControllerTest, EachMessageHasOneRowHoweverAPullAndNewMessagesInterleave) {
    enum class Kind { Send, Receive, Offline };
    struct Case {
        const char* what;
        Kind kind;
        bool pullFirst;
        bool cleared;
    };
    const Case cases[] = {
        {"send, then pull", Kind::Send, false, false},
        {"pull, then send", Kind::Send, true, false},
        {"receive, then pull", Kind::Receive, false, false},
        {"pull, then receive", Kind::Receive, true, false},
        {"offline batch, then pull", Kind::Offline, false, false},
        {"pull, then offline batch", Kind::Offline, true, false},
        {"cleared chat: send, then pull", Kind::Send, false, true},
        {"cleared chat: pull, then send", Kind::Send, true, true},
        {"cleared chat: receive, then pull", Kind::Receive, false, true},
        {"cleared chat: pull, then receive", Kind::Receive, true, true},
        {"cleared chat: offline batch, then pull", Kind::Offline, false, true},
        {"cleared chat: pull, then offline batch", Kind::Offline, true, true},
    };
    // Each case gets a new chatter, so no case sees another case's messages or screen.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string chatter = "peer" + std::to_string(++n);
        service->addUser(chatter, chatter);
        auto screen = open(chatter);
        // Time rows read in whole minutes, so messages within the same minute share one text.
        screen->timeTexts = [](long long ms) { return std::to_string(ms / 60'000); };
        // A cleared chat has shown two messages, reset its tag and then emptied the store, the
        // source and the rows, leaving the screen's state empty but used.
        if (c.cleared) {
            // Earlier messages, shown, then the chat cleared as the room clears it.
            stored(chatter, kNowMs - 600'000, "早");
            stored(chatter, kNowMs - 590'000, "早");
            screen->tableViewDidTriggerHeaderRefresh();
            runUntilIdle();
            ASSERT_EQ(screen->messsagesSource().size(), 2u);
            // The reset runs on the message queue behind any pending work. The weak capture keeps
            // the task from holding the screen alive.
            screen->messageQueue()->async([weak = std::weak_ptr<TestScreen>(screen)] {
                if (auto s = weak.lock()) s->setMessageTimeIntervalTag(-1);
            });
            screen->conversation()->removeAllMessages();
            screen->removeAllMessagesFromSource();
            screen->dataArray().clear();
            screen->tableView()->reloadData();
            runUntilIdle();
        }
        // Returns the ids the rows must hold, one entry per new message. A sent message's id is
        // read only after everything drains.
        auto arrive = [&]() -> std::vector<std::string> {
            switch (c.kind) {
                case Kind::Send:
                    screen->sendTextMessage("发");
                    return {};  // its id is the server's once confirmed: read below
                case Kind::Receive: {
                    auto m = stored(chatter, kNowMs - 1000, "收");  // stored, then reported, as the client does
                    screen->didReceiveMessage(m);
                    return {m->messageId()};
                }
                case Kind::Offline: {
                    auto a = stored(chatter, kNowMs - 2000, "离线");
                    auto b = stored(chatter, kNowMs - 1000, "离线");
                    screen->didReceiveOfflineMessages({a, b});
                    return {a->messageId(), b->messageId()};
                }
            }
            return {};
        };
        std::vector<std::string> expected;
        // The pull is triggered either before or after the arrival, while nothing has run yet, so
        // both tasks are queued together.
        if (c.pullFirst) screen->tableViewDidTriggerHeaderRefresh();
        expected = arrive();
        if (!c.pullFirst) screen->tableViewDidTriggerHeaderRefresh();
        runUntilIdle();
        // The id is read after the queues drain because a sent message's id is the server's once
        // confirmed.
        if (c.kind == Kind::Send) expected = {screen->conversation()->latestMessage()->messageId()};

        EXPECT_EQ(sourceIds(*screen), expected);
        std::vector<std::string> messageRows;
        // Time rows, which start with '|', are dropped so that only message rows are compared, in
        // order.
        for (const auto& row : rows(*screen))
            if (row[0] != '|') messageRows.push_back(row);
        EXPECT_EQ(messageRows, expected);
    }
}

TEST_F(ParleMessageViewControllerTest, AScreenThatGoesWithWorkQueuedLeavesNothingBehind) {
    for (int i = 0; i < 3; ++i) stored(kPeer, kNowMs - 600'000 + i * 1000);
    auto screen = open();
    // Three pieces of work get queued for the screen: a pull, an added message and a became-active
    // notification.
    screen->setShowRefreshHeader(true);
    screen->tableViewDidTriggerHeaderRefresh();
    screen->addMessageToDataSource(screen->conversation()->latestMessage());
    fnd::NotificationCenter::defaultCenter().post(ui::ApplicationDidBecomeActiveNotification);
    auto queue = screen->messageQueue();
    // One load runs while the screen is still there; then it goes.
    ASSERT_TRUE(fnd::VirtualTime::runOne(*queue));
    std::weak_ptr<TestScreen> weak = screen;
    screen.reset();
    EXPECT_FALSE(weak.expired()) << "the queue's hold is given back on the main queue";
    runUntilIdle();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(fnd::VirtualTime::runOne(*queue)) << "the queued work ran and found the screen gone";
}

TEST_F(ParleMessageViewControllerTest, ABigEmotionRowShowsTheAnimatedPictureTheDataSourceNames) {
    stored(kPeer, kNowMs - 1000, "[示例1]");
    struct Case {
        const char* name;
        std::shared_ptr<ParleEmotion> emotion;  // the data source's answer
        std::size_t frames;                      // of the model's picture; 0: none
        std::string url;
        bool keepsPicture;                       // the model's own picture stays
    };
    const Case cases[] = {
        {"a package's GIF", std::make_shared<ParleEmotion>("[示例1]", "pk1001", "icon_002_cover", "icon_002",
                                                            "http://127.0.0.1:9/icon_002.gif", ParleEmotionStyle::Gif),
         4, "http://127.0.0.1:9/icon_002.gif", false},
        {"an unknown id", std::make_shared<ParleEmotion>("", "pk9999", "", "", "", ParleEmotionStyle::Gif), 0, "", false},
        {"no answer", nullptr, 0, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = open();
        // Every message is treated as a big emotion. The emotion the data source hands back
        // decides the model's picture.
        screen->emotionRows = true;
        screen->bigEmotion = c.emotion;
        screen->rowHeight.reset();
        screen->tableViewDidTriggerHeaderRefresh();
        runUntilIdle();
        ASSERT_EQ(rows(*screen).size(), 2u);
        auto model = std::dynamic_pointer_cast<IMessageModel>(screen->dataArray()[1].asObject());
        ASSERT_TRUE(model);
        // The model gets a picture before its cell is asked for, so the check shows whether
        // building the cell replaces it.
        auto own = ui::Image::imageNamed("ParlekitResource.bundle/user");
        model->setImage(own);
        auto cell = std::dynamic_pointer_cast<ParleCustomMessageCell>(
            screen->cellForRowAtIndexPath(*screen->tableView(), ui::IndexPath::indexPathForRow(1, 0)));
        ASSERT_TRUE(cell) << "a big-emotion cell";
        // With no answer from the data source, the cell is still a big-emotion cell and the model
        // keeps the picture it was given.
        if (c.keepsPicture) {
            EXPECT_EQ(model->image(), own);
            continue;
        }
        // A named package GIF becomes an animated picture with the listed frame count and file
        // path. An unknown emotion leaves the model with no picture and an empty path.
        auto gif = std::dynamic_pointer_cast<PKGifImage>(model->image());
        EXPECT_EQ(gif ? gif->images().size() : 0u, c.frames);
        if (c.frames == 0) {
            EXPECT_FALSE(model->image());
        }
        EXPECT_EQ(model->fileURLPath(), c.url);
    }
}

}  // namespace
}  // namespace dravo
