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
#include <unordered_set>
#include <vector>

#include "chat-screens/refresh/ParleRefreshTableViewController.h"
#include "chat-kit/cells/ParleMessageCellDelegate.h"
#include "chat-kit/device/PKCDDeviceManager.h"
#include "chat-kit/panels/ParleChatBarMoreView.h"
#include "chat-kit/toolbar/ParleChatToolbar.h"
#include "chat-screens/location/ParleLocationViewController.h"
#include "consultation-pages/contracts/ContractCell.h"
#include "foundation/NotificationCenter.h"
#include "im/ImChatDelegate.h"
#include "im/ImRecords.h"
#include "media/ImagePickerController.h"
#include "ui/AlertView.h"

namespace fnd {
class Queue;
class URL;
}
namespace im {
class ImConversation;
class ImMessage;
class ImMessageBody;
}  // namespace im
namespace ui {
class GestureRecognizer;
class Image;
class LongPressGestureRecognizer;
class MenuController;
struct MenuItem;
}  // namespace ui

namespace dravo {

class CCDownLoad;
class IMessageModel;
class ParleMessageViewControllerDataSource;
class ParleMessageViewControllerDelegate;
class ContractView;
class ServiceListModel;

class ParleMessageViewController : public ParleRefreshTableViewController,
                                   public ParleMessageCellDelegate,
                                   public PKCDDeviceManagerDelegate,
                                   public im::ImChatDelegate,
                                   public PKChatToolbarDelegate,
                                   public ParleChatBarMoreViewDelegate,
                                   public PKLocationViewDelegate,
                                   public media::ImagePickerControllerDelegate,
                                   public im::ImProgressDelegate,
                                   public ContractCellDelegate,
                                   public ui::AlertViewDelegate {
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
    // Takes every shown message out of messsagesSource (main thread); the
    // caller empties the rows in the same step.
    void removeAllMessagesFromSource();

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
    // Rebuilds the rows from the newest messages before `timestamp` (ms): as
    // many as the rows hold, counting those still on their way, and `grownBy` more.
    void reloadWindowGrownBy(long long timestamp, long grownBy);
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
    // Posted for an audio (type 0) or video (type 1) call with the chatter; whoever observes it places the call.
    static constexpr const char* kCallOutWithChatterNotification = "callOutWithChatter";
    // The sender's nickname and avatar URL on what the screen sends while a user is signed in.
    static constexpr const char* kNickExtKey = "PLNICK";
    static constexpr const char* kHeadExtKey = "PLHEAD";
    static constexpr const char* kExpressionIdExtKey = "pk_expression_id";
    static constexpr const char* kBigExpressionExtKey = "pk_is_big_expression";
    static constexpr double kToolbarAnimationDuration = 0.3;
    // How long the too-short-recording hint stays.
    static constexpr double kRecordHintDuration = 1;

    // Each sender puts the message it sent at the bottom of the chat.
    void sendTextMessage(const std::string& text);
    void sendTextMessage(const std::string& text, const std::optional<fnd::Dictionary>& ext);
    void sendLocationMessageLatitude(double latitude, double longitude, const std::string& address);
    void sendImageMessage(const std::shared_ptr<ui::Image>& image);
    void sendVoiceMessageWithLocalPath(const std::string& localPath, long duration);
    void sendVideoMessageWithURL(const fnd::URL& url);
    // One-to-one, group and chatroom conversations send as such; any other type as one-to-one.
    static im::ImMessageType messageTypeFromConversationType(im::ImConversationType type);

    // The panels of the input bar, as the bar made them.
    std::shared_ptr<ui::View> chatBarMoreView() const { return chatBarMoreView_; }
    std::shared_ptr<ui::View> faceView() const { return faceView_; }
    std::shared_ptr<ui::View> recordView() const { return recordView_; }
    // The face panel's packages: the data source's, else one package of the kit's emoji.
    void setupEmotion();

    // The input bar.
    void chatToolbarDidChangeFrameToHeight(double toHeight) override;
    void inputTextViewWillBeginEditing(ParleTextView& inputTextView) override;
    PKAnswer didSendText(const std::string& text) override;
    PKAnswer didSendText(const std::string& text, const fnd::Dictionary& ext) override;
    void didStartRecordingVoiceAction(const std::shared_ptr<ui::View>& recordView) override;
    void didCancelRecordingVoiceAction(const std::shared_ptr<ui::View>& recordView) override;
    void didFinishRecoingVoiceAction(const std::shared_ptr<ui::View>& recordView) override;
    void didDragInsideAction(const std::shared_ptr<ui::View>& recordView) override;
    void didDragOutsideAction(const std::shared_ptr<ui::View>& recordView) override;
    // Whether the user lets the app record: asked once the system can ask, and
    // false until the user has agreed.
    bool canRecord();

    // The more panel.
    void moreViewPhotoAction(ParleChatBarMoreView& moreView) override;
    void moreViewTakePicAction(ParleChatBarMoreView& moreView) override;
    void moreViewLocationAction(ParleChatBarMoreView& moreView) override;
    void moreViewAudioCallAction(ParleChatBarMoreView& moreView) override;
    void moreViewVideoCallAction(ParleChatBarMoreView& moreView) override;
    void didItemInMoreViewAtIndex(ParleChatBarMoreView& moreView, long index) override;

    // The location screen.
    void sendLocationLatitude(double latitude, double longitude, const std::optional<std::string>& address) override;

    // The image picker, made on first use.
    std::shared_ptr<media::ImagePickerController> imagePicker();
    void didFinishPickingMediaWithInfo(media::ImagePickerController& picker, const fnd::Dictionary& info) override;
    void imagePickerControllerDidCancel(media::ImagePickerController& picker) override;
    // The MPEG-4 copy of a movie beside it, exported at the highest quality for
    // network use; nothing when the export did not complete. Blocks the calling
    // thread until the export ends (the export runs on a thread of its own).
    static std::optional<fnd::URL> convert2Mp4(const fnd::URL& movieURL);

    // --- Receiving, receipts, attachments and cell actions.
    // IM callbacks: only this conversation's messages count, but for the
    // offline batch, which rebuilds the rows whatever conversation it is for.
    void didReceiveMessage(const im::ImMessagePtr& message) override;
    void didReceiveCmdMessage(const im::ImMessagePtr& message) override;
    void didReceiveOfflineMessages(const std::vector<im::ImMessagePtr>& offlineMessages) override;
    void didReceiveHasReadResponse(const im::ImReceipt& receipt) override;
    void didReceiveMessageId(const std::string& messageId, const std::string& chatter,
                             const std::optional<im::ImError>& error) override;
    void didSendMessage(const im::ImMessagePtr& message, const std::optional<im::ImError>& error) override;
    void didMessageAttachmentsStatusChanged(const im::ImMessagePtr& message,
                                            const std::optional<im::ImError>& error) override;
    // A transfer of a shown message moved on: the model keeps the figure, the row is not redrawn.
    void setProgress(float progress, const im::ImMessagePtr& message,
                     const std::shared_ptr<im::ImMessageBody>& body) override;

    // Whether messages that come in now count as read.
    bool shouldMarkMessageAsRead();
    // Fetches a loaded message's missing thumbnail or voice file. Message queue.
    void downloadMessageAttachments(const std::shared_ptr<im::ImMessage>& message);
    // Replaces the message's row with a fresh model (its attachment changed).
    void reloadTableViewDataWithMessage(const std::shared_ptr<im::ImMessage>& message);

    // Taps on a row: open, play or show the message; resend; the avatar.
    void messageCellSelected(const std::shared_ptr<IMessageModel>& model) override;
    void statusButtonSelcted(const std::shared_ptr<IMessageModel>& model, ParleMessageCell& cell) override;
    void avatarViewSelcted(const std::shared_ptr<IMessageModel>& model) override;
    // Stops a playing voice message and lets go of the device manager.
    void stopAudioPlayingWithChangeCategory(bool isChange);

    // The copy and delete menu of a long-pressed row.
    void handleLongPress(ui::GestureRecognizer& recognizer);
    // Opens the menu for a message row: its cell takes the first responder,
    // the row and its message are noted, and the menu points at its bubble.
    void showMenuForRow(ui::IndexPath indexPath, long messageType);
    virtual void showMenuViewController(const std::shared_ptr<ui::View>& showInView, ui::IndexPath indexPath,
                                        long messageType);
    virtual void copyMenuAction();
    virtual void deleteMenuAction();
    // The row the menu was opened for. Setting it also notes that row's
    // message, which the menu's actions act on wherever its row has moved.
    std::optional<ui::IndexPath> menuIndexPath() const { return menuIndexPath_; }
    void setMenuIndexPath(std::optional<ui::IndexPath> indexPath);
    // The row of the menu's message now; nothing when no menu is open or the message is no longer shown.
    std::optional<long> menuMessageRow() const;
    // Removes a message row from the store, the messages and the table, with a
    // time row left without a message under it.
    void deleteMessageRow(long row);
    // The shared edit menu, once the screen has used it.
    ui::MenuController* menuController() const { return menuController_; }
    std::shared_ptr<ui::LongPressGestureRecognizer> longPressRecognizer() const { return longPress_; }

    // --- Contract and service pages.
    // Page 0 of the pager lists the client's contracts above the request bar,
    // page 2 the services on offer; viewDidLoad builds them in this order.
    // Whoever loads the lists (the consultation room) fills the rows and
    // places the empty-contracts panel.
    void initServiceList();
    void initContractList();
    void initContractView();
    void initNoContractListView();
    std::shared_ptr<ui::TableView> serviceList() const { return serviceList_; }
    std::shared_ptr<ui::TableView> contractList() const { return contractList_; }
    std::shared_ptr<ContractView> contractView() const { return contractView_; }
    std::shared_ptr<ui::View> noContractListView() const { return noContractListView_; }
    std::vector<std::shared_ptr<ContractListModel>>& contractData() { return contractData_; }
    void setContractData(std::vector<std::shared_ptr<ContractListModel>> data) { contractData_ = std::move(data); }
    std::vector<std::shared_ptr<ServiceListModel>>& serviceData() { return serviceData_; }
    void setServiceData(std::vector<std::shared_ptr<ServiceListModel>> data) { serviceData_ = std::move(data); }
    // A service row: the banner for the main screen's mode and its top margin.
    static double serviceRowHeight();

    // --- Contract actions.
    // Alerts the screen shows and the room answers: forwarding the contract of
    // contractModel by mail, and confirming its cancellation.
    static constexpr long kMailContractTag = 8888;
    static constexpr long kCancelContractTag = 1918;
    static constexpr long kCancelledTag = 8004;

    // A contract card's button, routed by its title; the contract is kept in
    // contractModel whatever the title.
    void ContractCellButtonClick(ui::Button& button, const std::shared_ptr<ContractListModel>& dic) override;
    // Asks the server to cancel the contract (empty: the request names none);
    // the answer is shown in an alert the room answers.
    void delegateContractStatus(const std::string& cid);
    // Downloads the document into Documents and shows it; an empty URL does nothing.
    void lookContractWord(const std::string& url);

    // One-button alerts ("我知道了", no title); the screen is the delegate unless one is given.
    void showAlert(const std::string& message, std::weak_ptr<ui::AlertViewDelegate> delegate);
    void showAlert(const std::string& message);
    void showAlert(const std::string& message, std::weak_ptr<ui::AlertViewDelegate> delegate, long tag);
    void showAlert(const std::string& message, long tag);
    void didPresentAlertView(ui::AlertView&) override {}
    void willPresentAlertView(ui::AlertView&) override {}

    // The contract of the last card button pressed, kept for the room's answer to its alerts.
    std::shared_ptr<ContractListModel> contractModel() const { return contractModel_; }
    void setContractModel(std::shared_ptr<ContractListModel> model) { contractModel_ = std::move(model); }
    // The one downloader of contract documents, made when the view loads.
    std::shared_ptr<CCDownLoad> down() const { return down_; }

    // --- Chatroom and group.
    // Joins the chatroom behind a progress HUD (a chatroom screen does at
    // load). A join that ends after the screen went is undone at once.
    void joinChatroom(const std::string& chatroomId);
    // Records the room among the rooms the signed-in user joined; a room
    // already recorded keeps the subject it was first recorded with.
    void saveChatroom(const im::ImChatroom& chatroom);
    // Occupants coming and going, in any chatroom the client reports.
    void occupantDidJoin(const im::ImChatroom& chatroom, const std::string& username) override;
    void occupantDidLeave(const im::ImChatroom& chatroom, const std::string& username) override;
    // Kicked out of this screen's chatroom: the screen closes, with any screen above it.
    void beKickedOutFromChatroom(const im::ImChatroom& chatroom, long long reason) override;
    // The user left (or was removed from) this screen's group: the screen closes, with any screen above it.
    void didLeave(const im::ImGroup& group, long long reason, const std::optional<im::ImError>& error) override;

protected:
    // Shows the shared edit menu with these items on a row's bubble; a row out
    // of view has no bubble, and the menu takes the items but stays hidden.
    void presentMenu(const std::vector<ui::MenuItem>& items, const std::shared_ptr<ui::View>& showInView);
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
    std::optional<fnd::Dictionary> identityExt() const;
    std::weak_ptr<im::ImProgressDelegate> progressDelegateFor(long bodyType);
    // Takes the panels from the bar and answers it and its more panel.
    void adoptChatToolbar();
    // The bar's own end of editing also closes its panel.
    void endChatToolbarEditing();
    void presentImagePicker(media::ImagePickerControllerSourceType source, std::vector<std::string> mediaTypes);
    void closeImagePicker(ui::ViewController& picker);
    // "%d%d": whole seconds since 1970, then a random number below 100000.
    static std::string recordFileName();

    std::shared_ptr<ui::View> chatBarMoreView_;
    std::shared_ptr<ui::View> faceView_;
    std::shared_ptr<ui::View> recordView_;
    std::shared_ptr<media::ImagePickerController> imagePicker_;

    // Receiving state.
    void setUpReceiving();
    // The first message row (any model) or the first kit model row holding the message id.
    std::optional<long> rowOfMessage(const std::string& messageId) const;
    std::optional<long> rowOfKitModel(const std::string& messageId) const;
    bool isOfConversation(const std::string& chatter) const;
    void showReceivingHint(const std::string& key, std::optional<double> yOffset = std::nullopt);
    void imageMessageCellSelected(const std::shared_ptr<IMessageModel>& model);
    void videoMessageCellSelected(const std::shared_ptr<IMessageModel>& model);
    void locationMessageCellSelected(const std::shared_ptr<IMessageModel>& model);
    void audioMessageCellSelected(const std::shared_ptr<IMessageModel>& model);
    void playVideo(const std::string& path, const std::shared_ptr<im::ImMessage>& message);
    std::shared_ptr<ui::LongPressGestureRecognizer> longPress_;
    ui::MenuController* menuController_ = nullptr;
    std::optional<ui::IndexPath> menuIndexPath_;
    std::string menuMessageId_;

    // Pages state.
    // The rows, cells and heights of the two page tables (any other table but
    // the chat's has none).
    long pageNumberOfRows(ui::TableView& tableView);
    std::shared_ptr<ui::TableViewCell> pageCellForRow(ui::TableView& tableView, ui::IndexPath indexPath);
    double pageRowHeight(ui::TableView& tableView);
    std::shared_ptr<ui::TableView> serviceList_, contractList_;
    std::shared_ptr<ContractView> contractView_;
    std::shared_ptr<ui::View> noContractListView_;
    std::vector<std::shared_ptr<ContractListModel>> contractData_;
    std::vector<std::shared_ptr<ServiceListModel>> serviceData_;

    // Contract actions state.
    std::shared_ptr<ContractListModel> contractModel_;
    std::shared_ptr<CCDownLoad> down_;
    // Counts document requests: only the latest may show its document.
    unsigned long documentRequest_ = 0;

    // Chatroom state.
    // Where the chatroom hints stand: just above the input bar.
    double chatroomHintYOffset() const;
    // Pops back to the screen below this one, closing whatever was pushed above it too.
    void closeWithScreensAbove(bool animated);
    // The destructor's part: the device manager, the IM delegate, the
    // chatroom (left unless kicked) and the image picker.
    void tearDown();

    // Message queue.
    double messageTimeIntervalTag_ = 0;
    // The newest message the rows hold, as the queue knows it.
    std::optional<long long> newestTimestamp_;
    // Every message the queue has handed to the main queue for the rows, by
    // its id then: a page read from the conversation may already hold a new
    // message whose own step is queued, and each message gets one row,
    // however a pull and a new message interleave.
    std::vector<std::shared_ptr<im::ImMessage>> handedMessages_;
    std::unordered_set<std::string> handedIds_;
    // The messages not handed yet, now counted as handed. A sent message's id
    // may have become the server's since it was handed: a page, read from the
    // conversation under the new id, has the ids read afresh first.
    std::vector<std::shared_ptr<im::ImMessage>> takeUnhanded(std::vector<std::shared_ptr<im::ImMessage>> messages,
                                                             bool rereadIds);
    // The rows are rebuilt from these messages alone.
    void handOver(const std::vector<std::shared_ptr<im::ImMessage>>& messages);
};

}  // namespace dravo
