#pragma once
// The voice player: plays one WAV file at a time. One shared instance; it
// counts as playing exactly while it holds a player.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Error.h"
#include "foundation/Object.h"
#include "media/AudioPlayer.h"

namespace dravo {

class PKAudioPlayerUtil : public fnd::Object, public media::AudioPlayerDelegate {
public:
    // Nothing at the end of playback, or the error that ended it.
    using PlayCompletion = std::function<void(const std::optional<fnd::Error>&)>;

    static PKAudioPlayerUtil& sharedInstance();
    ~PKAudioPlayerUtil() override;
    std::string className() const override { return "PKAudioPlayerUtil"; }

    // --- The class methods, on the shared instance.
    static bool isPlaying();
    // The file being played, while it plays.
    static std::optional<std::string> playingFilePath();
    // Plays a WAV file; a play already going is stopped without its completion.
    static void asyncPlayingWithPath(const std::string& path, PlayCompletion completion);
    // Stops without calling the completion.
    static void stopCurrentPlaying();

    void audioPlayerDidFinishPlaying(media::AudioPlayer& player, bool successfully) override;
    void audioPlayerDecodeErrorDidOccur(media::AudioPlayer& player, const fnd::Error& error) override;

private:
    void play(const std::string& path, PlayCompletion completion);
    void stop();
    // Drops the player and hands back the completion, so that it may start the next play.
    PlayCompletion finish();

    std::shared_ptr<media::AudioPlayer> player_;
    PlayCompletion playFinish_;
};

}  // namespace dravo
