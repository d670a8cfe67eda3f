#pragma once
// A small WAV file writer: a file in the Documents folder, a 48-byte header
// (see AmrFileCodec.h) rewritten with the data size when the writer goes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace dravo {

class WavWriter {
public:
    WavWriter(const std::string& fileName, std::uint32_t sampleRate, std::uint16_t bitsPerSample,
              std::uint16_t channels);
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter();

    // Appends sample bytes; false when the file is not open or the write failed.
    bool writeData(const void* data, std::size_t length);

private:
    void writeHeader();

    std::FILE* file_ = nullptr;
    std::uint32_t sampleRate_;
    std::uint16_t bitsPerSample_;
    std::uint16_t channels_;
    std::uint64_t dataSize_ = 0;
};

}  // namespace dravo
