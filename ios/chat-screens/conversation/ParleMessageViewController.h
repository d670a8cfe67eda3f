#pragma once
// The chat kit's conversation screen: one IM conversation (one-to-one, group
// or chatroom) as a table of message rows with time rows between them, older
// history paged in on a pull down, and the conversation's read state kept.
//
// Rows: dataArray holds, oldest first, a string for each time row and an
// IMessageModel object for each message row; every message row wraps one
// message of messsagesSource, in the same order (a message without a model
// has no row). A time row stands before a message more than 60 s before or
// after the message that received the previous time row, and before the first
// message of a run that starts with a negative time tag.
//
// Threads: the message queue owns the history query, the models, the time
// texts and the time tag (messageTimeIntervalTag); the main queue owns
// messsagesSource and dataArray and changes them, with the scroll that goes
// with the change, in one step. So the table never reads rows that change
// under it, and a load that comes back after the screen went does nothing.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "chat-screens/refresh/ParleRefreshTableViewController.h"
#include "chat-kit/cells/ParleMessageCellDelegate.h"
#include "chat-kit/device/PKCDDeviceManager.h"
#include "foundation/NotificationCenter.h"
#include "im/ImChatDelegate.h"
#include "im/ImRecords.h"

namespace fnd {
class Queue;
}
namespace media {
class ImagePickerController;
}
namespace im {
class ImConversation;
class ImMessage;
}  // namespace im
namespace ui {
class GestureRecognizer;
class Image;
}  // namespace ui

namespace dravo {

class IMessageModel;
class ParleMessageViewControllerDataSource;
class ParleMessageViewControllerDelegate;

class ParleMessageViewController : public ParleRefreshTableViewController,
                                   public ParleMessageCellDelegate,
                                   public PKCDDeviceManagerDelegate,
                                   public im::ImChatDelegate {
public:
    UI_CLASS("ParleMessageViewController", ParleRefreshTableViewController)

    // A time row stands between messages more than this many seconds apart.
    static constexpr double kTimeRowGap = 60;

    // initWithConversationChatter:conversationType: — no screen for an empty chatter.
    static std::shared_ptr<ParleMessageViewController> initWithConversationChatter(const std::string& chatter,
                                                                                   im::ImConversationType type);
    // Binds the conversation (the IM client makes it when new) and marks all its messages read.
    ParleMessageViewController(const std::string& chatter, im::ImConversationType type);
    ~ParleMessageViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // --- State.
    std::shared_ptr<im::ImConversation> conversation() const { return conversation_; }
    std::shared_ptr<ParleMessageViewControllerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<ParleMessageViewControllerDelegate> delegate);
    std::shared_ptr<ParleMessageViewControllerDataSource> dataSource() const;
    void setDataSource(std::weak_ptr<ParleMessageViewControllerDataSource> dataSource);

    bool deleteConversationIfNull() const { return deleteConversationIfNull_; }
    void setDeleteConversationIfNull(bool d) { deleteConversationIfNull_ = d; }
    bool scrollToBottomWhenAppear() const { return scrollToBottomWhenAppear_; }
    void setScrollToBottomWhenAppear(bool s) { scrollToBottomWhenAppear_ = s; }
    bool isViewDidAppear() const { return isViewDidAppear_; }
    // YES sends the read acks the shown messages are owed and marks the conversation read.
    void setIsViewDidAppear(bool appeared);
    long messageCountOfPage() const { return messageCountOfPage_; }
    void setMessageCountOfPage(long count) { messageCountOfPage_ = count; }
    double timeCellHeight() const { return timeCellHeight_; }
    void setTimeCellHeight(double h) { timeCellHeight_ = h; }
    bool isKicked() const { return isKicked_; }
    void setIsKicked(bool k) { isKicked_ = k; }
    // The timestamp (ms) of the message that received the latest time row; a
    // negative value forces a time row before the next message. Message queue only.
    double messageTimeIntervalTag() const { return messageTimeIntervalTag_; }
    void setMessageTimeIntervalTag(double tag) { messageTimeIntervalTag_ = tag; }
    bool isPlayingAudio() const { return isPlayingAudio_; }
    void setIsPlayingAudio(bool p) { isPlayingAudio_ = p; }

    // The messages shown, oldest first (main thread).
    const std::vector<std::shared_ptr<im::ImMessage>>& messsagesSource() const { return messsagesSource_; }
    // Take shown messages out of messsagesSource (main thread); the caller
    // changes the rows in the same step.
    void removeMessageFromSource(const std::string& messageId);
    void removeAllMessagesFromSource();

    // The picker of pictures and movies, made on first read.
    std::shared_ptr<media::ImagePickerController> imagePicker();

