#include "chat-kit/cells/ParleBaseMessageCell.h"

#include <algorithm>

namespace dravo {

double ParleBaseMessageCell::cellHeightWithModel(IMessageModel& model) {
    return std::max(kAvatarSize + 20, kMessageNameHeight + ParleMessageCell::cellHeightWithModel(model) - 10);
}

}  // namespace dravo
