/*
 * Simulates the image picker. Camera availability is a process-wide flag, and pickImage, pickMovie
 * and cancel stand in for the user: they build the info dictionary and call the delegate
 * synchronously if it is still alive.
 */
#include "media/ImagePickerController.h"

#include <algorithm>
#include <atomic>

namespace media {

namespace {
std::atomic<bool> cameraAvailable{true};
}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType type) {
    // Only the camera can be unavailable; every other source reports available.
    return type != ImagePickerControllerSourceType::Camera || cameraAvailable.load();
}

void ImagePickerController::setCameraAvailable(bool available) { cameraAvailable = available; }

bool ImagePickerController::offers(const char* type) const {
    return std::find(mediaTypes_.begin(), mediaTypes_.end(), type) != mediaTypes_.end();
}

bool ImagePickerController::startVideoCapture() {
    // Capture needs the camera source and movies among the media types, and a second start while
    // capturing is refused.
    if (sourceType_ != ImagePickerControllerSourceType::Camera || !offers(kUTTypeMovie) || capturing_) return false;
    capturing_ = true;
    return true;
}

void ImagePickerController::stopVideoCapture() { capturing_ = false; }

bool ImagePickerController::pickImage(std::shared_ptr<ui::Image> image) {
    // A null image, or a picker that does not offer images, returns false without calling the
    // delegate.
    if (!image || !offers(kUTTypeImage)) return false;
    fnd::Dictionary info{{ImagePickerControllerMediaType, kUTTypeImage},
                         {ImagePickerControllerOriginalImage, fnd::Value(std::shared_ptr<fnd::Object>(image))}};
    // With editing allowed, the edited image is the same object as the original.
    if (allowsEditing_) info[ImagePickerControllerEditedImage] = fnd::Value(std::shared_ptr<fnd::Object>(image));
    if (auto d = delegate_.lock()) d->didFinishPickingMediaWithInfo(*this, info);
    return true;
}

bool ImagePickerController::pickMovie(const fnd::URL& movieFile) {
    if (!offers(kUTTypeMovie)) return false;
    // Picking a movie ends any capture in progress.
    capturing_ = false;
    fnd::Dictionary info{{ImagePickerControllerMediaType, kUTTypeMovie},
                         {ImagePickerControllerMediaURL, movieFile.absoluteString()}};
    if (auto d = delegate_.lock()) d->didFinishPickingMediaWithInfo(*this, info);
    // Returns true once the pick is accepted, whether or not a delegate heard it.
    return true;
}

void ImagePickerController::cancel() {
    capturing_ = false;
    if (auto d = delegate_.lock()) d->imagePickerControllerDidCancel(*this);
}

}  // namespace media
