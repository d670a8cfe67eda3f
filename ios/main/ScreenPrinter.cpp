#include "main/ScreenPrinter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>

#include "common/hud/Wispbox.h"
#include "chat-kit/bubbles/ParleBubbleView.h"
#include "chat-kit/cells/ParleMessageCell.h"
#include "chat-screens/conversation/ParleMessageViewController.h"
#include "chat-screens/location/ParleLocationViewController.h"
#include "foundation/Paths.h"
#include "maps/MapView.h"
#include "media/AudioSession.h"
#include "net/RemoteImageCache.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/BarItem.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/MenuController.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/ViewQuery.h"
#include "ui/WebView.h"
#include "ui/Window.h"

namespace dravo::console {

namespace {

struct Item {
    ui::Rect frame;  // in window coordinates
    std::string line;
};

bool isHud(ui::View& view) { return dynamic_cast<Wispbox*>(&view) != nullptr; }

// What a chat row shows beyond its texts: the picture its message carries (a
// photo, a video's frame) and the mark of a message that did not go out, as
// against the row's avatar and icons.
bool isMessagePicture(ui::View& view) {
    for (auto up = view.superview(); up; up = up->superview()) {
        if (auto* bubble = dynamic_cast<ParleBubbleView*>(up.get()))
            return &view == bubble->imageView().get() || &view == bubble->videoImageView().get();
        if (auto* cell = dynamic_cast<ParleMessageCell*>(up.get()))
            return cell->statusButton() && view.isDescendantOfView(cell->statusButton().get());
    }
    return false;
}

// A view a person can see: shown, not transparent, and inside the window.
bool onScreen(const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::Window>& window) {
    for (auto v = view; v; v = v->superview())
        if (v->isHidden() || v->alpha() < 0.01) return false;
    if (!window) return true;
    const ui::Rect r = view->convertRectToView(view->bounds(), window.get());
    const ui::Rect w = window->bounds();
    return r.origin.x < w.origin.x + w.size.width && r.origin.x + r.size.width > w.origin.x &&
           r.origin.y < w.origin.y + w.size.height && r.origin.y + r.size.height > w.origin.y;
}

// The part of the view the screen draws, in window coordinates: cut to the
// window and to every enclosing view that clips what lies outside it (a list
// shows its rows only inside its own frame); null when nothing of it is left.
ui::Rect drawnPart(const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::Window>& window) {
    ui::Rect part = view->convertRectToView(view->bounds(), window.get()).intersection(window->bounds());
    for (auto up = view->superview(); up && !part.isNull(); up = up->superview())
        if (up->clipsToBounds() || dynamic_cast<ui::ScrollView*>(up.get()))
            part = part.intersection(up->convertRectToView(up->bounds(), window.get()));
    return part.isNull() || part.isEmpty() ? ui::Rect::null() : part;
}

// A view that hides what lies under it: its own colour fills it, unfaded.
bool covers(ui::View& view) {
    const auto colour = view.backgroundColor();
    if (!colour || colour->alpha < 0.99) return false;
    for (ui::View* v = &view; v; v = v->superview().get())
        if (v->alpha() < 0.99) return false;
    return true;
}

// What is drawn later lies on top: a header, a bar or a panel over the rows of
// a list. The covering views among `views` (in the order the window draws
// them), each with its place in that order and the part the screen draws of it.
struct Cover {
    std::size_t order;
    ui::View* view;
    ui::Rect part;
};
std::vector<Cover> coverings(const std::vector<std::shared_ptr<ui::View>>& views,
                             const std::shared_ptr<ui::Window>& window) {
    std::vector<Cover> out;
    if (window)
        for (std::size_t i = 0; i < views.size(); ++i)
            if (covers(*views[i]) && onScreen(views[i], window))
                if (const ui::Rect part = drawnPart(views[i], window); !part.isNull())
                    out.push_back({i, views[i].get(), part});
    return out;
}

// Whether the point `p` of the view drawn `order`-th lies under a covering drawn
// after it, one neither inside it nor holding it.
bool coveredAt(const std::vector<Cover>& coverings, std::size_t order, ui::View& view, ui::Point p) {
    return std::any_of(coverings.begin(), coverings.end(), [&](const Cover& c) {
        return c.order > order && !view.isDescendantOfView(c.view) && !c.view->isDescendantOfView(&view) &&
               c.part.contains(p);
    });
}

// What a voice message's row says beside its length: the dot of one not yet
// played, and the moving speaker of one playing.
std::string voiceMarks(ui::View& label, const std::shared_ptr<ui::Window>& window) {
    for (auto up = label.superview(); up; up = up->superview()) {
        auto* bubble = dynamic_cast<ParleBubbleView*>(up.get());
        if (!bubble) continue;
        if (bubble->voiceDurationLabel().get() != &label) return {};
        std::string marks;
        if (auto dot = bubble->isReadView(); dot && onScreen(dot, window)) marks += " (unplayed)";
        if (auto speaker = bubble->voiceImageView(); speaker && speaker->isAnimating()) marks += " (playing)";
        return marks;
    }
    return {};
}

std::string pinPlace(double latitude, double longitude) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10g, %.10g", latitude, longitude);
    return text;
}

// What a map shows: each pin where it stands, with the location screen's
// address: the one found for it (what "发送" sends), or the one the location
// message opened carries.
std::vector<std::string> mapLines(maps::MapView& map, const std::shared_ptr<ui::ViewController>& controller) {
    std::optional<std::string> address;
    if (auto* location = dynamic_cast<ParleLocationViewController*>(controller.get()); location && location->mapView().get() == &map)
        address = location->addressString();
    std::vector<std::string> lines;
    for (const auto& pin : map.annotations()) {
        if (!pin) continue;
        const auto at = pin->coordinate();
        std::string line = "  (pin) " + pinPlace(at.latitude, at.longitude);
        if (!pin->title().empty()) line += " " + pin->title();
        if (address && !address->empty()) line += " " + *address;
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string fieldLine(const std::string& placeholder, const std::string& text, bool secure) {
    std::string shown = text;
    if (secure) {
        shown.clear();
        for (std::size_t i = 0; i < text.size(); ++i)
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) shown += "•";
    }
    return "  [" + (placeholder.empty() ? std::string("输入框") : placeholder) + "] " + shown;
}

}  // namespace

// What a browser shows in its tab for a page: the text of its <title>,
// spaces run together; "" when it has none.
std::string pageTitle(const std::string& html) {
    auto lower = html;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto open = lower.find("<title");
    const auto start = open == std::string::npos ? open : lower.find('>', open);
    const auto end = start == std::string::npos ? start : lower.find("</title", start);
    if (end == std::string::npos) return {};
    std::string title;
    for (char c : html.substr(start + 1, end - start - 1)) {
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (space && (title.empty() || title.back() == ' ')) continue;
        title += space ? ' ' : c;
    }
    if (!title.empty() && title.back() == ' ') title.pop_back();
    return title;
}

std::string pictureName(ui::ImageView& view) {
    auto image = view.image();
    // A stretched image is a background (a bubble, a bar), not a picture of its own.
    if (!image || image->capInsets() != ui::EdgeInsets{}) return {};
    // A picture is named as its file is, without the folder it was loaded from.
    if (!image->name().empty()) return fnd::paths::lastPathComponent(image->name());
    auto url = net::RemoteImageCache::imageURL(view);
    if (!url) return {};
    const std::string path = url->path();
    return path.substr(path.find_last_of('/') + 1);
}

std::vector<std::pair<std::string, std::shared_ptr<ui::BarButtonItem>>> titleBarButtons(ui::ViewController& controller) {
    std::vector<std::pair<std::string, std::shared_ptr<ui::BarButtonItem>>> shown;
    auto navi = controller.navigationController();
    auto item = controller.navigationItem();
    if (!navi || navi->isNavigationBarHidden() || !item) return shown;
    auto items = item->leftBarButtonItems();
    for (const auto& right : item->rightBarButtonItems()) items.push_back(right);
    for (const auto& button : items) {
        if (!button) continue;
        std::string title = button->title();
        if (auto* custom = dynamic_cast<ui::Button*>(button->customView().get()); custom && title.empty())
            title = custom->currentTitle().value_or("");
        if (!title.empty()) shown.emplace_back(title, button);
    }
    return shown;
}

std::string screenTitle(ui::ViewController& controller) {
    if (!controller.title().empty()) return controller.title();
    if (auto item = controller.navigationItem(); item && !item->title().empty()) return item->title();
    if (auto tab = controller.tabBarItem(); tab && !tab->title().empty()) return tab->title();
    return controller.className();
}

std::vector<std::string> describeScreen(const std::shared_ptr<ui::ViewController>& controller) {
    if (!controller) return {};
    std::vector<std::string> lines{"== " + screenTitle(*controller) + " =="};
    auto root = controller->view();
    auto window = root ? root->window() : nullptr;

    std::vector<Item> items;
    std::vector<ui::View*> huds;
    // A conversation's rows and input bar read as their texts: avatars and keys would only repeat on every row.
    std::vector<std::shared_ptr<ui::View>> chatParts;
    if (auto* chat = dynamic_cast<ParleMessageViewController*>(controller.get()))
        chatParts = {chat->tableView(), chat->chatToolbar()};
    auto views = ui::findViews(root, [](ui::View&) { return true; }, true);
    const auto over = coverings(views, window);
    for (std::size_t order = 0; order < views.size(); ++order) {
        const auto& v = views[order];
        if (isHud(*v)) huds.push_back(v.get());
        if (std::any_of(huds.begin(), huds.end(), [&](ui::View* h) { return v->isDescendantOfView(h); })) continue;
        if (ui::isButtonTitleLabel(*v) || !onScreen(v, window)) continue;
        std::string line;
        if (auto* field = dynamic_cast<ui::TextField*>(v.get()))
            line = fieldLine(field->placeholder(), field->text(), field->isSecureTextEntry());
        else if (dynamic_cast<ui::TextView*>(v.get()))
            line = fieldLine("", ui::displayedText(*v), false);
        else if (auto* button = dynamic_cast<ui::Button*>(v.get())) {
            const std::string title = button->currentTitle().value_or("");
            if (!title.empty()) line = "  <" + title + ">";
        } else if (auto* page = dynamic_cast<ui::WebView*>(v.get())) {
            if (!page->isLoading() && !page->pageContent().empty()) line = "  (page) " + pageTitle(page->pageContent());
        } else if (auto* picture = dynamic_cast<ui::ImageView*>(v.get())) {
            const std::string name = pictureName(*picture);
            const bool chatPart = std::any_of(chatParts.begin(), chatParts.end(), [&](const std::shared_ptr<ui::View>& part) {
                return part && v->isDescendantOfView(part.get());
            });
            if (!name.empty() && (!chatPart || isMessagePicture(*v))) line = "  (picture) " + name;
        } else if (dynamic_cast<ui::Label*>(v.get())) {
            const std::string text = ui::displayedText(*v);
            if (!text.empty()) line = "  " + text + voiceMarks(*v, window);
        } else if (auto* map = dynamic_cast<maps::MapView*>(v.get())) {
            // A pin stands at the middle of what the map shows of its region.
            const ui::Rect part = window ? drawnPart(v, window) : v->frame();
            if (!part.isNull())
                for (auto& pin : mapLines(*map, controller))
                    items.push_back({ui::Rect(part.origin.x, part.midY(), 0, 0), std::move(pin)});
            continue;
        }
        if (line.empty()) continue;
        ui::Rect part;
        if (window) {
            part = drawnPart(v, window);
            if (part.isNull()) continue;
            const ui::Point middle{part.midX(), part.origin.y + part.size.height / 2};
            if (coveredAt(over, order, *v, middle)) continue;
        }
        items.push_back({window ? part : v->frame(), line});
    }
    // The title bar lies over the top of the screen: its left buttons, then its right ones.
    const auto bar = titleBarButtons(*controller);
    const double width = window ? window->bounds().size.width : 320;
    const auto rightItems = controller->navigationItem()->rightBarButtonItems();
    for (const auto& [title, button] : bar) {
        const bool right = std::find(rightItems.begin(), rightItems.end(), button) != rightItems.end();
        items.push_back({ui::Rect(right ? width - 60 : 0, 20, 60, 44), "  <" + title + ">"});
    }
    // Screen order: top to bottom, then left to right; the tree's order breaks ties.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.frame.origin.y != b.frame.origin.y) return a.frame.origin.y < b.frame.origin.y;
        return a.frame.origin.x < b.frame.origin.x;
    });
    for (auto& item : items) lines.push_back(std::move(item.line));
    return lines;
}

