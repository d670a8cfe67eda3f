// The room's side of the chat: its answers to the conversation screen, the
// message menu against the IM store, the emotion packages, clearing the chat,
// the call and group notifications, the IM events and the first-use guide.
// On the loopback IM service, signed in as the client of a lawyer group.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chatscreens/support/ScreenTestNames.h"
#include "common/hud/Wispbox.h"
#include "chat-kit/bubbles/ParleBubbleView.h"
#include "chatkit/support/KitTestSupport.h"
#include "chat-kit/cells/ParleMessageCell.h"
#include "chat-kit/emoji/ParleEmoji.h"
#include "chat-kit/emotion/ParleEmotion.h"
#include "chat-kit/emotion/ParleEmotionManager.h"
#include "chat-kit/images/PKGifImage.h"
#include "chat-kit/models/IMessageModel.h"
#include "consultation/room/ChatViewController.h"
#include "foundation/NotificationCenter.h"
#include "foundation/ValueObject.h"
#include "im/ImClient.h"
#include "im/ImConversation.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"
#include "im/support/ImTestSupport.h"
#include "media/ImagePickerController.h"
#include "support/UiHarness.h"
#include "ui/Application.h"
#include "ui/Image.h"
#include "ui/MenuController.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace dravo {
namespace {

using kittest::kUser;
// The lawyer is the kit's peer user. Every message stored() writes comes from this id, so the
// signed-in user sees only incoming messages unless a test sends one itself.
constexpr const char* kLawyer = kittest::kPeer;
using screentest::kGroup;
using screentest::kNowMs;

using test::WindowDelegate;

// The kinds of message body the helper can build. The menu test maps each kind to the menu items
// it expects.
enum class Body { Text, Image, Voice, Video, Location, File };

// Each test starts with a group holding the user and the lawyer, the user signed in, and a window
// whose root is a navigation controller with a blank first screen. openRoom therefore always
// pushes the room as a second controller above that blank one.
class ChatHooksTest : public kittest::KitTest {
protected:
    void SetUp() override {
        // The 375 by 667 screen is what the guide tests compute their expected frames from (w and
        // h there).
        test::setScreenSize(375, 667);
        KitTest::SetUp();
        // The group holds both members. kGroup is the default chatter for stored() and openRoom.
        service->createGroup(kGroup, "咨询室", {kUser, kLawyer});
        signIn();

        window = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
        navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        navigation->setNavigationBarHidden(true);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // The application delegate's window is the test window. Views the room puts on the app
        // window, such as the guide and the hints, land where hints() and the guide tests look for
        // them.
        appDelegate = std::make_shared<WindowDelegate>();
        appDelegate->appWindow = window;
        ui::Application::sharedApplication().setDelegate(appDelegate);
        // The window settles before any test pushes a room.
        runUntilIdle();
    }

    // Also after the service dropped the user.
    void signIn() {
        // addUser registers the user again before signing in. The server-sign-out test needs this
        // because each of its cases ends with the client signed out.
        service->addUser(kUser, kUser);
        signInAs(kUser);
    }

    // The shared client's chat manager is the store that both the tests and the room read and
    // write.
    static im::ImChatManager& manager() { return im::ImClient::sharedClient().chatManager(); }

    // The file paths point nowhere. The tests use these bodies for their kind, and only the text
    // body uses the given text.
    static std::shared_ptr<im::ImMessageBody> body(Body kind, const std::string& text) {
        switch (kind) {
            case Body::Text: return im::ImMessageBody::text(text);
            case Body::Image: return im::ImMessageBody::imageFile("/nowhere/p.jpg", {100, 80}, "p.jpg");
            case Body::Voice: return im::ImMessageBody::voice("/nowhere/v.amr", "v.amr", 3);
            case Body::Video: return im::ImMessageBody::video("/nowhere/m.mp4", "m.mp4", 4);
            case Body::Location: return im::ImMessageBody::location(31.2, 121.5, "上海");
            case Body::File: return im::ImMessageBody::file("/nowhere/f.pdf", "f.pdf");
        }
        // Reached only for a value outside the listed kinds.
        return nullptr;
    }

    // A message the lawyer wrote at `ms` seconds before now, in the local store.
    std::shared_ptr<im::ImMessage> stored(const std::string& id, double secondsAgo, Body kind = Body::Text,
                                          const std::string& chatter = kGroup, std::optional<fnd::Dictionary> ext = {}) {
        im::ImMessage::Record r;
        r.messageId = id;
        r.from = kLawyer;
        // Any chatter other than the group gives a one-to-one Chat message addressed to the user
        // rather than to the chatter.
        const bool group = chatter == kGroup;
        r.to = group ? chatter : kUser;
        r.conversationChatter = chatter;
        r.messageType = group ? im::ImMessageType::GroupChat : im::ImMessageType::Chat;
        r.groupSenderName = kLawyer;
        // Seconds become milliseconds before now. For example, secondsAgo 100 gives kNowMs minus
        // 100000, and the cast drops any fraction of a millisecond.
        r.timestamp = kNowMs - static_cast<long long>(secondsAgo * 1000);
        r.deliveryState = im::ImDeliveryState::Delivered;
        auto m = std::make_shared<im::ImMessage>(r, im::ImMessage::Bodies{body(kind, "text of " + id)});
        // Without ext, the message carries no ext at all, which the emotion test's "plain" case
        // relies on.
        if (ext) m->setExt(ext);
        // A failed insert is reported but does not stop the test, and the message is still
        // returned.
        EXPECT_TRUE(manager().insertMessage(m));
        return m;
    }

    // The room pushed in the window with its newest page shown.
    std::shared_ptr<ChatViewController> openRoom(const std::string& chatter = kGroup,
                                                 im::ImConversationType type = im::ImConversationType::GroupChat) {
        // The room is built from the chatter and type alone and loads its first page itself once
        // pushed. runUntilIdle lets that page land before the caller reads rows.
        auto room = ChatViewController::initWithConversationChatter(chatter, type);
        navigation->pushViewController(room, false);
        runUntilIdle();
        return room;
    }

