/*
 * Produces GIF bytes in memory. writeGif opens giflib's encoder with a callback that appends to a
 * vector. It then writes the logical screen with a global palette padded to a power of two, an
 * optional NETSCAPE2.0 loop block, and each frame. A frame is an optional graphic control
 * extension, an image descriptor, and rows in plain or interlaced order. If the encoder cannot be
 * opened, the result is empty Data. solidGifFrame builds a frame whose every pixel is one palette
 * index, ready to put into a GifDescription's frames.
 */
#pragma once
// GIF files for tests, written with giflib's encoder: a palette, an optional
// looping extension and frames with their own rectangle, delay, disposal,
// transparent index and interlacing.
#include <gif_lib.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/Data.h"

namespace dravo::test {

struct GifFrameDescription {
    // The frame's rectangle inside the logical screen. `indices` must hold width times height
    // entries.
    int left = 0, top = 0, width = 1, height = 1;
    std::vector<std::uint8_t> indices;  // row by row, width x height palette indices
    std::optional<int> delayHundredths;  // no graphic control extension when absent
    int disposal = 0;
    // Below zero means no transparent index.
    int transparent = -1;
    bool interlace = false;
};

struct GifDescription {
    int width = 1, height = 1;
    std::vector<std::array<std::uint8_t, 3>> palette{{0, 0, 0}, {255, 255, 255}};
    // Absent, no loop block is written. The value is stored as two little-endian bytes, so 300
    // becomes 44, 1.
    std::optional<int> loopCount;
    std::vector<GifFrameDescription> frames;
};

inline fnd::Data writeGif(const GifDescription& picture) {
    std::vector<std::uint8_t> out;
    // giflib hands back the UserData given to EGifOpen (here `out`). Returning the full length
    // reports every byte as written.
    auto write = [](GifFileType* gif, const GifByteType* bytes, int length) {
        auto* o = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
        o->insert(o->end(), bytes, bytes + length);
        return length;
    };
    int error = 0;
    GifFileType* gif = EGifOpen(&out, write, &error);
    if (!gif) return {};
    EGifSetGifVersion(gif, true);
    // The smallest power of two from 2 up that holds the palette, e.g. 5 entries give 8. The 3
    // spare entries stay black.
    int colours = 2;
    while (colours < static_cast<int>(picture.palette.size())) colours *= 2;
    std::vector<GifColorType> table(static_cast<std::size_t>(colours), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < picture.palette.size(); ++i)
        table[i] = GifColorType{picture.palette[i][0], picture.palette[i][1], picture.palette[i][2]};
    ColorMapObject* map = GifMakeMapObject(colours, table.data());
    // Colour resolution 8 and background index 0. The palette becomes the global colour map.
    EGifPutScreenDesc(gif, picture.width, picture.height, 8, 0, map);
    if (picture.loopCount) {
        EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
        const std::uint8_t loop[3] = {1, static_cast<std::uint8_t>(*picture.loopCount & 0xFF),
                                      static_cast<std::uint8_t>((*picture.loopCount >> 8) & 0xFF)};
        EGifPutExtensionBlock(gif, 3, loop);
        EGifPutExtensionTrailer(gif);
    }
    for (const auto& f : picture.frames) {
        // The extension is written only when a delay, disposal or transparent index is set. With
        // disposal alone, the delay written is 0.
        if (f.delayHundredths || f.disposal || f.transparent >= 0) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = f.disposal;
            gcb.DelayTime = f.delayHundredths.value_or(0);
            gcb.TransparentColor = f.transparent;
            GifByteType ext[4];
            const std::size_t n = EGifGCBToExtension(&gcb, ext);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
        }
        // No local colour map, so the frame uses the global palette.
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, nullptr);
        std::vector<int> rows;
        // GIF interlace passes: every 8th row from 0, every 8th from 4, every 4th from 2, then
        // every 2nd from 1. For height 10 the order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
        if (f.interlace) {
            for (int start : {0, 4, 2, 1})
                for (int y = start; y < f.height; y += start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2)
                    rows.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y) rows.push_back(y);
        }
        for (int y : rows) {
            // Row y is taken from the row-by-row indices, so writing order does not change which
            // data a row gets.
            std::vector<GifPixelType> line(f.indices.begin() + y * f.width, f.indices.begin() + (y + 1) * f.width);
            EGifPutLine(gif, line.data(), f.width);
        }
    }
    // Closing writes the trailer through the callback, so `out` is complete only after this call.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return fnd::Data(std::move(out));
}

// A frame of one palette colour.
inline GifFrameDescription solidGifFrame(int left, int top, int width, int height, std::uint8_t index) {
    GifFrameDescription f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    // Every one of the width times height pixels gets the same index.
    f.indices.assign(static_cast<std::size_t>(width * height), index);
    return f;
}

}  // namespace dravo::test
