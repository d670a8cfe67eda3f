// What the conversation screen sends, and the input controls that lead to it:
// the input bar (text, emotions, hold-to-talk), its more panel (photos, the
// camera, a location, calls) and the image picker.
#include <algorithm>
#include <cstdint>
#include <random>
#include <semaphore>

#include "common/store/LoginModel.h"
#include "common/util/ETRegularUtil.h"
#include "common/util/ETUIUtil.h"
#include "common/hud/Wispbox.h"
#include "chat-kit/bundle/ParleKitBundle.h"
#include "chat-kit/emoji/ParleEmoji.h"
#include "chat-kit/emotion/ParleEmotion.h"
#include "chat-kit/emotion/ParleEmotionManager.h"
#include "chat-kit/emotion/ParleFaceView.h"
#include "chat-kit/panels/ParleRecordView.h"
#include "chat-kit/voice/VoiceDeviceErrorCode.h"
#include "chat-screens/categories/HUD.h"
#include "chat-screens/conversation/ParleMessageViewController.h"
#include "chat-screens/conversation/ParleMessageViewControllerDataSource.h"
#include "chat-screens/conversation/ParleMessageViewControllerDelegate.h"
#include "chat-screens/sdk/ParleSDKHelper.h"
#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "foundation/URL.h"
#include "foundation/ValueObject.h"
#include "im/ImConversation.h"
#include "im/ImMessageBody.h"
#include "media/AssetExportSession.h"
#include "media/AudioSession.h"
#include "media/Device.h"
#include "ui/Image.h"
#include "ui/MenuController.h"
#include "ui/NavigationController.h"
#include "ui/TableView.h"

