/*
 * Reads encoded data once into two parallel lists, frame properties and decoded pictures, so later
 * lookups only index into them. GIF data yields one entry per decoded frame, with its delays. PNG
 * and JPEG data, recognised by their leading signature bytes, yield one entry. A damaged frame
 * keeps its slot with a null picture, so count() and the property indexes stay aligned.
 */
#include "ui/ImageSource.h"

#include "ui/GifDecoder.h"
#include "ui/Image.h"

namespace ui {

std::shared_ptr<ImageSource> ImageSource::createWithData(const fnd::Data& data) {
    auto source = std::make_shared<ImageSource>();
    if (GifDecoder::isGif(data)) {
        auto gif = GifDecoder::decode(data);
        if (!gif) return nullptr;
        source->type_ = ImageSourceType::GIF;
        source->loopCount_ = gif->loopCount;
        for (auto& frame : gif->frames) {
            ImageFrameProperties p;
            p.pixelWidth = frame.width;
            p.pixelHeight = frame.height;
            GifFrameProperties g;
            // Without a written delay both delays stay absent. A delay of 7 hundredths gives 0.07
            // s for both; 1 hundredth gives 0.01 unclamped and 0.1 shown.
            if (frame.delayHundredths) {
                g.unclampedDelayTime = *frame.delayHundredths / 100.0;
                g.delayTime = clampedGifDelay(*g.unclampedDelayTime);
            }
            p.gif = g;
            source->properties_.push_back(p);
            source->frames_.push_back(frame.rgba ? Image::imageWithPixels(gif->canvasWidth, gif->canvasHeight,
                                                                          std::move(*frame.rgba))
                                                 : nullptr);
        }
        return source;
    }
    const bool png = data.size() >= 8 && data.bytes[0] == 0x89 && data.bytes[1] == 'P' && data.bytes[2] == 'N' &&
                     data.bytes[3] == 'G';
    const bool jpeg = data.size() >= 3 && data.bytes[0] == 0xFF && data.bytes[1] == 0xD8 && data.bytes[2] == 0xFF;
    if (!png && !jpeg) return nullptr;
    source->type_ = png ? ImageSourceType::PNG : ImageSourceType::JPEG;
    auto image = Image::imageWithData(data);
    // This entry is pushed even when decoding failed, so a damaged PNG or JPEG still counts as one
    // frame, with zero size and a null picture.
    ImageFrameProperties p;
    if (image) {
        p.pixelWidth = image->pixelWidth();
        p.pixelHeight = image->pixelHeight();
    }
    source->properties_.push_back(p);
    source->frames_.push_back(std::move(image));
    return source;
}

std::size_t ImageSource::count() const { return frames_.size(); }

std::optional<ImageFrameProperties> ImageSource::propertiesAtIndex(std::size_t index) const {
    if (index >= properties_.size()) return std::nullopt;
    return properties_[index];
}

std::shared_ptr<Image> ImageSource::createImageAtIndex(std::size_t index) const {
    return index < frames_.size() ? frames_[index] : nullptr;
}

double ImageSource::clampedGifDelay(double unclampedSeconds) {
    // The tiny margin keeps 0.01 s on the clamped side despite rounding. Zero and negative delays
    // also read 0.1, while 0.02 s passes through unchanged.
    return unclampedSeconds <= 0.01 + 1e-9 ? 0.1 : unclampedSeconds;
}

}  // namespace ui
