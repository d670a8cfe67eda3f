// The room's side of the chat: what it answers the conversation screen, its
// message menu, its emotion packages, the chat-wide notifications and IM
// events it reacts to, and the first-use guide.
#include "consultation/room/ChatViewController.h"

#include <array>
#include <climits>

#include "common/util/ETUIUtil.h"
#include "chat-kit/bubbles/ParleBubbleView.h"
#include "chat-kit/emoji/ParleEmoji.h"
#include "chat-kit/emotion/ParleEmotion.h"
#include "chat-kit/emotion/ParleEmotionManager.h"
#include "chat-kit/models/IMessageModel.h"
#include "chat-kit/models/ParleMessageModel.h"
#include "chat-screens/categories/HUD.h"
#include "foundation/Bundle.h"
#include "foundation/Dispatch.h"
#include "foundation/ValueObject.h"
#include "im/ImClient.h"
#include "im/ImConversation.h"
#include "im/ImMessage.h"
#include "media/ImagePickerController.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Color.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/TableView.h"
#include "ui/Window.h"

namespace dravo {
namespace {

// Names of the room's chat notifications; observeChatNotifications passes each one to its handler.
constexpr const char* kRemoveAllMessages = "RemoveAllMessages";
constexpr const char* kExitGroup = "ExitGroup";
constexpr const char* kInsertCallMessage = "insertCallMessage";
constexpr const char* kCallOutWithChatter = "callOutWithChatter";
constexpr const char* kCallControllerClose = "callControllerClose";

// Loaded once per room into messageAvatar_ and shared by every message model the room makes.
constexpr const char* kAvatarName = "ParlekitResource.bundle/user";
constexpr const char* kImageDownloadFailName = "imageDownloadFail";
// Both ext keys are written by emotionExtFormessageViewController. Only the presence of the
// big-expression key marks a big-emotion row, and the id key selects the emotion.
constexpr const char* kExpressionIdKey = "pk_expression_id";
constexpr const char* kIsBigExpressionKey = "pk_is_big_expression";

// The pictures of the room's animated package, in the panel's order.
constexpr std::array<const char*, 16> kGifNames = {
    "icon_002", "icon_007", "icon_010", "icon_012", "icon_013", "icon_018", "icon_019", "icon_020",
    "icon_021", "icon_022", "icon_024", "icon_027", "icon_029", "icon_030", "icon_035", "icon_040"};
// Package ids are this base plus the picture's index, so "icon_002" becomes "pk1001" and
// "icon_040" becomes "pk1016".
constexpr long kFirstGifId = 1001;

// Each guide picture is sized against the screen bounds. On a 375 by 667 screen a picture is
// 286.875 by 386.86, placed 44.06 from the left and 140.07 from the top.
constexpr double kGuideWidthRatio = 0.765;
constexpr double kGuideHeightRatio = 0.58;

// Looks the key up in the main bundle's localized strings.
std::string appText(const std::string& key) { return fnd::Bundle::mainBundle().localizedStringForKey(key); }

// Rows that hold no message model, such as time rows, give nullptr.
std::shared_ptr<IMessageModel> rowModel(const fnd::Value& row) {
    return std::dynamic_pointer_cast<IMessageModel>(row.asObject());
}

// Gives nothing when the model, its message or the message's ext is missing.
std::optional<fnd::Dictionary> extOf(const std::shared_ptr<IMessageModel>& model) {
    auto message = model ? model->message() : nullptr;
    return message ? message->ext() : std::nullopt;
}

// The guide's buttons act on the guide, which the window keeps: the room may
// be gone (left by "ExitGroup") while the guide is still up.
void pageGuide(const std::shared_ptr<ui::ScrollView>& pager) {
    // Moves the pager one screen width, to the second picture, without animation. It does nothing
    // once the pager is released.
    if (pager) pager->setContentOffset({ui::Screen::mainScreen().bounds().width(), 0}, false);
}
void closeGuide(const std::shared_ptr<ui::View>& guide) {
    // Takes the whole guide off the window. When the guide is already released there is nothing to
    // remove.
    if (guide) guide->removeFromSuperview();
}

// On these screen modes the pictures' buttons move down over their lower part
// (first and second button top, from the screen's bottom edge).
struct GuideButtonTops {
    // The mode's pixel size, then each button's distance up from the bottom of the screen bounds.
    double width, height, first, second;
};
// A mode must match one row exactly. Any other mode leaves the buttons over the full pictures.
constexpr GuideButtonTops kGuideButtonTops[] = {
    {1125, 2001, 240, 240},
    {1242, 2208, 240, 240},
    {640, 1136, 190, 196},
    {640, 960, 153, 158},
};

}  // namespace

// Static, so the default member initializer can call it when the room is built.
std::shared_ptr<ui::Image> ChatViewController::messageAvatar() { return ui::Image::imageNamed(kAvatarName); }

void ChatViewController::observeChatNotifications() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Every handler holds the room weakly. A notification that arrives after the room is freed is
    // dropped, and the observers never keep the room alive.
    std::weak_ptr<ChatViewController> weak = sharedSelf<ChatViewController>();
    hookObservers_.add(center, kRemoveAllMessages, [weak](const fnd::Notification& n) {
        if (auto self = weak.lock()) self->deleteAllMessages(n);
    });
    hookObservers_.add(center, kExitGroup, [weak](const fnd::Notification&) {
        if (auto self = weak.lock()) self->exitGroup();
    });
    hookObservers_.add(center, kInsertCallMessage, [weak](const fnd::Notification& n) {
        if (auto self = weak.lock()) self->insertCallMessage(n);
    });
    // Both call notifications share one handler, which tells them apart by their object.
    for (const char* name : {kCallOutWithChatter, kCallControllerClose}) {
        hookObservers_.add(center, name, [weak](const fnd::Notification& n) {
            if (auto self = weak.lock()) self->handleCallNotification(n);
        });
    }
}

