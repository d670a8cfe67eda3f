// Draws the chat kit's artwork that the resources lack: the avatar
// placeholders "ParlekitResource.bundle/user.png" (one person) and
// "ParlekitResource.bundle/group.png" (two people), 40 x 40 on a light grey
// disc, and the file row's icon "chat_item_file.png" (a page with a folded
// corner), 40 x 40; the message rows' resend mark "messageSendFail" (a white
// "!" on red), the picture placeholders "imageDownloadFail" (in the kit bundle
// and the main bundle), the video play mark "messageVideo", the map
// "chat_location_preview" and the voice speakers
// "chat_sender_audio_playing_full" and "chat_receiver_audio_playing_full"; and
// the app's avatar placeholder "Default_Avatar". Run once with the resources
// folder as argument; the PNGs are committed.
//
//     chatkit_images ios/resources
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ToolCanvas.h"

using tools::Canvas;
using tools::circle;
using tools::roundBox;
using tools::segmentDistance;
using tools::writePng;

namespace {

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
        const double page = roundBox(x, y, 20, 20, 12, 16, 2);
        const double corner = (x - 24) - (y - 4);  // cuts the top-right corner off
        return std::max(page, corner);
    });
    file.fill(0xa9, 0xc6, 0xee, [](double x, double y) {
        return std::max({24 - x, y - 12, (x - 24) - (y - 4)});  // the folded corner
    });
    for (double line : {18.0, 23.0, 28.0})
        file.fill(0xff, 0xff, 0xff, [&](double x, double y) { return segmentDistance(x, y, 13, line, 27, line) - 1; });
    ok &= writePng((root / "chat_item_file.png").string(), file);

    // Row status and placeholders of the message cells.
    Canvas fail(20, 20);
    fail.fill(0xe5, 0x39, 0x35, [](double x, double y) { return circle(x, y, 10, 10, 10); });
    fail.fill(0xff, 0xff, 0xff, [](double x, double y) {
        return std::min(segmentDistance(x, y, 10, 4.5, 10, 11.5) - 1.3, circle(x, y, 10, 15, 1.4));
    });
    ok &= writePng((root / "ParlekitResource.bundle" / "messageSendFail.png").string(), fail);

    // A picture frame with a mountain and a sun, in greys: a picture that could not be loaded.
    auto brokenPicture = [&](const std::filesystem::path& path) {
        Canvas c(60, 60);
        c.fill(0xee, 0xee, 0xee, [](double x, double y) { return roundBox(x, y, 30, 30, 30, 30, 4); });
        c.fill(0xbb, 0xbb, 0xbb, [](double x, double y) {
            const double frame = roundBox(x, y, 30, 30, 18, 14, 2);
            return std::max(frame, -roundBox(x, y, 30, 30, 16, 12, 1));
        });
        c.fill(0xbb, 0xbb, 0xbb, [](double x, double y) {
            return std::max({y - 42, (x - 30) * 0.9 - (y - 26), -(x - 30) * 0.9 - (y - 26), 14 - x, x - 46});
        });
        c.fill(0xbb, 0xbb, 0xbb, [](double x, double y) { return circle(x, y, 40, 23, 3); });
        return writePng(path.string(), c);
    };
    ok &= brokenPicture(root / "ParlekitResource.bundle" / "imageDownloadFail.png");
    ok &= brokenPicture(root / "imageDownloadFail.png");

    // A play mark: a white ring around a triangle.
    Canvas play(60, 60);
    play.fill(0xff, 0xff, 0xff, [](double x, double y) {
        const double ring = std::fabs(circle(x, y, 30, 30, 26)) - 2;
        const double triangle = std::max(23 - x, std::fabs(y - 30) - (43 - x) * 0.6);
        return std::min(ring, triangle);
    });
    ok &= writePng((root / "ParlekitResource.bundle" / "messageVideo.png").string(), play);

    // A street map: pale blocks, two roads and a pin.
    Canvas map(120, 95);
    map.fill(0xe8, 0xe4, 0xd8, [](double x, double y) { return roundBox(x, y, 60, 47.5, 60, 47.5, 6); });
    map.fill(0xff, 0xff, 0xff, [](double x, double y) {
        return std::min(segmentDistance(x, y, 0, 35, 120, 55) - 4, segmentDistance(x, y, 70, 0, 50, 95) - 3);
    });
    map.fill(0xe5, 0x39, 0x35, [](double x, double y) {
        return std::min(circle(x, y, 60, 36, 7), std::max({(y - 36) * 0.5 - 10 + std::fabs(x - 60), 36 - y}));
    });
    map.fill(0xff, 0xff, 0xff, [](double x, double y) { return circle(x, y, 60, 36, 2.5); });
    ok &= writePng((root / "ParlekitResource.bundle" / "chat_location_preview.png").string(), map);

    // Speakers with three sound waves, facing left on own rows and right on received ones.
    ok &= writePng((root / "chat_sender_audio_playing_full.png").string(), tools::speaker(true, 0xff, 3));
    ok &= writePng((root / "chat_receiver_audio_playing_full.png").string(), tools::speaker(false, 0x66, 3));

    // The app's avatar placeholder: a person on a grey square.
    Canvas avatar(60, 60);
    avatar.fill(0xdd, 0xdd, 0xdd, [](double x, double y) { return roundBox(x, y, 30, 30, 30, 30, 0.5); });
    avatar.fill(0xa8, 0xa8, 0xa8, [](double x, double y) {
        return std::min(circle(x, y, 30, 22, 10), std::max(circle(x, y, 30, 58, 22), y - 60));
    });
    ok &= writePng((root / "Default_Avatar.png").string(), avatar);

    return ok ? 0 : 1;
}
