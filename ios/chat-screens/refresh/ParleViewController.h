#pragma once
// A small base screen that ends text editing when the user taps its view
// (the location screen builds on it).
#include <memory>
#include <vector>

#include "ui/ViewController.h"

namespace ui {
class BarButtonItem;
class GestureRecognizer;
class TapGestureRecognizer;
}  // namespace ui

namespace dravo {

class ParleViewController : public ui::ViewController {
public:
    UI_CLASS("ParleViewController", ui::ViewController)

    void viewDidLoad() override;

    const std::vector<std::shared_ptr<ui::BarButtonItem>>& rightItems() const { return rightItems_; }
    void setRightItems(std::vector<std::shared_ptr<ui::BarButtonItem>> items) { rightItems_ = std::move(items); }
    bool endEditingWhenTap() const { return endEditingWhenTap_; }
    // Adds the tap recogniser to the view (YES) or takes it off (NO); the same value again does nothing.
    void setEndEditingWhenTap(bool endEditing);
    std::shared_ptr<ui::TapGestureRecognizer> tapRecognizer() const { return tapRecognizer_; }
    void setTapRecognizer(std::shared_ptr<ui::TapGestureRecognizer> r) { tapRecognizer_ = std::move(r); }

    void tapViewAction(ui::GestureRecognizer& recognizer);

private:
    std::vector<std::shared_ptr<ui::BarButtonItem>> rightItems_;
    bool endEditingWhenTap_ = false;
    std::shared_ptr<ui::TapGestureRecognizer> tapRecognizer_;
};

}  // namespace dravo
