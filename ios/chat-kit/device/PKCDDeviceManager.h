#pragma once
// The chat kit's one point of contact with the device: the new-message sound
// and vibration, the proximity sensor that moves a playing voice message
// between earpiece and speaker, the microphone permission, and (in the media
// part) voice recording and playback. One shared instance for the whole run,
// used on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Date.h"
#include "foundation/Error.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Object.h"

namespace dravo {

class PKCDDeviceManagerProximitySensorDelegate {
public:
    virtual ~PKCDDeviceManagerProximitySensorDelegate() = default;
    // True when the phone has come close to the user's ear.
    virtual void proximitySensorChanged(bool isCloseToUser) = 0;
};

class PKCDDeviceManagerDelegate : public PKCDDeviceManagerProximitySensorDelegate {};

// The audio session's use, as the session switch takes it: 2 record, 1
// playback, any other value ambient.
enum class AudioSessionMode : long { Ambient = 0, Playback = 1, Record = 2 };

class PKCDDeviceManager : public fnd::Object {
public:
    // The new-message sound: "in.caf" of the IM client library's resource bundle.
    static constexpr const char* kImResourceBundle = "ImClientResource.bundle";
    static constexpr const char* kNewMessageSoundName = "in";
    static constexpr const char* kNewMessageSoundType = "caf";

    static PKCDDeviceManager& sharedInstance();

    // Probes the proximity sensor (leaving it off), then registers for its changes.
    PKCDDeviceManager();
    std::string className() const override { return "PKCDDeviceManager"; }

    void registerNotifications();
    void unregisterNotifications();

    std::shared_ptr<PKCDDeviceManagerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PKCDDeviceManagerDelegate> d) { delegate_ = std::move(d); }
    // Whether the delegate is the object `owner` refers to, even while that
    // object is being destroyed (a destructor can no longer lock itself).
    bool isDelegateOwnedBy(const std::weak_ptr<const void>& owner) const {
        const auto same = [](const auto& a, const auto& b) { return !a.owner_before(b) && !b.owner_before(a); };
        return !same(owner, std::weak_ptr<const void>()) && same(delegate_, owner);
    }

    // --- Remind
    // Plays the new-message sound once and returns its system sound id; 0 when
    // the sound file is missing (nothing is then registered or played).
    std::uint32_t playNewMessageSound();
    void playVibration();

    // --- ProximitySensor
    bool isSupportProximitySensor() const { return isSupportProximitySensor_; }
    bool isCloseToUser() const { return isCloseToUser_; }
    bool isProximitySensorEnabled() const;
    bool enableProximitySensor();
    bool disableProximitySensor();
    void sensorStateChanged(const fnd::Notification& notification);

    // --- Microphone
    // Whether the app may record. While the user has not yet answered the
    // system prompt this is false; the prompt's answer arrives later.
    bool pkCheckMicrophoneAvailability();
    // The current input level from 0 to 1 (linear in amplitude); 0 when nothing records.
    double pkPeekRecorderVoiceMeter();

    // --- Media: voice recording and playback. Recordings are WAV files under
    // Library/appdata/chatbuffer, handed over as AMR; AMR files play from a WAV
    // copy beside them.
    using PlayCompletion = std::function<void(const std::optional<fnd::Error>&)>;
    using StartCompletion = std::function<void(const std::optional<fnd::Error>&)>;
    // The AMR file and its whole seconds, or an error.
    using StopCompletion = std::function<void(const std::optional<std::string>& recordPath, long aDuration,
                                              const std::optional<fnd::Error>&)>;

    // Plays the WAV copy of an AMR file (made when missing, and kept); the
    // completion comes once playback has ended, after the session is returned.
    void asyncPlayingWithPath(const std::string& aFilePath, PlayCompletion completion);
    void stopPlaying();
    void stopPlayingWithChangeCategory(bool isChange);
    bool isPlaying() const;

    static double recordMinDuration() { return 1.0; }
    void asyncStartRecordingWithFileName(const std::string& fileName, StartCompletion completion);
    void asyncStopRecordingWithCompletion(StopCompletion completion);
    // Drops the recording under way without a word; its WAV file stays.
    void cancelCurrentRecording();
    bool isRecording() const;

    // Nothing, or the error when the session could not be (de)activated.
    std::optional<fnd::Error> setupAudioSessionCategory(AudioSessionMode mode, bool isActive);
    // True when the output file exists afterwards; nothing is converted without the input file.
    static bool convertAMR(const std::string& amrFilePath, const std::string& wavFilePath);
    static bool convertWAV(const std::string& wavFilePath, const std::string& amrFilePath);

    // --- State of the media part.
    std::optional<fnd::Date> recorderStartDate, recorderEndDate;
    std::string currCategory;
    bool currActive = false;

private:
    void stopAfterTooShortRecording();
    void returnToAmbient() { setupAudioSessionCategory(AudioSessionMode::Ambient, false); }

    bool isSupportProximitySensor_ = false;
    bool isCloseToUser_ = false;
    std::weak_ptr<PKCDDeviceManagerDelegate> delegate_;
    fnd::ObserverSet sensorObservers_;
};

}  // namespace dravo
