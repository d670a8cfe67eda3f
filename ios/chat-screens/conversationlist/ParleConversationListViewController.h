#pragma once
// The chat kit's conversation list: the signed-in user's IM conversations,
// newest latest message first, one ParleConversationCell each. A tap hands the
// row's model to the delegate; a swipe deletes the conversation with its
// messages. The list reloads whenever it comes on screen and, while on screen,
// whenever the IM client reports new unread counts or an updated group list.
//
// Threads: the refresh queue reads the conversations, sorts them and makes the
// row models; the main queue then puts the new rows in dataArray and reloads
// the table in one step, so the table never counts one list and indexes
// another. A conversation deleted while a refresh was under way stays out of
// that refresh's rows.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "chat-screens/refresh/ParleRefreshTableViewController.h"
#include "im/ImChatDelegate.h"

namespace fnd {
class Queue;
}

namespace dravo {

class IConversationModel;
class ParleConversationListViewControllerDataSource;
class ParleConversationListViewControllerDelegate;

class ParleConversationListViewController : public ParleRefreshTableViewController, public im::ImChatDelegate {
public:
    UI_CLASS("ParleConversationListViewController", ParleRefreshTableViewController)

    // Messages whose time is at or below this count seconds since 1970, later ones milliseconds.
    static constexpr long long kLatestSecondsTimestamp = 140'000'000'000;

    explicit ParleConversationListViewController(ui::TableViewStyle style = ui::TableViewStyle::Plain);
    ~ParleConversationListViewController() override;

    // Reloads the list, then listens to the IM client while on screen.
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    std::shared_ptr<ParleConversationListViewControllerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<ParleConversationListViewControllerDelegate> delegate);
    std::shared_ptr<ParleConversationListViewControllerDataSource> dataSource() const;
    void setDataSource(std::weak_ptr<ParleConversationListViewControllerDataSource> dataSource);

    // The private serial queue of refreshes, made by the first one (for the harness to step).
    std::shared_ptr<fnd::Queue> parleRefreshQueue() const { return parleRefreshQueue_; }

    void registerNotifications();
    void unregisterNotifications();

    // Reloads the conversations (see above).
    void tableViewDidTriggerHeaderRefresh() override;

    // --- The table: one section, one row per conversation, every row deletable.
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::optional<bool> canEditRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void commitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                            ui::IndexPath indexPath) override;

    // --- The IM client's news that changes the list.
    void didUnreadMessagesCountChanged() override;
    void didUpdateGroupList(const std::vector<im::ImGroup>& groups, const std::optional<im::ImError>& error) override;

    // The default summary and date of a row: "" without a latest message.
    std::string _latestMessageTitleForConversationModel(const std::shared_ptr<IConversationModel>& model) const;
    std::string _latestMessageTimeForConversationModel(const std::shared_ptr<IConversationModel>& model) const;

private:
    std::shared_ptr<IConversationModel> modelAt(long row) const;
    // On the refresh queue: the rows, newest latest message first.
    fnd::Array buildRows();
    // On the main queue: the rows replace the list, less the conversations
    // deleted since the refresh was asked for (those from `mark` on).
    void applyRows(fnd::Array rows, std::size_t mark);

    mutable std::mutex partnersLock_;
    std::weak_ptr<ParleConversationListViewControllerDelegate> delegate_;
    std::weak_ptr<ParleConversationListViewControllerDataSource> dataSource_;
    std::shared_ptr<fnd::Queue> parleRefreshQueue_;
    // Main thread: refreshes asked for and not yet applied, and the chatters
    // deleted meanwhile.
    long pendingRefreshes_ = 0;
    std::vector<std::string> deletedWhileRefreshing_;
};

}  // namespace dravo
