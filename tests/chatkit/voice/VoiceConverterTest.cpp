/*
 * Checks PKVoiceConverter's WAV-to-AMR and AMR-to-WAV conversions, its AMR and ID3 sniffing,
 * amr_frame_payload_size and WavWriter. Each test writes input bytes to the temp folder with the
 * shared voice helpers, runs one call, and reads the output back. It then checks sizes, header
 * fields and permissions, or that a failure returns 1 and leaves no output file. Encoded files are
 * the 6-byte magic plus 32 bytes per 160 input samples. Decoded files are a 48-byte header plus
 * 320 bytes per frame, so most expectations come down to frame counts.
 */
#include <gtest/gtest.h>
#include <opencore-amrnb/interf_enc.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "chat-kit/voice/AmrFileCodec.h"
#include "chat-kit/voice/PKVoiceConverter.h"
#include "chat-kit/voice/WavWriter.h"
#include "foundation/Paths.h"
#include "im/support/ImTestSupport.h"
#include "support/Harness.h"
#include "chatkit/voice/VoiceFiles.h"

namespace dravo {
namespace {

using test::voice::amrFile;
using test::voice::Bytes;
using test::voice::le32At;
using test::voice::readBytes;
using test::voice::sine;
using test::voice::WavLayout;
using test::voice::wavBytes;
using test::voice::writeBytes;

class VoiceConverterTest : public test::PlatformTest {
protected:
    // All files go in the temp folder, except WavWriter's, which goes under the documents folder.
    std::string path(const std::string& name) const { return fnd::paths::join(fnd::paths::tmp(), name); }

