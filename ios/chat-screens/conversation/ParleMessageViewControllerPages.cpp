// The conversation screen's contract page (0) and service page (2): their
// tables, the contract request bar, the empty-contracts panel, and both
// tables' rows.
#include "chat-screens/conversation/ParleMessageViewController.h"

#include "consultation-pages/contracts/ContractCell.h"
#include "consultation-pages/contracts/ContractListModel.h"
#include "consultation-pages/contracts/ContractView.h"
#include "consultation-pages/services/ServiceCell.h"
#include "consultation-pages/services/ServiceListModel.h"
#include "ui/ImageView.h"
#include "ui/ScrollView.h"
#include "ui/Screen.h"

namespace dravo {
namespace {

// Both tables ask for this identifier, while their cells are made under their
// own: a card is made for every row and never reused, so a card filled for one
// record never shows another's buttons.
constexpr const char* kReuseIdentifier = "identified";
constexpr const char* kContractCellIdentifier = "contractCell";
constexpr const char* kServiceCellIdentifier = "serviceCell";
constexpr const char* kNoContractImage = "null_contract";
// The service banner's margin above it in its row.
constexpr double kServiceRowTopMargin = 10;

std::shared_ptr<ui::TableView> makePageTable(const ui::Rect& frame,
                                             const std::shared_ptr<ParleMessageViewController>& screen) {
    auto table = std::make_shared<ui::TableView>(frame, ui::TableViewStyle::Plain);
    table->setDelegate(std::weak_ptr<ui::TableViewDelegate>(screen));
    table->setDataSource(std::weak_ptr<ui::TableViewDataSource>(screen));
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setBackgroundColor(ui::Color::clearColor());
    return table;
}

}  // namespace

void ParleMessageViewController::initServiceList() {
    const double w = ui::Screen::mainScreen().bounds().width();
    const ui::Size size = view()->bounds().size;
    serviceList_ = makePageTable(ui::Rect(2 * w, 0, size.width, size.height - kHeaderAreaHeight),
                                 sharedSelf<ParleMessageViewController>());
    backView()->addSubview(serviceList_);
}

void ParleMessageViewController::initContractList() {
    const ui::Size size = view()->bounds().size;
    // The request bar takes the page's last 44 pt.
    contractList_ = makePageTable(
        ui::Rect(0, 0, size.width, size.height - kHeaderAreaHeight - ContractView::kBarHeight),
        sharedSelf<ParleMessageViewController>());
    backView()->addSubview(contractList_);
}

void ParleMessageViewController::initContractView() {
    contractView_ = ContractView::initWithDelegate(std::weak_ptr<fnd::Object>(sharedSelf<ParleMessageViewController>()));
    backView()->addSubview(contractView_);
}

void ParleMessageViewController::initNoContractListView() {
    const double w = ui::Screen::mainScreen().bounds().width();
    const double height = serviceList_ ? serviceList_->frame().height() : 0;
    noContractListView_ = std::make_shared<ui::View>(ui::Rect(0, 0, w, height));
    // The picture leaves the panel's last 44 pt, under the request bar, empty.
    auto picture = std::make_shared<ui::ImageView>(ui::Rect(0, 0, w, height - ContractView::kBarHeight));
    picture->setImage(ui::Image::imageNamed(kNoContractImage));
    noContractListView_->addSubview(picture);
}

double ParleMessageViewController::serviceRowHeight() {
    return ServiceCell::bannerSize().height + kServiceRowTopMargin;
}

long ParleMessageViewController::pageNumberOfRows(ui::TableView& tableView) {
    if (&tableView == serviceList_.get()) return static_cast<long>(serviceData_.size());
    if (&tableView == contractList_.get()) return static_cast<long>(contractData_.size());
    return 0;
}

std::shared_ptr<ui::TableViewCell> ParleMessageViewController::pageCellForRow(ui::TableView& tableView,
                                                                              ui::IndexPath indexPath) {
    const bool contracts = &tableView == contractList_.get();
    if (!contracts && &tableView != serviceList_.get())
        return ParleRefreshTableViewController::cellForRowAtIndexPath(tableView, indexPath);
    auto cell = std::dynamic_pointer_cast<BaseCell>(tableView.dequeueReusableCellWithIdentifier(kReuseIdentifier));
    if (!cell) {
        if (contracts) cell = ContractCell::initWithStyle(ui::TableViewCellStyle::Default, kContractCellIdentifier);
        else cell = ServiceCell::initWithStyle(ui::TableViewCellStyle::Default, kServiceCellIdentifier);
    }
    // The table asks only for rows it counted; a row the data no longer has stays blank.
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (indexPath.row >= 0) {
        if (contracts && row < contractData_.size()) {
            if (auto card = std::dynamic_pointer_cast<ContractCell>(cell)) card->setContent(contractData_[row]);
        } else if (!contracts && row < serviceData_.size()) {
            if (auto banner = std::dynamic_pointer_cast<ServiceCell>(cell)) banner->setContent(serviceData_[row]);
        }
    }
    cell->setDelegate(std::weak_ptr<fnd::Object>(sharedSelf<ParleMessageViewController>()));
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return cell;
}

double ParleMessageViewController::pageRowHeight(ui::TableView& tableView) {
    if (&tableView == contractList_.get()) return ContractCell::kRowHeight;
    if (&tableView == serviceList_.get()) return serviceRowHeight();
    return 0;
}

}  // namespace dravo