std::optional<ui::Point> visiblePoint(const std::shared_ptr<ui::View>& view) {
    auto window = ui::Application::sharedApplication().keyWindow();
    if (!window || !view || !onScreen(view, window)) return std::nullopt;
    const ui::Rect part = drawnPart(view, window);
    if (part.isNull()) return std::nullopt;
    const auto views = ui::findViews(window, [](ui::View&) { return true; }, true);
    const auto order = static_cast<std::size_t>(std::find(views.begin(), views.end(), view) - views.begin());
    const auto over = coverings(views, window);
    // A finger there must reach the view itself, one inside it or one holding it.
    auto reaches = [&](ui::Point p) {
        if (coveredAt(over, order, *view, p)) return false;
        auto hit = window->hitTest(p);
        return hit && (hit == view || hit->isDescendantOfView(view.get()) || view->isDescendantOfView(hit.get()));
    };
    // From the middle outwards.
    constexpr double kSteps[] = {0.5, 0.4, 0.6, 0.3, 0.7, 0.2, 0.8, 0.1, 0.9};
    for (double fy : kSteps)
        for (double fx : kSteps)
            if (const ui::Point p{part.origin.x + part.size.width * fx, part.origin.y + part.size.height * fy}; reaches(p))
                return p;
    return std::nullopt;
}

