#pragma once
// The errors of voice recording and playback. Their domain is the kit's text
// for a key ("error.recordTooShort", ...), so that the chat can show it.
#include <string>

#include "foundation/Error.h"

namespace dravo {

enum class VoiceDeviceErrorCode : long {
    Failure = -1,
    RecordTooShort = -100,
    NoPlayableFile = -101,
    RecordStoping = -102,
    RecordNotBegin = -103,
};

fnd::Error voiceDeviceError(VoiceDeviceErrorCode code, const std::string& key);

}  // namespace dravo
