/*
 * Keeps one main screen. Once set, the mode size is returned as it was set, which may be none;
 * otherwise 375 x 667 at scale 2 gives 750 x 1334.
 */
#include "ui/Screen.h"

#include "foundation/Singletons.h"

namespace ui {

Screen& Screen::mainScreen() {
    static fnd::Shared<Screen> instance;
    return instance.get();
}

std::optional<Size> Screen::currentModeSize() const {
    if (modeSet_) return mode_;
    return Size{size_.width * scale_, size_.height * scale_};
}

}  // namespace ui
