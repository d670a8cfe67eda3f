// Animated images for the chat (PKGifImage): any data gives no image or one
// whose frames, with the canvas and its copy, stay within its bound; every
// frame has the image's size; each frame shows for 0.02 to 0.3 s and the total
// adds up the shown frames.
#include <algorithm>
#include <cmath>

#include "FuzzTarget.h"
#include "chat-kit/images/PKGifImage.h"

namespace dravo::fuzz {

int gifImage(const std::uint8_t* data, std::size_t size) {
    const auto image = PKGifImage::imageWithData(fnd::Data(std::vector<std::uint8_t>(data, data + size)));
    if (!image) return 0;
    const auto& frames = image->images();
    const long long frameBytes = static_cast<long long>(image->pixelWidth()) * image->pixelHeight() * 4;
    check(frames.empty() || (static_cast<long long>(frames.size()) + 2) * frameBytes <= PKGifImage::kMaxDecodedBytes,
          "an animated image stays within its bound");
    check(frames.size() <= image->frameDurations().size(), "every decoded frame has its display time");
    for (const auto& frame : frames) {
        check(frame && frame->pixelWidth() == image->pixelWidth() && frame->pixelHeight() == image->pixelHeight(),
              "every frame has the image's size");
    }
    if (!frames.empty())
        check(&frames.front()->rgba() == &image->rgba() || frames.front()->rgba() == image->rgba(),
              "the image shows its first frame");
    double longest = 0;
    for (double d : image->frameDurations()) {
        check(d >= 0.0199 && d <= 0.3, "a frame shows for 0.02 to 0.3 s");
        longest = std::max(longest, d);
    }
    check(std::isfinite(image->totalDuration()) && image->totalDuration() >= 0 &&
              image->totalDuration() <= longest * static_cast<double>(frames.size()) + 1e-9,
          "the total adds up the shown frames");
    check(image->frameDurationWithIndex(image->frameDurations().size()) == 0, "no time past the last frame");
    return 0;
}

}  // namespace dravo::fuzz
