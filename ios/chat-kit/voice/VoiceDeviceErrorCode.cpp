/*
 * Builds a voice error from the kit's localized text for the key and the enum's value as code.
 */
#include "chat-kit/voice/VoiceDeviceErrorCode.h"

#include "chat-kit/bundle/ParleKitBundle.h"

namespace dravo {

fnd::Error voiceDeviceError(VoiceDeviceErrorCode code, const std::string& key) {
    return fnd::Error(ParleKitBundle::localizedString(key), static_cast<long>(code));
}

}  // namespace dravo
