#pragma once
// The base of the app's table cells: a delegate of no fixed type that the cell
// does not keep alive (the screen that makes the cells), and a content setter
// each cell fills in for the record of its row.
#include <memory>
#include <mutex>

#include "foundation/Object.h"
#include "foundation/Value.h"
#include "ui/TableViewCell.h"

namespace dravo {

class BaseCell : public ui::TableViewCell {
public:
    UI_CLASS("BaseCell", ui::TableViewCell)
    using ui::TableViewCell::TableViewCell;

    // Shows the record (a model object or a dictionary). The base shows nothing.
    virtual void setContent(const fnd::Value& content) { (void)content; }

    std::shared_ptr<fnd::Object> delegate() const;
    void setDelegate(std::weak_ptr<fnd::Object> delegate);

private:
    mutable std::mutex delegateLock_;
    std::weak_ptr<fnd::Object> delegate_;
};

}  // namespace dravo
