#pragma once
// Drawing for the tools that make the app's artwork: an RGBA canvas filled
// through signed-distance shapes with one pixel of soft edge, and PNG output.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tools {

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

inline double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double vx = bx - ax, vy = by - ay;
    const double t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
    return std::hypot(px - (ax + t * vx), py - (ay + t * vy));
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
