/*
 * Runs the conversation list. viewWillAppear triggers a refresh and registers for IM client news,
 * and that news triggers further refreshes until the screen goes. A refresh runs buildRows on a
 * private serial queue, which reads the client's conversations, sorts them and asks the data
 * source for row models; it then hands the rows to applyRows on the main queue. A swipe-delete
 * removes the conversation from the client and from dataArray at once. While refreshes are pending
 * it also records the chatter, so an older refresh's rows cannot bring the conversation back.
 * Cells ask the data source for summary and date text and fall back to defaults built from each
 * conversation's latest message.
 */
#include "chat-screens/conversationlist/ParleConversationListViewController.h"

#include <algorithm>

#include "chat-kit/bundle/ParleKitBundle.h"
#include "chat-kit/emoji/ParleConvertToCommonEmoticonsHelper.h"
#include "chat-kit/emoji/ParleEmotionEscape.h"
#include "chat-kit/models/ParleConversationModel.h"
#include "chat-screens/categories/NSDateFormatterCategory.h"
#include "chat-screens/conversationlist/ParleConversationCell.h"
#include "chat-screens/conversationlist/ParleConversationListViewControllerDataSource.h"
#include "chat-screens/conversationlist/ParleConversationListViewControllerDelegate.h"
#include "chat-screens/sdk/ImNotification.h"
#include "foundation/Dispatch.h"
#include "im/ImClient.h"
#include "im/ImConversation.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"

