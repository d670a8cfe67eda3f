// The conversation screen's receiving side: what the IM client reports about
// this conversation, the read acks the user owes, attachments fetched for
// rows, taps on rows (open, play, resend) and the long-press copy and delete
// menu. Every callback and tap comes on the main thread, which owns the rows;
// only acks, attachment checks of a history load and the making of a fresh
// row model run on the message queue.
#include <algorithm>

#include "chat-kit/bubbles/ParleBubbleView.h"
#include "chat-kit/bundle/ParleKitBundle.h"
#include "chat-kit/cells/ParleMessageCell.h"
#include "chat-kit/models/IMessageModel.h"
#include "chat-kit/models/ParleMessageModel.h"
#include "chat-screens/categories/HUD.h"
#include "chat-screens/conversation/ParleMessageViewController.h"
#include "chat-screens/conversation/ParleMessageViewControllerDataSource.h"
#include "chat-screens/conversation/ParleMessageViewControllerDelegate.h"
#include "chat-screens/location/ParleLocationViewController.h"
#include "chat-screens/readmanager/ParleMessageReadManager.h"
#include "foundation/Date.h"
#include "foundation/Dispatch.h"
#include "im/ImClient.h"
#include "im/ImConversation.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"
#include "media/MoviePlayerViewController.h"
#include "ui/Application.h"
#include "ui/GestureRecognizer.h"
#include "ui/Image.h"
#include "ui/MenuController.h"
#include "ui/NavigationController.h"

namespace dravo {
namespace {

// The hint a refused message shows sits this far above the input bar.
constexpr double kForbiddenHintBase = 50;
// A long press opens the menu after this long.
constexpr double kLongPressDuration = 0.5;
constexpr const char* kUnsupportedFileHint = "Custom implementation!";

// Returns null both for an index outside the rows and for a row whose value is not an
// IMessageModel, such as a time row's string, so callers treat out-of-range and time rows the same
// way.
std::shared_ptr<IMessageModel> modelAt(const fnd::Array& rows, long row) {
    if (row < 0 || row >= static_cast<long>(rows.size())) return nullptr;
    return std::dynamic_pointer_cast<IMessageModel>(rows[static_cast<std::size_t>(row)].asObject());
}

// Null when there is no message or it has no bodies. Every attachment check here looks only at the
// first body.
std::shared_ptr<im::ImMessageBody> firstBody(const std::shared_ptr<im::ImMessage>& message) {
    if (!message || message->bodies().empty()) return nullptr;
    return message->bodies().front();
}

// The local file of a model's picture: its message's first body, or the model's own path without a message.
std::string imagePath(const std::shared_ptr<im::ImMessage>& message, const IMessageModel& model) {
    if (!message) return model.fileLocalPath();
    auto body = firstBody(message);
    return body ? body->localPath() : std::string();
}

// Every fetch, resend and store check below goes through the shared client's chat manager.
im::ImChatManager& chatManager() { return im::ImClient::sharedClient().chatManager(); }

}  // namespace

// The long press is attached to the chat table, so it also fires over time rows. handleLongPress
// filters those out.
void ParleMessageViewController::setUpReceiving() {
    longPress_ = std::make_shared<ui::LongPressGestureRecognizer>();
    longPress_->setMinimumPressDuration(kLongPressDuration);
    longPress_->addTarget(sharedSelf<ParleMessageViewController>(), &ParleMessageViewController::handleLongPress);
    tableView()->addGestureRecognizer(longPress_);
}

// ---- Lookups

bool ParleMessageViewController::isOfConversation(const std::string& chatter) const {
    // False whenever no conversation is set, so every IM callback below is dropped until one is.
    return conversation_ && chatter == conversation_->chatter();
}

// Linear scan that returns the first row with a matching message id. Time rows fail the cast and
// are skipped.
std::optional<long> ParleMessageViewController::rowOfMessage(const std::string& messageId) const {
    const fnd::Array& rows = dataArray();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto model = std::dynamic_pointer_cast<IMessageModel>(rows[i].asObject());
        if (model && model->messageId() == messageId) return static_cast<long>(i);
    }
    return std::nullopt;
}

