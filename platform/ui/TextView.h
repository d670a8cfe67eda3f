#pragma once
// Multi-line text views (UITextView): plain or attributed text (with inline
// image attachments), a font, a selected range, scrolling content, and a
// delegate asked before editing begins and before each change.
//
// Measurement: sizeThatFits(width) lays the text out with TextMetrics in the
// width less the container insets and the line fragment padding, and adds the
// insets; an empty view measures one line of its font. The content size
// follows the text.
//
// The user (the harness) types with insertText() — including "\n" for the
// return key — and deleteBackward(): each goes through shouldChangeTextInRange,
// then textViewDidChange and the text-did-change notification, and keeps the
// cursor in view. Changes made from code (setText, replaceCharactersInRange) tell
// no one, as on the phone.
#include <memory>
#include <optional>
#include <string>

#include "foundation/Range.h"
#include "ui/AttributedString.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"

namespace ui {

class TextView;

inline constexpr const char* TextViewTextDidBeginEditingNotification = "UITextViewTextDidBeginEditingNotification";
inline constexpr const char* TextViewTextDidEndEditingNotification = "UITextViewTextDidEndEditingNotification";
inline constexpr const char* TextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";

class TextViewDelegate : public virtual ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    // range: UTF-16 units of the current text.
    virtual bool shouldChangeTextInRange(TextView&, fnd::Range range, const std::string& replacement) {
        (void)range; (void)replacement;
        return true;
    }
    virtual void textViewDidChange(TextView&) {}
    virtual void textViewDidChangeSelection(TextView&) {}
};

struct TextContainer {
    double lineFragmentPadding = 5;
    long maximumNumberOfLines = 0;
};

class TextView : public ScrollView {
public:
    UI_CLASS("UITextView", ScrollView)

    TextView();
    explicit TextView(const Rect& frame);

    std::string text() const { return storage_.string(); }
    // The four setters are virtual so that a subclass showing something for
    // the text (a placeholder) follows every way of setting it.
    virtual void setText(const std::string& text);
    // The text with its styles; plain text carries the view's font and colour.
    const AttributedString& attributedText() const { return storage_; }
    virtual void setAttributedText(const AttributedString& text);
    // Replaces part of the text from code (the text storage): no delegate, no notification.
    void replaceCharactersInRange(fnd::Range range, const AttributedString& with);

    Font font() const { return font_; }
    // Applies to the whole text, as on the phone.
    virtual void setFont(const Font& f);
    Color textColor() const { return textColor_; }
    void setTextColor(const Color& c);
    TextAlignment textAlignment() const { return alignment_; }
    virtual void setTextAlignment(TextAlignment a) { alignment_ = a; setNeedsDisplay(); }
    bool isEditable() const { return editable_; }
    void setEditable(bool e);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool s) { selectable_ = s; }
    EdgeInsets textContainerInset() const { return textContainerInset_; }
    void setTextContainerInset(const EdgeInsets& in) { textContainerInset_ = in; updateContentSize(); }
    TextContainer& textContainer() { return textContainer_; }
    const TextContainer& textContainer() const { return textContainer_; }

    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType t) { returnKeyType_ = t; }
    long keyboardType() const { return keyboardType_; }
    void setKeyboardType(long k) { keyboardType_ = k; }
    KeyboardAppearance keyboardAppearance() const { return keyboardAppearance_; }
    void setKeyboardAppearance(KeyboardAppearance a) { keyboardAppearance_ = a; }
    bool enablesReturnKeyAutomatically() const { return enablesReturnKeyAutomatically_; }
    void setEnablesReturnKeyAutomatically(bool e) { enablesReturnKeyAutomatically_ = e; }
    bool isReturnKeyEnabled() const { return !enablesReturnKeyAutomatically_ || !storage_.empty(); }

    // The cursor or selection in UTF-16 units, held within the text.
    fnd::Range selectedRange() const { return selectedRange_; }
    void setSelectedRange(fnd::Range r);

    std::shared_ptr<TextViewDelegate> textViewDelegate() const { return delegate_.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(std::weak_ptr<TextViewDelegate> d);

    bool isEditing() const { return editing_; }
    bool canBecomeFirstResponder() const override { return editable_ || selectable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool showsKeyboard() const override { return editable_; }

    // --- The user's keyboard (see above). False when the view is not editing,
    // the key is off or the delegate refused.
    bool insertText(const std::string& text);
    bool deleteBackward();
    // Scrolls so that the end of the range shows.
    void scrollRangeToVisible(fnd::Range range);

    Size sizeThatFits(Size size) const override;
    // The text's lines as laid out in the view's width.
    TextLayout textLayout() const;

protected:
    void boundsSizeDidChange(Size oldSize) override;

private:
    bool userReplace(fnd::Range range, const std::string& with);
    void updateContentSize();
    TextLayout layoutIn(double width, const AttributedString& text) const;

    AttributedString storage_;
    Font font_ = Font::systemFontOfSize(12);
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Natural;
    bool editable_ = true, selectable_ = true, editing_ = false;
    EdgeInsets textContainerInset_{8, 0, 8, 0};
    TextContainer textContainer_;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    long keyboardType_ = 0;
    KeyboardAppearance keyboardAppearance_ = KeyboardAppearance::Default;
    bool enablesReturnKeyAutomatically_ = false;
    fnd::Range selectedRange_;
    std::weak_ptr<TextViewDelegate> delegate_;
};

}  // namespace ui
