/*
 * Tests GIF decoding through ImageSource, GifDecoder and Image, using files built by the test
 * writer from frame descriptions. Helpers turn decoded frames into strings of one letter per
 * pixel, so whole canvases can be compared at once. Other helpers find a frame's image descriptor
 * in the written bytes, so tests can cut or patch a file at a known place. The cases cover frame
 * disposal, interlacing, clipping, delays, loop counts, damaged or oversized data, the pixel
 * budget, and partial decodes matching full ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/GifWriter.h"
#include "ui/GifDecoder.h"
#include "ui/Image.h"
#include "ui/ImageSource.h"

namespace {

using dravo::test::GifFrameDescription;
using dravo::test::GifDescription;
using dravo::test::solidGifFrame;
using dravo::test::writeGif;

// Palette indices into kPalette. Each names the colour at that position.
enum : std::uint8_t { kRed = 0, kGreen = 1, kBlue = 2, kWhite = 3 };
// Four colours, so every frame index used below fits the palette.
const std::vector<std::array<std::uint8_t, 3>> kPalette{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// A pixel as one letter: r, g, b, w, '.' for transparent, '?' for anything else.
char at(const ui::Image& image, int x, int y) {
    const auto c = image.pixelAt(x, y);
    // Alpha is tested only for zero, so any pixel with nonzero alpha is classified by its colour
    // channels alone.
    if (c.alpha == 0) return '.';
    // Channels must be exactly 0 or 1 to get a letter. Any blended value falls through to '?'.
    if (c.red == 1 && c.green == 0 && c.blue == 0) return 'r';
    if (c.red == 0 && c.green == 1 && c.blue == 0) return 'g';
    if (c.red == 0 && c.green == 0 && c.blue == 1) return 'b';
    if (c.red == 1 && c.green == 1 && c.blue == 1) return 'w';
    return '?';
}

// The picture as rows of letters, top to bottom.
std::string picture(const ui::Image& image) {
    std::string out;
    for (int y = 0; y < image.pixelHeight(); ++y) {
        // Rows are joined with '/'. For example, a 4x3 canvas gives "xxxx/xxxx/xxxx".
        if (y) out += '/';
        for (int x = 0; x < image.pixelWidth(); ++x) out += at(image, x, y);
    }
    return out;
}

// The offset of the image descriptor written for a frame at (left, top) of the given size.
std::size_t descriptorOffset(const fnd::Data& gif, int left, int top, int width, int height) {
    // The GIF image separator 0x2C, followed by left, top, width and height as little-endian
    // 16-bit values, which is the start of an image descriptor.
    const std::uint8_t want[9] = {0x2C,
                                  static_cast<std::uint8_t>(left), static_cast<std::uint8_t>(left >> 8),
                                  static_cast<std::uint8_t>(top), static_cast<std::uint8_t>(top >> 8),
                                  static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
                                  static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8)};
    auto it = std::search(gif.bytes.begin(), gif.bytes.end(), std::begin(want), std::end(want));
    // When nothing matches, std::search returns end, so the result equals the data size. Callers
    // check for this with ASSERT_LT.
    return static_cast<std::size_t>(it - gif.bytes.begin());
}

TEST(GifSource, ComposesEachFrameOnTheCanvasByItsDisposal) {
    GifDescription layout;
    layout.width = 4;
    layout.height = 3;
    layout.palette = kPalette;
    auto base = solidGifFrame(0, 0, 4, 3, kRed);
    base.disposal = 1;                                  // stays
    auto cleared = solidGifFrame(2, 1, 2, 2, kGreen);
    cleared.disposal = 2;                               // its rectangle goes transparent after it
    auto restored = solidGifFrame(0, 0, 1, 1, kBlue);
    restored.disposal = 3;                              // the canvas comes back as before it
    GifFrameDescription holes = solidGifFrame(0, 2, 3, 1, kWhite);
    holes.indices = {kWhite, kBlue, kWhite};
    holes.transparent = kBlue;                          // the middle pixel lets the canvas show
    layout.frames = {base, cleared, restored, holes};

    auto source = ui::ImageSource::createWithData(writeGif(layout));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), ui::ImageSourceType::GIF);
    ASSERT_EQ(source->count(), 4u);
    // Frame 1 paints green at columns 2-3 of rows 1-2. Disposal 2 then clears that area, so frame
    // 2 starts from "rrrr/rr../rr..". Disposal 3 undoes frame 2's blue corner. Frame 3 puts w,
    // then the canvas's r, then w across row 2, and the untouched column 3 stays '.'.
    const char* expected[] = {"rrrr/rrrr/rrrr", "rrrr/rrgg/rrgg", "brrr/rr../rr..", "rrrr/rr../wrw."};
    for (std::size_t i = 0; i < 4; ++i) {
        auto frame = source->createImageAtIndex(i);
        ASSERT_TRUE(frame) << i;
        EXPECT_EQ(picture(*frame), expected[i]) << "frame " << i;
    }
    // Asking for one index past the last frame gives neither an image nor properties.
    EXPECT_FALSE(source->createImageAtIndex(4));
    EXPECT_FALSE(source->propertiesAtIndex(4));
}

TEST(GifSource, ReadsInterlacedRowsInPlaceAndClipsFramesToTheCanvas) {
    GifDescription layout;
    layout.width = 2;
    layout.height = 10;
    layout.palette = kPalette;
    GifFrameDescription column = solidGifFrame(0, 0, 1, 10, kRed);
    column.interlace = true;
    // Listed top to bottom. The expected pictures read back in this order, so the decoder puts
    // each interlaced pass back at its own rows.
    column.indices = {kRed, kGreen, kBlue, kWhite, kRed, kGreen, kBlue, kWhite, kRed, kGreen};
    // Hangs over the right and bottom edges: only its top-left pixel is on the canvas.
    GifFrameDescription over = solidGifFrame(1, 9, 3, 3, kBlue);
    layout.frames = {column, over};

    auto source = ui::ImageSource::createWithData(writeGif(layout));
    ASSERT_TRUE(source);
    ASSERT_EQ(source->count(), 2u);
    auto first = source->createImageAtIndex(0), second = source->createImageAtIndex(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(picture(*first), "r./g./b./w./r./g./b./w./r./g.");
    // The first frame persists under the second. Only the overhanging frame's pixel at (1,9) falls
    // on the 2x10 canvas, turning the last row into "gb".
    EXPECT_EQ(picture(*second), "r./g./b./w./r./g./b./w./r./gb");
    EXPECT_EQ(second->pixelWidth(), 2);
    EXPECT_EQ(second->pixelHeight(), 10);
}

TEST(GifSource, GivesEachFrameItsDelayAsWrittenAndAsPlayersClampIt) {
    struct Case {
        std::optional<int> hundredths;
        std::optional<double> unclamped, clamped;
    };
    // Delays of 0 or 1 hundredths become 0.1 s after clamping, while 2 and above keep their
    // written value. A frame with no delay written has neither value.
    const Case cases[] = {
        {0, 0.0, 0.1}, {1, 0.01, 0.1}, {2, 0.02, 0.02}, {5, 0.05, 0.05}, {100, 1.0, 1.0},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    GifDescription layout;
    for (const auto& c : cases) {
        auto f = solidGifFrame(0, 0, 1, 1, 1);
        f.delayHundredths = c.hundredths;
        layout.frames.push_back(f);
    }
    auto source = ui::ImageSource::createWithData(writeGif(layout));
    ASSERT_TRUE(source);
    ASSERT_EQ(source->count(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto p = source->propertiesAtIndex(i);
        ASSERT_TRUE(p && p->gif) << i;
        EXPECT_EQ(p->pixelWidth, 1);
        EXPECT_EQ(p->gif->unclampedDelayTime.has_value(), cases[i].unclamped.has_value()) << i;
        EXPECT_EQ(p->gif->delayTime.has_value(), cases[i].clamped.has_value()) << i;
        if (cases[i].unclamped) {
            EXPECT_DOUBLE_EQ(*p->gif->unclampedDelayTime, *cases[i].unclamped) << i;
        }
        if (cases[i].clamped) {
            EXPECT_DOUBLE_EQ(*p->gif->delayTime, *cases[i].clamped) << i;
        }
    }
}

TEST(GifSource, ReadsTheLoopCountFromTheLoopingExtension) {
    struct Case {
        std::optional<int> written;
        std::optional<unsigned long> read;
    };
    // No extension gives no loop count, while a written 0 reads back as 0. The 65535 case is the
    // largest value the 16-bit field can hold.
    for (const auto& c : {Case{std::nullopt, std::nullopt}, Case{0, 0ul}, Case{3, 3ul}, Case{65535, 65535ul}}) {
        GifDescription layout;
        layout.loopCount = c.written;
        layout.frames = {solidGifFrame(0, 0, 1, 1, 0)};
        auto source = ui::ImageSource::createWithData(writeGif(layout));
        ASSERT_TRUE(source);
        EXPECT_EQ(source->loopCount(), c.read) << c.written.value_or(-1);
    }
}

TEST(GifSource, DamagedDataLosesOnlyTheFramesItCannotRead) {
    GifDescription layout;
    layout.width = layout.height = 8;
    layout.palette = kPalette;
    auto first = solidGifFrame(0, 0, 8, 8, kRed);
    first.delayHundredths = 10;
    GifFrameDescription second = solidGifFrame(0, 0, 8, 8, kGreen);
    // Cycles indices 0 to 3 so that this frame's pixel data is not a single repeated index.
    for (std::size_t i = 0; i < second.indices.size(); ++i) second.indices[i] = static_cast<std::uint8_t>(i % 4);
    second.delayHundredths = 20;
    layout.frames = {first, second};
    const fnd::Data whole = writeGif(layout);
    // Both frames are 8x8 at (0,0), so this first match is the first frame's descriptor.
    const std::size_t secondAt = descriptorOffset(whole, 0, 0, 8, 8);
    ASSERT_LT(secondAt, whole.size());
    // Searching again from one byte past the first match finds the second frame's descriptor. The
    // offset is then converted back to a position in the whole file.
    const std::size_t secondDesc = descriptorOffset(
        fnd::Data(std::vector<std::uint8_t>(whole.bytes.begin() + static_cast<long>(secondAt) + 1, whole.bytes.end())),
        0, 0, 8, 8) + secondAt + 1;
    ASSERT_LT(secondDesc, whole.size());

    // Cut inside the second frame's pixels: it keeps its place and delay, without a picture.
    fnd::Data cut(std::vector<std::uint8_t>(whole.bytes.begin(), whole.bytes.begin() + static_cast<long>(secondDesc) + 14));
    auto source = ui::ImageSource::createWithData(cut);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->count(), 2u);
    EXPECT_TRUE(source->createImageAtIndex(0));
    EXPECT_FALSE(source->createImageAtIndex(1));
    ASSERT_TRUE(source->propertiesAtIndex(1) && source->propertiesAtIndex(1)->gif);
    // Properties still come from the damaged frame's own delay of 20 hundredths, which is 0.2 s.
    EXPECT_DOUBLE_EQ(source->propertiesAtIndex(1)->gif->unclampedDelayTime.value_or(0), 0.2);

    // A frame declaring 5000 x 5000 pixels is not decoded; the frame after it is.
    GifDescription three = layout;
    three.frames = {solidGifFrame(0, 0, 1, 1, kBlue), solidGifFrame(1, 1, 1, 1, kWhite)};
    fnd::Data huge = writeGif(three);
    const std::size_t offset = descriptorOffset(huge, 0, 0, 1, 1);
    ASSERT_LT(offset, huge.size());
    // Bytes 5 to 8 past the separator are the descriptor's width and height fields.
    huge.bytes[offset + 5] = 0x88, huge.bytes[offset + 6] = 0x13, huge.bytes[offset + 7] = 0x88, huge.bytes[offset + 8] = 0x13;
    source = ui::ImageSource::createWithData(huge);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->count(), 2u);
    // The declared size is still reported even though the frame is not decoded.
    EXPECT_EQ(source->propertiesAtIndex(0)->pixelWidth, 5000);
    EXPECT_FALSE(source->createImageAtIndex(0));
    ASSERT_TRUE(source->createImageAtIndex(1));
    // The white 1x1 frame at (1,1) decodes even though the frame before it did not.
    EXPECT_EQ(at(*source->createImageAtIndex(1), 1, 1), 'w');

    // A logical screen past the bound, or a header cut short, is no image at all.
    fnd::Data wide = writeGif(three);
    // Bytes 6 and 7 of the GIF header hold the logical screen width.
    wide.bytes[6] = 0x20, wide.bytes[7] = 0x4E;  // 20000 wide
    EXPECT_FALSE(ui::ImageSource::createWithData(wide));
    // The first 8 bytes end partway through the screen height, so no source is created.
    EXPECT_FALSE(ui::ImageSource::createWithData(fnd::Data(std::vector<std::uint8_t>(whole.bytes.begin(), whole.bytes.begin() + 8))));
    EXPECT_FALSE(ui::ImageSource::createWithData(fnd::Data::fromString("GIF? not a picture")));
}

TEST(GifSource, AScreenWithoutASizeTakesTheFirstFramesExtent) {
    GifDescription layout;
    layout.palette = kPalette;
    layout.frames = {solidGifFrame(1, 1, 2, 1, kBlue)};
    fnd::Data gif = writeGif(layout);
    // Zeroes the logical screen width and height in bytes 6 to 9.
    gif.bytes[6] = gif.bytes[7] = gif.bytes[8] = gif.bytes[9] = 0;
    auto image = ui::Image::imageWithData(gif);
    ASSERT_TRUE(image);
    // The canvas stretches to the frame's far corner, 1 + 2 = 3 wide and 1 + 1 = 2 high, with the
    // frame kept at its offset.
    EXPECT_EQ(picture(*image), ".../.bb");
}

// Decoding a frame costs its own pixels, wherever they land: frames far larger
// than a 1 x 1 canvas use up the budget, and those past it are not decoded.
TEST(GifSource, EachFramesOwnPixelsCountAgainstTheDecodingBudget) {
    GifDescription one;
    one.width = one.height = 4096;
    one.palette = kPalette;
    one.frames = {solidGifFrame(0, 0, 4096, 4096, kRed)};
    fnd::Data single = writeGif(one);
    // Shrinks the logical screen to 1x1 while each frame still declares 4096 x 4096 pixels.
    single.bytes[6] = 1, single.bytes[7] = 0, single.bytes[8] = 1, single.bytes[9] = 0;  // a 1 x 1 screen
    const std::size_t frameAt = descriptorOffset(single, 0, 0, 4096, 4096);
    ASSERT_LT(frameAt, single.size());
    // The same frame five times over: the file's start, the frame's block each time, the trailer.
    std::vector<std::uint8_t> bytes(single.bytes.begin(), single.bytes.begin() + static_cast<long>(frameAt));
    // Copies everything from the descriptor up to, but not including, the final trailer byte.
    // Anything written before the descriptor is kept only once, in the prefix.
    for (int i = 0; i < 5; ++i) bytes.insert(bytes.end(), single.bytes.begin() + static_cast<long>(frameAt), single.bytes.end() - 1);
    // 0x3B is the GIF trailer, which ends the file.
    bytes.push_back(0x3B);

    const auto gif = ui::GifDecoder::decode(fnd::Data(std::move(bytes)));
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->frames.size(), 5u) << "every frame keeps its place";
    ASSERT_TRUE(gif->frames.front().rgba);
    // Four bytes are one RGBA pixel, so the stored frame is clipped to the 1x1 canvas.
    EXPECT_EQ(gif->frames.front().rgba->size(), 4u) << "one canvas pixel";
    long long decoded = 0;
    for (const auto& frame : gif->frames)
        if (frame.rgba) decoded += static_cast<long long>(frame.width) * frame.height;
    EXPECT_LE(decoded, ui::GifDecoder::kMaxDecodedPixels);
    EXPECT_FALSE(gif->frames.back().rgba);
}

// Stopping after a number of frames gives those frames as a full decode does,
// whatever each leaves for the next (the last one asked for keeps the canvas
// without a saved copy).
TEST(GifSource, TheFirstFramesAloneAreTheFirstFramesOfTheWhole) {
    GifDescription layout;
    layout.width = 4;
    layout.height = 3;
    layout.palette = kPalette;
    auto base = solidGifFrame(0, 0, 4, 3, kRed);
    auto restored = solidGifFrame(1, 1, 2, 1, kBlue);
    restored.disposal = 3;
    auto cleared = solidGifFrame(0, 0, 2, 2, kGreen);
    cleared.disposal = 2;
    auto again = solidGifFrame(3, 0, 1, 3, kWhite);
    again.disposal = 3;
    // A restore-disposal frame opens the sequence and appears again later. Clear and restore
    // frames alternate, so each prefix length ends on a different disposal.
    layout.frames = {restored, base, restored, cleared, again, solidGifFrame(0, 2, 1, 1, kBlue)};
    const fnd::Data data = writeGif(layout);
    const auto whole = ui::GifDecoder::decode(data);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->frames.size(), layout.frames.size());
    for (std::size_t n = 1; n <= layout.frames.size(); ++n) {
        // Passing a count stops decoding after that many frames.
        const auto first = ui::GifDecoder::decode(data, n);
        ASSERT_TRUE(first) << n;
        ASSERT_EQ(first->frames.size(), n);
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(first->frames[i].rgba, whole->frames[i].rgba) << n << " frames, frame " << i;
    }
    auto still = ui::Image::imageWithData(data);
    ASSERT_TRUE(still);
    // The first frame alone paints blue at (1,1) and (2,1) on an otherwise transparent 4x3 canvas.
    EXPECT_EQ(picture(*still), "..../.bb./....");
}

TEST(GifSource, StillImagesAreOneFrameSourcesAndImagesReadAGifsFirstFrame) {
    auto red = ui::Image::imageWithColor(ui::Color::redColor(), {3, 2});
    auto png = ui::ImagePNGRepresentation(*red);
    ASSERT_TRUE(png);
    auto source = ui::ImageSource::createWithData(*png);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), ui::ImageSourceType::PNG);
    EXPECT_EQ(source->count(), 1u);
    EXPECT_EQ(source->propertiesAtIndex(0)->pixelWidth, 3);
    // Non-GIF sources carry no GIF properties and no loop count.
    EXPECT_FALSE(source->propertiesAtIndex(0)->gif);
    EXPECT_FALSE(source->loopCount());

    GifDescription layout;
    layout.width = 2;
    layout.palette = kPalette;
    layout.frames = {solidGifFrame(0, 0, 2, 1, kGreen), solidGifFrame(0, 0, 2, 1, kBlue)};
    auto first = ui::Image::imageWithData(writeGif(layout));
    ASSERT_TRUE(first);
    // Image reads only the first frame. The second, blue frame at the same place does not show.
    EXPECT_EQ(picture(*first), "gg");
    // A signature with nothing after it is not an image.
    EXPECT_FALSE(ui::Image::imageWithData(fnd::Data::fromString("GIF89a")));
}

}  // namespace