// Like rowOfMessage, but only rows whose model is a ParleMessageModel can match. A row of another
// IMessageModel type with the same id is passed over.
std::optional<long> ParleMessageViewController::rowOfKitModel(const std::string& messageId) const {
    const fnd::Array& rows = dataArray();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto model = std::dynamic_pointer_cast<ParleMessageModel>(rows[i].asObject());
        if (model && model->messageId() == messageId) return static_cast<long>(i);
    }
    return std::nullopt;
}

// Without an offset the HUD uses its default position.
void ParleMessageViewController::showReceivingHint(const std::string& key, std::optional<double> yOffset) {
    const std::string text = ParleKitBundle::localizedString(key);
    if (yOffset) HUD::showHint(*this, text, *yOffset);
    else HUD::showHint(*this, text);
}

// ---- Read state

bool ParleMessageViewController::shouldMarkMessageAsRead() {
    // A data source answer, true or false, wins outright. Only when there is none does the app
    // state or view appearance decide.
    if (auto source = dataSource()) {
        if (auto answer = source->messageViewControllerShouldMarkMessagesAsRead(*this)) return *answer;
    }
    if (ui::Application::sharedApplication().applicationState() == ui::ApplicationState::Background) return false;
    // The flag is read as is, so a message arriving before the view has appeared stays unread.
    return isViewDidAppear_;
}

// ---- IM callbacks

void ParleMessageViewController::didReceiveMessage(const im::ImMessagePtr& message) {
    if (!message || !isOfConversation(message->conversationChatter())) return;
    // The row is added before the ack and the read mark, so both act on a message the screen
    // already shows.
    addMessageToDataSource(message);
    // Read NO: only messages read by being shown (text, location, file) are acked on arrival.
    sendHasReadResponseForMessages({message}, false);
    // Marks only this message in the store, and only when it belongs to an open conversation.
    if (shouldMarkMessageAsRead() && conversation_) conversation_->markMessageWithId(message->messageId(), true);
}

void ParleMessageViewController::didReceiveCmdMessage(const im::ImMessagePtr& message) {
    if (!message || !isOfConversation(message->conversationChatter())) return;
    showReceivingHint("receiveCmd");
}

void ParleMessageViewController::didReceiveOfflineMessages(const std::vector<im::ImMessagePtr>& offlineMessages) {
    // An empty batch, or a screen with no conversation, leaves the rows untouched.
    if (offlineMessages.empty() || !conversation_) return;
    if (shouldMarkMessageAsRead()) conversation_->markAllMessagesAsRead();
    long long timestamp;
    // One millisecond past the latest message, so a load of messages older than the bound still
    // includes that latest one. For example, latest at 1000 gives a bound of 1001.
    if (auto latest = conversation_->latestMessage()) {
        timestamp = latest->timestamp() + 1;
    } else {
        // No stored message: the bound is the current time scaled by 1000, plus one.
        timestamp = static_cast<long long>(fnd::Clock::now() * 1000 + 1);
    }
    // The whole window is rebuilt, grown by the batch, so nothing shown drops out.
    reloadWindowGrownBy(timestamp, static_cast<long>(offlineMessages.size()));
}

void ParleMessageViewController::didSendMessage(const im::ImMessagePtr& message,
                                                const std::optional<im::ImError>& error) {
    if (!message || !isOfConversation(message->conversationChatter())) return;
    // The store refused the message (the disk is full): said in those words,
    // whether or not its row is shown yet, as the user can make room and resend.
    if (error && error->is(im::ImErrorCode::DatabaseFailed)) showReceivingHint("message.storageFull");
    auto row = rowOfMessage(message->messageId());
    if (!row) return;
    auto model = modelAt(dataArray(), *row);
    // The row may hold a different object for the same message. The reported delivery state is
    // copied onto the shown one so the cell draws it.
    if (auto shown = model->message(); shown && shown != message) shown->setDeliveryState(message->deliveryState());
    auto d = delegate();
    // An error picks the failure notice and success picks the sent notice. Either one, if taken,
    // ends the handling here.
    const bool taken = d && (error ? d->didFailSendingMessageModel(*this, model, *error)
                                   : d->didSendMessageModel(*this, model));
    if (taken) return;
    // Only this row's state changed: the other rows keep their cells and
    // heights, unless the table is behind the rows and must catch up whole.
    auto table = tableView();
    // For example, if the table still counts 10 rows while the data holds 11, reloading a single
    // row would not match the data, so the whole table reloads.
    if (table->numberOfRowsInSection(0) != static_cast<long>(dataArray().size())) return table->reloadData();
    table->beginUpdates();
    table->reloadRowsAtIndexPaths({ui::IndexPath::indexPathForRow(*row, 0)}, ui::TableViewRowAnimation::None);
    table->endUpdates();
}