// ---- Answers to the conversation screen

std::shared_ptr<ui::TableViewCell> ChatViewController::cellForMessageModel(ui::TableView&,
                                                                           const std::shared_ptr<IMessageModel>&) {
    // nullptr leaves the cell to the conversation kit.
    return nullptr;
}

std::optional<double> ChatViewController::heightForMessageModel(ParleMessageViewController&,
                                                                const std::shared_ptr<IMessageModel>&, double) {
    // A height of zero hands the row's height back to the kit as well.
    return 0.0;
}

bool ChatViewController::didSelectAvatarMessageModel(ParleMessageViewController&,
                                                     const std::shared_ptr<IMessageModel>&) {
    return true;
}

std::optional<std::shared_ptr<IMessageModel>> ChatViewController::modelForMessage(
    ParleMessageViewController&, const std::shared_ptr<im::ImMessage>& message) {
    // Runs on the message queue, so it takes the avatar made earlier on the main thread instead of
    // loading an image here.
    auto model = std::make_shared<ParleMessageModel>(message);
    model->setAvatarImage(messageAvatar_);
    model->setFailImageName(kImageDownloadFailName);
    return std::shared_ptr<IMessageModel>(model);
}

std::optional<bool> ChatViewController::canLongPressRowAtIndexPath(ParleMessageViewController&, ui::IndexPath) {
    return true;
}

std::optional<bool> ChatViewController::didLongPressRowAtIndexPath(ParleMessageViewController&,
                                                                   ui::IndexPath indexPath) {
    const fnd::Array& rows = dataArray();
    // Rows outside the data array open no menu. True is still returned, as it is on every path.
    if (indexPath.row < 0 || indexPath.row >= static_cast<long>(rows.size())) return true;
    auto model = rowModel(rows[static_cast<std::size_t>(indexPath.row)]);
    if (!model) return true;  // a time row has no menu
    // The model's body type decides which items showMenuViewController offers.
    showMenuForRow(indexPath, model->bodyType());
    return true;
}

// ---- Emotions

