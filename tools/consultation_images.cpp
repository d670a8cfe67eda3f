// Draws the consultation screens' icons at twice the point size:
//   "check" (20 x 20 pt): a page with a tick, the contract bar's review half;
//   "pen" (20 x 18 pt): a pen over a line, its drafting half;
//   "backarrow" (12 x 18 pt): the white back chevron of the title bars;
//   "fail" (100 x 100 pt): the grey mark of a page that failed to load.
// Run once with the resources folder as argument; the PNGs are committed.
//
//     consultation_images ios/resources
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "ToolCanvas.h"

using tools::Canvas;
using tools::kThemeB;
using tools::kThemeG;
using tools::kThemeR;
using tools::roundBox;
using tools::segmentDistance;
using tools::writePng;

int main(int argc, char** argv) {
    const auto folder = tools::resourcesFolder(argc, argv, ".");
    if (!folder) return argc != 2 ? 2 : 1;
    const std::filesystem::path& root = *folder;
    bool ok = true;

    Canvas check(40, 40);
    check.fill(kThemeR, kThemeG, kThemeB, [](double x, double y) {
        const double page = std::abs(roundBox(x, y, 20, 20, 14, 17, 4)) - 1.5;
        const double tick = std::min(segmentDistance(x, y, 12, 21, 18, 27), segmentDistance(x, y, 18, 27, 28, 13)) - 1.75;
        return std::min(page, tick);
    });
    ok &= writePng((root / "check@2x.png").string(), check);

    Canvas pen(40, 36);
    pen.fill(kThemeR, kThemeG, kThemeB, [](double x, double y) {
        const double body = segmentDistance(x, y, 14, 22, 30, 6) - 3.5;
        const double tip = segmentDistance(x, y, 8, 28, 12, 24) - 1.5;
        const double line = segmentDistance(x, y, 4, 33, 36, 33) - 1.25;
        return std::min({body, tip, line});
    });
    ok &= writePng((root / "pen@2x.png").string(), pen);

    Canvas arrow(24, 36);
    arrow.fill(0xff, 0xff, 0xff, [](double x, double y) {
        return std::min(segmentDistance(x, y, 18, 5, 6, 18), segmentDistance(x, y, 6, 18, 18, 31)) - 2.25;
    });
    ok &= writePng((root / "backarrow@2x.png").string(), arrow);

    Canvas fail(200, 200);
    fail.fill(0xcc, 0xcc, 0xcc, [](double x, double y) {
        const double ring = std::abs(std::hypot(x - 100, y - 100) - 80) - 4;
        const double bar = segmentDistance(x, y, 100, 52, 100, 112) - 7;
        const double dot = std::hypot(x - 100, y - 142) - 8;
        return std::min({ring, bar, dot});
    });
    ok &= writePng((root / "fail@2x.png").string(), fail);

    return ok ? 0 : 1;
}
