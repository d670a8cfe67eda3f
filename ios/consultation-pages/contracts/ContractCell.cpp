/*
 * Builds and fills the contract card. initWithStyle makes the cell and calls build once, which
 * lays out the white card, round badge, name, time line, rule and three invisible buttons for the
 * main screen's width. setContent picks a Look from the record's ctype and cstatus, then sets the
 * badge, the time text and the buttons that Look allows. setContent only sets texts and raises
 * alpha; it never clears a label or hides a button. A button press goes to buttonClick, which
 * hands the button and the stored record to the delegate.
 */
#include "consultation-pages/contracts/ContractCell.h"

#include <algorithm>

#include "common/util/ETColor.h"
#include "common/util/ETRegularUtil.h"
#include "common/util/ETUIUtil.h"
#include "foundation/Date.h"
#include "ui/Screen.h"

namespace dravo {
namespace {

constexpr unsigned kInProgressColor = 0x4FC3F7;
constexpr unsigned kDoneColor = 0x9FCC66;
constexpr const char* kExpected = "预计完成时间 2个工作日";

// When c is absent, find gives npos and substr(0, npos) keeps the whole text.
std::string beforeFirst(const std::string& text, char c) { return text.substr(0, text.find(c)); }

// "yyyy-MM-ddTHH:mm:ss" as the card shows it: "今天" or "昨天" with the time,
// else the date and time with a space. Today and yesterday are the device's
// calendar days, as the client reads them; the server's own zone is not sent.
std::string displayDate(const std::string& date) {
    const fnd::Date now = fnd::Date::now();
    const std::string day = beforeFirst(date, 'T');
    std::string spaced = date;
    std::replace(spaced.begin(), spaced.end(), 'T', ' ');
    // A year other than the current one keeps the date and only swaps each T for a space.
    if (std::to_string(fnd::Calendar::components(now).year) != beforeFirst(day, '-')) return spaced;

    fnd::DateFormatter formatter("yyyy-MM-dd");
    // The POSIX locale gives a fixed "yyyy-MM-dd" text, compared character for character with the
    // record's day.
    formatter.setLocale("en_US_POSIX");
    // The part after the first T up to any next T, such as "10:20:00".
    const std::string time = beforeFirst(date.substr(date.find('T') + 1), 'T');
    if (day == formatter.stringFromDate(now)) return "今天 " + time;
    // Yesterday is now minus 86400 seconds, compared as a day text.
    if (day == formatter.stringFromDate(now.addingTimeInterval(-86400))) return "昨天 " + time;
    return spaced;
}

// How one record status looks: badge text and colour, which time text shows, and which buttons
// appear.
struct Look {
    const char* badge;
    unsigned color;
    bool expectedTime;             // the expected completion instead of the last change
    // The expected completion text shows even when the record has no date.
    bool expectedEvenWithoutDate;
    const char* cancelTitle;       // only the middle button, titled so; nullptr: see allButtons
    // All three buttons appear, with the middle one titled "查看".
    bool allButtons;
};

// ctype "1" and "3" split on cstatus: "0" gives the blue badge, expected time and a lone cancel
// button, anything else gives the green badge and no buttons. For example, ctype "3" with cstatus
// "0" gives "审核中" and "取消审核". ctype "2" shows the expected time even without a date, plus all
// buttons. Any other ctype, including empty, is "已完成" with all buttons.
Look lookFor(const ContractListModel& record) {
    const std::string ctype = record.ctype.description();
    const bool inProgress = record.cstatus.description() == "0";
    if (ctype == "1")
        return inProgress ? Look{"起草中", kInProgressColor, true, false, "取消起草", false}
                          : Look{"已起草", kDoneColor, false, false, nullptr, false};
    if (ctype == "3")
        return inProgress ? Look{"审核中", kInProgressColor, true, false, "取消审核", false}
                          : Look{"已审核", kDoneColor, false, false, nullptr, false};
    if (ctype == "2") return Look{"修改中", kInProgressColor, true, true, nullptr, true};
    return Look{"已完成", kDoneColor, false, false, nullptr, true};
}

}  // namespace

std::shared_ptr<ContractCell> ContractCell::initWithStyle(ui::TableViewCellStyle style,
                                                          const std::string& reuseIdentifier) {
    auto cell = std::make_shared<ContractCell>(style, reuseIdentifier);
    cell->build();
    return cell;
}

void ContractCell::build() {
    // The card keeps 10 points on each side: a 375-point screen gives w = 355 at x 10.
    const double w = ui::Screen::mainScreen().bounds().size.width - 20;
    auto content = contentView();
    setBackgroundColor(ui::Color::clearColor());

    // The card is 118 high at y 10, leaving 10 below it in the 138-point row.
    backView_ = std::make_shared<ui::View>(ui::Rect(10, 10, w, 118));
    backView_->setBackgroundColor(ui::Color::whiteColor());
    backView_->layer().setCornerRadius(8);
    content->addSubview(backView_);

    cstatusLabel_ = ETUIUtil::drawLabelInView(backView_, ui::Rect(12, 10, 46, 46), ui::Font::systemFontOfSize(12), "");
    // A radius of 23 is half of 46, so the badge is a circle.
    cstatusLabel_->layer().setCornerRadius(23);
    cstatusLabel_->setClipsToBounds(true);
    cstatusLabel_->setTextColor(ui::Color::whiteColor());
    cstatusLabel_->setTextAlignment(ui::TextAlignment::Center);
    const ui::Rect badge = cstatusLabel_->frame();

    // The name and time start 12 right of the badge and stop 12 short of the card's right edge.
    cnameLabel_ = ETUIUtil::drawLabelInView(backView_, ui::Rect(badge.maxX() + 12, 10, w - badge.maxX() - 24, 24),
                                            ui::Font::systemFontOfSize(16), std::nullopt,
                                            ETColor::colorWithHex(0x333333, 1));
    timeLabel_ = ETUIUtil::drawLabelInView(
        backView_, ui::Rect(badge.maxX() + 12, cnameLabel_->frame().maxY(), w - badge.maxX() - 24, 22),
        ui::Font::systemFontOfSize(14), std::nullopt, ETColor::colorWithHex(0x999999, 1));

    // The badge ends at y 56, so the rule sits at 66 and the buttons at 77.
    auto line = ETUIUtil::drawViewWithFrame(ui::Rect(12, badge.maxY() + 10, w - 24, 1), ETColor::colorWithHex(0xDDDDDD, 1));
    backView_->addSubview(line);

    const double y = line->frame().maxY() + 10;
    auto self = sharedSelf<ContractCell>();
    // Each button is a third of the card wide, at 0, w/3 and 2w/3. It starts at alpha 0, so it
    // stays invisible and untouchable until setContent raises it.
    auto makeButton = [&](double x, const std::optional<std::string>& title) {
        auto button = ETUIUtil::drawButtonInView(backView_, ui::Rect(x, y, w / 3, 28), std::nullopt,
                                                 {self, &ContractCell::buttonClick});
        button->setTitle(title, ui::ControlState::Normal);
        button->setTitleColor(ETColor::colorWithHex(0x7A7A7A, 1), ui::ControlState::Normal);
        button->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
        button->setAlpha(0);
        return button;
    };
    modifyButton_ = makeButton(0, "我要修改");
    // The middle button has no title until setContent sets a cancel title or "查看".
    downloadButton_ = makeButton(w / 3, std::nullopt);
    mailButton_ = makeButton(w * 2 / 3, "邮件转发");
}

void ContractCell::setContent(const fnd::Value& content) {
    // A value that is not a ContractListModel casts to nullptr, which the other overload ignores.
    setContent(std::dynamic_pointer_cast<ContractListModel>(content.asObject()));
}

void ContractCell::setContent(const std::shared_ptr<ContractListModel>& model) {
    if (!model) return;
    // Kept so buttonClick can hand the record to the delegate.
    listData_ = model;
    // Only a date that still contains T is rewritten. The result has no T, so showing the same
    // record again leaves it as it is.
    if (!ETRegularUtil::isEmptyString(model->date) && model->date.find('T') != std::string::npos)
        model->date = displayDate(model->date);

    const Look look = lookFor(*model);
    cstatusLabel_->setText(look.badge);
    cstatusLabel_->setBackgroundColor(ETColor::colorWithHex(look.color, 1));

    const bool hasDate = !ETRegularUtil::isEmptyString(model->date);
    // An in-progress record of ctype "1" or "3" needs a date before the expected text shows. A
    // finished record shows the last-change text with its date.
    if (look.expectedTime) {
        if (hasDate || look.expectedEvenWithoutDate) timeLabel_->setText(kExpected);
    } else if (hasDate) {
        timeLabel_->setText("最后修改时间 " + model->date);
    }

    // With a cancel title, only the middle button is raised; the other two keep whatever alpha
    // they had.
    if (look.cancelTitle) {
        downloadButton_->setTitle(std::string(look.cancelTitle), ui::ControlState::Normal);
        downloadButton_->setAlpha(1);
    } else if (look.allButtons) {
        downloadButton_->setTitle(std::string("查看"), ui::ControlState::Normal);
        modifyButton_->setAlpha(1);
        downloadButton_->setAlpha(1);
        mailButton_->setAlpha(1);
    }

    // An empty name leaves the label's earlier text.
    if (!ETRegularUtil::isEmptyString(model->cname)) cnameLabel_->setText(model->cname);
}

void ContractCell::buttonClick(ui::Control& sender) {
    auto* button = dynamic_cast<ui::Button*>(&sender);
    if (!button) return;
    // A delegate that is not a ContractCellDelegate gets nothing.
    if (auto delegate = std::dynamic_pointer_cast<ContractCellDelegate>(this->delegate()))
        delegate->ContractCellButtonClick(*button, listData_);
}

}  // namespace dravo
