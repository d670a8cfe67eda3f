#include "chat-kit/cells/ParleMessageCell.h"

#include <algorithm>

#include "chat-kit/models/IMessageModel.h"
#include "ui/Font.h"
#include "ui/TextMetrics.h"

namespace dravo {
namespace {

// The kit's default sizes: the widest bubble, and the bubble's margins
// (top and bottom 8; the side margins 15 and 10, mirrored for the two sides).
constexpr double kBubbleMaxWidth = 200;
constexpr double kSideInsets = (15 + 10 + 10 + 15) / 2.0;
constexpr double kBubbleMarginTop = 8, kBubbleMarginBottom = 8;
constexpr double kTextFontSize = 15, kFileNameFontSize = 13, kFileSizeFontSize = 11;

double wrappedHeight(const std::string& text, double fontSize, double width) {
    return ui::TextMetrics::boundingRect(text, {width, 1e9}, 0, ui::Font::systemFontOfSize(fontSize)).height();
}

}  // namespace

ParleMessageCell::ParleMessageCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier,
                                   const std::shared_ptr<IMessageModel>& model)
    : ui::TableViewCell(style, reuseIdentifier), model_(model) {}

std::optional<std::string> ParleMessageCell::cellIdentifierWithModel(const IMessageModel& model) {
    const char* kind = nullptr;
    switch (model.bodyType()) {
        case 1: kind = "Text"; break;
        case 2: kind = "Image"; break;
        case 3: kind = "Video"; break;
        case 4: kind = "Location"; break;
        case 5: kind = "Voice"; break;
        case 6: kind = "File"; break;
        default: return std::nullopt;
    }
    return std::string(model.isSender() ? "ParleMessageCellSend" : "ParleMessageCellRecv") + kind;
}

double ParleMessageCell::cellHeightWithModel(IMessageModel& model) {
    if (model.cellHeight() > 0) return model.cellHeight();
    const double width = kBubbleMaxWidth - kSideInsets;
    double height = kBubbleMarginTop + 10 + kBubbleMarginBottom;
    switch (model.bodyType()) {
        case 1: height += std::max(wrappedHeight(model.text(), kTextFontSize, width), 20.0) + 10; break;
        case 2:
        case 3: {
            const ui::Size s = model.thumbnailImageSize();
            height += (s.width > s.height && s.width != 0 && s.height != 0) ? s.height * 120 / s.width : 120;
            break;
        }
        case 4: height += 95; break;
        case 5: height += 23; break;
        case 6:
            height += std::max(wrappedHeight(model.fileName(), kFileNameFontSize, width), 20.0) +
                      std::max(wrappedHeight(model.fileSizeDes().value_or(""), kFileSizeFontSize, width), 15.0);
            break;
        default: break;
    }
    height += 10;
    model.setCellHeight(height);
    return height;
}

}  // namespace dravo