    // Message ids of the rows, "|" for each time row.
    static std::vector<std::string> rows(const ChatViewController& room) {
        std::vector<std::string> out;
        // A string entry in dataArray is a time row. An IMessageModel entry yields its message id.
        // Anything else shows as "?", so an unexpected row fails the equality checks.
        for (const auto& row : room.dataArray()) {
            if (row.isString()) out.push_back("|");
            else if (auto model = std::dynamic_pointer_cast<IMessageModel>(row.asObject())) out.push_back(model->messageId());
            else out.push_back("?");
        }
        return out;
    }
    static std::vector<std::string> shownIds(const ChatViewController& room) {
        std::vector<std::string> out;
        // The room's loaded messages, without time rows, in the order the room holds them.
        for (const auto& m : room.messsagesSource()) out.push_back(m->messageId());
        return out;
    }
    static std::vector<std::string> storedIds(const std::string& chatter = kGroup,
                                              im::ImConversationType type = im::ImConversationType::GroupChat) {
        std::vector<std::string> out;
        // Reads up to 100 messages stamped before kNowMs + 1, so a message stamped exactly kNowMs,
        // like the call message, is included. The tests expect the result oldest first.
        for (const auto& m : manager().conversationForChatter(chatter, type)->loadNumbersOfMessages(100, kNowMs + 1))
            out.push_back(m->messageId());
        return out;
    }
    static long rowOf(const ChatViewController& room, const std::string& id) {
        auto all = rows(room);
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i] == id) return static_cast<long>(i);
        // -1 means the id is on no row. The tests use this to check that a message is gone.
        return -1;
    }

    // A long press on the message's row, brought into view, as the screen forwards it.
    static void longPress(ChatViewController& room, const std::string& id) {
        // Asserts inside a helper only end the helper, so a missing row fails the test without a
        // menu being opened.
        ASSERT_GE(rowOf(room, id), 0) << id;
        const auto path = ui::IndexPath::indexPathForRow(rowOf(room, id), 0);
        // Scrolling the row into view makes the table hold its cell. The menu checks read that
        // cell's bubble.
        room.tableView()->scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::Middle, false);
        // The room reports a press as handled with true, even on a time row.
        EXPECT_EQ(room.didLongPressRowAtIndexPath(room, path), true);
    }
    static std::vector<std::string> menuTitles() {
        std::vector<std::string> out;
        // Titles come in the order the shared menu holds them, and the menu tests compare that
        // order.
        for (const auto& item : ui::MenuController::sharedMenuController().menuItems()) out.push_back(item.title);
        return out;
    }
    std::vector<std::string> hints() const {
        std::vector<std::string> out;
        // The label of every HUD on the window. The clearing tests compare the count before and
        // after a notification.
        for (const auto& hud : Wispbox::allHUDsForView(window)) out.push_back(hud->labelText());
        return out;
    }
    static std::shared_ptr<IMessageModel> modelAt(const ChatViewController& room, long row) {
        // The row must be in range. A time row yields null, because its entry is a string, not an
        // IMessageModel.
        return std::dynamic_pointer_cast<IMessageModel>(room.dataArray()[static_cast<std::size_t>(row)].asObject());
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<WindowDelegate> appDelegate;
};

// One stored message gives a time row followed by the message row.
TEST_F(ChatHooksTest, AnswersTheScreenWithTheKitsCellsAndItsOwnModels) {
    stored("a", 100);
    auto room = openRoom();
    ASSERT_EQ(rows(*room), (std::vector<std::string>{"|", "a"}));
    auto model = modelAt(*room, 1);
    ASSERT_TRUE(model);
    // The room wraps each message in a ParleMessageModel with the bundle's default avatar and a
    // fixed failure image name.
    EXPECT_EQ(model->className(), "ParleMessageModel");
    ASSERT_TRUE(model->avatarImage());
    EXPECT_EQ(model->avatarImage(), ui::Image::imageNamed("ParlekitResource.bundle/user"));
    EXPECT_EQ(model->failImageName(), "imageDownloadFail");

    ui::TableView& table = *room->tableView();
    // A null cell and a zero height leave both jobs to the kit. The next check shows that the row
    // is still drawn with a real height.
    EXPECT_EQ(room->cellForMessageModel(table, model), nullptr);
    EXPECT_EQ(room->heightForMessageModel(*room, model, 375), 0.0);
    // The kit's row is drawn and measured.
    EXPECT_GT(table.rectForRowAtIndexPath(ui::IndexPath::indexPathForRow(1, 0)).height(), 0);
    // Both the time row (0) and the message row (1) accept a long press. What the press shows is
    // decided when it happens.
    for (long row : {0L, 1L})
        EXPECT_EQ(room->canLongPressRowAtIndexPath(*room, ui::IndexPath::indexPathForRow(row, 0)), true) << row;

    // A tap on an avatar is taken and does nothing: the next appearance still scrolls to the bottom.
    EXPECT_TRUE(room->didSelectAvatarMessageModel(*room, model));
    EXPECT_TRUE(room->scrollToBottomWhenAppear());
}

