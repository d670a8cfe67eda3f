/*
 * Plays one file at a time through a shared instance, and the static entry points forward to it.
 * play stops any current player first, then creates, prepares and starts a new one with the
 * instance as its weak delegate. Delegate reports are checked against the held player, so a report
 * from a replaced player is ignored. finish clears all state before the completion runs, so the
 * completion can start another play.
 */
#include "chat-kit/voice/PKAudioPlayerUtil.h"

#include "chat-kit/voice/VoiceDeviceErrorCode.h"
#include "foundation/Paths.h"
#include "foundation/Singletons.h"
#include "foundation/URL.h"

namespace dravo {

PKAudioPlayerUtil& PKAudioPlayerUtil::sharedInstance() {
    static fnd::Shared<PKAudioPlayerUtil> instance;
    return instance.get();
}

PKAudioPlayerUtil::~PKAudioPlayerUtil() {
    if (!player_) return;
    player_->setDelegate({});
    player_->stop();
}

// True from a successful play until finish or stop. Unlike playingFilePath, it does not ask the
// player whether it is still playing.
bool PKAudioPlayerUtil::isPlaying() { return sharedInstance().player_ != nullptr; }

std::optional<std::string> PKAudioPlayerUtil::playingFilePath() {
    const auto& player = sharedInstance().player_;
    if (!player || !player->isPlaying()) return std::nullopt;
    return player->url().path();
}

void PKAudioPlayerUtil::asyncPlayingWithPath(const std::string& path, PlayCompletion completion) {
    sharedInstance().play(path, std::move(completion));
}

void PKAudioPlayerUtil::stopCurrentPlaying() { sharedInstance().stop(); }

void PKAudioPlayerUtil::play(const std::string& path, PlayCompletion completion) {
    // The player going would otherwise report its end to the new completion.
    stop();
    playFinish_ = std::move(completion);
    // A missing file reports failure through the completion synchronously, before play returns.
    if (!fnd::files::exists(path)) {
        if (auto done = finish()) done(voiceDeviceError(VoiceDeviceErrorCode::Failure, "error.notFound"));
        return;
    }
    fnd::Error error;
    player_ = media::AudioPlayer::create(fnd::URL::fileURLWithPath(path), &error);
    if (!player_) {
        if (auto done = finish()) done(voiceDeviceError(VoiceDeviceErrorCode::Failure, "error.initPlayerFail"));
        return;
    }
    // The delegate is set before play so that end and decode-error reports reach this instance.
    player_->setDelegate(weakSelf<PKAudioPlayerUtil>());
    player_->prepareToPlay();
    player_->play();
}

void PKAudioPlayerUtil::stop() {
    if (player_) {
        player_->setDelegate({});
        player_->stop();
    }
    player_.reset();
    playFinish_ = nullptr;
}

PKAudioPlayerUtil::PlayCompletion PKAudioPlayerUtil::finish() {
    if (player_) player_->setDelegate({});
    player_.reset();
    // Moving the completion out and then nulling it leaves playFinish_ empty whatever the
    // moved-from state of the std::function is.
    auto done = std::move(playFinish_);
    playFinish_ = nullptr;
    return done;
}

void PKAudioPlayerUtil::audioPlayerDidFinishPlaying(media::AudioPlayer& player, bool) {
    // Reports from a player that is no longer held are dropped.
    if (&player != player_.get()) return;
    if (auto done = finish()) done(std::nullopt);
}

void PKAudioPlayerUtil::audioPlayerDecodeErrorDidOccur(media::AudioPlayer& player, const fnd::Error&) {
    if (&player != player_.get()) return;
    if (auto done = finish()) done(voiceDeviceError(VoiceDeviceErrorCode::Failure, "error.palyFail"));
}

}  // namespace dravo