std::optional<std::vector<std::shared_ptr<ParleEmotionManager>>> ChatViewController::emotionFormessageViewController(
    ParleMessageViewController&) {
    fnd::Array emoji;
    // The emoji package holds all emoji. Its tab image is named by the first emotion's id, and
    // stays unset when the package is empty.
    for (auto& e : ParleEmoji::allEmoji()) emoji.emplace_back(e);
    auto emojiPackage = std::make_shared<ParleEmotionManager>(ParleEmotionStyle::Default, 3, 7, emoji);
    if (!emojiPackage->emotions.empty())
        emojiPackage->tagImage = ui::Image::imageNamed(emojiPackage->emotions.front()->emotionId);

    // Each call rebuilds the animated package, so the dictionary is cleared first to keep only the
    // current objects.
    emotionDic_.clear();
    ParleEmotionManager::Emotions gifs;
    for (std::size_t n = 0; n < kGifNames.size(); ++n) {
        const std::string name = kGifNames[n];
        // Text labels are numbered from 1. Each emotion shows its "_cover" picture and plays the
        // picture named by the plain name.
        auto emotion = std::make_shared<ParleEmotion>("[示例" + std::to_string(n + 1) + "]",
                                                      "pk" + std::to_string(kFirstGifId + static_cast<long>(n)),
                                                      name + "_cover", name, "", ParleEmotionStyle::Gif);
        emotionDic_[emotion->emotionId] = emotion;
        gifs.push_back(std::move(emotion));
    }
    // The package's tab uses the cover of the first picture.
    auto gifPackage = std::make_shared<ParleEmotionManager>(ParleEmotionStyle::Gif, 2, 4, std::move(gifs),
                                                            ui::Image::imageNamed("icon_002_cover"));
    return std::vector<std::shared_ptr<ParleEmotionManager>>{emojiPackage, gifPackage};
}

std::optional<bool> ChatViewController::isEmotionMessageFormessageViewController(
    ParleMessageViewController&, const std::shared_ptr<IMessageModel>& model) {
    auto ext = extOf(model);
    // The key's value is never read, so any value, including false, marks the row as a big
    // emotion.
    return ext && ext->count(kIsBigExpressionKey) > 0;
}

std::shared_ptr<ParleEmotion> ChatViewController::emotionURLFormessageViewController(
    ParleMessageViewController&, const std::shared_ptr<IMessageModel>& model) {
    // A peer's id that is not text names no emotion: it must never become an image name.
    std::string emotionId;
    if (auto ext = extOf(model)) {
        auto found = ext->find(kExpressionIdKey);
        // Only a text id is taken. Any other value leaves the id empty.
        if (found != ext->end() && found->second.asString()) emotionId = *found->second.asString();
    }
    // An empty id is never looked up, even if the dictionary were to hold one.
    if (auto known = emotionDic_.find(emotionId); !emotionId.empty() && known != emotionDic_.end())
        return known->second;
    // An unknown or empty id still gets an emotion: a Gif with that id and empty names.
    return std::make_shared<ParleEmotion>("", emotionId, "", "", "", ParleEmotionStyle::Gif);
}

std::optional<fnd::Dictionary> ChatViewController::emotionExtFormessageViewController(ParleMessageViewController&,
                                                                                      const ParleEmotion& emotion) {
    // Sent big emotions carry both keys, so the two readers above recognise them when they come
    // back.
    return fnd::Dictionary{{kExpressionIdKey, emotion.emotionId}, {kIsBigExpressionKey, true}};
}

// ---- Message menu

ui::MenuItem ChatViewController::makeMenuItem(const std::string& key, const std::string& selector,
                                              void (ChatViewController::*action)()) {
    // The item holds the room weakly. Choosing it after the room is freed does nothing.
    std::weak_ptr<ChatViewController> weak = sharedSelf<ChatViewController>();
    return ui::MenuItem{appText(key), selector, [weak, action] {
                            if (auto self = weak.lock()) ((*self).*action)();
                        }};
}

