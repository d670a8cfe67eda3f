#pragma once
// Factories for the app's own screens: each makes a control, label, image
// view, plain view or bar button item, sets it up, adds it to the given view
// (nothing is added for a null view) and returns it. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "ui/BarItem.h"
#include "ui/Button.h"
#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace dravo {

class LoginModel;

class ETUIUtil {
public:
    // What a button sends on touch-up-inside: a target and its action. Built
    // from an object and one of its member functions (held weakly: nothing is
    // sent once the object is gone), or from any action. An empty one sends
    // nothing and adds no target.
    struct TargetAction {
        const void* target = nullptr;
        ui::Control::Action action;

        TargetAction() = default;
        TargetAction(std::nullptr_t) {}
        TargetAction(const void* t, ui::Control::Action a) : target(t), action(std::move(a)) {}
        template <class T, class Fn, class = std::enable_if_t<std::is_member_function_pointer_v<Fn>>>
        TargetAction(const std::shared_ptr<T>& object, Fn method) : target(object.get()) {
            if (!object || !method) return;
            std::weak_ptr<T> weak = object;
            action = [weak, method](ui::Control& sender) {
                if (auto t = weak.lock()) {
                    if constexpr (std::is_invocable_v<Fn, T*, ui::Control&>) ((*t).*method)(sender);
                    else ((*t).*method)();
                }
            };
        }
        explicit operator bool() const { return static_cast<bool>(action); }
    };

    // A custom button with the title and title colour for the normal and the
    // highlighted state, the title in the system font of size 14.
    static std::shared_ptr<ui::Button> drawButtonInView(const std::shared_ptr<ui::View>& view, const ui::Rect& frame,
                                                        const std::optional<std::string>& title,
                                                        const ui::Color& titleColor, TargetAction target);
    // A custom button with the named image for the normal state (none for
    // nothing or a name without an image).
    static std::shared_ptr<ui::Button> drawButtonInView(const std::shared_ptr<ui::View>& view, const ui::Rect& frame,
                                                        const std::optional<std::string>& iconName,
                                                        TargetAction target);
    static std::shared_ptr<ui::Button> drawButtonInView(const std::shared_ptr<ui::View>& view, const ui::Rect& frame,
                                                        const std::optional<std::string>& iconName,
                                                        TargetAction target, long tag);

    static std::shared_ptr<ui::ImageView> drawCustomImgViewInView(const std::shared_ptr<ui::View>& view,
                                                                  const ui::Rect& frame,
                                                                  const std::optional<std::string>& imgName);
    static std::shared_ptr<ui::ImageView> drawCustomImgViewInView(const std::shared_ptr<ui::View>& view,
                                                                  const ui::Rect& frame,
                                                                  const std::optional<std::string>& imgName, long tag);

    // A left-aligned label with a clear background, the font and the text.
    static std::shared_ptr<ui::Label> drawLabelInView(const std::shared_ptr<ui::View>& view, const ui::Rect& frame,
                                                      const ui::Font& font, const std::optional<std::string>& text);
    static std::shared_ptr<ui::Label> drawLabelInView(const std::shared_ptr<ui::View>& view, const ui::Rect& frame,
                                                      const ui::Font& font, const std::optional<std::string>& text,
                                                      long tag);
    static std::shared_ptr<ui::Label> drawLabelInView(const std::shared_ptr<ui::View>& view, const ui::Rect& frame,
                                                      const ui::Font& font, const std::optional<std::string>& text,
                                                      const ui::Color& color);
    // A left-aligned grey label. Multi-line: as many lines as the text needs,
    // the height measured for the frame's width; otherwise the frame as given.
    static std::shared_ptr<ui::Label> drawLabelInViewIsMutiLine(const std::shared_ptr<ui::View>& view,
                                                                const ui::Rect& frame, const ui::Font& font,
                                                                const std::optional<std::string>& text,
                                                                bool isMutiLine);

    // A plain view, not added anywhere.
    static std::shared_ptr<ui::View> drawViewWithFrame(const ui::Rect& frame, const ui::Color& backgroundColor);

    // A custom button with a clear background: the title and its colour for the
    // normal state, the images as normal and highlighted backgrounds.
    static std::shared_ptr<ui::Button> createButtonWithText(const std::optional<std::string>& text,
                                                            std::shared_ptr<ui::Image> bgImageNormal,
                                                            std::shared_ptr<ui::Image> bgImageSelect,
                                                            const ui::Color& textColor, TargetAction target,
                                                            const ui::Rect& frame);
    // White text on "navi_item_bg.png" / "navi_item_select.png".
    static std::shared_ptr<ui::Button> createDefaultButtonWithText(const std::optional<std::string>& text,
                                                                   TargetAction target, const ui::Rect& frame);
    // As above, sized to the text: (0, 0, text width + 20, 30).
    static std::shared_ptr<ui::Button> createDefaultButtonWithText(const std::optional<std::string>& text,
                                                                   TargetAction target);
    static std::shared_ptr<ui::BarButtonItem> createBarButtonItemWithText(const std::optional<std::string>& text,
                                                                          TargetAction target);
    // With the named images as backgrounds instead.
    static std::shared_ptr<ui::BarButtonItem> createBarButtonItemWithText(const std::optional<std::string>& text,
                                                                          TargetAction target,
                                                                          const std::string& bgImg,
                                                                          const std::string& highlightedBgImg);
    // The default button 5 pt wider, on the back-arrow background "navi_back.png".
    static std::shared_ptr<ui::BarButtonItem> createArrowBarButtonItemWithText(const std::optional<std::string>& text,
                                                                               TargetAction target);
    static std::shared_ptr<ui::BarButtonItem> createArrowBarButtonItemWithText(const std::optional<std::string>& text,
                                                                               TargetAction target,
                                                                               const std::string& bgImg,
                                                                               const std::string& highlightedBgImg);
    // A button the size of the image, with the two images for normal and highlighted.
    static std::shared_ptr<ui::Button> createDefaultButtonWithImage(std::shared_ptr<ui::Image> image,
                                                                    std::shared_ptr<ui::Image> highLightedImage,
                                                                    TargetAction target);
    // The same with the fixed frame (0, 0, 24, 14).
    static std::shared_ptr<ui::Button> createOverSeaDefaultButtonWithImage(std::shared_ptr<ui::Image> image,
                                                                           std::shared_ptr<ui::Image> highLightedImage,
                                                                           TargetAction target);
    static std::shared_ptr<ui::BarButtonItem> createBarButtonWithImage(std::shared_ptr<ui::Image> image,
                                                                       std::shared_ptr<ui::Image> highLightedImage,
                                                                       TargetAction target);
    static std::shared_ptr<ui::BarButtonItem> createOverSeaBarButtonWithImage(std::shared_ptr<ui::Image> image,
                                                                              std::shared_ptr<ui::Image> highLightedImage,
                                                                              TargetAction target);

    // The bounding size of the text in the font within `size`: wrapped, with
    // font leading, the last visible line truncated.
    static ui::Size text(const std::string& text, ui::Size size, const ui::Font& font);

    // ---- The signed-in user, kept under "loginUser" in the standard user
    // defaults (ETUIUtilLogin.cpp). Every read unarchives afresh: changing the
    // model returned changes nothing stored until it is set again. Stored data
    // that does not read back as a model counts as signed out.
    static void setLoginModel(const std::shared_ptr<LoginModel>& model);  // null: as removeLoginModel
    static std::shared_ptr<LoginModel> getLoginModel();                   // null when signed out
    static bool isOrLogin();
    static void removeLoginModel();
};

}  // namespace dravo
