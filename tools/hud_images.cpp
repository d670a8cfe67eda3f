// Draws the progress HUD's artwork: the loading frames "loading1" to
// "loading5" (70 x 40, a row of five dots with a larger, darker one moving
// along) and the confirmation icons "Wispbox.bundle/success.png" (a tick) and
// "Wispbox.bundle/error.png" (a cross), 37 x 37. Run once with the resources
// folder as argument; the PNGs are committed.
//
//     hud_images ios/resources
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Canvas {
    int width, height;
    std::vector<std::uint8_t> rgba;
    Canvas(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w * h * 4), 0) {}

    // Blends a grey of the given level with coverage 0..1 over the pixel.
    void blend(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, double coverage) {
        if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0) return;
        coverage = std::min(coverage, 1.0);
        auto* p = &rgba[static_cast<std::size_t>((y * width + x) * 4)];
        const double a = p[3] / 255.0;
        const double outA = coverage + a * (1 - coverage);
        auto mix = [&](std::uint8_t src, std::uint8_t dst) {
            return static_cast<std::uint8_t>(std::lround((src * coverage + dst * a * (1 - coverage)) / outA));
        };
        p[0] = mix(r, p[0]);
        p[1] = mix(g, p[1]);
        p[2] = mix(b, p[2]);
        p[3] = static_cast<std::uint8_t>(std::lround(outA * 255));
    }

    // Coverage from a signed distance (negative inside), one pixel of soft edge.
    template <class Distance>
    void fill(std::uint8_t r, std::uint8_t g, std::uint8_t b, Distance distance) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) blend(x, y, r, g, b, 0.5 - distance(x + 0.5, y + 0.5));
    }
};

double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double vx = bx - ax, vy = by - ay;
    const double t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
    return std::hypot(px - (ax + t * vx), py - (ay + t * vy));
}

bool writePng(const std::string& path, const Canvas& c) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(c.width), static_cast<png_uint_32>(c.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < c.height; ++y)
        png_write_row(png, const_cast<png_bytep>(&c.rgba[static_cast<std::size_t>(y * c.width * 4)]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(root / "Wispbox.bundle", ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s\n", (root / "Wispbox.bundle").c_str());
        return 1;
    }
    bool ok = true;

    for (int frame = 1; frame <= 5; ++frame) {
        Canvas c(70, 40);
        for (int dot = 1; dot <= 5; ++dot) {
            const double cx = 7 + (dot - 1) * 14, cy = 20;
            const bool lit = dot == frame;
            const double radius = lit ? 5.5 : 3.5;
            const std::uint8_t level = lit ? 0x99 : 0xcc;
            c.fill(level, level, level, [&](double x, double y) { return std::hypot(x - cx, y - cy) - radius; });
        }
        ok &= writePng((root / ("loading" + std::to_string(frame) + ".png")).string(), c);
    }

    Canvas tick(37, 37);
    tick.fill(0x4c, 0xaf, 0x50, [](double x, double y) {
        return std::min(segmentDistance(x, y, 8, 19, 15, 26), segmentDistance(x, y, 15, 26, 29, 11)) - 2.5;
    });
    ok &= writePng((root / "Wispbox.bundle" / "success.png").string(), tick);

    Canvas cross(37, 37);
    cross.fill(0xe0, 0x4b, 0x3c, [](double x, double y) {
        return std::min(segmentDistance(x, y, 10, 10, 27, 27), segmentDistance(x, y, 27, 10, 10, 27)) - 2.5;
    });
    ok &= writePng((root / "Wispbox.bundle" / "error.png").string(), cross);

    return ok ? 0 : 1;
}
