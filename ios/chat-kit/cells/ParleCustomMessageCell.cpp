/*
 * Gives animated-picture rows a per-side reuse identifier, distinct from the six kind identifiers
 * of ordinary rows.
 */
#include "chat-kit/cells/ParleCustomMessageCell.h"

#include "chat-kit/models/IMessageModel.h"

namespace dravo {

std::string ParleCustomMessageCell::cellIdentifierWithModel(const IMessageModel& model) {
    return model.isSender() ? "ParleMessageCellSendGif" : "ParleMessageCellRecvGif";
}

}  // namespace dravo
