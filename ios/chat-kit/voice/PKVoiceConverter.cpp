#include "chat-kit/voice/PKVoiceConverter.h"

#include <algorithm>

#include "chat-kit/voice/AmrFileCodec.h"

namespace dravo {

namespace {

// The codec takes zero-terminated ASCII paths; anything else is refused rather
// than handed over truncated or reinterpreted.
bool isAsciiPath(const std::string& path) {
    return !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u != 0 && u < 0x80;
    });
}

}  // namespace

int PKVoiceConverter::amrToWav(const std::string& amrPath, const std::string& wavSavePath) {
    if (!isAsciiPath(amrPath) || !isAsciiPath(wavSavePath)) return 1;
    return convert_amr_file_to_wav(amrPath.c_str(), wavSavePath.c_str()) > 0 ? 0 : 1;
}

int PKVoiceConverter::wavToAmr(const std::string& wavPath, const std::string& amrSavePath) {
    if (!isAsciiPath(wavPath) || !isAsciiPath(amrSavePath)) return 1;
    return convert_wav_file_to_amr(wavPath.c_str(), amrSavePath.c_str(), 1, 16) > 0 ? 0 : 1;
}

int PKVoiceConverter::isAMRFile(const std::string& filePath) {
    return isAsciiPath(filePath) && file_starts_with_amr_magic(filePath.c_str()) ? 1 : 0;
}

int PKVoiceConverter::isMP3File(const std::string& filePath) {
    return isAsciiPath(filePath) && file_starts_with_id3(filePath.c_str()) ? 1 : 0;
}

}  // namespace dravo
