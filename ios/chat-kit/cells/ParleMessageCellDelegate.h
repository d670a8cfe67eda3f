#pragma once
// Who hears a message row's taps (the conversation screen). Every method is
// optional: a delegate that does not answer one hears nothing of it.
#include <memory>

namespace dravo {

class IMessageModel;
class ParleMessageCell;

class ParleMessageCellDelegate {
public:
    virtual ~ParleMessageCellDelegate() = default;
    virtual void messageCellSelected(const std::shared_ptr<IMessageModel>& model) { (void)model; }
    virtual void statusButtonSelcted(const std::shared_ptr<IMessageModel>& model, ParleMessageCell& cell) {
        (void)model;
        (void)cell;
    }
    virtual void avatarViewSelcted(const std::shared_ptr<IMessageModel>& model) { (void)model; }
};

}  // namespace dravo
