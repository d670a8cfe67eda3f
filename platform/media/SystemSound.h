#pragma once
// System sounds and vibration (AudioServices). Nothing sounds here: every
// sound played and every vibration is recorded in order, and a sound's
// completion runs on the main queue once it has played (a WAV file for its
// length, any other file for kNominalSoundSeconds, a vibration for
// kVibrationSeconds).
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/URL.h"

namespace media {

using SystemSoundID = std::uint32_t;
inline constexpr SystemSoundID kSystemSoundID_Vibrate = 4095;
inline constexpr long kAudioServicesNoError = 0;
inline constexpr long kAudioServicesBadPropertySizeError = 0x2173697a;  // '!siz'
inline constexpr long kAudioServicesBadSpecifierSizeError = 0x21737063;  // '!spc'
inline constexpr double kNominalSoundSeconds = 0.5;
inline constexpr double kVibrationSeconds = 0.4;

using SystemSoundCompletion = std::function<void(SystemSoundID)>;

// 0 and a new id for a sound file that exists; an error status otherwise.
long AudioServicesCreateSystemSoundID(const fnd::URL& url, SystemSoundID* outSoundID);
long AudioServicesDisposeSystemSoundID(SystemSoundID soundID);
long AudioServicesAddSystemSoundCompletion(SystemSoundID soundID, SystemSoundCompletion completion);
void AudioServicesRemoveSystemSoundCompletion(SystemSoundID soundID);
// Plays a registered sound, or vibrates for kSystemSoundID_Vibrate; an unknown
// id plays nothing and is not recorded.
void AudioServicesPlaySystemSound(SystemSoundID soundID);

// What the sound server did, for tests and diagnostics.
class SystemSoundServer {
public:
    static SystemSoundServer& shared();

    struct Played {
        SystemSoundID soundID;
        std::string path;  // empty for a vibration
        double at;         // clock time
    };
    std::vector<Played> played() const;
    int vibrations() const;
    // Ids registered and not yet disposed.
    std::vector<SystemSoundID> registered() const;

    // Internal to the AudioServices functions.
    struct Sound {
        std::string path;
        double seconds = 0;
        SystemSoundCompletion completion;
    };
    std::mutex lock;
    std::map<SystemSoundID, Sound> sounds;
    std::map<SystemSoundID, SystemSoundCompletion> vibrateCompletion;
    std::vector<Played> log;
    SystemSoundID nextID = 1000;
};

}  // namespace media