void ChatViewController::showMenuViewController(const std::shared_ptr<ui::View>& showInView, ui::IndexPath,
                                                long messageType) {
    // Delete appears in every menu. Type 1 (text) adds copy and forward, type 2 (image) adds
    // forward, and any other type gets delete alone.
    auto deleteItem = makeMenuItem("delete", "deleteMenuAction:", &ChatViewController::deleteMenuAction);
    auto transpondItem = makeMenuItem("transpond", "transpondMenuAction:", &ChatViewController::transpondMenuAction);
    switch (messageType) {
        case 1:
            presentMenu({makeMenuItem("copy", "copyMenuAction:", &ChatViewController::copyMenuAction), deleteItem,
                         transpondItem},
                        showInView);
            break;
        case 2: presentMenu({deleteItem, transpondItem}, showInView); break;
        default: presentMenu({deleteItem}, showInView); break;
    }
}

// Copy and delete are the screen's own: they act on the message the menu was opened for.
void ChatViewController::transpondMenuAction() { setMenuIndexPath(std::nullopt); }

// ---- Clearing the chat

void ChatViewController::deleteAllMessages(const fnd::Notification& notification) {
    // An empty chat shows the hint and returns before the notification's object is checked.
    if (dataArray().empty()) return HUD::showHint(*this, appText("message.noMessage"));
    auto chatter = std::dynamic_pointer_cast<fnd::ValueObject>(notification.object);
    const std::string* name = chatter ? chatter->value().asString() : nullptr;
    // Only a string object equal to this chatter clears the chat, and never in a one-to-one room.
    // That room clears through the delete item's confirmation instead.
    if (!name || *name != conversationChatter() || conversationType() == im::ImConversationType::Chat) return;
    clearChat();
    HUD::showHint(*this, appText("message.noMessage"));
}

void ChatViewController::deleteAllMessages(ui::Control&) {
    if (dataArray().empty()) return HUD::showHint(*this, appText("message.noMessage"));
    // The room is the alert's delegate, so clickedButtonAtIndex handles the answer.
    auto alert = std::make_shared<ui::AlertView>(appText("prompt"), appText("sureToDelete"),
                                                 std::weak_ptr<ui::AlertViewDelegate>(sharedSelf<ChatViewController>()),
                                                 appText("cancel"), std::vector<std::string>{appText("ok")});
    alert->show();
}

void ChatViewController::clearChat() {
    // Messages a store could not clear stay, and so do their rows: rows gone
    // from the screen would come back at the next opening.
    if (auto chat = conversation();
        chat && !chat->removeAllMessages() && !chat->loadNumbersOfMessages(1, LLONG_MAX).empty())
        return;
    // The next message starts a time row of its own; the tag belongs to the message queue.
    if (auto queue = messageQueue()) {
        // The tag is reset on the message queue, which owns it, through a weak reference. A room
        // freed in the meantime is skipped.
        queue->async([weak = weakSelf<ChatViewController>()] {
            auto self = weak.lock();
            if (!self) return;
            self->setMessageTimeIntervalTag(-1);
            // The strong reference is moved into a main-queue block, so the room's last release
            // happens on the main thread.
            fnd::dispatch::mainQueue().async([self = std::move(self)] {});  // released on the main thread
        });
    }
    // The source is emptied first, then the rows, then the table reloads, so the table never draws
    // rows that are gone.
    removeAllMessagesFromSource();
    dataArray().clear();
    tableView()->reloadData();
}

// ---- Notifications and IM events

void ChatViewController::exitGroup() {
    auto navigation = navigationController();
    if (!navigation) return;
    // Screens pushed above the room are dropped without animation first. The next line then pops
    // the room itself with animation.
    navigation->popToViewController(sharedSelf<ChatViewController>(), false);
    navigation->popViewControllerAnimated(true);
}

void ChatViewController::insertCallMessage(const fnd::Notification& notification) {
    auto message = std::dynamic_pointer_cast<im::ImMessage>(notification.object);
    // Objects that are not IM messages are ignored.
    if (!message) return;
    // The message is shown at once and then written to the IM store.
    addMessageToDataSource(message);
    im::ImClient::sharedClient().chatManager().insertMessage(message, true);
}

void ChatViewController::handleCallNotification(const fnd::Notification& notification) {
    auto object = std::dynamic_pointer_cast<fnd::ValueObject>(notification.object);
    // A call going out hands over its details; the call screen closing hands over anything else.
    setIsViewDidAppear(!(object && object->value().isDictionary()));
}

