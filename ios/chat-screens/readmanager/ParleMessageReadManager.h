#pragma once
// The one place through which the conversation screen opens pictures full
// screen and switches voice messages between playing and stopped. It holds the
// voice message that is playing, and marks a voice message played in its
// stored ext the first time it plays, so the unplayed mark stays gone after a
// restart. Main thread only.
#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "foundation/Object.h"
#include "foundation/URL.h"
#include "ui/PhotoBrowser.h"

namespace ui {
class AlertView;
class Image;
class NavigationController;
class Window;
}  // namespace ui

namespace dravo {

class IMessageModel;

class ParleMessageReadManager : public fnd::Object, public ui::PhotoBrowserDelegate {
public:
    // One element of a picture list: a picture, or the URL of one.
    using BrowserImage = std::variant<std::shared_ptr<ui::Image>, fnd::URL>;
    // (the model that was held, the model now playing or nothing)
    using UpdateViewCompletion =
        std::function<void(const std::shared_ptr<IMessageModel>& previous, const std::shared_ptr<IMessageModel>& current)>;

    static ParleMessageReadManager& defaultManager();

    std::string className() const override { return "ParleMessageReadManager"; }

    // Presents the browser over the key window's root controller. An empty list
    // shows the photos of the last showing again; a missing picture is skipped.
    void showBrowserWithImages(const std::vector<BrowserImage>& imageArray);

    // True when the caller should start playing the model's voice file. A model
    // that is not a voice message changes nothing and gets no completion call.
    bool prepareMessageAudioModel(const std::shared_ptr<IMessageModel>& messageModel,
                                  const UpdateViewCompletion& updateCompletion);
    // Lets go of the held voice model (playback is not touched): that model if
    // it was marked playing, else nothing.
    std::shared_ptr<IMessageModel> stopMessageAudioModel();

    // --- ui::PhotoBrowserDelegate
    unsigned long numberOfPhotosInPhotoBrowser(ui::PhotoBrowser& browser) override;
    std::shared_ptr<ui::PhotoBrowserPhoto> photoAtIndex(ui::PhotoBrowser& browser, unsigned long index) override;

    // --- Properties, made on first use and kept for the whole run.
    std::shared_ptr<ui::PhotoBrowser> photoBrowser();
    // Each fetch makes the browser reload its photos.
    std::shared_ptr<ui::NavigationController> photoNavigationController();
    const std::vector<std::shared_ptr<ui::PhotoBrowserPhoto>>& photos() const { return photos_; }
    std::shared_ptr<ui::Window> keyWindow();
    std::shared_ptr<IMessageModel> audioMessageModel() const { return audioMessageModel_; }
    void setAudioMessageModel(std::shared_ptr<IMessageModel> model) { audioMessageModel_ = std::move(model); }
    // Part of the manager's interface; nothing sets or reads them.
    std::function<void()> finishBlock;
    std::shared_ptr<ui::AlertView> textAlertView;

private:
    std::shared_ptr<ui::PhotoBrowser> photoBrowser_;
    std::shared_ptr<ui::NavigationController> photoNavigationController_;
    std::vector<std::shared_ptr<ui::PhotoBrowserPhoto>> photos_;
    std::shared_ptr<ui::Window> keyWindow_;
    std::shared_ptr<IMessageModel> audioMessageModel_;
};

}  // namespace dravo
