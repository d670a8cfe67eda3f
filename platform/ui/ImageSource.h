#pragma once
// Image sources (CGImageSource): the frames of encoded image data with their
// properties, for code that needs more than the one picture ui::Image gives,
// such as the frames and delays of an animated GIF. PNG and JPEG data hold one
// frame; GIF data is decoded as GifDecoder.h describes.
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/Data.h"

namespace ui {

class Image;

enum class ImageSourceType { PNG = 0, JPEG = 1, GIF = 2 };

// A GIF frame's delay, in seconds. `unclampedDelayTime` is the delay as
// written (hundredths of a second). `delayTime` is the delay as players show
// it: a written delay of 0 or 0.01 s (which many files carry meaning "as fast
// as you like") reads 0.1 s, any other delay as written. Both are absent for
// a frame without a graphic control extension.
struct GifFrameProperties {
    std::optional<double> delayTime;
    std::optional<double> unclampedDelayTime;
};

struct ImageFrameProperties {
    int pixelWidth = 0, pixelHeight = 0;
    std::optional<GifFrameProperties> gif;  // GIF frames only
};

class ImageSource {
public:
    // Nothing when the data is none of the types above, or a GIF whose header
    // cannot be read.
    static std::shared_ptr<ImageSource> createWithData(const fnd::Data& data);

    ImageSourceType type() const { return type_; }
    // The frames in the data, damaged ones included.
    std::size_t count() const;
    // Nothing for an index at or past the count.
    std::optional<ImageFrameProperties> propertiesAtIndex(std::size_t index) const;
    // The frame's picture; nothing for an index past the count or a frame that
    // could not be decoded.
    std::shared_ptr<Image> createImageAtIndex(std::size_t index) const;
    // The GIF's loop count (0: forever); nothing when the file gives none.
    std::optional<unsigned long> loopCount() const { return loopCount_; }

    // The delay players show for a written delay (see GifFrameProperties).
    static double clampedGifDelay(double unclampedSeconds);

private:
    ImageSourceType type_ = ImageSourceType::PNG;
    std::vector<ImageFrameProperties> properties_;
    std::vector<std::shared_ptr<Image>> frames_;  // one per frame, nullptr when damaged
    std::optional<unsigned long> loopCount_;
};

}  // namespace ui