void ParleMessageViewController::didReceiveMessageId(const std::string& messageId, const std::string& chatter,
                                                     const std::optional<im::ImError>& error) {
    // Only refusals matter here. A report without an error, or for another conversation, is
    // ignored.
    if (!error || !isOfConversation(chatter)) return;
    auto row = rowOfMessage(messageId);
    if (!row) return;
    auto model = modelAt(dataArray(), *row);
    // The message is marked as failed before the delegate is told, so a delegate that takes the
    // notice already sees the final state.
    if (auto message = model->message()) message->setDeliveryState(im::ImDeliveryState::Failed);
    auto d = delegate();
    if (d && d->didFailSendingMessageModel(*this, model, *error)) return;
    const bool forbidden = error->is(im::ImErrorCode::ForbiddenWords);
    // The reload and hint run on a later main-queue turn. Only the message id and the forbidden
    // flag are carried across, not the row or the model.
    fnd::dispatch::mainQueue().async([weak = weakSelf<ParleMessageViewController>(), messageId, forbidden] {
        auto self = weak.lock();
        if (!self) return;
        // Rows may have moved since the refusal came: find the message again.
        if (auto now = self->rowOfMessage(messageId)) {
            auto table = self->tableView();
            table->beginUpdates();
            table->reloadRowsAtIndexPaths({ui::IndexPath::indexPathForRow(*now, 0)}, ui::TableViewRowAnimation::None);
            table->endUpdates();
        }
        if (forbidden) {
            // With a toolbar 44 pt high, the hint sits at 50 − 44 = 6. With no toolbar it sits at
            // 50.
            const double barHeight = self->chatToolbar_ ? self->chatToolbar_->frame().height() : 0;
            self->showReceivingHint("message.forbiddenWords", kForbiddenHintBase - barHeight);
        }
    });
}

void ParleMessageViewController::didReceiveHasReadResponse(const im::ImReceipt& receipt) {
    if (!isOfConversation(receipt.from)) return;
    // The receipt's chatId is matched against the row's message id.
    auto row = rowOfMessage(receipt.chatId);
    if (!row) return;
    auto model = modelAt(dataArray(), *row);
    if (auto message = model->message()) message->setIsReadAcked(true);
    auto d = delegate();
    // A read ack reloads every row, not just the acked one.
    if (!(d && d->didReceiveHasReadAckForModel(*this, model))) tableView()->reloadData();
}

void ParleMessageViewController::didMessageAttachmentsStatusChanged(const im::ImMessagePtr& message,
                                                                    const std::optional<im::ImError>& error) {
    if (error) return;
    auto body = firstBody(message);
    if (!body) return;
    im::ImAttachmentState state;
    // Pictures and videos refresh once their thumbnail has arrived, and voice once the audio file
    // has. Other body types never refresh here.
    switch (body->messageBodyType()) {
        case im::ImMessageBodyType::Image:
        case im::ImMessageBodyType::Video: state = body->thumbnailDownloadStatus(); break;
        case im::ImMessageBodyType::Voice: state = body->attachmentDownloadStatus(); break;
        default: return;
    }
    if (state == im::ImAttachmentState::Succeeded) reloadTableViewDataWithMessage(message);
}

void ParleMessageViewController::setProgress(float progress, const im::ImMessagePtr& message,
                                             const std::shared_ptr<im::ImMessageBody>& body) {
    if (!message || !isOfConversation(message->conversationChatter())) return;
    auto row = rowOfMessage(message->messageId());
    if (!row) return;
    auto model = modelAt(dataArray(), *row);
    model->setProgress(progress);
    // The model's progress is set first, so the data source sees it already updated. Without a
    // body the data source is not told.
    if (auto source = dataSource(); source && body) source->updateProgress(*this, progress, model, *body);
}

// ---- Rows and attachments