namespace dravo {

namespace {

// The kit's texts of this screen.
constexpr const char* kRecordTooShortText = "media.timeShort";
// Shown when the recording ends with an error other than too short whose domain is empty, or with
// no error but no file path.
constexpr const char* kRecordFailText = "error.recordFail";
constexpr const char* kVideoNotSentText = "media.videoNotSent";
// The first system that asks the user before the app may record.
constexpr const char* kRecordPermissionVersion = "7.0";

// What the delegate hears of the record button.
constexpr int kRecordStart = 0;
// These codes go as the third argument of the delegate's didSelectRecordView; a true answer means
// the delegate took over the overlay for that event.
constexpr int kRecordFinish = 1;
constexpr int kRecordCancel = 2;
constexpr int kRecordDragInside = 3;
constexpr int kRecordDragOutside = 4;

}  // namespace

// ---- Messages

std::optional<fnd::Dictionary> ParleMessageViewController::identityExt() const {
    // Without a login model there is no ext at all; with one, each of the nick and head keys is
    // set only when that field is present, so the result can be an empty dictionary.
    auto login = ETUIUtil::getLoginModel();
    if (!login) return std::nullopt;
    fnd::Dictionary ext;
    if (login->userName) ext[kNickExtKey] = *login->userName;
    if (login->userHead) ext[kHeadExtKey] = *login->userHead;
    return ext;
}

// Only group chats and chat rooms get their own message type; every other conversation type,
// one-to-one included, is sent as a plain chat.
im::ImMessageType ParleMessageViewController::messageTypeFromConversationType(im::ImConversationType type) {
    switch (type) {
        case im::ImConversationType::GroupChat: return im::ImMessageType::GroupChat;
        case im::ImConversationType::ChatRoom: return im::ImMessageType::ChatRoom;
        default: return im::ImMessageType::Chat;
    }
}

std::weak_ptr<im::ImProgressDelegate> ParleMessageViewController::progressDelegateFor(long bodyType) {
    // The data source is asked first, per body type; only when it has no source or gives no answer
    // does the screen itself become the progress delegate.
    if (auto source = dataSource()) {
        if (auto answer = source->progressDelegateForMessageBodyType(*this, bodyType)) return *answer;
    }
    // The screen follows the transfer itself once it takes progress reports.
    return std::dynamic_pointer_cast<im::ImProgressDelegate>(sharedSelf<ParleMessageViewController>());
}

// Only this overload adds the sender's identity; the two-argument one sends its ext exactly as
// given, which didSendText relies on.
void ParleMessageViewController::sendTextMessage(const std::string& text) { sendTextMessage(text, identityExt()); }

void ParleMessageViewController::sendTextMessage(const std::string& text, const std::optional<fnd::Dictionary>& ext) {
    // Without a conversation nothing is sent and no row is added.
    if (!conversation_) return;
    auto message = ParleSDKHelper::sendTextMessage(
        text, conversation_->chatter(), messageTypeFromConversationType(conversation_->conversationType()), false, ext);
    addMessageToDataSource(message);
}

void ParleMessageViewController::sendLocationMessageLatitude(double latitude, double longitude,
                                                             const std::string& address) {
    if (!conversation_) return;
    auto message = ParleSDKHelper::sendLocationMessageWithLatitude(
        latitude, longitude, address, conversation_->chatter(),
        messageTypeFromConversationType(conversation_->conversationType()), false, identityExt());
    addMessageToDataSource(message);
}

void ParleMessageViewController::sendImageMessage(const std::shared_ptr<ui::Image>& image) {
    if (!conversation_) return;
    // The same progress delegate is handed both to the send call and to the data source, so the
    // row and the transfer report to one object.
    const auto progress = progressDelegateFor(static_cast<long>(im::ImMessageBodyType::Image));
    auto message = ParleSDKHelper::sendImageMessageWithImage(
        image, conversation_->chatter(), messageTypeFromConversationType(conversation_->conversationType()), false,
        identityExt(), progress);
    addMessageToDataSource(message, progress);
}

void ParleMessageViewController::sendVoiceMessageWithLocalPath(const std::string& localPath, long duration) {
    if (!conversation_) return;
    // The duration is passed through as the device manager's stop completion reported it.
    const auto progress = progressDelegateFor(static_cast<long>(im::ImMessageBodyType::Voice));
    auto message = ParleSDKHelper::sendVoiceMessageWithLocalPath(
        localPath, duration, conversation_->chatter(),
        messageTypeFromConversationType(conversation_->conversationType()), false, identityExt(), progress);
    addMessageToDataSource(message, progress);
}

void ParleMessageViewController::sendVideoMessageWithURL(const fnd::URL& url) {
    if (!conversation_) return;
    // The URL here is the file that convert2Mp4 produced.
    const auto progress = progressDelegateFor(static_cast<long>(im::ImMessageBodyType::Video));
    auto message = ParleSDKHelper::sendVideoMessageWithURL(
        url, conversation_->chatter(), messageTypeFromConversationType(conversation_->conversationType()), false,
        identityExt(), progress);
    addMessageToDataSource(message, progress);
}

// ---- The input bar

void ParleMessageViewController::adoptChatToolbar() {
    // Only a ParleChatToolbar is adopted; any other toolbar leaves the delegate and the cached
    // panels untouched, which in turn makes setupEmotion and the recording handlers fall back to
    // doing nothing of their own.
    auto bar = std::dynamic_pointer_cast<ParleChatToolbar>(chatToolbar_);
    if (!bar) return;
    // The bar hands the screen on to its more panel.
    bar->setDelegate(std::weak_ptr<PKChatToolbarDelegate>(sharedSelf<ParleMessageViewController>()));
    // These three cached panels are what the rest of the screen reads; setupEmotion needs
    // faceView_ to be set here first, or it returns without loading anything.
    chatBarMoreView_ = bar->moreView();
    faceView_ = bar->faceView();
    recordView_ = bar->recordView();
}

void ParleMessageViewController::endChatToolbarEditing() {
    // The ParleChatToolbar's own endEditing is preferred; with no toolbar at all this does
    // nothing.
    if (auto bar = std::dynamic_pointer_cast<ParleChatToolbar>(chatToolbar_)) bar->endEditing(true);
    else if (chatToolbar_) chatToolbar_->endEditing(true);
}

void ParleMessageViewController::setupEmotion() {
    auto face = std::dynamic_pointer_cast<ParleFaceView>(faceView_);
    if (!face) return;
    auto source = dataSource();
    // A data source answer replaces the default set entirely, even when it holds no packages.
    if (auto packages = source ? source->emotionFormessageViewController(*this) : std::nullopt) {
        face->setEmotionManagers(std::move(*packages));
        return;
    }
    ParleEmotionManager::Emotions emotions;
    // The default package is built from every emoji the kit lists, each emoji standing in for
    // several of the emotion's fields.
    for (const auto& emoji : ParleEmoji::allEmoji())
        emotions.push_back(std::make_shared<ParleEmotion>("", emoji, emoji, emoji, "", ParleEmotionStyle::Default));
    // The tab image is named after the first emotion's id; with no emoji the package is empty and
    // has no tab image.
    auto tab = emotions.empty() ? nullptr : ui::Image::imageNamed(emotions.front()->emotionId);
    face->setEmotionManagers(
        {std::make_shared<ParleEmotionManager>(ParleEmotionStyle::Default, 3, 7, std::move(emotions), tab)});
}

void ParleMessageViewController::chatToolbarDidChangeFrameToHeight(double toHeight) {
    // The animation captures a weak reference so a pending animation does not keep a closed screen
    // alive.
    std::weak_ptr<ParleMessageViewController> weak = sharedSelf<ParleMessageViewController>();
    ui::View::animateWithDuration(kToolbarAnimationDuration, [weak, toHeight] {
        auto self = weak.lock();
        if (!self || !self->tableView()) return;
        ui::Rect frame = self->tableView()->frame();
        frame.origin.y = 0;
        // The table starts at the top and takes the view's height minus the bar's new height and
        // the header area, e.g. a view of 800 with a bar of 50 and a header of 64 gives a table of
        // 686.
        frame.size.height = self->view()->frame().height() - toHeight - kHeaderAreaHeight;
        self->tableView()->setFrame(frame);
    });
    // The scroll is requested right away, not after the animation ends.
    scrollViewToBottom(false);
}

void ParleMessageViewController::inputTextViewWillBeginEditing(ParleTextView&) {
    // The message menu's copy and delete must not show in the text field's own edit menu.
    if (!menuController_) menuController_ = &ui::MenuController::sharedMenuController();
    menuController_->setMenuItems({});
}

PKAnswer ParleMessageViewController::didSendText(const std::string& text) {
    // Text that ETRegularUtil counts as empty is dropped silently, yet the bar is still told the
    // text was handled.
    if (!ETRegularUtil::isEmptyString(text)) sendTextMessage(text);
    return PKAnswered;
}

PKAnswer ParleMessageViewController::didSendText(const std::string& text, const fnd::Dictionary& ext) {
    auto chosen = ext.find(ParleChatToolbar::kEmotionExtKey);
    // A missing key, a null object or an object that is not a ParleEmotion all take the plain text
    // path below.
    auto emotion = chosen == ext.end() ? nullptr : std::dynamic_pointer_cast<ParleEmotion>(chosen->second.asObject());
    if (!emotion) {
        // The bar's own key is never sent, even holding something else than an emotion.
        fnd::Dictionary rest = ext;
        rest.erase(ParleChatToolbar::kEmotionExtKey);
        // This path adds no sender identity: only the remaining ext keys travel with the text.
        if (!ETRegularUtil::isEmptyString(text)) sendTextMessage(text, rest);
        return PKAnswered;
    }
    fnd::Dictionary sent;
    auto source = dataSource();
    if (auto given = source ? source->emotionExtFormessageViewController(*this, *emotion) : std::nullopt) {
        sent = std::move(*given);
        // For example, a given ext holding both keys plus other entries is rebuilt from the
        // identity and those two keys alone, so its other entries are dropped; a given ext missing
        // either key goes out unchanged.
        const fnd::Value id = fnd::Value(sent)[kExpressionIdExtKey];
        const fnd::Value big = fnd::Value(sent)[kBigExpressionExtKey];
        // Only a complete emotion ext takes the sender's identity; another goes as given.
        if (!id.isNil() && !big.isNil()) {
            sent = identityExt().value_or(fnd::Dictionary{});
            sent[kExpressionIdExtKey] = id;
            sent[kBigExpressionExtKey] = big;
        }
    } else {
        // Without a data source answer the ext is just the emotion id and the big-expression flag,
        // with no sender identity.
        sent = {{kExpressionIdExtKey, emotion->emotionId}, {kBigExpressionExtKey, true}};
    }
    // The emotion's title is sent as the message text; the text the bar passed in is not used on
    // this path.
    sendTextMessage(emotion->emotionTitle, sent);
    return PKAnswered;
}

// ---- Recording

std::string ParleMessageViewController::recordFileName() {
    // The clock's seconds are cut to 32 bits and a random number from 0 to 99999 is appended
    // without padding, so seconds 42 and number 7 give "427".
    const auto seconds = static_cast<std::int32_t>(static_cast<long long>(fnd::Clock::now()));
    std::random_device random;
    const std::uint32_t number = static_cast<std::uint32_t>(random()) % 100000;
    return std::to_string(seconds) + std::to_string(number);
}

bool ParleMessageViewController::canRecord() {
    auto& session = media::AudioSession::sharedInstance();
    // A system older than kRecordPermissionVersion, or a session that cannot ask, is allowed to
    // record without a prompt.
    if (media::compareVersions(media::Device::currentDevice().systemVersion(), kRecordPermissionVersion) < 0 ||
        !session.respondsToRequestRecordPermission())
        return true;
    // Undecided, the prompt shows and its answer comes later: no recording until the user agreed.
    auto granted = std::make_shared<bool>(false);
    session.requestRecordPermission([granted](bool answer) { *granted = answer; });
    return *granted;
}

void ParleMessageViewController::didStartRecordingVoiceAction(const std::shared_ptr<ui::View>& recordView) {
    auto overlay = std::dynamic_pointer_cast<ParleRecordView>(recordView);
    auto d = delegate();
    // The delegate gets the first say; only when it declines, or when either the delegate or the
    // overlay is missing, does the screen's own record view show the touch-down state.
    if (!(d && overlay && d->didSelectRecordView(*this, *overlay, kRecordStart))) {
        if (auto own = std::dynamic_pointer_cast<ParleRecordView>(recordView_)) own->recordButtonTouchDown();
    }
    // The delegate's answer only decides who updates the overlay; the permission check and the
    // recording itself follow either way.
    if (!canRecord()) return;
    if (recordView) {
        // The overlay passed in is centred in the screen's view and put above everything else.
        recordView->setCenter(view()->bounds().center());
        view()->addSubview(recordView);
        view()->bringSubviewToFront(recordView);
    }
    // Each recording gets a fresh name from recordFileName.
    PKCDDeviceManager::sharedInstance().asyncStartRecordingWithFileName(recordFileName(), {});
}

void ParleMessageViewController::didCancelRecordingVoiceAction(const std::shared_ptr<ui::View>& recordView) {
    // The recording is cancelled before the delegate is asked, so it stops even when the delegate
    // takes over the overlay.
    PKCDDeviceManager::sharedInstance().cancelCurrentRecording();
    auto overlay = std::dynamic_pointer_cast<ParleRecordView>(recordView);
    auto d = delegate();
    if (d && overlay && d->didSelectRecordView(*this, *overlay, kRecordCancel)) return;
    if (auto own = std::dynamic_pointer_cast<ParleRecordView>(recordView_)) own->recordButtonTouchUpOutside();
    // The screen removes its own cached record view, not the view passed in.
    if (recordView_) recordView_->removeFromSuperview();
}

void ParleMessageViewController::didFinishRecoingVoiceAction(const std::shared_ptr<ui::View>& recordView) {
    auto overlay = std::dynamic_pointer_cast<ParleRecordView>(recordView);
    auto d = delegate();
    // As in the start handler, the screen's own overlay is updated and removed only when the
    // delegate does not take the event.
    if (!(d && overlay && d->didSelectRecordView(*this, *overlay, kRecordFinish))) {
        if (auto own = std::dynamic_pointer_cast<ParleRecordView>(recordView_)) own->recordButtonTouchUpInside();
        if (recordView_) recordView_->removeFromSuperview();
    }
    std::weak_ptr<ParleMessageViewController> weak = sharedSelf<ParleMessageViewController>();
    // Stopping happens whatever the delegate answered; the result arrives later in the completion.
    PKCDDeviceManager::sharedInstance().asyncStopRecordingWithCompletion(
        [weak](const std::optional<std::string>& recordPath, long duration, const std::optional<fnd::Error>& error) {
            // The completion holds the screen weakly, so a screen closed meanwhile neither sends
            // nor shows a hint.
            auto self = weak.lock();
            if (!self) return;
            if (error || !recordPath) {
                // Too short is what holding longer mends; any other failure is
                // told in the device's own words (a recording that could not be
                // converted is "record failed", not "too short").
                const bool tooShort = error && error->code == static_cast<long>(VoiceDeviceErrorCode::RecordTooShort);
                // Traced: a too-short error shows the too-short text; another error shows its
                // domain, or the fail text when that domain is empty; no error but no path shows
                // the fail text.
                std::string text = tooShort || !error ? std::string() : error->domain;
                if (text.empty()) text = ParleKitBundle::localizedString(tooShort ? kRecordTooShortText : kRecordFailText);
                HUD::showHudInView(*self, self->view(), text);
                // The hint is hidden again after kRecordHintDuration.
                if (auto hud = HUD::HUD(*self)) hud->hide(true, kRecordHintDuration);
                return;
            }
            // Only a successful stop with a path sends a voice message.
            self->sendVoiceMessageWithLocalPath(*recordPath, duration);
        });
}

void ParleMessageViewController::didDragInsideAction(const std::shared_ptr<ui::View>& recordView) {
    auto overlay = std::dynamic_pointer_cast<ParleRecordView>(recordView);
    auto d = delegate();
    // Dragging only changes what the overlay shows; the recording goes on until finish or cancel.
    if (d && overlay && d->didSelectRecordView(*this, *overlay, kRecordDragInside)) return;
    if (auto own = std::dynamic_pointer_cast<ParleRecordView>(recordView_)) own->recordButtonDragInside();
}

void ParleMessageViewController::didDragOutsideAction(const std::shared_ptr<ui::View>& recordView) {
    auto overlay = std::dynamic_pointer_cast<ParleRecordView>(recordView);
    auto d = delegate();
    if (d && overlay && d->didSelectRecordView(*this, *overlay, kRecordDragOutside)) return;
    if (auto own = std::dynamic_pointer_cast<ParleRecordView>(recordView_)) own->recordButtonDragOutside();
}

// ---- The more panel

void ParleMessageViewController::moreViewPhotoAction(ParleChatBarMoreView&) {
    // The photo library offers images only, so picks from it always take the image branch of
    // didFinishPickingMediaWithInfo.
    presentImagePicker(media::ImagePickerControllerSourceType::PhotoLibrary, {media::kUTTypeImage});
}

void ParleMessageViewController::moreViewTakePicAction(ParleChatBarMoreView&) {
    // The camera offers movies too, so it is the action that can lead to the movie branch and to
    // convert2Mp4.
    presentImagePicker(media::ImagePickerControllerSourceType::Camera, {media::kUTTypeImage, media::kUTTypeMovie});
}

void ParleMessageViewController::moreViewLocationAction(ParleChatBarMoreView&) {
    endChatToolbarEditing();
    // The location screen calls back into sendLocationLatitude; without a navigation controller it
    // is made but never shown.
    auto location = std::make_shared<ParleLocationViewController>();
    location->setDelegate(std::weak_ptr<PKLocationViewDelegate>(sharedSelf<ParleMessageViewController>()));
    if (auto navi = navigationController()) navi->pushViewController(location, true);
}

void ParleMessageViewController::moreViewAudioCallAction(ParleChatBarMoreView&) {
    // Editing ends even when there is no conversation and so nothing is posted.
    endChatToolbarEditing();
    if (!conversation_) return;
    fnd::NotificationCenter::defaultCenter().post(
        kCallOutWithChatterNotification,
        fnd::ValueObject::with(fnd::Dictionary{{"chatter", conversation_->chatter()}, {"type", 0}}));
}

void ParleMessageViewController::moreViewVideoCallAction(ParleChatBarMoreView&) {
    endChatToolbarEditing();
    if (!conversation_) return;
    fnd::NotificationCenter::defaultCenter().post(
        kCallOutWithChatterNotification,
        fnd::ValueObject::with(fnd::Dictionary{{"chatter", conversation_->chatter()}, {"type", 1}}));
}

void ParleMessageViewController::didItemInMoreViewAtIndex(ParleChatBarMoreView& moreView, long index) {
    // The index is forwarded unchanged; without a delegate the tap does nothing.
    if (auto d = delegate()) d->didSelectMoreView(*this, moreView, index);
}

void ParleMessageViewController::sendLocationLatitude(double latitude, double longitude,
                                                      const std::optional<std::string>& address) {
    // A missing address is sent as an empty string.
    sendLocationMessageLatitude(latitude, longitude, address.value_or(""));
}

// ---- The image picker

std::shared_ptr<media::ImagePickerController> ParleMessageViewController::imagePicker() {
    // The picker is made once and then reused; its delegate is set only here, while source and
    // media types are set again on each presentation.
    if (!imagePicker_) {
        imagePicker_ = std::make_shared<media::ImagePickerController>();
        imagePicker_->setModalPresentationStyle(media::ModalPresentationStyle::OverFullScreen);
        imagePicker_->setDelegate(
            std::weak_ptr<media::ImagePickerControllerDelegate>(sharedSelf<ParleMessageViewController>()));
    }
    return imagePicker_;
}

void ParleMessageViewController::presentImagePicker(media::ImagePickerControllerSourceType source,
                                                    std::vector<std::string> mediaTypes) {
    endChatToolbarEditing();
    auto picker = imagePicker();
    picker->setSourceType(source);
    picker->setMediaTypes(std::move(mediaTypes));
    // Presenting is paired with closeImagePicker, which restores both flags set below; a path that
    // skipped closing would leave them off.
    presentViewController(picker, true);
    // No read acks while the user is in the picker.
    setIsViewDidAppear(false);
    ParleSDKHelper::shareHelper().setIsShowingimagePicker(true);
}

void ParleMessageViewController::closeImagePicker(ui::ViewController& picker) {
    // The controller passed in is dismissed, then the two flags are restored.
    picker.dismissViewControllerAnimated(true);
    setIsViewDidAppear(true);
    ParleSDKHelper::shareHelper().setIsShowingimagePicker(false);
}

void ParleMessageViewController::didFinishPickingMediaWithInfo(media::ImagePickerController& picker,
                                                               const fnd::Dictionary& info) {
    const fnd::Value details(info);
    // Only an exact match with the movie type takes the movie branch; every other pick is treated
    // as an image.
    if (details[media::ImagePickerControllerMediaType].stringValue() == media::kUTTypeMovie) {
        auto picked = fnd::URL::URLWithString(details[media::ImagePickerControllerMediaURL].stringValue());
        // The conversion blocks this call until the export ends.
        auto mp4 = picked ? convert2Mp4(*picked) : std::nullopt;
        // The picked movie goes once converted, unless it is itself the file to send.
        if (picked && (!mp4 || mp4->path() != picked->path()) && fnd::files::exists(picked->path()))
            fnd::files::remove(picked->path());
        if (mp4) sendVideoMessageWithURL(*mp4);
        else HUD::showHint(*this, ParleKitBundle::localizedString(kVideoNotSentText));
    } else {
        // The original image is cast from the info entry and passed on as the cast gives it.
        sendImageMessage(std::dynamic_pointer_cast<ui::Image>(details[media::ImagePickerControllerOriginalImage].asObject()));
    }
    // The picker closes after either branch, once the message was handed to the SDK or the hint
    // was shown.
    closeImagePicker(picker);
}

void ParleMessageViewController::imagePickerControllerDidCancel(media::ImagePickerController&) {
    // The cached picker is closed, not the controller passed in.
    if (imagePicker_) closeImagePicker(*imagePicker_);
}

std::optional<fnd::URL> ParleMessageViewController::convert2Mp4(const fnd::URL& movieURL) {
    auto asset = std::make_shared<media::URLAsset>(movieURL);
    const auto presets = media::AssetExportSession::exportPresetsCompatibleWithAsset(*asset);
    // Without the highest-quality preset among the compatible ones, no export is tried.
    if (std::find(presets.begin(), presets.end(), media::AVAssetExportPresetHighestQuality) == presets.end())
        return std::nullopt;
    // The output sits beside the movie with its extension replaced, e.g. "/tmp/clip.MOV" becomes
    // "/tmp/clip.mp4".
    const fnd::URL mp4 = fnd::URL::fileURLWithPath(fnd::paths::deletingPathExtension(movieURL.path()) + ".mp4");
    auto session = std::make_shared<media::AssetExportSession>(asset, media::AVAssetExportPresetHighestQuality);
    session->setOutputURL(mp4);
    session->setOutputFileType(media::AVFileTypeMPEG4);
    session->setShouldOptimizeForNetworkUse(true);
    // The export reports from its own thread, so waiting here cannot keep it from ending.
    auto done = std::make_shared<std::binary_semaphore>(0);
    session->exportAsynchronouslyWithCompletionHandler([done] { done->release(); });
    // The calling thread waits here until the completion handler releases the semaphore.
    done->acquire();
    // A failed export may have left no file, or another one that was already there.
    if (session->status() != media::AssetExportSessionStatus::Completed) return std::nullopt;
    // A URL is returned only after the session reports Completed.
    return mp4;
}

}  // namespace dravo