void ChatViewController::didLoginFromOtherDevice() {
    auto picker = imagePicker();
    // Video capture is stopped only when the picker's first media type is movie. Photo pickers are
    // left alone.
    if (!picker->mediaTypes().empty() && picker->mediaTypes().front() == media::kUTTypeMovie)
        picker->stopVideoCapture();
}

// Removal from the server is handled the same way as a login elsewhere.
void ChatViewController::didRemovedFromServer() { didLoginFromOtherDevice(); }

// ---- First-use guide

void ChatViewController::initHeadView() {
    const ui::Rect screen = ui::Screen::mainScreen().bounds();
    const double w = screen.width(), h = screen.height();
    // A half-transparent black layer over the whole screen holds the pager.
    titleView_ = std::make_shared<ui::View>(ui::Rect(0, 0, w, h));
    titleView_->setBackgroundColor(ui::Color::blackColor().colorWithAlphaComponent(0.5));

    backMoveView_ = std::make_shared<ui::ScrollView>(ui::Rect(0, 0, w, h));
    backMoveView_->setBounces(true);
    backMoveView_->setShowsHorizontalScrollIndicator(false);
    backMoveView_->setShowsVerticalScrollIndicator(false);
    // Two screen widths with paging give exactly two pages, one picture centred on each.
    backMoveView_->setContentSize({2 * w, h});
    backMoveView_->setPagingEnabled(true);
    titleView_->addSubview(backMoveView_);

    const double pictureW = kGuideWidthRatio * w, pictureH = kGuideHeightRatio * h;
    const double top = (h - pictureH) / 2;
    const ui::Rect first((w - pictureW) / 2, top, pictureW, pictureH);
    const ui::Rect second(w + (w - pictureW) / 2, top, pictureW, pictureH);
    ETUIUtil::drawCustomImgViewInView(backMoveView_, first, std::string("advice_alert01"));
    ETUIUtil::drawCustomImgViewInView(backMoveView_, second, std::string("advice_alert02"));

    auto delegate = ui::Application::sharedApplication().delegate();
    // Without an app delegate or window, the guide is built but never shown.
    if (auto window = delegate ? delegate->window() : nullptr) window->addSubview(titleView_);

    // The buttons capture weak pointers. The window keeps the guide alive, and the room may be
    // gone while it is still on screen.
    std::weak_ptr<ui::ScrollView> pager = backMoveView_;
    std::weak_ptr<ui::View> guide = titleView_;
    auto next = ETUIUtil::drawButtonInView(backMoveView_, first, std::string(),
                                           ETUIUtil::TargetAction(nullptr, [pager](ui::Control&) {
                                               pageGuide(pager.lock());
                                           }));
    auto close = ETUIUtil::drawButtonInView(backMoveView_, second, std::string(),
                                            ETUIUtil::TargetAction(nullptr, [guide](ui::Control&) {
                                                closeGuide(guide.lock());
                                            }));
    // Clear buttons sit over the pictures, so a tap on a picture pages or closes the guide.
    next->setBackgroundColor(ui::Color::clearColor());
    close->setBackgroundColor(ui::Color::clearColor());

    auto mode = ui::Screen::mainScreen().currentModeSize();
    // When the mode size is unknown, the buttons keep covering the full pictures.
    if (!mode) return;
    for (const auto& tops : kGuideButtonTops) {
        if (mode->width != tops.width || mode->height != tops.height) continue;
        ui::Rect f = next->frame();
        // For the 640 by 1136 mode with bounds height 568, the first button's top moves to 378 and
        // the second's to 372.
        f.origin.y = h - tops.first;
        next->setFrame(f);
        f = close->frame();
        f.origin.y = h - tops.second;
        close->setFrame(f);
        // Only the first matching row is applied.
        break;
    }
}

// The room's own actions do what the guide's two buttons do.
void ChatViewController::nextTitle() { pageGuide(backMoveView_); }

void ChatViewController::closeTitle() { closeGuide(titleView_); }

}  // namespace dravo
