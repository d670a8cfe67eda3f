#pragma once
// Single-line text fields (UITextField): text, placeholder, font, a left view
// shown by its mode, the return key, and a delegate asked before editing
// begins, before each change and when the return key is pressed.
//
// The user (the harness) types with insertText() and deleteBackward(), which go
// through the delegate's shouldChangeCharactersInRange and then send
// EditingChanged and the text-did-change notification; text set from code does
// neither. returnKey() is the keyboard's return key.
#include <memory>
#include <optional>
#include <string>

#include "foundation/Range.h"
#include "ui/Control.h"
#include "ui/Font.h"
#include "ui/Label.h"

namespace ui {

class TextField;

inline constexpr const char* TextFieldTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* TextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";
inline constexpr const char* TextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";

enum class TextFieldViewMode { Never = 0, WhileEditing = 1, UnlessEditing = 2, Always = 3 };
enum class TextBorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
enum class ReturnKeyType { Default = 0, Go = 1, Google = 2, Join = 3, Next = 4, Route = 5, Search = 6, Send = 7, Yahoo = 8, Done = 9, EmergencyCall = 10 };
enum class KeyboardAppearance { Default = 0, Dark = 1, Light = 2 };

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // range: UTF-16 units of the current text.
    virtual bool shouldChangeCharactersInRange(TextField&, fnd::Range range, const std::string& replacement) {
        (void)range; (void)replacement;
        return true;
    }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

class TextField : public Control {
public:
    UI_CLASS("UITextField", Control)
    using Control::Control;

    const std::string& text() const { return text_; }
    void setText(const std::string& t);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& p) { placeholder_ = p; setNeedsDisplay(); }
    // A styled placeholder; its text becomes the placeholder.
    const std::optional<AttributedString>& attributedPlaceholder() const { return attributedPlaceholder_; }
    void setAttributedPlaceholder(std::optional<AttributedString> p);
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool s) { secure_ = s; }
    Font font() const { return font_; }
    void setFont(const Font& f) { font_ = f; setNeedsDisplay(); }
    Color textColor() const { return textColor_; }
    void setTextColor(const Color& c) { textColor_ = c; setNeedsDisplay(); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; setNeedsDisplay(); }
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle s) { borderStyle_ = s; }
    long keyboardType() const { return keyboardType_; }
    void setKeyboardType(long k) { keyboardType_ = k; }
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType t) { returnKeyType_ = t; }
    KeyboardAppearance keyboardAppearance() const { return keyboardAppearance_; }
    void setKeyboardAppearance(KeyboardAppearance a) { keyboardAppearance_ = a; }
    // The return key is off while the text is empty.
    bool enablesReturnKeyAutomatically() const { return enablesReturnKeyAutomatically_; }
    void setEnablesReturnKeyAutomatically(bool e) { enablesReturnKeyAutomatically_ = e; }
    TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(TextFieldViewMode m) { clearButtonMode_ = m; }

    std::shared_ptr<View> leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> v);
    TextFieldViewMode leftViewMode() const { return leftViewMode_; }
    void setLeftViewMode(TextFieldViewMode m) { leftViewMode_ = m; setNeedsLayout(); }
    // Whether the left view shows now, by its mode and the editing state.
    bool isLeftViewShown() const;
    // The left view at the left edge, centred vertically.
    Rect leftViewRect() const;
    // Where the text goes: the bounds without the left view (and a small border inset).
    Rect textRect() const;

    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }

    bool isEditing() const { return editing_; }
    // The cursor or selection, in UTF-16 units; text set from code puts the cursor at the end.
    fnd::Range selectedRange() const { return selectedRange_; }
    void setSelectedRange(fnd::Range r);

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool showsKeyboard() const override { return true; }

    // --- The user's keyboard. False when the field is not editing or the
    // delegate refused. insertText replaces the selection.
    bool insertText(const std::string& text);
    bool deleteBackward();
    // The return key: asks textFieldShouldReturn and sends EditingDidEndOnExit
    // (which resigns nothing by itself). False when the key is off.
    bool returnKey();
    bool isReturnKeyEnabled() const { return !enablesReturnKeyAutomatically_ || !text_.empty(); }

    void layoutSubviews() override;

private:
    bool replace(fnd::Range range, const std::string& with);

    std::string text_, placeholder_;
    std::optional<AttributedString> attributedPlaceholder_;
    bool secure_ = false;
    Font font_ = Font::systemFontOfSize(17);
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Natural;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    long keyboardType_ = 0;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    KeyboardAppearance keyboardAppearance_ = KeyboardAppearance::Default;
    bool enablesReturnKeyAutomatically_ = false;
    TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
    std::shared_ptr<View> leftView_;
    TextFieldViewMode leftViewMode_ = TextFieldViewMode::Never;
    std::weak_ptr<TextFieldDelegate> delegate_;
    bool editing_ = false;
    fnd::Range selectedRange_;
};

}  // namespace ui
