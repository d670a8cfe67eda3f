// GIF decoding: a decoded file stays within its limits as a whole (the canvas,
// its saved copy and every frame's picture against one budget), every picture
// is the whole canvas, the first frame alone decodes as it does among all, and
// the layout read without pictures finds the frames decoding finds.
#include "FuzzTarget.h"
#include "ui/GifDecoder.h"

namespace dravo::fuzz {

// Composing a canvas larger than this takes seconds an input under the
// sanitizers, which would starve the search; such files are checked by their
// layout alone, and the tests hold the budget for large canvases.
constexpr long long kComposedPixels = 512 * 512;

int gifDecoder(const std::uint8_t* data, std::size_t size) {
    const fnd::Data bytes(std::vector<std::uint8_t>(data, data + size));
    const auto layout = ui::GifDecoder::layout(bytes);
    if (layout && static_cast<long long>(layout->canvasWidth) * layout->canvasHeight > kComposedPixels) {
        check(layout->canvasWidth <= ui::GifDecoder::kMaxSide && layout->canvasHeight <= ui::GifDecoder::kMaxSide &&
                  static_cast<long long>(layout->canvasWidth) * layout->canvasHeight <= ui::GifDecoder::kMaxCanvasPixels,
              "the layout's canvas stays within the limits");
        for (const auto& frame : layout->frames) check(!frame.rgba, "the layout decodes no picture");
        return 0;
    }
    const auto gif = ui::GifDecoder::decode(bytes);
    check(gif.has_value() == layout.has_value(), "the layout reads whenever the file decodes");
    if (!gif) return 0;
    check(ui::GifDecoder::isGif(bytes), "only GIF data decodes");

    const long long w = gif->canvasWidth, h = gif->canvasHeight;
    check(w >= 0 && h >= 0 && w <= ui::GifDecoder::kMaxSide && h <= ui::GifDecoder::kMaxSide &&
              w * h <= ui::GifDecoder::kMaxCanvasPixels,
          "the canvas stays within the limits");
    long long pictures = 0;
    for (const auto& frame : gif->frames) {
        if (!frame.rgba) continue;
        ++pictures;
        check(static_cast<long long>(frame.rgba->size()) == w * h * 4, "a picture is the whole canvas");
    }
    check(pictures == 0 || (pictures + 1) * w * h <= ui::GifDecoder::kMaxDecodedPixels,
          "the canvas and the pictures stay within the budget");

    check(layout->canvasWidth == gif->canvasWidth && layout->canvasHeight == gif->canvasHeight,
          "the layout has the canvas decoding has");
    check(layout->frames.size() >= gif->frames.size(), "the layout finds every frame decoding finds");
    for (std::size_t i = 0; i < gif->frames.size(); ++i) {
        const auto &a = gif->frames[i], &b = layout->frames[i];
        check(a.width == b.width && a.height == b.height && a.delayHundredths == b.delayHundredths,
              "the layout's frames are decoding's");
        check(!b.rgba, "the layout decodes no picture");
    }

    const auto first = ui::GifDecoder::decode(bytes, 1);
    check(first && first->frames.size() == std::min<std::size_t>(1, gif->frames.size()), "one frame is asked, one comes");
    if (!gif->frames.empty()) check(first->frames[0].rgba == gif->frames[0].rgba, "the first frame alone is the same picture");
    return 0;
}

}  // namespace dravo::fuzz
