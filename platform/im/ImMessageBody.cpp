/*
 * Builds message bodies through static factories and keeps their fields behind one mutex. Readers
 * get whole copies through fields(). Every change goes through update(), which runs the change
 * under the lock and then sanitises sizes and durations, so no reader sees an impossible picture
 * size or duration. File bodies take their length from the file on disk when they are created;
 * image() first writes the picture bytes to a new file in the Library folder.
 */
#include "im/ImMessageBody.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "foundation/Dispatch.h"
#include "foundation/Paths.h"

namespace im {

namespace {
std::shared_ptr<ImMessageBody> make(ImMessageBody::Fields f) { return std::make_shared<ImMessageBody>(std::move(f)); }

// Zero for an empty path or when the file's size cannot be read.
long long lengthOf(const std::string& path) {
    if (path.empty()) return 0;
    auto s = fnd::files::size(path);
    return s ? static_cast<long long>(*s) : 0;
}
}  // namespace

ImMessageBody::Fields ImMessageBody::fields() const {
    std::lock_guard<std::mutex> g(lock_);
    return f_;
}

void ImMessageBody::update(const std::function<void(Fields&)>& change) {
    std::lock_guard<std::mutex> g(lock_);
    change(f_);
    // Sanitising after every change keeps the constructor's limits true for values set later.
    keepSane(f_);
}

ImSize ImMessageBody::knownSize(ImSize size) {
    const auto side = [](double v) { return std::isfinite(v) && v > 0 && v <= kMaxPictureSide; };
    // Example: {200, NaN} or {-5, 40} becomes {0, 0}, while {200, 100} is kept.
    return side(size.width) && side(size.height) ? size : ImSize{};
}

void ImMessageBody::keepSane(Fields& f) {
    f.size = knownSize(f.size);
    f.thumbnailSize = knownSize(f.thumbnailSize);
    // Every kind other than video, including text and images, is clamped to the voice limit.
    // Example: a voice of 5000 s becomes 3600, a video of 90000 s becomes 86400, and -3 becomes 0.
    const long longest = f.type == ImMessageBodyType::Video ? kMaxVideoDuration : kMaxVoiceDuration;
    f.duration = std::clamp(f.duration, 0L, longest);
}

ImSize ImMessageBody::thumbnailSizeFor(ImSize image) {
    image = knownSize(image);
    if (image.width <= 0 || image.height <= 0) return image;
    if (image.width <= 120 && image.height <= 90) return image;
    // Example: 1200 x 600 gives factor min(0.15, 0.1) = 0.1, so 120 x 60. A 100 x 80 image already
    // fits and is returned as it is.
    double factor = std::min(90.0 / image.height, 120.0 / image.width);
    return {image.width * factor, image.height * factor};
}

std::shared_ptr<ImMessageBody> ImMessageBody::text(std::string text) {
    Fields f;
    f.type = ImMessageBodyType::Text;
    f.text = std::move(text);
    return make(std::move(f));
}

std::shared_ptr<ImMessageBody> ImMessageBody::location(double latitude, double longitude, std::string address) {
    Fields f;
    f.type = ImMessageBodyType::Location;
    f.latitude = latitude;
    f.longitude = longitude;
    f.address = std::move(address);
    return make(std::move(f));
}

std::shared_ptr<ImMessageBody> ImMessageBody::image(const fnd::Data& picture, ImSize size, std::string displayName,
                                                    double quality) {
    // A unique file per picture: the clock alone is not enough when two
    // pictures are made in the same instant.
    static std::atomic<unsigned long long> counter{0};
    std::string dir = fnd::paths::join(fnd::paths::library(), "ImAttachments");
    fnd::files::createDirectory(dir);
    char name[96];
    std::snprintf(name, sizeof name, "out-%llx-%llu.jpg",
                  static_cast<unsigned long long>(fnd::Clock::now() * 1000.0), counter.fetch_add(1));
    std::string path = fnd::paths::join(dir, name);
    // The file is readable only by the app's user (mode 0600). When writing fails the path is
    // emptied, so the body has no file and a length of 0.
    if (!fnd::files::write(path, picture, 0600)) path.clear();
    auto body = imageFile(path, size, std::move(displayName));
    body->update([&](Fields& f) { f.compressionQuality = quality; });
    return body;
}

std::shared_ptr<ImMessageBody> ImMessageBody::imageFile(std::string localPath, ImSize size, std::string displayName) {
    Fields f;
    f.type = ImMessageBodyType::Image;
    f.fileLength = lengthOf(localPath);
    f.localPath = localPath;
    // The picture file serves as its own thumbnail.
    f.thumbnailLocalPath = std::move(localPath);
    f.size = size;
    f.thumbnailSize = thumbnailSizeFor(size);
    f.displayName = std::move(displayName);
    return make(std::move(f));
}

std::shared_ptr<ImMessageBody> ImMessageBody::voice(std::string localPath, std::string displayName, long duration) {
    Fields f;
    f.type = ImMessageBodyType::Voice;
    f.fileLength = lengthOf(localPath);
    f.localPath = std::move(localPath);
    f.displayName = std::move(displayName);
    f.duration = duration;
    return make(std::move(f));
}

std::shared_ptr<ImMessageBody> ImMessageBody::video(std::string localPath, std::string displayName, long duration,
                                                    ImSize size) {
    Fields f;
    f.type = ImMessageBodyType::Video;
    // Only the pixel size is set here; the thumbnail size stays unknown.
    f.fileLength = lengthOf(localPath);
    f.localPath = std::move(localPath);
    f.displayName = std::move(displayName);
    f.duration = duration;
    f.size = size;
    return make(std::move(f));
}

std::shared_ptr<ImMessageBody> ImMessageBody::file(std::string localPath, std::string displayName) {
    Fields f;
    f.type = ImMessageBodyType::File;
    f.fileLength = lengthOf(localPath);
    f.localPath = std::move(localPath);
    f.displayName = std::move(displayName);
    return make(std::move(f));
}

std::shared_ptr<ImMessageBody> ImMessageBody::command(std::string action, fnd::Array params) {
    Fields f;
    f.type = ImMessageBodyType::Command;
    f.action = std::move(action);
    f.params = std::move(params);
    return make(std::move(f));
}

}  // namespace im
