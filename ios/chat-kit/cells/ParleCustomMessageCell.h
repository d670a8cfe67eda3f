#pragma once
// The row of a big emotion: an animated picture in a small bubble without the
// bubble picture, with the avatar and name of any other row.
#include <optional>
#include <string>

#include "chat-kit/cells/ParleBaseMessageCell.h"

namespace dravo {

class ParleCustomMessageCell : public ParleBaseMessageCell {
public:
    UI_CLASS("ParleCustomMessageCell", ParleBaseMessageCell)
    using ParleBaseMessageCell::ParleBaseMessageCell;

    // "ParleMessageCellSendGif" or "ParleMessageCellRecvGif".
    static std::optional<std::string> cellIdentifierWithModel(const IMessageModel& model);
    // Always 100.
    static double cellHeightWithModel(IMessageModel& model);

    std::optional<bool> isCustomBubbleView(const std::shared_ptr<IMessageModel>& model) override;
    void setCustomBubbleView(const std::shared_ptr<IMessageModel>& model) override;
    void setCustomModel(const std::shared_ptr<IMessageModel>& model) override;
    void updateCustomBubbleViewMargin(ui::EdgeInsets margin, const std::shared_ptr<IMessageModel>& model) override;
};

}  // namespace dravo
