// Draws the consultation room's artwork: the sixteen animated faces of its
// emotion package ("icon_002.gif" ... "icon_040.gif", 120 x 120, four frames
// looping, a face whose colour tells them apart and whose mouth and eyes move),
// the faces' still covers for the panel ("icon_002_cover.png", 60 x 60, the
// first frame) and the two pages of the first-use guide ("advice_alert01@2x.png"
// with a turn-the-page arrow, "advice_alert02@2x.png" with a tick, 574 x 774).
// Run once with the resources folder as argument; the files are committed.
//
//     room_images ios/resources
#include <gif_lib.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ToolCanvas.h"

using tools::Canvas;
using tools::circle;
using tools::roundedRect;
using tools::segmentDistance;
using tools::writePng;

namespace {

constexpr std::array<int, 16> kFaces = {2, 7, 10, 12, 13, 18, 19, 20, 21, 22, 24, 27, 29, 30, 35, 40};
constexpr int kFrames = 4;

struct Rgb {
    std::uint8_t r, g, b;
};

// A face colour for each picture, around the colour wheel.
Rgb faceColour(std::size_t n) {
    const double hue = static_cast<double>(n) / kFaces.size() * 6.0;
    const double x = 1 - std::abs(std::fmod(hue, 2.0) - 1);
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(hue)) {
        case 0: r = 1, g = x; break;
        case 1: r = x, g = 1; break;
        case 2: g = 1, b = x; break;
        case 3: g = x, b = 1; break;
        case 4: r = x, b = 1; break;
        default: r = 1, b = x; break;
    }
    auto level = [](double v) { return static_cast<std::uint8_t>(std::lround(110 + v * 140)); };
    return {level(r), level(g), level(b)};
}

// One frame of a face on a canvas of `size` pixels: the mouth opens and the
// eyes blink as the frames go by.
Canvas drawFace(int size, std::size_t face, int frame) {
    Canvas c(size, size);
    const double s = size / 120.0;
    const Rgb colour = faceColour(face);
    c.fill(colour.r, colour.g, colour.b, [&](double x, double y) { return circle(x, y, 60 * s, 62 * s, 52 * s); });
    const double rx = 6 * s, ry = (frame == 2 ? 1.5 : 7) * s;  // the third frame blinks
    for (double ex : {42.0, 78.0}) {
        c.fill(0x33, 0x33, 0x33, [&](double x, double y) {
            return (std::hypot((x - ex * s) / rx, (y - 50 * s) / ry) - 1) * std::min(rx, ry);
        });
    }
    const double open = 4 + 5 * std::sin(frame * 3.14159265 / kFrames);
    c.fill(0x33, 0x33, 0x33, [&](double x, double y) {
        return roundedRect(x, y, 40 * s, (82 - open) * s, 80 * s, (82 + open) * s, open * s);
    });
    return c;
}

// Four colours are enough: nothing, the face, its features, the edge between.
bool writeGif(const std::string& path, std::size_t face) {
    const int size = 120;
    const Rgb colour = faceColour(face);
    GifColorType palette[4] = {{255, 255, 255}, {colour.r, colour.g, colour.b}, {0x33, 0x33, 0x33},
                               {static_cast<GifByteType>((colour.r + 0x33) / 2),
                                static_cast<GifByteType>((colour.g + 0x33) / 2),
                                static_cast<GifByteType>((colour.b + 0x33) / 2)}};
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif) return false;
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GifMakeMapObject(4, palette);
    bool ok = EGifPutScreenDesc(gif, size, size, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);

    const unsigned char loop[3] = {1, 0, 0};  // for ever
    ok &= EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK;
    ok &= EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK;
    ok &= EGifPutExtensionBlock(gif, 3, loop) == GIF_OK;
    ok &= EGifPutExtensionTrailer(gif) == GIF_OK;

    for (int frame = 0; frame < kFrames && ok; ++frame) {
        const Canvas c = drawFace(size, face, frame);
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_BACKGROUND;
        gcb.DelayTime = 15;
        gcb.TransparentColor = 0;
        GifByteType ext[4];
        const std::size_t n = EGifGCBToExtension(&gcb, ext);
        ok &= EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK;
        ok &= EGifPutImageDesc(gif, 0, 0, size, size, false, nullptr) == GIF_OK;
        std::vector<GifPixelType> line(size);
        for (int y = 0; y < size && ok; ++y) {
            for (int x = 0; x < size; ++x) {
                const std::uint8_t* p = &c.rgba[static_cast<std::size_t>((y * size + x) * 4)];
                if (p[3] < 128) {
                    line[x] = 0;
                    continue;
                }
                const int dark = std::abs(p[0] - 0x33) + std::abs(p[1] - 0x33) + std::abs(p[2] - 0x33);
                const int skin = std::abs(p[0] - colour.r) + std::abs(p[1] - colour.g) + std::abs(p[2] - colour.b);
                line[x] = dark * 3 < skin ? 2 : skin * 3 < dark ? 1 : 3;
            }
            ok &= EGifPutLine(gif, line.data(), size) == GIF_OK;
        }
    }
    ok &= EGifCloseFile(gif, &error) == GIF_OK;
    // giflib creates the file for its owner only; the other artwork is readable by all.
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read | std::filesystem::perms::others_read,
                                 ec);
    return ok && !ec;
}

// A guide page: a white card with the app's green band and a sign in the middle.
Canvas drawGuidePage(bool last) {
    Canvas c(574, 774);
    c.fill(0xff, 0xff, 0xff, [](double x, double y) { return roundedRect(x, y, 2, 2, 572, 772, 28); });
    c.fill(tools::kThemeR, tools::kThemeG, tools::kThemeB, [](double x, double y) {
        return std::max(roundedRect(x, y, 2, 2, 572, 772, 28), y - 150);
    });
    c.fill(tools::kThemeR, tools::kThemeG, tools::kThemeB, [](double x, double y) { return std::abs(circle(x, y, 287, 400, 120)) - 6; });
    c.fill(tools::kThemeR, tools::kThemeG, tools::kThemeB, [last](double x, double y) {
        if (last) return std::min(segmentDistance(x, y, 230, 405, 272, 450), segmentDistance(x, y, 272, 450, 350, 360)) - 9;
        return std::min({segmentDistance(x, y, 225, 400, 345, 400), segmentDistance(x, y, 300, 355, 345, 400),
                         segmentDistance(x, y, 300, 445, 345, 400)}) -
               9;
    });
    // The button strip at the foot of the page, which the guide's button covers.
    c.fill(tools::kThemeR, tools::kThemeG, tools::kThemeB, [](double x, double y) { return roundedRect(x, y, 137, 640, 437, 720, 40); });
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    const auto folder = tools::resourcesFolder(argc, argv, ".");
    if (!folder) return argc != 2 ? 2 : 1;
    const std::filesystem::path& root = *folder;
    bool ok = true;
    for (std::size_t n = 0; n < kFaces.size(); ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "icon_%03d", kFaces[n]);
        ok &= writeGif((root / (std::string(name) + ".gif")).string(), n);
        ok &= writePng((root / (std::string(name) + "_cover.png")).string(), drawFace(60, n, 0));
    }
    ok &= writePng((root / "advice_alert01@2x.png").string(), drawGuidePage(false));
    ok &= writePng((root / "advice_alert02@2x.png").string(), drawGuidePage(true));
    return ok ? 0 : 1;
}
