#include "chat-kit/device/PKCDDeviceManager.h"

#include <cmath>

#include "chat-kit/voice/PKAudioRecorderUtil.h"
#include "foundation/Bundle.h"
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
    media::AudioServicesAddSystemSoundCompletion(soundID, [](media::SystemSoundID id) {
        media::AudioServicesRemoveSystemSoundCompletion(id);
        media::AudioServicesDisposeSystemSoundID(id);
    });
}

}  // namespace

PKCDDeviceManager& PKCDDeviceManager::sharedInstance() {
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
    registerNotifications();
}

void PKCDDeviceManager::registerNotifications() {
    unregisterNotifications();
    if (!isSupportProximitySensor_) return;
    // The observers go with the manager, so the handler's `this` is never stale.
    sensorObservers_.add(fnd::NotificationCenter::defaultCenter(), media::DeviceProximityStateDidChangeNotification,
                         [this](const fnd::Notification& note) { sensorStateChanged(note); });
}

void PKCDDeviceManager::unregisterNotifications() {
    if (isSupportProximitySensor_) sensorObservers_.removeAll();
}

std::uint32_t PKCDDeviceManager::playNewMessageSound() {
    auto path = fnd::Bundle::mainBundle().pathForResource(kNewMessageSoundName, kNewMessageSoundType, kImResourceBundle);
    media::SystemSoundID soundID = 0;
    if (!path || media::AudioServicesCreateSystemSoundID(fnd::URL::fileURLWithPath(*path), &soundID) !=
                     media::kAudioServicesNoError) {
        fnd::log("PKCDDeviceManager: the new-message sound is missing");
        return 0;
    }
    disposeWhenPlayed(soundID);
    media::AudioServicesPlaySystemSound(soundID);
    return soundID;
}

void PKCDDeviceManager::playVibration() {
    disposeWhenPlayed(media::kSystemSoundID_Vibrate);
    media::AudioServicesPlaySystemSound(media::kSystemSoundID_Vibrate);
}

bool PKCDDeviceManager::isProximitySensorEnabled() const {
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
    isCloseToUser_ = false;
    return true;
}

void PKCDDeviceManager::sensorStateChanged(const fnd::Notification&) {
    isCloseToUser_ = media::Device::currentDevice().proximityState();
    if (auto d = delegate_.lock()) d->proximitySensorChanged(isCloseToUser_);
}

bool PKCDDeviceManager::pkCheckMicrophoneAvailability() {
    auto& session = media::AudioSession::sharedInstance();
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
    recorder->updateMeters();
    return std::pow(10.0, 0.05 * recorder->peakPowerForChannel(0));
}

}  // namespace dravo
