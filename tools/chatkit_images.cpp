// Draws the chat kit's artwork that the resources lack: the avatar
// placeholders "ParlekitResource.bundle/user.png" (one person) and
// "ParlekitResource.bundle/group.png" (two people), 40 x 40 on a light grey
// disc, and the file row's icon "chat_item_file.png" (a page with a folded
// corner), 40 x 40. Run once with the resources folder as argument; the PNGs
// are committed.
//
//     chatkit_images ios/resources
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ToolCanvas.h"

using tools::Canvas;
using tools::segmentDistance;
using tools::writePng;

namespace {

double circle(double x, double y, double cx, double cy, double r) { return std::hypot(x - cx, y - cy) - r; }

// A rounded box by its centre, half sizes and corner radius.
double box(double x, double y, double cx, double cy, double hw, double hh, double r) {
    const double qx = std::fabs(x - cx) - hw + r, qy = std::fabs(y - cy) - hh + r;
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

// A person: head and shoulders, centred on cx, clipped to the avatar disc.
void person(Canvas& c, double cx, double scale, std::uint8_t level) {
    c.fill(level, level, level, [&](double x, double y) {
        const double head = circle(x, y, cx, 15 * scale + (1 - scale) * 14, 7 * scale);
        const double body = std::max(circle(x, y, cx, 38 * scale + (1 - scale) * 30, 15 * scale), circle(x, y, 20, 20, 19.5));
        return std::min(head, body);
    });
}

}  // namespace

int main(int argc, char** argv) {
    const auto folder = tools::resourcesFolder(argc, argv, "ParlekitResource.bundle");
    if (!folder) return argc != 2 ? 2 : 1;
    const std::filesystem::path& root = *folder;
    bool ok = true;

    Canvas user(40, 40);
    user.fill(0xe4, 0xe4, 0xe4, [](double x, double y) { return circle(x, y, 20, 20, 20); });
    person(user, 20, 1, 0xb0);
    ok &= writePng((root / "ParlekitResource.bundle" / "user.png").string(), user);

    Canvas group(40, 40);
    group.fill(0xe4, 0xe4, 0xe4, [](double x, double y) { return circle(x, y, 20, 20, 20); });
    person(group, 14, 0.8, 0xc4);
    person(group, 26, 0.8, 0xa0);
    ok &= writePng((root / "ParlekitResource.bundle" / "group.png").string(), group);

    Canvas file(40, 40);
    file.fill(0x5b, 0x8d, 0xd6, [](double x, double y) {
        const double page = box(x, y, 20, 20, 12, 16, 2);
        const double corner = (x - 24) - (y - 4);  // cuts the top-right corner off
        return std::max(page, corner);
    });
    file.fill(0xa9, 0xc6, 0xee, [](double x, double y) {
        return std::max({24 - x, y - 12, (x - 24) - (y - 4)});  // the folded corner
    });
    for (double line : {18.0, 23.0, 28.0})
        file.fill(0xff, 0xff, 0xff, [&](double x, double y) { return segmentDistance(x, y, 13, line, 27, line) - 1; });
    ok &= writePng((root / "chat_item_file.png").string(), file);

    return ok ? 0 : 1;
}
