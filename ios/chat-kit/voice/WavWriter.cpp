/*
 * Writes PCM sample bytes into a WAV file under Documents: a header goes in at open, data follows
 * it, and the destructor seeks back and rewrites the header with the final byte count.
 */
#include "chat-kit/voice/WavWriter.h"

#include <algorithm>
#include <limits>

#include "chat-kit/voice/AmrFileCodec.h"
#include "foundation/Paths.h"

namespace dravo {

WavWriter::WavWriter(const std::string& fileName, std::uint32_t sampleRate, std::uint16_t bitsPerSample,
                     std::uint16_t channels)
    : sampleRate_(sampleRate), bitsPerSample_(bitsPerSample), channels_(channels) {
    std::string path = fnd::paths::join(fnd::paths::documents(), fileName);
    // On failure file_ stays null, so no header is written and every writeData returns false.
    file_ = fnd::files::openForWriting(path, "wb");
    if (file_) writeHeader();
}

WavWriter::~WavWriter() {
    if (!file_) return;
    // A failed seek leaves the header written at open in place.
    if (std::fseek(file_, 0, SEEK_SET) == 0) writeHeader();
    std::fclose(file_);
}

bool WavWriter::writeData(const void* data, std::size_t length) {
    if (!file_ || (!data && length > 0)) return false;
    std::size_t written = std::fwrite(data, 1, length, file_);
    // A short write still counts the bytes that did land, so the rewritten header matches the
    // file.
    dataSize_ += written;
    return written == length;
}

void WavWriter::writeHeader() {
    // The header's sizes are 32-bit; a longer file keeps the largest size it can state.
    constexpr std::uint64_t maxData = std::numeric_limits<std::uint32_t>::max() - 40;
    unsigned char header[kWavHeaderLength];
    fill_wav_header(header, sampleRate_, channels_, bitsPerSample_,
                    static_cast<std::uint32_t>(std::min(dataSize_, maxData)));
    std::fwrite(header, 1, sizeof header, file_);
}

}  // namespace dravo
