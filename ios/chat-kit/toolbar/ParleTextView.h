#pragma once
// The input toolbar's text field: the platform's text view with a placeholder
// drawn while it is empty, the kit's defaults (system font 16, black on
// white), and line estimates from a fixed number of characters per line.
#include <string>

#include "foundation/NotificationCenter.h"
#include "ui/Color.h"
#include "ui/TextView.h"

namespace dravo {

class ParleTextView : public ui::TextView {
public:
    UI_CLASS("ParleTextView", ui::TextView)

    explicit ParleTextView(const ui::Rect& frame);

    const std::string& placeHolder() const { return placeHolder_; }
    // A text longer than a line is cut to a line less eight characters, trimmed
    // and ended with "...". Setting the same text again does nothing.
    void setPlaceHolder(const std::string& placeHolder);
    ui::Color placeHolderTextColor() const { return placeHolderTextColor_; }
    void setPlaceHolderTextColor(const ui::Color& color);

    long numberOfLinesOfText() const;
    // 33 on a phone, 109 on anything else.
    static long maxCharactersPerLine();
    // Characters (UTF-16 units) / maxCharactersPerLine + 1.
    static long numberOfLinesForMessage(const std::string& text);

    // Each setter redraws, so the placeholder shows or hides at once.
    void setText(const std::string& text) override;
    void setAttributedText(const ui::AttributedString& text) override;
    void setFont(const ui::Font& font) override;
    void setTextAlignment(ui::TextAlignment alignment) override;

    void didReceiveTextDidChangeNotification(const fnd::Notification& notification);
    void drawRect(const ui::Rect& rect) override;

private:
    std::string placeHolder_;
    ui::Color placeHolderTextColor_ = ui::Color::lightGrayColor();
    fnd::ObserverSet observers_;
};

}  // namespace dravo