// Every kind can be deleted. Only text can be copied, and only text and images can be forwarded. A
// long press on a time row opens no menu.
TEST_F(ChatHooksTest, MenusByBodyKindAndNoneOnATimeRow) {
    struct Case {
        Body kind;
        std::vector<std::string> items;
    };
    // These are the expected item titles in order: the copy item, the delete item and the forward
    // item.
    const Case cases[] = {
        {Body::Text, {"复制", "删除", "转发"}}, {Body::Image, {"删除", "转发"}}, {Body::Voice, {"删除"}},
        {Body::Video, {"删除"}},              {Body::Location, {"删除"}},      {Body::File, {"删除"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The messages are 300, 299 … 295 seconds old. They lie within a minute of each other, so
        // they share a single time row at the top.
        stored("m" + std::to_string(n), 300 - n, c.kind);
        ++n;
    }
    auto room = openRoom();
    auto& menu = ui::MenuController::sharedMenuController();

    // A time row shows nothing and keeps no row.
    ASSERT_EQ(rows(*room).front(), "|");
    // The press on the time row is answered with true, but it neither shows a menu nor keeps an
    // index path.
    EXPECT_EQ(room->didLongPressRowAtIndexPath(*room, ui::IndexPath::indexPathForRow(0, 0)), true);
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_FALSE(room->menuIndexPath());

    n = 0;
    for (const auto& c : cases) {
        const std::string id = "m" + std::to_string(n++);
        // The menu is hidden before each press, so isMenuVisible reflects only this press.
        menu.setMenuVisible(false);
        longPress(*room, id);
        EXPECT_EQ(menuTitles(), c.items) << id;
        EXPECT_TRUE(menu.isMenuVisible()) << id;
        ASSERT_TRUE(room->menuIndexPath());
        // The kept index path is the pressed message's row. The actions later read the message
        // from it.
        EXPECT_EQ(room->menuIndexPath()->row, rowOf(*room, id));
        auto cell = std::dynamic_pointer_cast<ParleMessageCell>(
            room->tableView()->cellForRowAtIndexPath(*room->menuIndexPath()));
        ASSERT_TRUE(cell) << id;
        // The cell becomes first responder, and the menu is aimed at the bubble's frame within the
        // bubble's superview.
        EXPECT_TRUE(cell->isFirstResponder()) << id;
        EXPECT_EQ(menu.targetView(), cell->bubbleView()->superview()) << id;
        EXPECT_EQ(menu.targetRect(), cell->bubbleView()->frame()) << id;
    }
}

TEST_F(ChatHooksTest, CopyAndForwardActOnTheMessageTheMenuWasOpenedFor) {
    stored("a", 200);
    // The messages are 200 and 190 seconds old, so they share one time row.
    stored("b", 190);
    auto room = openRoom();
    auto& menu = ui::MenuController::sharedMenuController();
    auto& board = ui::Pasteboard::generalPasteboard();

    longPress(*room, "b");
    // Copy puts the body text of b on the pasteboard and drops the kept row.
    ASSERT_TRUE(menu.performItem("复制"));
    EXPECT_EQ(board.string(), "text of b");
    EXPECT_FALSE(room->menuIndexPath());

    // Forward closes the menu and changes nothing.
    const long changes = board.changeCount();
    longPress(*room, "a");
    ASSERT_TRUE(menu.performItem("转发"));
    EXPECT_FALSE(room->menuIndexPath());
    EXPECT_EQ(board.changeCount(), changes);
    EXPECT_EQ(rows(*room), (std::vector<std::string>{"|", "a", "b"}));
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"a", "b"}));

    // Without a kept row, or once the message is gone, the actions only clear the row.
    room->copyMenuAction();
    room->deleteMenuAction();
    EXPECT_EQ(board.changeCount(), changes);
    longPress(*room, "a");
    // Deleting a leaves its time row, because b is still under it.
    room->deleteMenuAction();
    ASSERT_EQ(rows(*room), (std::vector<std::string>{"|", "b"}));
    longPress(*room, "b");
    // The menu is opened on b at row 1, and then the chat is cleared. The kept row now refers to a
    // message that is gone.
    room->clearChat();
    stored("c", 10);
    // The newest stored message, c, is added by hand and lands at row 1 under a new time row. That
    // is the same index the menu kept for b.
    room->addMessageToDataSource(manager().conversationForChatter(kGroup, im::ImConversationType::GroupChat)->latestMessage());
    runUntilIdle();
    ASSERT_EQ(rows(*room), (std::vector<std::string>{"|", "c"}));
    room->copyMenuAction();
    // Although row 1 now holds c, neither copy nor delete touches it. Both only clear the kept
    // row.
    room->deleteMenuAction();
    EXPECT_EQ(board.changeCount(), changes);
    EXPECT_EQ(rows(*room), (std::vector<std::string>{"|", "c"}));
    EXPECT_FALSE(room->menuIndexPath());
}

