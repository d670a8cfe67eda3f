#pragma once
// A demo screen: one button whose tap goes through a callback that turns the
// button yellow. Reached only from the home screen's test action.
#include <functional>
#include <memory>

#include "ui/Button.h"
#include "ui/ViewController.h"

namespace dravo {

class BlockController : public ui::ViewController {
public:
    UI_CLASS("BlockController", ui::ViewController)

    void viewDidLoad() override;
    void didReceiveMemoryWarning() override { ui::ViewController::didReceiveMemoryWarning(); }

    // Takes a block and does nothing with it.
    void chargeMyIphone(const std::function<void()>& block);
    void gotoBlockClick();

    std::shared_ptr<ui::Button> gotoBlock() const { return gotoBlock_; }
    void setGotoBlock(std::shared_ptr<ui::Button> b) { gotoBlock_ = std::move(b); }

private:
    std::shared_ptr<ui::Button> gotoBlock_;
};

}  // namespace dravo
