// The room's header and pages as the user moves between them: the selector
// follows the pager, the phone offers a call, rows and the bar open their
// screens, and leaving drops the form drafts only through the header.
#include "RoomListsTestSupport.h"

#include "consultation-pages/contracts/ContractView.h"
#include "consultation-pages/forms/DraftContractController.h"
#include "consultation-pages/forms/EditContractController.h"
#include "consultation-pages/services/ServiceDetailController.h"
#include "consultation-pages/services/ServiceListModel.h"
#include "foundation/UserDefaults.h"
#include "im/ImClient.h"
#include "im/ImConversation.h"
#include "ui/Application.h"

namespace dravo::test {
namespace {

// Title point sizes of the selector's buttons, in contract, consultation, service order.
std::vector<double> titleSizes(const ChatSelectView& selector) {
    std::vector<double> sizes;
    for (const auto& b : {selector.contractButton(), selector.consultationButton(), selector.serviceButton()})
        sizes.push_back(b->titleLabel()->font().pointSize);
    return sizes;
}

TEST_F(RoomTest, TheHeaderHoldsBackSelectorAndPhone) {
    open({.group = "g1", .sid = "7", .mobile = "", .contract = false});
    auto header = room->backButton()->superview();
    ASSERT_TRUE(header);
    // The header is a 64-high bar across the 375-wide screen, with a 50 by 44 back button at the
    // left and the phone button at x 325, so it ends flush with the right edge at 325 + 50 = 375.
    EXPECT_EQ(header->frame(), ui::Rect(0, 0, 375, 64));
    EXPECT_EQ(header->backgroundColor(), ui::Color::fromHex(0x23C0B1));
    EXPECT_EQ(room->backButton()->frame(), ui::Rect(0, 20, 50, 44));
    EXPECT_EQ(room->chatSelect()->superview(), header);
    EXPECT_EQ(room->phoneButton()->frame(), ui::Rect(325, 20, 50, 44));
    // The phone picture is the header's last subview, so it lies above the phone button; its 16 by
    // 18 frame falls inside the button's frame.
    auto phone = std::dynamic_pointer_cast<ui::ImageView>(header->subviews().back());
    ASSERT_TRUE(phone);
    ASSERT_TRUE(phone->image());
    EXPECT_EQ(phone->image()->name(), "phone");
    EXPECT_EQ(phone->frame(), ui::Rect(343, 35, 16, 18));
    // The picture lies over the button: a finger on it calls.
    ASSERT_TRUE(tapAt(window, phone->convertPointToView(phone->bounds().center(), window.get())));
    ASSERT_TRUE(topAlert());
    EXPECT_EQ(topAlert()->title(), "是否拨打律师电话？");
}

TEST_F(RoomTest, TheSelectorFollowsThePagerAndItsTapsTurnIt) {
    open({.group = "g1", .sid = "7", .mobile = "", .contract = false});
    auto pager = room->backView();
    auto& selector = *room->chatSelect();
    const auto underline = [&] { return selector.moveView()->frame().origin.x; };
    // The room opens on the middle page, one screen width in, at offset 375.
    EXPECT_EQ(pager->contentOffset().x, 375);
    EXPECT_EQ(titleSizes(selector), (std::vector<double>{18, 20, 18}));

    struct Case {
        double offset;
        std::vector<double> sizes;
        double underline;
    };
    // Whole pages sit at offsets 0, 375 and 750. Offsets 200 and 600 lie between pages, and there
    // the marks stay on the page last reached: contract after 0, consultation after 375.
    const Case cases[] = {
        {0, {20, 18, 18}, 16},
        {200, {20, 18, 18}, 16},  // in between: unchanged
        {750, {18, 18, 20}, 170 + 16},
        {375, {18, 20, 18}, 85 + 16},
        {600, {18, 20, 18}, 85 + 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        pager->setContentOffset({c.offset, 0});
        EXPECT_EQ(titleSizes(selector), c.sizes);
        EXPECT_EQ(underline(), c.underline);
    }

    struct TapCase {
        std::shared_ptr<ui::Button> button;
        double offset;
    };
    // A tap turns the pager to its button's page at once and puts the underline 16 in from that
    // button's left edge.
    for (const auto& c : {TapCase{selector.serviceButton(), 750}, TapCase{selector.contractButton(), 0},
                          TapCase{selector.consultationButton(), 375}}) {
        ASSERT_TRUE(tap(c.button));
        EXPECT_EQ(pager->contentOffset().x, c.offset);
        EXPECT_EQ(underline(), c.button->frame().origin.x + 16);
    }
    EXPECT_EQ(server.requestsTo(kContractListRoute).size(), 1u) << "pages with rows are not loaded again";
}

TEST_F(RoomTest, AnEmptyPageShownLoadsItsList) {
    // The first request to each list fails, leaving both pages empty; the later requests get the
    // sandbox's lists.
    server.answer(kServiceListRoute, sandbox::Reply::text("busy", 500));
    server.answer(kContractListRoute, sandbox::Reply::text("busy", 500));
    open({.group = "g1", .sid = "7", .mobile = "", .contract = false});
    ASSERT_TRUE(room->contractData().empty());
    ASSERT_TRUE(room->serviceData().empty());
    tap(room->chatSelect()->serviceButton());
    settle();
    EXPECT_EQ(room->serviceData().size(), 3u);
    // Reaching the contract page by offset rather than by a tap also loads its empty list.
    room->backView()->setContentOffset({0, 0});
    settle();
    EXPECT_EQ(room->contractData().size(), 10u);
    EXPECT_EQ(server.requestsTo(kContractListRoute).size(), 2u);
    EXPECT_EQ(server.requestsTo(kServiceListRoute).size(), 2u);
}

TEST_F(RoomTest, OpeningOnTheContractsMarksThemAtOnce) {
    open({.group = "g1", .sid = "7", .mobile = "", .contract = true});
    // With contract set, the room opens on the first page and marks it without waiting for a
    // scroll.
    EXPECT_EQ(room->backView()->contentOffset().x, 0);
    EXPECT_EQ(titleSizes(*room->chatSelect()), (std::vector<double>{20, 18, 18}));
    EXPECT_EQ(room->chatSelect()->moveView()->frame().origin.x, 16);
}

TEST_F(RoomTest, ThePhoneCallsOnlyANumber) {
    struct Case {
        const char* mobile;
        const char* dialled;  // nothing: no number to call
    };
    // Expected: spaces, dashes, dots and brackets inside the number are dropped, and a leading +
    // is kept. Text before the number is skipped, and an extension after ; or 转 is cut. Without
    // any digit, the no-number notice shows instead of a call offer.
    const Case cases[] = {
        {"13800138000", "tel://13800138000"},
        {"+86 138-0013-8000", "tel://+8613800138000"},
        {"(010)8888-6666", "tel://01088886666"},
        {"(+86) 10.8888.6666", "tel://+861088886666"},
        {"13800138000;ext=2", "tel://13800138000"},
        {"138 0013 8000 转 2", "tel://13800138000"},
        {"律师电话：010-8888-6666", "tel://01088886666"},
        {"", nullptr},
        {" ", nullptr},
        {"确认", nullptr},
        {"+", nullptr},
        {"( - )", nullptr},
    };
    // Answers that bring no number of their own.
    for (const char* route : {kServiceListRoute, kContractListRoute})
        server.answerAlways(route, sandbox::Reply::json(fnd::Dictionary{{"returnObject", fnd::Dictionary{}}}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mobile);
        open({.group = "g1", .sid = "7", .mobile = c.mobile, .contract = false});
        const auto opened = ui::Application::sharedApplication().openedURLs().size();
        room->phoneClick();
        auto alert = topAlert();
        ASSERT_TRUE(alert);
        if (!c.dialled) {
            EXPECT_EQ(alert->message(), "暂无号码提供");
            pressAlertButton("我知道了");
            EXPECT_EQ(ui::Application::sharedApplication().openedURLs().size(), opened);
            continue;
        }
        // A usable number gets the call offer tagged kCallLawyerTag, with no message and two
        // buttons.
        EXPECT_EQ(alert->tag(), ChatViewController::kCallLawyerTag);
        EXPECT_FALSE(alert->message());
        ASSERT_EQ(alert->numberOfButtons(), 2);
        EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "取消");
        // Cancelling opens nothing, so the offer must be shown again before it can be confirmed.
        pressAlertButton("取消");
        EXPECT_EQ(ui::Application::sharedApplication().openedURLs().size(), opened);
        room->phoneClick();
        pressAlertButton("确认");
        ASSERT_EQ(ui::Application::sharedApplication().openedURLs().size(), opened + 1);
        EXPECT_EQ(ui::Application::sharedApplication().openedURLs().back().absoluteString(), c.dialled);
    }
}

TEST_F(RoomTest, OnlyTheHeadersBackButtonDropsTheFormDrafts) {
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    const auto writeDrafts = [&] {
        // Every form draft key is written, plus one key outside the list that must survive.
        for (const char* key : ChatViewController::kDraftKeys) defaults.setObject(fnd::Value(std::string("draft")), key);
        defaults.setObject(fnd::Value(std::string("kept")), "loginUserOther");
    };
    struct Case {
        const char* what;
        void (ChatViewController::*leave)();
        bool dropped;
    };
    for (const auto& c : {Case{"header back", &ChatViewController::backClick, true},
                          Case{"navigation item", &ChatViewController::backAction, false}}) {
        SCOPED_TRACE(c.what);
        open({.group = "g1", .sid = "7", .mobile = "", .contract = false});
        writeDrafts();
        ((*room).*c.leave)();
        runUntilIdle();
        EXPECT_EQ(navigation->topViewController(), home);
        // A draft is still there afterwards exactly when the way out does not drop drafts.
        for (const char* key : ChatViewController::kDraftKeys)
            EXPECT_EQ(defaults.stringForKey(key).has_value(), !c.dropped) << key;
        EXPECT_EQ(defaults.stringForKey("loginUserOther"), "kept");
    }
}

TEST_F(RoomTest, TheNavigationItemsFollowTheConversationKind) {
    struct Case {
        im::ImConversationType type;
        const char* rightImage;
        double rightWidth;
    };
    // Group chats and chat rooms get the 60-wide group detail button on the right; a one-to-one
    // chat gets the 44-wide delete button.
    for (const auto& c : {Case{im::ImConversationType::GroupChat, "group_detail", 60},
                          Case{im::ImConversationType::ChatRoom, "group_detail", 60},
                          Case{im::ImConversationType::Chat, "delete", 44}}) {
        auto screen = ChatViewController::initWithConversationChatter("g9", c.type);
        // view() is called so that the navigation items exist before they are read.
        screen->view();
        auto left = screen->navigationItem()->leftBarButtonItem();
        ASSERT_TRUE(left);
        EXPECT_EQ(left->customView()->frame(), ui::Rect(0, 0, 44, 44));
        auto right = screen->navigationItem()->rightBarButtonItem();
        ASSERT_TRUE(right);
        EXPECT_EQ(right->customView()->frame(), ui::Rect(0, 0, c.rightWidth, 44));
        auto button = std::dynamic_pointer_cast<ui::Button>(right->customView());
        ASSERT_TRUE(button && button->imageForState(ui::ControlState::Normal));
        EXPECT_EQ(button->imageForState(ui::ControlState::Normal)->name(), c.rightImage);
    }
}

TEST_F(RoomTest, AServiceRowAndTheRequestBarOpenTheirScreensWithTheSid) {
    open({.group = "g1", .sid = std::nullopt, .mobile = "", .contract = false});
    ASSERT_EQ(room->sid, "7") << "answered by the lists";
    tap(room->chatSelect()->serviceButton());
    ASSERT_TRUE(tapRow(room->serviceList(), ui::IndexPath::indexPathForRow(1, 0)));
    runUntilIdle();
    auto detail = std::dynamic_pointer_cast<ServiceDetailController>(navigation->topViewController());
    ASSERT_TRUE(detail);
    // The detail screen gets the tapped row's own record, compared as a pointer, together with the
    // room's sid.
    EXPECT_EQ(detail->serviceListModel, room->serviceData()[1]);
    EXPECT_EQ(detail->sid, "7");
    EXPECT_TRUE(navigation->records().back().animated);
    // Popped without animation, so the next tap finds the room on top at once.
    navigation->popViewControllerAnimated(false);

    // A contract row opens nothing.
    tap(room->chatSelect()->contractButton());
    tapRow(room->contractList(), ui::IndexPath::indexPathForRow(0, 0));
    runUntilIdle();
    EXPECT_EQ(navigation->topViewController(), room);

    struct Case {
        long tag;
        const char* form;  // nothing: no form
    };
    // contractButtonClick opens the draft form for tag 0, the edit form for tag 1, and nothing for
    // tag 2.
    for (const auto& c : {Case{0, "DraftContractController"}, Case{1, "EditContractController"}, Case{2, nullptr}}) {
        ui::Button button;
        button.setTag(c.tag);
        room->contractButtonClick(button);
        runUntilIdle();
        auto top = navigation->topViewController();
        if (!c.form) {
            EXPECT_EQ(top, room);
            continue;
        }
        EXPECT_EQ(top->className(), c.form);
        auto form = std::dynamic_pointer_cast<ContractRequestController>(top);
        ASSERT_TRUE(form);
        // Both forms are ContractRequestControllers and carry the room's sid.
        EXPECT_EQ(form->sid, "7");
        navigation->popViewControllerAnimated(false);
    }
    // The bar's halves reach the room.
    ASSERT_TRUE(tap(room->contractView()->penButton()));
    runUntilIdle();
    EXPECT_EQ(navigation->topViewController()->className(), "EditContractController");
}

TEST_F(RoomTest, AGroupRoomTakesItsTitleFromTheGroupSubject) {
    open({.group = "g1", .sid = "7", .mobile = "", .contract = false});
    // The title is first set by hand, so only viewWillAppear can replace it with the group
    // subject.
    room->setTitle("聊天室");
    room->conversation()->setExt(fnd::Dictionary{{"groupSubject", "合同咨询群"}});
    room->viewWillAppear(false);
    EXPECT_EQ(room->title(), "合同咨询群");
    // A blank subject is ignored and the last title stays.
    room->conversation()->setExt(fnd::Dictionary{{"groupSubject", " "}});
    room->viewWillAppear(false);
    EXPECT_EQ(room->title(), "合同咨询群");
}

}  // namespace
}  // namespace dravo::test
