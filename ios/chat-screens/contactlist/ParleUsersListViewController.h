#pragma once
// The chat kit's contact list: the signed-in user's IM contacts (the buddy
// list without the users on the block list), in the reverse of the order the
// IM client gives them, one ParleUserCell each; a tap hands the contact's
// model to the delegate. Section 0 belongs to a data source or subclass (rows
// above the contacts, such as entry points); section 1 holds the contacts.
//
// The contacts load only when the refresh hook runs (a pull-down control an
// owner switches on, autoTriggerHeaderRefresh, or a direct call). A fetch that
// fails keeps the rows shown. The controller is a chat delegate of the IM
// client for its whole life, so make it with initWithNibName, which registers
// it once it is owned.
#include <memory>
#include <optional>

#include "chat-screens/refresh/ParleRefreshTableViewController.h"
#include "im/ImChatDelegate.h"

namespace dravo {

class IUserModel;
class PKUserListViewControllerDataSource;
class PKUserListViewControllerDelegate;

class ParleUsersListViewController : public ParleRefreshTableViewController, public im::ImChatDelegate {
public:
    UI_CLASS("ParleUsersListViewController", ParleRefreshTableViewController)

    static constexpr long kContactSection = 1;

    // initWithNibName:bundle: the controller, registered as a chat delegate.
    static std::shared_ptr<ParleUsersListViewController> initWithNibName();
    ParleUsersListViewController();
    ~ParleUsersListViewController() override;

    // A slot for a search bar; the controller makes none and shows nothing for it.
    std::shared_ptr<ui::View> searchBar() const { return searchBar_; }
    void setSearchBar(std::shared_ptr<ui::View> bar) { searchBar_ = std::move(bar); }
    std::shared_ptr<PKUserListViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PKUserListViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<PKUserListViewControllerDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<PKUserListViewControllerDataSource> dataSource) {
        dataSource_ = std::move(dataSource);
    }
    // Stored only.
    bool showSearchBar() const { return showSearchBar_; }
    void setShowSearchBar(bool show);

    // Fetches the buddy list and, when it comes, lists the contacts anew.
    void tableViewDidTriggerHeaderRefresh() override;

    // --- The table.
    long numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

private:
    // The data source's model for the row, else the contact at that row of section 1.
    std::shared_ptr<IUserModel> modelAt(ui::IndexPath indexPath);
    void didFetchBuddies(const std::vector<im::ImBuddy>& buddies, const std::optional<im::ImError>& error);

    std::shared_ptr<ui::View> searchBar_;
    std::weak_ptr<PKUserListViewControllerDelegate> delegate_;
    std::weak_ptr<PKUserListViewControllerDataSource> dataSource_;
    bool showSearchBar_ = false;
};

}  // namespace dravo