// Deleting a message removes its time row only when that row has no other message under it. The
// store, the shown messages and the table all change together.
TEST_F(ChatHooksTest, DeletingAMessageTakesItsTimeRowOnlyWhenNothingIsLeftUnderIt) {
    struct Case {
        const char* name;
        const char* deleted;
        std::vector<std::string> rowsAfter;
    };
    // a and b share a time row; c, ten minutes later, has its own.
    const Case cases[] = {
        {"the only message under its time row", "c", {"|", "a", "b"}},
        {"the first of two", "a", {"|", "b", "|", "c"}},
        {"the second of two", "b", {"|", "a", "|", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is emptied first, because every case reuses the ids a, b and c.
        for (const auto& id : storedIds()) manager().conversationForChatter(kGroup, im::ImConversationType::GroupChat)->removeMessageWithId(id);
        stored("a", 900);
        stored("b", 880);
        // a and b are 20 seconds apart and share a row. c comes 600 seconds after a and gets its
        // own row.
        stored("c", 300);
        auto room = openRoom();
        ASSERT_EQ(rows(*room), (std::vector<std::string>{"|", "a", "b", "|", "c"}));
        longPress(*room, c.deleted);
        ASSERT_TRUE(ui::MenuController::sharedMenuController().performItem("删除"));
        EXPECT_EQ(rows(*room), c.rowsAfter);
        // The table's row count matches dataArray, so the table was updated as well as the data.
        EXPECT_EQ(room->tableView()->numberOfRowsInSection(0), static_cast<long>(c.rowsAfter.size()));
        std::vector<std::string> left;
        for (const auto& id : {"a", "b", "c"})
            if (id != std::string(c.deleted)) left.push_back(id);
        EXPECT_EQ(storedIds(), left);
        EXPECT_EQ(shownIds(*room), left);
        EXPECT_FALSE(room->menuIndexPath());
        // The room is popped so that each case opens a fresh room over a freshly filled store.
        navigation->popViewControllerAnimated(false);
        runUntilIdle();
    }

    // The chat's last message: its time row goes with it, and the chat is empty.
    for (const auto& id : storedIds()) manager().conversationForChatter(kGroup, im::ImConversationType::GroupChat)->removeMessageWithId(id);
    // A single message gives exactly one time row and one message row.
    stored("z", 60);
    auto room = openRoom();
    longPress(*room, "z");
    ASSERT_TRUE(ui::MenuController::sharedMenuController().performItem("删除"));
    // Both rows go: the message row and its now empty time row.
    EXPECT_TRUE(rows(*room).empty());
    EXPECT_TRUE(storedIds().empty());
    EXPECT_TRUE(room->messsagesSource().empty());
}

TEST_F(ChatHooksTest, AHistoryPageLandingUnderTheMenuLeavesItOnItsMessage) {
    // The messages are 1400, 1300 … 100 seconds old, so each has its own time row.
    for (int i = 0; i < 14; ++i) stored("m" + std::to_string(i), 1400 - i * 100);
    auto room = openRoom();
    // The first page holds m4 to m13, ten messages. m0 to m3 arrive with the header refresh.
    ASSERT_EQ(shownIds(*room).front(), "m4");
    longPress(*room, "m6");
    const long before = rowOf(*room, "m6");

    room->tableViewDidTriggerHeaderRefresh();  // the older page lands while the menu is up
    runUntilIdle();
    ASSERT_EQ(shownIds(*room).front(), "m0");
    // The older page inserts rows above m6, so the index the menu kept no longer points at m6's
    // old place.
    ASSERT_NE(rowOf(*room, "m6"), before) << "the page moved the rows";

    auto& menu = ui::MenuController::sharedMenuController();
    // Delete still reaches m6 and not whatever now sits at the old index. Exactly one message
    // leaves the store, and the room shows thirteen.
    ASSERT_TRUE(menu.performItem("删除"));
    auto left = storedIds();
    EXPECT_EQ(std::count(left.begin(), left.end(), "m6"), 0);
    EXPECT_EQ(left.size(), 13u) << "no other message went";
    EXPECT_EQ(rowOf(*room, "m6"), -1);
    EXPECT_EQ(shownIds(*room).size(), 13u);
}

TEST_F(ChatHooksTest, TheTwoEmotionPackages) {
    auto room = openRoom();
    // The packages come in a fixed order: the emoji package first, then the animated one.
    auto packages = room->emotionFormessageViewController(*room);
    ASSERT_TRUE(packages);
    ASSERT_EQ(packages->size(), 2u);

    const auto& emoji = *packages->at(0);
    EXPECT_EQ(emoji.emotionType, ParleEmotionStyle::Default);
    EXPECT_EQ(emoji.emotionRow, 3);
    EXPECT_EQ(emoji.emotionCol, 7);
    // Each emoji entry uses the emoji string itself as id, thumbnail and original, and has an
    // empty title.
    const auto all = ParleEmoji::allEmoji();
    ASSERT_EQ(emoji.emotions.size(), 35u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& e = *emoji.emotions[i];
        EXPECT_EQ(e.emotionTitle, "") << i;
        EXPECT_EQ(e.emotionId, all[i]) << i;
        EXPECT_EQ(e.emotionThumbnail, all[i]) << i;
        EXPECT_EQ(e.emotionOriginal, all[i]) << i;
        EXPECT_EQ(e.emotionType, ParleEmotionStyle::Default) << i;
    }

    const auto& gifs = *packages->at(1);
    EXPECT_EQ(gifs.emotionType, ParleEmotionStyle::Gif);
    EXPECT_EQ(gifs.emotionRow, 2);
    EXPECT_EQ(gifs.emotionCol, 4);
    ASSERT_TRUE(gifs.tagImage);
    // The animated tab is marked by the first picture's cover.
    EXPECT_EQ(gifs.tagImage, ui::Image::imageNamed("icon_002_cover"));
    // These picture names are in the order of the ids pk1001 to pk1016.
    const char* names[] = {"icon_002", "icon_007", "icon_010", "icon_012", "icon_013", "icon_018",
                           "icon_019", "icon_020", "icon_021", "icon_022", "icon_024", "icon_027",
                           "icon_029", "icon_030", "icon_035", "icon_040"};
    ASSERT_EQ(gifs.emotions.size(), 16u);
    ASSERT_EQ(room->emotionDic().size(), 16u);
    for (std::size_t n = 0; n < 16; ++n) {
        const auto& e = gifs.emotions[n];
        const std::string name = names[n];
        // For example, n = 2 gives the title "[示例3]", id pk1003, thumbnail icon_010_cover and
        // original icon_010.
        EXPECT_EQ(e->emotionTitle, "[示例" + std::to_string(n + 1) + "]");
        EXPECT_EQ(e->emotionId, "pk" + std::to_string(1001 + n));
        EXPECT_EQ(e->emotionThumbnail, name + "_cover");
        EXPECT_EQ(e->emotionOriginal, name);
        EXPECT_EQ(e->emotionOriginalURL, "");
        EXPECT_EQ(e->emotionType, ParleEmotionStyle::Gif);
        // The dictionary maps each id to the very object held in the package, not to a copy.
        EXPECT_EQ(room->emotionDic().at(e->emotionId), e);
        // Our pictures: a cover for the panel and an animated original for the row.
        EXPECT_TRUE(ui::Image::imageNamed(e->emotionThumbnail)) << name;
        auto gif = PKGifImage::imageNamed(name + ".gif");
        ASSERT_TRUE(gif) << name;
        // A picture that loads with more than one frame is animated.
        EXPECT_GT(gif->images().size(), 1u) << name;
    }

    // Asked again, the dictionary holds the new package's emotions.
    auto again = room->emotionFormessageViewController(*room);
    EXPECT_EQ(room->emotionDic().size(), 16u);
    EXPECT_EQ(room->emotionDic().at("pk1001"), again->at(1)->emotions.front());
    EXPECT_NE(room->emotionDic().at("pk1001"), gifs.emotions.front());
}

TEST_F(ChatHooksTest, BigEmotionsByTheKeyAndTheirEmotionById) {
    struct Case {
        const char* id;
        std::optional<fnd::Dictionary> ext;
        bool big;
        std::string emotionId, title, original;
    };
    // The cases show that the flag key's presence, not its value, makes a message big: "no" has
    // the flag false yet counts as big, and "idOnly" has no flag. The id alone picks the emotion.
    const Case cases[] = {
        {"plain", std::nullopt, false, "", "", ""},
        {"yes", fnd::Dictionary{{"pk_is_big_expression", true}, {"pk_expression_id", "pk1003"}}, true, "pk1003",
         "[示例3]", "icon_010"},
        {"no", fnd::Dictionary{{"pk_is_big_expression", false}, {"pk_expression_id", "pk1016"}}, true, "pk1016",
         "[示例16]", "icon_040"},
        {"idOnly", fnd::Dictionary{{"pk_expression_id", "pk1001"}}, false, "pk1001", "[示例1]", "icon_002"},
        {"unknown", fnd::Dictionary{{"pk_is_big_expression", true}, {"pk_expression_id", "pk9999"}}, true, "pk9999",
         "", ""},
        // A peer's id that is not text finds nothing and names no picture.
        {"number", fnd::Dictionary{{"pk_is_big_expression", true}, {"pk_expression_id", 1003}}, true, "", "", ""},
        {"path", fnd::Dictionary{{"pk_is_big_expression", true}, {"pk_expression_id", "../../Documents/x"}}, true,
         "../../Documents/x", "", ""},
    };
    // The messages are 100, 99 … 94 seconds old, so their rows follow the order of the cases under
    // one time row.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        stored(cases[i].id, 100 - static_cast<double>(i), Body::Text, kGroup, cases[i].ext);
    auto room = openRoom();
    // The packages are built first, so the dictionary holds pk1001 to pk1016 when the lookups run.
    room->emotionFormessageViewController(*room);
    for (const auto& c : cases) {
        auto model = modelAt(*room, rowOf(*room, c.id));
        ASSERT_TRUE(model) << c.id;
        EXPECT_EQ(room->isEmotionMessageFormessageViewController(*room, model), c.big) << c.id;
        auto emotion = room->emotionURLFormessageViewController(*room, model);
        // Every message gets an emotion back, even the plain one. An unmatched id gives empty
        // title and pictures.
        ASSERT_TRUE(emotion) << c.id;
        EXPECT_EQ(emotion->emotionId, c.emotionId) << c.id;
        EXPECT_EQ(emotion->emotionTitle, c.title) << c.id;
        EXPECT_EQ(emotion->emotionOriginal, c.original) << c.id;
        // The thumbnail is the original plus "_cover", or empty when no picture was found.
        EXPECT_EQ(emotion->emotionThumbnail, c.original.empty() ? "" : c.original + "_cover") << c.id;
        EXPECT_EQ(emotion->emotionType, ParleEmotionStyle::Gif) << c.id;
    }

    // A big emotion goes out with its id and the flag as a number.
    const ParleEmotion sent("[示例5]", "pk1005", "icon_013_cover", "icon_013", "", ParleEmotionStyle::Gif);
    // The outgoing ext holds exactly two keys. The flag is a number, and not a boolean, while
    // still reading as true.
    auto ext = room->emotionExtFormessageViewController(*room, sent);
    ASSERT_TRUE(ext);
    EXPECT_EQ(ext->size(), 2u);
    EXPECT_EQ(ext->at("pk_expression_id"), fnd::Value("pk1005"));
    EXPECT_TRUE(ext->at("pk_is_big_expression").isNumber());
    EXPECT_TRUE(ext->at("pk_is_big_expression").boolValue());
}

// Only a notification whose object equals this room's group chatter clears a group room. A
// one-to-one room ignores it. An empty chat clears nothing, but it shows the empty-chat hint.
TEST_F(ChatHooksTest, RemoveAllMessagesClearsOnlyThisGroupsChat) {
    struct Case {
        const char* name;
        std::string chatter;
        im::ImConversationType type;
        bool withMessages;
        std::shared_ptr<fnd::Object> object;
        bool cleared;
        bool hint;
    };
    const Case cases[] = {
        {"this group", kGroup, im::ImConversationType::GroupChat, true, fnd::ValueObject::with(kGroup), true, true},
        {"another chatter", kGroup, im::ImConversationType::GroupChat, true, fnd::ValueObject::with("g2"), false,
         false},
        {"no chatter", kGroup, im::ImConversationType::GroupChat, true, nullptr, false, false},
        {"a one-to-one room", kLawyer, im::ImConversationType::Chat, true, fnd::ValueObject::with(kLawyer), false,
         false},
        {"an empty chat", kGroup, im::ImConversationType::GroupChat, false, fnd::ValueObject::with(kGroup), false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the group and the one-to-one conversation are emptied, since cases store into
        // either.
        for (auto* ch : {kGroup, kLawyer}) {
            auto type = std::string(ch) == kGroup ? im::ImConversationType::GroupChat : im::ImConversationType::Chat;
            for (const auto& id : storedIds(ch, type)) manager().conversationForChatter(ch, type)->removeMessageWithId(id);
        }
        if (c.withMessages) {
            stored("a", 300, Body::Text, c.chatter);
            stored("b", 100, Body::Text, c.chatter);
        }
        auto room = openRoom(c.chatter, c.type);
        const auto rowsBefore = rows(*room);
        const auto hintsBefore = hints().size();
        // Nothing runs the loop after posting. The clearing and the hint happen during the post
        // itself.
        fnd::NotificationCenter::defaultCenter().post("RemoveAllMessages", c.object);
        if (c.cleared) {
            EXPECT_TRUE(rows(*room).empty());
            EXPECT_TRUE(room->messsagesSource().empty());
            EXPECT_TRUE(storedIds(c.chatter, c.type).empty());
        } else {
            EXPECT_EQ(rows(*room), rowsBefore);
            EXPECT_EQ(storedIds(c.chatter, c.type).size(), c.withMessages ? 2u : 0u);
        }
        const auto shown = hints();
        // Exactly one new hint appears when one is expected, and none appears otherwise.
        ASSERT_EQ(shown.size(), hintsBefore + (c.hint ? 1 : 0));
        if (c.hint) {
            EXPECT_EQ(shown.back(), "暂无聊天记录");
        }
        navigation->popViewControllerAnimated(false);
        // Three seconds pass so the hint is gone before the next case opens its room.
        advance(3);  // the hint goes
    }
}

TEST_F(ChatHooksTest, AClearedChatStartsItsNextMessageWithATimeRow) {
    stored("a", 30);
    auto room = openRoom();
    fnd::NotificationCenter::defaultCenter().post("RemoveAllMessages", fnd::ValueObject::with(kGroup));
    ASSERT_TRUE(rows(*room).empty());
    // Within a minute of the last time row, yet the first row of an empty chat.
    room->addMessageToDataSource(stored("b", 20));
    runUntilIdle();
    EXPECT_EQ(rows(*room), (std::vector<std::string>{"|", "b"}));
}

// A store that cannot clear keeps the chat, and the room keeps showing it;
// with the disk back the same clearing goes through.
TEST_F(ChatHooksTest, AChatTheStoreCannotClearStaysShown) {
    stored("a", 300);
    stored("b", 100);
    auto room = openRoom();
    const auto shown = rows(*room);
    // a and b are 200 seconds apart, far enough for separate time rows.
    ASSERT_EQ(shown, (std::vector<std::string>{"|", "a", "|", "b"}));
    bool limited = false;
    {
        imtest::FailingDisk disk;  // nothing is asserted while it lasts: the test's own output is a file too
        limited = disk.active();
        // The clear is posted while the disk fails, and the assertions wait until the disk scope
        // ends.
        fnd::NotificationCenter::defaultCenter().post("RemoveAllMessages", fnd::ValueObject::with(kGroup));
    }
    // If the disk could not be made to fail, the test fails instead of passing without testing
    // anything.
    ASSERT_TRUE(limited) << "the disk did not fail: no test";
    EXPECT_EQ(rows(*room), shown);
    EXPECT_EQ(room->messsagesSource().size(), 2u);
    EXPECT_EQ(storedIds().size(), 2u);

    // The same notification, posted with the disk back, clears the rows, the source and the store.
    fnd::NotificationCenter::defaultCenter().post("RemoveAllMessages", fnd::ValueObject::with(kGroup));
    EXPECT_TRUE(rows(*room).empty());
    EXPECT_TRUE(room->messsagesSource().empty());
    EXPECT_TRUE(storedIds().empty());
}

// A disk with no room: the text the store cannot take is marked as not sent,
// and the room says the storage is full, not that the network failed. With
// room again, the same text is resent.
TEST_F(ChatHooksTest, ATextTheFullDiskCannotTakeIsMarkedAndTheRoomSaysTheStorageIsFull) {
    auto room = openRoom();
    bool limited = false;
    {
        imtest::FailingDisk disk;  // nothing is asserted while it lasts: the test's own output is a file too
        limited = disk.active();
        // The text is sent while the disk is failing, and the loop is run so the send finishes
        // inside that scope.
        room->sendTextMessage("存不下的消息");
        runUntilIdle();
    }
    ASSERT_TRUE(limited) << "the disk did not fail: no test";
    ASSERT_EQ(room->messsagesSource().size(), 1u);
    auto message = room->messsagesSource()[0];
    // The message stays shown in the room but is marked Failed and never reached the store.
    EXPECT_EQ(message->deliveryState(), im::ImDeliveryState::Failed);
    EXPECT_TRUE(storedIds().empty());
    const long row = rowOf(*room, message->messageId());
    ASSERT_GE(row, 0);
    auto cell = std::dynamic_pointer_cast<ParleMessageCell>(
        room->tableView()->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(row, 0)));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->statusButton()->isHidden()) << "the failure mark";
    // Exactly one hint is shown, and it is the storage message.
    EXPECT_EQ(hints(), (std::vector<std::string>{"手机存储空间不足，消息无法保存"}));

    // Resending the same message object once the disk works delivers it and stores it under its
    // original id.
    manager().resendMessage(message);
    runUntilIdle();
    EXPECT_EQ(message->deliveryState(), im::ImDeliveryState::Delivered);
    EXPECT_EQ(storedIds(), (std::vector<std::string>{message->messageId()}));
}

TEST_F(ChatHooksTest, TheOneToOneDeleteItemAsksFirst) {
    auto room = openRoom(kLawyer, im::ImConversationType::Chat);
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    // With an empty chat the button only hints, and no alert is shown.
    room->deleteAllMessages(*button);
    EXPECT_EQ(test::topAlert(), nullptr) << "an empty chat only hints";
    ASSERT_FALSE(hints().empty());
    EXPECT_EQ(hints().back(), "暂无聊天记录");

    stored("a", 30, Body::Text, kLawyer);
    // The stored message is added from the store's latest message, giving a time row and one
    // message.
    room->addMessageToDataSource(manager().conversationForChatter(kLawyer, im::ImConversationType::Chat)->latestMessage());
    runUntilIdle();
    room->deleteAllMessages(*button);
    auto alert = test::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->message(), "确定删除所有聊天记录？");
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "取消");
    EXPECT_EQ(alert->numberOfButtons(), 2);
    // The alert carries tag 0. The next test shows that only untagged alerts clear the chat.
    EXPECT_EQ(alert->tag(), 0);
    EXPECT_EQ(alert->delegate().get(), static_cast<ui::AlertViewDelegate*>(room.get()));
    ASSERT_TRUE(test::pressAlertButton("取消"));
    // Cancel leaves both rows and the stored message in place.
    EXPECT_EQ(rows(*room).size(), 2u);
    EXPECT_EQ(storedIds(kLawyer, im::ImConversationType::Chat).size(), 1u);

    room->deleteAllMessages(*button);
    ASSERT_TRUE(test::pressAlertButton("确定"));
    EXPECT_TRUE(rows(*room).empty());
    EXPECT_TRUE(room->messsagesSource().empty());
    EXPECT_TRUE(storedIds(kLawyer, im::ImConversationType::Chat).empty());
}

