#include "chat-kit/voice/AmrFileCodec.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <array>
#include <cstring>
#include <limits>

#include "foundation/Paths.h"

namespace dravo {

namespace {

constexpr int kFrameBytes = kAmrSamplesPerFrame * 2;  // 16-bit samples
// Large enough for the longest frame of any mode (header plus 31 bytes), with room
// to spare for whatever the decoder may look at beyond the payload it was given.
constexpr std::size_t kFrameBuffer = 64;
// The most frames whose samples still fit the 32-bit sizes of a WAV header.
constexpr std::uint32_t kMaxWavFrames = (std::numeric_limits<std::uint32_t>::max() - 40) / kFrameBytes;

constexpr std::array<int, 8> kModeBitrates = {4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200};

struct File {
    std::FILE* f = nullptr;
    explicit File(std::FILE* file) : f(file) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() {
        if (f) std::fclose(f);
    }
    // Closes now; false when buffered bytes could not be written.
    bool close() {
        bool ok = std::fclose(f) == 0;
        f = nullptr;
        return ok;
    }
    explicit operator bool() const { return f != nullptr; }
};

bool readExact(std::FILE* f, void* buffer, std::size_t n) { return std::fread(buffer, 1, n, f) == n; }
bool writeExact(std::FILE* f, const void* buffer, std::size_t n) { return std::fwrite(buffer, 1, n, f) == n; }

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void put16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

// Skips a chunk body; RIFF pads odd-sized chunks to an even length.
bool skipChunk(std::FILE* f, std::uint64_t size) {
    std::uint64_t n = size + (size & 1);
    return fseeko(f, static_cast<off_t>(n), SEEK_CUR) == 0;
}

// Positions `f` at the first sample of the "data" chunk, having checked that the
// file is a RIFF/WAVE file whose format chunk (before "data") says PCM with the
// given channel count and sample width. Stops at the end of the file.
bool seekToPcmData(std::FILE* f, int channels, int bitsPerSample) {
    unsigned char riff[12];
    if (!readExact(f, riff, sizeof riff)) return false;
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return false;

    bool formatOk = false;
    for (;;) {
        unsigned char header[8];
        if (!readExact(f, header, sizeof header)) return false;  // no "data" chunk
        std::uint32_t size = le32(header + 4);
        if (std::memcmp(header, "data", 4) == 0) return formatOk;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            unsigned char fmt[16];
            if (size < sizeof fmt || !readExact(f, fmt, sizeof fmt)) return false;
            std::uint16_t tag = le16(fmt);
            std::uint16_t ch = le16(fmt + 2);
            std::uint16_t bits = le16(fmt + 14);
            formatOk = tag == 1 && ch == channels && bits == bitsPerSample;
            if (!skipChunk(f, size - sizeof fmt)) return false;  // same parity as size: pad kept
        } else if (!skipChunk(f, size)) {
            return false;
        }
    }
}

void fillWavHeader(unsigned char* h, std::uint32_t sampleRate, std::uint16_t channels, std::uint16_t bits,
                   std::uint32_t dataSize) {
    std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 40 + dataSize);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    put32(h + 16, 20);
    put16(h + 20, 1);
    put16(h + 22, channels);
    put32(h + 24, sampleRate);
    put32(h + 28, blockAlign * sampleRate);
    put16(h + 32, blockAlign);
    put16(h + 34, bits);
    put32(h + 36, 0);
    std::memcpy(h + 40, "data", 4);
    put32(h + 44, dataSize);
}

bool fileStartsWith(const char* path, const char* prefix, std::size_t n) {
    if (!path) return false;
    File f(std::fopen(path, "rb"));
    if (!f) return false;
    unsigned char buffer[8];
    return n <= sizeof buffer && readExact(f.f, buffer, n) && std::memcmp(buffer, prefix, n) == 0;
}

}  // namespace

int amr_frame_payload_size(int mode) {
    if (mode >= 0 && mode < static_cast<int>(kModeBitrates.size())) {
        // bitrate / 50 frames / 8 bits, halves rounded up
        return (kModeBitrates[static_cast<std::size_t>(mode)] + 200) / 400;
    }
    if (mode == 8) return 5;  // comfort noise: 39 bits
    return 0;
}

bool write_wav_header(std::FILE* file, std::uint32_t frames) {
    if (!file) return false;
    if (frames > kMaxWavFrames) frames = kMaxWavFrames;
    unsigned char h[kWavHeaderLength];
    fillWavHeader(h, 8000, 1, 16, frames * kFrameBytes);
    return writeExact(file, h, sizeof h);
}

