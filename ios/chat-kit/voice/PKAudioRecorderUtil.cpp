/*
 * Records to a WAV file beside the given path through a shared instance. start creates, prepares
 * and starts a recorder with fixed 8 kHz mono 16-bit PCM settings, and reports the result
 * synchronously. stop keeps its completion and stops the recorder on a global queue. The
 * delegate's finish report later delivers the file path, or nullopt if recording was not
 * successful. An encode error drops the recorder. If no stop is waiting, failedRecording_ is set
 * so the next stop reports nullopt at once. cancel clears everything without calling any
 * completion.
 */
#include "chat-kit/voice/PKAudioRecorderUtil.h"

#include "chat-kit/voice/VoiceDeviceErrorCode.h"
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Singletons.h"
#include "foundation/URL.h"

namespace dravo {

PKAudioRecorderUtil& PKAudioRecorderUtil::sharedInstance() {
    static fnd::Shared<PKAudioRecorderUtil> instance;
    return instance.get();
}

// The destructor also deletes an unfinished recording's file.
PKAudioRecorderUtil::~PKAudioRecorderUtil() {
    if (!recorder_) return;
    recorder_->setDelegate({});
    recorder_->stop();
    recorder_->deleteRecording();
}

// True from a successful start until finish, an encode error or cancel. That includes the time
// between stop and its finish report.
bool PKAudioRecorderUtil::isRecording() { return sharedInstance().recorder_ != nullptr; }

void PKAudioRecorderUtil::asyncStartRecordingWithPreparePath(const std::string& path, StartCompletion completion) {
    sharedInstance().start(path, std::move(completion));
}

void PKAudioRecorderUtil::asyncStopRecordingWithCompletion(StopCompletion completion) {
    sharedInstance().stop(std::move(completion));
}

void PKAudioRecorderUtil::cancelCurrentRecording() { sharedInstance().cancel(); }

std::shared_ptr<media::AudioRecorder> PKAudioRecorderUtil::recorder() { return sharedInstance().recorder_; }

bool PKAudioRecorderUtil::hasFailedRecording() { return sharedInstance().failedRecording_; }

const fnd::Dictionary& PKAudioRecorderUtil::recordSetting() {
    // The settings dictionary is built on first use and reused after that.
    if (!recordSetting_) {
        recordSetting_ = fnd::Dictionary{
            {media::AVSampleRateKey, 8000.0},
            {media::AVFormatIDKey, media::AudioFormatLinearPCM},
            {media::AVLinearPCMBitDepthKey, 16},
            {media::AVNumberOfChannelsKey, 1},
        };
    }
    return *recordSetting_;
}

void PKAudioRecorderUtil::start(const std::string& path, StartCompletion completion) {
    // A new start discards any failure that no stop has collected yet.
    failedRecording_ = false;
    // Only the extension is replaced: "voice/123.amr" is recorded as "voice/123.wav".
    const std::string wavPath = fnd::paths::deletingPathExtension(path) + ".wav";
    fnd::Error error;
    auto recorder = media::AudioRecorder::create(fnd::URL::fileURLWithPath(wavPath), recordSetting(), &error);
    // A recorder that cannot make its file would never report an end: it fails here.
    if (!recorder || !recorder->prepareToRecord()) {
        // A recorder held from an earlier start is dropped too, so isRecording turns false.
        recorder_.reset();
        if (completion) completion(voiceDeviceError(VoiceDeviceErrorCode::Failure, "error.initRecorderFail"));
        return;
    }
    recorder_ = recorder;
    startDate_ = fnd::Date::now();
    recorder_->setMeteringEnabled(true);
    // The delegate is set before record, so the finish and error reports of this recorder reach
    // the instance.
    recorder_->setDelegate(weakSelf<PKAudioRecorderUtil>());
    if (!recorder_->record()) {
        recorder_->setDelegate({});
        recorder_.reset();
        if (completion) completion(voiceDeviceError(VoiceDeviceErrorCode::Failure, "error.initRecorderFail"));
        return;
    }
    if (completion) completion(std::nullopt);
}

void PKAudioRecorderUtil::stop(StopCompletion completion) {
    // With no recorder and no pending failure, stop does nothing and its completion is never
    // called.
    if (!recorder_) {
        // The recording broke off earlier; its end is reported now, as a failure.
        if (failedRecording_) {
            failedRecording_ = false;
            if (completion) completion(std::nullopt);
        }
        return;
    }
    // A second stop before the finish report replaces the first stop's completion.
    recordFinish_ = std::move(completion);
    // The lambda holds its own reference, so the recorder stays alive until stop runs even if
    // recorder_ is reset meanwhile.
    fnd::dispatch::globalQueue().async([recorder = recorder_] { recorder->stop(); });
}

void PKAudioRecorderUtil::cancel() {
    if (recorder_) {
        recorder_->setDelegate({});
        if (recorder_->isRecording()) recorder_->stop();
    }
    recorder_.reset();
    recordFinish_ = nullptr;
    failedRecording_ = false;
}

void PKAudioRecorderUtil::audioRecorderDidFinishRecording(media::AudioRecorder& recorder, bool successfully) {
    // Reports from a recorder that was cancelled or replaced are ignored.
    if (&recorder != recorder_.get()) return;
    std::optional<std::string> path;
    if (successfully) path = recorder.url().path();
    // State is cleared before the completion runs, so the completion may start a new recording.
    auto finish = std::move(recordFinish_);
    recordFinish_ = nullptr;
    recorder_.reset();
    if (finish) finish(path);
}

void PKAudioRecorderUtil::audioRecorderEncodeErrorDidOccur(media::AudioRecorder& recorder, const fnd::Error& error) {
    // Logging happens before the identity check, so errors from stale recorders are logged as
    // well.
    fnd::log("audioRecorderEncodeErrorDidOccur: " + error.localizedDescription());
    if (&recorder != recorder_.get()) return;
    // The recorder sends no finish report after this: drop it, so the next
    // recording can start, and let a stop learn that this one failed.
    recorder_->setDelegate({});
    recorder_.reset();
    auto finish = std::move(recordFinish_);
    recordFinish_ = nullptr;
    // A waiting stop receives nullopt, the same result as an unsuccessful finish.
    if (finish) finish(std::nullopt);
    else failedRecording_ = true;
}

}  // namespace dravo
