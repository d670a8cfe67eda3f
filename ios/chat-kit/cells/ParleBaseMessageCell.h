#pragma once
// A message row with the sender's avatar and name beside the bubble.
#include <memory>
#include <string>

#include "chat-kit/cells/ParleMessageCell.h"

namespace dravo {

class ParleBaseMessageCell : public ParleMessageCell {
public:
    UI_CLASS("ParleBaseMessageCell", ParleMessageCell)
    static constexpr double kAvatarSize = 30;
    static constexpr double kMessageNameHeight = 15;

    using ParleMessageCell::ParleMessageCell;

    // Room for the avatar, or for the name above the bubble, whichever is taller.
    static double cellHeightWithModel(IMessageModel& model);
};

}  // namespace dravo
