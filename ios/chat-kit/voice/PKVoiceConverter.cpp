#include "chat-kit/voice/PKVoiceConverter.h"

#include "chat-kit/voice/AmrFileCodec.h"

namespace dravo {

namespace {

// The codec takes zero-terminated paths: one with a NUL inside would reach a
// file other than the one named, so it is refused rather than cut short.
bool isFilePath(const std::string& path) {
    return !path.empty() && path.find('\0') == std::string::npos;
}

}  // namespace

int PKVoiceConverter::amrToWav(const std::string& amrPath, const std::string& wavSavePath) {
    if (!isFilePath(amrPath) || !isFilePath(wavSavePath)) return 1;
    return convert_amr_file_to_wav(amrPath.c_str(), wavSavePath.c_str()) > 0 ? 0 : 1;
}

int PKVoiceConverter::wavToAmr(const std::string& wavPath, const std::string& amrSavePath) {
    if (!isFilePath(wavPath) || !isFilePath(amrSavePath)) return 1;
    return convert_wav_file_to_amr(wavPath.c_str(), amrSavePath.c_str(), 1, 16) > 0 ? 0 : 1;
}

int PKVoiceConverter::isAMRFile(const std::string& filePath) {
    return isFilePath(filePath) && file_starts_with_amr_magic(filePath.c_str()) ? 1 : 0;
}

int PKVoiceConverter::isMP3File(const std::string& filePath) {
    return isFilePath(filePath) && file_starts_with_id3(filePath.c_str()) ? 1 : 0;
}

}  // namespace dravo
