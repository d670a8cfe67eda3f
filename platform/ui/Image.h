#pragma once
// Images (UIImage): decoded RGBA pixels with a scale, loaded by name from the
// main bundle, from a file or from data (PNG, JPEG and GIF), with stretchable cap
// insets. Images are immutable and shared.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Data.h"
#include "foundation/Object.h"
#include "ui/Color.h"
#include "ui/Geometry.h"

namespace ui {

enum class ImageResizingMode { Tile = 0, Stretch = 1 };

class Image : public fnd::Object {
public:
    std::string className() const override { return "UIImage"; }

    // A named image of the main bundle. The name may carry a folder
    // ("ParlekitResource.bundle/chat_sender_bg") and an extension; without one,
    // "<name>@<screen scale>x.png", "<name>.png", the other scales, then ".jpg"
    // and ".jpeg" are tried. The same name gives the same image until the
    // toolkit is reset. Nothing when no file matches or it cannot be decoded.
    static std::shared_ptr<Image> imageNamed(const std::string& name);
    static std::shared_ptr<Image> imageWithContentsOfFile(const std::string& path);
    // PNG, JPEG or GIF data (a GIF's first frame; ImageSource gives them all);
    // nothing for anything else or for damaged data.
    static std::shared_ptr<Image> imageWithData(const fnd::Data& data, double scale = 1);
    // An image from 8-bit RGBA pixels, row by row; nothing when the sizes do not match.
    static std::shared_ptr<Image> imageWithPixels(int pixelWidth, int pixelHeight, std::vector<std::uint8_t> rgba,
                                                  double scale = 1);
    // A single-colour image, handy for tests and placeholders.
    static std::shared_ptr<Image> imageWithColor(const Color& color, Size size, double scale = 1);

    Size size() const { return {pixelWidth_ / scale_, pixelHeight_ / scale_}; }
    double scale() const { return scale_; }
    int pixelWidth() const { return pixelWidth_; }
    int pixelHeight() const { return pixelHeight_; }
    const std::vector<std::uint8_t>& rgba() const { return *pixels_; }
    Color pixelAt(int x, int y) const;

    // The name or path it was loaded from (empty for images made in memory).
    const std::string& name() const { return name_; }

    EdgeInsets capInsets() const { return capInsets_; }
    ImageResizingMode resizingMode() const { return resizingMode_; }
    long leftCapWidth() const { return static_cast<long>(capInsets_.left); }
    long topCapHeight() const { return static_cast<long>(capInsets_.top); }
    std::shared_ptr<Image> resizableImageWithCapInsets(EdgeInsets insets,
                                                       ImageResizingMode mode = ImageResizingMode::Tile) const;
    // The older form: the right cap is width - left - 1 and the bottom cap
    // height - top - 1 (0 for a zero cap), stretching the one middle pixel.
    std::shared_ptr<Image> stretchableImageWithLeftCapWidth(long leftCapWidth, long topCapHeight) const;

    Image(int pixelWidth, int pixelHeight, std::shared_ptr<const std::vector<std::uint8_t>> rgba, double scale);

private:
    int pixelWidth_ = 0, pixelHeight_ = 0;
    double scale_ = 1;
    std::shared_ptr<const std::vector<std::uint8_t>> pixels_;
    std::string name_;
    EdgeInsets capInsets_;
    ImageResizingMode resizingMode_ = ImageResizingMode::Tile;
};

// UIImageJPEGRepresentation: quality from 0 (smallest) to 1 (best), clamped.
std::optional<fnd::Data> ImageJPEGRepresentation(const Image& image, double compressionQuality);
// UIImagePNGRepresentation.
std::optional<fnd::Data> ImagePNGRepresentation(const Image& image);

}  // namespace ui
