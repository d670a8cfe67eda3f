/*
 * Tests of the conversation list screen on the loopback IM service, with messages filed straight
 * into the signed-in user's local store by stored(). Either shown() puts the list in a window and
 * lets its first refresh run, or made() leaves the refresh to the test. ListPartner acts as
 * delegate and data source: it records each tap and each model it is asked for. It can leave a
 * conversation out, rename one or supply a date string. The tests then read the rows back through
 * chatters(), cellAt() and summaryOf(). They cover ordering, cell contents, badges, layout, reuse
 * of cells, deletion, and when refreshes run or are dropped.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "chat-kit/models/ParleConversationModel.h"
#include "chat-screens/avatar/ParleImageView.h"
#include "chat-screens/conversationlist/ParleConversationCell.h"
#include "chat-screens/conversationlist/ParleConversationListViewController.h"
#include "chat-screens/conversationlist/ParleConversationListViewControllerDataSource.h"
#include "chat-screens/conversationlist/ParleConversationListViewControllerDelegate.h"
#include "chatscreens/support/ScreenTestNames.h"
#include "foundation/Dispatch.h"
#include "im/ImClient.h"
#include "im/ImConversation.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"
#include "net/HttpClient.h"
#include "net/RemoteImageCache.h"
#include "sandbox/ApiServer.h"
#include "support/Harness.h"
#include "support/LoopbackIm.h"
#include "support/UiHarness.h"
#include "ui/Appearance.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/LayoutConstraint.h"
#include "ui/Window.h"

namespace dravo {
namespace {

using screentest::kUser;
using screentest::kPeer;

// The list's delegate and data source, with answers a test can set and a
// record of what it was asked.
class ListPartner : public ParleConversationListViewControllerDelegate,
                public ParleConversationListViewControllerDataSource {
public:
    // Each tapped row's model is kept in tap order.
    void didSelectConversationModel(ParleConversationListViewController&,
                                    const std::shared_ptr<IConversationModel>& model) override {
        selected.push_back(model);
    }
    std::optional<std::shared_ptr<IConversationModel>> modelForConversation(
        ParleConversationListViewController&, const std::shared_ptr<im::ImConversation>& conversation) override {
        // Every conversation asked about is recorded. A chatter in leftOut gets an empty model,
        // which the list drops; one in titles gets a model carrying that title. Any other chatter
        // gets nullopt, and the list keeps its own model.
        asked.push_back(conversation->chatter());
        if (leftOut.count(conversation->chatter())) return std::shared_ptr<IConversationModel>();
        if (auto it = titles.find(conversation->chatter()); it != titles.end()) {
            auto model = std::make_shared<ParleConversationModel>(conversation);
            model->setTitle(it->second);
            return model;
        }
        return std::nullopt;
    }
    std::optional<std::string> latestMessageTimeForConversationModel(
        ParleConversationListViewController&, const std::shared_ptr<IConversationModel>& model) override {
        // With dates off the list's own time text stays; with it on, the text is "on " plus the
        // chatter.
        if (!dates) return std::nullopt;
        return "on " + model->conversation()->chatter();
    }

    std::vector<std::shared_ptr<IConversationModel>> selected;
    std::vector<std::string> asked;
    std::set<std::string> leftOut;
    std::map<std::string, std::string> titles;
    bool dates = false;
};

class ConversationListTest : public test::PlatformTest {
protected:
    // Only kUser is signed in on this device; kPeer exists on the service as the sender that
    // stored() names.
    void SetUp() override {
        test::setScreenSize(320, 568);
        service = test::connectLoopbackIm({kUser, kPeer});
        ASSERT_TRUE(test::signInLoopbackIm(kUser));
    }

    static im::ImChatManager& manager() { return im::ImClient::sharedClient().chatManager(); }

    // A message from the peer in the conversation with `chatter`, filed in the local store.
    std::shared_ptr<im::ImMessage> stored(const std::string& chatter, long long time,
                                          std::shared_ptr<im::ImMessageBody> body = im::ImMessageBody::text("hi"),
                                          bool read = true) {
        // Ids run m1, m2, … from serial, so they are unique within one test. The message is filed
        // under `chatter`, which need not be the sender.
        im::ImMessage::Record r;
        r.messageId = "m" + std::to_string(++serial);
        r.from = kPeer;
        r.to = kUser;
        r.conversationChatter = chatter;
        r.timestamp = time;
        r.deliveryState = im::ImDeliveryState::Delivered;
        r.isRead = read;
        auto m = std::make_shared<im::ImMessage>(r, im::ImMessage::Bodies{std::move(body)});
        EXPECT_TRUE(manager().insertMessage(m));
        return m;
    }

    // The list is built but not shown, so its view is not loaded and no refresh has run; tests
    // using it call view() and trigger the refresh themselves.
    std::shared_ptr<ParleConversationListViewController> made() {
        auto list = std::make_shared<ParleConversationListViewController>();
        list->setDelegate(partner);
        list->setDataSource(partner);
        return list;
    }
    // The list on screen in a window, its first refresh done.
    std::shared_ptr<ParleConversationListViewController> shown() {
        // A new window on each call; runUntilIdle lets the refresh from appearing fill the rows.
        auto list = made();
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 568));
        window->setRootViewController(list);
        window->makeKeyAndVisible();
        runUntilIdle();
        return list;
    }

    static std::vector<std::string> chatters(const ParleConversationListViewController& list) {
        std::vector<std::string> out;
        // A row that is not a conversation model shows as "?", so a stray row still shows up in a
        // comparison.
        for (const auto& row : list.dataArray()) {
            auto model = std::dynamic_pointer_cast<IConversationModel>(row.asObject());
            out.push_back(model ? model->conversation()->chatter() : "?");
        }
        return out;
    }
    static std::shared_ptr<ParleConversationCell> cellAt(ParleConversationListViewController& list, long row) {
        return std::dynamic_pointer_cast<ParleConversationCell>(list.tableView()->cellForRowAtIndexPath({0, row}));
    }
    static std::string summaryOf(const ParleConversationCell& cell) {
        const auto& text = cell.detailLabel()->attributedText();
        // An empty or missing attributed text both read as "".
        return text ? text->string() : "";
    }
    static std::vector<std::string> storedChatters() {
        std::vector<std::string> out;
        // Conversations as the manager holds them, which shows whether a delete reached the store.
        for (const auto& c : manager().conversations()) out.push_back(c->chatter());
        return out;
    }

    std::shared_ptr<sandbox::ImLoopbackService> service;
    std::shared_ptr<ListPartner> partner = std::make_shared<ListPartner>();
    std::shared_ptr<ui::Window> window;
    int serial = 0;
};

TEST_F(ConversationListTest, NewestLatestMessageFirstTiesInTheClientsOrderSilentConversationsLast) {
    // Made in this order; "silent" and "quiet" have no messages.
    manager().conversationForChatter("silent", im::ImConversationType::Chat);
    // Latest times: new 1.69e12, tieB and tieA 1.65e12, old 1.6e12. tieB was made before tieA, and
    // silent before quiet.
    stored("old", 1'600'000'000'000);
    stored("tieB", 1'650'000'000'000);
    manager().conversationForChatter("quiet", im::ImConversationType::Chat);
    stored("tieA", 1'650'000'000'000);
    stored("new", 1'690'000'000'000);
    stored("new", 1'600'000'000'000);  // an older message does not make the conversation older

    auto list = shown();
    // Rows are newest first. The tie keeps the client's order, tieB before tieA, and conversations
    // without messages come last in the order they were made.
    EXPECT_EQ(chatters(*list), (std::vector<std::string>{"new", "tieB", "tieA", "old", "silent", "quiet"}));
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 6);
    // Rows 4 and 5 are the message-less conversations: no summary, no time, and the chatter as
    // title.
    for (long row : {4L, 5L}) {
        auto cell = cellAt(*list, row);
        ASSERT_TRUE(cell);
        EXPECT_EQ(summaryOf(*cell), "") << row;
        EXPECT_EQ(cell->timeLabel()->text(), "") << row;
        EXPECT_EQ(cell->titleLabel()->text(), chatters(*list)[static_cast<std::size_t>(row)]);
    }
    EXPECT_EQ(cellAt(*list, 0)->frame().height(), 60);
}

TEST_F(ConversationListTest, TheSummaryFollowsTheKindOfTheLatestMessage) {
    struct Case {
        const char* chatter;
        std::shared_ptr<im::ImMessageBody> body;
        const char* summary;
    };
    const Case cases[] = {
        {"text", im::ImMessageBody::text("好的[):]明天见[(D)]"), "好的😊明天见👍"},
        {"image", im::ImMessageBody::imageFile("/tmp/a.jpg", {10, 10}, "a.jpg"), "[图片]"},
        {"video", im::ImMessageBody::video("/tmp/a.mp4", "a.mp4"), "[视频]"},
        {"location", im::ImMessageBody::location(31.2, 121.5, "上海"), "[位置]"},
        {"voice", im::ImMessageBody::voice("/tmp/a.amr", "a.amr", 3), "[语音]"},
        {"file", im::ImMessageBody::file("/tmp/a.pdf", "合同.pdf"), "[文件]"},
        {"command", im::ImMessageBody::command("refresh"), ""},
    };
    // Times fall by one per case, so the rows come back in the same order as the cases.
    long long t = 1'690'000'000'000;
    for (const auto& c : cases) stored(c.chatter, t--, c.body);
    auto list = shown();
    ASSERT_EQ(list->dataArray().size(), std::size(cases));
    for (long row = 0; row < static_cast<long>(std::size(cases)); ++row) {
        const auto& c = cases[row];
        auto cell = cellAt(*list, row);
        ASSERT_TRUE(cell) << c.chatter;
        EXPECT_EQ(cell->titleLabel()->text(), c.chatter);
        EXPECT_EQ(summaryOf(*cell), c.summary) << c.chatter;
        // The summary text must not carry a font that overrides the label's 15-point system font.
        EXPECT_EQ(cell->detailLabel()->font(), ui::Font::systemFontOfSize(15)) << "the summary keeps the label's font";
    }
}

TEST_F(ConversationListTest, TheDateIsTheDayOfTheLatestMessageInSecondsOrMilliseconds) {
    struct Case {
        const char* chatter;
        long long time;
        const char* date;  // in the harness's Asia/Shanghai
    };
    // Times up to 140'000'000'000 read as seconds and larger ones as milliseconds. As seconds,
    // 140'000'000'000 lands in the year 6406, while one more, read as milliseconds, lands in 1974.
    // Also, 1'450'000'000 seconds and 1'450'000'000'000 ms fall on the same day.
    const Case cases[] = {
        {"ms", 1'450'000'000'000, "2015-12-13"},
        {"seconds", 1'450'000'000, "2015-12-13"},
        {"last-seconds", 140'000'000'000, "6406-06-04"},
        {"first-ms", 140'000'000'001, "1974-06-09"},
    };
    for (const auto& c : cases) stored(c.chatter, c.time);
    auto list = shown();
    std::map<std::string, std::string> dates;
    // The dates are keyed by title, so the check does not depend on how these mixed times sort.
    for (long row = 0; row < static_cast<long>(std::size(cases)); ++row) {
        auto cell = cellAt(*list, row);
        ASSERT_TRUE(cell);
        dates[cell->titleLabel()->text()] = cell->timeLabel()->text();
    }
    for (const auto& c : cases) EXPECT_EQ(dates[c.chatter], c.date) << c.chatter << " at " << c.time;
}

TEST_F(ConversationListTest, UnreadCountsShowAsABadgeThatStaysRedWhileTheRowIsSelected) {
    stored("read", 1'690'000'000'000);
    // Each unread message gets its own timestamp so that none coincide; "read" is newest and comes
    // first.
    for (int i = 0; i < 3; ++i) stored("three", 1'680'000'000'000 + i, im::ImMessageBody::text("x"), false);
    for (int i = 0; i < 100; ++i) stored("hundred", 1'670'000'000'000 + i, im::ImMessageBody::text("x"), false);
    auto list = shown();
    ASSERT_EQ(chatters(*list), (std::vector<std::string>{"read", "three", "hundred"}));
    struct Expect {
        bool hidden;
        const char* text;
    };
    // No unread leaves the badge hidden; three shows "3", and a hundred shows "N+".
    const Expect expected[] = {{true, ""}, {false, "3"}, {false, "N+"}};
    for (long row = 0; row < 3; ++row) {
        auto badge = cellAt(*list, row)->avatarView()->badgeView();
        EXPECT_EQ(badge->isHidden(), expected[row].hidden) << row;
        if (!expected[row].hidden) {
            EXPECT_EQ(badge->text(), expected[row].text) << row;
        }
    }

    // The platform clears label backgrounds under the selection; the badge keeps its colour.
    auto cell = cellAt(*list, 1);
    auto badge = cell->avatarView()->badgeView();
    // Highlighting clears the title label's background, but the badge must stay red.
    cell->setHighlighted(true, false);
    EXPECT_EQ(badge->backgroundColor(), ui::Color::redColor()) << "highlighted";
    EXPECT_EQ(cell->titleLabel()->backgroundColor(), ui::Color::clearColor());
    cell->setSelected(true, false);
    EXPECT_EQ(badge->backgroundColor(), ui::Color::redColor()) << "selected";
    cell->setHighlighted(false, false);
    cell->setSelected(false, false);
    EXPECT_EQ(badge->backgroundColor(), ui::Color::redColor()) << "plain again";

    // A themed badge keeps its own colour, not red.
    cell->avatarView()->setBadgeBackgroudColor(ui::Color::blueColor());
    cell->setSelected(true, false);
    EXPECT_EQ(badge->backgroundColor(), ui::Color::blueColor());
    cell->setSelected(false, false);
    EXPECT_EQ(cell->avatarView()->badgeBackgroudColor(), ui::Color::blueColor());

    // Reading the conversation elsewhere takes the badge off at the next refresh.
    manager().conversationForChatter("three", im::ImConversationType::Chat)->markAllMessagesAsRead();
    runUntilIdle();
    EXPECT_TRUE(cellAt(*list, 1)->avatarView()->badgeView()->isHidden());
}

TEST_F(ConversationListTest, TurningTheAvatarOffMovesTheTextsToTheEdgeAndBack) {
    // A cell built from a null model takes the identifier the test expects,
    // "ParleConversationCell", and shows the avatar by default.
    auto cell = std::make_shared<ParleConversationCell>(ui::TableViewCellStyle::Default,
                                                        ParleConversationCell::cellIdentifierWithModel(nullptr));
    EXPECT_EQ(cell->reuseIdentifier(), "ParleConversationCell");
    EXPECT_TRUE(cell->showAvatar());
    cell->setFrame(ui::Rect(0, 0, 320, 60));
    window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 568));
    window->makeKeyAndVisible();
    window->addSubview(cell);
    cell->layoutIfNeeded();

    struct Step {
        bool show;
        double textLeft;
        bool avatarHidden;
    };
    // On, off, off again and on again: setting the same value twice must not shift anything. With
    // the avatar the texts start at 60, without it at 10, and exactly one constraint of each pair
    // is active.
    for (const auto& s : {Step{true, 60, false}, Step{false, 10, true}, Step{false, 10, true}, Step{true, 60, false}}) {
        cell->setShowAvatar(s.show);
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->titleLabel()->frame().minX(), s.textLeft) << s.show << "\n" << test::describeTree(cell);
        EXPECT_EQ(cell->detailLabel()->frame().minX(), s.textLeft) << s.show;
        EXPECT_EQ(cell->avatarView()->isHidden(), s.avatarHidden) << s.show;
        EXPECT_EQ(cell->titleWithAvatarLeftConstraint()->isActive(), s.show);
        EXPECT_EQ(cell->titleWithoutAvatarLeftConstraint()->isActive(), !s.show);
        EXPECT_EQ(cell->detailWithAvatarLeftConstraint()->isActive(), s.show);
        EXPECT_EQ(cell->detailWithoutAvatarLeftConstraint()->isActive(), !s.show);
    }
    // The avatar spans x 10 to 50; with a 10-point gap that gives the texts' left of 60. The
    // detail ends at 60 + 250 = 310, leaving 10 points on the 320-wide cell.
    EXPECT_EQ(cell->avatarView()->frame(), ui::Rect(10, 10, 40, 40));
    EXPECT_EQ(cell->titleLabel()->frame().minY(), 10);
    EXPECT_EQ(cell->detailLabel()->frame(), ui::Rect(60, 30, 250, 20));
}

TEST_F(ConversationListTest, AReusedRowNeverShowsTheEarlierConversationsAvatar) {
    sandbox::ApiServer server;
    ASSERT_TRUE(server.start());
    // The reply body is a red 2×2 PNG, so it cannot be mistaken for the 1×1 placeholder or the
    // green image.
    const std::string png =
        ui::ImagePNGRepresentation(*ui::Image::imageWithColor(ui::Color::redColor(), {2, 2}))->toString();
    auto placeholder = ui::Image::imageWithColor(ui::Color::whiteColor(), {1, 1});
    auto mine = ui::Image::imageWithColor(ui::Color::greenColor(), {1, 1});
    struct Case {
        const char* what;
        std::shared_ptr<ui::Image> image;  // the second row's, which has no URL
    };
    const Case cases[] = {{"no picture at all", nullptr}, {"the same picture as the placeholder", placeholder},
                          {"a picture of its own", mine}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first row's picture is still on its way when the cell is reused.
        const std::string path = "/avatar" + std::to_string(++n) + ".png";
        // Each case gets a new path, and its reply is held until released so it is still pending
        // when the cell is reused.
        auto hold = std::make_shared<sandbox::Hold>();
        auto slow = sandbox::Reply::text(png, 200, "image/png");
        slow.hold = hold;
        server.answer(path, slow);

        auto cell = std::make_shared<ParleConversationCell>(ui::TableViewCellStyle::Default, "ParleConversationCell");
        auto first = std::make_shared<ParleConversationModel>(
            manager().conversationForChatter("first", im::ImConversationType::Chat));
        first->setAvatarURLPath(server.origin() + path);
        first->setAvatarImage(placeholder);
        cell->setModel(first);
        EXPECT_EQ(cell->avatarView()->imageView()->image(), placeholder) << "until the picture comes";
        // Ensures the first model's request has reached the server before the cell moves on to the
        // second model.
        ASSERT_TRUE(hold->waitUntilArrived());

        auto second = std::make_shared<ParleConversationModel>(
            manager().conversationForChatter("second", im::ImConversationType::Chat));
        // The second model has no URL; its image is null, the placeholder object itself, or the
        // green image.
        second->setAvatarImage(c.image);
        cell->setModel(second);
        // The stale reply is let go only after reuse; once the client is idle, the cell must still
        // show the second model's image and not the red picture.
        hold->release();
        ASSERT_TRUE(net::HttpClient::waitForIdle());
        runUntilIdle();
        EXPECT_EQ(cell->avatarView()->imageView()->image(), c.image);
        EXPECT_EQ(cell->titleLabel()->text(), "second");
    }
    // Stopping the server and waiting for the client means no request outlives the test.
    server.stop();
    EXPECT_TRUE(net::HttpClient::waitForIdle());
}

TEST_F(ConversationListTest, ADataSourceMayLeaveConversationsOutAndAnswerOnlyTheDate) {
    stored("kept", 1'690'000'000'000, im::ImMessageBody::text("[:D]"));
    stored("hidden", 1'680'000'000'000);
    stored("named", 1'670'000'000'000, im::ImMessageBody::text("在吗"));
    partner->leftOut = {"hidden"};
    partner->titles = {{"named", "张律师"}};
    partner->dates = true;
    // The list is not in a window, so the view is loaded and the refresh triggered by hand.
    auto list = made();
    list->view();
    list->tableViewDidTriggerHeaderRefresh();
    runUntilIdle();
    // "hidden" got an empty model and is dropped; "named" keeps its place by time.
    ASSERT_EQ(chatters(*list), (std::vector<std::string>{"kept", "named"}));
    auto kept = cellAt(*list, 0);
    auto named = cellAt(*list, 1);
    EXPECT_EQ(kept->timeLabel()->text(), "on kept");
    // Only the date was answered for "kept", so its summary is the list's own, with the bracket
    // code turned into an emoji.
    EXPECT_EQ(summaryOf(*kept), "😃") << "the default summary stays";
    EXPECT_EQ(named->titleLabel()->text(), "张律师");
    EXPECT_EQ(named->timeLabel()->text(), "on named");
    EXPECT_EQ(summaryOf(*named), "在吗");
}

TEST_F(ConversationListTest, ATapHandsTheRowsModelToTheDelegate) {
    stored("a", 1'690'000'000'000);
    stored("b", 1'680'000'000'000);
    auto list = shown();
    // Row 1 is "b", because "a" is newer.
    ASSERT_TRUE(test::tapRow(list->tableView(), {0, 1}));
    ASSERT_EQ(partner->selected.size(), 1u);
    EXPECT_EQ(partner->selected.front()->conversation()->chatter(), "b");
    EXPECT_FALSE(list->tableView()->indexPathForSelectedRow()) << "deselected at once";
}

TEST_F(ConversationListTest, ASwipeDeletesTheConversationWithItsMessagesAndFadesItsRowOut) {
    stored("a", 1'690'000'000'000);
    stored("b", 1'680'000'000'000);
    // "b" has two messages, so the delete must remove more than one message.
    stored("b", 1'680'000'000'001);
    stored("c", 1'670'000'000'000);
    auto list = shown();
    auto table = list->tableView();
    // The reload count is taken before the swipe, so only a reload caused by the delete would
    // change it.
    const long reloads = table->reloadDataCount();
    // Row 1 is "b". Its row must go with a fade and no full reload, and its conversation and
    // messages must leave the store.
    ASSERT_TRUE(table->commitDeleteAtIndexPath({0, 1}));
    EXPECT_EQ(chatters(*list), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_EQ(table->deletedRows(),
              (std::vector<ui::TableView::AnimatedRow>{{{0, 1}, ui::TableViewRowAnimation::Fade}}));
    EXPECT_EQ(table->reloadDataCount(), reloads) << "no full reload";
    EXPECT_EQ(storedChatters(), (std::vector<std::string>{"a", "c"}));
    EXPECT_FALSE(manager().conversationForChatter("b", im::ImConversationType::Chat)->latestMessage())
        << "its messages went with it";
    EXPECT_EQ(cellAt(*list, 1)->titleLabel()->text(), "c");
}

TEST_F(ConversationListTest, RefreshesOnAppearingAndOnTheClientsNewsOnlyWhileOnScreen) {
    auto list = shown();
    EXPECT_TRUE(list->dataArray().empty());
    // The list's refresh queue exists once the list is shown; later tests step through it.
    ASSERT_TRUE(list->parleRefreshQueue());

    // An unread message and a group list update each reload the list.
    stored("a", 1'690'000'000'000, im::ImMessageBody::text("x"), false);
    // Both the unread-count news and the group-list news must reload a list that is on screen.
    manager().notifyUnreadCountChanged();
    runUntilIdle();
    EXPECT_EQ(chatters(*list), (std::vector<std::string>{"a"}));
    stored("b", 1'700'000'000'000);
    manager().fetchMyGroupsList();
    runUntilIdle();
    EXPECT_EQ(chatters(*list), (std::vector<std::string>{"b", "a"}));

    // Off screen the news is not heard.
    list->beginAppearanceTransition(false, false);
    list->endAppearanceTransition();
    stored("c", 1'710'000'000'000, im::ImMessageBody::text("x"), false);
    manager().notifyUnreadCountChanged();
    manager().fetchMyGroupsList();
    runUntilIdle();
    EXPECT_EQ(chatters(*list), (std::vector<std::string>{"b", "a"}));

    // Coming back reloads.
    list->beginAppearanceTransition(true, false);
    list->endAppearanceTransition();
    runUntilIdle();
    EXPECT_EQ(chatters(*list), (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(ConversationListTest, ARefreshThatEndsAfterTheListWentDoesNothing) {
    stored("a", 1'690'000'000'000);
    // Gone before the refresh ran: the conversations are not even read.
    auto list = made();
    list->view();
    list->tableViewDidTriggerHeaderRefresh();
    std::weak_ptr<ParleConversationListViewController> weak = list;
    list.reset();
    EXPECT_TRUE(weak.expired()) << "the refresh holds the list weakly";
    runUntilIdle();
    EXPECT_TRUE(partner->asked.empty());

    // Gone between the read and the rows: the list is released on the main queue, before the rows come.
    list = made();
    list->view();
    list->tableViewDidTriggerHeaderRefresh();
    // Running one task on the refresh queue does the read, which asks the data source about "a".
    // The list is then dropped before the rows reach the main queue.
    ASSERT_TRUE(fnd::VirtualTime::runOne(*list->parleRefreshQueue()));
    EXPECT_EQ(partner->asked, (std::vector<std::string>{"a"}));
    weak = list;
    list.reset();
    runUntilIdle();
    EXPECT_TRUE(weak.expired());
}

TEST_F(ConversationListTest, AConversationDeletedWhileARefreshIsUnderWayStaysGone) {
    stored("a", 1'690'000'000'000);
    stored("b", 1'680'000'000'000);
    auto list = shown();
    ASSERT_EQ(chatters(*list), (std::vector<std::string>{"a", "b"}));

    // The refresh reads both conversations, then the user deletes "a" before the rows arrive.
    list->tableViewDidTriggerHeaderRefresh();
    ASSERT_TRUE(fnd::VirtualTime::runOne(*list->parleRefreshQueue()));
    ASSERT_TRUE(list->tableView()->commitDeleteAtIndexPath({0, 0}));
    runUntilIdle();
    EXPECT_EQ(chatters(*list), (std::vector<std::string>{"b"}));
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 1);

    // A later refresh is not filtered: a new message brings "a" back.
    stored("a", 1'700'000'000'000);
    list->tableViewDidTriggerHeaderRefresh();
    runUntilIdle();
    EXPECT_EQ(chatters(*list), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace dravo