void layOutScreen() {
    if (auto window = ui::Application::sharedApplication().keyWindow()) window->layoutIfNeeded();
}

ScreenPrinter::ScreenPrinter(std::ostream& out)
    : out_(out), pasteboardSeen_(ui::Pasteboard::generalPasteboard().changeCount()) {}

void ScreenPrinter::check() {
    layOutScreen();
    auto window = ui::Application::sharedApplication().keyWindow();
    if (window) printHuds(window);
    if (window) {
        auto screen = describeScreen(window->topViewController());
        if (screen != lastScreen_) {
            for (const auto& line : screen) out_ << line << "\n";
            lastScreen_ = std::move(screen);
        }
    }
    printAlerts();
    printMenu();
    printPasteboard();
    out_.flush();
}

void ScreenPrinter::printPasteboard() {
    // What a copy put there, once per change; line breaks would read as lines of the screen.
    auto& pasteboard = ui::Pasteboard::generalPasteboard();
    if (pasteboard.changeCount() < pasteboardSeen_) pasteboardSeen_ = 0;
    if (pasteboard.changeCount() == pasteboardSeen_) return;
    pasteboardSeen_ = pasteboard.changeCount();
    std::string shown;
    if (auto text = pasteboard.string()) {
        for (char c : *text) shown += c == '\n' ? std::string("\\n") : c == '\r' ? std::string() : std::string(1, c);
    } else if (auto picture = pasteboard.image()) {
        shown = "(picture) " + fnd::paths::lastPathComponent(picture->name());
    }
    out_ << "(pasteboard) " << shown << "\n";
}

