#pragma once
// The movie player screen (MPMoviePlayerViewController) and its player
// (MPMoviePlayerController). Nothing is decoded: the player records its
// content URL, source type and playback state, which is what the app sets and
// a user would see.
#include <memory>
#include <string>

#include "foundation/URL.h"
#include "ui/ViewController.h"

namespace media {

enum class MovieSourceType { Unknown = 0, File = 1, Streaming = 2 };
enum class MoviePlaybackState { Stopped = 0, Playing = 1, Paused = 2, Interrupted = 3 };

class MoviePlayerController {
public:
    explicit MoviePlayerController(fnd::URL contentURL) : contentURL_(std::move(contentURL)) {}
    const fnd::URL& contentURL() const { return contentURL_; }
    MovieSourceType movieSourceType() const { return sourceType_; }
    void setMovieSourceType(MovieSourceType t) { sourceType_ = t; }
    void prepareToPlay() { prepared_ = true; }
    bool isPreparedToPlay() const { return prepared_; }
    void play() {
        prepared_ = true;
        state_ = MoviePlaybackState::Playing;
    }
    void pause() {
        if (state_ == MoviePlaybackState::Playing) state_ = MoviePlaybackState::Paused;
    }
    void stop() { state_ = MoviePlaybackState::Stopped; }
    MoviePlaybackState playbackState() const { return state_; }

private:
    fnd::URL contentURL_;
    MovieSourceType sourceType_ = MovieSourceType::Unknown;
    bool prepared_ = false;
    MoviePlaybackState state_ = MoviePlaybackState::Stopped;
};

class MoviePlayerViewController : public ui::ViewController {
public:
    UI_CLASS("MPMoviePlayerViewController", ui::ViewController)

    explicit MoviePlayerViewController(const fnd::URL& contentURL)
        : player_(std::make_shared<MoviePlayerController>(contentURL)) {}
    std::shared_ptr<MoviePlayerController> moviePlayer() const { return player_; }

    // Shown: the movie plays; gone: it stops.
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    std::shared_ptr<MoviePlayerController> player_;
};

// The presenting controller's movie player calls (a category on the controller).
namespace MediaPlayer {
void presentMoviePlayerViewControllerAnimated(ui::ViewController& presenter,
                                              const std::shared_ptr<MoviePlayerViewController>& player);
void dismissMoviePlayerViewControllerAnimated(ui::ViewController& presenter);
}  // namespace MediaPlayer

}  // namespace media
