// Draws the chat kit's panel artwork into "ParlekitResource.bundle": the more
// panel's keys "chatBar_colorMore_<photo|location|camera|audioCall|videoCall>"
// and their "...Selected" forms (50 x 50, a white sign on a rounded tile), the
// face panel's delete key "faceDelete" and "faceDelete_select" (30 x 30), and
// the record overlay's level images "VoiceSearchFeedback001" to "...020"
// (120 x 110, a microphone beside a meter of 20 steps, step n lit up to n).
// Run once with the resources folder as argument; the PNGs are committed.
//
//     kit_panel_images ios/resources
#include <cstdio>
#include <filesystem>
#include <string>

#include "ToolCanvas.h"

using tools::Canvas;
using tools::circle;
using tools::ring;
using tools::roundedRect;
using tools::segmentDistance;
using tools::Sign;
using tools::writePng;

namespace {

// A tile of the more panel: the sign in white on a tile that darkens when pressed.
Canvas moreKey(const Sign& sign, bool selected) {
    Canvas c(50, 50);
    const std::uint8_t level = selected ? 0xb0 : 0xd8;
    c.fill(level, level, level, [](double x, double y) { return roundedRect(x, y, 1, 1, 49, 49, 9); });
    c.fill(0xff, 0xff, 0xff, sign);
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    const auto folder = tools::resourcesFolder(argc, argv, "ParlekitResource.bundle");
    if (!folder) return argc != 2 ? 2 : 1;
    const std::filesystem::path dir = *folder / "ParlekitResource.bundle";
    bool ok = true;

    const std::pair<const char*, Sign> signs[] = {
        {"photo", [](double x, double y) {  // a framed mountain and sun
             return std::min({std::abs(roundedRect(x, y, 12, 14, 38, 36, 3)) - 1.2,
                              segmentDistance(x, y, 14, 33, 22, 23) - 1.5, segmentDistance(x, y, 22, 23, 30, 33) - 1.5,
                              circle(x, y, 31, 20, 2.5)});
         }},
        {"location", [](double x, double y) {  // a pin
             return std::min(ring(x, y, 25, 20, 6, 2.5),
                             std::min(segmentDistance(x, y, 20, 24, 25, 37), segmentDistance(x, y, 30, 24, 25, 37)) -
                                 1.3);
         }},
        {"camera", [](double x, double y) {  // a body and its lens
             return std::min({std::abs(roundedRect(x, y, 11, 17, 39, 36, 3)) - 1.2, ring(x, y, 25, 26.5, 5, 2),
                              roundedRect(x, y, 19, 13, 31, 17, 1)});
         }},
        {"audioCall", [](double x, double y) {  // a handset
             return std::min({segmentDistance(x, y, 16, 16, 20, 33) - 2, segmentDistance(x, y, 16, 16, 34, 14) - 2,
                              segmentDistance(x, y, 20, 33, 36, 31) - 2});
         }},
        {"videoCall", [](double x, double y) {  // a camera with its cone
             return std::min({std::abs(roundedRect(x, y, 10, 17, 30, 33, 3)) - 1.2,
                              segmentDistance(x, y, 30, 25, 39, 18) - 1.3, segmentDistance(x, y, 30, 25, 39, 32) - 1.3,
                              segmentDistance(x, y, 39, 18, 39, 32) - 1.3});
         }},
    };
    for (const auto& [name, sign] : signs) {
        const std::string base = std::string("chatBar_colorMore_") + name;
        ok &= writePng((dir / (base + ".png")).string(), moreKey(sign, false));
        ok &= writePng((dir / (base + "Selected.png")).string(), moreKey(sign, true));
    }

    for (bool pressed : {false, true}) {
        Canvas c(30, 30);
        const std::uint8_t level = pressed ? 0x55 : 0x88;
        // A key pointing left with a cross in it.
        c.fill(level, level, level, [](double x, double y) {
            const double body = roundedRect(x, y, 10, 8, 27, 22, 2);
            // The tip: inside while |y - 15| stays under the distance from x = 3.
            const double triangle = std::max({std::abs(y - 15) - (x - 3), 3 - x, x - 10.5});
            return std::min(body, triangle);
        });
        c.fill(0xff, 0xff, 0xff, [](double x, double y) {
            return std::min(segmentDistance(x, y, 14, 11, 22, 19), segmentDistance(x, y, 22, 11, 14, 19)) - 1.3;
        });
        ok &= writePng((dir / (pressed ? "faceDelete_select.png" : "faceDelete.png")).string(), c);
    }

    for (int level = 1; level <= 20; ++level) {
        Canvas c(120, 110);
        // The microphone.
        c.fill(0xff, 0xff, 0xff, [](double x, double y) {
            return std::min({roundedRect(x, y, 30, 20, 50, 62, 10), ring(x, y, 40, 52, 16, 3) + (y < 52 ? 100 : 0),
                             segmentDistance(x, y, 40, 68, 40, 80) - 1.5, segmentDistance(x, y, 32, 80, 48, 80) - 1.5});
        });
        // The meter: 20 steps from the bottom, lit up to the level.
        for (int step = 1; step <= 20; ++step) {
            const double y1 = 86 - (step - 1) * 3.4, y0 = y1 - 2.2;
            const double x1 = 72 + step * 1.6;
            const std::uint8_t shade = step <= level ? 0xff : 0x70;
            c.fill(shade, shade, shade, [=](double x, double y) { return roundedRect(x, y, 66, y0, x1, y1, 0.8); });
        }
        char name[64];
        std::snprintf(name, sizeof name, "VoiceSearchFeedback%03d.png", level);
        ok &= writePng((dir / name).string(), c);
    }
    return ok ? 0 : 1;
}
