// Draws the chat input bar's artwork into "ParlekitResource.bundle": the bar's
// background "messageToolbarBg" (a light grey strip with a hairline on top,
// stretched from its top 10 points), the 36 x 36 buttons "chatBar_record" (a
// microphone), "chatBar_keyboard" (keys), "chatBar_face" and "chatBar_more"
// with their pressed "...Selected" forms, and the hold-to-talk backgrounds
// "chatBar_recordBg" and "chatBar_recordSelectedBg" (rounded, 10-point caps).
// Run once with the resources folder as argument; the PNGs are committed.
//
//     toolbar_images ios/resources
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

// A round button: a grey outline and the sign, darker when pressed.
Canvas barButton(const Sign& sign, bool pressed) {
    Canvas c(36, 36);
    const std::uint8_t level = pressed ? 0x40 : 0x80;
    c.fill(level, level, level, [](double x, double y) { return ring(x, y, 18, 18, 16, 1.5); });
    c.fill(level, level, level, sign);
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    const auto root = tools::resourcesFolder(argc, argv, "ParlekitResource.bundle");
    if (!root) return 2;
    const std::filesystem::path dir = *root / "ParlekitResource.bundle";
    bool ok = true;
    auto write = [&](const char* name, const Canvas& c) { ok = writePng((dir / (std::string(name) + ".png")).string(), c) && ok; };

    const Sign microphone = [](double x, double y) {
        return std::min({roundedRect(x, y, 15, 9, 21, 22, 3), std::abs(circle(x, y, 18, 18, 6.5)) - 0.75 + (y < 18 ? 10 : 0),
                         segmentDistance(x, y, 18, 24.5, 18, 28) - 0.75, segmentDistance(x, y, 14, 28, 22, 28) - 0.75});
    };
    const Sign keys = [](double x, double y) {
        double d = std::abs(roundedRect(x, y, 8, 11, 28, 25, 2)) - 0.75;
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 4; ++col) d = std::min(d, roundedRect(x, y, 10.5 + col * 4, 13.5 + row * 4, 12.5 + col * 4, 15.5 + row * 4, 0.3));
        return std::min(d, segmentDistance(x, y, 13, 22, 23, 22) - 0.8);
    };
    const Sign face = [](double x, double y) {
        double smile = std::abs(circle(x, y, 18, 17, 7)) - 0.75 + (y < 19 ? 10 : 0);
        return std::min({circle(x, y, 14.5, 14.5, 1.5), circle(x, y, 21.5, 14.5, 1.5), smile});
    };
    const Sign plus = [](double x, double y) {
        return std::min(segmentDistance(x, y, 11, 18, 25, 18), segmentDistance(x, y, 18, 11, 18, 25)) - 0.9;
    };

    write("chatBar_record", barButton(microphone, false));
    write("chatBar_keyboard", barButton(keys, false));
    write("chatBar_face", barButton(face, false));
    write("chatBar_faceSelected", barButton(face, true));
    write("chatBar_more", barButton(plus, false));
    write("chatBar_moreSelected", barButton(plus, true));

    for (bool pressed : {false, true}) {
        Canvas bg(21, 21);
        const std::uint8_t fill = pressed ? 0xd0 : 0xf4, edge = 0xa8;
        bg.fill(edge, edge, edge, [](double x, double y) { return roundedRect(x, y, 0.5, 0.5, 20.5, 20.5, 5); });
        bg.fill(fill, fill, fill, [](double x, double y) { return roundedRect(x, y, 1.5, 1.5, 19.5, 19.5, 4); });
        write(pressed ? "chatBar_recordSelectedBg" : "chatBar_recordBg", bg);
    }

    Canvas strip(10, 46);
    strip.fill(0xf5, 0xf5, 0xf7, [](double, double) { return -1.0; });
    strip.fill(0xc8, 0xc8, 0xcc, [](double, double y) { return y - 1; });
    write("messageToolbarBg", strip);

    if (!ok) std::fprintf(stderr, "could not write every image into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
