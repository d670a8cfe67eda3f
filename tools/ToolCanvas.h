#pragma once
// Drawing for the tools that make the app's artwork: an RGBA canvas filled
// through signed-distance shapes with one pixel of soft edge, and PNG output.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tools {

// The app's theme colour 0x23C0B1.
inline constexpr std::uint8_t kThemeR = 0x23, kThemeG = 0xc0, kThemeB = 0xb1;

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

// Signed distances (negative inside) of the shapes the artwork is made of.
inline double circle(double x, double y, double cx, double cy, double r) { return std::hypot(x - cx, y - cy) - r; }
// A circle's outline, w wide.
inline double ring(double x, double y, double cx, double cy, double r, double w) {
    return std::abs(circle(x, y, cx, cy, r)) - w / 2;
}
// A rectangle from (x0, y0) to (x1, y1) with corners of radius r.
inline double roundedRect(double x, double y, double x0, double y0, double x1, double y1, double r) {
    const double cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
    return std::hypot(x - cx, y - cy) - r;
}

// A rectangle of centre (cx, cy), half sizes hx, hy and corners of radius r.
inline double roundBox(double x, double y, double cx, double cy, double hx, double hy, double r) {
    const double qx = std::abs(x - cx) - (hx - r), qy = std::abs(y - cy) - (hy - r);
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

inline double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double vx = bx - ax, vy = by - ay;
    const double t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
    return std::hypot(px - (ax + t * vx), py - (ay + t * vy));
}

// A sign drawn by its signed distance at a point.
using Sign = std::function<double(double, double)>;

// A 20 x 20 speaker with the first `waves` of its three sound waves, facing
// right unless mirrored (the voice rows' speakers face their bubble's tail).
inline Canvas speaker(bool facingLeft, std::uint8_t level, int waves) {
    Canvas c(20, 20);
    c.fill(level, level, level, [&](double x, double y) {
        const double px = facingLeft ? 20 - x : x;
        double d = circle(px, y, 3, 10, 2.2);
        const double radii[] = {6.0, 10.5, 15.0};
        for (int i = 0; i < waves; ++i) {
            const double arc = std::abs(circle(px, y, 3, 10, radii[i])) - 1.2;
            const double wedge = std::abs(y - 10) - (px - 3) * 0.9;  // within ±42° of the axis
            d = std::min(d, std::max(arc, wedge));
        }
        return d;
    });
    return c;
}

inline bool writePng(const std::string& path, const Canvas& c) {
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

// The resources folder given as the only argument, with the bundle folder
// `bundle` made inside it; nothing, after saying why, when that fails.
inline std::optional<std::filesystem::path> resourcesFolder(int argc, char** argv, const char* bundle) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return std::nullopt;
    }
    const std::filesystem::path root = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(root / bundle, ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s\n", (root / bundle).c_str());
        return std::nullopt;
    }
    return root;
}

}  // namespace tools
