/*
 * Builds voice files byte by byte for the tests. Little-endian writers feed wavBytes, which
 * assembles a RIFF/WAVE file from a format chunk, a data chunk and filler chunks placed as a
 * WavLayout says. mixedModeAmr runs the opencore AMR-NB encoder over a sine tone and wraps the
 * resulting frames with amrFile. readBytes and writeBytes move the results to and from disk. Every
 * helper either returns a fresh buffer or appends to the one it is passed, and none keeps state
 * between calls.
 */
#pragma once
// Small voice files made in the tests: WAV files of any layout, AMR files from
// frames, sine tones.
#include <opencore-amrnb/interf_enc.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace dravo::test::voice {

using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first, so 0x1234 becomes 34 12, which is the little-endian order RIFF uses.
inline void put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}
inline void putTag(Bytes& b, const std::string& tag) { b.insert(b.end(), tag.begin(), tag.end()); }

// Reads a little-endian 32-bit value at offset at. A read that would run past the end returns 0
// rather than throwing, so a truncated header reads as zero.
inline std::uint32_t le32At(const Bytes& b, std::size_t at) {
    if (at + 4 > b.size()) return 0;
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// A tone of `count` 16-bit samples.
inline std::vector<std::int16_t> sine(std::size_t count, double hz = 440.0, double rate = 8000.0) {
    std::vector<std::int16_t> s(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Amplitude 8000 keeps every sample well inside the int16 range. At the defaults, one 440
        // Hz period spans about 18.2 samples (8000 / 440).
        s[i] = static_cast<std::int16_t>(std::lround(8000.0 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate)));
    }
    return s;
}

// A filler chunk. Its id is written as given, with no padding to four characters, and size both
// goes into the chunk header and sets how many bytes follow.
struct Chunk {
    std::string id;
    std::uint32_t size;
};

// The defaults give a plain mono 16-bit PCM file. The flags drop or move chunks and the vectors
// insert filler chunks, so tests can build unusual or broken layouts.
struct WavLayout {
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 1;
    std::uint16_t bits = 16;
    // The length of the format body as written. The 16 bytes built are cut or zero-padded to this
    // length, so 14 drops the bits field and 18 adds two zero bytes.
    std::uint32_t formatSize = 16;
    bool formatChunk = true;
    bool formatAfterData = false;
    bool dataChunk = true;
    std::vector<Chunk> chunksBeforeFormat = {};
    std::vector<Chunk> chunksBeforeData = {};
};

inline void putChunk(Bytes& b, const Chunk& c) {
    putTag(b, c.id);
    put32(b, c.size);
    // Filler bytes cycle through a to z. An odd size gets one zero pad byte after it, as RIFF
    // requires, and the size field does not count that byte.
    for (std::uint32_t i = 0; i < c.size; ++i) b.push_back(static_cast<std::uint8_t>('a' + i % 26));
    if (c.size & 1) b.push_back(0);
}

// A RIFF/WAVE file at 8 kHz holding the samples as 16-bit little-endian values
// (whatever the format chunk claims).
inline Bytes wavBytes(const std::vector<std::int16_t>& samples, const WavLayout& layout = {}) {
    Bytes fmt;
    putTag(fmt, "fmt ");
    put32(fmt, layout.formatSize);
    Bytes body;
    put16(body, layout.formatTag);
    put16(body, layout.channels);
    put32(body, 8000);
    // Byte rate and block align follow the claimed layout, not the real data. For example,
    // channels 2 and bits 16 give 32000 bytes per second and block align 4, though the data stays
    // mono 16-bit.
    put32(body, 8000u * layout.channels * layout.bits / 8);
    put16(body, static_cast<std::uint16_t>(layout.channels * layout.bits / 8));
    put16(body, layout.bits);
    body.resize(layout.formatSize, 0);
    fmt.insert(fmt.end(), body.begin(), body.end());

    Bytes data;
    putTag(data, "data");
    // The data size is the sample count times 2, so 8000 samples give 16000. Samples are cast to
    // uint16, so negative values keep their two's-complement bits.
    put32(data, static_cast<std::uint32_t>(samples.size() * 2));
    for (auto s : samples) put16(data, static_cast<std::uint16_t>(s));

    Bytes chunks;
    for (const auto& c : layout.chunksBeforeFormat) putChunk(chunks, c);
    if (layout.formatChunk && !layout.formatAfterData) chunks.insert(chunks.end(), fmt.begin(), fmt.end());
    for (const auto& c : layout.chunksBeforeData) putChunk(chunks, c);
    if (layout.dataChunk) chunks.insert(chunks.end(), data.begin(), data.end());
    if (layout.formatChunk && layout.formatAfterData) chunks.insert(chunks.end(), fmt.begin(), fmt.end());

    Bytes out;
    putTag(out, "RIFF");
    // The RIFF size counts the WAVE tag plus every chunk, but not the 8-byte RIFF header itself.
    put32(out, static_cast<std::uint32_t>(4 + chunks.size()));
    putTag(out, "WAVE");
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

inline Bytes amrFile(const std::vector<Bytes>& frames) {
    // The six-byte magic that single-channel AMR-NB files start with; frames follow it back to
    // back.
    Bytes out{'#', '!', 'A', 'M', 'R', '\n'};
    for (const auto& f : frames) out.insert(out.end(), f.begin(), f.end());
    return out;
}

// An AMR file whose frames are encoded at the given modes (0 to 7), one per entry.
inline Bytes mixedModeAmr(const std::vector<int>& modes) {
    // Argument 0 turns off DTX, so each call yields a speech frame at the requested mode.
    void* encoder = Encoder_Interface_init(0);
    // Each frame takes 160 samples, which is 20 ms at 8 kHz, so frame i encodes samples 160*i up
    // to 160*(i+1).
    auto tone = sine(160 * modes.size());
    std::vector<Bytes> frames;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        // 64 bytes is more than the largest AMR-NB frame, which is 32 bytes at 12.2 kbit/s. A
        // non-positive return is stored as an empty frame.
        unsigned char out[64];
        int n = Encoder_Interface_Encode(encoder, static_cast<Mode>(modes[i]), tone.data() + 160 * i, out, 0);
        frames.emplace_back(out, out + (n > 0 ? n : 0));
    }
    Encoder_Interface_exit(encoder);
    return amrFile(frames);
}

inline Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty buffer, not an error.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const Bytes& bytes) {
    // trunc replaces any earlier contents, and a failure to open is silent.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace dravo::test::voice
