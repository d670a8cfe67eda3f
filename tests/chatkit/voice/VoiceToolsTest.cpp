// Our files against independent tools: a WAV made by sox encodes, and the AMR
// we write is read by ffmpeg's own decoder to the same length as ours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "chat-kit/voice/PKVoiceConverter.h"
#include "chatkit/voice/VoiceFiles.h"
#include "foundation/Paths.h"
#include "support/Harness.h"

namespace dravo {
namespace {

using test::voice::Bytes;
using test::voice::le32At;
using test::voice::readBytes;

bool haveTool(const char* name) {
    std::string probe = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

// Paths here are our own temporary files; quoting keeps the shell from reading them.
std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Decodes an AMR file with ffmpeg into raw 16-bit samples; their byte count, or -1.
long ffmpegDecodedBytes(const std::string& amr, const std::string& raw) {
    if (!run("ffmpeg -nostdin -v error -y -i " + quoted(amr) + " -f s16le -acodec pcm_s16le -ar 8000 -ac 1 " +
             quoted(raw))) {
        return -1;
    }
    return static_cast<long>(readBytes(raw).size());
}

class VoiceToolsTest : public test::PlatformTest {
protected:
    void SetUp() override {
        if (!haveTool("sox") || !haveTool("ffmpeg")) GTEST_SKIP() << "sox or ffmpeg is not installed";
    }
    std::string path(const std::string& name) const { return fnd::paths::join(fnd::paths::tmp(), name); }
};

TEST_F(VoiceToolsTest, SoxWavEncodesAndFfmpegDecodesOurAmrToTheSameLength) {
    struct Case {
        const char* effect;
        long samples;
    };
    for (auto [effect, samples] : {Case{"sine 440", 4130}, Case{"pinknoise", 8000}, Case{"sine 300-3000", 29680}}) {
        SCOPED_TRACE(effect);
        const std::string wav = path("sox.wav"), amr = path("sox.amr"), back = path("back.wav"), raw = path("ff.raw");
        ASSERT_TRUE(run("sox -r 8000 -n -r 8000 -c 1 -b 16 -e signed-integer " + quoted(wav) + " synth " +
                        std::to_string(samples) + "s " + effect + " vol 0.5"));
        ASSERT_EQ(PKVoiceConverter::wavToAmr(wav, amr), 0);
        ASSERT_EQ(static_cast<long>(le32At(readBytes(wav), 40)), samples * 2) << "sox wrote another layout";
        const long frames = samples / 160;
        EXPECT_EQ(static_cast<long>(readBytes(amr).size()), 6 + frames * 32);

        ASSERT_EQ(PKVoiceConverter::amrToWav(amr, back), 0);
        const Bytes ours = readBytes(back);
        EXPECT_EQ(static_cast<long>(le32At(ours, 44)), frames * 320);
        EXPECT_EQ(ffmpegDecodedBytes(amr, raw), frames * 320);
    }
}

// Files from peers written at other rates than ours: ffmpeg finds as many
// frames as we do, so each mode's frame size agrees with it.
TEST_F(VoiceToolsTest, FfmpegAgreesOnFilesOfEveryRate) {
    const std::string amr = path("rate.amr"), back = path("rate.wav"), raw = path("rate.raw");
    for (int mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE(mode);
        test::voice::writeBytes(amr, test::voice::mixedModeAmr(std::vector<int>(10, mode)));
        ASSERT_EQ(PKVoiceConverter::amrToWav(amr, back), 0);
        const long ours = static_cast<long>(le32At(readBytes(back), 44));
        EXPECT_EQ(ours, 10 * 320);
        EXPECT_EQ(ffmpegDecodedBytes(amr, raw), ours);
    }
}

// What ffmpeg reads back from our WAV is what we wrote into it.
TEST_F(VoiceToolsTest, FfmpegReadsOurWavHeader) {
    const std::string wav = path("tone.wav"), amr = path("tone.amr"), back = path("back.wav"), raw = path("pcm.raw");
    test::voice::writeBytes(wav, test::voice::wavBytes(test::voice::sine(1600)));
    ASSERT_EQ(PKVoiceConverter::wavToAmr(wav, amr), 0);
    ASSERT_EQ(PKVoiceConverter::amrToWav(amr, back), 0);
    ASSERT_TRUE(run("ffmpeg -nostdin -v error -y -i " + quoted(back) + " -f s16le -acodec pcm_s16le " + quoted(raw)));
    const Bytes ours = readBytes(back);
    EXPECT_EQ(readBytes(raw), Bytes(ours.begin() + 48, ours.end()));
}

}  // namespace
}  // namespace dravo
