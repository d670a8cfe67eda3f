#pragma once
// A chat row that may draw a bubble of its own for some models. A row that
// does not answer isCustomBubbleView draws the bubble of the message's kind;
// the other methods are asked only of a row that answered YES.
#include <memory>
#include <optional>

#include "chat-kit/cells/IModelCell.h"
#include "ui/Geometry.h"

namespace dravo {

class IModelChatCell : public IModelCell {
public:
    virtual std::optional<bool> isCustomBubbleView(const std::shared_ptr<IMessageModel>& model) {
        (void)model;
        return std::nullopt;
    }
    virtual void setCustomBubbleView(const std::shared_ptr<IMessageModel>& model) { (void)model; }
    virtual void setCustomModel(const std::shared_ptr<IMessageModel>& model) { (void)model; }
    virtual void updateCustomBubbleViewMargin(ui::EdgeInsets margin, const std::shared_ptr<IMessageModel>& model) {
        (void)margin;
        (void)model;
    }
};

}  // namespace dravo
