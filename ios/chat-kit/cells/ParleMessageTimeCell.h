#pragma once
// The separator row between groups of messages: one line of text (the time)
// centred in the row, its font and colour from appearance defaults.
#include <memory>
#include <optional>
#include <string>

#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/TableViewCell.h"

namespace dravo {

class ParleMessageTimeCell : public ui::TableViewCell {
public:
    UI_CLASS("ParleMessageTimeCell", ui::TableViewCell)

    // initWithStyle:reuseIdentifier:
    ParleMessageTimeCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    // Registers the defaults (system font 12, grey) when the appearance proxy
    // lacks them; every new cell asks, so a reset registry gets them again.
    static void initialize();
    static std::string cellIdentifier() { return "MessageTimeCell"; }

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_; }

    std::optional<ui::Font> titleLabelFont() const { return titleLabelFont_; }
    void setTitleLabelFont(const ui::Font& font);
    std::optional<ui::Color> titleLabelColor() const { return titleLabelColor_; }
    void setTitleLabelColor(const ui::Color& color);

private:
    std::string title_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::optional<ui::Font> titleLabelFont_;
    std::optional<ui::Color> titleLabelColor_;
};

}  // namespace dravo