namespace dravo {

namespace {

// Null when the row holds no object, or one that is not an IConversationModel.
std::shared_ptr<IConversationModel> conversationModelOf(const fnd::Value& row) {
    return std::dynamic_pointer_cast<IConversationModel>(row.asObject());
}

// Null for a null model, for a model without a conversation, or for a conversation without a
// latest message.
std::shared_ptr<im::ImMessage> latestMessageOf(const std::shared_ptr<IConversationModel>& model) {
    auto conversation = model ? model->conversation() : nullptr;
    return conversation ? conversation->latestMessage() : nullptr;
}

// A controller that a queue task kept alive goes on the main queue, where its views live.
void releaseOnMain(std::shared_ptr<ParleConversationListViewController> self) {
    fnd::dispatch::mainQueue().async([self = std::move(self)] {});
}

}  // namespace

ParleConversationListViewController::ParleConversationListViewController(ui::TableViewStyle style)
    : ParleRefreshTableViewController(style) {}

// Covers a list destroyed without passing through viewWillDisappear.
ParleConversationListViewController::~ParleConversationListViewController() { unregisterNotifications(); }

// ---- Partners

std::shared_ptr<ParleConversationListViewControllerDelegate> ParleConversationListViewController::delegate() const {
    // The lock exists because buildRows reads the data source on the refresh queue. The pointers
    // are weak, so the partners are not kept alive and either getter can return null.
    std::lock_guard lock(partnersLock_);
    return delegate_.lock();
}

void ParleConversationListViewController::setDelegate(
    std::weak_ptr<ParleConversationListViewControllerDelegate> delegate) {
    std::lock_guard lock(partnersLock_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<ParleConversationListViewControllerDataSource> ParleConversationListViewController::dataSource() const {
    std::lock_guard lock(partnersLock_);
    return dataSource_.lock();
}

void ParleConversationListViewController::setDataSource(
    std::weak_ptr<ParleConversationListViewControllerDataSource> dataSource) {
    std::lock_guard lock(partnersLock_);
    dataSource_ = std::move(dataSource);
}

// ---- On screen

void ParleConversationListViewController::viewWillAppear(bool animated) {
    ParleRefreshTableViewController::viewWillAppear(animated);
    tableViewDidTriggerHeaderRefresh();
    registerNotifications();
}

void ParleConversationListViewController::viewWillDisappear(bool animated) {
    ParleRefreshTableViewController::viewWillDisappear(animated);
    unregisterNotifications();
}

void ParleConversationListViewController::registerNotifications() {
    // The registry gets a shared pointer to this controller, typed as an ImChatDelegate.
    ImNotification::registerImNotification(
        std::shared_ptr<im::ImChatDelegate>(sharedSelf<ParleConversationListViewController>()));
}

void ParleConversationListViewController::unregisterNotifications() {
    // Removal goes by reference to this controller.
    ImNotification::unregisterImNotification(*this);
}

// Any change in unread counts reloads the whole list, which also re-sorts it and re-reads every
// badge.
void ParleConversationListViewController::didUnreadMessagesCountChanged() { tableViewDidTriggerHeaderRefresh(); }

void ParleConversationListViewController::didUpdateGroupList(const std::vector<im::ImGroup>&,
                                                             const std::optional<im::ImError>&) {
    tableViewDidTriggerHeaderRefresh();
}

// ---- Refresh

void ParleConversationListViewController::tableViewDidTriggerHeaderRefresh() {
    // The serial queue is made on first use and then reused, so refreshes build their rows one at
    // a time in the order they were asked for.
    if (!parleRefreshQueue_) parleRefreshQueue_ = fnd::dispatch::serialQueue("ParleConversationListViewController.refresh");
    std::weak_ptr<ParleConversationListViewController> weak = sharedSelf<ParleConversationListViewController>();
    // mark is how many deletions were already recorded. Only deletions recorded after it, made
    // while this refresh was under way, are filtered from its rows. pendingRefreshes_ counts this
    // refresh until applyRows runs.
    const std::size_t mark = deletedWhileRefreshing_.size();
    ++pendingRefreshes_;
    // The task holds only a weak pointer. A list released before the task starts is skipped, and
    // one released before the rows arrive on the main queue has nothing applied.
    parleRefreshQueue_->async([weak, mark] {
        auto self = weak.lock();
        if (!self) return;
        fnd::Array rows = self->buildRows();
        // Let go first: a list released meanwhile is gone before its rows arrive.
        releaseOnMain(std::move(self));
        fnd::dispatch::mainQueue().async([weak, rows = std::move(rows), mark]() mutable {
            if (auto list = weak.lock()) list->applyRows(std::move(rows), mark);
        });
    });
}

fnd::Array ParleConversationListViewController::buildRows() {
    struct Entry {
        long long time;
        std::shared_ptr<im::ImConversation> conversation;
    };
    std::vector<Entry> entries;
    // A conversation with no latest message gets time 0, so it sorts after every dated one.
    for (auto& conversation : im::ImClient::sharedClient().chatManager().conversations()) {
        if (!conversation) continue;
        auto latest = conversation->latestMessage();
        entries.push_back({latest ? latest->timestamp() : 0, std::move(conversation)});
    }
    // Newest first; equal times keep the client's order, so the sort is a true order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time > b.time; });

    // Read under partnersLock_, since this runs on the refresh queue.
    auto source = dataSource();
    fnd::Array rows;
    for (const auto& entry : entries) {
        // No data source, or a nullopt answer, gives the default ParleConversationModel. An
        // answered nullptr is dropped at the null check below.
        std::optional<std::shared_ptr<IConversationModel>> answer =
            source ? source->modelForConversation(*this, entry.conversation) : std::nullopt;
        std::shared_ptr<IConversationModel> model =
            answer ? *answer : std::make_shared<ParleConversationModel>(entry.conversation);
        if (model) rows.emplace_back(std::static_pointer_cast<fnd::Object>(model));
    }
    return rows;
}

void ParleConversationListViewController::applyRows(fnd::Array rows, std::size_t mark) {
    // Example: two deletions were recorded before this refresh was asked for, so mark is 2. A
    // later swipe on bob made the record 3 long, so rows whose conversation's chatter is bob are
    // dropped here.
    if (mark < deletedWhileRefreshing_.size()) {
        const std::vector<std::string> deleted(deletedWhileRefreshing_.begin() + static_cast<long>(mark),
                                               deletedWhileRefreshing_.end());
        std::erase_if(rows, [&](const fnd::Value& row) {
            auto model = conversationModelOf(row);
            auto conversation = model ? model->conversation() : nullptr;
            return conversation &&
                   std::find(deleted.begin(), deleted.end(), conversation->chatter()) != deleted.end();
        });
    }
    // The record is cleared only when no refresh is outstanding, because each pending refresh's
    // mark indexes into it; while any refresh remains, entries accumulate.
    if (--pendingRefreshes_ == 0) deletedWhileRefreshing_.clear();
    // Rows are replaced and the table is reloaded in the same main-queue step.
    setDataArray(std::move(rows));
    if (auto table = tableView()) table->reloadData();
    // The table is current already; this only ends a pull-down control, if an owner put one on.
    tableViewDidFinishTriggerHeader(true, false);
}

// ---- The table

std::shared_ptr<IConversationModel> ParleConversationListViewController::modelAt(long row) const {
    // Out-of-range rows, negative ones included, give null instead of indexing dataArray.
    if (row < 0 || static_cast<std::size_t>(row) >= dataArray().size()) return nullptr;
    return conversationModelOf(dataArray()[static_cast<std::size_t>(row)]);
}

long ParleConversationListViewController::numberOfRowsInSection(ui::TableView&, long) {
    return static_cast<long>(dataArray().size());
}

std::shared_ptr<ui::TableViewCell> ParleConversationListViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, ui::IndexPath indexPath) {
    // Every row shares one identifier, so no model is needed here. A dequeued cell of another
    // class counts as none, and a fresh cell is made.
    const std::string identifier = ParleConversationCell::cellIdentifierWithModel(nullptr);
    auto cell = std::dynamic_pointer_cast<ParleConversationCell>(tableView.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) cell = std::make_shared<ParleConversationCell>(ui::TableViewCellStyle::Default, identifier);
    auto model = modelAt(indexPath.row);
    // A row without a model returns the cell as dequeued, with whatever texts it last showed.
    if (!model) return cell;

    cell->setModel(model);
    auto source = dataSource();
    // The summary, whether from the data source or the default, is parsed for emoticons using the
    // detail label's current font.
    std::optional<std::string> summary = source ? source->latestMessageTitleForConversationModel(*this, model) : std::nullopt;
    cell->detailLabel()->setAttributedText(ParleEmotionEscape::sharedInstance().attStringFromTextForChatting(
        summary ? *summary : _latestMessageTitleForConversationModel(model), cell->detailLabel()->font()));
    std::optional<std::string> date = source ? source->latestMessageTimeForConversationModel(*this, model) : std::nullopt;
    cell->timeLabel()->setText(date ? *date : _latestMessageTimeForConversationModel(model));
    return cell;
}

std::optional<double> ParleConversationListViewController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return ParleConversationCell::cellHeightWithModel(nullptr);
}

void ParleConversationListViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    // Deselects before telling the delegate. Nothing is told when the row has no model or no
    // delegate is set.
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto model = modelAt(indexPath.row);
    auto listener = delegate();
    if (model && listener) listener->didSelectConversationModel(*this, model);
}