TEST_F(ChatHooksTest, OnlyTheUntaggedConfirmationClearsTheChat) {
    struct Case {
        long tag;
        long button;
        bool cleared;
    };
    // Index 1 is the confirm button and index 0 is cancel. Alerts tagged for the call or the
    // cancellation never clear the chat, even on confirm.
    const Case cases[] = {
        {0, 1, true},
        {0, 0, false},  // cancel
        {ChatViewController::kCallLawyerTag, 1, false},
        {ChatViewController::kCancelledTag, 1, false},
    };
    for (const auto& c : cases) {
        // Each case adds its own message, so each room opens with rows even after an earlier case
        // cleared the store.
        stored("a" + std::to_string(c.tag) + std::to_string(c.button), 30);
        auto room = openRoom();
        ASSERT_FALSE(rows(*room).empty());
        // The alert is built and handed to the room's handler directly, without being shown.
        ui::AlertView alert("提示", "?", std::weak_ptr<ui::AlertViewDelegate>(room), "取消", {"确定"});
        alert.setTag(c.tag);
        room->clickedButtonAtIndex(alert, c.button);
        EXPECT_EQ(rows(*room).empty(), c.cleared) << c.tag << " " << c.button;
        EXPECT_EQ(storedIds().empty(), c.cleared) << c.tag << " " << c.button;
        navigation->popViewControllerAnimated(false);
        runUntilIdle();
    }
}

