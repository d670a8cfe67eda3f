#pragma once
// A table row that shows one message model. Each row class also answers, as
// static members, cellIdentifierWithModel (its reuse identifier for a model)
// and cellHeightWithModel (its height for a model).
#include <memory>

namespace dravo {

class IMessageModel;

class IModelCell {
public:
    virtual ~IModelCell() = default;
    virtual std::shared_ptr<IMessageModel> model() const = 0;
    virtual void setModel(std::shared_ptr<IMessageModel> model) = 0;
};

}  // namespace dravo
