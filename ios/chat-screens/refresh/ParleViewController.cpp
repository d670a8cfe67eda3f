/*
 * On load, puts a tap recogniser on the view that ends editing when a tap finishes;
 * setEndEditingWhenTap adds or removes that same recogniser.
 */
#include "chat-screens/refresh/ParleViewController.h"

#include "ui/BarItem.h"
#include "ui/GestureRecognizer.h"

namespace dravo {

void ParleViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    tapRecognizer_ = std::make_shared<ui::TapGestureRecognizer>();
    tapRecognizer_->addTarget(sharedSelf<ParleViewController>(), &ParleViewController::tapViewAction);
    view()->addGestureRecognizer(tapRecognizer_);
    // Stored directly: the recogniser is already on the view.
    endEditingWhenTap_ = true;
}

void ParleViewController::setEndEditingWhenTap(bool endEditing) {
    if (endEditing == endEditingWhenTap_) return;
    endEditingWhenTap_ = endEditing;
    // Before load there is no recogniser, so only the flag changes; viewDidLoad then adds the
    // recogniser and sets the flag true, whatever was asked.
    if (!tapRecognizer_) return;
    if (endEditing) view()->addGestureRecognizer(tapRecognizer_);
    else view()->removeGestureRecognizer(tapRecognizer_.get());
}

void ParleViewController::tapViewAction(ui::GestureRecognizer& recognizer) {
    // Only a finished tap ends editing; a cancelled or failed one does nothing.
    if (recognizer.state() == ui::GestureRecognizerState::Ended) view()->endEditing(true);
}

}  // namespace dravo
