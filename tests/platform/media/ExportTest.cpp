/*
 * Checks that exporting a camera movie to MPEG-4 rewrites its file type and orders its top-level
 * boxes by the network-optimise flag. It also checks that each track's chunk offsets still point
 * at the same sample bytes, and that failed exports report the expected error code and leave no
 * new output. be32 and box build a tiny movie byte by byte, and topBoxes and readBe32 read the
 * exported file back. exportMovie drives one session and blocks until its completion, run off the
 * main thread, releases a semaphore.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <semaphore>
#include <string>
#include <vector>

#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "media/AssetExportSession.h"
#include "support/Harness.h"

namespace {

using media::AssetExportSession;
using media::AssetExportSessionStatus;

// Writes the low 32 bits of v big-endian and drops any higher bits, so every size and offset built
// here must stay below 2^32.
std::string be32(std::uint64_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
// The size field counts the box's own 8-byte header (4 size bytes plus 4 type bytes): box("mdat",
// 32 sample bytes) starts with size 40.
std::string box(const std::string& type, const std::string& payload) { return be32(8 + payload.size()) + type + payload; }
// Reads four bytes at `at` as a big-endian number. The unsigned char cast stops bytes of 0x80 and
// up from sign-extending. The caller must keep at + 4 within s.
std::uint64_t readBe32(const std::string& s, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

// A camera movie as the phone writes it: file type, media data, then the movie
// box whose two tracks point at their samples (one with 32-bit chunk offsets,
// one with 64-bit ones).
std::string cameraMovie() {
    // A 12-byte payload makes this box 20 bytes, and its major brand sits at bytes 8 to 11, where
    // the export must put a new brand.
    std::string ftyp = box("ftyp", "qt  " + be32(0) + "qt  ");
    // Three 10-byte samples joined by '|', so they start 0, 11 and 22 bytes into the media data;
    // the 32 bytes make a 40-byte mdat.
    std::string samples = "SAMPLE-ONE|SAMPLE-TWO|SAMPLE-SIX";
    // The first sample byte comes after the 20-byte ftyp and the 8-byte mdat header: 20 + 8 = 28.
    std::uint64_t data = ftyp.size() + 8;
    // Wraps an offsets box in the trak, mdia, minf and stbl nesting that a reader follows to reach
    // a track's chunk offsets.
    auto stbl = [](const std::string& offsets) { return box("trak", box("mdia", box("minf", box("stbl", offsets)))); };
    // Version and flags 0, two entries, absolute offsets 28 and 28 + 11 = 39.
    std::string stco = box("stco", be32(0) + be32(2) + be32(data) + be32(data + 11));
    // One 64-bit entry written as high word 0 and low word 28 + 22 = 50, where SAMPLE-SIX starts.
    std::string co64 = box("co64", be32(0) + be32(1) + be32(0) + be32(data + 22));
    std::string moov = box("moov", box("mvhd", std::string(100, '\0')) + stbl(stco) + stbl(co64));
    // Media data comes before the movie box: ftyp at 0, mdat at 20, moov at 60.
    return ftyp + box("mdat", samples) + moov;
}

// A top-level box's four-character type and the byte position where its header starts.
struct TopBox {
    std::string type;
    std::size_t offset;
};
// Steps from box to box by their size fields. The walk stops when fewer than 8 header bytes
// remain, or when a size is below 8; a size of 0 would otherwise repeat the same box forever. A
// size that runs past the end ends the walk at the next bounds check.
std::vector<TopBox> topBoxes(const std::string& file) {
    std::vector<TopBox> out;
    for (std::size_t at = 0; at + 8 <= file.size();) {
        out.push_back({file.substr(at + 4, 4), at});
        auto size = readBe32(file, at);
        if (size < 8) break;
        at += size;
    }
    return out;
}

class ExportTest : public dravo::test::PlatformTest {
protected:
    // Test files go in the platform's temporary directory.
    std::string path(const std::string& name) { return fnd::paths::join(fnd::paths::tmp(), name); }

    // Exports as the conversation screen does: blocks this thread until the
    // completion, which must come from another thread, signals.
    std::shared_ptr<AssetExportSession> exportMovie(const std::string& in, const std::string& out, bool optimize) {
        auto asset = std::make_shared<media::URLAsset>(fnd::URL::fileURLWithPath(in));
        auto session = std::make_shared<AssetExportSession>(asset, media::AVAssetExportPresetHighestQuality);
        session->setOutputURL(fnd::URL::fileURLWithPath(out));
        session->setOutputFileType(media::AVFileTypeMPEG4);
        session->setShouldOptimizeForNetworkUse(optimize);
        // Starts at zero, so acquire blocks until the completion releases it.
        std::binary_semaphore done(0);
        // Written on the completion's thread and read here only after acquire returns.
        std::atomic<bool> onMain{true};
        // The handler captures these locals by reference, which holds only because acquire below
        // keeps this frame alive until the handler has run.
        session->exportAsynchronouslyWithCompletionHandler([&] {
            onMain = fnd::dispatch::isMainThread();
            done.release();
        });
        done.acquire();
        // EXPECT rather than ASSERT, so the session is still returned for the caller's status
        // checks.
        EXPECT_FALSE(onMain);
        return session;
    }
};

TEST_F(ExportTest, MovieBecomesAnMpeg4FileWhoseTracksStillFindTheirSamples) {
    // Both flags are exported. With optimisation the movie box moves ahead of the media data, and
    // that moves every sample, so the offsets must be rewritten.
    for (bool optimize : {true, false}) {
        auto in = path("capture.MOV"), out = path(optimize ? "fast.mp4" : "plain.mp4");
        fnd::files::write(in, cameraMovie());
        // The highest-quality preset used below must be among those offered for this movie.
        auto presets = AssetExportSession::exportPresetsCompatibleWithAsset(media::URLAsset(fnd::URL::fileURLWithPath(in)));
        EXPECT_NE(std::find(presets.begin(), presets.end(), media::AVAssetExportPresetHighestQuality), presets.end());

        auto session = exportMovie(in, out, optimize);
        // On failure the message shows the session's error code.
        ASSERT_EQ(session->status(), AssetExportSessionStatus::Completed) << session->error()->code;
        auto file = fnd::files::read(out)->toString();
        auto boxes = topBoxes(file);
        ASSERT_EQ(boxes.size(), 3u);
        EXPECT_EQ(boxes[0].type, "ftyp");
        // Bytes 8 to 11 are ftyp's major brand, which must change from the QuickTime brand written
        // by cameraMovie.
        EXPECT_EQ(file.substr(8, 4), "mp42");
        EXPECT_EQ(boxes[1].type, optimize ? "moov" : "mdat") << "optimised files start with the movie box";

        // find returns the position of the type field. So +8 is the entry count, +12 the first
        // offset and +16 the second; for co64, +12 and +16 are the high and low words of its one
        // 64-bit offset.
        auto stco = file.find("stco"), co64 = file.find("co64");
        ASSERT_NE(stco, std::string::npos);
        ASSERT_NE(co64, std::string::npos);
        EXPECT_EQ(readBe32(file, stco + 8), 2u);
        // Reading the bytes at each offset shows the offsets follow the samples wherever the
        // export placed them.
        EXPECT_EQ(file.substr(readBe32(file, stco + 12), 10), "SAMPLE-ONE");
        EXPECT_EQ(file.substr(readBe32(file, stco + 16), 10), "SAMPLE-TWO");
        EXPECT_EQ(readBe32(file, co64 + 12), 0u);
        EXPECT_EQ(file.substr(readBe32(file, co64 + 16), 10), "SAMPLE-SIX");
    }
}

TEST_F(ExportTest, FailuresLeaveNoOutput) {
    auto movie = path("capture.MOV");
    fnd::files::write(movie, cameraMovie());
    auto broken = path("broken.MOV");
    auto damaged = cameraMovie();
    // Cutting 5 bytes leaves ftyp and mdat whole, so only the movie box is damaged.
    damaged.resize(damaged.size() - 5);  // the movie box runs past the end
    fnd::files::write(broken, damaged);
    auto text = path("notes.MOV");
    // Text under a movie extension, so only its content shows that it is not a movie.
    fnd::files::write(text, std::string("just some text, not a movie"));
    auto taken = path("taken.mp4");
    // A file already at the output path, whose content must survive the export that targets it.
    fnd::files::write(taken, std::string("already here"));

    struct Case {
        std::string in, out;
        long code;
        bool outputLeft;
    };
    // Each case gives input, output, expected error code and whether a file is at the output
    // afterwards. Only the pre-existing output is expected to remain.
    for (auto& c : {Case{text, path("a.mp4"), media::AVErrorFileFormatNotRecognized, false},
                    Case{broken, path("b.mp4"), media::AVErrorFileFormatNotRecognized, false},
                    Case{movie, taken, media::AVErrorFileAlreadyExists, true},
                    Case{movie, path("c.txt"), media::AVErrorInvalidOutputURLPathExtension, false}}) {
        auto session = exportMovie(c.in, c.out, true);
        EXPECT_EQ(session->status(), AssetExportSessionStatus::Failed) << c.in;
        ASSERT_TRUE(session->error());
        EXPECT_EQ(session->error()->code, c.code) << c.in << " -> " << c.out;
        EXPECT_EQ(fnd::files::exists(c.out), c.outputLeft) << c.out;
    }
    // The refused export must not have overwritten or changed the existing file.
    EXPECT_EQ(fnd::files::read(taken)->toString(), "already here");
    // Input that is not a movie is offered no presets at all.
    EXPECT_TRUE(AssetExportSession::exportPresetsCompatibleWithAsset(media::URLAsset(fnd::URL::fileURLWithPath(text))).empty());
}

}  // namespace
