/*
 * Simulates playback of WAV files against the clock. create reads the declared and available data
 * lengths, and play records a start time and schedules a main-queue task for the moment playback
 * would end. reachEnd then tells the delegate whether the file finished or ran out of data early.
 */
#include "media/AudioPlayer.h"

#include <algorithm>

#include "foundation/Paths.h"
#include "media/AudioRecorder.h"
#include "media/WavFile.h"

namespace media {

namespace {
constexpr long kUnsupportedFileType = 0x7479703f;  // 'typ?'
constexpr long kFileNotFound = -43;
constexpr long kDataTruncated = 0x21646174;// '!dat'
}  // namespace

std::shared_ptr<AudioPlayer> AudioPlayer::create(const fnd::URL& url, fnd::Error* error) {
    if (!url.isFileURL() || !fnd::files::exists(url.path())) {
        if (error) *error = fnd::Error(OSStatusErrorDomain, kFileNotFound);
        return nullptr;
    }
    auto info = wav::read(url.path());
    if (!info) {
        if (error) *error = fnd::Error(OSStatusErrorDomain, kUnsupportedFileType);
        return nullptr;
    }
    // The declared data length gives the duration and the data actually present gives the playable
    // time, so a truncated file has playable shorter than duration.
    return std::make_shared<AudioPlayer>(url, info->durationOf(info->declaredDataBytes),
                                         info->durationOf(info->availableDataBytes));
}

AudioPlayer::AudioPlayer(const fnd::URL& url, double duration, double playable)
    : url_(url), duration_(duration), playable_(playable) {}

AudioPlayer::~AudioPlayer() {
    if (endTask_) fnd::dispatch::detail::cancel(fnd::dispatch::mainQueue(), endTask_);
}

bool AudioPlayer::prepareToPlay() {
    prepared_ = true;
    return true;
}

double AudioPlayer::currentTime() const {
    if (!playing_) return position_;
    // While playing, the position is the time since startedAt_, never beyond the playable length.
    return std::clamp(fnd::Clock::now() - startedAt_, 0.0, playable_);
}

bool AudioPlayer::play() {
    if (playing_) return true;
    prepared_ = true;
    // Only a fully played, untruncated file rewinds; a truncated file stopped at its end stays
    // there, so playing it again ends at once.
    if (position_ >= playable_ && playable_ >= duration_) position_ = 0;  // a finished file starts again
    playing_ = true;
    // Backdating the start keeps the position continuous: at position 3 and clock 100, startedAt_
    // is 97 and the end task runs at 97 + playable.
    startedAt_ = fnd::Clock::now() - position_;
    std::weak_ptr<AudioPlayer> weak = sharedSelf<AudioPlayer>();
    endTask_ = fnd::dispatch::detail::at(fnd::dispatch::mainQueue(), startedAt_ + playable_, [weak] {
        if (auto self = weak.lock()) self->reachEnd();
    });
    return true;
}

void AudioPlayer::stop() {
    if (!playing_) return;
    position_ = currentTime();
    playing_ = false;
    if (endTask_) fnd::dispatch::detail::cancel(fnd::dispatch::mainQueue(), endTask_);
    endTask_ = 0;
}

void AudioPlayer::reachEnd() {
    endTask_ = 0;
    if (!playing_) return;
    playing_ = false;
    bool truncated = playable_ < duration_;
    // A truncated file stays where the data ran out and reports a decode error instead of
    // finishing.
    position_ = truncated ? playable_ : 0;
    auto keep = sharedSelf<AudioPlayer>();  // the delegate may drop its player
    if (auto d = delegate_.lock()) {
        if (truncated)
            d->audioPlayerDecodeErrorDidOccur(*this, fnd::Error(OSStatusErrorDomain, kDataTruncated));
        else
            d->audioPlayerDidFinishPlaying(*this, true);
    }
}

}  // namespace media