void ParleMessageViewController::reloadTableViewDataWithMessage(const std::shared_ptr<im::ImMessage>& message) {
    // Without a message queue no refresh happens at all.
    if (!message || !messageQueue_) return;
    std::weak_ptr<ParleMessageViewController> weak = sharedSelf<ParleMessageViewController>();
    // A weak reference is captured, so a screen closed before the queue runs is not kept alive.
    // The lookup then ends at the lock.
    messageQueue_->async([weak, message] {
        auto self = weak.lock();
        if (!self) return;
        if (self->isOfConversation(message->conversationChatter())) {
            // The model (and the pictures it loads) is made here; the rows are
            // the main thread's, so the row is looked up there.
            auto fresh = self->modelForMessage(message);
            // Only the id and the fresh model cross to the main queue. The row index is found
            // there, because rows may have changed in between.
            fnd::dispatch::mainQueue().async([weak, id = message->messageId(), fresh] {
                auto screen = weak.lock();
                // A null model, which a data source may answer for a message it wants without a
                // row, leaves the current row as it was.
                if (!screen || !fresh) return;
                auto row = screen->rowOfKitModel(id);
                if (!row) return;
                // The fresh model replaces the old one in place, so row count and order stay
                // unchanged and a single-row reload suffices.
                screen->dataArray()[static_cast<std::size_t>(*row)] = fnd::Value(std::shared_ptr<fnd::Object>(fresh));
                auto table = screen->tableView();
                table->beginUpdates();
                table->reloadRowsAtIndexPaths({ui::IndexPath::indexPathForRow(*row, 0)},
                                              ui::TableViewRowAnimation::None);
                table->endUpdates();
            });
        }
        // The strong reference is handed to releaseOnMain instead of ending on the message queue.
        releaseOnMain(std::move(self));
    });
}

void ParleMessageViewController::downloadMessageAttachments(const std::shared_ptr<im::ImMessage>& message) {
    auto body = firstBody(message);
    if (!body) return;
    // Downloading and Succeeded count as present, so a second call while a fetch is running starts
    // no duplicate.
    const auto missing = [](im::ImAttachmentState s) {
        return s == im::ImAttachmentState::Failed || s == im::ImAttachmentState::NotStarted;
    };
    // Without a tap, only the file store's own attachments: a peer's message
    // may name any URL, the local network's included.
    const auto ofTheStore = [](const std::string& url) { return chatManager().isFileStoreAttachment(url); };
    switch (body->messageBodyType()) {
        case im::ImMessageBodyType::Image:
        case im::ImMessageBodyType::Video:
            // Both conditions must hold: a thumbnail not yet fetched and a URL from the file
            // store. Otherwise the row waits for a tap.
            if (missing(body->thumbnailDownloadStatus()) && ofTheStore(body->thumbnailRemotePath())) {
                chatManager().fetchMessageThumbnail(
                    message, {},
                    [weak = weakSelf<ParleMessageViewController>()](const std::shared_ptr<im::ImMessage>& fetched,
                                                                     const std::optional<im::ImError>& error) {
                        auto self = weak.lock();
                        if (!self) return;
                        // A failed thumbnail shows a hint; a fetched one rebuilds the row's model
                        // through the message queue.
                        if (error) self->showReceivingHint("message.thumImageFail");
                        else self->reloadTableViewDataWithMessage(fetched);
                    });
            }
            break;
        // For voice the audio file itself is fetched, since a voice row has no thumbnail.
        case im::ImMessageBodyType::Voice:
            // The attachment-state callback refreshes the row once the file is here.
            if (missing(body->attachmentDownloadStatus()) && ofTheStore(body->remotePath()))
                chatManager().fetchMessage(message);
            break;
        default: break;
    }
}

// ---- Taps on rows

