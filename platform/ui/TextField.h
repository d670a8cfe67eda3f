#pragma once
// A single-line text field (UITextField), as far as alerts with text input
// need it: text, placeholder, secure entry, first responder. Typing, the
// keyboard and the delegate come with the text-input part of the toolkit.
#include <string>

#include "ui/Control.h"
#include "ui/Font.h"

namespace ui {

class TextField : public Control {
public:
    UI_CLASS("UITextField", Control)
    using Control::Control;

    const std::string& text() const { return text_; }
    void setText(const std::string& t) { text_ = t; }
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& p) { placeholder_ = p; }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool s) { secure_ = s; }
    Font font() const { return font_; }
    void setFont(const Font& f) { font_ = f; }
    Color textColor() const { return textColor_; }
    void setTextColor(const Color& c) { textColor_ = c; }
    long keyboardType() const { return keyboardType_; }
    void setKeyboardType(long k) { keyboardType_ = k; }

    bool canBecomeFirstResponder() const override { return isEnabled(); }

private:
    std::string text_, placeholder_;
    bool secure_ = false;
    Font font_ = Font::systemFontOfSize(17);
    Color textColor_ = Color::blackColor();
    long keyboardType_ = 0;
};

}  // namespace ui
