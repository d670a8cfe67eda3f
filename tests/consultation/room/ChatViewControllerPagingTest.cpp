// The room as the conversation screen it is: its first page and pull-down, and
// the cells it shows in a window. On the loopback IM service, in a lawyer group.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "chat-kit/cells/ParleMessageCell.h"
#include "chat-kit/cells/ParleMessageTimeCell.h"
#include "chat-kit/models/IMessageModel.h"
#include "chat-screens/conversation/ParleMessageViewControllerDataSource.h"
#include "chat-screens/conversation/ParleMessageViewControllerDelegate.h"
#include "chatscreens/support/ScreenTestNames.h"
#include "consultation/room/ChatViewController.h"
#include "im/ImClient.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"
#include "sandbox/im/ImLoopbackService.h"
#include "support/Harness.h"
#include "support/LoopbackIm.h"
#include "support/UiHarness.h"
#include "ui/NavigationController.h"
#include "ui/RefreshControl.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace dravo {
namespace {

using screentest::kGroup;
// The harness's clock, in milliseconds.
using screentest::kNowMs;

// Each test starts on a 320x568 screen, with the loopback IM service holding the user and the
// peer, a group of both, and the user signed in; messages reach the room only through `stored`.
class RoomPagingTest : public test::PlatformTest {
protected:
    void SetUp() override {
        test::setScreenSize(320, 568);
        service = test::connectLoopbackIm({screentest::kUser, screentest::kPeer});
        service->createGroup(kGroup, "咨询室", {screentest::kUser, screentest::kPeer});
        // A fatal failure here stops the test body from running, so no test works on a user who is
        // not signed in.
        ASSERT_TRUE(test::signInLoopbackIm(screentest::kUser));
    }

    // A group text the peer wrote at `ms`, filed unread in the local store.
    void stored(long long ms, const std::string& text) {
        im::ImMessage::Record r;
        // Ids run m1, m2, … in insertion order; `serial` starts again at zero for each test's
        // fixture.
        r.messageId = "m" + std::to_string(++serial);
        r.from = screentest::kPeer;
        r.to = kGroup;
        // Both the conversation chatter and the type are the group's, so the text is filed under
        // the same group conversation the room opens.
        r.conversationChatter = kGroup;
        r.messageType = im::ImMessageType::GroupChat;
        r.groupSenderName = screentest::kPeer;
        r.timestamp = ms;
        r.deliveryState = im::ImDeliveryState::Delivered;
        auto m = std::make_shared<im::ImMessage>(r, im::ImMessage::Bodies{im::ImMessageBody::text(text)});
        // The message goes straight into the local store, so no traffic passes through the
        // loopback service.
        EXPECT_TRUE(im::ImClient::sharedClient().chatManager().insertMessage(m));
    }

