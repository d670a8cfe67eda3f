/*
 * Runs the contact list. A refresh asks the IM client's chat manager for the buddy list. The reply
 * drops blocked users, reverses the order and stores one row model per contact. The table
 * callbacks read those rows for section 1 and ask the optional data source for section 0 and for
 * any row's model. A tap deselects the row and hands its model to the weak delegate.
 */
#include "chat-screens/contactlist/ParleUsersListViewController.h"

#include <algorithm>

#include "chat-kit/models/ParleUserModel.h"
#include "chat-screens/contactlist/PKUserListViewControllerDataSource.h"
#include "chat-screens/contactlist/PKUserListViewControllerDelegate.h"
#include "chat-screens/contactlist/ParleUserCell.h"
#include "chat-screens/sdk/ImNotification.h"
#include "im/ImClient.h"

namespace dravo {

namespace {

// The reuse identifier of the empty rows of section 0.
constexpr const char* kEmptyCellIdentifier = "ParleUsersListEmptyCell";

}  // namespace

std::shared_ptr<ParleUsersListViewController> ParleUsersListViewController::initWithNibName() {
    auto list = std::make_shared<ParleUsersListViewController>();
    // Registration follows make_shared, so the controller is already owned when it is handed over.
    ImNotification::registerImNotification(list);
    return list;
}

ParleUsersListViewController::ParleUsersListViewController()
    : ParleRefreshTableViewController(ui::TableViewStyle::Plain) {}

ParleUsersListViewController::~ParleUsersListViewController() { ImNotification::unregisterImNotification(*this); }

void ParleUsersListViewController::setShowSearchBar(bool show) {
    if (showSearchBar_ != show) showSearchBar_ = show;
}

// ---- Refresh

void ParleUsersListViewController::tableViewDidTriggerHeaderRefresh() {
    // The completion keeps the list until it has run; it comes on the main queue.
    auto self = sharedSelf<ParleUsersListViewController>();
    // A controller not held by a shared_ptr gets no self and fetches nothing.
    if (!self) return;
    im::ImClient::sharedClient().chatManager().fetchBuddyList(
        [self](const std::vector<im::ImBuddy>& buddies, const std::optional<im::ImError>& error) {
            self->didFetchBuddies(buddies, error);
        });
}

void ParleUsersListViewController::didFetchBuddies(const std::vector<im::ImBuddy>& buddies,
                                                   const std::optional<im::ImError>& error) {
    // On an error the old rows are kept, but the table still reloads and the refresh still ends.
    if (!error) {
        const std::vector<std::string> blocked = im::ImClient::sharedClient().chatManager().blockedList();
        auto source = dataSource();
        fnd::Array rows;
        // Walking backwards reverses the client's order: buddies a, b, c with b blocked give rows
        // c, a.
        for (auto it = buddies.rbegin(); it != buddies.rend(); ++it) {
            // Blocked users are matched by username against the block list, which is read once per
            // reply.
            if (std::find(blocked.begin(), blocked.end(), it->username) != blocked.end()) continue;
            std::optional<std::shared_ptr<IUserModel>> answer =
                source ? source->modelForBuddy(*this, *it) : std::nullopt;
            // An answered nullptr leaves the contact out; no answer makes a default
            // ParleUserModel.
            std::shared_ptr<IUserModel> model = answer ? *answer : std::make_shared<ParleUserModel>(*it);
            if (model) rows.emplace_back(std::static_pointer_cast<fnd::Object>(model));
        }
        setDataArray(std::move(rows));
    }
    // The rows and the table change together, so the table never counts one list and shows another.
    if (auto table = tableView()) table->reloadData();
    // The refresh ends whether or not the fetch failed.
    tableViewDidFinishTriggerHeader(true, false);
}

// ---- The table

std::shared_ptr<IUserModel> ParleUsersListViewController::modelAt(ui::IndexPath indexPath) {
    // The data source is asked first, for any section, so it can replace contact rows too.
    if (auto source = dataSource())
        if (auto answer = source->userModelForIndexPath(*this, indexPath)) return *answer;
    // Section 0 is the data source's: its rows never stand for a contact.
    if (indexPath.section != kContactSection || indexPath.row < 0 ||
        static_cast<std::size_t>(indexPath.row) >= dataArray().size())
        return nullptr;
    return std::dynamic_pointer_cast<IUserModel>(dataArray()[static_cast<std::size_t>(indexPath.row)].asObject());
}

long ParleUsersListViewController::numberOfRowsInSection(ui::TableView&, long section) {
    if (section == kContactSection) return static_cast<long>(dataArray().size());
    auto source = dataSource();
    // Section 0 has no rows unless the data source answers.
    return source ? source->numberOfRowInUserListViewController(*this).value_or(0) : 0;
}

std::shared_ptr<ui::TableViewCell> ParleUsersListViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                      ui::IndexPath indexPath) {
    if (indexPath.section != kContactSection) {
        // A subclass that fills section 0 makes its own cells; without one the row stays empty.
        auto cell = tableView.dequeueReusableCellWithIdentifier(kEmptyCellIdentifier);
        // Empty rows reuse their own identifier, kept apart from contact cells.
        return cell ? cell : std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kEmptyCellIdentifier);
    }
    const std::string identifier = ParleUserCell::cellIdentifierWithModel(nullptr);
    auto cell = std::dynamic_pointer_cast<ParleUserCell>(tableView.dequeueReusableCellWithIdentifier(identifier));
    // If the dequeued cell is not a ParleUserCell, the cast yields null and a new cell is made.
    if (!cell) cell = ParleUserCell::initWithStyle(ui::TableViewCellStyle::Default, identifier);
    // A row without a model shows nobody rather than the reused cell's earlier contact.
    cell->setModel(modelAt(indexPath));
    return cell;
}

std::optional<double> ParleUsersListViewController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    // Every row, section 0 included, gets the contact cell's fixed 50 pt height.
    return ParleUserCell::cellHeightWithModel(nullptr);
}

void ParleUsersListViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    // The row is deselected even when no delegate listens.
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto listener = delegate();
    if (!listener) return;
    // A row with no model, such as an empty section 0 row, is not reported.
    if (auto model = modelAt(indexPath)) listener->didSelectUserModel(*this, model);
}

}  // namespace dravo
