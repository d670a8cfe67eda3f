/*
 * Builds images from PNG, JPEG or GIF data and encodes them back to PNG or JPEG. The format is
 * chosen by signature: PNG goes through libpng's simplified API, JPEG through libjpeg with
 * setjmp-based error handling, and GIF through GifDecoder for its first frame only. Every Image
 * holds a shared, immutable RGBA buffer, so resizable copies reuse the pixels. imageNamed looks
 * for scale-suffixed files in the main bundle and caches each successful load under the name it
 * was asked for.
 */
#include "ui/Image.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>

#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Singletons.h"
#include "ui/GifDecoder.h"
#include "ui/Screen.h"

namespace ui {

namespace {

struct NamedImages {
    // Holds successful loads only.
    std::map<std::string, std::shared_ptr<Image>> cache;
};

NamedImages& namedImages() {
    static fnd::Shared<NamedImages> instance;
    return instance.get();
}

struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

bool isPNG(const fnd::Data& d) { return d.size() >= 8 && png_sig_cmp(d.data(), 0, 8) == 0; }
bool isJPEG(const fnd::Data& d) { return d.size() >= 3 && d.bytes[0] == 0xFF && d.bytes[1] == 0xD8 && d.bytes[2] == 0xFF; }

std::optional<Decoded> decodePNG(const fnd::Data& data) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    // The struct must be zeroed and its version set before begin_read.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return std::nullopt;
    // Setting the format after the header is read makes finish_read convert any PNG to 8-bit RGBA.
    image.format = PNG_FORMAT_RGBA;
    Decoded out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    // Sides are capped at 32768 before any pixel buffer is allocated.
    if (out.width <= 0 || out.height <= 0 || image.width > 1u << 15 || image.height > 1u << 15) {
        png_image_free(&image);
        return std::nullopt;
    }
    // With RGBA this is width*height*4 bytes, the size imageWithPixels requires.
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    // Stride 0 means tightly packed rows.
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

// libjpeg reports fatal errors through error_exit, which must not return: jump
// back to the caller's setjmp. The functions below keep no C++ objects alive
// across the jump.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void jpegErrorExit(j_common_ptr cinfo) {
    // The cast is valid because mgr is JpegError's first member, and cinfo->err points at it.
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

// Warnings are dropped silently.
void jpegSilence(j_common_ptr, int) {}

// The pixel buffer is allocated through `grow`, not here, so no object with a destructor lives in
// the frame that longjmp returns into.
bool decodeJPEGInto(const fnd::Data& data, jpeg_decompress_struct& cinfo, JpegError& err, std::uint8_t* (*grow)(void*, int, int), void* ctx) {
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegSilence;
    // Any fatal libjpeg error later in this function lands here.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // RGB output makes each scanline 3 bytes per pixel, matching the row arithmetic below.
    cinfo.out_color_space = JCS_RGB;
    // Sides are capped before start_decompress and the buffer allocation.
    if (cinfo.image_width > 1u << 15 || cinfo.image_height > 1u << 15) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    const int w = static_cast<int>(cinfo.output_width), h = static_cast<int>(cinfo.output_height);
    // Called once, after the output size is known.
    std::uint8_t* rgb = grow(ctx, w, h);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rgb + static_cast<std::size_t>(cinfo.output_scanline) * static_cast<std::size_t>(w) * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

std::optional<Decoded> decodeJPEG(const fnd::Data& data) {
    struct Ctx {
        int w = 0, h = 0;
        std::vector<std::uint8_t> rgb;
    } ctx;
    jpeg_decompress_struct cinfo;
    JpegError err;
    auto grow = [](void* p, int w, int h) -> std::uint8_t* {
        auto* c = static_cast<Ctx*>(p);
        c->w = w;
        c->h = h;
        c->rgb.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 0);
        return c->rgb.data();
    };
    // A zero-sized result is rejected along with decode failures.
    if (!decodeJPEGInto(data, cinfo, err, grow, &ctx) || ctx.w <= 0 || ctx.h <= 0) return std::nullopt;
    Decoded out;
    out.width = ctx.w;
    out.height = ctx.h;
    out.rgba.resize(static_cast<std::size_t>(ctx.w) * static_cast<std::size_t>(ctx.h) * 4);
    // Expands RGB to RGBA with every pixel opaque.
    for (std::size_t i = 0, n = static_cast<std::size_t>(ctx.w) * static_cast<std::size_t>(ctx.h); i < n; ++i) {
        out.rgba[i * 4] = ctx.rgb[i * 3];
        out.rgba[i * 4 + 1] = ctx.rgb[i * 3 + 1];
        out.rgba[i * 4 + 2] = ctx.rgb[i * 3 + 2];
        out.rgba[i * 4 + 3] = 255;
    }
    return out;
}

bool encodeJPEGInto(const Image& image, int quality, jpeg_compress_struct& cinfo, JpegError& err,
                    const std::uint8_t* rgb, unsigned char** out, unsigned long* outSize) {
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegSilence;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // jpeg_mem_dest allocates *out, which the caller frees with std::free even when encoding
    // fails.
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = static_cast<JDIMENSION>(image.pixelWidth());
    cinfo.image_height = static_cast<JDIMENSION>(image.pixelHeight());
    // The caller passes packed RGB rows, 3 bytes per pixel.
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<std::size_t>(cinfo.next_scanline) *
                                                      static_cast<std::size_t>(image.pixelWidth()) * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

std::shared_ptr<Image> fromDecoded(std::optional<Decoded> d, double scale) {
    if (!d) return nullptr;
    return std::make_shared<Image>(d->width, d->height,
                                   std::make_shared<const std::vector<std::uint8_t>>(std::move(d->rgba)), scale);
}

bool hasImageExtension(const std::string& name) {
    auto ext = fnd::paths::pathExtension(name);
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The extension is compared case-insensitively here, but imageNamed builds file names from it
    // as written.
    return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "gif";
}

}  // namespace

Image::Image(int w, int h, std::shared_ptr<const std::vector<std::uint8_t>> rgba, double scale)
    : pixelWidth_(w), pixelHeight_(h), scale_(scale > 0 ? scale : 1), pixels_(std::move(rgba)) {}

std::shared_ptr<Image> Image::imageNamed(const std::string& name) {
    if (name.empty()) return nullptr;
    auto& cache = namedImages().cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;

    const std::string root = fnd::Bundle::mainBundle().bundlePath();
    struct Candidate {
        std::string file;
        double scale;
    };
    std::vector<Candidate> candidates;
    if (hasImageExtension(name)) {
        const std::string base = fnd::paths::deletingPathExtension(name);
        const std::string ext = fnd::paths::pathExtension(name);
        const int preferred = static_cast<int>(std::lround(Screen::mainScreen().scale()));
        candidates.push_back({base + "@" + std::to_string(preferred) + "x." + ext, static_cast<double>(preferred)});
        candidates.push_back({name, 1});
    } else {
        const int preferred = static_cast<int>(std::lround(Screen::mainScreen().scale()));
        candidates.push_back({name + "@" + std::to_string(preferred) + "x.png", static_cast<double>(preferred)});
        candidates.push_back({name + ".png", 1});
        for (int s : {2, 3})
            if (s != preferred) candidates.push_back({name + "@" + std::to_string(s) + "x.png", static_cast<double>(s)});
        candidates.push_back({name + ".jpg", 1});
        candidates.push_back({name + ".jpeg", 1});
    }
    for (const auto& c : candidates) {
        const std::string path = fnd::paths::join(root, c.file);
        if (!fnd::files::exists(path)) continue;
        auto data = fnd::files::read(path);
        // An unreadable or undecodable candidate falls through to the next one. A total miss is
        // not cached, so the next call searches again.
        if (!data) continue;
        auto image = imageWithData(*data, c.scale);
        if (!image) continue;
        // Both the image name and the cache key are the name as asked for, not the file that was
        // found.
        image->name_ = name;
        cache[name] = image;
        return image;
    }
    return nullptr;
}

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::string& path) {
    auto data = fnd::files::read(path);
    if (!data) return nullptr;
    double scale = 1;
    const std::string stem = fnd::paths::deletingPathExtension(fnd::paths::lastPathComponent(path));
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 1, "@") == 0 && stem.back() == 'x' &&
        std::isdigit(static_cast<unsigned char>(stem[stem.size() - 2])))
        scale = stem[stem.size() - 2] - '0';
    auto image = imageWithData(*data, scale);
    if (image) image->name_ = path;
    return image;
}

