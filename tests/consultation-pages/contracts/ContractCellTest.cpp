/*
 * Checks ContractCell, the table-row card that shows one contract record. The tests cover how the
 * kind and state pick the badge, time line and usable buttons, what the delegate hears on a press,
 * how dates are rewritten against the device clock, and the layout at two screen widths. showCard
 * builds a cell as wide as the screen and one row tall, wires the fixture's listener as its
 * delegate, and hands it the record. It then places the cell alone on a key window and lays it
 * out, so frames and taps behave as on screen.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/util/ETColor.h"
#include "consultation-pages/contracts/ContractsTestSupport.h"
#include "foundation/Date.h"
#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace dravo {
namespace {

// In the cases, blue marks an in-progress badge and green a finished or done one.
constexpr unsigned kBlue = 0x4FC3F7;
constexpr unsigned kGreen = 0x9FCC66;

class ContractCellTest : public test::PlatformTest {
protected:
    // A card for the record, on screen in a window as a table row shows it.
    std::shared_ptr<ContractCell> showCard(const std::shared_ptr<ContractListModel>& record) {
        auto cell = ContractCell::initWithStyle(ui::TableViewCellStyle::Default, "contract");
        cell->setFrame(ui::Rect(0, 0, ui::Screen::mainScreen().bounds().size.width, ContractCell::kRowHeight));
        cell->setDelegate(listener);
        cell->setContent(fnd::Value(std::static_pointer_cast<fnd::Object>(record)));
        // The window is made once per test and reused by later showCard calls.
        if (!window) {
            window = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
            window->makeKeyAndVisible();
        }
        for (auto& old : window->subviews()) old->removeFromSuperview();
        window->addSubview(cell);
        // Layout runs before returning, so callers see final frames.
        window->layoutIfNeeded();
        return cell;
    }

    // The fixture's only strong reference to the listener, which one test releases to expire it.
    std::shared_ptr<test::ContractPageListener> listener = std::make_shared<test::ContractPageListener>();
    std::shared_ptr<ui::Window> window;
};

TEST_F(ContractCellTest, BadgeTimeLineAndButtonsFollowTheKindAndState) {
    struct Case {
        const char* what;
        // Kind and state are fnd::Value, so a case can give a number, a string or nothing at all.
        fnd::Value ctype, cstatus;
        const char* date;
        const char* badge;
        unsigned colour;
        const char* timeLine;
        std::vector<std::string> buttons;  // shown, left to right
    };
    const fnd::Value none;
    // From the cases: ctype 1, 3 and 2 drive three in-progress flows, while 0, 4 or a missing
    // ctype read as finished. cstatus 0 means in progress (blue, estimated-time line) and 1 means
    // done (green, last-modified line with the T turned into a space). ctype 2 shows the
    // in-progress badge whatever its cstatus. Numeric strings read like numbers, and a missing
    // cstatus reads as done. With no date, the drafting and finished lines are empty.
    const Case cases[] = {
        {"drafting, in progress", 1, 0, "2023-03-01T10:00:00", "起草中", kBlue, "预计完成时间 2个工作日", {"取消起草"}},
        {"drafting, done", 1, 1, "2023-03-01T10:00:00", "已起草", kGreen, "最后修改时间 2023-03-01 10:00:00", {}},
        {"review, in progress", 3, 0, "2023-03-01T10:00:00", "审核中", kBlue, "预计完成时间 2个工作日", {"取消审核"}},
        {"review, done", 3, 1, "2023-03-01T10:00:00", "已审核", kGreen, "最后修改时间 2023-03-01 10:00:00", {}},
        {"modification, in progress", 2, 0, "", "修改中", kBlue, "预计完成时间 2个工作日", {"我要修改", "查看", "邮件转发"}},
        {"modification, done", 2, 1, "2023-03-01T10:00:00", "修改中", kBlue, "预计完成时间 2个工作日",
         {"我要修改", "查看", "邮件转发"}},
        {"finished (0)", 0, 1, "2023-03-01T10:00:00", "已完成", kGreen, "最后修改时间 2023-03-01 10:00:00",
         {"我要修改", "查看", "邮件转发"}},
        {"finished (4)", 4, 0, "2023-03-01T10:00:00", "已完成", kGreen, "最后修改时间 2023-03-01 10:00:00",
         {"我要修改", "查看", "邮件转发"}},
        {"no ctype", none, 0, "2023-03-01T10:00:00", "已完成", kGreen, "最后修改时间 2023-03-01 10:00:00",
         {"我要修改", "查看", "邮件转发"}},
        {"ctype as the string \"3\"", "3", "0", "2023-03-01T10:00:00", "审核中", kBlue, "预计完成时间 2个工作日",
         {"取消审核"}},
        {"drafting without cstatus", 1, none, "2023-03-01T10:00:00", "已起草", kGreen,
         "最后修改时间 2023-03-01 10:00:00", {}},
        {"drafting in progress without a date", 1, 0, "", "起草中", kBlue, "", {"取消起草"}},
        {"finished without a date", 0, 1, "", "已完成", kGreen, "", {"我要修改", "查看", "邮件转发"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fnd::Dictionary json{{"cid", "1001"}, {"cname", "房屋租赁合同"}, {"date", c.date}};
        // Absent values are left out of the JSON, so the missing-key path runs rather than a null
        // value.
        if (!c.ctype.isAbsent()) json["ctype"] = c.ctype;
        if (!c.cstatus.isAbsent()) json["cstatus"] = c.cstatus;
        auto record = test::contractRecord(json);
        ASSERT_TRUE(record);
        auto cell = showCard(record);

        EXPECT_EQ(cell->cstatusLabel()->text(), c.badge);
        EXPECT_EQ(cell->cstatusLabel()->backgroundColor(), ETColor::colorWithHex(c.colour, 1));
        EXPECT_EQ(cell->timeLabel()->text(), c.timeLine);
        EXPECT_EQ(cell->cnameLabel()->text(), "房屋租赁合同");
        EXPECT_EQ(cell->listData(), record);

        // What a finger can press, and what the screen hears for it.
        listener->cellPresses.clear();
        std::vector<std::string> pressed;
        // The three buttons are tapped in a fixed left-to-right order. A button accepts a tap
        // exactly when its alpha is 1, so unusable buttons stay in the view with a different
        // alpha.
        for (const auto& button : {cell->modifyButton(), cell->downloadButton(), cell->mailButton()}) {
            const bool took = test::tap(button);
            EXPECT_EQ(took, button->alpha() == 1) << button->currentTitle().value_or("(untitled)");
            if (took) pressed.push_back(button->currentTitle().value_or(""));
        }
        EXPECT_EQ(pressed, c.buttons);
        // Each accepted tap reaches the listener once, with that button's title and the same
        // record object.
        ASSERT_EQ(listener->cellPresses.size(), c.buttons.size());
        for (std::size_t i = 0; i < c.buttons.size(); ++i) {
            EXPECT_EQ(listener->cellPresses[i].title, c.buttons[i]);
            EXPECT_EQ(listener->cellPresses[i].record, record);
        }
    }
}

TEST_F(ContractCellTest, TheCardDoesNotKeepItsScreenAlive) {
    // Each press is delivered to the delegate, which the cell does not keep alive.
    auto cell = showCard(test::contractRecord({{"cid", "9"}, {"ctype", 0}, {"cstatus", 1}}));
    std::weak_ptr<test::ContractPageListener> screen = listener;
    listener.reset();
    EXPECT_TRUE(screen.expired());
    // Once the listener expires, the button still takes the tap, and the press simply has no
    // receiver.
    EXPECT_TRUE(test::tap(cell->mailButton())) << "a press with the screen gone goes nowhere";

    // A delegate that does not speak the card's protocol hears nothing either.
    auto stranger = std::make_shared<fnd::Object>();
    // An object that is not a contract-page listener can be set as delegate, and a press then
    // reaches no one.
    cell->setDelegate(stranger);
    EXPECT_TRUE(test::tap(cell->modifyButton()));
}

TEST_F(ContractCellTest, DatesReadAsTodayYesterdayOrTheFullDateInTheDevicesDays) {
    // The clock starts on 2023-11-15 06:13:20 in Shanghai, which is still the
    // 14th in UTC: today and yesterday are the device's days.
    struct Case {
        const char* what;
        double at;  // the clock, seconds since 1970; cases run in time order
        const char* date;
        const char* shown;
    };
    // The clock can only move forward, so the cases are listed in time order and the ASSERT checks
    // that the clock landed exactly on each case's time.
    const double start = test::PlatformEnvironment::kStartTime;
    // 06:13:20 plus 17 h 56 min 40 s is 00:10:00 on the next device day, ten minutes into it.
    const double afterMidnight = start + 17 * 3600 + 56 * 60 + 40;   // 2023-11-16 00:10:00 Shanghai
    const double newYear = 1'704'040'200;                              // 2024-01-01 00:30:00 Shanghai
    const Case cases[] = {
        {"today", start, "2023-11-15T10:20:00", "今天 10:20:00"},
        {"today, early", start, "2023-11-15T00:05:00", "今天 00:05:00"},
        {"yesterday", start, "2023-11-14T23:50:00", "昨天 23:50:00"},
        {"yesterday, early", start, "2023-11-14T01:00:00", "昨天 01:00:00"},
        {"another day this year", start, "2023-03-01T10:20:00", "2023-03-01 10:20:00"},
        {"an earlier year", start, "2022-11-15T10:20:00", "2022-11-15 10:20:00"},
        {"a later T ends the time", start, "2023-11-15T10:20:00T8", "今天 10:20:00"},
        {"no T", start, "2023-11-15 10:20", "2023-11-15 10:20"},
        {"shortly after midnight, the day before", afterMidnight, "2023-11-15T23:00:00", "昨天 23:00:00"},
        {"shortly after midnight, the new day", afterMidnight, "2023-11-16T00:05:00", "今天 00:05:00"},
        {"the last day of the year before", newYear, "2023-12-31T23:00:00", "2023-12-31 23:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double now = fnd::Date::now().timeIntervalSince1970();
        if (c.at > now) advance(c.at - now);
        // The comparison is exact, since the clock was advanced by the precise difference.
        ASSERT_EQ(fnd::Date::now().timeIntervalSince1970(), c.at);

        auto record = test::contractRecord({{"cid", "1"}, {"ctype", 0}, {"cstatus", 1}, {"date", c.date}});
        auto cell = showCard(record);
        // The record's date is rewritten in place to its display form. A second T ends the time,
        // so the rest is dropped, and a date with no T is left as it was.
        EXPECT_EQ(record->date, c.shown);
        EXPECT_EQ(cell->timeLabel()->text(), std::string("最后修改时间 ") + c.shown);

        // The record keeps its display form: showing it again changes nothing.
        auto again = showCard(record);
        // The rewritten text is not parsed again, so a second showing does not turn "today" into
        // something else.
        EXPECT_EQ(record->date, c.shown);
        EXPECT_EQ(again->timeLabel()->text(), cell->timeLabel()->text());
    }
}

// The card is inset 10 points on each side: 320 − 20 = 300. The name and time sit at x 70 and are
// 82 narrower than the card (300 − 82 = 218). The separator sits at x 12 and is 24 narrower (276).
// Each button takes a third of the card: 300 / 3 = 100, or 355 / 3 at width 375.
TEST_F(ContractCellTest, TheCardFillsTheScreenWidthLessItsMargins) {
    struct Case {
        double width;
        ui::Rect card, name, time, line;
        double buttonWidth;
    };
    const Case cases[] = {
        {320, {10, 10, 300, 118}, {70, 10, 218, 24}, {70, 34, 218, 22}, {12, 66, 276, 1}, 100},
        {375, {10, 10, 355, 118}, {70, 10, 273, 24}, {70, 34, 273, 22}, {12, 66, 331, 1}, 355.0 / 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // Only the width varies between cases; the height stays at 568.
        test::setScreenSize(c.width, 568);
        auto cell = showCard(test::contractRecord({{"cid", "1"}, {"cname", "运输合同"}}));
        EXPECT_EQ(cell->backView()->frame(), c.card);
        EXPECT_EQ(cell->backView()->layer().cornerRadius(), 8);
        EXPECT_EQ(cell->cstatusLabel()->frame(), ui::Rect(12, 10, 46, 46));
        // A radius of 23 is half the 46-point badge, and clipping makes the badge a circle.
        EXPECT_EQ(cell->cstatusLabel()->layer().cornerRadius(), 23);
        EXPECT_TRUE(cell->cstatusLabel()->clipsToBounds());
        EXPECT_EQ(cell->cnameLabel()->frame(), c.name);
        EXPECT_EQ(cell->timeLabel()->frame(), c.time);
        // The separator has no accessor, so it is found by its frame and must be the only view
        // with that frame.
        auto line = test::findViews(cell->backView(), [&](ui::View& v) { return v.frame() == c.line; });
        EXPECT_EQ(line.size(), 1u) << test::describeTree(cell);

        const std::shared_ptr<ui::Button> buttons[] = {cell->modifyButton(), cell->downloadButton(), cell->mailButton()};
        for (int i = 0; i < 3; ++i) {
            const ui::Rect f = buttons[i]->frame();
            // The third of 355 is not a whole number, so origins and widths are compared with a
            // tolerance.
            EXPECT_NEAR(f.origin.x, i * c.buttonWidth, 1e-9);
            EXPECT_EQ(f.origin.y, 77);
            EXPECT_NEAR(f.size.width, c.buttonWidth, 1e-9);
            EXPECT_EQ(f.size.height, 28);
            EXPECT_EQ(buttons[i]->titleLabel()->font(), ui::Font::systemFontOfSize(16));
            EXPECT_EQ(buttons[i]->currentTitleColor(), ETColor::colorWithHex(0x7A7A7A, 1));
        }
    }
}

}  // namespace
}  // namespace dravo