void ParleMessageViewController::messageCellSelected(const std::shared_ptr<IMessageModel>& model) {
    if (!model) return;
    if (auto d = delegate()) {
        // Only an explicit true from the delegate stops the screen's own handling. In that case
        // the read ack is still sent.
        if (d->didSelectMessageModel(*this, model).value_or(false)) {
            if (auto message = model->message()) sendHasReadResponseForMessages({message}, true);
            return;
        }
    }
    switch (static_cast<im::ImMessageBodyType>(model->bodyType())) {
        case im::ImMessageBodyType::Image:
            // Image and file taps set the flag, so the next appearance does not jump to the
            // bottom.
            scrollToBottomWhenAppear_ = false;
            imageMessageCellSelected(model);
            break;
        case im::ImMessageBodyType::Video: videoMessageCellSelected(model); break;
        case im::ImMessageBodyType::Location: locationMessageCellSelected(model); break;
        case im::ImMessageBodyType::Voice: audioMessageCellSelected(model); break;
        case im::ImMessageBodyType::File:
            scrollToBottomWhenAppear_ = false;
            // File messages are not opened. The tap only shows the constant hint.
            HUD::showHint(*this, kUnsupportedFileHint);
            break;
        default: break;
    }
}

void ParleMessageViewController::imageMessageCellSelected(const std::shared_ptr<IMessageModel>& model) {
    auto message = model->message();
    auto body = firstBody(message);
    if (!body || body->messageBodyType() != im::ImMessageBodyType::Image) return;
    std::weak_ptr<ParleMessageViewController> weak = sharedSelf<ParleMessageViewController>();

    // Until the thumbnail is present, a tap only fetches it and refreshes the row. Opening the
    // full picture needs another tap.
    if (body->thumbnailDownloadStatus() != im::ImAttachmentState::Succeeded) {
        chatManager().fetchMessageThumbnail(
            message, {}, [weak](const std::shared_ptr<im::ImMessage>& fetched, const std::optional<im::ImError>& error) {
                auto self = weak.lock();
                if (!self) return;
                if (error) self->showReceivingHint("message.thumImageFail");
                else self->reloadTableViewDataWithMessage(fetched);
            });
        return;
    }
    // Shows the picture when its file loads; false when there is no file to try.
    auto show = [](const std::string& path) {
        if (path.empty()) return false;
        // Returns true for any non-empty path, even if no image loads from it. That ends the tap
        // without the download path.
        if (auto image = ui::Image::imageWithContentsOfFile(path))
            ParleMessageReadManager::defaultManager().showBrowserWithImages({image});
        return true;
    };
    if (body->attachmentDownloadStatus() == im::ImAttachmentState::Succeeded) {
        sendHasReadResponseForMessages({message}, true);
        // A downloaded picture is acked as read before it is shown. If no path is found, it falls
        // through to a fresh fetch.
        if (show(imagePath(message, *model))) return;
    }
    HUD::showHudInView(*this, view(), ParleKitBundle::localizedString("message.downloadingImage"));
    chatManager().fetchMessage(
        message, {}, [weak, model, show](const std::shared_ptr<im::ImMessage>& fetched, const std::optional<im::ImError>& error) {
            auto self = weak.lock();
            if (!self) return;
            // The HUD is hidden whether the fetch worked or not. Any failure, or a null fetched
            // message, ends in the image-failure hint.
            HUD::hideHud(*self);
            if (!error && fetched) {
                self->sendHasReadResponseForMessages({fetched}, true);
                if (show(imagePath(fetched, *model))) return;
            }
            self->showReceivingHint("message.imageFail");
        });
}

void ParleMessageViewController::videoMessageCellSelected(const std::shared_ptr<IMessageModel>& model) {
    scrollToBottomWhenAppear_ = false;
    auto message = model->message();
    auto body = firstBody(message);
    std::string path = model->fileLocalPath();
    // The model's own path is preferred. The body's local path is used only when the model has
    // none.
    if (path.empty() && body) path = body->localPath();
    // A missing body counts as not downloaded, but the next branch still plays such a model from
    // its own path.
    const bool downloaded = body && body->attachmentDownloadStatus() == im::ImAttachmentState::Succeeded;
    // A received video has no file until it is fetched; the fetch names it.
    if (downloaded || !body) {
        // No path means nothing to play, so only the failure hint is shown.
        if (path.empty()) return showReceivingHint("message.videoFail");
        return playVideo(path, message);
    }
    HUD::showHudInView(*this, view(), ParleKitBundle::localizedString("message.downloadingVideo"));
    chatManager().fetchMessage(message, {},
                               [weak = weakSelf<ParleMessageViewController>(), path](
                                   const std::shared_ptr<im::ImMessage>& fetched, const std::optional<im::ImError>& error) {
                                   auto self = weak.lock();
                                   if (!self) return;
                                   HUD::hideHud(*self);
                                   std::string file = path;
                                   // The fetched body's path wins over the captured one, since the
                                   // fetch is what names the received file.
                                   if (auto b = firstBody(fetched); b && !b->localPath().empty()) file = b->localPath();
                                   if (error || file.empty()) return self->showReceivingHint("message.videoFail");
                                   self->playVideo(file, fetched);
                               });
}

