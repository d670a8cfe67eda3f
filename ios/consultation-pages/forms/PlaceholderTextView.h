#pragma once
// The remark box of the contract forms: a text view that shows a grey hint
// while it holds no text. The hint follows the user's edits; a text set from
// code tells no one, so a form that restores a draft hides the hint itself
// (an empty placeholder hides it).
#include <memory>
#include <optional>
#include <string>

#include "foundation/NotificationCenter.h"
#include "ui/Label.h"
#include "ui/TextView.h"

namespace dravo {

class PlaceholderTextView : public ui::TextView, public ui::TextViewDelegate {
public:
    UI_CLASS("PlaceholderTextView", ui::TextView)

    static constexpr unsigned kDefaultPlaceholderColor = 0xC0C0C0;

    // The text view, then awakeFromNib.
    static std::shared_ptr<PlaceholderTextView> initWithFrame(const ui::Rect& frame);
    explicit PlaceholderTextView(const ui::Rect& frame) : ui::TextView(frame) {}

    // Follows its own text changes and makes the hint label.
    void awakeFromNib();
    // Hides the hint label on a text, shows it on none.
    void DidChange(const fnd::Notification& note);

    const std::string& placeholder() const { return placeholder_; }
    // An empty placeholder hides the label; another becomes its text and leaves it as shown or hidden.
    void setPlaceholder(const std::string& placeholder);
    ui::Color placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(const ui::Color& color);
    std::optional<ui::Font> placeholderFont() const { return placeholderFont_; }
    void setPlaceholderFont(const ui::Font& font);

    std::shared_ptr<ui::Label> PlaceholderLabel() const { return placeholderLabel_; }

private:
    std::string placeholder_;
    ui::Color placeholderColor_;
    std::optional<ui::Font> placeholderFont_;
    std::shared_ptr<ui::Label> placeholderLabel_;
    fnd::ObserverSet observers_;
};

}  // namespace dravo