std::shared_ptr<Image> Image::imageWithData(const fnd::Data& data, double scale) {
    if (isPNG(data)) return fromDecoded(decodePNG(data), scale);
    if (isJPEG(data)) return fromDecoded(decodeJPEG(data), scale);
    if (GifDecoder::isGif(data)) {
        // Asking for one frame makes it the last frame, so its rgba is the whole canvas,
        // canvasWidth*canvasHeight*4 bytes, which imageWithPixels accepts.
        auto gif = GifDecoder::decode(data, 1);
        if (!gif || gif->frames.empty() || !gif->frames.front().rgba) return nullptr;
        return imageWithPixels(gif->canvasWidth, gif->canvasHeight, std::move(*gif->frames.front().rgba), scale);
    }
    return nullptr;
}

std::shared_ptr<Image> Image::imageWithPixels(int w, int h, std::vector<std::uint8_t> rgba, double scale) {
    // Rejects any buffer that is not exactly w*h*4 bytes.
    if (w <= 0 || h <= 0 || rgba.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)
        return nullptr;
    return std::make_shared<Image>(w, h, std::make_shared<const std::vector<std::uint8_t>>(std::move(rgba)), scale);
}

std::shared_ptr<Image> Image::imageWithColor(const Color& color, Size size, double scale) {
    // Point size times scale, rounded: 10x10 at scale 2 gives 20x20 pixels.
    const int w = static_cast<int>(std::lround(size.width * scale)), h = static_cast<int>(std::lround(size.height * scale));
    if (w <= 0 || h <= 0) return nullptr;
    // Each component is scaled to 0..255, rounded and clamped, so 0.5 becomes 128.
    auto byte = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v * 255), 0L, 255L)); };
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        px[i] = byte(color.red);
        px[i + 1] = byte(color.green);
        px[i + 2] = byte(color.blue);
        px[i + 3] = byte(color.alpha);
    }
    return imageWithPixels(w, h, std::move(px), scale);
}