TEST_F(ChatHooksTest, ExitGroupLeavesTheRoomFromUnderAForm) {
    auto room = openRoom();
    // A form over the room makes three controllers: the blank root, the room and the form.
    navigation->pushViewController(std::make_shared<ui::ViewController>(), false);
    runUntilIdle();
    ASSERT_EQ(navigation->viewControllers().size(), 3u);
    fnd::NotificationCenter::defaultCenter().post("ExitGroup");
    runUntilIdle();
    // ExitGroup pops back to the root, which removes both the form and the room.
    ASSERT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_NE(navigation->viewControllers().front(), room);
}

TEST_F(ChatHooksTest, CallNotificationsByTheirObject) {
    auto room = openRoom();
    ASSERT_TRUE(room->isViewDidAppear());
    struct Case {
        const char* name;
        std::shared_ptr<fnd::Object> object;
        bool appeared;
    };
    // The cases run in sequence, each from the state left by the one before. Any dictionary
    // object, even an empty one, marks the view as not appeared, and a null, string or array
    // object marks it as appeared, whatever the notification's name.
    const Case cases[] = {
        {"callOutWithChatter", fnd::ValueObject::with(fnd::Dictionary{{"chatter", kLawyer}}), false},
        {"callControllerClose", nullptr, true},
        {"callOutWithChatter", fnd::ValueObject::with(fnd::Dictionary{}), false},
        {"callControllerClose", fnd::ValueObject::with("closed"), true},
        {"callControllerClose", fnd::ValueObject::with(fnd::Dictionary{{"x", 1}}), false},
        {"callOutWithChatter", fnd::ValueObject::with(fnd::Array{}), true},
    };
    for (const auto& c : cases) {
        fnd::NotificationCenter::defaultCenter().post(c.name, c.object);
        EXPECT_EQ(room->isViewDidAppear(), c.appeared) << c.name << " with " << (c.object ? c.object->className() : "nil");
    }
}