void ParleMessageViewController::playVideo(const std::string& path, const std::shared_ptr<im::ImMessage>& message) {
    if (message) sendHasReadResponseForMessages({message}, true);
    // The player is given a file URL and marked as a file source before being prepared and
    // presented.
    auto player = std::make_shared<media::MoviePlayerViewController>(fnd::URL::fileURLWithPath(path));
    player->moviePlayer()->setMovieSourceType(media::MovieSourceType::File);
    player->moviePlayer()->prepareToPlay();
    media::MediaPlayer::presentMoviePlayerViewControllerAnimated(*this, player);
}

void ParleMessageViewController::locationMessageCellSelected(const std::shared_ptr<IMessageModel>& model) {
    scrollToBottomWhenAppear_ = false;
    auto location = std::make_shared<ParleLocationViewController>(
        maps::LocationCoordinate2DMake(model->latitude(), model->longitude()));
    // The place as the sender named it: the map shows it beside the pin and looks nothing up.
    if (auto address = model->address(); !address.empty()) location->setAddressString(std::move(address));
    // The map opens only when the screen sits in a navigation controller. Otherwise the tap does
    // nothing visible.
    if (auto navigation = navigationController()) navigation->pushViewController(location, true);
}

void ParleMessageViewController::audioMessageCellSelected(const std::shared_ptr<IMessageModel>& model) {
    scrollToBottomWhenAppear_ = false;
    auto message = model->message();
    auto body = firstBody(message);
    // No body reads as downloaded, so a model without a message may still reach the voice check
    // below.
    const auto state = body ? body->attachmentDownloadStatus() : im::ImAttachmentState::Succeeded;
    // A failed download is restarted on tap. The attachment-state callback refreshes the row once
    // the audio arrives.
    if (state == im::ImAttachmentState::Failed) {
        showReceivingHint("message.downloadingAudio");
        chatManager().fetchMessage(message);
        return;
    }
    if (state == im::ImAttachmentState::Downloading) return showReceivingHint("message.downloadingAudio");
    // Any non-voice model that gets this far stops here, before anything is acked or played.
    if (model->bodyType() != static_cast<long>(im::ImMessageBodyType::Voice)) return;

    if (message) sendHasReadResponseForMessages({message}, true);
    std::weak_ptr<ParleMessageViewController> weak = sharedSelf<ParleMessageViewController>();
    auto& readManager = ParleMessageReadManager::defaultManager();
    // The callback reloads the table only when the playing model changed, meaning either the
    // previous or the current one is set.
    const bool start = readManager.prepareMessageAudioModel(
        model, [weak](const std::shared_ptr<IMessageModel>& previous, const std::shared_ptr<IMessageModel>& current) {
            auto self = weak.lock();
            if (self && (previous || current)) self->tableView()->reloadData();
        });
    auto& device = PKCDDeviceManager::sharedInstance();
    if (!start) {
        // Tapped while it played: the read manager stopped it, and a stopped
        // play reports no end, so the sensor is let go here.
        isPlayingAudio_ = false;
        device.disableProximitySensor();
        return;
    }
    // The flag and the proximity sensor are switched on together and switched off together at
    // every end of play.
    isPlayingAudio_ = true;
    device.enableProximitySensor();
    // The callback ignores its error. Both a finished play and a failed one clear the read
    // manager's playing model.
    device.asyncPlayingWithPath(model->fileLocalPath(), [weak](const std::optional<fnd::Error>&) {
        ParleMessageReadManager::defaultManager().stopMessageAudioModel();
        // The table reload, the flag and the sensor are handled on the main queue, and only while
        // the screen still exists.
        fnd::dispatch::mainQueue().async([weak] {
            auto self = weak.lock();
            if (!self) return;
            self->tableView()->reloadData();
            self->isPlayingAudio_ = false;
            PKCDDeviceManager::sharedInstance().disableProximitySensor();
        });
    });
}

