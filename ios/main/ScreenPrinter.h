#pragma once
// The app's text console: prints what a person in front of the phone would
// see. Each check compares the screen with what was printed last and prints
// only what changed: a HUD's text as it appears, the top screen (its title,
// then its visible labels, buttons, fields and named pictures in screen order;
// not what a list clips away or a header, bar or panel drawn over it hides)
// when it or its content changed, each alert as it is shown, the edit menu's
// items each time it opens, and what the pasteboard holds each time it changes.
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ui/BarItem.h"
#include "ui/ImageView.h"
#include "ui/View.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace dravo::console {

// One screen as text: the title line, then one line per visible item.
std::vector<std::string> describeScreen(const std::shared_ptr<ui::ViewController>& controller);
// The title a person sees for a screen: its own title, its navigation item's,
// its tab's, or failing all of them its class name.
std::string screenTitle(ui::ViewController& controller);

// The title bar's buttons over a screen, left ones first, while its
// navigation controller shows the bar (the bar is that controller's view, not
// the screen's), each with the title it shows: its own, or that of the
// button it holds; items without a title are left out.
std::vector<std::pair<std::string, std::shared_ptr<ui::BarButtonItem>>> titleBarButtons(ui::ViewController& controller);

// The name a person would give a picture: the image's own name, else the last
// part of the address it was downloaded from; empty for none and for stretched
// backgrounds.
std::string pictureName(ui::ImageView& view);

// The system's microphone prompt, as the phone words it: shown as an alert, answered with these buttons.
inline constexpr const char* kMicrophonePrompt = "“Dravo”想访问您的麦克风";
inline constexpr const char* kPromptDeny = "不允许";
inline constexpr const char* kPromptAllow = "好";

// A point of the key window (its coordinates) where a finger reaches the view:
// inside what the screen draws of it, under nothing drawn over it, and where
// the touch lands on the view, a view inside it or one holding it; the middle
// when it is such a point. Nothing when the view shows nowhere so.
std::optional<ui::Point> visiblePoint(const std::shared_ptr<ui::View>& view);

// The key window's layout pass, as the display runs it before each frame: a
// screen that has just come into the window is read, and tapped, as laid out.
void layOutScreen();

class ScreenPrinter {
public:
    explicit ScreenPrinter(std::ostream& out);

    // Prints what changed since the last check (main thread).
    void check();

private:
    void printHuds(const std::shared_ptr<ui::Window>& window);
    void printAlerts();
    void printMenu();
    void printPasteboard();

    std::ostream& out_;
    std::vector<std::string> lastScreen_;
    std::vector<std::pair<std::weak_ptr<ui::View>, std::string>> hudsSeen_;
    std::size_t alertsPrinted_ = 0;
    int promptsPrinted_ = 0;
    long menusPrinted_ = 0;
    long pasteboardSeen_ = 0;  // the pasteboard's change count last printed (or found at the start)
};

}  // namespace dravo::console