TEST_F(ChatHooksTest, ACallMessageIsShownAndStored) {
    stored("a", 300);
    auto room = openRoom();
    // Without an object there is nothing to insert, and the rows stay as they were.
    fnd::NotificationCenter::defaultCenter().post("insertCallMessage");  // nothing to insert
    runUntilIdle();
    EXPECT_EQ(rows(*room), (std::vector<std::string>{"|", "a"}));

    im::ImMessage::Record r;
    r.messageId = "call";
    r.from = kUser;
    r.to = kGroup;
    r.conversationChatter = kGroup;
    r.messageType = im::ImMessageType::GroupChat;
    // The call is stamped exactly now, 300 seconds after a, so it gets its own time row.
    r.timestamp = kNowMs;
    auto call = std::make_shared<im::ImMessage>(r, im::ImMessage::Bodies{im::ImMessageBody::text("通话时长 01:02")});
    fnd::NotificationCenter::defaultCenter().post("insertCallMessage", call);
    runUntilIdle();
    EXPECT_EQ(rows(*room), (std::vector<std::string>{"|", "a", "|", "call"}));
    // The call is stored as well as shown. storedIds reads up to kNowMs + 1, which includes it.
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"a", "call"}));
}

TEST_F(ChatHooksTest, SignedOutByTheServerStopsAMovieCapture) {
    struct Case {
        const char* event;
        std::vector<std::string> mediaTypes;
        bool capturingAfter;
    };
    // In these cases capture stops when the movie type is listed first and keeps running when the
    // image type is first.
    const Case cases[] = {
        {"elsewhere", {media::kUTTypeMovie}, false},
        {"removed", {media::kUTTypeMovie, media::kUTTypeImage}, false},
        {"elsewhere", {media::kUTTypeImage, media::kUTTypeMovie}, true},
    };
    for (const auto& c : cases) {
        signIn();  // again after the last event signed the client out
        auto room = openRoom();
        auto picker = room->imagePicker();
        picker->setSourceType(media::ImagePickerControllerSourceType::Camera);
        picker->setMediaTypes(c.mediaTypes);
        ASSERT_TRUE(picker->startVideoCapture());
        // "elsewhere" signs the user in elsewhere. Any other event removes the user from the
        // server.
        if (std::string(c.event) == "elsewhere") service->signInElsewhere(kUser);
        else service->removeFromServer(kUser);
        runUntilIdle();
        EXPECT_EQ(picker->isCapturingVideo(), c.capturingAfter) << c.event << " " << c.mediaTypes.front();
        // In every case the room stays on top, whichever way the user was signed out.
        EXPECT_EQ(navigation->topViewController(), room) << "the room stays";
        navigation->popViewControllerAnimated(false);
        runUntilIdle();
    }
}