void fill_wav_header(unsigned char* header48, std::uint32_t sampleRate, std::uint16_t channels,
                     std::uint16_t bitsPerSample, std::uint32_t dataSize) {
    fillWavHeader(header48, sampleRate, channels, bitsPerSample, dataSize);
}

int convert_wav_file_to_amr(const char* wavPath, const char* amrPath, int channels, int bitsPerSample) {
    if (!wavPath || !amrPath || channels != 1 || bitsPerSample != 16) return 0;
    File wav(std::fopen(wavPath, "rb"));
    if (!wav || !seekToPcmData(wav.f, channels, bitsPerSample)) return 0;

    File amr(fnd::files::openForWriting(amrPath, "wb"));
    if (!amr) return 0;
    void* encoder = Encoder_Interface_init(0);
    bool ok = encoder && writeExact(amr.f, kAmrMagic, kAmrMagicLength);

    int frames = 0;
    unsigned char raw[kFrameBytes];
    short pcm[kAmrSamplesPerFrame];
    unsigned char out[kFrameBuffer];
    while (ok && frames < std::numeric_limits<int>::max() && readExact(wav.f, raw, sizeof raw)) {
        for (int i = 0; i < kAmrSamplesPerFrame; ++i) pcm[i] = static_cast<short>(le16(raw + 2 * i));
        int n = Encoder_Interface_Encode(encoder, MR122, pcm, out, 0);
        ok = n > 0 && n <= static_cast<int>(sizeof out) && writeExact(amr.f, out, static_cast<std::size_t>(n));
        if (ok) ++frames;
    }
    if (encoder) Encoder_Interface_exit(encoder);
    ok = amr.close() && ok;
    if (!ok || frames == 0) {
        std::remove(amrPath);
        return 0;
    }
    return frames;
}

int convert_amr_file_to_wav(const char* amrPath, const char* wavPath) {
    if (!amrPath || !wavPath) return 0;
    File amr(std::fopen(amrPath, "rb"));
    if (!amr) return 0;
    char magic[kAmrMagicLength];
    if (!readExact(amr.f, magic, sizeof magic) || std::memcmp(magic, kAmrMagic, kAmrMagicLength) != 0) return 0;

    File wav(fnd::files::openForWriting(wavPath, "wb"));
    if (!wav) return 0;
    void* decoder = Decoder_Interface_init();
    bool ok = decoder && write_wav_header(wav.f, 0);

    std::uint32_t frames = 0;
    unsigned char frame[kFrameBuffer];
    short pcm[kAmrSamplesPerFrame];
    unsigned char raw[kFrameBytes];
    auto decodeAndWrite = [&] {
        Decoder_Interface_Decode(decoder, frame, pcm, 0);
        for (int i = 0; i < kAmrSamplesPerFrame; ++i) put16(raw + 2 * i, static_cast<std::uint16_t>(pcm[i]));
        ok = writeExact(wav.f, raw, sizeof raw);
        if (ok) ++frames;
    };

    const int first = ok ? std::fgetc(amr.f) : EOF;
    if (ok && first == EOF) {
        // Only the magic: one frame of silence, as the format has always produced.
        std::memset(frame, 0, sizeof frame);
        decodeAndWrite();
    }
    if (ok && first != EOF) {
        // A voice file is written at one rate, so the first header byte marks
        // every frame: after each frame the reader skips ahead to the next byte
        // equal to it. A stray byte between frames then costs nothing, where
        // reading it as a header would shift every frame after it.
        const auto header = static_cast<unsigned char>(first);
        const auto payload = static_cast<std::size_t>(amr_frame_payload_size((header >> 3) & 0x0F));
        auto readFrame = [&] {
            std::memset(frame, 0, sizeof frame);
            frame[0] = header;
            return payload == 0 || readExact(amr.f, frame + 1, payload);  // cut short: dropped
        };
        bool have = readFrame();
        while (ok && have && frames < kMaxWavFrames) {
            decodeAndWrite();
            int c;
            do c = std::fgetc(amr.f);
            while (c != EOF && c != header);
            have = c != EOF && readFrame();
        }
    }
    if (decoder) Decoder_Interface_exit(decoder);

    ok = ok && frames > 0 && std::fseek(wav.f, 0, SEEK_SET) == 0 && write_wav_header(wav.f, frames);
    ok = wav.close() && ok;
    if (!ok) {
        std::remove(wavPath);
        return 0;
    }
    return static_cast<int>(frames);
}

bool file_starts_with_id3(const char* path) { return fileStartsWith(path, "ID3", 3); }

bool file_starts_with_amr_magic(const char* path) { return fileStartsWith(path, kAmrMagic, kAmrMagicLength); }

}  // namespace dravo
