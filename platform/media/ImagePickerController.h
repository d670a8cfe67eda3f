#pragma once
// The system image picker (UIImagePickerController), a navigation controller
// the app presents. There is no camera or photo library here: the test acts as
// the user with pickImage(), pickMovie() or cancel(), and the delegate hears
// the choice as the phone reports it.
#include <memory>
#include <string>
#include <vector>

#include "foundation/URL.h"
#include "foundation/Value.h"
#include "ui/Image.h"
#include "ui/NavigationController.h"

namespace media {

inline constexpr const char* kUTTypeImage = "public.image";
inline constexpr const char* kUTTypeMovie = "public.movie";
// Keys of the info dictionary.
inline constexpr const char* ImagePickerControllerMediaType = "UIImagePickerControllerMediaType";
inline constexpr const char* ImagePickerControllerOriginalImage = "UIImagePickerControllerOriginalImage";
inline constexpr const char* ImagePickerControllerEditedImage = "UIImagePickerControllerEditedImage";
inline constexpr const char* ImagePickerControllerMediaURL = "UIImagePickerControllerMediaURL";

enum class ImagePickerControllerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };
// UIModalPresentationStyle values the app uses.
enum class ModalPresentationStyle { FullScreen = 0, OverFullScreen = 5 };

class ImagePickerController;

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    // info: the media type, the original image (an object value holding a
    // ui::Image) or the movie's file URL (text).
    virtual void didFinishPickingMediaWithInfo(ImagePickerController&, const fnd::Dictionary& info) { (void)info; }
    virtual void imagePickerControllerDidCancel(ImagePickerController&) {}
};

class ImagePickerController : public ui::NavigationController {
public:
    UI_CLASS("UIImagePickerController", ui::NavigationController)

    // Both sources exist on the phone this system stands in for; tests can take the camera away.
    static bool isSourceTypeAvailable(ImagePickerControllerSourceType type);
    static void setCameraAvailable(bool available);

    ImagePickerControllerSourceType sourceType() const { return sourceType_; }
    void setSourceType(ImagePickerControllerSourceType t) { sourceType_ = t; }
    // Images only by default.
    const std::vector<std::string>& mediaTypes() const { return mediaTypes_; }
    void setMediaTypes(std::vector<std::string> types) { mediaTypes_ = std::move(types); }
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool a) { allowsEditing_ = a; }
    ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle s) { presentationStyle_ = s; }
    void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> d) { delegate_ = std::move(d); }

    // Camera movie capture.
    bool startVideoCapture();
    void stopVideoCapture();
    bool isCapturingVideo() const { return capturing_; }

    // --- The user. False (and nothing reported) when the picker does not offer
    // that media type.
    bool pickImage(std::shared_ptr<ui::Image> image);
    bool pickMovie(const fnd::URL& movieFile);
    void cancel();

private:
    bool offers(const char* type) const;

    ImagePickerControllerSourceType sourceType_ = ImagePickerControllerSourceType::PhotoLibrary;
    std::vector<std::string> mediaTypes_{kUTTypeImage};
    bool allowsEditing_ = false;
    bool capturing_ = false;
    ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
};

}  // namespace media
