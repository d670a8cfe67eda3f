// The WAV reader: what it reports lies inside the file, and a file written with
// the format and samples it reports reads back alike.
#include <cstdio>
#include <memory>

#include "FuzzTarget.h"
#include "foundation/Paths.h"
#include "media/WavFile.h"

namespace dravo::fuzz {

// Any rule the reader breaks is reported through check; input the reader rejects ends the run with
// 0.
int wavReader(const std::uint8_t* data, std::size_t size) {
    const std::string path = fnd::paths::join(fnd::paths::tmp(), "fuzz.wav");
    // The reader takes a path, so the fuzz bytes are first written to a fixed file in the
    // temporary directory.
    check(fnd::files::write(path, std::string(text(data, size))), "the test writes the file");
    auto info = media::wav::read(path);
    if (!info) return 0;
    check(info->channels > 0 && info->sampleRate > 0 && info->bitsPerSample == 16, "only 16-bit PCM with a rate and channels");
    // This must hold before the next line, which subtracts dataOffset from size as unsigned
    // numbers.
    check(info->dataOffset <= size, "the samples start inside the file");
    // Example: with size 100 and dataOffset 44, a declared 1000 gives 56 available bytes, and a
    // declared 20 gives 20.
    check(info->availableDataBytes == std::min<std::uint64_t>(info->declaredDataBytes, size - info->dataOffset),
          "the samples available are those the file holds, up to what the header declares");

    const std::string copy = fnd::paths::join(fnd::paths::tmp(), "fuzz-copy.wav");
    {
        // The copy is closed at the end of this block, so its bytes are flushed before it is read
        // back.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(copy.c_str(), "wb"), std::fclose);
        check(f != nullptr, "the test writes the copy");
        check(media::wav::writeHeader(f.get(), info->sampleRate, info->channels, info->bitsPerSample,
                                      static_cast<std::uint32_t>(info->availableDataBytes)),
              "the header is written");
        // Only the available samples are copied, and that is the data size the header above
        // declares.
        std::fwrite(data + info->dataOffset, 1, info->availableDataBytes, f.get());
    }
    auto back = media::wav::read(copy);
    check(back.has_value(), "a WAV written with the format read reads");
    // A header written by writeHeader puts the samples at offset 44.
    check(back->sampleRate == info->sampleRate && back->channels == info->channels &&
              back->bitsPerSample == info->bitsPerSample && back->dataOffset == 44 &&
              back->availableDataBytes == info->availableDataBytes,
          "a WAV written with the format read reads back alike");
    return 0;
}

}  // namespace dravo::fuzz
