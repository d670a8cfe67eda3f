/*
 * Parses and writes the canonical RIFF WAVE layout for 16-bit PCM, using little-endian byte
 * helpers. read checks the RIFF/WAVE tag, then walks the chunks from offset 12 until it finds
 * "data" after a PCM "fmt " chunk, and reports both the declared size and the number of data bytes
 * the file really holds. writeHeader overwrites the first 44 bytes with sizes supplied by the
 * caller.
 */
#include "media/WavFile.h"

#include <array>
#include <cstring>
#include <memory>

namespace media::wav {

namespace {
// Bytes are little-endian: the first byte is the lowest, so 01 00 00 00 gives 1.
std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

std::optional<Info> read(const std::string& path) {
    std::unique_ptr<std::FILE, Closer> f(std::fopen(path.c_str(), "rb"));
    if (!f) return std::nullopt;
    unsigned char riff[12];
    if (std::fread(riff, 1, 12, f.get()) != 12 || std::memcmp(riff, "RIFF", 4) || std::memcmp(riff + 8, "WAVE", 4))
        return std::nullopt;
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return std::nullopt;
    // fileSize bounds the chunk walk and caps the available data bytes when a file is truncated.
    long fileSize = std::ftell(f.get());
    std::uint64_t pos = 12;
    Info info;
    bool haveFormat = false;
    // Chunks are walked by their sizes up to the file's end, so a damaged size
    // ends the walk instead of looping.
    while (pos + 8 <= static_cast<std::uint64_t>(fileSize)) {
        unsigned char head[8];
        if (std::fseek(f.get(), static_cast<long>(pos), SEEK_SET) != 0 || std::fread(head, 1, 8, f.get()) != 8)
            return std::nullopt;
        std::uint64_t size = le32(head + 4);
        if (!std::memcmp(head, "fmt ", 4)) {
            unsigned char fmt[16];
            // The fmt chunk must hold at least the 16 bytes read here; any extra bytes are skipped
            // by the chunk step at the end of the loop.
            if (size < 16 || std::fread(fmt, 1, 16, f.get()) != 16) return std::nullopt;
            if (le16(fmt) != 1) return std::nullopt;  // linear PCM only
            info.channels = le16(fmt + 2);
            info.sampleRate = le32(fmt + 4);
            info.bitsPerSample = le16(fmt + 14);
            haveFormat = true;
        } else if (!std::memcmp(head, "data", 4)) {
            // Only 16-bit samples are accepted, and a data chunk that comes before any fmt chunk
            // fails.
            if (!haveFormat || info.channels == 0 || info.sampleRate == 0 || info.bitsPerSample != 16)
                return std::nullopt;
            info.dataOffset = pos + 8;
            info.declaredDataBytes = size;
            // For a truncated file, a data chunk declaring 1000 bytes at offset 44 in a 544-byte
            // file leaves 500 available.
            std::uint64_t rest = static_cast<std::uint64_t>(fileSize) - info.dataOffset;
            info.availableDataBytes = rest < size ? rest : size;
            return info;
        }
        // Chunks are padded to an even length, so a 7-byte chunk advances the position by 8 + 7 +
        // 1 = 16 bytes.
        pos += 8 + size + (size & 1);
    }
    return std::nullopt;
}

bool writeHeader(std::FILE* file, std::uint32_t sampleRate, std::uint16_t channels, std::uint16_t bitsPerSample,
                 std::uint32_t dataBytes) {
    std::array<unsigned char, 44> h{};
    std::memcpy(h.data(), "RIFF", 4);
    // The RIFF size counts everything after its own 8-byte header: the 36 remaining header bytes
    // plus the data.
    put32(h.data() + 4, 36 + dataBytes);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(h.data() + 16, 16);
    put16(h.data() + 20, 1);
    put16(h.data() + 22, channels);
    put32(h.data() + 24, sampleRate);
    // 2 channels of 16 bits give a block align of 4 bytes per frame, and at 44100 Hz a byte rate
    // of 176400.
    std::uint16_t align = static_cast<std::uint16_t>(channels * bitsPerSample / 8);
    put32(h.data() + 28, sampleRate * align);
    put16(h.data() + 32, align);
    put16(h.data() + 34, bitsPerSample);
    std::memcpy(h.data() + 36, "data", 4);
    put32(h.data() + 40, dataBytes);
    // Seeks back to the start so the header can be rewritten once the data length is known;
    // returns false if the seek fails or the write falls short.
    return std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(h.data(), 1, h.size(), file) == h.size();
}

}  // namespace media::wav
