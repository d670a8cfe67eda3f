// PNG and JPEG loading: an image loaded has the pixels its size says, within
// the limits, and survives a PNG round trip exactly.
#include "FuzzTarget.h"
#include "ui/Image.h"

namespace dravo::fuzz {

int imageData(const std::uint8_t* data, std::size_t size) {
    auto image = ui::Image::imageWithData(fnd::Data(std::vector<std::uint8_t>(data, data + size)));
    if (!image) return 0;
    const auto w = static_cast<std::uint64_t>(image->pixelWidth()), h = static_cast<std::uint64_t>(image->pixelHeight());
    check(w > 0 && h > 0 && w <= 32768 && h <= 32768 && w * h <= 50'000'000, "an image stays within the limits");
    check(image->rgba().size() == w * h * 4, "an image holds the pixels its size says");
    if (w * h > (1u << 20)) return 0;  // large ones cost seconds to encode again
    auto png = ui::ImagePNGRepresentation(*image);
    check(png.has_value(), "a loaded image encodes as PNG");
    auto back = ui::Image::imageWithData(*png);
    check(back && back->rgba() == image->rgba(), "a loaded image survives a PNG round trip");
    return 0;
}

}  // namespace dravo::fuzz