std::optional<bool> ParleConversationListViewController::canEditRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return true;
}

void ParleConversationListViewController::commitEditingStyle(ui::TableView& tableView,
                                                             ui::TableViewCellEditingStyle style,
                                                             ui::IndexPath indexPath) {
    // Only the delete style acts, and the chat manager removes the conversation before the row
    // goes.
    if (style != ui::TableViewCellEditingStyle::Delete) return;
    auto model = modelAt(indexPath.row);
    if (!model) return;
    if (auto conversation = model->conversation()) {
        im::ImClient::sharedClient().chatManager().removeConversationByChatter(conversation->chatter(), true, true);
        // Recorded only while a refresh is pending; with none pending, no rows are in flight that
        // would need filtering.
        if (pendingRefreshes_ > 0) deletedWhileRefreshing_.push_back(conversation->chatter());
    }
    // dataArray shrinks before the table deletes the row, so the row count the table reads back is
    // already one less.
    auto& rows = dataArray();
    rows.erase(rows.begin() + indexPath.row);
    tableView.deleteRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::Fade);
}

// ---- Default texts

std::string ParleConversationListViewController::_latestMessageTitleForConversationModel(
    const std::shared_ptr<IConversationModel>& model) const {
    auto latest = latestMessageOf(model);
    // The summary comes from the last body of the latest message. No message, no bodies or a null
    // last body give an empty string.
    if (!latest || latest->bodies().empty() || !latest->bodies().back()) return "";
    const auto& body = *latest->bodies().back();
    switch (body.messageBodyType()) {
        // Text bodies are converted to system emoticons. Each other known type gives a fixed
        // localized label, and an unknown type gives an empty string.
        case im::ImMessageBodyType::Text: return ParleConvertToCommonEmoticonsHelper::convertToSystemEmoticons(body.text());
        case im::ImMessageBodyType::Image: return ParleKitBundle::localizedString("message.image1");
        case im::ImMessageBodyType::Video: return ParleKitBundle::localizedString("message.video1");
        case im::ImMessageBodyType::Location: return ParleKitBundle::localizedString("message.location1");
        case im::ImMessageBodyType::Voice: return ParleKitBundle::localizedString("message.voice1");
        case im::ImMessageBodyType::File: return ParleKitBundle::localizedString("message.file1");
        default: return "";
    }
}

std::string ParleConversationListViewController::_latestMessageTimeForConversationModel(
    const std::shared_ptr<IConversationModel>& model) const {
    auto latest = latestMessageOf(model);
    if (!latest) return "";
    const long long t = latest->timestamp();
    // Example: 1,400,000,000 is at or below the limit and counts as seconds. 1,400,000,000,000 is
    // above it and is divided by 1000, which gives the same instant.
    const double seconds = t <= kLatestSecondsTimestamp ? static_cast<double>(t) : static_cast<double>(t) / 1000;
    // Only the day is shown, never the time of day.
    return NSDateFormatterCategory::dateFormatterWithFormat("yyyy-MM-dd")
        .stringFromDate(fnd::Date::fromTimeIntervalSince1970(seconds));
}

}  // namespace dravo