    // Encodes a WAV with the given samples and returns the AMR path (or "" on failure).
    std::string encode(const std::vector<std::int16_t>& samples, const std::string& name = "in") {
        writeBytes(path(name + ".wav"), wavBytes(samples));
        if (PKVoiceConverter::wavToAmr(path(name + ".wav"), path(name + ".amr")) != 0) return {};
        return path(name + ".amr");
    }
};

TEST_F(VoiceConverterTest, EncodesWholeFramesOfTwelvePointTwoKbps) {
    struct Case {
        std::size_t samples;
        std::size_t frames;
    };
    // The encoder writes one 32-byte frame per full 160 samples and drops the rest: 319 samples
    // give 1 frame, and 29680 give 185 with 80 samples left over.
    for (auto [samples, frames] : {Case{160, 1}, Case{319, 1}, Case{8000, 50}, Case{29680, 185}}) {
        SCOPED_TRACE(samples);
        std::string amr = encode(sine(samples));
        ASSERT_FALSE(amr.empty());
        Bytes out = readBytes(amr);
        ASSERT_EQ(out.size(), 6 + frames * 32);
        // The output starts with the 6-byte AMR magic.
        EXPECT_EQ(std::string(out.begin(), out.begin() + 6), "#!AMR\n");
        for (std::size_t f = 0; f < frames; ++f) {
            EXPECT_EQ(out[6 + f * 32], 0x3C) << "frame " << f << " is not a 12.2 kbit/s speech frame";
        }
    }
}

TEST_F(VoiceConverterTest, LessThanOneFrameOfSamplesIsAFailureWithNoFile) {
    // Fewer than 160 samples fill no frame, which counts as a failure.
    for (std::size_t samples : {0u, 1u, 159u}) {
        SCOPED_TRACE(samples);
        EXPECT_TRUE(encode(sine(samples)).empty());
        // Checks that no output exists after the failure, not only the return code.
        EXPECT_FALSE(fnd::files::exists(path("in.amr")));
    }
}

TEST_F(VoiceConverterTest, DecodesToAByteExactWavHeader) {
    // 1600 samples encode to 10 frames, which decode to 10 × 320 = 3200 data bytes after a 48-byte
    // header; the RIFF size is 48 - 8 + 3200 = 3240.
    std::string amr = encode(sine(1600));
    ASSERT_FALSE(amr.empty());
    ASSERT_EQ(PKVoiceConverter::amrToWav(amr, path("out.wav")), 0);
    Bytes wav = readBytes(path("out.wav"));
    ASSERT_EQ(wav.size(), 48u + 3200u);
    const Bytes expected = {
        'R', 'I', 'F', 'F', 0xA8, 0x0C, 0x00, 0x00,  // 3240
        'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
        20, 0, 0, 0,                                 // format chunk of 20 bytes
        1, 0, 1, 0,                                  // PCM, mono
        0x40, 0x1F, 0, 0,                            // 8000 Hz
        0x80, 0x3E, 0, 0,                            // 16000 bytes/s
        2, 0, 16, 0,                                 // block align, bits
        0, 0, 0, 0,                                  // end of the format chunk
        'd', 'a', 't', 'a', 0x80, 0x0C, 0x00, 0x00,  // 3200
    };
    EXPECT_EQ(Bytes(wav.begin(), wav.begin() + 48), expected);
}

// Voice messages, encoded or converted back, are the user's alone, even where
// an earlier version left a readable file of the same name.
TEST_F(VoiceConverterTest, EncodedAndConvertedFilesAreTheUsersAlone) {
    writeBytes(path("left.amr"), Bytes{'x'});
    writeBytes(path("left.wav"), Bytes{'x'});
    // The pre-existing files are made readable by others, so the check proves that the conversions
    // reset the permissions of files they overwrite.
    for (const char* name : {"left.amr", "left.wav"}) ASSERT_EQ(::chmod(path(name).c_str(), 0644), 0);
    writeBytes(path("in.wav"), wavBytes(sine(1600)));
    ASSERT_EQ(PKVoiceConverter::wavToAmr(path("in.wav"), path("new.amr")), 0);
    ASSERT_EQ(PKVoiceConverter::wavToAmr(path("in.wav"), path("left.amr")), 0);
    ASSERT_EQ(PKVoiceConverter::amrToWav(path("new.amr"), path("new.wav")), 0);
    ASSERT_EQ(PKVoiceConverter::amrToWav(path("new.amr"), path("left.wav")), 0);
    { WavWriter writer("written.wav", 8000, 16, 1); }
    // Every output, new or overwritten, and the WavWriter file must have 0600 in their permission
    // bits.
    for (const std::string& file : {path("new.amr"), path("left.amr"), path("new.wav"), path("left.wav"),
                                    fnd::paths::join(fnd::paths::documents(), "written.wav")}) {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
}

// A disk that takes nothing more: neither conversion reports a file it could
// not write, and neither leaves a part of one.
TEST_F(VoiceConverterTest, ADiskThatTakesNothingMoreFailsBothConversionsAndLeavesNoFile) {
    writeBytes(path("full-in.wav"), wavBytes(sine(1600)));
    // The source AMR is made before the disk is limited.
    const std::string amr = encode(sine(1600), "full-src");
    ASSERT_FALSE(amr.empty());
    int toAmr = 0, toWav = 0;
    bool limited = false;
    {
        imtest::FailingDisk disk;  // nothing is asserted while it lasts: the test's own output is a file too
        limited = disk.active();
        toAmr = PKVoiceConverter::wavToAmr(path("full-in.wav"), path("full.amr"));
        toWav = PKVoiceConverter::amrToWav(amr, path("full.wav"));
    }
    // Checked after the scope, when the disk works again; if the disk never failed, the test
    // proves nothing and is made to fail.
    ASSERT_TRUE(limited) << "the disk did not fail: no test";
    // Both conversions report 1 and leave no output, not even a partial one.
    EXPECT_EQ(toAmr, 1);
    EXPECT_EQ(toWav, 1);
    EXPECT_FALSE(fnd::files::exists(path("full.amr")));
    EXPECT_FALSE(fnd::files::exists(path("full.wav")));
}

// Guards byte order and sample layout in both directions: what comes back must
// still be the tone that went in (the codec is lossy and may delay the signal).
TEST_F(VoiceConverterTest, RoundTripKeepsTheSignal) {
    const std::vector<std::int16_t> in = sine(8000, 440.0, 8000.0);
    std::string amr = encode(in);
    ASSERT_FALSE(amr.empty());
    ASSERT_EQ(PKVoiceConverter::amrToWav(amr, path("out.wav")), 0);
    Bytes wav = readBytes(path("out.wav"));
    // 8000 samples decode to 50 frames of 320 bytes, which is 16000 data bytes after the header.
    ASSERT_EQ(wav.size(), 48u + 16000u);
    std::vector<double> out;
    // Rebuilds signed 16-bit samples from the little-endian byte pairs after the 48-byte header.
    for (std::size_t i = 48; i + 1 < wav.size(); i += 2) {
        out.push_back(static_cast<std::int16_t>(wav[i] | (wav[i + 1] << 8)));
    }
    double best = 0;
    // Normalised cross-correlation of input samples 1000 to 6999 against the output shifted by 0
    // to 199 samples; searching over the lag allows for the codec's delay.
    for (std::size_t lag = 0; lag < 200; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (std::size_t i = 1000; i < 7000; ++i) {
            xy += in[i] * out[i + lag];
            xx += static_cast<double>(in[i]) * in[i];
            yy += out[i + lag] * out[i + lag];
        }
        // Skips lags where either side is silent, so there is no division by zero.
        if (xx > 0 && yy > 0) best = std::max(best, xy / std::sqrt(xx * yy));
    }
    EXPECT_GT(best, 0.8);
}

TEST_F(VoiceConverterTest, FormatChunksOfAnySizeAndExtraChunksAreSkipped) {
    const auto samples = sine(1000);
    writeBytes(path("plain.wav"), wavBytes(samples));
    ASSERT_EQ(PKVoiceConverter::wavToAmr(path("plain.wav"), path("plain.amr")), 0);
    // The AMR from a plain WAV is the reference that every other layout must match byte for byte.
    const Bytes reference = readBytes(path("plain.amr"));

    struct Case {
        const char* name;
        WavLayout layout;
    };
    const Case cases[] = {
        {"format chunk of 18", {.formatSize = 18}},
        {"format chunk of 20", {.formatSize = 20}},
        {"format chunk of 40", {.formatSize = 40}},
        {"LIST chunk before data", {.chunksBeforeData = {{"LIST", 26}}}},
        {"odd-sized chunk, padded", {.chunksBeforeData = {{"junk", 7}}}},
        {"chunk before the format", {.chunksBeforeFormat = {{"bext", 12}}}},
        {"two chunks and a large format", {.formatSize = 40, .chunksBeforeData = {{"fact", 4}, {"LIST", 100}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path("x.wav"), wavBytes(samples, c.layout));
        ASSERT_EQ(PKVoiceConverter::wavToAmr(path("x.wav"), path("x.amr")), 0);
        EXPECT_EQ(readBytes(path("x.amr")), reference);
    }
}

TEST_F(VoiceConverterTest, RejectsWhatIsNotMono16BitPcmAndLeavesNoFile) {
    const auto samples = sine(1600);
    struct Case {
        const char* name;
        Bytes file;
    };
    // Breaks the RIFF and WAVE tags at bytes 0 and 8.
    Bytes notRiff = wavBytes(samples);
    notRiff[0] = 'X';
    Bytes notWave = wavBytes(samples);
    notWave[8] = 'X';
    // A chunk that claims more bytes than the file has, and no "data" after it.
    Bytes hugeChunk = wavBytes({}, {.dataChunk = false});
    hugeChunk.insert(hugeChunk.end(), {'L', 'I', 'S', 'T', 0xF0, 0xFF, 0xFF, 0xFF, 'x', 'y'});
    const Case cases[] = {
        {"no data chunk", wavBytes(samples, {.dataChunk = false})},
        {"no data chunk, chunk size past the end", hugeChunk},
        {"stereo", wavBytes(samples, {.channels = 2})},
        {"8 bits", wavBytes(samples, {.bits = 8})},
        {"float", wavBytes(samples, {.formatTag = 3})},
        {"format chunk too short", wavBytes(samples, {.formatSize = 12})},
        {"data before the format", wavBytes(samples, {.formatAfterData = true})},
        {"no format chunk", wavBytes(samples, {.formatChunk = false})},
        {"not RIFF", notRiff},
        {"not WAVE", notWave},
        {"header cut short", Bytes(notWave.begin(), notWave.begin() + 30)},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path("bad.wav"), c.file);
        // Each malformed file returns 1, and no AMR is left behind.
        EXPECT_EQ(PKVoiceConverter::wavToAmr(path("bad.wav"), path("bad.amr")), 1);
        EXPECT_FALSE(fnd::files::exists(path("bad.amr")));
    }
    EXPECT_EQ(convert_wav_file_to_amr(path("plain.wav").c_str(), path("bad.amr").c_str(), 2, 16), 0);
    // A missing input also returns 1.
    EXPECT_EQ(PKVoiceConverter::wavToAmr(path("missing.wav"), path("bad.amr")), 1);
    EXPECT_FALSE(fnd::files::exists(path("bad.amr")));
}

TEST_F(VoiceConverterTest, AmrWithOnlyTheMagicDecodesToOneFrame) {
    writeBytes(path("magic.amr"), Bytes{'#', '!', 'A', 'M', 'R', '\n'});
    // A file of only the magic still decodes to one frame: 320 data bytes and a RIFF size of 48 -
    // 8 + 320 = 360.
    ASSERT_EQ(PKVoiceConverter::amrToWav(path("magic.amr"), path("magic.wav")), 0);
    Bytes wav = readBytes(path("magic.wav"));
    ASSERT_EQ(wav.size(), 48u + 320u);
    EXPECT_EQ(le32At(wav, 44), 320u);
    EXPECT_EQ(le32At(wav, 4), 360u);
}

TEST_F(VoiceConverterTest, InputWithoutTheMagicIsRefusedWithoutAWav) {
    // An empty file, a magic one byte short, a lower-case magic and an ID3 start all lack the
    // exact six-byte magic.
    for (const Bytes& file : {Bytes{}, Bytes{'#', '!', 'A', 'M', 'R'}, Bytes{'#', '!', 'a', 'm', 'r', '\n', 0x3C},
                              Bytes{'I', 'D', '3', 4, 0, 0}}) {
        writeBytes(path("x.amr"), file);
        EXPECT_EQ(PKVoiceConverter::amrToWav(path("x.amr"), path("x.wav")), 1);
        EXPECT_FALSE(fnd::files::exists(path("x.wav")));
    }
    EXPECT_EQ(PKVoiceConverter::amrToWav(path("missing.amr"), path("x.wav")), 1);
    EXPECT_FALSE(fnd::files::exists(path("x.wav")));
}

TEST_F(VoiceConverterTest, ATruncatedLastFrameIsDropped) {
    std::string amr = encode(sine(480));  // 3 frames
    ASSERT_FALSE(amr.empty());
    Bytes whole = readBytes(amr);
    // Three frames make a 102-byte file. Dropping 1 or 31 bytes cuts into the last frame, which is
    // then dropped; dropping 32 removes it exactly. Either way, 2 frames decode.
    for (std::size_t keep : {whole.size(), whole.size() - 1, whole.size() - 31, whole.size() - 32}) {
        SCOPED_TRACE(keep);
        writeBytes(path("t.amr"), Bytes(whole.begin(), whole.begin() + static_cast<long>(keep)));
        ASSERT_EQ(PKVoiceConverter::amrToWav(path("t.amr"), path("t.wav")), 0);
        std::size_t frames = keep == whole.size() ? 3 : 2;
        EXPECT_EQ(readBytes(path("t.wav")).size(), 48 + frames * 320);
    }
    // A first frame cut short leaves nothing to play.
    writeBytes(path("t.amr"), Bytes(whole.begin(), whole.begin() + 6 + 20));
    // Six bytes of magic and 20 of the first frame's 32 decode to nothing, which is a failure
    // without a file.
    EXPECT_EQ(PKVoiceConverter::amrToWav(path("t.amr"), path("t.wav")), 1);
    EXPECT_FALSE(fnd::files::exists(path("t.wav")));
}

// Frames of every mode a header byte can name, with payloads full of set bits;
// modes 8 to 15 have no rate of their own. Run under the sanitizers, this is
// the check that no mode reads or writes past a buffer.
TEST_F(VoiceConverterTest, DecodesFramesOfEveryModeByTheirOwnSize) {
    // The expected payload size for each of the 16 header modes, checked against
    // amr_frame_payload_size.
    const int payload[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, 0, 0, 0, 0, 0, 0, 0};
    for (int mode = 0; mode < 16; ++mode) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(amr_frame_payload_size(mode), payload[mode]);
        for (std::uint8_t fill : {0x00, 0xFF, 0x5A}) {
            std::vector<Bytes> frames;
            for (int f = 0; f < 4; ++f) {
                // The header byte is the mode shifted left three bits, ORed with 0x04; the payload
                // follows at that mode's size.
                Bytes frame{static_cast<std::uint8_t>(mode << 3 | 0x04)};
                frame.insert(frame.end(), static_cast<std::size_t>(payload[mode]), fill);
                frames.push_back(frame);
            }
            writeBytes(path("m.amr"), amrFile(frames));
            ASSERT_EQ(PKVoiceConverter::amrToWav(path("m.amr"), path("m.wav")), 0);
            Bytes wav = readBytes(path("m.wav"));
            // Four frames always decode to four 320-byte blocks, whatever their mode or payload.
            EXPECT_EQ(wav.size(), 48u + 4 * 320u);
            EXPECT_EQ(le32At(wav, 44), 4 * 320u);
        }
    }
    // Modes outside 0 to 15 have no payload size.
    EXPECT_EQ(amr_frame_payload_size(-1), 0);
    EXPECT_EQ(amr_frame_payload_size(16), 0);
}

// Stray bytes between frames, anywhere and of any value but the first frame's
// header (0x3C for the 12.2 kbit/s frames we write), cost nothing: the frames
// decode exactly as those of the clean file. Read by each byte's own header, the
// same file would fall apart into 12, 22 or 27 frames of noise.
TEST_F(VoiceConverterTest, StrayBytesBetweenFramesAreSkippedToTheNextFrame) {
    // 1600 samples give 10 frames of 32 bytes.
    std::string amr = encode(sine(1600));  // 10 frames
    ASSERT_FALSE(amr.empty());
    const Bytes clean = readBytes(amr);
    ASSERT_EQ(clean.size(), 6u + 10 * 32u);
    ASSERT_EQ(PKVoiceConverter::amrToWav(amr, path("clean.wav")), 0);
    const Bytes cleanWav = readBytes(path("clean.wav"));

    struct Case {
        // Two stray bytes, each inserted right after the frame of the given index; both may follow
        // the same frame, in order.
        std::size_t afterFrame[2];
        std::uint8_t stray[2];
    };
    // 0x00 and 0xFF are nobody's header; 0x04 and 0x2C name modes 0 and 5, and
    // 0x44 the comfort-noise mode.
    for (const Case& c : {Case{{3, 7}, {0x00, 0xFF}}, Case{{0, 9}, {0x04, 0x2C}}, Case{{5, 5}, {0x44, 0x04}},
                          Case{{1, 2}, {0xFF, 0x2C}}}) {
        SCOPED_TRACE(::testing::Message() << "after frames " << c.afterFrame[0] << " and " << c.afterFrame[1]);
        // Rebuilds the file from the magic and the clean frames, pushing the stray bytes after the
        // chosen frames.
        Bytes file(clean.begin(), clean.begin() + 6);
        for (std::size_t f = 0; f < 10; ++f) {
            auto frame = clean.begin() + 6 + static_cast<long>(f * 32);
            file.insert(file.end(), frame, frame + 32);
            for (int i = 0; i < 2; ++i)
                if (c.afterFrame[i] == f) file.push_back(c.stray[i]);
        }
        writeBytes(path("stray.amr"), file);
        ASSERT_EQ(PKVoiceConverter::amrToWav(path("stray.amr"), path("stray.wav")), 0);
        Bytes wav = readBytes(path("stray.wav"));
        // Still 10 frames, so 3200 data bytes and a RIFF size of 3240.
        EXPECT_EQ(wav.size(), 48u + 10 * 320u);
        EXPECT_EQ(le32At(wav, 44), 3200u);
        EXPECT_EQ(le32At(wav, 4), 3240u);
        EXPECT_TRUE(wav == cleanWav) << "the same sound as the file without the stray bytes";
    }
}

// Every frame is read at the first frame's mode: a frame that names another
// mode is skipped byte by byte up to the next frame that starts with the first
// frame's header.
TEST_F(VoiceConverterTest, FramesOfAnotherModeThanTheFirstAreSkipped) {
    auto frameOf = [](std::uint8_t header, std::size_t payload, std::uint8_t fill) {
        Bytes f{header};
        f.insert(f.end(), payload, fill);
        return f;
    };
    // One frame each for header bytes 0x3C, 0x04 and 0x2C, with payloads of 31, 12 and 20 bytes
    // and a different fill byte for each.
    const Bytes mode7 = frameOf(0x3C, 31, 0x11), mode0 = frameOf(0x04, 12, 0x22), mode5 = frameOf(0x2C, 20, 0x33);
    struct Case {
        std::vector<Bytes> frames;
        std::size_t decoded;
    };
    // {7, 0, 7} decodes its two mode-7 frames, and {7, 5, 0, 7, 7} decodes three. {0, 0, 7, 0}
    // starts at mode 0, so its mode-7 frame is skipped and the three mode-0 frames decode.
    for (const Case& c : {Case{{mode7, mode0, mode7}, 2}, Case{{mode7, mode5, mode0, mode7, mode7}, 3},
                          Case{{mode0, mode0, mode7, mode0}, 3}}) {
        SCOPED_TRACE(c.frames.size());
        writeBytes(path("mixed.amr"), amrFile(c.frames));
        ASSERT_EQ(PKVoiceConverter::amrToWav(path("mixed.amr"), path("mixed.wav")), 0);
        EXPECT_EQ(readBytes(path("mixed.wav")).size(), 48u + c.decoded * 320u);
    }
}

TEST_F(VoiceConverterTest, GarbageAfterTheMagicDecodesSafelyToAConsistentWav) {
    // A fixed seed, so every run sees the same 60 files.
    std::mt19937 random(18);
    for (int round = 0; round < 60; ++round) {
        // Between 1 and 700 random bytes follow the magic.
        std::size_t length = 1 + random() % 700;
        Bytes file{'#', '!', 'A', 'M', 'R', '\n'};
        for (std::size_t i = 0; i < length; ++i) file.push_back(static_cast<std::uint8_t>(random()));
        writeBytes(path("g.amr"), file);
        int rc = PKVoiceConverter::amrToWav(path("g.amr"), path("g.wav"));
        // A failure is accepted as long as no WAV is left.
        if (rc != 0) {
            EXPECT_FALSE(fnd::files::exists(path("g.wav")));
            continue;
        }
        Bytes wav = readBytes(path("g.wav"));
        // A success must be whole 320-byte frames, at least one, with data and RIFF sizes that
        // match the file's length.
        ASSERT_GE(wav.size(), 48u + 320u);
        EXPECT_EQ((wav.size() - 48) % 320, 0u);
        EXPECT_EQ(le32At(wav, 44), wav.size() - 48);
        EXPECT_EQ(le32At(wav, 4), wav.size() - 8);
        // Never more frames than header bytes.
        EXPECT_LE((wav.size() - 48) / 320, length);
    }
}

TEST_F(VoiceConverterTest, SniffsAmrAndId3Files) {
    struct Case {
        const char* name;
        Bytes content;
        int amr;
        int mp3;
    };
    // isAMRFile needs the full six-byte magic, whether or not frames follow, and isMP3File needs
    // an upper-case ID3 tag; both return 0 for empty or missing files.
    const Case cases[] = {
        {"amr", {'#', '!', 'A', 'M', 'R', '\n', 0x3C}, 1, 0},
        {"magic alone", {'#', '!', 'A', 'M', 'R', '\n'}, 1, 0},
        {"magic cut short", {'#', '!', 'A', 'M', 'R'}, 0, 0},
        {"id3", {'I', 'D', '3', 3, 0}, 0, 1},
        {"id3 lower case", {'i', 'd', '3', 3, 0}, 0, 0},
        {"empty", {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path("s"), c.content);
        EXPECT_EQ(PKVoiceConverter::isAMRFile(path("s")), c.amr);
        EXPECT_EQ(PKVoiceConverter::isMP3File(path("s")), c.mp3);
    }
    EXPECT_EQ(PKVoiceConverter::isAMRFile(path("missing")), 0);
    EXPECT_EQ(PKVoiceConverter::isMP3File(path("missing")), 0);
}

TEST_F(VoiceConverterTest, PathsInAnyLanguageConvertAndOnlyUnnameablePathsAreRefused) {
    std::string amr = encode(sine(480));
    ASSERT_FALSE(amr.empty());
    // A folder and file names outside ASCII, so the conversions and the sniffing are run on UTF-8
    // paths.
    const std::string folder = path("家目录");
    ASSERT_TRUE(fnd::files::createDirectory(folder));
    const std::string unicode = fnd::paths::join(folder, "语音.amr");
    writeBytes(unicode, readBytes(amr));
    EXPECT_EQ(PKVoiceConverter::isAMRFile(unicode), 1);
    ASSERT_EQ(PKVoiceConverter::amrToWav(unicode, fnd::paths::join(folder, "语音.wav")), 0);
    // The 480 samples were 3 frames, so 3 × 320 data bytes, and re-encoding gives 6 + 3 × 32
    // bytes.
    EXPECT_EQ(readBytes(fnd::paths::join(folder, "语音.wav")).size(), 48u + 3u * 320u);
    ASSERT_EQ(PKVoiceConverter::wavToAmr(fnd::paths::join(folder, "语音.wav"), fnd::paths::join(folder, "回程.amr")), 0);
    EXPECT_EQ(readBytes(fnd::paths::join(folder, "回程.amr")).size(), 6u + 3u * 32u);

    // A NUL would end the path early, at another file: such a path names nothing.
    const std::string cut = amr + std::string(1, '\0') + ".txt";
    // Cut at the NUL, this path would name the real AMR; the converter refuses it instead.
    EXPECT_EQ(PKVoiceConverter::amrToWav(cut, path("out.wav")), 1);
    // An output path with a NUL is refused the same way, and no out.wav is created.
    EXPECT_EQ(PKVoiceConverter::amrToWav(amr, path("out.wav") + std::string(1, '\0') + "x"), 1);
    EXPECT_EQ(PKVoiceConverter::isAMRFile(cut), 0);
    EXPECT_FALSE(fnd::files::exists(path("out.wav")));
    // An empty input path is refused too.
    EXPECT_EQ(PKVoiceConverter::amrToWav("", path("out.wav")), 1);
}

TEST_F(VoiceConverterTest, WavWriterStatesItsFormatAndDataSize) {
    {
        // 16000 Hz, 16 bits, 2 channels; the file is read only after the writer has gone out of
        // scope.
        WavWriter writer("w.wav", 16000, 16, 2);
        const Bytes data(1000, 0x11);
        ASSERT_TRUE(writer.writeData(data.data(), 600));
        ASSERT_TRUE(writer.writeData(data.data(), 400));
    }
    Bytes wav = readBytes(fnd::paths::join(fnd::paths::documents(), "w.wav"));
    ASSERT_EQ(wav.size(), 48u + 1000u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The RIFF size is 48 - 8 + 1000 = 1040 after two writes of 600 and 400 bytes.
    EXPECT_EQ(le32At(wav, 4), 1040u);
    EXPECT_EQ(le32At(wav, 16), 20u);
    EXPECT_EQ(wav[22], 2);              // channels
    EXPECT_EQ(le32At(wav, 24), 16000u);  // rate
    EXPECT_EQ(le32At(wav, 28), 64000u);  // byte rate = block align x rate
    EXPECT_EQ(wav[32], 4);              // block align = channels x bits / 8
    EXPECT_EQ(wav[34], 16);
    EXPECT_EQ(le32At(wav, 44), 1000u);
}

}  // namespace
}  // namespace dravo
