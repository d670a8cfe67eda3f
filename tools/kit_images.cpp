// Draws the chat kit's navigation artwork into "ParlekitResource.bundle":
// "back@2x.png", a white left chevron of 12 x 21 pt for the dark bars of the
// kit's screens. Run once with the resources folder as argument; the PNG is
// committed.
//
//     kit_images ios/resources
#include <algorithm>

#include "ToolCanvas.h"

int main(int argc, char** argv) {
    auto root = tools::resourcesFolder(argc, argv, "ParlekitResource.bundle");
    if (!root) return 2;
    tools::Canvas back(24, 42);  // 2x pixels
    back.fill(0xff, 0xff, 0xff, [](double x, double y) {
        return std::min(tools::segmentDistance(x, y, 20, 4, 5, 21), tools::segmentDistance(x, y, 5, 21, 20, 38)) - 2.2;
    });
    return tools::writePng((*root / "ParlekitResource.bundle" / "back@2x.png").string(), back) ? 0 : 1;
}