Color Image::pixelAt(int x, int y) const {
    // Coordinates outside the image give clearColor.
    if (x < 0 || y < 0 || x >= pixelWidth_ || y >= pixelHeight_) return Color::clearColor();
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(pixelWidth_) + static_cast<std::size_t>(x)) * 4;
    const auto& p = *pixels_;
    return {p[i] / 255.0, p[i + 1] / 255.0, p[i + 2] / 255.0, p[i + 3] / 255.0};
}

std::shared_ptr<Image> Image::resizableImageWithCapInsets(EdgeInsets insets, ImageResizingMode mode) const {
    // The copy shares the same pixel buffer; only the name, insets and mode are set on it.
    auto copy = std::make_shared<Image>(pixelWidth_, pixelHeight_, pixels_, scale_);
    copy->name_ = name_;
    copy->capInsets_ = insets;
    copy->resizingMode_ = mode;
    return copy;
}

std::shared_ptr<Image> Image::stretchableImageWithLeftCapWidth(long left, long top) const {
    const Size s = size();
    EdgeInsets in;
    in.left = static_cast<double>(left);
    in.top = static_cast<double>(top);
    // Leaves one point between the caps: width 20 with left 9 gives right 10. A zero cap leaves
    // both insets on that axis at zero.
    in.right = left > 0 ? std::max(0.0, s.width - static_cast<double>(left) - 1) : 0;
    in.bottom = top > 0 ? std::max(0.0, s.height - static_cast<double>(top) - 1) : 0;
    return resizableImageWithCapInsets(in, ImageResizingMode::Stretch);
}

std::optional<fnd::Data> ImageJPEGRepresentation(const Image& image, double quality) {
    if (image.pixelWidth() <= 0 || image.pixelHeight() <= 0) return std::nullopt;
    // Quality 0..1 maps to 0..100. The std::max below turns 0 into 1.
    const int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    // JPEG has no alpha: pixels are composited over white, as the platform does for opaque output.
    const auto& px = image.rgba();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(image.pixelWidth()) * static_cast<std::size_t>(image.pixelHeight()) * 3);
    for (std::size_t i = 0, n = rgb.size() / 3; i < n; ++i) {
        const unsigned a = px[i * 4 + 3];
        for (int c = 0; c < 3; ++c)
            rgb[i * 3 + c] = static_cast<std::uint8_t>((px[i * 4 + c] * a + 255 * (255 - a) + 127) / 255);
    }
    jpeg_compress_struct cinfo;
    JpegError err;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    bool ok = encodeJPEGInto(image, std::max(1, q), cinfo, err, rgb.data(), &out, &outSize);
    std::optional<fnd::Data> result;
    if (ok && out && outSize > 0) result = fnd::Data(std::vector<std::uint8_t>(out, out + outSize));
    // Freed on every path, success or not.
    std::free(out);
    return result;
}

std::optional<fnd::Data> ImagePNGRepresentation(const Image& image) {
    if (image.pixelWidth() <= 0 || image.pixelHeight() <= 0) return std::nullopt;
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(image.pixelWidth());
    img.height = static_cast<png_uint_32>(image.pixelHeight());
    img.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call passes a null buffer to learn the encoded size.
    if (!png_image_write_to_memory(&img, nullptr, &size, 0, image.rgba().data(), 0, nullptr)) return std::nullopt;
    std::vector<std::uint8_t> buf(size);
    if (!png_image_write_to_memory(&img, buf.data(), &size, 0, image.rgba().data(), 0, nullptr)) return std::nullopt;
    // Trimmed to the size the second call actually wrote.
    buf.resize(size);
    return fnd::Data(std::move(buf));
}

}  // namespace ui
