/*
 * Tests PKGifImage, which turns GIF data into an animated image: one picture per frame, each
 * frame's display time, the total duration and the loop count. Other image data gives a still
 * image with no frames, and garbage gives nothing. Frame times come from
 * frameDurationFromProperties, checked on its own first. The GIFs are written in memory by a test
 * writer, so each test can choose frame delays, damage the data or ask for more memory than the
 * decoder allows. Named images are taken only from files lying directly in the main bundle folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "chat-kit/images/PKGifImage.h"
#include "foundation/Bundle.h"
#include "foundation/Paths.h"
#include "support/GifWriter.h"
#include "support/Harness.h"
#include "ui/ImageSource.h"

namespace {

using dravo::PKGifImage;
using dravo::test::GifDescription;
using dravo::test::solidGifFrame;
using dravo::test::writeGif;

// The platform harness supplies the main bundle that imageNamed reads from.
class GifImageTest : public dravo::test::PlatformTest {};

// Frames of 3 x 2 pixels with the given delays (hundredths of a second).
GifDescription framesWithDelays(std::initializer_list<int> delays) {
    // Frames cover the full 3 x 2 canvas, so each one replaces the whole picture.
    GifDescription picture;
    picture.width = 3;
    picture.height = 2;
    std::uint8_t colour = 0;
    for (int d : delays) {
        // colour ^= 1 flips between indices 1 and 0, starting at 1, so neighbouring frames always
        // differ.
        auto f = solidGifFrame(0, 0, 3, 2, colour ^= 1);
        f.delayHundredths = d;
        picture.frames.push_back(f);
    }
    return picture;
}

TEST_F(GifImageTest, AFramesDisplayTimeComesFromItsProperties) {
    // ui::GifFrameProperties takes the clamped delay first, so gif(unclamped, clamped) swaps them
    // into that order.
    auto gif = [](std::optional<double> unclamped, std::optional<double> clamped) {
        ui::ImageFrameProperties p;
        p.gif = ui::GifFrameProperties{clamped, unclamped};
        return std::optional<ui::ImageFrameProperties>(p);
    };
    struct Case {
        const char* what;
        std::optional<ui::ImageFrameProperties> properties;
        double seconds;
    };
    // The unclamped delay is the one read. When it is zero the clamped delay is used if there is
    // one, and with neither the default is 0.1. A 0.02 s delay passes unchanged, while 1 s is
    // capped at 0.3.
    const Case cases[] = {
        {"0 s", gif(0.0, 0.1), 0.1},
        {"0.01 s", gif(0.01, 0.1), 0.1},
        {"0.02 s", gif(0.02, 0.02), 0.02},
        {"0.05 s", gif(0.05, 0.05), 0.05},
        {"1 s is cut to 0.3", gif(1.0, 1.0), 0.3},
        {"unclamped 0 takes the clamped 0.07", gif(0.0, 0.07), 0.07},
        {"unclamped 0 without a clamped delay", gif(0.0, std::nullopt), 0.1},
        {"a clamped delay alone is not read", gif(std::nullopt, 0.07), 0.1},
        {"no GIF properties", ui::ImageFrameProperties{}, 0.1},
        {"no properties", std::nullopt, 0.1},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(PKGifImage::frameDurationFromProperties(c.properties), c.seconds) << c.what;
}

TEST_F(GifImageTest, DecodesEveryFrameWithItsDisplayTimeAndTheLoopCount) {
    for (std::optional<int> loop : {std::optional<int>(), std::optional<int>(4)}) {
        // The delays are in hundredths: 0, 1, 2, 5 and 100. They become 0.1, 0.1, 0.02, 0.05 and
        // 0.3 seconds, which add up to 0.57.
        GifDescription picture = framesWithDelays({0, 1, 2, 5, 100});
        picture.loopCount = loop;
        auto image = PKGifImage::imageWithData(writeGif(picture));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->images().size(), 5u);
        const std::vector<double> expected{0.1, 0.1, 0.02, 0.05, 0.3};
        ASSERT_EQ(image->frameDurations().size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_DOUBLE_EQ(image->frameDurations()[i], expected[i]) << i;
            EXPECT_DOUBLE_EQ(image->frameDurationWithIndex(i), expected[i]) << i;
        }
        EXPECT_DOUBLE_EQ(image->totalDuration(), 0.57);
        EXPECT_DOUBLE_EQ(image->duration(), 0.57);
        // A GIF with no loop count reports 0.
        EXPECT_EQ(image->loopCount(), static_cast<unsigned long>(loop.value_or(0)));
        EXPECT_EQ(image->size(), ui::Size(3, 2));
        // Frames alternate colours; the image itself shows the first.
        EXPECT_EQ(image->images()[0]->pixelAt(0, 0), image->pixelAt(0, 0));
        EXPECT_NE(image->images()[1]->pixelAt(0, 0), image->pixelAt(0, 0));
        // Asking for an index past the last frame gives 0 rather than failing.
        EXPECT_DOUBLE_EQ(image->frameDurationWithIndex(5), 0);
        EXPECT_DOUBLE_EQ(image->frameDurationWithIndex(1000), 0);
    }
}

// When a frame's pixels cannot be decoded, the frame gets no picture and its time is left out of
// the total. Its duration is still listed, and frameDurationWithIndex still returns it.
TEST_F(GifImageTest, ADamagedFrameKeepsItsDurationButAddsNoPictureOrTime) {
    GifDescription picture = framesWithDelays({5, 20});
    picture.width = picture.height = 8;
    for (auto& f : picture.frames) {
        f = solidGifFrame(0, 0, 8, 8, 0);
        // The pixel indices vary across the frame, so its compressed data runs past the cut and
        // cannot be read whole.
        for (std::size_t i = 0; i < f.indices.size(); ++i) f.indices[i] = static_cast<std::uint8_t>((i * 7 / 3) % 2);
    }
    picture.frames[0].delayHundredths = 5;
    picture.frames[1].delayHundredths = 20;
    fnd::Data whole = writeGif(picture);
    // Cut the file a few bytes into the last frame's pixel data.
    const std::uint8_t descriptor[] = {0x2C, 0, 0, 0, 0, 8, 0, 8, 0};
    auto last = std::find_end(whole.bytes.begin(), whole.bytes.end(), std::begin(descriptor), std::end(descriptor));
    ASSERT_NE(last, whole.bytes.end());
    // find_end finds the last descriptor, that of the second frame, and the data is cut 13 bytes
    // after its start.
    whole.bytes.erase(last + 13, whole.bytes.end());

    auto image = PKGifImage::imageWithData(whole);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->images().size(), 1u);
    EXPECT_EQ(image->frameDurations(), (std::vector<double>{0.05, 0.2}));
    EXPECT_DOUBLE_EQ(image->frameDurationWithIndex(1), 0.2);
    // Only the first frame's 0.05 counts, even though the 0.2 is still listed.
    EXPECT_DOUBLE_EQ(image->totalDuration(), 0.05);
}

// PNG data gives an image of the right size and colour with no frames, no duration and a loop
// count of 0. Text, empty data and a PNG cut to 30 bytes give no image.
TEST_F(GifImageTest, OtherPicturesAreStillImagesAndGarbageIsNothing) {
    auto png = ui::ImagePNGRepresentation(*ui::Image::imageWithColor(ui::Color::blueColor(), {7, 5}));
    ASSERT_TRUE(png);
    auto still = PKGifImage::imageWithData(*png);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->size(), ui::Size(7, 5));
    EXPECT_EQ(still->pixelAt(3, 3), ui::Color::blueColor());
    EXPECT_DOUBLE_EQ(still->duration(), 0);
    EXPECT_TRUE(still->images().empty());
    EXPECT_TRUE(still->frameDurations().empty());
    EXPECT_EQ(still->loopCount(), 0u);
    EXPECT_DOUBLE_EQ(still->frameDurationWithIndex(0), 0);

    EXPECT_FALSE(PKGifImage::imageWithData(fnd::Data::fromString("no picture at all")));
    EXPECT_FALSE(PKGifImage::imageWithData(fnd::Data()));
    fnd::Data brokenPng = *png;
    brokenPng.bytes.resize(30);
    EXPECT_FALSE(PKGifImage::imageWithData(brokenPng));
}

// A big canvas and many one-pixel frames that each restore it: a few bytes
// asking for a whole canvas per frame.
fnd::Data restoringFrames(int side, int frames) {
    // The frames are one pixel each, so the file stays tiny however large the canvas is.
    GifDescription picture;
    picture.width = picture.height = side;
    for (int i = 0; i < frames; ++i) {
        // Each frame sits one pixel further right, wrapping round within the first row.
        auto f = solidGifFrame(i % side, 0, 1, 1, 1);
        f.delayHundredths = 5;
        // Disposal 3 restores the canvas to what it was before the frame, so the decoder must keep
        // a copy of the canvas as well.
        f.disposal = 3;
        picture.frames.push_back(f);
    }
    return writeGif(picture);
}

TEST_F(GifImageTest, AGifAskingForMoreThanTheBoundIsNoImage) {
    // At 4096 x 4096 and 4 bytes a pixel, one canvas is 64 MiB. It is refused even though the file
    // is under 256 bytes.
    const fnd::Data tiny = restoringFrames(4096, 8);
    EXPECT_LT(tiny.size(), 256u);
    EXPECT_FALSE(PKGifImage::imageWithData(tiny)) << "a 64 MiB canvas alone with its copy is past the bound";

    // 4 MiB a frame: the frames, the canvas and its copy make 16 of them at most.
    auto within = PKGifImage::imageWithData(restoringFrames(1024, 14));
    ASSERT_TRUE(within);
    EXPECT_EQ(within->images().size(), 14u);
    EXPECT_EQ(within->size(), ui::Size(1024, 1024));
    // With 14 frames, the frames plus the canvas and its copy make 16 buffers of 4 MiB, which are
    // accepted. A 15th frame makes 17 and the image is refused.
    EXPECT_FALSE(PKGifImage::imageWithData(restoringFrames(1024, 15)));

    // The emotions the kit ships load whole.
    auto emotion = PKGifImage::imageNamed("icon_002.gif");
    ASSERT_TRUE(emotion);
    EXPECT_EQ(emotion->images().size(), 4u);
}

// A name must include its extension and name a regular file directly in the main bundle folder.
// Folders, sub-folders, relative or absolute paths and names with an embedded NUL give nothing.
TEST_F(GifImageTest, NamedImagesAreFilesDirectlyInTheMainBundle) {
    auto loading = PKGifImage::imageNamed("loading1.png");
    ASSERT_TRUE(loading);
    EXPECT_EQ(loading->size(), ui::Size(70, 40));
    EXPECT_FALSE(PKGifImage::imageNamed("loading1"));  // no extension is tried
    EXPECT_FALSE(PKGifImage::imageNamed("missing.gif"));
    EXPECT_FALSE(PKGifImage::imageNamed(""));
    EXPECT_FALSE(PKGifImage::imageNamed("Wispbox.bundle"));  // a folder
    // Only the folder's own files: no sub-folder, no way out of it.
    const std::string folder = fnd::paths::lastPathComponent(fnd::Bundle::mainBundle().bundlePath());
    // The last name is 17 characters with a NUL after ".png". It must not be read as
    // "loading1.png", and must not pass as a ".gif" name either.
    const std::vector<std::string> outside = {"Wispbox.bundle/success.png", "ParlekitResource.bundle/chatBar_face.png",
                                              "../" + folder + "/loading1.png", "./loading1.png", "/etc/hostname",
                                              std::string("loading1.png\0.gif", 17)};
    for (const auto& name : outside) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(PKGifImage::imageNamed(name));
    }
    // A file path that does not exist gives no image.
    EXPECT_FALSE(PKGifImage::imageWithContentsOfFile("/nowhere/a.gif"));
}

}  // namespace
