#pragma once
// The chat kit's contact with the device's sound and vibration: the
// new-message remind the root controller plays for incoming messages.
//
// There is no media layer on this system yet, so the manager keeps its own
// record of the system sounds it played and the vibrations it asked for, in
// order, for the app's diagnostics and the tests.
#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/Date.h"

namespace dravo {

class PKCDDeviceManager {
public:
    // The system sound of a new message.
    static constexpr std::uint32_t kNewMessageSoundId = 1007;
    // The system sound id that means "vibrate".
    static constexpr std::uint32_t kVibrateSoundId = 4095;

    static PKCDDeviceManager& sharedInstance();

    // Plays the new-message sound once; returns its system sound id.
    std::uint32_t playNewMessageSound();
    // Vibrates once.
    void playVibration();

    struct SystemSound {
        std::uint32_t soundId;
        fnd::Date at;
    };
    // Every system sound played (vibrations as kVibrateSoundId), oldest first.
    std::vector<SystemSound> playedSystemSounds() const;

private:
    void play(std::uint32_t soundId);

    mutable std::mutex lock_;
    std::vector<SystemSound> played_;
};

}  // namespace dravo
