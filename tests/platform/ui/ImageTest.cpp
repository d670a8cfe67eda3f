/*
 * Tests image decoding and encoding and named-image lookup. Pictures are built in memory, either
 * as RGBA pixel buffers or as hand-assembled PNG and JPEG bytes, and pushed through the encoders
 * and `imageWithData`. The results are then compared pixel by pixel or by their reported sizes.
 * The `NamedImages` fixture writes image files into a bundle folder and points the main bundle at
 * it before each test, so `imageNamed` can resolve names, scale suffixes, extensions and
 * subfolders.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>

#include "foundation/Bundle.h"
#include "foundation/Paths.h"
#include "support/Harness.h"
#include "ui/Image.h"

namespace {

// A gradient with a distinct colour in each corner, so a lost or swapped row shows.
std::shared_ptr<ui::Image> gradient(int w, int h, std::uint8_t alpha = 255, double scale = 1) {
    // Four bytes per pixel in RGBA order. Red rises with x and green with y, each from 0 to 255;
    // for w = 32 the last column gives 31 * 255 / 31 = 255. Blue stays at 128.
    std::vector<std::uint8_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            px.push_back(static_cast<std::uint8_t>(x * 255 / (w - 1)));
            px.push_back(static_cast<std::uint8_t>(y * 255 / (h - 1)));
            px.push_back(static_cast<std::uint8_t>(128));
            px.push_back(alpha);
        }
    return ui::Image::imageWithPixels(w, h, std::move(px), scale);
}

// Walks `a`'s pixel grid, so `b` must be at least as large. Only red, green and blue are compared;
// alpha is ignored.
double maxChannelError(const ui::Image& a, const ui::Image& b) {
    double worst = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            auto p = a.pixelAt(x, y), q = b.pixelAt(x, y);
            worst = std::max({worst, std::fabs(p.red - q.red), std::fabs(p.green - q.green), std::fabs(p.blue - q.blue)});
        }
    // The channels come back as fractions, so scaling by 255 reports the worst difference in byte
    // units.
    return worst * 255;
}

TEST(ImageCodec, JPEGRoundTripKeepsSizeAndColoursWithinTheQuality) {
    auto image = gradient(32, 16);
    ASSERT_TRUE(image);
    auto best = ui::ImageJPEGRepresentation(*image, 1.0);
    auto worst = ui::ImageJPEGRepresentation(*image, 0.0);
    ASSERT_TRUE(best && worst);
    // Quality 0 must compress harder than quality 1 for the same picture.
    EXPECT_LT(worst->size(), best->size());

    auto decoded = ui::Image::imageWithData(*best);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 32);
    EXPECT_EQ(decoded->pixelHeight(), 16);
    // At full quality no channel may drift by 12 or more out of 255.
    EXPECT_LT(maxChannelError(*image, *decoded), 12);
    // JPEG stores no alpha, so an opaque source must decode fully opaque.
    EXPECT_DOUBLE_EQ(decoded->pixelAt(0, 0).alpha, 1.0);

    auto rough = ui::Image::imageWithData(*worst);
    ASSERT_TRUE(rough);
    // Lower quality must lose more colour than full quality.
    EXPECT_GT(maxChannelError(*image, *rough), maxChannelError(*image, *decoded));
}

TEST(ImageCodec, JPEGPutsTransparentPixelsOnWhite) {
    auto clear = ui::Image::imageWithColor(ui::Color::clearColor(), {8, 8});
    auto data = ui::ImageJPEGRepresentation(*clear, 0.9);
    ASSERT_TRUE(data);
    auto decoded = ui::Image::imageWithData(*data);
    ASSERT_TRUE(decoded);
    // JPEG has no transparency, so a clear pixel is expected to be composited onto white; red near
    // 1 shows this.
    EXPECT_GT(decoded->pixelAt(4, 4).red, 0.95);
}

TEST(ImageCodec, PNGRoundTripIsExactWithAlpha) {
    auto image = gradient(5, 3, 77);
    auto data = ui::ImagePNGRepresentation(*image);
    ASSERT_TRUE(data);
    auto decoded = ui::Image::imageWithData(*data, 2);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->rgba(), image->rgba());
    EXPECT_EQ(decoded->size(), (ui::Size{2.5, 1.5}));
}

TEST(ImageCodec, DamagedOrForeignDataGivesNothing) {
    auto good = *ui::ImageJPEGRepresentation(*gradient(8, 8), 0.8);
    fnd::Data damaged = good;
    // Keeps the first three bytes and overwrites everything after them with 0x11.
    for (std::size_t i = 3; i < damaged.bytes.size(); ++i) damaged.bytes[i] = 0x11;
    // The eight signature bytes followed by two zeros, with no chunks after them.
    fnd::Data pngHeaderOnly(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0});
    for (const auto& d : {fnd::Data(), fnd::Data::fromString("GIF89a..."), damaged, pngHeaderOnly})
        EXPECT_FALSE(ui::Image::imageWithData(d)) << d.size();
    // A 2 x 2 RGBA picture needs 16 bytes; one short must be refused.
    EXPECT_FALSE(ui::Image::imageWithPixels(2, 2, std::vector<std::uint8_t>(15)));
}

void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
    // Most significant byte first, as PNG lengths and CRCs are stored.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void appendChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body) {
    appendBigEndian(out, static_cast<std::uint32_t>(body.size()));
    // `start` is taken after the length is written, so the CRC covers the type and body but not
    // the length.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    appendBigEndian(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// A well-formed black PNG of one bit per pixel: a few kilobytes, however many
// pixels it holds.
fnd::Data blackPNG(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> header;
    appendBigEndian(header, w);
    appendBigEndian(header, h);
    header.insert(header.end(), {1, 0, 0, 0, 0});  // 1 bit, grey, deflate, no filter, not interlaced
    appendChunk(png, "IHDR", header);
    // Each row is one filter byte of 0 plus one bit per pixel rounded up to whole bytes. For w =
    // 8193 that is 1 + 1025 = 1026 bytes, or about 8.4 million zero bytes for 8193 rows, which
    // deflate at level 9 shrinks to a few kilobytes.
    const std::vector<std::uint8_t> raw(static_cast<std::size_t>(h) * (1 + (w + 7) / 8), 0);
    std::vector<std::uint8_t> packed(compressBound(static_cast<uLong>(raw.size())));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    EXPECT_EQ(compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
    // `compress2` reports the bytes it actually used in `packedSize`; trimming drops the unused
    // bound.
    packed.resize(packedSize);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", {});
    return fnd::Data(std::move(png));
}

// A small JPEG whose frame header claims another size; the missing scan data
// decodes as grey.
fnd::Data jpegClaiming(std::uint16_t w, std::uint16_t h) {
    fnd::Data jpeg = *ui::ImageJPEGRepresentation(*gradient(8, 8), 0.5);
    auto& b = jpeg.bytes;
    // Scanning starts after the two-byte start marker. The `i + 8` bound keeps every write below
    // inside the buffer.
    for (std::size_t i = 2; i + 8 < b.size(); ++i) {
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {  // baseline frame: length, precision, height, width
            // After the marker come two length bytes and one precision byte, so height sits at i+5
            // and i+6 and width at i+7 and i+8, both big-endian.
            b[i + 5] = static_cast<std::uint8_t>(h >> 8);
            b[i + 6] = static_cast<std::uint8_t>(h);
            b[i + 7] = static_cast<std::uint8_t>(w >> 8);
            b[i + 8] = static_cast<std::uint8_t>(w);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no baseline frame header";
    return jpeg;
}

TEST(ImageCodec, PicturesOfMoreThanFiftyMillionPixelsAreBadImages) {
    struct Case {
        const char* name;
        fnd::Data data;
        int width, height;  // 0 when refused
    };
    // 7072 x 7071 is 50,006,112 pixels, just over the limit, while 30000 x 2 is only 60,000 and is
    // accepted. 40000 x 1 is far under the pixel count yet is still expected to be refused, so a
    // single over-long side must fail on its own.
    const Case cases[] = {
        {"PNG of 8193 x 8193", blackPNG(8193, 8193), 0, 0},
        {"PNG just past 50 million", blackPNG(7072, 7071), 0, 0},
        {"PNG long and thin", blackPNG(30000, 2), 30000, 2},
        {"PNG side too long", blackPNG(40000, 1), 0, 0},
        {"JPEG claiming 8000 x 8000", jpegClaiming(8000, 8000), 0, 0},
        {"JPEG claiming 7072 x 7071", jpegClaiming(7072, 7071), 0, 0},
        {"JPEG claiming 40 x 24", jpegClaiming(40, 24), 40, 24},
    };
    for (const auto& c : cases) {
        auto image = ui::Image::imageWithData(c.data);
        // A refused picture counts as 0 x 0, so one comparison covers both outcomes.
        EXPECT_EQ(image ? image->pixelWidth() : 0, c.width) << c.name;
        EXPECT_EQ(image ? image->pixelHeight() : 0, c.height) << c.name;
    }
}

class NamedImages : public dravo::test::PlatformTest {
protected:
    void SetUp() override {
        // The bundle lives under the harness's home root and must exist before the main bundle
        // path is set.
        bundle_ = fnd::paths::join(environment().homeRoot(), "bundle");
        fnd::files::createDirectory(fnd::paths::join(bundle_, "Kit.bundle"));
        // The @2x file is 20 x 10 pixels, so it should load as 10 x 5 points at scale 2.
        write("icon@2x.png", *ui::ImagePNGRepresentation(*gradient(20, 10)));
        write("plain.png", *ui::ImagePNGRepresentation(*gradient(4, 4)));
        write("photo.jpg", *ui::ImageJPEGRepresentation(*gradient(6, 6), 0.8));
        write("Kit.bundle/arrow.png", *ui::ImagePNGRepresentation(*gradient(3, 3)));
        // The file has a .png name but holds text, so a lookup must fail on decoding rather than
        // on finding it.
        write("broken.png", fnd::Data::fromString("not a png"));
        fnd::Bundle::setMainBundlePath(bundle_);
    }
    void write(const std::string& name, const fnd::Data& data) {
        ASSERT_TRUE(fnd::files::write(fnd::paths::join(bundle_, name), data));
    }
    std::string bundle_;
};

TEST_F(NamedImages, FindsScaleVariantsTypesAndFoldersAndCachesByName) {
    struct Case { const char* name; ui::Size size; double scale; };
    const Case cases[] = {
        {"icon", {10, 5}, 2},
        {"icon.png", {10, 5}, 2},
        {"plain", {4, 4}, 1},
        {"photo", {6, 6}, 1},
        {"Kit.bundle/arrow", {3, 3}, 1},
    };
    for (const auto& c : cases) {
        auto image = ui::Image::imageNamed(c.name);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->size(), c.size) << c.name;
        EXPECT_EQ(image->scale(), c.scale) << c.name;
        EXPECT_EQ(image->name(), c.name);
    }
    // The same name must return the same shared object, which shows a cache keyed by name.
    EXPECT_EQ(ui::Image::imageNamed("icon"), ui::Image::imageNamed("icon"));
    // Covers an empty name, an absent file, an undecodable file and an absent file inside a
    // subfolder.
    for (const char* missing : {"", "nothing", "broken", "Kit.bundle/nothing"})
        EXPECT_FALSE(ui::Image::imageNamed(missing)) << missing;
}

TEST(ImageCaps, StretchableCapsLeaveOneMiddlePixel) {
    auto image = ui::Image::imageWithColor(ui::Color::redColor(), {21, 11});
    // With a width of 21 and a left cap of 10, the right cap becomes 21 - 10 - 1 = 10, which
    // leaves one stretchable column. A top cap of 0 keeps the vertical insets at 0.
    auto s = image->stretchableImageWithLeftCapWidth(10, 0);
    EXPECT_EQ(s->capInsets(), (ui::EdgeInsets{0, 10, 0, 10}));
    EXPECT_EQ(s->resizingMode(), ui::ImageResizingMode::Stretch);
    EXPECT_EQ(s->size(), image->size());
    // Insets are ordered top, left, bottom, right, so 10 is the top cap and 20 the left cap.
    auto r = image->resizableImageWithCapInsets({10, 20, 0, 0});
    EXPECT_EQ(r->leftCapWidth(), 20);
    EXPECT_EQ(r->topCapHeight(), 10);
    EXPECT_EQ(image->capInsets(), ui::EdgeInsets{});  // the original is unchanged
}

}  // namespace
