#pragma once
// Animated GIF decoding on giflib, for the image source and for images made
// from data. GIF data comes from outside (pictures and emotions received in
// chat), so the decoder bounds what it allocates and never trusts a size:
//
// - the logical screen (the canvas every frame is drawn on) is at most
//   kMaxSide points a side and kMaxCanvasPixels in all; a larger one makes the
//   data unreadable. A screen of zero width or height takes the first frame's
//   extent instead, as browsers do;
// - a frame is clipped to the canvas; a frame larger than kMaxCanvasPixels,
//   without a colour table or past the decoded-pixel budget keeps its place and
//   properties but gets no picture. The budget (kMaxDecodedPixels) holds every
//   canvas-sized buffer decoding makes (the canvas, its saved copy once a frame
//   restores it, and each frame's picture but the last one asked for, which
//   takes the canvas itself) and the pixels of every frame decoded, which cost
//   their time whether or not they land on the canvas;
// - a frame whose data is damaged or cut short gets no picture, and decoding
//   stops there: what follows in the stream can no longer be trusted.
//
// Each frame's picture is the whole canvas after the frame is drawn over what
// the previous frames left by their disposal methods: 0 and 1 leave the frame
// in place, 2 clears its rectangle to transparent, 3 restores the canvas as it
// was before the frame.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "foundation/Data.h"

namespace ui {

struct GifFrame {
    // The delay written in the frame's graphic control extension, in hundredths
    // of a second; nothing without such an extension.
    std::optional<int> delayHundredths;
    int width = 0, height = 0;  // the frame's own rectangle, as written
    // The canvas (RGBA rows) once this frame is drawn; nothing when the frame
    // could not be decoded.
    std::optional<std::vector<std::uint8_t>> rgba;
};

struct GifFile {
    int canvasWidth = 0, canvasHeight = 0;
    std::vector<GifFrame> frames;
    // From the looping application extension ("NETSCAPE2.0"); 0 means forever.
    std::optional<unsigned long> loopCount;
};

class GifDecoder {
public:
    static constexpr int kMaxSide = 1 << 14;
    static constexpr long long kMaxCanvasPixels = 1LL << 24;
    static constexpr long long kMaxDecodedPixels = 1LL << 26;

    // "GIF87a" or "GIF89a" at the start.
    static bool isGif(const fnd::Data& data);
    // Nothing when the data is no GIF or its header or screen is unreadable.
    // Stops after `maxFrames` frames (a still image needs only the first).
    static std::optional<GifFile> decode(const fnd::Data& data,
                                         std::size_t maxFrames = std::numeric_limits<std::size_t>::max());
    // The canvas and the frames as decode() finds them, without decoding a
    // picture: what decoding would cost, read at a fraction of it.
    static std::optional<GifFile> layout(const fnd::Data& data);
};

}  // namespace ui
