/*
 * Declares a control that stores a title, title colour, image and background image per
 * ControlState in four ordered maps, and owns a title label and an image view. The current*
 * accessors read those maps through the matching *ForState getter with state(), so their answers
 * follow the control's state. stateDidChange is overridden so the button learns of each state
 * change. Setting any of the three insets stores it and calls setNeedsLayout, so layoutSubviews
 * applies it on the next pass.
 */
#pragma once
// Buttons (UIButton): a title, title colour, image and background image per
// state, each falling back to the normal state's; a title label and an image
// view laid out with the title, image and content insets.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ui/Control.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace ui {

// type_ is initialised to Custom; buttonWithType is the declared way to get a button of another
// type.
enum class ButtonType { Custom = 0, System = 1, DetailDisclosure = 2, InfoLight = 3, InfoDark = 4, ContactAdd = 5 };

class Button : public Control {
public:
    UI_CLASS("UIButton", Control)

    Button();
    explicit Button(const Rect& frame);
    static std::shared_ptr<Button> buttonWithType(ButtonType type);
    ButtonType buttonType() const { return type_; }

    void setTitle(const std::optional<std::string>& title, ControlState state);
    std::optional<std::string> titleForState(ControlState state) const;
    void setTitleColor(const std::optional<Color>& color, ControlState state);
    std::optional<Color> titleColorForState(ControlState state) const;
    void setImage(std::shared_ptr<Image> image, ControlState state);
    std::shared_ptr<Image> imageForState(ControlState state) const;
    void setBackgroundImage(std::shared_ptr<Image> image, ControlState state);
    std::shared_ptr<Image> backgroundImageForState(ControlState state) const;

    // For the current state, with the normal state's value as fallback.
    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    // Each current accessor is worked out again on every call from state(); nothing is cached.
    std::optional<Color> currentTitleColor() const { return titleColorForState(state()); }
    std::shared_ptr<Image> currentImage() const { return imageForState(state()); }
    std::shared_ptr<Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

    std::shared_ptr<Label> titleLabel();
    std::shared_ptr<ImageView> imageView();

    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(EdgeInsets i) { contentInsets_ = i; setNeedsLayout(); }
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(EdgeInsets i) { titleInsets_ = i; setNeedsLayout(); }
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(EdgeInsets i) { imageInsets_ = i; setNeedsLayout(); }
    bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
    // Unlike the three inset setters, this one requests no layout.
    void setAdjustsImageWhenHighlighted(bool a) { adjustsImageWhenHighlighted_ = a; }

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;

protected:
    void stateDidChange() override;

private:
    // Templated on the value type, because the four per-state maps below differ only in what they
    // hold.
    template <class T> static std::optional<T> lookup(const std::map<ControlState, T>& m, ControlState s);
    void refreshContent();
    void ensureParts();

    ButtonType type_ = ButtonType::Custom;
    std::map<ControlState, std::string> titles_;
    std::map<ControlState, Color> titleColors_;
    std::map<ControlState, std::shared_ptr<Image>> images_;
    std::map<ControlState, std::shared_ptr<Image>> backgroundImages_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    EdgeInsets contentInsets_, titleInsets_, imageInsets_;
    bool adjustsImageWhenHighlighted_ = true;
    bool partsAdded_ = false;
};

}  // namespace ui
