#pragma once
// A big-emotion row: the animated picture stands in place of the bubble.
#include <memory>
#include <string>

#include "chat-kit/cells/ParleBaseMessageCell.h"

namespace dravo {

class ParleCustomMessageCell : public ParleBaseMessageCell {
public:
    UI_CLASS("ParleCustomMessageCell", ParleBaseMessageCell)

    using ParleBaseMessageCell::ParleBaseMessageCell;

    static std::string cellIdentifierWithModel(const IMessageModel& model);
    static double cellHeightWithModel(const IMessageModel&) { return 100; }
};

}  // namespace dravo
