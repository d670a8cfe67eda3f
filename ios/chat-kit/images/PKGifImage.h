#pragma once
// An image that holds the frames of an animated GIF with a display time for
// each, the total time and the loop count, for views that play a picture frame
// by frame. Other image data gives a still image without frames. As an image
// it shows its first frame, and its size is the first frame's (or the still's).
//
// Every frame is kept as a whole canvas of pixels, so a few bytes of GIF can
// ask for hundreds of megabytes (a large canvas, many tiny frames). A GIF
// whose frames, with the canvas they are composed on and its saved copy, would
// take more than kMaxDecodedBytes is no image: that is far above any emotion.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Image.h"

namespace ui {
struct ImageFrameProperties;
}

namespace dravo {

class PKGifImage : public ui::Image {
public:
    std::string className() const override { return "PKGifImage"; }

    // 64 MiB: an emotion of 120 x 120 points with 4 frames takes 0.3 MiB.
    static constexpr long long kMaxDecodedBytes = 64LL << 20;

    // Decodes the data (initWithData:): nothing when it is no image, or a GIF
    // past kMaxDecodedBytes.
    static std::shared_ptr<PKGifImage> imageWithData(const fnd::Data& data);
    // The file of that name directly in the main bundle's folder; nothing when
    // there is no such file.
    static std::shared_ptr<PKGifImage> imageNamed(const std::string& name);
    static std::shared_ptr<PKGifImage> imageWithContentsOfFile(const std::string& path);

    // The display time of a frame, from its properties: the delay as written,
    // or the players' clamped delay when the written one is not above 0;
    // anything below 0.02 s shows for 0.1 s, and nothing shows longer than 0.3 s.
    static double frameDurationFromProperties(const std::optional<ui::ImageFrameProperties>& properties);

    double duration() const { return totalDuration_; }
    // The display time of a frame of the file; 0 for an index at or past the
    // frame count.
    double frameDurationWithIndex(std::size_t index) const;

    // The decoded frames, in file order (damaged frames left out).
    const std::vector<std::shared_ptr<ui::Image>>& images() const { return images_; }
    // One display time per frame of the file, damaged frames included.
    const std::vector<double>& frameDurations() const { return frameDurations_; }
    // The display times of the decoded frames, added up.
    double totalDuration() const { return totalDuration_; }
    // 0 when the file gives none.
    unsigned long loopCount() const { return loopCount_; }

    PKGifImage(int pixelWidth, int pixelHeight, std::shared_ptr<const std::vector<std::uint8_t>> rgba, double scale);

private:
    std::vector<std::shared_ptr<ui::Image>> images_;
    std::vector<double> frameDurations_;
    double totalDuration_ = 0;
    unsigned long loopCount_ = 0;
};

}  // namespace dravo