    std::shared_ptr<sandbox::ImLoopbackService> service;
    int serial = 0;
};

TEST_F(RoomPagingTest, AnEmptyChatterMakesNoRoom) {
    // An empty chatter yields null rather than a room.
    EXPECT_EQ(ChatViewController::initWithConversationChatter("", im::ImConversationType::GroupChat), nullptr);
}

TEST_F(RoomPagingTest, TheRoomTurnsOnThePullAndShowsTheNewestPageAtLoad) {
    // There are 13 texts, the first 259,200,000 ms (three days) before now and each 20,000,000 ms
    // (about 5.6 hours) after the last, so the newest arrives 19,200,000 ms before now.
    for (int i = 0; i < 13; ++i) stored(kNowMs - 3 * 86'400'000LL + i * 20'000'000LL, "律师");
    auto room = ChatViewController::initWithConversationChatter(kGroup, im::ImConversationType::GroupChat);
    ASSERT_TRUE(room);
    // Touching the view loads it, and running until idle lets the first page arrive.
    room->view();
    runUntilIdle();
    EXPECT_TRUE(room->showRefreshHeader());
    ASSERT_TRUE(ui::refreshHeader(*room->tableView()));
    EXPECT_EQ(room->delegate(), std::dynamic_pointer_cast<ParleMessageViewControllerDelegate>(room));
    EXPECT_EQ(room->dataSource(), std::dynamic_pointer_cast<ParleMessageViewControllerDataSource>(room));
    // Only the 10 newest of the 13 make the first page.
    EXPECT_EQ(room->messsagesSource().size(), 10u);
    std::size_t timeRows = 0;
    // In `dataArray`, time rows are strings and message rows are objects, so counting strings
    // counts the time rows.
    for (const auto& row : room->dataArray()) timeRows += row.isString();
    EXPECT_EQ(room->dataArray().size(), 10u + timeRows);
    EXPECT_EQ(timeRows, 10u) << "messages hours apart each have a time row";

    // An offset of -90 drags past the top, which is the pull that loads the 3 older messages.
    ASSERT_TRUE(test::scrollTo(room->tableView(), {0, -90}));
    runUntilIdle();
    EXPECT_EQ(room->messsagesSource().size(), 13u);
}


TEST_F(RoomPagingTest, TheCellsOnScreenShowTheirOwnRowsInAWindow) {
    // As the app opens the room: pushed in a window, the newest page shown at
    // the bottom, then the page before it pulled down.
    const long long seconds[] = {259200, 259170, 259100, 176400, 176360, 176100, 93600,
                                 93580,  93000,  3600,   3560,   1800,   600};
    // The offsets come in runs of messages seconds or minutes apart, with runs about a day apart,
    // so only some rows get a time row above them; seconds times 1000 gives milliseconds.
    for (int i = 0; i < 13; ++i)
        stored(kNowMs - seconds[i] * 1000, "text " + std::to_string(i + 1));
    auto room = ChatViewController::initWithConversationChatter(kGroup, im::ImConversationType::GroupChat);
    ASSERT_TRUE(room);
    // The room is pushed over a plain root controller, not set as the root.
    auto navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    auto window = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    navigation->pushViewController(room, false);
    runUntilIdle();

    // Returns one entry per mismatch, so an empty list means every shown cell fits its row: a time
    // cell titled with the row's string, or a message cell holding the row's own model object,
    // with its frame where the table places that row.
    auto shown = [&] {
        std::vector<std::string> problems;
        auto table = room->tableView();
        // Laying out first makes the visible cells match the current offset, which matters after
        // the scroll.
        table->layoutIfNeeded();
        std::size_t seen = 0;
        for (const auto& cell : table->visibleCells()) {
            auto path = table->indexPathForCell(*cell);
            // A cell with no index path is not counted as seen; the stray-cell check below catches
            // it.
            if (!path) continue;
            ++seen;
            const fnd::Value& row = room->dataArray()[static_cast<std::size_t>(path->row)];
            if (const std::string* text = row.asString()) {
                auto time = std::dynamic_pointer_cast<ParleMessageTimeCell>(cell);
                if (!time || time->title() != *text) problems.push_back("row " + std::to_string(path->row));
            } else {
                auto message = std::dynamic_pointer_cast<ParleMessageCell>(cell);
                auto model = std::dynamic_pointer_cast<IMessageModel>(row.asObject());
                if (!message || !model || message->model() != model)
                    problems.push_back("row " + std::to_string(path->row));
            }
            // A 0.5-point tolerance absorbs fractional layout.
            if (std::abs(cell->frame().origin.y - table->rectForRowAtIndexPath(*path).origin.y) > 0.5)
                problems.push_back("row " + std::to_string(path->row) + " misplaced");
        }
        // An empty screen counts as a failure, so an empty result cannot pass vacuously.
        if (seen == 0) problems.push_back("no cell shown");
        // No cell of the table outside the visible ones is left on it.
        for (const auto& sub : table->subviews())
            if (auto cell = std::dynamic_pointer_cast<ui::TableViewCell>(sub); cell && !table->indexPathForCell(*cell))
                problems.push_back("a stray cell");
        return problems;
    };
    EXPECT_EQ(shown(), std::vector<std::string>{});
    // The older page lands above the shown rows and shifts every index, so the second check tests
    // that the cells were bound again to their new rows.
    ASSERT_TRUE(test::scrollTo(room->tableView(), {0, -90}));
    runUntilIdle();
    EXPECT_EQ(room->messsagesSource().size(), 13u);
    EXPECT_EQ(shown(), std::vector<std::string>{});
}


}  // namespace
}  // namespace dravo
