/*
 * Makes a tap in a controller's view end editing only while the keyboard is up. Each setup creates
 * one tap recogniser that is added on the keyboard's will-show notification and removed on
 * will-hide. The controller is held weakly throughout, so the observers and the recogniser's
 * action do nothing once it is gone.
 */
#include "chat-screens/categories/DismissKeyboard.h"

#include <functional>

#include "foundation/Dispatch.h"
#include "foundation/NotificationCenter.h"
#include "ui/GestureRecognizer.h"
#include "ui/Keyboard.h"
#include "ui/View.h"
#include "ui/ViewController.h"

namespace dravo::DismissKeyboard {

namespace {

// Runs on the main queue: at once when posted there, as the keyboard's own
// notifications are, so the recogniser is in place before the keyboard moves.
void onMainQueue(std::function<void()> task) {
    if (fnd::dispatch::isMainThread()) {
        task();
    } else {
        fnd::dispatch::mainQueue().async(std::move(task));
    }
}

}  // namespace

void setupForDismissKeyboard(const std::shared_ptr<ui::ViewController>& controller) {
    if (!controller) return;
    std::weak_ptr<ui::ViewController> weak = controller;
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->addTarget(controller.get(), [weak](ui::GestureRecognizer& recognizer) {
        if (auto self = weak.lock()) tapAnywhereToDismissKeyboard(*self, recognizer);
    });
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The observers' closures own the recogniser, and the same one is added on each show and taken
    // off on each hide.
    center.addObserver(weak, ui::KeyboardWillShowNotification, nullptr, [weak, tap](const fnd::Notification&) {
        onMainQueue([weak, tap] {
            if (auto self = weak.lock()) self->view()->addGestureRecognizer(tap);
        });
    });
    center.addObserver(weak, ui::KeyboardWillHideNotification, nullptr, [weak, tap](const fnd::Notification&) {
        onMainQueue([weak, tap] {
            if (auto self = weak.lock()) self->view()->removeGestureRecognizer(tap.get());
        });
    });
}

void tapAnywhereToDismissKeyboard(ui::ViewController& controller, ui::GestureRecognizer&) {
    // Ends editing across the controller's view, forced by passing true.
    controller.view()->endEditing(true);
}

}  // namespace dravo::DismissKeyboard
