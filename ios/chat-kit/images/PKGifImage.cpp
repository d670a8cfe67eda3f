/*
 * Decodes image data into a PKGifImage after checking the decode bound. A non-GIF yields a still
 * image with no frames. A GIF yields every decodable frame, one display time per file frame, their
 * total and the loop count. imageNamed and imageWithContentsOfFile only locate and read the file
 * before handing it to imageWithData.
 */
#include "chat-kit/images/PKGifImage.h"

#include <algorithm>

#include "foundation/Bundle.h"
#include "foundation/Paths.h"
#include "ui/GifDecoder.h"
#include "ui/ImageSource.h"

namespace dravo {

namespace {

// Just under 0.02 s: what a delay of 2 hundredths reads as in single precision.
constexpr double kShortestDelay = 0.01999988079071045;
// A delay below kShortestDelay, a missing delay, or one that is not a number shows for this long.
constexpr double kTooShortDelay = 0.1;
constexpr double kLongestDelay = 0.3;

// Copies the still's pixels into a buffer that the new image owns.
std::shared_ptr<const std::vector<std::uint8_t>> pixelsOf(const ui::Image& image) {
    return std::make_shared<const std::vector<std::uint8_t>>(image.rgba());
}

// The first frame's own pixels, shared with it rather than copied.
std::shared_ptr<const std::vector<std::uint8_t>> pixelsOf(const std::shared_ptr<ui::Image>& frame) {
    // Aliasing pointer: the buffer keeps the first frame alive for as long as the image uses its
    // pixels.
    return {frame, &frame->rgba()};
}

// Whether decoding every frame stays within the bound, counted before any is decoded.
bool decodesWithinBound(const fnd::Data& data) {
    if (!ui::GifDecoder::isGif(data)) return true;
    auto layout = ui::GifDecoder::layout(data);
    if (!layout) return true;  // no picture either way
    // 4 bytes a pixel. For example, a 120 by 120 canvas takes 57,600 bytes, and 4 frames make 6
    // buffers, 345,600 bytes in all.
    const long long canvasBytes = static_cast<long long>(layout->canvasWidth) * layout->canvasHeight * 4;
    const auto buffers = static_cast<long long>(layout->frames.size()) + 2;  // the frames, the canvas, its copy
    // Dividing the bound instead of multiplying the buffer count keeps a huge canvas from
    // overflowing the product.
    return canvasBytes == 0 || buffers <= PKGifImage::kMaxDecodedBytes / canvasBytes;
}

}  // namespace

PKGifImage::PKGifImage(int w, int h, std::shared_ptr<const std::vector<std::uint8_t>> rgba, double scale)
    : ui::Image(w, h, std::move(rgba), scale) {}

double PKGifImage::frameDurationFromProperties(const std::optional<ui::ImageFrameProperties>& properties) {
    double delay = 0;
    if (properties && properties->gif && properties->gif->unclampedDelayTime) {
        delay = *properties->gif->unclampedDelayTime;
        // The clamped delay is read only when an unclamped one exists and is not above 0.
        if (!(delay > 0) && properties->gif->delayTime) delay = *properties->gif->delayTime;
    }
    // For example, 0.01 s becomes 0.1 s and 0.5 s is cut to 0.3 s. The negated test also sends NaN
    // to 0.1 s.
    if (!(delay >= kShortestDelay)) delay = kTooShortDelay;
    return std::min(delay, kLongestDelay);
}

std::shared_ptr<PKGifImage> PKGifImage::imageWithData(const fnd::Data& data) {
    if (!decodesWithinBound(data)) return nullptr;
    auto source = ui::ImageSource::createWithData(data);
    if (!source) return nullptr;
    if (source->type() != ui::ImageSourceType::GIF) {
        auto still = source->createImageAtIndex(0);
        if (!still) return nullptr;
        return std::make_shared<PKGifImage>(still->pixelWidth(), still->pixelHeight(), pixelsOf(*still),
                                            still->scale());
    }

    std::vector<std::shared_ptr<ui::Image>> frames;
    std::vector<double> durations(source->count());
    double total = 0;
    // Every file frame gets a display time, but only frames that decode are kept and added to the
    // total, so frameDurations can outnumber images.
    for (std::size_t i = 0; i < durations.size(); ++i) {
        durations[i] = frameDurationFromProperties(source->propertiesAtIndex(i));
        if (auto frame = source->createImageAtIndex(i)) {
            frames.push_back(std::move(frame));
            total += durations[i];
        }
    }
    // A GIF with no decodable frame is still returned, as a 0 by 0 image.
    auto gif = frames.empty()
                   ? std::make_shared<PKGifImage>(0, 0, std::make_shared<const std::vector<std::uint8_t>>(), 1)
                   : std::make_shared<PKGifImage>(frames.front()->pixelWidth(), frames.front()->pixelHeight(),
                                                  pixelsOf(frames.front()), frames.front()->scale());
    gif->images_ = std::move(frames);
    gif->frameDurations_ = std::move(durations);
    gif->totalDuration_ = total;
    gif->loopCount_ = source->loopCount().value_or(0);
    return gif;
}

std::shared_ptr<PKGifImage> PKGifImage::imageNamed(const std::string& name) {
    // A name, not a path: nothing in a sub-folder or outside the app's folder.
    if (name.empty() || name.find_first_of(std::string("/\0", 2)) != std::string::npos) return nullptr;
    const std::string path = fnd::paths::join(fnd::Bundle::mainBundle().bundlePath(), name);
    bool isDirectory = false;
    // A missing file, or a folder with that name, gives nothing.
    if (!fnd::files::exists(path, &isDirectory) || isDirectory) return nullptr;
    return imageWithContentsOfFile(path);
}

std::shared_ptr<PKGifImage> PKGifImage::imageWithContentsOfFile(const std::string& path) {
    auto data = fnd::files::read(path);
    return data ? imageWithData(*data) : nullptr;
}

double PKGifImage::frameDurationWithIndex(std::size_t index) const {
    return index < frameDurations_.size() ? frameDurations_[index] : 0;
}

}  // namespace dravo
