/*
 * Backs the shared manager. The browser, its navigation controller and the key window are made on
 * first use and then kept. showBrowserWithImages fills photos_ and presents the browser, and the
 * manager answers the browser's count and photo requests from photos_. Voice playback is a toggle
 * on each model's playing flag: prepareMessageAudioModel starts or stops one model and swaps the
 * held one, and stopMessageAudioModel lets the held one go.
 */
#include "chat-screens/readmanager/ParleMessageReadManager.h"

#include "chat-kit/device/PKCDDeviceManager.h"
#include "chat-kit/models/IMessageModel.h"
#include "foundation/Singletons.h"
#include "foundation/Value.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Image.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace dravo {

namespace {

constexpr const char* kIsPlayedKey = "isPlayed";

bool isVoice(const IMessageModel& model) { return model.bodyType() == static_cast<long>(im::ImMessageBodyType::Voice); }

// Records in the stored copy of the message that it has been played; an ext
// that already says so is left alone.
void markPlayedInStore(im::ImMessage& message) {
    // A message with no ext gets a new dictionary holding only this key.
    fnd::Dictionary ext = message.ext().value_or(fnd::Dictionary());
    // An ext that is already true skips both setExt and the database write.
    if (auto it = ext.find(kIsPlayedKey); it != ext.end() && it->second.boolValue()) return;
    ext[kIsPlayedKey] = fnd::Value(true);
    message.setExt(std::move(ext));
    message.updateMessageExtToDB();
}

}  // namespace

ParleMessageReadManager& ParleMessageReadManager::defaultManager() {
    static fnd::Shared<ParleMessageReadManager> instance;
    return instance.get();
}

std::shared_ptr<ui::PhotoBrowser> ParleMessageReadManager::photoBrowser() {
    if (!photoBrowser_) {
        photoBrowser_ = std::make_shared<ui::PhotoBrowser>(weakSelf<ParleMessageReadManager>());
        photoBrowser_->displayActionButton = true;
        photoBrowser_->displayNavArrows = true;
        photoBrowser_->displaySelectionButtons = false;
        photoBrowser_->alwaysShowControls = false;
        photoBrowser_->wantsFullScreenLayout = true;
        photoBrowser_->zoomPhotosToFill = true;
        photoBrowser_->enableGrid = false;
        photoBrowser_->startOnGrid = false;
        photoBrowser_->setCurrentPhotoIndex(0);
    }
    return photoBrowser_;
}

std::shared_ptr<ui::NavigationController> ParleMessageReadManager::photoNavigationController() {
    if (!photoNavigationController_) {
        photoNavigationController_ = std::make_shared<ui::NavigationController>(photoBrowser());
        photoNavigationController_->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    }
    // The browser reloads on every fetch, the first included, so it asks again for the current
    // photos_.
    photoBrowser()->reloadData();
    return photoNavigationController_;
}

std::shared_ptr<ui::Window> ParleMessageReadManager::keyWindow() {
    // The window is looked up once and kept, so a key window that changes later is not followed.
    if (!keyWindow_) keyWindow_ = ui::Application::sharedApplication().keyWindow();
    return keyWindow_;
}

void ParleMessageReadManager::showBrowserWithImages(const std::vector<BrowserImage>& imageArray) {
    // An empty list keeps photos_ from the last call, so the browser shows those photos again.
    if (!imageArray.empty()) {
        std::vector<std::shared_ptr<ui::PhotoBrowserPhoto>> photos;
        for (const auto& element : imageArray) {
            std::shared_ptr<ui::PhotoBrowserPhoto> photo;
            if (auto image = std::get_if<std::shared_ptr<ui::Image>>(&element))
                photo = ui::PhotoBrowserPhoto::photoWithImage(*image);
            else
                photo = ui::PhotoBrowserPhoto::photoWithURL(std::get<fnd::URL>(element));
            // A null photo is left out, so [image, failed, URL] gives two photos, with the URL at
            // index 1.
            if (photo) photos.push_back(std::move(photo));
        }
        photos_ = std::move(photos);
    }
    auto navigation = photoNavigationController();
    auto window = keyWindow();
    // Nothing is presented without a key window or a root controller, but photos_ has already been
    // replaced.
    if (auto root = window ? window->rootViewController() : nullptr) root->presentViewController(navigation, true);
}

bool ParleMessageReadManager::prepareMessageAudioModel(const std::shared_ptr<IMessageModel>& messageModel,
                                                       const UpdateViewCompletion& updateCompletion) {
    if (!messageModel || !isVoice(*messageModel)) return false;
    // previous is the model held before this call; the completion gets it first.
    auto previous = audioMessageModel_;
    audioMessageModel_ = messageModel;

    // Stopping depends on the given model's own playing flag. Tapping A twice returns true with
    // (null, A), then false with (A, null), and the held model is cleared.
    if (messageModel->isMediaPlaying()) {
        messageModel->setIsMediaPlaying(false);
        audioMessageModel_ = nullptr;
        PKCDDeviceManager::sharedInstance().stopPlaying();
        if (updateCompletion) updateCompletion(previous, nullptr);
        return false;
    }

    messageModel->setIsMediaPlaying(true);
    // The held model may be this one (its row was rebuilt or reset while it
    // played); it is the one starting now, so it stays marked playing.
    if (previous && previous != messageModel) previous->setIsMediaPlaying(false);
    // Only the first play marks the model and its stored message; a model without a message is
    // marked in memory only.
    if (!messageModel->isMediaPlayed()) {
        messageModel->setIsMediaPlayed(true);
        if (auto message = messageModel->message()) markPlayedInStore(*message);
    }
    // Starting B while A plays calls (A, B) after A's flag has been cleared.
    if (updateCompletion) updateCompletion(previous, messageModel);
    return true;
}

std::shared_ptr<IMessageModel> ParleMessageReadManager::stopMessageAudioModel() {
    // A held model that is not a voice message stays held, and nothing is returned.
    if (!audioMessageModel_ || !isVoice(*audioMessageModel_)) return nullptr;
    auto model = std::move(audioMessageModel_);
    audioMessageModel_ = nullptr;
    // The flag is read before clearing: the model comes back only if it was still playing, but the
    // held model is let go either way.
    const bool wasPlaying = model->isMediaPlaying();
    model->setIsMediaPlaying(false);
    return wasPlaying ? model : nullptr;
}

unsigned long ParleMessageReadManager::numberOfPhotosInPhotoBrowser(ui::PhotoBrowser&) { return photos_.size(); }

std::shared_ptr<ui::PhotoBrowserPhoto> ParleMessageReadManager::photoAtIndex(ui::PhotoBrowser&, unsigned long index) {
    // An index past the end gives null instead of reading out of range.
    return index < photos_.size() ? photos_[index] : nullptr;
}

}  // namespace dravo