void ScreenPrinter::printMenu() {
    // Each showing once, with its items in order, while it is up.
    auto& menu = ui::MenuController::sharedMenuController();
    if (menu.timesShown() < menusPrinted_) menusPrinted_ = 0;
    if (!menu.isMenuVisible() || menu.timesShown() == menusPrinted_) return;
    menusPrinted_ = menu.timesShown();
    out_ << "(menu)";
    for (const auto& item : menu.menuItems()) out_ << " <" << item.title << ">";
    out_ << "\n";
}

void ScreenPrinter::printHuds(const std::shared_ptr<ui::Window>& window) {
    // Dropped once their view has gone, so that a later HUD in its place counts as new.
    std::erase_if(hudsSeen_, [](const auto& seen) { return seen.first.expired(); });
    // A HUD on a screen that a push has just covered still fades out in view.
    std::vector<std::shared_ptr<ui::View>> huds = ui::findViews(window, isHud);
    std::function<void(const std::shared_ptr<ui::ViewController>&)> visit =
        [&](const std::shared_ptr<ui::ViewController>& controller) {
            if (!controller) return;
            if (controller->isViewLoaded())
                for (auto& hud : ui::findViews(controller->view(), isHud))
                    if (std::find(huds.begin(), huds.end(), hud) == huds.end()) huds.push_back(hud);
            for (const auto& child : controller->childViewControllers()) visit(child);
            visit(controller->presentedViewController());
        };
    visit(window->rootViewController());
    for (const auto& view : huds) {
        auto* hud = static_cast<Wispbox*>(view.get());
        std::string text = hud->labelText();
        if (!hud->detailsLabelText().empty()) text += (text.empty() ? "" : " ") + hud->detailsLabelText();
        if (text.empty()) continue;
        const bool seen = std::any_of(hudsSeen_.begin(), hudsSeen_.end(), [&](const auto& s) {
            return s.first.lock() == view && s.second == text;
        });
        if (seen) continue;
        hudsSeen_.emplace_back(view, text);
        out_ << "(HUD) " << text << "\n";
    }
}

void ScreenPrinter::printAlerts() {
    // The system's prompt for the microphone is an alert to the user like the app's own.
    auto& audio = media::AudioSession::sharedInstance();
    if (audio.recordPermissionPrompts() < promptsPrinted_) promptsPrinted_ = 0;
    if (audio.isRecordPermissionPromptShown() && audio.recordPermissionPrompts() > promptsPrinted_) {
        promptsPrinted_ = audio.recordPermissionPrompts();
        out_ << "(alert) " << kMicrophonePrompt << " <" << kPromptDeny << "> <" << kPromptAllow << ">\n";
    }
    const auto alerts = ui::AlertView::shownAlerts();
    // The toolkit's record starts afresh when it is reset.
    if (alerts.size() < alertsPrinted_) alertsPrinted_ = 0;
    for (; alertsPrinted_ < alerts.size(); ++alertsPrinted_) {
        const auto& alert = alerts[alertsPrinted_];
        out_ << "(alert)";
        if (alert->title() && !alert->title()->empty()) out_ << " " << *alert->title();
        if (alert->message() && !alert->message()->empty()) out_ << " | " << *alert->message();
        for (long i = 0; i < alert->numberOfButtons(); ++i) out_ << " <" << alert->buttonTitleAtIndex(i).value_or("") << ">";
        out_ << "\n";
    }
}

}  // namespace dravo::console
