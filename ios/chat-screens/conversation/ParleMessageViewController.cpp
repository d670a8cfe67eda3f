/*
 * Shows one conversation as a table whose rows are time strings and message models, with history
 * paged in above and new messages added below. A private serial queue runs the history query and
 * builds the models, time texts and time tag. Each batch is then passed to the main queue, which
 * changes messsagesSource_ and dataArray together and scrolls. sourceGeneration_ lets queued work
 * notice that the rows changed under it, and handedIds_ keeps a message from getting two rows when
 * a page and a new message overlap. Queued blocks hold the screen weakly, and releaseOnMain makes
 * the main queue drop the last hold. Read acks are filtered on the main thread and sent on the
 * queue.
 */
#include "chat-screens/conversation/ParleMessageViewController.h"

#include <cmath>

#include "common/networking/CCDownLoad.h"
#include "chat-kit/cells/ParleBaseMessageCell.h"
#include "chat-kit/cells/ParleCustomMessageCell.h"
#include "chat-kit/cells/ParleMessageTimeCell.h"
#include "chat-kit/emotion/ParleEmotion.h"
#include "chat-kit/images/PKGifImage.h"
#include "chat-kit/models/IMessageModel.h"
#include "chat-kit/models/ParleMessageModel.h"
#include "chat-kit/toolbar/ParleChatToolbar.h"
#include "chat-screens/categories/NSDateCategory.h"
#include "chat-screens/conversation/ParleMessageViewControllerDataSource.h"
#include "chat-screens/conversation/ParleMessageViewControllerDelegate.h"
#include "chat-screens/sdk/ImNotification.h"
#include "chat-screens/sdk/ParleSDKHelper.h"
#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "im/ImClient.h"
#include "im/ImConversation.h"
#include "im/ImMessage.h"
#include "media/AudioSession.h"
#include "ui/Application.h"
#include "ui/GestureRecognizer.h"
#include "ui/Image.h"
#include "ui/Screen.h"