// The flag is ignored. Playback stops, the sensor is released and the device manager's delegate is
// cleared.
void ParleMessageViewController::stopAudioPlayingWithChangeCategory(bool) {
    auto& device = PKCDDeviceManager::sharedInstance();
    device.stopPlaying();
    device.disableProximitySensor();
    device.setDelegate({});
}

void ParleMessageViewController::statusButtonSelcted(const std::shared_ptr<IMessageModel>& model,
                                                     ParleMessageCell& cell) {
    auto message = model ? model->message() : nullptr;
    if (!message) return;
    const auto state = message->deliveryState();
    // Only failed or pending messages are resent. A tap in any other state does nothing.
    if (state != im::ImDeliveryState::Failed && state != im::ImDeliveryState::Pending) return;
    chatManager().resendMessage(message);
    auto table = tableView();
    // A cell the table no longer maps to an index path is not reloaded. The resend still happens.
    if (auto path = table->indexPathForCell(cell)) {
        table->beginUpdates();
        table->reloadRowsAtIndexPaths({*path}, ui::TableViewRowAnimation::None);
        table->endUpdates();
    }
}

void ParleMessageViewController::avatarViewSelcted(const std::shared_ptr<IMessageModel>& model) {
    auto d = delegate();
    // A delegate that takes the tap keeps the flag as it was.
    if (d && d->didSelectAvatarMessageModel(*this, model)) return;
    scrollToBottomWhenAppear_ = false;
}

// ---- Menu

void ParleMessageViewController::handleLongPress(ui::GestureRecognizer& recognizer) {
    // Only the Began state acts, so one press opens at most one menu. An empty table has nothing
    // to press.
    if (recognizer.state() != ui::GestureRecognizerState::Began || dataArray().empty()) return;
    auto table = tableView();
    auto indexPath = table->indexPathForRowAtPoint(recognizer.locationInView(table.get()));
    if (!indexPath) return;
    auto source = dataSource();
    // No data source, or no answer from it, means long presses do nothing.
    if (!source || !source->canLongPressRowAtIndexPath(*this, *indexPath).value_or(false)) return;
    // Any answer, even false, means the data source handled the press. Only nothing falls through
    // to the built-in menu.
    if (source->didLongPressRowAtIndexPath(*this, *indexPath)) return;
    auto model = modelAt(dataArray(), indexPath->row);
    if (!model) return;  // a time row
    // The menu needs a kit message cell to anchor on. A custom cell from the delegate gets no
    // menu.
    if (!std::dynamic_pointer_cast<ParleMessageCell>(table->cellForRowAtIndexPath(*indexPath))) return;
    showMenuForRow(*indexPath, model->bodyType());
}

void ParleMessageViewController::showMenuForRow(ui::IndexPath indexPath, long messageType) {
    auto cell = std::dynamic_pointer_cast<ParleMessageCell>(tableView()->cellForRowAtIndexPath(indexPath));
    if (cell) cell->becomeFirstResponder();
    setMenuIndexPath(indexPath);
    showMenuViewController(cell ? cell->bubbleView() : nullptr, indexPath, messageType);
}

void ParleMessageViewController::showMenuViewController(const std::shared_ptr<ui::View>& showInView,
                                                        ui::IndexPath, long messageType) {
    std::weak_ptr<ParleMessageViewController> weak = sharedSelf<ParleMessageViewController>();
    auto item = [&weak](const std::string& key, const std::string& selector,
                        void (ParleMessageViewController::*action)()) {
        // Each item holds the screen weakly, so the shared menu never keeps a closed screen alive.
        return ui::MenuItem{ParleKitBundle::localizedString(key), selector, [weak, action] {
                                if (auto self = weak.lock()) ((*self).*action)();
                            }};
    };
    auto deleteItem = item("delete", "deleteMenuAction:", &ParleMessageViewController::deleteMenuAction);
    // Text rows get copy and delete. Every other body type gets delete only.
    if (messageType == static_cast<long>(im::ImMessageBodyType::Text))
        presentMenu({item("copy", "copyMenuAction:", &ParleMessageViewController::copyMenuAction), deleteItem},
                    showInView);
    else
        presentMenu({deleteItem}, showInView);
}

