// Draws the consultation room's own artwork:
//   "phone@2x" (16 x 18 pt): the white handset in the header;
//   "back.png" (22 x 22): the dark chevron of the navigation item;
//   "group_detail@2x" (22 x 22 pt): two people, the group item;
//   "delete@2x" (20 x 20 pt): a bin, the one-to-one chat's item;
//   "null_contract" (375 x 559): the empty contract page, a blank sheet;
//   "chat_sender_bg" (40 x 50) and "chat_receiver_bg" (72 x 50): the message
//   bubbles in the theme colour and in white, their tails at the top;
//   the voice frames "chat_sender_audio_playing_000" to "_003" and
//   "chat_receiver_audio_playing000" to "003" (20 x 20): the speaker with no
//   to three waves, facing the bubble's tail.
// Run once with the resources folder as argument; the PNGs are committed.
//
//     room_header_images ios/resources
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "ToolCanvas.h"

using tools::Canvas;
using tools::circle;
using tools::kThemeB;
using tools::kThemeG;
using tools::kThemeR;
using tools::roundedRect;
using tools::segmentDistance;
using tools::writePng;

namespace {

// A convex triangle, as the largest signed distance to its edge lines
// (exact inside, close enough outside for a one-pixel edge).
double triangle(double x, double y, double ax, double ay, double bx, double by, double cx, double cy) {
    const double orientation = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax) > 0 ? 1 : -1;
    auto edge = [&](double px, double py, double qx, double qy) {
        const double len = std::hypot(qx - px, qy - py);
        return -orientation * ((qx - px) * (y - py) - (qy - py) * (x - px)) / len;
    };
    return std::max({edge(ax, ay, bx, by), edge(bx, by, cx, cy), edge(cx, cy, ax, ay)});
}

// A bubble from x0 to x1 over the height h, with a tail at the top pointing to tipX.
double bubble(double x, double y, double x0, double x1, double h, double tipX) {
    const double body = roundedRect(x, y, x0, 1, x1, h - 1, 8);
    const double baseX = tipX < x0 ? x0 + 2 : x1 - 2;
    return std::min(body, triangle(x, y, tipX, 20, baseX, 13, baseX, 27));
}

}  // namespace

int main(int argc, char** argv) {
    const auto folder = tools::resourcesFolder(argc, argv, ".");
    if (!folder) return argc != 2 ? 2 : 1;
    const std::filesystem::path& root = *folder;
    bool ok = true;

    Canvas phone(32, 36);
    phone.fill(0xff, 0xff, 0xff, [](double x, double y) {
        // A handset: two ear pieces joined by a bent grip.
        const double grip = std::fabs(circle(x, y, 26, 8, 22)) - 2.5;
        const double inside = std::max(x - 26, y - 30);
        const double pieces = std::min(roundedRect(x, y, 3, 3, 11, 11, 3), roundedRect(x, y, 21, 25, 29, 33, 3));
        return std::min(std::max(grip, inside), pieces);
    });
    ok &= writePng((root / "phone@2x.png").string(), phone);

    Canvas back(22, 22);
    back.fill(0x33, 0x33, 0x33, [](double x, double y) {
        return std::min(segmentDistance(x, y, 14, 4, 7, 11), segmentDistance(x, y, 7, 11, 14, 18)) - 1.5;
    });
    ok &= writePng((root / "back.png").string(), back);

    Canvas group(44, 44);
    group.fill(0x33, 0x33, 0x33, [](double x, double y) {
        const double front = std::min(circle(x, y, 18, 15, 6), std::max(circle(x, y, 18, 38, 12), y - 36));
        const double behind = std::min(circle(x, y, 30, 13, 5), std::max(circle(x, y, 30, 33, 10), y - 31));
        return std::min(front, behind);
    });
    ok &= writePng((root / "group_detail@2x.png").string(), group);

    Canvas bin(40, 40);
    bin.fill(0x33, 0x33, 0x33, [](double x, double y) {
        const double lid = roundedRect(x, y, 8, 8, 32, 11, 1);
        const double handle = roundedRect(x, y, 16, 4, 24, 8, 1);
        const double body = std::abs(roundedRect(x, y, 11, 13, 29, 35, 2)) - 1.5;
        const double ribs = std::min({segmentDistance(x, y, 16, 17, 16, 31), segmentDistance(x, y, 20, 17, 20, 31),
                                      segmentDistance(x, y, 24, 17, 24, 31)}) - 1;
        return std::min({lid, handle, body, ribs});
    });
    ok &= writePng((root / "delete@2x.png").string(), bin);

    // A blank sheet with a folded corner and grey lines, on the page's grey.
    Canvas empty(375, 559);
    empty.fill(0xf8, 0xf8, 0xf8, [](double, double) { return -1.0; });
    empty.fill(0xdd, 0xdd, 0xdd, [](double x, double y) {
        const double sheet = std::abs(roundedRect(x, y, 137, 180, 238, 310, 6)) - 2;
        const double fold = segmentDistance(x, y, 214, 180, 238, 204) - 2;
        double lines = 1e9;
        for (double ly : {220.0, 240.0, 260.0, 280.0}) lines = std::min(lines, segmentDistance(x, y, 155, ly, 220, ly) - 2);
        return std::min({sheet, fold, lines});
    });
    ok &= writePng((root / "null_contract.png").string(), empty);

    Canvas sender(40, 50);
    sender.fill(kThemeR, kThemeG, kThemeB, [](double x, double y) { return bubble(x, y, 0, 34, 50, 40); });
    ok &= writePng((root / "chat_sender_bg.png").string(), sender);
    Canvas receiver(72, 50);
    receiver.fill(0xff, 0xff, 0xff, [](double x, double y) { return bubble(x, y, 6, 72, 50, 0); });
    ok &= writePng((root / "chat_receiver_bg.png").string(), receiver);

    for (int waves = 0; waves <= 3; ++waves) {
        const std::string n = std::to_string(waves);
        ok &= writePng((root / ("chat_sender_audio_playing_00" + n + ".png")).string(), tools::speaker(true, 0xff, waves));
        ok &= writePng((root / ("chat_receiver_audio_playing00" + n + ".png")).string(),
                       tools::speaker(false, 0x66, waves));
    }
    return ok ? 0 : 1;
}