    // The input bar, on the pager's chat page; the table ends where it starts.
    std::shared_ptr<ui::View> chatToolbar() const { return chatToolbar_; }
    void setChatToolbar(std::shared_ptr<ui::View> toolbar);

    // The private serial queue of history loads and formatting (for the harness to step).
    std::shared_ptr<fnd::Queue> messageQueue() const { return messageQueue_; }

    // --- History.
    // Loads the page before the oldest message shown (the pull-down hook).
    void tableViewDidTriggerHeaderRefresh() override;
    // Queues a load of up to `count` messages older than `timestamp` (ms): put
    // above the rows shown (append) or in their place.
    void loadMessagesBefore(long long timestamp, long count, bool append);
    // The rows for these messages: time rows by the time tag, then one row per
    // model. Runs on the message queue, which owns the tag.
    fnd::Array formatMessages(const std::vector<std::shared_ptr<im::ImMessage>>& messages);
    // Appends one new message at the bottom and scrolls to it.
    void addMessageToDataSource(const std::shared_ptr<im::ImMessage>& message,
                                const std::weak_ptr<im::ImProgressDelegate>& progress = {});
    void scrollViewToBottom(bool animated);
    // The app became active: rebuild the rows (the tag is kept) and catch up on read state.
    void didBecomeActive();
    void keyBoardHidden(ui::GestureRecognizer& recognizer);

    // The earpiece while the phone is at the ear, the speaker otherwise.
    void proximitySensorChanged(bool isCloseToUser) override;
    // Guard of the proximity handler; nothing here sets it.
    std::shared_ptr<IMessageModel> playingVoiceModel() const { return playingVoiceModel_; }
    void setPlayingVoiceModel(std::shared_ptr<IMessageModel> model) { playingVoiceModel_ = std::move(model); }

    // --- Read state.
    // Whether the sender is owed a read ack for this message now.
    bool shouldSendHasReadAckForMessage(const im::ImMessage& message, bool read) const;
    void sendHasReadResponseForMessages(const std::vector<std::shared_ptr<im::ImMessage>>& messages, bool isRead);

    // --- The chat table.
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    // --- Sending (input bar, more panel, picker, emotions).

    // --- Receiving, receipts, attachments and cell actions.

    // --- Contract and service pages.

    // --- Chatroom and group.

protected:
    // The model for a message: the data source's, else the kit's with the default avatar.
    std::shared_ptr<IMessageModel> modelForMessage(const std::shared_ptr<im::ImMessage>& message);

private:
    bool isEmotionMessage(const std::shared_ptr<IMessageModel>& model);
    // Queue side of a load: the query, the rows and the tag; then the main step.
    void runLoad(long long timestamp, long count, bool append);
    void applyLoad(const std::vector<std::shared_ptr<im::ImMessage>>& messages, fnd::Array rows, bool append);
    void applyNewMessage(const std::shared_ptr<im::ImMessage>& message, fnd::Array rows);
    void markReadAndAck();
    // Lets the queue's hold on the screen go on the main queue, so the screen is always released there.
    static void releaseOnMain(std::shared_ptr<ParleMessageViewController> self);

    std::shared_ptr<im::ImConversation> conversation_;
    mutable std::mutex partnersLock_;  // delegate and data source are read on the message queue too
    std::weak_ptr<ParleMessageViewControllerDelegate> delegate_;
    std::weak_ptr<ParleMessageViewControllerDataSource> dataSource_;
    bool deleteConversationIfNull_ = true;
    bool scrollToBottomWhenAppear_ = true;
    std::atomic<bool> isViewDidAppear_{false};
    long messageCountOfPage_ = 10;
    double timeCellHeight_ = 30;
    bool isKicked_ = false;
    bool isPlayingAudio_ = false;
    std::shared_ptr<IMessageModel> playingVoiceModel_;

    // Main queue.
    std::vector<std::shared_ptr<im::ImMessage>> messsagesSource_;
    std::shared_ptr<ui::View> chatToolbar_;
    std::shared_ptr<media::ImagePickerController> imagePicker_;
    std::shared_ptr<fnd::Queue> messageQueue_;
    fnd::ObserverSet observers_;
    // The timestamp of the page being loaded above the rows: a pull before it
    // lands would ask for the same page again.
    std::optional<long long> loadingBefore_;
    // Changes with every main step that changes messsagesSource.
    unsigned long sourceGeneration_ = 0;
    // Made on the main thread: the image cache is not for other threads.
    std::shared_ptr<ui::Image> defaultAvatar_;

    // Sending state.

    // Receiving state.

    // Pages state.

    // Chatroom state.

    // Message queue.
    double messageTimeIntervalTag_ = 0;
    // The newest message the rows hold, as the queue knows it.
    std::optional<long long> newestTimestamp_;
};

}  // namespace dravo