namespace dravo {
namespace {

constexpr const char* kDefaultAvatarName = "ParlekitResource.bundle/user";
constexpr const char* kImageDownloadFailName = "imageDownloadFail";

// A big emotion's picture: the animated GIF of that name in the app's
// folder, its ".gif" implied as for every animated image named by the kit.
std::shared_ptr<ui::Image> animatedImageNamed(const std::string& name) {
    // An empty name has no picture.
    if (name.empty()) return nullptr;
    // Only a name without an extension gets ".gif" added: "smile" loads "smile.gif", while
    // "smile.png" is used as given.
    return PKGifImage::imageNamed(fnd::paths::pathExtension(name).empty() ? name + ".gif" : name);
}

// Any row whose object is not an IMessageModel, or that holds no object, yields null, so callers
// fall back to the base table's answer.
std::shared_ptr<IMessageModel> rowModel(const fnd::Value& row) {
    return std::dynamic_pointer_cast<IMessageModel>(row.asObject());
}

}  // namespace

std::shared_ptr<ParleMessageViewController> ParleMessageViewController::initWithConversationChatter(
    const std::string& chatter, im::ImConversationType type) {
    // No screen is made for an empty chatter, so every screen has a chatter to look up.
    if (chatter.empty()) return nullptr;
    return std::make_shared<ParleMessageViewController>(chatter, type);
}

ParleMessageViewController::ParleMessageViewController(const std::string& chatter, im::ImConversationType type)
    : ParleRefreshTableViewController(ui::TableViewStyle::Plain) {
    // conversation_ may still come back null; every later use checks it first.
    conversation_ = im::ImClient::sharedClient().chatManager().conversationForChatter(chatter, type);
    if (conversation_) conversation_->markAllMessagesAsRead();
}

ParleMessageViewController::~ParleMessageViewController() {
    // Removing the became-active observer first keeps didBecomeActive from running while tearDown
    // is under way.
    observers_.removeAll();
    tearDown();
}

// ---- Partners

std::shared_ptr<ParleMessageViewControllerDelegate> ParleMessageViewController::delegate() const {
    std::lock_guard lock(partnersLock_);
    return delegate_.lock();
}

void ParleMessageViewController::setDelegate(std::weak_ptr<ParleMessageViewControllerDelegate> delegate) {
    std::lock_guard lock(partnersLock_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<ParleMessageViewControllerDataSource> ParleMessageViewController::dataSource() const {
    std::lock_guard lock(partnersLock_);
    return dataSource_.lock();
}

// The lock is released before setupEmotion, because the face panel reads the data source and
// dataSource() takes the same non-recursive mutex.
void ParleMessageViewController::setDataSource(std::weak_ptr<ParleMessageViewControllerDataSource> dataSource) {
    {
        std::lock_guard lock(partnersLock_);
        dataSource_ = std::move(dataSource);
    }
    setupEmotion();
}

// ---- Layout

void ParleMessageViewController::viewDidLoad() {
    ParleRefreshTableViewController::viewDidLoad();
    auto self = sharedSelf<ParleMessageViewController>();
    const auto view = this->view();
    // A light grey behind the rows, using equal red, green and blue parts.
    view->setBackgroundColor(ui::Color::colorWithRed(248 / 255.0, 248 / 255.0, 248 / 255.0, 1));
    tableView()->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    defaultAvatar_ = ui::Image::imageNamed(kDefaultAvatarName);

    const double w = ui::Screen::mainScreen().bounds().width();
    const double pagerHeight = backView()->frame().height();
    const double barHeight = ParleChatToolbar::defaultHeight();
    // Group and chatroom conversations both get the group bar; a one-to-one chat, or a null
    // conversation, gets the chat bar.
    const auto kind = conversation_ && conversation_->conversationType() != im::ImConversationType::Chat
                          ? ChatToolbarKind::Group
                          : ChatToolbarKind::Chat;
    // The bar sits at the bottom of backView, on the pager page given by kTablePage.
    auto toolbar = ParleChatToolbar::initWithFrame(
        ui::Rect(kTablePage * w, pagerHeight - barHeight, view->bounds().width(), barHeight), kind);
    setChatToolbar(toolbar);
    toolbar->setAutoresizingMask(ui::Autoresizing::FlexibleTopMargin);

    // This replaces the height setChatToolbar just gave the table: the table ends where the bar
    // begins, measured in backView.
    ui::Rect tableFrame = tableView()->frame();
    tableFrame.size.height = pagerHeight - barHeight;
    tableView()->setFrame(tableFrame);
    initServiceList();
    initContractList();
    initContractView();
    initNoContractListView();

    // A finished tap on the message table closes the keyboard and the bar's panel.
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->addTarget(self, &ParleMessageViewController::keyBoardHidden);
    tableView()->addGestureRecognizer(tap);
    setUpReceiving();

    // The queue exists only from this point on. Every method that posts to it returns early while
    // it is null, so loads, acks and new messages asked for before the view loads do nothing.
    messageQueue_ = fnd::dispatch::serialQueue("ParleMessageViewController.messages");
    // For the proximity sensor while a voice message plays.
    PKCDDeviceManager::sharedInstance().setDelegate(std::weak_ptr<PKCDDeviceManagerDelegate>(self));

    // The screen becomes an IM chat delegate so that messages, receipts and chatroom events reach
    // it.
    ImNotification::registerImNotification(std::shared_ptr<im::ImChatDelegate>(self));
    if (conversation_ && conversation_->conversationType() == im::ImConversationType::ChatRoom)
        joinChatroom(conversation_->chatter());

    std::weak_ptr<ParleMessageViewController> weak = self;
    observers_.add(fnd::NotificationCenter::defaultCenter(), ui::ApplicationDidBecomeActiveNotification,
                   [weak](const fnd::Notification&) {
                       // The block holds only a weak reference, so the observer never keeps a
                       // closed screen alive.
                       if (auto screen = weak.lock()) screen->didBecomeActive();
                   });
    down_ = std::make_shared<CCDownLoad>();
}

// The old bar leaves backView before the new one is added, so a screen never shows two bars.
void ParleMessageViewController::setChatToolbar(std::shared_ptr<ui::View> toolbar) {
    if (chatToolbar_) chatToolbar_->removeFromSuperview();
    chatToolbar_ = std::move(toolbar);
    if (chatToolbar_ && backView()) backView()->addSubview(chatToolbar_);
    if (auto table = tableView()) {
        ui::Rect frame = table->frame();
        // The table fills the view except for the bar and the header area; with no bar, only the
        // header area is left out.
        frame.size.height = view()->bounds().height() - (chatToolbar_ ? chatToolbar_->frame().height() : 0) -
                            kHeaderAreaHeight;
        table->setFrame(frame);
    }
    // Called last so that the panels are taken from the bar that is now installed.
    adoptChatToolbar();
}

void ParleMessageViewController::keyBoardHidden(ui::GestureRecognizer& recognizer) {
    // Only the Ended state counts, so a tap the system cancels leaves the keyboard up.
    if (recognizer.state() == ui::GestureRecognizerState::Ended) endChatToolbarEditing();
}

// ---- Appearance and read state

void ParleMessageViewController::viewWillAppear(bool animated) {
    ParleRefreshTableViewController::viewWillAppear(animated);
    // Setting this to true also sends any read acks that are owed now.
    setIsViewDidAppear(true);
    ParleSDKHelper::shareHelper().setIsShowingimagePicker(false);
    if (scrollToBottomWhenAppear_) scrollViewToBottom(false);
    // The flag is set back to true after each appearance: a caller that clears it skips only the
    // next scroll.
    scrollToBottomWhenAppear_ = true;
}

void ParleMessageViewController::viewWillDisappear(bool animated) {
    ParleRefreshTableViewController::viewWillDisappear(animated);
    setIsViewDidAppear(false);
    // Messages that arrived while the screen was shown stay read after it goes.
    if (conversation_) conversation_->markAllMessagesAsRead();
    PKCDDeviceManager::sharedInstance().disableProximitySensor();
}

void ParleMessageViewController::proximitySensorChanged(bool isCloseToUser) {
    auto& session = media::AudioSession::sharedInstance();
    if (isCloseToUser) {
        // Near the ear the session switches to play-and-record; away from it, to plain playback.
        session.setCategory(media::AudioSessionCategoryPlayAndRecord);
    } else {
        session.setCategory(media::AudioSessionCategoryPlayback);
        // With no voice message playing, moving away from the ear turns the sensor off.
        if (!playingVoiceModel_) PKCDDeviceManager::sharedInstance().disableProximitySensor();
    }
    session.setActive(true);
}

void ParleMessageViewController::setIsViewDidAppear(bool appeared) {
    isViewDidAppear_ = appeared;
    if (appeared) markReadAndAck();
}

void ParleMessageViewController::markReadAndAck() {
    // Passing read=false leaves out image, video and voice messages, even though the second check
    // inside sendHasReadResponseForMessages passes true; those are acked only once opened.
    std::vector<std::shared_ptr<im::ImMessage>> owed;
    for (const auto& m : messsagesSource_)
        if (shouldSendHasReadAckForMessage(*m, false)) owed.push_back(m);
    if (!owed.empty()) sendHasReadResponseForMessages(owed, true);
    if (conversation_) conversation_->markAllMessagesAsRead();
}

bool ParleMessageViewController::shouldSendHasReadAckForMessage(const im::ImMessage& message, bool read) const {
    // Only one-to-one chat messages not yet acked can be owed an ack; group and chatroom messages
    // never are.
    if (message.messageType() != im::ImMessageType::Chat || message.isReadAcked()) return false;
    const fnd::Dictionary info = im::ImClient::sharedClient().chatManager().loginInfo();
    auto user = info.find("username");
    // The user's own messages are skipped when the login info names a username equal to the
    // sender.
    if (user != info.end() && user->second.asString() && *user->second.asString() == message.from()) return false;
    if (ui::Application::sharedApplication().applicationState() == ui::ApplicationState::Background) return false;
    if (!isViewDidAppear_) return false;
    // Media bodies are owed an ack only when read is true, meaning the user opened them. Other
    // bodies, and a message with no bodies, are owed one at once.
    if (!message.bodies().empty() && message.bodies().front()) {
        switch (message.bodies().front()->messageBodyType()) {
            case im::ImMessageBodyType::Image:
            case im::ImMessageBodyType::Video:
            case im::ImMessageBodyType::Voice: return read;
            default: break;
        }
    }
    return true;
}

void ParleMessageViewController::sendHasReadResponseForMessages(
    const std::vector<std::shared_ptr<im::ImMessage>>& messages, bool isRead) {
    auto source = dataSource();
    std::vector<std::shared_ptr<im::ImMessage>> chosen;
    for (const auto& m : messages) {
        // For each message, the data source's answer wins. The data source is always asked with
        // read=false; the screen's own rule gets isRead.
        std::optional<bool> answer = source ? source->shouldSendHasReadAckForMessage(*this, *m, false) : std::nullopt;
        if (answer ? *answer : shouldSendHasReadAckForMessage(*m, isRead)) chosen.push_back(m);
    }
    if (chosen.empty() || !messageQueue_) return;
    // The acks go out on the message queue, in the order given, off the main thread.
    messageQueue_->async([chosen] {
        for (const auto& m : chosen) im::ImClient::sharedClient().chatManager().sendReadAckForMessage(m);
    });
}

void ParleMessageViewController::didBecomeActive() {
    if (!messageQueue_) return;
    std::weak_ptr<ParleMessageViewController> weak = sharedSelf<ParleMessageViewController>();
    // The snapshot and generation are taken together on the main thread, so the queue formats a
    // fixed list.
    const auto snapshot = messsagesSource_;
    const unsigned long generation = sourceGeneration_;
    // The tag belongs to the queue: format there, then swap the rows in on the main queue.
    messageQueue_->async([weak, snapshot, generation] {
        auto self = weak.lock();
        if (!self) return;
        // The time tag is not reset here, so time rows are placed relative to the tag left by the
        // last batch.
        fnd::Array rows = self->formatMessages(snapshot);
        fnd::dispatch::mainQueue().async([weak, rows = std::move(rows), generation]() mutable {
            auto screen = weak.lock();
            if (!screen) return;
            // A load or a new message landed meanwhile: these rows no longer match; format again.
            if (screen->sourceGeneration_ != generation) return screen->didBecomeActive();
            screen->setDataArray(std::move(rows));
            screen->tableView()->reloadData();
            if (screen->isViewDidAppear_) screen->markReadAndAck();
        });
        // Releases the queue's strong reference to the screen on the main queue.
        releaseOnMain(std::move(self));
    });
}

// ---- History

void ParleMessageViewController::tableViewDidTriggerHeaderRefresh() {
    long long timestamp;
    // The page ends at the oldest message shown. An empty table uses the latest stored message
    // plus 1 ms, so it is included: latest at 5000 asks for messages before 5001. With neither,
    // the clock reading times 1000, plus 1, is used.
    if (!messsagesSource_.empty()) {
        timestamp = messsagesSource_.front()->timestamp();
    } else if (auto latest = conversation_ ? conversation_->latestMessage() : nullptr) {
        timestamp = latest->timestamp() + 1;
    } else {
        timestamp = static_cast<long long>(fnd::Clock::now() * 1000 + 1);
    }
    // The page before the same oldest message is on its way: asking again would show it twice.
    if (loadingBefore_ != timestamp) {
        // Queued before the load on the same serial queue, so the negative tag is in place when
        // the page is formatted. The page's first message then always gets a time row.
        if (messageQueue_) messageQueue_->async([weak = weakSelf<ParleMessageViewController>()] {
            if (auto self = weak.lock()) {
                self->messageTimeIntervalTag_ = -1;
                releaseOnMain(std::move(self));
            }
        });
        loadMessagesBefore(timestamp, messageCountOfPage_, true);
    }
    // The pull-down indicator is finished even when the request was skipped as a repeat.
    tableViewDidFinishTriggerHeader(true, true);
}

void ParleMessageViewController::loadMessagesBefore(long long timestamp, long count, bool append) {
    if (!messageQueue_) return;
    // Only a page placed above the rows blocks a repeat; applyLoad clears the mark.
    if (append) loadingBefore_ = timestamp;
    std::weak_ptr<ParleMessageViewController> weak = sharedSelf<ParleMessageViewController>();
    messageQueue_->async([weak, timestamp, count, append] {
        if (auto self = weak.lock()) {
            self->runLoad(timestamp, count, append);
            releaseOnMain(std::move(self));
        }
    });
}

void ParleMessageViewController::runLoad(long long timestamp, long count, bool append) {
    std::vector<std::shared_ptr<im::ImMessage>> messages;
    auto source = dataSource();
    auto answered = source ? source->loadMessageFromTimestamp(*this, timestamp, count) : std::nullopt;
    if (answered) messages = std::move(*answered);
    else if (conversation_) messages = conversation_->loadNumbersOfMessages(count, timestamp);
    // A page placed above the rows drops messages already handed, with ids read again. A
    // replacement load makes its messages the whole handed set.
    if (append) messages = takeUnhanded(std::move(messages), true);
    else handOver(messages);

    fnd::Array rows;
    if (!messages.empty()) {
        rows = formatMessages(messages);
        // A page placed above the rows is older, so it keeps the newest timestamp already known;
        // only a replacement, or the first page, sets it.
        if (!append || !newestTimestamp_) newestTimestamp_ = messages.back()->timestamp();
        // The tag is set back to the newest message after formatting, so new messages are compared
        // against it. With newest at 100000 ms, a message at 130000 gets no time row; one at
        // 170000 is more than 60 s away and gets one.
        messageTimeIntervalTag_ = static_cast<double>(*newestTimestamp_);
    }
    std::weak_ptr<ParleMessageViewController> weak = sharedSelf<ParleMessageViewController>();
    // Posted even for an empty page, so applyLoad still clears loadingBefore_.
    fnd::dispatch::mainQueue().async([weak, messages, rows = std::move(rows), append]() mutable {
        if (auto screen = weak.lock()) screen->applyLoad(messages, std::move(rows), append);
    });
    // Missing thumbnails and voice files are fetched on the queue after the rows are handed over.
    for (const auto& message : messages) downloadMessageAttachments(message);
}

void ParleMessageViewController::applyLoad(const std::vector<std::shared_ptr<im::ImMessage>>& messages,
                                           fnd::Array rows, bool append) {
    // Cleared before the empty check, so a pull that found nothing does not block the next one.
    if (append) loadingBefore_.reset();
    if (messages.empty()) return;
    // Queued formatting that saw the old list now discards its result.
    ++sourceGeneration_;
    fnd::Array& data = dataArray();
    std::size_t kept;
    if (append) {
        messsagesSource_.insert(messsagesSource_.begin(), messages.begin(), messages.end());
        // The page's last time row may read the same as the row that headed the screen: show it once.
        if (!data.empty() && data.front().isString()) {
            for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
                // Scans the page from its newest row; the first time text equal to the current top
                // row removes that top row.
                if (it->isString() && *it->asString() == *data.front().asString()) {
                    data.erase(data.begin());
                    break;
                }
            }
        }
        kept = data.size();
        data.insert(data.begin(), rows.begin(), rows.end());
    } else {
        messsagesSource_ = messages;
        setDataArray(std::move(rows));
        kept = 0;
    }
    auto table = tableView();
    table->reloadData();
    // The last row of the page goes to the top, so the rows that were in view stay in place.
    const long target = static_cast<long>(dataArray().size()) - static_cast<long>(kept) - 1;
    if (target >= 0) {
        table->scrollToRowAtIndexPath(ui::IndexPath::indexPathForRow(target, 0), ui::TableViewScrollPosition::Top,
                                      false);
    }
    // Read acks the loaded messages are owed now.
    sendHasReadResponseForMessages(messages, false);
}

fnd::Array ParleMessageViewController::formatMessages(const std::vector<std::shared_ptr<im::ImMessage>>& messages) {
    fnd::Array rows;
    auto source = dataSource();
    for (const auto& message : messages) {
        const long long timestamp = message->timestamp();
        // Seconds between the tag and this message: a tag of 100000 and a message at 40000 give
        // (100000 - 40000) / 1000 = 60, which is not over the gap.
        const double interval = (messageTimeIntervalTag_ - static_cast<double>(timestamp)) / 1000;
        if (interval < -kTimeRowGap || messageTimeIntervalTag_ < 0 || interval > kTimeRowGap) {
            const fnd::Date date =
                NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(static_cast<double>(timestamp));
            // The data source's text for the date wins; otherwise the kit's formatted time is
            // used.
            auto text = source ? source->stringForDate(*this, date) : std::nullopt;
            rows.emplace_back(text ? *text : NSDateCategory::formattedTime(date));
            // Only a message that gets a time row moves the tag, so a run of close messages shares
            // one row.
            messageTimeIntervalTag_ = static_cast<double>(timestamp);
        }
        // A null model gives the message no row, though its time row may still have been added.
        if (auto model = modelForMessage(message)) rows.emplace_back(std::shared_ptr<fnd::Object>(model));
    }
    return rows;
}

std::shared_ptr<IMessageModel> ParleMessageViewController::modelForMessage(
    const std::shared_ptr<im::ImMessage>& message) {
    if (auto source = dataSource()) {
        // Any answer, even one holding null, is returned as given; a null answer leaves the
        // message without a row.
        if (auto answer = source->modelForMessage(*this, message)) return *answer;
    }
    auto model = std::make_shared<ParleMessageModel>(message);
    model->setAvatarImage(defaultAvatar_);
    model->setFailImageName(kImageDownloadFailName);
    return model;
}

void ParleMessageViewController::addMessageToDataSource(const std::shared_ptr<im::ImMessage>& message,
                                                        const std::weak_ptr<im::ImProgressDelegate>&) {
    // Nothing happens before viewDidLoad has made the queue. The progress delegate is not used.
    if (!message || !messageQueue_) return;
    std::weak_ptr<ParleMessageViewController> weak = sharedSelf<ParleMessageViewController>();
    messageQueue_->async([weak, message] {
        auto self = weak.lock();
        if (!self) return;
        // A page read after the message was stored already brought it.
        if (self->takeUnhanded({message}, false).empty()) return releaseOnMain(std::move(self));
        fnd::Array rows = self->formatMessages({message});
        // A new message is always the newest, so it sets the newest timestamp outright.
        self->newestTimestamp_ = message->timestamp();
        fnd::dispatch::mainQueue().async([weak, message, rows = std::move(rows)]() mutable {
            if (auto screen = weak.lock()) screen->applyNewMessage(message, std::move(rows));
        });
        releaseOnMain(std::move(self));
    });
}

void ParleMessageViewController::applyNewMessage(const std::shared_ptr<im::ImMessage>& message, fnd::Array rows) {
    ++sourceGeneration_;
    messsagesSource_.push_back(message);
    fnd::Array& data = dataArray();
    auto table = tableView();
    // Rows the table already shows keep their heights: only the new ones at the
    // end are measured, however long the conversation on screen has grown.
    const long shown = static_cast<long>(data.size());
    // If the table's own count already differs from dataArray, inserting rows would not match it,
    // so the whole table is reloaded instead.
    const bool inStep = table->numberOfRowsInSection(0) == shown;
    data.insert(data.end(), rows.begin(), rows.end());
    if (!inStep) {
        table->reloadData();
    } else if (!rows.empty()) {
        std::vector<ui::IndexPath> added;
        // The new rows' indices run from the old count to the new end: 12 old rows plus a time row
        // and a message row give rows 12 and 13.
        for (long row = shown; row < static_cast<long>(data.size()); ++row)
            added.push_back(ui::IndexPath::indexPathForRow(row, 0));
        table->insertRowsAtIndexPaths(added, ui::TableViewRowAnimation::None);
    }
    if (!data.empty()) {
        table->scrollToRowAtIndexPath(ui::IndexPath::indexPathForRow(static_cast<long>(data.size()) - 1, 0),
                                      ui::TableViewScrollPosition::Bottom, true);
    }
}

void ParleMessageViewController::removeAllMessagesFromSource() {
    // Queued formatting based on the removed messages now discards its result.
    ++sourceGeneration_;
    messsagesSource_.clear();
    if (messageQueue_) messageQueue_->async([weak = weakSelf<ParleMessageViewController>()] {
        if (auto self = weak.lock()) {
            // Clearing the handed set on the queue lets a later page or message bring these
            // messages back as new rows.
            self->handOver({});
            releaseOnMain(std::move(self));
        }
    });
}

std::vector<std::shared_ptr<im::ImMessage>> ParleMessageViewController::takeUnhanded(
    std::vector<std::shared_ptr<im::ImMessage>> messages, bool rereadIds) {
    if (rereadIds) {
        // Ids are rebuilt from the handed messages themselves, because a sent message's id may
        // have changed since it was handed.
        handedIds_.clear();
        for (const auto& m : handedMessages_) handedIds_.insert(m->messageId());
    }
    std::erase_if(messages, [this](const std::shared_ptr<im::ImMessage>& m) {
        // A null entry, or an id already handed, is dropped; duplicates within the same batch are
        // dropped too.
        if (!m || !handedIds_.insert(m->messageId()).second) return true;
        handedMessages_.push_back(m);
        return false;
    });
    return messages;
}

void ParleMessageViewController::handOver(const std::vector<std::shared_ptr<im::ImMessage>>& messages) {
    // Replaces the handed set rather than adding to it, so the ids match exactly the rows being
    // rebuilt.
    handedMessages_ = messages;
    handedIds_.clear();
    for (const auto& m : messages)
        if (m) handedIds_.insert(m->messageId());
}

void ParleMessageViewController::reloadWindowGrownBy(long long timestamp, long grownBy) {
    if (!messageQueue_) return;
    messageQueue_->async([weak = weakSelf<ParleMessageViewController>(), timestamp, grownBy] {
        if (auto self = weak.lock()) {
            // Counted here, not on the main queue: rows still on their way count too.
            self->runLoad(timestamp, static_cast<long>(self->handedMessages_.size()) + grownBy, false);
            releaseOnMain(std::move(self));
        }
    });
}

void ParleMessageViewController::scrollViewToBottom(bool animated) {
    auto table = tableView();
    if (!table) return;
    const double contentHeight = table->contentSize().height;
    const double frameHeight = table->frame().height();
    // Scrolls only when the content is taller than the frame: content 900 and frame 600 give an
    // offset of 300; shorter content stays put.
    if (contentHeight > frameHeight) table->setContentOffset({0, contentHeight - frameHeight}, animated);
}

void ParleMessageViewController::releaseOnMain(std::shared_ptr<ParleMessageViewController> self) {
    // The empty block holds the last reference until the main queue runs it and drops it, so the
    // screen is destroyed there.
    fnd::dispatch::mainQueue().async([self = std::move(self)] {});
}

// ---- The chat table

bool ParleMessageViewController::isEmotionMessage(const std::shared_ptr<IMessageModel>& model) {
    auto source = dataSource();
    auto answer = source ? source->isEmotionMessageFormessageViewController(*this, model) : std::nullopt;
    // With no data source, or no answer from it, the model is not treated as an emotion.
    return answer.value_or(false);
}

long ParleMessageViewController::numberOfRowsInSection(ui::TableView& tableView, long section) {
    (void)section;
    // Any table other than the chat table gets its rows from the page handlers.
    if (&tableView != this->tableView().get()) return pageNumberOfRows(tableView);
    return static_cast<long>(dataArray().size());
}

std::shared_ptr<ui::TableViewCell> ParleMessageViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                    ui::IndexPath indexPath) {
    if (&tableView != this->tableView().get()) return pageCellForRow(tableView, indexPath);
    const fnd::Array& data = dataArray();
    if (&tableView != this->tableView().get() || indexPath.row < 0 ||
        indexPath.row >= static_cast<long>(data.size()))
        return ParleRefreshTableViewController::cellForRowAtIndexPath(tableView, indexPath);
    const fnd::Value& row = data[static_cast<std::size_t>(indexPath.row)];
    auto self = sharedSelf<ParleMessageViewController>();
    std::weak_ptr<ParleMessageCellDelegate> cellDelegate = self;

    // A string row is a time row; its cell is reused by identifier or made unselectable when new.
    if (const std::string* text = row.asString()) {
        auto cell = std::dynamic_pointer_cast<ParleMessageTimeCell>(
            tableView.dequeueReusableCellWithIdentifier(ParleMessageTimeCell::cellIdentifier()));
        if (!cell) {
            cell = std::make_shared<ParleMessageTimeCell>(ui::TableViewCellStyle::Default,
                                                          ParleMessageTimeCell::cellIdentifier());
            cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        }
        cell->setTitle(*text);
        return cell;
    }

    auto model = rowModel(row);
    if (!model) return ParleRefreshTableViewController::cellForRowAtIndexPath(tableView, indexPath);
    if (auto d = delegate()) {
        if (auto cell = d->cellForMessageModel(tableView, model)) {
            auto messageCell = std::dynamic_pointer_cast<ParleMessageCell>(cell);
            // A delegate's cell gets the screen as its cell delegate only when it has none, so a
            // delegate set by the delegate's cell is kept.
            if (messageCell && !messageCell->delegate()) messageCell->setDelegate(cellDelegate);
            return cell;
        }
    }

    const bool emotion = isEmotionMessage(model);
    // A model with no identifier is looked up under the empty string.
    const std::string identifier = emotion ? ParleCustomMessageCell::cellIdentifierWithModel(*model).value_or("")
                                           : ParleMessageCell::cellIdentifierWithModel(*model).value_or("");
    auto cell = std::dynamic_pointer_cast<ParleMessageCell>(tableView.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        if (emotion) {
            cell = ParleMessageCell::create<ParleCustomMessageCell>(ui::TableViewCellStyle::Default, identifier, model);
        } else {
            cell = ParleMessageCell::create<ParleBaseMessageCell>(ui::TableViewCellStyle::Default, identifier, model);
        }
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->setDelegate(cellDelegate);
    }
    if (emotion) {
        auto source = dataSource();
        if (auto big = source ? source->emotionURLFormessageViewController(*this, model) : nullptr) {
            // The data source's big emotion gives the model its animated picture and file URL
            // before the cell takes the model.
            model->setImage(animatedImageNamed(big->emotionOriginal));
            model->setFileURLPath(big->emotionOriginalURL);
        }
        // Reused emotion cells are pointed back at the screen as well.
        cell->setDelegate(cellDelegate);
    }
    cell->setModel(model);
    return cell;
}

std::optional<double> ParleMessageViewController::heightForRowAtIndexPath(ui::TableView& tableView,
                                                                         ui::IndexPath indexPath) {
    if (&tableView != this->tableView().get()) return pageRowHeight(tableView);
    const fnd::Array& data = dataArray();
    if (&tableView != this->tableView().get() || indexPath.row < 0 ||
        indexPath.row >= static_cast<long>(data.size()))
        return ParleRefreshTableViewController::heightForRowAtIndexPath(tableView, indexPath);
    const fnd::Value& row = data[static_cast<std::size_t>(indexPath.row)];
    // Time rows all share timeCellHeight_.
    if (row.isString()) return timeCellHeight_;
    auto model = rowModel(row);
    if (!model) return ParleRefreshTableViewController::heightForRowAtIndexPath(tableView, indexPath);
    if (auto d = delegate()) {
        auto height = d->heightForMessageModel(*this, model, tableView.frame().width());
        // A delegate height of 0, or none at all, falls back to the kit's height for the cell
        // type.
        if (height && *height != 0) return *height;
    }
    if (isEmotionMessage(model)) return ParleCustomMessageCell::cellHeightWithModel(*model);
    return ParleBaseMessageCell::cellHeightWithModel(*model);
}

}  // namespace dravo