TEST_F(ChatHooksTest, TheGuidesButtonsByScreenMode) {
    struct Case {
        std::optional<ui::Size> mode;
        std::optional<double> firstTop, secondTop;  // from the bottom; nothing: on the picture
    };
    // The first two modes put both buttons 240 from the bottom, and the two 640-wide modes get
    // their own offsets. The 750 by 1334 mode and no mode at all leave the buttons over their
    // pictures.
    const Case cases[] = {
        {ui::Size{1125, 2001}, 240, 240}, {ui::Size{1242, 2208}, 240, 240}, {ui::Size{640, 1136}, 190, 196},
        {ui::Size{640, 960}, 153, 158},   {ui::Size{750, 1334}, {}, {}},     {std::nullopt, {}, {}},
    };
    const double w = 375, h = 667;
    // Each picture is 76.5% of the width and 58% of the height, centred. For 375 by 667 that gives
    // width 286.875 at x 44.0625, and height 386.86 at about y 140.07.
    const ui::Rect first((w - 0.765 * w) / 2, (h - 0.58 * h) / 2, 0.765 * w, 0.58 * h);
    // The second picture sits on the pager's second page, shifted by one screen width.
    const ui::Rect second(w + first.origin.x, first.origin.y, first.width(), first.height());
    for (const auto& c : cases) {
        // The mode the room sees is set before the room is built.
        ui::Screen::mainScreen().setCurrentModeSize(c.mode);
        auto room = openRoom();
        room->initHeadView();
        auto guide = room->titleView();
        ASSERT_TRUE(guide);
        // The guide hangs on the window over everything, not inside the room's view.
        EXPECT_EQ(guide->superview(), window);
        EXPECT_EQ(guide->frame(), ui::Rect(0, 0, w, h));
        auto pager = room->backMoveView();
        EXPECT_EQ(pager->contentSize(), ui::Size(2 * w, h));
        EXPECT_TRUE(pager->isPagingEnabled());
        auto pictures = test::findViewsOfType<ui::ImageView>(pager);
        ASSERT_EQ(pictures.size(), 2u);
        EXPECT_EQ(pictures[0]->frame(), first);
        EXPECT_EQ(pictures[1]->frame(), second);
        EXPECT_EQ(pictures[0]->image(), ui::Image::imageNamed("advice_alert01"));
        EXPECT_TRUE(pictures[1]->image());
        auto buttons = test::findViewsOfType<ui::Button>(pager);
        ASSERT_EQ(buttons.size(), 2u);
        const std::string mode = c.mode ? std::to_string(c.mode->width) : "none";
        EXPECT_EQ(buttons[0]->frame().size, first.size) << mode;
        EXPECT_EQ(buttons[0]->frame().origin.x, first.origin.x) << mode;
        // For example, mode 640 by 1136 puts the first button's top at 667 − 190 = 477. Without an
        // offset the button keeps the picture's top.
        EXPECT_EQ(buttons[0]->frame().origin.y, c.firstTop ? h - *c.firstTop : first.origin.y) << mode;
        EXPECT_EQ(buttons[1]->frame().origin.x, second.origin.x) << mode;
        EXPECT_EQ(buttons[1]->frame().origin.y, c.secondTop ? h - *c.secondTop : second.origin.y) << mode;
        // The guide lives on the window, so it is closed before the room is popped, or it would
        // remain for the next case.
        room->closeTitle();
        navigation->popViewControllerAnimated(false);
        runUntilIdle();
    }
}

TEST_F(ChatHooksTest, TheGuidePagesAndClosesEvenAfterTheRoomWent) {
    // This mode leaves the buttons over the pictures, so the taps below land on them.
    ui::Screen::mainScreen().setCurrentModeSize(ui::Size{750, 1334});
    auto room = openRoom();
    room->initHeadView();
    std::weak_ptr<ui::View> guide = room->titleView();
    std::weak_ptr<ui::ScrollView> pager = room->backMoveView();
    auto pictures = test::findViewsOfType<ui::ImageView>(pager.lock());
    ASSERT_EQ(pictures.size(), 2u);

    // The room's own calls.
    room->nextTitle();
    // nextTitle scrolls the pager by one screen width.
    EXPECT_EQ(pager.lock()->contentOffset(), ui::Point(375, 0));
    // The pager is put back on the first page so the taps start from there.
    pager.lock()->setContentOffset({0, 0});

    // The room is left (a form posted "ExitGroup") with the guide still up.
    fnd::NotificationCenter::defaultCenter().post("ExitGroup");
    runUntilIdle();
    std::weak_ptr<ChatViewController> gone = room;
    // The test's reference is dropped. With ExitGroup having popped the room, nothing else keeps
    // it alive.
    room.reset();
    runUntilIdle();
    ASSERT_TRUE(gone.expired());
    ASSERT_FALSE(guide.expired()) << "the window keeps the guide";
    auto shownGuide = guide.lock();

    // A finger on the first picture turns the page, one on the second closes the guide.
    auto fingerOn = [&](const std::shared_ptr<ui::ImageView>& picture) {
        // Each tap lands at the picture's centre, converted into window coordinates.
        return test::tapAt(window, picture->convertPointToView(picture->bounds().center(), window.get()));
    };
    ASSERT_TRUE(fingerOn(pictures[0]));
    // The first tap turns to the second page, even with no room left.
    EXPECT_EQ(pager.lock()->contentOffset(), ui::Point(375, 0));
    ASSERT_TRUE(fingerOn(pictures[1]));
    // The tap on the second picture takes the guide off the window.
    EXPECT_EQ(shownGuide->superview(), nullptr);
}

TEST_F(ChatHooksTest, TheGuideComesWithTheRoomOnAFirstVisit) {
    for (bool first : {false, true}) {
        auto room = ChatViewController::initWithConversationChatter(kGroup, im::ImConversationType::GroupChat);
        // yesOrNoWarning is set before the push, and it decides whether the guide appears when the
        // room appears.
        room->yesOrNoWarning = first;
        navigation->pushViewController(room, false);
        runUntilIdle();
        EXPECT_EQ(static_cast<bool>(room->titleView()), first);
        if (first) {
            // The guide is the window's topmost subview, above the navigation controller's view.
            EXPECT_EQ(window->subviews().back(), room->titleView()) << "over the whole app";
            room->closeTitle();
        }
        navigation->popViewControllerAnimated(false);
        runUntilIdle();
    }
}

}  // namespace
}  // namespace dravo
