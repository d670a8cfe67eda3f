// AMR voice files from peers: a file decodes into a WAV of exactly the frames
// reported, or leaves no WAV at all.
#include "FuzzTarget.h"
#include "chat-kit/voice/AmrFileCodec.h"
#include "foundation/Paths.h"
#include "media/WavFile.h"

namespace dravo::fuzz {

int amrDecoder(const std::uint8_t* data, std::size_t size) {
    const std::string amr = fnd::paths::join(fnd::paths::tmp(), "fuzz.amr");
    const std::string wav = fnd::paths::join(fnd::paths::tmp(), "fuzz.wav");
    // The stale WAV is removed first so that the no-WAV check for zero frames sees only what this
    // input produced, not a file left by the previous run.
    fnd::files::remove(wav);
    check(fnd::files::write(amr, std::string(text(data, size))), "the test writes the file");
    // The AMR input is written to a temp file first because the converter works on paths. The
    // count it returns is the only source for the expected WAV size below.
    const int frames = convert_amr_file_to_wav(amr.c_str(), wav.c_str());
    check(frames >= 0, "a frame count is never negative");
    if (frames == 0) {
        check(!fnd::files::exists(wav), "a file that decodes to nothing leaves no WAV");
        return 0;
    }
    auto info = media::wav::read(wav);
    check(info.has_value(), "the decoded WAV reads");
    check(info->sampleRate == 8000 && info->channels == 1 && info->bitsPerSample == 16, "8 kHz mono 16-bit");
    // Widened to 64 bits before multiplying. Two bytes per 16-bit mono sample, so 3 frames must
    // give 6 × kAmrSamplesPerFrame data bytes.
    const std::uint64_t bytes = static_cast<std::uint64_t>(frames) * kAmrSamplesPerFrame * 2;
    check(info->declaredDataBytes == bytes && info->availableDataBytes == bytes, "the WAV holds every frame reported");
    // The file size must equal the header plus data exactly, so any trailing chunk or padding
    // fails.
    check(fnd::files::size(wav) == kWavHeaderLength + bytes, "the WAV holds nothing else");
    return 0;
}

}  // namespace dravo::fuzz
