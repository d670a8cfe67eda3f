#pragma once
// Ends editing on a tap anywhere in a controller's view while the keyboard is
// up: a tap recogniser joins the view when the keyboard will show and leaves it
// when the keyboard will hide, so taps reach the view's controls otherwise.
// Main thread only.
#include <memory>

namespace ui {
class GestureRecognizer;
class ViewController;
}  // namespace ui

namespace dravo::DismissKeyboard {

// Observes the keyboard for the controller's life (the observers hold it weakly).
void setupForDismissKeyboard(const std::shared_ptr<ui::ViewController>& controller);
void tapAnywhereToDismissKeyboard(ui::ViewController& controller, ui::GestureRecognizer& recognizer);

}  // namespace dravo::DismissKeyboard
