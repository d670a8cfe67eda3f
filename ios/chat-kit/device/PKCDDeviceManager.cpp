#include "chat-kit/device/PKCDDeviceManager.h"

#include "foundation/Singletons.h"

namespace dravo {

PKCDDeviceManager& PKCDDeviceManager::sharedInstance() {
    static fnd::Shared<PKCDDeviceManager> instance;
    return instance.get();
}

std::uint32_t PKCDDeviceManager::playNewMessageSound() {
    play(kNewMessageSoundId);
    return kNewMessageSoundId;
}

void PKCDDeviceManager::playVibration() { play(kVibrateSoundId); }

void PKCDDeviceManager::play(std::uint32_t soundId) {
    std::lock_guard<std::mutex> g(lock_);
    played_.push_back({soundId, fnd::Date::now()});
}

std::vector<PKCDDeviceManager::SystemSound> PKCDDeviceManager::playedSystemSounds() const {
    std::lock_guard<std::mutex> g(lock_);
    return played_;
}

}  // namespace dravo
