// Draws the progress HUD's artwork: the loading frames "loading1" to
// "loading5" (70 x 40, a row of five dots with a larger, darker one moving
// along) and the confirmation icons "Wispbox.bundle/success.png" (a tick) and
// "Wispbox.bundle/error.png" (a cross), 37 x 37. Run once with the resources
// folder as argument; the PNGs are committed.
//
//     hud_images ios/resources
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ToolCanvas.h"

using tools::Canvas;
using tools::segmentDistance;
using tools::writePng;

int main(int argc, char** argv) {
    const auto folder = tools::resourcesFolder(argc, argv, "Wispbox.bundle");
    if (!folder) return argc != 2 ? 2 : 1;
    const std::filesystem::path& root = *folder;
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
