#pragma once
// Conversion of voice files between the recorder's WAV and the AMR that voice
// messages carry (see AmrFileCodec.h for the formats).
#include <string>

namespace dravo {

class PKVoiceConverter {
public:
    // 0 when at least one frame was converted, 1 otherwise. A path is the file
    // system's bytes, whatever language its folders are named in; only a path
    // no file system can name (empty, or holding a NUL) is refused.
    static int amrToWav(const std::string& amrPath, const std::string& wavSavePath);
    static int wavToAmr(const std::string& wavPath, const std::string& amrSavePath);

    // 1 when the file starts with "#!AMR\n" / "ID3", 0 otherwise or when it cannot be read.
    static int isAMRFile(const std::string& filePath);
    static int isMP3File(const std::string& filePath);
};

}  // namespace dravo
