#pragma once
// A message row of the chat table, for one kind of message (text, image,
// video, location, voice, file) and one side (own or received), reused only
// for rows of the same reuse identifier.
//
// This is the part of the cell the conversation screen relies on: the model,
// the delegate, the reuse identifiers and the row height with the kit's
// default sizes. The bubbles and their look grow on it.
#include <memory>
#include <optional>
#include <string>

#include "ui/TableViewCell.h"

namespace dravo {

class IMessageModel;
class ParleMessageCell;

// Taps on a message row; every method optional.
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

class ParleMessageCell : public ui::TableViewCell {
public:
    UI_CLASS("ParleMessageCell", ui::TableViewCell)

    // initWithStyle:reuseIdentifier:model:
    ParleMessageCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier,
                     const std::shared_ptr<IMessageModel>& model);

    std::shared_ptr<IMessageModel> model() const { return model_; }
    virtual void setModel(const std::shared_ptr<IMessageModel>& model) { model_ = model; }
    std::shared_ptr<ParleMessageCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ParleMessageCellDelegate> d) { delegate_ = std::move(d); }

    // By side and body kind ("ParleMessageCellSendText", ...); nothing for another kind.
    static std::optional<std::string> cellIdentifierWithModel(const IMessageModel& model);
    // The bubble's row height, cached in the model once measured.
    static double cellHeightWithModel(IMessageModel& model);

private:
    std::shared_ptr<IMessageModel> model_;
    std::weak_ptr<ParleMessageCellDelegate> delegate_;
};

}  // namespace dravo
