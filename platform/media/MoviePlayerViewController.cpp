/*
 * Ties the movie screen's visibility to its player, so appearing starts playback and disappearing
 * stops it; the MediaPlayer helpers present or dismiss that screen, animated, on the given
 * presenter.
 */
#include "media/MoviePlayerViewController.h"

namespace media {

void MoviePlayerViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // play() also marks the player prepared, so no prepareToPlay() call is needed first.
    player_->play();
}

void MoviePlayerViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    player_->stop();
}

namespace MediaPlayer {
void presentMoviePlayerViewControllerAnimated(ui::ViewController& presenter,
                                              const std::shared_ptr<MoviePlayerViewController>& player) {
    presenter.presentViewController(player, true);
}
void dismissMoviePlayerViewControllerAnimated(ui::ViewController& presenter) {
    presenter.dismissViewControllerAnimated(true);
}
}  // namespace MediaPlayer

}  // namespace media
