#pragma once
// The audio player (AVAudioPlayer) for 16-bit linear PCM WAV files. There is
// no loudspeaker: playing takes the file's length on the clock, then the
// delegate hears the end on the main queue. A file whose data chunk promises
// more samples than it holds plays what is there and then reports a decoding
// error instead of the end.
//
// Like the phone's, a player does not keep itself alive: whoever plays it
// holds it, and a player that is gone reports nothing.
#include <memory>
#include <optional>
#include <string>

#include "foundation/Dispatch.h"
#include "foundation/Error.h"
#include "foundation/Object.h"
#include "foundation/URL.h"

namespace media {

class AudioPlayer;

class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlaying(AudioPlayer&, bool successfully) { (void)successfully; }
    virtual void audioPlayerDecodeErrorDidOccur(AudioPlayer&, const fnd::Error&) {}
};

class AudioPlayer : public fnd::Object {
public:
    std::string className() const override { return "AVAudioPlayer"; }

    // Nothing (and the error) for a missing file or one that is not a PCM WAV.
    static std::shared_ptr<AudioPlayer> create(const fnd::URL& url, fnd::Error* error = nullptr);
    ~AudioPlayer() override;

    bool prepareToPlay();
    // Plays from the current time; true when playing.
    bool play();
    // Stops without a report to the delegate; the current time stays.
    void stop();
    bool isPlaying() const { return playing_; }
    double duration() const { return duration_; }
    double currentTime() const;
    const fnd::URL& url() const { return url_; }

    void setDelegate(std::weak_ptr<AudioPlayerDelegate> d) { delegate_ = std::move(d); }

    AudioPlayer(const fnd::URL& url, double duration, double playable);

private:
    void reachEnd();

    fnd::URL url_;
    double duration_;
    double playable_;  // seconds of samples the file really holds
    bool prepared_ = false;
    bool playing_ = false;
    double position_ = 0;   // when not playing
    double startedAt_ = 0;  // clock time of position 0 while playing
    fnd::dispatch::detail::TaskId endTask_ = 0;
    std::weak_ptr<AudioPlayerDelegate> delegate_;
};

}  // namespace media
