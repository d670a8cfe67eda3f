#pragma once
// What the owner of a conversation screen may decide about its rows. Every
// method is optional: the defaults mean "does not answer", and the screen then
// uses the kit's own cells and heights.
#include <memory>
#include <optional>

namespace ui {
class TableView;
class TableViewCell;
}  // namespace ui

namespace dravo {

class IMessageModel;
class ParleMessageViewController;

class ParleMessageViewControllerDelegate {
public:
    virtual ~ParleMessageViewControllerDelegate() = default;
    // The cell of a message row; nothing (also the answer nil) means the kit's cell.
    virtual std::shared_ptr<ui::TableViewCell> cellForMessageModel(ui::TableView& tableView,
                                                                   const std::shared_ptr<IMessageModel>& model) {
        (void)tableView;
        (void)model;
        return nullptr;
    }
    // The height of a message row; nothing or 0 means the kit's height.
    virtual std::optional<double> heightForMessageModel(ParleMessageViewController& screen,
                                                        const std::shared_ptr<IMessageModel>& model,
                                                        double cellWidth) {
        (void)screen;
        (void)model;
        (void)cellWidth;
        return std::nullopt;
    }
};

}  // namespace dravo
