// Writes the chat kit's new-message sound "ImClientResource.bundle/in.caf": a
// short two-note chime (E6 then A6, 0.25 s each with a soft attack and decay),
// 16-bit big-endian linear PCM at 22050 Hz, mono, in a Core Audio Format file.
// Run once with the resources folder as argument; the file is committed.
//
//     new_message_sound ios/resources
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ToolCanvas.h"

namespace {

constexpr double kRate = 22050;
constexpr double kNoteSeconds = 0.25;

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v >> 16));
    put16(out, static_cast<std::uint16_t>(v));
}
void put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v >> 32));
    put32(out, static_cast<std::uint32_t>(v));
}
void putTag(std::vector<std::uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

std::vector<std::int16_t> chime() {
    const double notes[] = {1318.51, 1760.0};
    std::vector<std::int16_t> samples;
    const auto perNote = static_cast<int>(kRate * kNoteSeconds);
    for (double frequency : notes) {
        for (int i = 0; i < perNote; ++i) {
            const double t = i / kRate;
            const double attack = std::min(1.0, t / 0.01);
            const double envelope = attack * std::exp(-t * 12.0);
            const double v = 0.6 * envelope * std::sin(2 * M_PI * frequency * t);
            samples.push_back(static_cast<std::int16_t>(std::lround(v * 32767)));
        }
    }
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    const auto folder = tools::resourcesFolder(argc, argv, "ImClientResource.bundle");
    if (!folder) return argc != 2 ? 2 : 1;
    const auto samples = chime();
    std::vector<std::uint8_t> out;
    putTag(out, "caff");
    put16(out, 1);  // file version
    put16(out, 0);  // flags

    putTag(out, "desc");
    put64(out, 32);
    std::uint64_t rateBits;
    const double rate = kRate;
    std::memcpy(&rateBits, &rate, sizeof rate);
    put64(out, rateBits);
    putTag(out, "lpcm");
    put32(out, 0);  // integer samples, big-endian
    put32(out, 2);  // bytes per packet
    put32(out, 1);  // frames per packet
    put32(out, 1);  // channels
    put32(out, 16); // bits per channel

    putTag(out, "data");
    put64(out, 4 + samples.size() * 2);
    put32(out, 0);  // edit count
    for (std::int16_t s : samples) put16(out, static_cast<std::uint16_t>(s));

    const std::string path = (*folder / "ImClientResource.bundle" / "in.caf").string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        if (f) std::fclose(f);
        return 1;
    }
    std::fclose(f);
    return 0;
}
