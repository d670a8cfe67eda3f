/*
 * A single manager plays the reminder sound and vibration, probes and toggles the proximity
 * sensor, and forwards sensor changes to a weakly held delegate. It also asks for microphone
 * permission and drives voice recording and playback through the recorder and player utilities.
 * Recording writes a WAV file that stopping converts to AMR and then deletes; playback converts
 * AMR to a WAV copy beside it. Each path switches the shared audio session to record or playback
 * when it starts, and back to ambient and inactive when it ends or fails. Completions hold the
 * manager only weakly.
 */
#include "chat-kit/device/PKCDDeviceManager.h"

#include <cmath>

#include "chat-kit/voice/PKAudioPlayerUtil.h"
#include "chat-kit/voice/PKAudioRecorderUtil.h"
#include "chat-kit/voice/PKVoiceConverter.h"
#include "chat-kit/voice/VoiceDeviceErrorCode.h"
#include "foundation/Bundle.h"
#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "foundation/Log.h"
#include "foundation/Singletons.h"
#include "media/AudioSession.h"
#include "media/Device.h"
#include "media/SystemSound.h"

namespace dravo {

namespace {

// A played system sound is disposed as soon as it has finished, so that
// repeated reminders do not pile up registered sounds.
void disposeWhenPlayed(media::SystemSoundID soundID) {
    // The handler removes its own registration before disposing the id, so no handler stays
    // attached to a released id.
    media::AudioServicesAddSystemSoundCompletion(soundID, [](media::SystemSoundID id) {
        media::AudioServicesRemoveSystemSoundCompletion(id);
        media::AudioServicesDisposeSystemSoundID(id);
    });
}

}  // namespace

PKCDDeviceManager& PKCDDeviceManager::sharedInstance() {
    // A function-local static, so it is built on the first call and every later call gets the same
    // object.
    static fnd::Shared<PKCDDeviceManager> instance;
    return instance.get();
}

PKCDDeviceManager::PKCDDeviceManager() {
    // The only way to learn whether a sensor exists is to switch it on and
    // look; it then stays off until a voice message plays.
    auto& device = media::Device::currentDevice();
    device.setProximityMonitoringEnabled(true);
    isSupportProximitySensor_ = device.isProximityMonitoringEnabled();
    if (isSupportProximitySensor_) device.setProximityMonitoringEnabled(false);
    // Runs after the probe, because registerNotifications adds nothing when the flag is false.
    registerNotifications();
}

void PKCDDeviceManager::registerNotifications() {
    // Clearing earlier observers first means a second call does not register the handler twice.
    unregisterNotifications();
    if (!isSupportProximitySensor_) return;
    // The observers go with the manager, so the handler's `this` is never stale.
    sensorObservers_.add(fnd::NotificationCenter::defaultCenter(), media::DeviceProximityStateDidChangeNotification,
                         [this](const fnd::Notification& note) { sensorStateChanged(note); });
}

void PKCDDeviceManager::unregisterNotifications() {
    // Guarded by the same flag, since observers are only ever added when a sensor exists.
    if (isSupportProximitySensor_) sensorObservers_.removeAll();
}

std::uint32_t PKCDDeviceManager::playNewMessageSound() {
    auto path = fnd::Bundle::mainBundle().pathForResource(kNewMessageSoundName, kNewMessageSoundType, kImResourceBundle);
    // Stays 0 on every failure path, which is what the caller gets back.
    media::SystemSoundID soundID = 0;
    if (!path || media::AudioServicesCreateSystemSoundID(fnd::URL::fileURLWithPath(*path), &soundID) !=
                     media::kAudioServicesNoError) {
        fnd::log("PKCDDeviceManager: the new-message sound is missing");
        return 0;
    }
    // The completion is attached before playing, so it is in place even for a very short sound.
    disposeWhenPlayed(soundID);
    media::AudioServicesPlaySystemSound(soundID);
    return soundID;
}

void PKCDDeviceManager::playVibration() {
    disposeWhenPlayed(media::kSystemSoundID_Vibrate);
    media::AudioServicesPlaySystemSound(media::kSystemSoundID_Vibrate);
}

bool PKCDDeviceManager::isProximitySensorEnabled() const {
    // Needs both: without a sensor the answer is false whatever the device reports.
    return isSupportProximitySensor_ && media::Device::currentDevice().isProximityMonitoringEnabled();
}

bool PKCDDeviceManager::enableProximitySensor() {
    if (!isSupportProximitySensor_) return false;
    media::Device::currentDevice().setProximityMonitoringEnabled(true);
    return true;
}

bool PKCDDeviceManager::disableProximitySensor() {
    if (!isSupportProximitySensor_) return false;
    media::Device::currentDevice().setProximityMonitoringEnabled(false);
    // Reset by hand so isCloseToUser does not keep reporting a close state once monitoring is off.
    isCloseToUser_ = false;
    return true;
}

void PKCDDeviceManager::sensorStateChanged(const fnd::Notification&) {
    // The state is read from the device rather than from the notification.
    isCloseToUser_ = media::Device::currentDevice().proximityState();
    // The delegate is held weakly; one that is already destroyed just misses the change.
    if (auto d = delegate_.lock()) d->proximitySensorChanged(isCloseToUser_);
}

bool PKCDDeviceManager::pkCheckMicrophoneAvailability() {
    auto& session = media::AudioSession::sharedInstance();
    // A session that cannot ask for record permission is treated as allowed.
    if (!session.respondsToRequestRecordPermission()) return true;
    // The answer may come long after this call has returned (the user still has
    // to decide); it then lands in this shared cell, never in a finished frame.
    auto granted = std::make_shared<bool>(false);
    session.requestRecordPermission([granted](bool answer) { *granted = answer; });
    return *granted;
}

double PKCDDeviceManager::pkPeekRecorderVoiceMeter() {
    auto recorder = PKAudioRecorderUtil::recorder();
    if (!recorder || !recorder->isRecording()) return 0;
    // Meters are refreshed first so that the peak read next is current.
    recorder->updateMeters();
    // The peak is in decibels, 0 at full scale; 10^(dB/20) turns it into amplitude: 0 dB gives 1,
    // -20 dB gives 0.1, -40 dB gives 0.01.
    return std::pow(10.0, 0.05 * recorder->peakPowerForChannel(0));
}

// --- Media

namespace {

std::string withExtension(const std::string& path, const char* extension) {
    // For example, "/x/voice.amr" with "wav" gives "/x/voice.wav".
    return fnd::paths::deletingPathExtension(path) + "." + extension;
}

bool isFile(const std::string& path) {
    bool isDirectory = false;
    // A directory of that name does not count as the file.
    return fnd::files::exists(path, &isDirectory) && !isDirectory;
}

}  // namespace

void PKCDDeviceManager::asyncPlayingWithPath(const std::string& aFilePath, PlayCompletion completion) {
    // A playback already under way is stopped and the session left as it is; otherwise the session
    // switches to playback and is activated.
    if (PKAudioPlayerUtil::isPlaying()) PKAudioPlayerUtil::stopCurrentPlaying();
    else setupAudioSessionCategory(AudioSessionMode::Playback, true);

    const std::string wavPath = withExtension(aFilePath, "wav");
    // An existing WAV copy is reused; conversion runs only when it is missing.
    if (!isFile(wavPath)) convertAMR(aFilePath, wavPath);
    // This second check covers both a missing AMR file and a failed conversion.
    if (!isFile(wavPath)) {
        // Nothing plays: the session is not left holding playback.
        returnToAmbient();
        if (completion) completion(voiceDeviceError(VoiceDeviceErrorCode::NoPlayableFile, "error.initRecorderFail"));
        return;
    }
    PKAudioPlayerUtil::asyncPlayingWithPath(
        wavPath, [weak = weakSelf<PKCDDeviceManager>(), completion](const std::optional<fnd::Error>& error) {
            if (auto self = weak.lock()) self->returnToAmbient();
            if (completion) completion(error);
        });
}

void PKCDDeviceManager::stopPlaying() {
    PKAudioPlayerUtil::stopCurrentPlaying();
    returnToAmbient();
}

void PKCDDeviceManager::stopPlayingWithChangeCategory(bool isChange) {
    PKAudioPlayerUtil::stopCurrentPlaying();
    // With false the session keeps its current category and activity.
    if (isChange) returnToAmbient();
}

bool PKCDDeviceManager::isPlaying() const { return PKAudioPlayerUtil::isPlaying(); }

void PKCDDeviceManager::asyncStartRecordingWithFileName(const std::string& fileName, StartCompletion completion) {
    // A second start while recording is refused before anything else changes.
    if (isRecording()) {
        if (completion) completion(voiceDeviceError(VoiceDeviceErrorCode::RecordStoping, "error.recordStoping"));
        return;
    }
    // An empty name is refused before the session is touched.
    if (fileName.empty()) {
        if (completion) completion(voiceDeviceError(VoiceDeviceErrorCode::Failure, "error.notFound"));
        return;
    }
    setupAudioSessionCategory(AudioSessionMode::Record, true);
    // Taken before the recorder prepares, so the measured length includes its start-up time.
    recorderStartDate = fnd::Date::now();
    const std::string folder = fnd::paths::join(fnd::paths::library(), "appdata/chatbuffer");
    // The buffer folder is created when missing, before the recorder is given a path inside it.
    if (!fnd::files::exists(folder)) fnd::files::createDirectory(folder, true);
    PKAudioRecorderUtil::asyncStartRecordingWithPreparePath(fnd::paths::join(folder, fileName), std::move(completion));
}

void PKCDDeviceManager::asyncStopRecordingWithCompletion(StopCompletion completion) {
    // Goes on when recording, or when the utility reports a failed recording; only with neither
    // does the caller get RecordNotBegin.
    if (!isRecording() && !PKAudioRecorderUtil::hasFailedRecording()) {
        if (completion)
            completion(std::nullopt, 0, voiceDeviceError(VoiceDeviceErrorCode::RecordNotBegin, "error.recordNotBegin"));
        return;
    }
    recorderEndDate = fnd::Date::now();
    // Without a start date the minimum is used, so the length check below passes.
    const double seconds =
        recorderStartDate ? recorderEndDate->timeIntervalSinceDate(*recorderStartDate) : recordMinDuration();
    // For example, 0.6 seconds: the caller gets RecordTooShort at once, and the recorder is
    // stopped a moment later.
    if (seconds < recordMinDuration()) {
        if (completion)
            completion(std::nullopt, 0, voiceDeviceError(VoiceDeviceErrorCode::RecordTooShort, "error.recordTooShort"));
        stopAfterTooShortRecording();
        return;
    }
    // Truncated to whole seconds: 2.9 seconds is reported as 2.
    const long duration = static_cast<long>(seconds);
    PKAudioRecorderUtil::asyncStopRecordingWithCompletion(
        [weak = weakSelf<PKCDDeviceManager>(), completion, duration](const std::optional<std::string>& wavPath) {
            std::optional<std::string> amrPath;
            if (wavPath) {
                const std::string amr = withExtension(*wavPath, "amr");
                // Only a real AMR file goes out. A recording that cannot be
                // converted is never sent, so nothing of it stays behind.
                if (convertWAV(*wavPath, amr)) amrPath = amr;
                else if (isFile(amr)) fnd::files::remove(amr);
                // The WAV file is removed once stopping yields a path, whether or not conversion
                // succeeded.
                fnd::files::remove(*wavPath);
            }
            if (auto self = weak.lock()) self->returnToAmbient();
            if (!completion) return;
            // The error branch also covers a stop that returned no WAV path at all.
            if (amrPath) completion(amrPath, duration, std::nullopt);
            else completion(std::nullopt, 0, voiceDeviceError(VoiceDeviceErrorCode::Failure, "error.recordFail"));
        });
}

void PKCDDeviceManager::stopAfterTooShortRecording() {
    // The recorder runs on for a moment, then stops; only this recording, not
    // one the user may have started after cancelling it.
    std::weak_ptr<media::AudioRecorder> recording = PKAudioRecorderUtil::recorder();
    // The delay is recordMinDuration, 1 second.
    fnd::dispatch::mainQueue().after(recordMinDuration(), [weak = weakSelf<PKCDDeviceManager>(), recording] {
        auto recorder = recording.lock();
        // Nothing happens if that recorder is gone or a newer one has replaced it.
        if (!recorder || recorder != PKAudioRecorderUtil::recorder()) return;
        PKAudioRecorderUtil::asyncStopRecordingWithCompletion([weak](const std::optional<std::string>&) {
            if (auto self = weak.lock()) self->returnToAmbient();
        });
    });
}

void PKCDDeviceManager::cancelCurrentRecording() { PKAudioRecorderUtil::cancelCurrentRecording(); }

bool PKCDDeviceManager::isRecording() const { return PKAudioRecorderUtil::isRecording(); }

std::optional<fnd::Error> PKCDDeviceManager::setupAudioSessionCategory(AudioSessionMode mode, bool isActive) {
    bool activate = false;
    // Activation is requested only when isActive differs from the last request.
    if (isActive != currActive) {
        currActive = isActive;
        activate = true;
    }
    // Any mode other than Record or Playback selects ambient.
    const char* category = media::AudioSessionCategoryAmbient;
    if (mode == AudioSessionMode::Record) category = media::AudioSessionCategoryRecord;
    else if (mode == AudioSessionMode::Playback) category = media::AudioSessionCategoryPlayback;

    auto& session = media::AudioSession::sharedInstance();
    // The category is set only when it differs from the one last stored.
    if (currCategory != category) session.setCategory(category);
    if (activate) {
        fnd::Error error;
        // A failed activation returns before currCategory is stored, so the next call sets the
        // category again.
        if (!session.setActive(isActive, media::AudioSessionSetActiveOptionNotifyOthersOnDeactivation, &error))
            return voiceDeviceError(VoiceDeviceErrorCode::Failure, "error.initPlayerFail");
    }
    currCategory = category;
    return std::nullopt;
}

bool PKCDDeviceManager::convertAMR(const std::string& amrFilePath, const std::string& wavFilePath) {
    if (!isFile(amrFilePath)) return false;
    // The converter's own result is not used; success is judged by whether the output file exists.
    PKVoiceConverter::amrToWav(amrFilePath, wavFilePath);
    return isFile(wavFilePath);
}

bool PKCDDeviceManager::convertWAV(const std::string& wavFilePath, const std::string& amrFilePath) {
    if (!isFile(wavFilePath)) return false;
    // The converter's own result is not used; success is judged by whether the output file exists.
    PKVoiceConverter::wavToAmr(wavFilePath, amrFilePath);
    return isFile(amrFilePath);
}

}  // namespace dravo