void ParleMessageViewController::presentMenu(const std::vector<ui::MenuItem>& items,
                                             const std::shared_ptr<ui::View>& showInView) {
    // The shared menu controller is looked up once and cached.
    if (!menuController_) menuController_ = &ui::MenuController::sharedMenuController();
    menuController_->setMenuItems(items);
    // Without an anchor view the items are still set, but the menu is not shown.
    if (!showInView) return;
    // The target rect is the bubble's frame in its superview's coordinates, so the menu points at
    // the bubble.
    menuController_->setTargetRect(showInView->frame(), showInView->superview());
    menuController_->setMenuVisible(true, true);
}

// Both the index path and the message id are stored. Actions later find the row by id, since the
// stored path can go stale.
void ParleMessageViewController::setMenuIndexPath(std::optional<ui::IndexPath> indexPath) {
    menuIndexPath_ = indexPath;
    menuMessageId_.clear();
    if (!indexPath) return;
    // A time row leaves the id empty, so menuMessageRow then finds nothing.
    if (auto model = modelAt(dataArray(), indexPath->row)) menuMessageId_ = model->messageId();
}

std::optional<long> ParleMessageViewController::menuMessageRow() const {
    // Returns nothing once the menu is cleared or when no message was pressed. Otherwise it
    // returns the message's current row.
    if (!menuIndexPath_ || menuMessageId_.empty()) return std::nullopt;
    return rowOfMessage(menuMessageId_);
}

void ParleMessageViewController::copyMenuAction() {
    // The menu's message, wherever a history page or a rebuild has moved its row.
    if (auto row = menuMessageRow(); row && *row > 0) {
        // The model's text is copied as it is now, even if the row was rebuilt since the press.
        if (auto model = modelAt(dataArray(), *row)) ui::Pasteboard::generalPasteboard().setString(model->text());
    }
    setMenuIndexPath(std::nullopt);
}

void ParleMessageViewController::deleteMenuAction() {
    // The menu state is cleared afterwards in every case, so a second action from the same menu
    // finds no row.
    if (auto row = menuMessageRow(); row && *row > 0) deleteMessageRow(*row);
    setMenuIndexPath(std::nullopt);
}

void ParleMessageViewController::deleteMessageRow(long row) {
    fnd::Array& rows = dataArray();
    auto model = modelAt(rows, row);
    // Only message rows are deleted here; a time row's string yields no model.
    if (!model) return;
    if (auto message = model->message()) {
        // A message the store still keeps comes back at the next opening: its
        // row stays while the store refuses (a full or failing disk). A message
        // it never held (a send it could not file) has nothing to keep.
        if (conversation_ && !conversation_->removeMessage(message) &&
            conversation_->hasMessageWithId(message->messageId()))
            return;
        // The id is taken once and used to drop the message from the source list, not just from
        // the shown rows.
        const std::string id = message->messageId();
        auto it = std::find_if(messsagesSource_.begin(), messsagesSource_.end(),
                               [&](const auto& m) { return m->messageId() == id; });
        if (it != messsagesSource_.end()) {
            messsagesSource_.erase(it);
            // The generation counter goes up only when the source list actually lost an entry.
            ++sourceGeneration_;
        }
    }
    std::vector<long> gone{row};
    // A time row never stays without a message under it.
    const auto size = static_cast<long>(rows.size());
    // For example, rows ["10:00", A, "10:05", B]: deleting A at row 1 finds time rows on both
    // sides, so rows 0 and 1 are removed.
    if (row > 0 && rows[static_cast<std::size_t>(row - 1)].isString() &&
        (row + 1 == size || rows[static_cast<std::size_t>(row + 1)].isString()))
        gone.insert(gone.begin(), row - 1);
    std::vector<ui::IndexPath> paths;
    // Erasing from the highest index down keeps the lower indexes valid while removing.
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) rows.erase(rows.begin() + *it);
    // The paths use the indexes from before the erase, which is what a row deletion inside an
    // update block expects.
    for (long r : gone) paths.push_back(ui::IndexPath::indexPathForRow(r, 0));
    auto table = tableView();
    table->beginUpdates();
    // Only the removed rows fade out. The other rows keep their cells.
    table->deleteRowsAtIndexPaths(paths, ui::TableViewRowAnimation::Fade);
    table->endUpdates();
}

}  // namespace dravo
