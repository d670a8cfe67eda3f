#pragma once
// The RIFF WAV layout the recorder writes and the player and system sounds
// read: 16-bit linear PCM.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace media::wav {

struct Info {
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint64_t dataOffset = 0;
    std::uint64_t declaredDataBytes = 0;   // what the data chunk's header claims
    std::uint64_t availableDataBytes = 0;  // what the file really holds after it

    std::uint32_t bytesPerFrame() const { return channels * (bitsPerSample / 8u); }
    double durationOf(std::uint64_t bytes) const {
        return bytesPerFrame() && sampleRate ? static_cast<double>(bytes / bytesPerFrame()) / sampleRate : 0.0;
    }
};

// Nothing unless the file is a RIFF WAVE of linear PCM with a "fmt " chunk
// before a "data" chunk.
std::optional<Info> read(const std::string& path);
// The 44-byte canonical header for `dataBytes` of samples, at the file's start.
bool writeHeader(std::FILE* file, std::uint32_t sampleRate, std::uint16_t channels, std::uint16_t bitsPerSample,
                 std::uint32_t dataBytes);

}  // namespace media::wav
