#include "main/StepPlayer.h"

#include <fnmatch.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "chat-kit/toolbar/ParleTextView.h"
#include "common/util/InputExcerpt.h"
#include "consultation-pages/forms/PlaceholderTextView.h"
#include "foundation/Bundle.h"
#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "im/ImClient.h"
#include "media/AudioSession.h"
#include "media/ImagePickerController.h"
#include "net/HttpClient.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Control.h"
#include "ui/Image.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/MenuController.h"
#include "ui/NavigationController.h"
#include "ui/RefreshControl.h"
#include "ui/ScrollView.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/ViewQuery.h"
#include "ui/Window.h"

namespace dravo::console {

namespace {

constexpr const char* kBackArrowImage = "backarrow";

// Splits a line into words; a word in double quotes may hold spaces.
std::optional<std::vector<std::string>> words(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string::npos) return std::nullopt;
            word = line.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
        }
        out.push_back(std::move(word));
    }
    return out;
}

std::string quoted(const std::string& s) {
    return s.find_first_of(" \t") == std::string::npos && !s.empty() ? s : "\"" + s + "\"";
}

std::optional<double> seconds(std::string text) {
    if (!text.empty() && text.back() == 's') text.pop_back();
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !(value >= 0) || value > 24 * 3600) return std::nullopt;
    return value;
}

std::shared_ptr<ui::View> screenRoot() {
    auto window = ui::Application::sharedApplication().keyWindow();
    return window;
}

template <class T> std::shared_ptr<T> findVisible(const std::function<bool(T&)>& match) {
    auto found = ui::findViews(screenRoot(), [&](ui::View& v) {
        auto* t = dynamic_cast<T*>(&v);
        return t && match(*t);
    }, true);
    return found.empty() ? nullptr : std::dynamic_pointer_cast<T>(found.front());
}

// The name the screen printer gives a text area (it prints no placeholder for it).
constexpr const char* kTextAreaName = "输入框";

// The hint a text view shows while it is empty, as the user reads it; empty when none shows.
std::string shownPlaceholder(ui::TextView& view) {
    if (auto* box = dynamic_cast<PlaceholderTextView*>(&view)) {
        auto label = box->PlaceholderLabel();
        return label && !label->isHidden() ? label->text() : std::string();
    }
    if (auto* input = dynamic_cast<ParleTextView*>(&view)) return view.text().empty() ? input->placeHolder() : std::string();
    return {};
}

// A field named by the placeholder it shows, or by what it already holds.
bool names(ui::TextField& field, const std::string& name) {
    return field.placeholder() == name || (!field.text().empty() && field.text() == name);
}
bool names(ui::TextView& view, const std::string& name) {
    const std::string hint = shownPlaceholder(view);
    return name == kTextAreaName || (!hint.empty() && hint == name) || (!view.text().empty() && view.text() == name);
}

// A visible text field or text view so named.
std::shared_ptr<ui::View> findField(const std::string& name) {
    if (auto field = findVisible<ui::TextField>([&](ui::TextField& f) { return names(f, name); })) return field;
    return findVisible<ui::TextView>([&](ui::TextView& v) { return names(v, name); });
}

// Whether any of the view lies inside the window (a page scrolled aside does not).
bool inWindow(ui::View& view) {
    auto window = ui::Application::sharedApplication().keyWindow();
    if (!window) return false;
    const ui::Rect r = view.convertRectToView(view.bounds(), window.get());
    const ui::Rect w = window->bounds();
    // Touching the window's edge is not being in it: the next page starts there.
    return r.minX() < w.maxX() && r.maxX() > w.minX() && r.minY() < w.maxY() && r.maxY() > w.minY();
}

// A finger on the middle of the view; whatever lies there takes it, as on the phone.
bool tapCentre(ui::View& view) {
    auto window = ui::Application::sharedApplication().keyWindow();
    return window && ui::tapAt(window, view.convertPointToView(view.bounds().center(), window.get()));
}

// A finger laid on the view where it shows (a row half under a header takes
// it on its visible half) and kept there; the long press it started, if any.
std::shared_ptr<ui::LongPressGestureRecognizer> pressShown(const std::shared_ptr<ui::View>& view) {
    auto window = ui::Application::sharedApplication().keyWindow();
    if (!window) return nullptr;
    const auto point = visiblePoint(view);
    return ui::pressAt(window, point ? *point : view->convertPointToView(view->bounds().center(), window.get()));
}

// The list the user sees: of the lists on screen that match, the one the
// window shows most of (the pager's page in view, not those aside or behind).
template <class T> std::shared_ptr<T> listInView(const std::function<bool(T&)>& match) {
    auto window = ui::Application::sharedApplication().keyWindow();
    if (!window) return nullptr;
    std::shared_ptr<T> best;
    double shown = 0;
    for (const auto& view : ui::findViews(window, [&](ui::View& v) {
             auto* t = dynamic_cast<T*>(&v);
             return t && match(*t);
         }, true)) {
        const ui::Rect r = view->convertRectToView(view->bounds(), window.get()).intersection(window->bounds());
        const double area = r.isNull() ? 0 : r.size.width * r.size.height;
        if (area > shown) {
            shown = area;
            best = std::dynamic_pointer_cast<T>(view);
        }
    }
    return best;
}

// The title bars' back arrow on a screen, shown and in the window.
std::shared_ptr<ui::View> findBackArrow(const std::shared_ptr<ui::View>& root) {
    auto found = ui::findViews(root, [](ui::View& v) {
        auto* picture = dynamic_cast<ui::ImageView*>(&v);
        return picture && picture->image() && picture->image()->name() == kBackArrowImage && inWindow(v);
    }, true);
    return found.empty() ? nullptr : found.front();
}

// Whether a picture's name is the one asked for; "*" in it stands for any
// characters, as a photo's file name is made when it is taken.
bool namesPicture(const std::string& asked, const std::string& name) {
    if (asked.find('*') == std::string::npos) return asked == name;
    return fnmatch(asked.c_str(), name.c_str(), 0) == 0;
}

// A label showing the text, or a picture of that name, on screen.
std::shared_ptr<ui::View> findTextOrPicture(const std::string& name) {
    return findVisible<ui::View>([&](ui::View& v) {
        if (!inWindow(v)) return false;
        if (dynamic_cast<ui::Label*>(&v)) return !ui::isButtonTitleLabel(v) && ui::displayedText(v) == name;
        auto* picture = dynamic_cast<ui::ImageView*>(&v);
        return picture && picture->image() && namesPicture(name, pictureName(*picture));
    });
}

// The image picker the app has presented, wherever in the screens it hangs.
std::shared_ptr<media::ImagePickerController> shownImagePicker(const std::shared_ptr<ui::ViewController>& controller) {
    if (!controller) return nullptr;
    if (auto picker = std::dynamic_pointer_cast<media::ImagePickerController>(controller)) return picker;
    if (auto found = shownImagePicker(controller->presentedViewController())) return found;
    for (const auto& child : controller->childViewControllers())
        if (auto found = shownImagePicker(child)) return found;
    return nullptr;
}

// A picture the user picks: a path as given when absolute, else inside the app's resources folder.
std::string picturePath(const std::string& file) {
    if (file.starts_with("/")) return file;
    return fnd::paths::join(fnd::Bundle::mainBundle().bundlePath(), file);
}

}  // namespace

StepsParseResult parseSteps(const std::string& text) {
    StepsParseResult result;
    // Editors on some systems start a UTF-8 file with a byte order mark; it is no part of the first step.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::istringstream in(text.starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size()) : text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto parts = words(line);
        auto fail = [&](const std::string& why) {
            result.error = "line " + std::to_string(number) + ": " + why;
            return result;
        };
        if (!parts) return fail("a quote is not closed");
        if (parts->empty() || (*parts)[0].starts_with("#")) continue;
        const std::string& verb = (*parts)[0];
        const std::size_t args = parts->size() - 1;
        Step step;
        step.line = number;
        // An empty name would match whatever shows no text (any message's bubble, an untitled button).
        const bool namesNothing = args >= 1 && (*parts)[1].empty();
        if ((verb == "tap" || verb == "press" || verb == "hold") && namesNothing)
            return fail(verb + " takes a title or a name, not \"\"");
        if (verb == "tap" && args == 1) {
            step.kind = Step::Kind::Tap;
            step.target = (*parts)[1];
        } else if (verb == "type" && args == 2) {
            step.kind = Step::Kind::Type;
            step.target = (*parts)[1];
            step.text = (*parts)[2];
        } else if (verb == "return" && args == 1) {
            step.kind = Step::Kind::Return;
            step.target = (*parts)[1];
        } else if (verb == "answer" && args == 1) {
            step.kind = Step::Kind::Answer;
            step.target = (*parts)[1];
        } else if (verb == "back" && args == 0) {
            step.kind = Step::Kind::Back;
        } else if (verb == "lawyer" && args == 1) {
            step.kind = Step::Kind::Lawyer;
            step.text = (*parts)[1];
        } else if (verb == "notice" && args == 1) {
            step.kind = Step::Kind::Notice;
            step.text = (*parts)[1];
        } else if (verb == "pick" && args == 1) {
            step.kind = Step::Kind::Pick;
            step.target = (*parts)[1];
        } else if (verb == "hold" && args == 2) {
            auto s = seconds((*parts)[2]);
            if (!s) return fail("hold takes a number of seconds, not " + inputExcerpt((*parts)[2]));
            step.kind = Step::Kind::Hold;
            step.target = (*parts)[1];
            step.seconds = *s;
        } else if (verb == "press" && (args == 1 || args == 2)) {
            step.kind = Step::Kind::Press;
            step.target = (*parts)[1];
            step.seconds = 1;
            if (args == 2) {
                auto s = seconds((*parts)[2]);
                if (!s) return fail("press takes a number of seconds, not " + inputExcerpt((*parts)[2]));
                step.seconds = *s;
            }
        } else if (verb == "lawyer-voice" && args == 1) {
            auto s = seconds((*parts)[1]);
            if (!s || *s < 1 || *s != static_cast<double>(static_cast<long>(*s)))
                return fail("lawyer-voice takes whole seconds from 1, not " + inputExcerpt((*parts)[1]));
            step.kind = Step::Kind::LawyerVoice;
            step.seconds = *s;
        } else if (verb == "lawyer-location" && args == 3) {
            auto degrees = [](const std::string& text, double limit) -> std::optional<double> {
                char* end = nullptr;
                const double value = std::strtod(text.c_str(), &end);
                if (text.empty() || end != text.c_str() + text.size() || !(value >= -limit && value <= limit))
                    return std::nullopt;
                return value;
            };
            auto latitude = degrees((*parts)[1], 90);
            auto longitude = degrees((*parts)[2], 180);
            if (!latitude || !longitude)
                return fail("lawyer-location takes a latitude and a longitude in degrees, not " +
                            inputExcerpt((*parts)[1]) + " " + inputExcerpt((*parts)[2]));
            step.kind = Step::Kind::LawyerLocation;
            step.latitude = *latitude;
            step.longitude = *longitude;
            step.text = (*parts)[3];
        } else if (verb == "pull" && args == 0) {
            step.kind = Step::Kind::Pull;
        } else if (verb == "scroll" && args == 0) {
            step.kind = Step::Kind::Scroll;
        } else if (verb == "row" && args == 1) {
            const std::string& n = (*parts)[1];
            const bool digits = !n.empty() && n.size() <= 6 &&
                                std::all_of(n.begin(), n.end(), [](unsigned char c) { return std::isdigit(c); });
            if (!digits || std::stol(n) < 1) return fail("row takes a row number from 1, not " + inputExcerpt(n));
            step.kind = Step::Kind::Row;
            step.row = std::stol(n);
        } else if (verb == "wait" && args == 1) {
            auto s = seconds((*parts)[1]);
            if (!s) return fail("wait takes a number of seconds, not " + inputExcerpt((*parts)[1]));
            step.kind = Step::Kind::Wait;
            step.seconds = *s;
        } else {
            return fail("not understood: " + inputExcerpt(line));
        }
        result.steps.push_back(std::move(step));
    }
    return result;
}

std::string describeStep(const Step& step) {
    switch (step.kind) {
    case Step::Kind::Tap: return "tap " + quoted(step.target);
    case Step::Kind::Type: return "type " + quoted(step.target) + " " + quoted(step.text);
    case Step::Kind::Return: return "return " + quoted(step.target);
    case Step::Kind::Answer: return "answer " + quoted(step.target);
    case Step::Kind::Back: return "back";
    case Step::Kind::Pull: return "pull";
    case Step::Kind::Lawyer: return "lawyer " + quoted(step.text);
    case Step::Kind::Scroll: return "scroll";
    case Step::Kind::Row: return "row " + std::to_string(step.row);
    case Step::Kind::Notice: return "notice " + quoted(step.text);
    case Step::Kind::Pick: return "pick " + quoted(step.target);
    case Step::Kind::Wait: {
        std::ostringstream s;
        s << "wait " << step.seconds;
        return s.str();
    }
    case Step::Kind::Hold: {
        std::ostringstream s;
        s << "hold " << quoted(step.target) << " " << step.seconds;
        return s.str();
    }
    case Step::Kind::Press: {
        std::ostringstream s;
        s << "press " << quoted(step.target) << " " << step.seconds;
        return s.str();
    }
    case Step::Kind::LawyerVoice: {
        std::ostringstream s;
        s << "lawyer-voice " << step.seconds;
        return s.str();
    }
    case Step::Kind::LawyerLocation: {
        std::ostringstream s;
        char degrees[64];
        std::snprintf(degrees, sizeof degrees, "%.10g %.10g", step.latitude, step.longitude);
        s << "lawyer-location " << degrees << " " << quoted(step.text);
        return s.str();
    }
    }
    return {};
}

std::string demoWalk(bool firstUseGuide) {
    // The client's main road: sign in as the sandbox's demo user, ask which
    // social apps are there, pay the demo order, then open the consultation
    // room, where the lawyer's history shows its newest page, page through
    // the first-use guide (when this is the room's first opening) and close
    // it, pull the page before it down. On the
    // contract page request a review; back on the chat the service's notice
    // about it comes, and its alert opens the contract page. On the chat write
    // to the lawyer with an emoji from the panel, send a photo from the
    // library and a voice message (allowing the microphone on the first
    // press), and read the lawyer's answer; play the voice message he sends
    // after it, open the photo in the browser and close it, long-press his
    // answer and copy it, send him where the user is from the location
    // screen, open the location he sends back; offer to call him. Then on the
    // contract page cancel a review, forward a contract by e-mail, view a
    // document, send one back for changes and page through the contracts to
    // their end; look at the services and open the first one's page; leave
    // the room.
    static const std::string opening =
        "type 用户名 li\n"
        "tap 登录\n"
        "tap 检查微信和QQ\n"
        "tap 支付示例订单\n"
        "tap 咨询律师\n";
    static const std::string guide =
        "tap advice_alert01\n"
        "tap advice_alert02\n";
    static const std::string rest =
        "wait 1\n"
        "pull\n"
        "wait 1\n"
        "tap 合同\n"
        "tap 我要审合同\n"
        "type 请填写合同名称 租房合同\n"
        "type 输入框 请重点看押金条款\n"
        "tap 提交\n"
        "wait 1\n"
        "answer 我知道了\n"
        "wait 1\n"
        "tap 咨询\n"
        "notice 您的合同审查申请已受理，律师将在两个工作日内给出意见。\n"
        "answer 查看\n"
        "wait 1\n"
        "tap 咨询\n"
        "type 输入框 您好，请帮我看看这份租房合同\n"
        "tap chatBar_face\n"
        "tap 😃\n"
        "tap 发送\n"
        "wait 1\n"
        "tap chatBar_more\n"
        "tap chatBar_colorMore_photo\n"
        "pick null_contract.png\n"
        "wait 1\n"
        "tap chatBar_record\n"
        "hold \"按住 说话\" 2\n"
        "answer 好\n"
        "hold \"按住 说话\" 3\n"
        "wait 1\n"
        "lawyer 收到，合同、照片和语音我都看过了，押金条款没有问题。\n"
        "wait 1\n"
        "lawyer-voice 4\n"
        "wait 1\n"
        "tap 4''\n"
        "wait 5\n"
        "tap *.jpg\n"
        "wait 1\n"
        "tap 完成\n"
        "wait 1\n"
        "press 收到，合同、照片和语音我都看过了，押金条款没有问题。\n"
        "tap 复制\n"
        "tap chatBar_more\n"
        "tap chatBar_colorMore_location\n"
        "wait 1\n"
        "tap 发送\n"
        "wait 1\n"
        "lawyer-location 31.2397 121.4998 上海市浦东新区陆家嘴环路1000号\n"
        "wait 1\n"
        "tap 上海市浦东新区陆家嘴环路1000号\n"
        "wait 1\n"
        "back\n"
        "wait 1\n"
        "tap phone\n"
        "answer 取消\n"
        "tap 合同\n"
        "tap 取消审核\n"
        "answer 确认\n"
        "wait 1\n"
        "answer 我知道了\n"
        "wait 1\n"
        "tap 邮件转发\n"
        "type \"\" li@example.com\n"
        "answer 发送\n"
        "wait 1\n"
        "answer 我知道了\n"
        "tap 查看\n"
        "wait 1\n"
        "back\n"
        "tap 我要修改\n"
        "type 请添加备注 请把租期改为两年\n"
        "tap 提交\n"
        "wait 1\n"
        "answer 我知道了\n"
        "wait 1\n"
        "scroll\n"
        "scroll\n"
        "tap 服务\n"
        "row 1\n"
        "wait 1\n"
        "back\n"
        "back\n";
    return opening + (firstUseGuide ? guide : std::string()) + rest;
}

StepPlayer::StepPlayer(std::vector<Step> steps, std::ostream& out, std::function<void(int)> finished)
    : steps_(std::move(steps)), out_(out), printer_(out), finished_(std::move(finished)) {}

StepPlayer::~StepPlayer() { stop(); }

void StepPlayer::start() {
    std::weak_ptr<StepPlayer> weak = weak_from_this();
    fnd::dispatch::mainQueue().async([weak] {
        auto self = weak.lock();
        if (!self) return;
        // Changes that come by themselves (a reply, a HUD going) are printed between steps too.
        self->watch_ = fnd::Timer::scheduledTimer(kWatchInterval, true, [weak](fnd::Timer&) {
            if (auto s = weak.lock()) s->printer_.check();
        });
        self->next();
    });
}

void StepPlayer::stop() {
    if (watch_) watch_->invalidate();
    watch_.reset();
}

void StepPlayer::next() {
    // Answers to requests the last step made are part of what it started: they
    // land before the screen is read and the next step plays.
    awaitAnswers();
    printer_.check();
    if (position_ >= steps_.size()) {
        if (auto done = std::exchange(finished_, nullptr)) done(0);
        return;
    }
    const Step& step = steps_[position_++];
    out_ << "> " << describeStep(step) << "\n";
    double pause = kSettleSeconds;
    if (step.kind == Step::Kind::Wait) {
        pause = step.seconds;
    } else {
        std::string failure;
        if (!perform(step, failure)) return finish(step, failure);
        printer_.check();
        if (stepObserver_) stepObserver_(position_ - 1, step);
        if (whenPassed_) pause = step.seconds;
    }
    std::weak_ptr<StepPlayer> weak = weak_from_this();
    fnd::dispatch::mainQueue().after(pause, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // A step that lasts (a held finger) ends before the app settles from it.
        if (auto ending = std::exchange(self->whenPassed_, nullptr)) {
            std::string failure;
            const Step& step = self->steps_[self->position_ - 1];
            if (!ending(failure)) return self->finish(step, failure);
            self->printer_.check();
            fnd::dispatch::mainQueue().after(kSettleSeconds, [weak] {
                if (auto again = weak.lock()) again->next();
            });
            return;
        }
        self->next();
    });
}

// ---- answers in flight

void StepPlayer::awaitAnswers() {
    // An HTTP answer may start IM work (the bridge's sign-in signs the IM
    // client in) and an IM answer HTTP work: both are waited for until neither
    // awaits anything, in real time, the clock standing still meanwhile.
    using Steady = std::chrono::steady_clock;
    const auto deadline = Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                              std::chrono::duration<double>(kAnswerWaitSeconds));
    for (;;) {
        const double left = std::chrono::duration<double>(deadline - Steady::now()).count();
        const auto im = im::ImClient::sharedClient().options().transport;
        const bool http = net::HttpClient::activeTransfers() > 0;
        const bool chat = im && im->awaitsAnswers();
        if ((!http && !chat) || left <= 0) break;
        if (http) net::HttpClient::waitForIdle(left);
        else im->waitForAnswers(left);
    }
    // A step waits for what it caused: a confirmation still out after its
    // wait (a server that confirms nothing) does not hold up the steps after.
    if (const auto im = im::ImClient::sharedClient().options().transport) im->stopAwaitingConfirmations();
}

std::string StepPlayer::serviceFailure(const std::string& what, const std::string& otherwise) const {
    const std::string why = serviceRefusal_ ? serviceRefusal_() : std::string();
    return why.empty() ? otherwise : what + " is not sent: " + why;
}

void StepPlayer::finish(const Step& step, const std::string& failure) {
    out_ << "! step " << position_ << " (line " << step.line << ") failed: " << failure << "\n";
    out_.flush();
    if (auto done = std::exchange(finished_, nullptr)) done(1);
}

bool StepPlayer::perform(const Step& step, std::string& failure) {
    layOutScreen();
    switch (step.kind) {
    case Step::Kind::Tap: {
        // The edit menu lies over everything while it is shown; a touch beside its items closes it.
        if (auto& menu = ui::MenuController::sharedMenuController(); menu.isMenuVisible()) {
            if (menu.performItem(step.target)) return true;
            menu.setMenuVisible(false);
        }
        // The title bar over the screen, outside the screen's own view.
        auto window = ui::Application::sharedApplication().keyWindow();
        if (auto top = window ? window->topViewController() : nullptr) {
            for (const auto& [title, item] : titleBarButtons(*top)) {
                if (title != step.target) continue;
                auto custom = std::dynamic_pointer_cast<ui::Control>(item->customView());
                if (!item->isEnabled() || (custom && !custom->isEnabled())) {
                    failure = "the button " + inputExcerpt(step.target) + " is not enabled";
                    return false;
                }
                item->press();
                return true;
            }
        }
        auto button = findVisible<ui::Button>([&](ui::Button& b) { return b.currentTitle() == step.target; });
        if (!button) {
            auto shown = findTextOrPicture(step.target);
            if (!shown) {
                failure = "no button " + inputExcerpt(step.target) + " on the screen";
                return false;
            }
            if (!tapCentre(*shown)) {
                failure = "nothing under " + inputExcerpt(step.target) + " took the tap";
                return false;
            }
            return true;
        }
        if (!ui::tapView(button)) {
            failure = "the button " + inputExcerpt(step.target) + " did not take the tap";
            return false;
        }
        return true;
    }
    case Step::Kind::Type: {
        std::shared_ptr<ui::View> field;
        // An alert takes all input while it is up: only its own fields can be typed into.
        if (auto alerts = ui::AlertView::visibleAlerts(); !alerts.empty()) {
            for (long i = 0; !field; ++i) {
                auto candidate = alerts.back()->textFieldAtIndex(i);
                if (!candidate) break;
                if (names(*candidate, step.target)) field = candidate;
            }
            if (!field) {
                failure = "the alert has no field " + inputExcerpt(step.target);
                return false;
            }
        } else {
            field = findField(step.target);
        }
        if (!field) {
            failure = "no field " + inputExcerpt(step.target) + " on the screen";
            return false;
        }
        // In one edit: typed key by key, each character would have the whole text measured again.
        if (!ui::enterText(field, step.text)) {
            failure = "the field " + inputExcerpt(step.target) + " did not take the text";
            return false;
        }
        return true;
    }
    case Step::Kind::Return: {
        auto field = findField(step.target);
        if (!field) {
            failure = "no field " + inputExcerpt(step.target) + " on the screen";
            return false;
        }
        if (!field->isFirstResponder() && !field->becomeFirstResponder()) {
            failure = "the field " + inputExcerpt(step.target) + " did not take the focus";
            return false;
        }
        // A field's return key ends the entry; a text area's delegate may take
        // the key (a chat's send key) rather than let it make a new line.
        if (auto single = std::dynamic_pointer_cast<ui::TextField>(field)) single->returnKey();
        else ui::typeText(field, "\n");
        return true;
    }
    case Step::Kind::Answer: {
        auto visible = ui::AlertView::visibleAlerts();
        auto& audio = media::AudioSession::sharedInstance();
        if (visible.empty() && audio.isRecordPermissionPromptShown()) {
            // The system's own prompt, over everything the app shows.
            if (step.target != kPromptAllow && step.target != kPromptDeny) {
                failure = "the prompt has no button " + inputExcerpt(step.target);
                return false;
            }
            return audio.answerRecordPermission(step.target == kPromptAllow);
        }
        if (visible.empty()) {
            failure = "no alert is shown";
            return false;
        }
        if (!visible.back()->pressButtonWithTitle(step.target)) {
            failure = "the alert has no button " + inputExcerpt(step.target);
            return false;
        }
        return true;
    }
    case Step::Kind::Back: {
        auto window = ui::Application::sharedApplication().keyWindow();
        auto top = window ? window->topViewController() : nullptr;
        auto navi = top ? top->navigationController() : nullptr;
        if (!navi || navi->viewControllers().size() < 2) {
            failure = "there is no screen to go back to";
            return false;
        }
        // The screen's own title bar leaves as it chooses (drafts, HUDs); the arrow lies under its back button.
        auto arrow = top->isViewLoaded() ? findBackArrow(top->view()) : nullptr;
        if (arrow && tapCentre(*arrow)) return true;
        navi->popViewControllerAnimated(true);
        return true;
    }
    case Step::Kind::Pull: {
        auto list = listInView<ui::ScrollView>([](ui::ScrollView& v) { return ui::refreshHeader(v) != nullptr; });
        if (!list) {
            failure = "no list on the screen can be pulled down";
            return false;
        }
        // As a finger does: down past the control, then let go.
        if (!list->beginDragging()) {
            failure = "the list does not scroll";
            return false;
        }
        const double top = -list->contentInset().top;
        list->dragTo({list->contentOffset().x, top - ui::RefreshHeader::kHeight * 1.5});
        list->endDragging(false);
        return true;
    }
    case Step::Kind::Scroll: {
        auto list = listInView<ui::TableView>([](ui::TableView&) { return true; });
        if (!list) {
            failure = "no list on the screen";
            return false;
        }
        if (!list->beginDragging()) {
            failure = "the list does not scroll";
            return false;
        }
        // Past the end by as much as a finger pulls a footer, from wherever the list rests.
        const double end = std::max(list->contentOffset().y, list->maximumContentOffset().y);
        list->dragTo({list->contentOffset().x, end + ui::RefreshFooter::kHeight * 1.5});
        list->endDragging(false);
        return true;
    }
    case Step::Kind::Row: {
        auto list = listInView<ui::TableView>([](ui::TableView&) { return true; });
        if (!list) {
            failure = "no list on the screen";
            return false;
        }
        const auto rows = list->indexPathsForVisibleRows();
        if (static_cast<long>(rows.size()) < step.row) {
            failure = "the list shows " + std::to_string(rows.size()) + " rows";
            return false;
        }
        if (!list->tapRowAtIndexPath(rows[static_cast<std::size_t>(step.row - 1)])) {
            failure = "the row did not take the tap";
            return false;
        }
        return true;
    }
    case Step::Kind::Wait: return true;
    case Step::Kind::Notice:
        if (!notice_ || !notice_(step.text)) {
            failure = serviceFailure("the notice", "the service side cannot send in this run");
            return false;
        }
        return true;
    case Step::Kind::Pick: {
        auto window = ui::Application::sharedApplication().keyWindow();
        auto picker = shownImagePicker(window ? window->rootViewController() : nullptr);
        if (!picker) {
            failure = "no image picker is shown";
            return false;
        }
        auto picture = ui::Image::imageWithContentsOfFile(picturePath(step.target));
        if (!picture) {
            failure = "cannot read the picture " + inputExcerpt(step.target);
            return false;
        }
        if (!picker->pickImage(picture)) {
            failure = "the image picker does not offer pictures";
            return false;
        }
        return true;
    }
    case Step::Kind::Hold: {
        auto button = findVisible<ui::Button>([&](ui::Button& b) { return b.currentTitle() == step.target; });
        if (!button) {
            failure = "no button " + inputExcerpt(step.target) + " on the screen";
            return false;
        }
        // What the press itself brings up counts too: a prompt raised by the touch takes it.
        const std::size_t alertsBefore = ui::AlertView::visibleAlerts().size();
        const int promptsBefore = media::AudioSession::sharedInstance().recordPermissionPrompts();
        if (!button->touchDown()) {
            failure = "the button " + inputExcerpt(step.target) + " did not take the touch";
            return false;
        }
        std::weak_ptr<ui::Button> held = button;
        const std::string name = step.target;
        whenPassed_ = [held, alertsBefore, promptsBefore, name](std::string& why) {
            auto pressed = held.lock();
            if (!pressed) {
                why = "the button " + inputExcerpt(name) + " went away under the finger";
                return false;
            }
            // An alert that came up while the finger was down took the touch from the button.
            auto& audio = media::AudioSession::sharedInstance();
            const bool interrupted = ui::AlertView::visibleAlerts().size() > alertsBefore ||
                                     (audio.isRecordPermissionPromptShown() && audio.recordPermissionPrompts() > promptsBefore);
            if (interrupted) {
                pressed->touchCancel();
                return true;
            }
            if (!pressed->touchUpInside()) {
                why = "the button " + inputExcerpt(name) + " did not take the finger lifting";
                return false;
            }
            return true;
        };
        return true;
    }
    case Step::Kind::Press: {
        std::shared_ptr<ui::View> shown = findTextOrPicture(step.target);
        if (!shown) shown = findVisible<ui::Button>([&](ui::Button& b) { return b.currentTitle() == step.target; });
        if (!shown) {
            failure = "no text, picture or button " + inputExcerpt(step.target) + " on the screen";
            return false;
        }
        auto press = pressShown(shown);
        if (!press) {
            failure = "nothing under " + inputExcerpt(step.target) + " takes a long press";
            return false;
        }
        std::weak_ptr<ui::LongPressGestureRecognizer> held = press;
        whenPassed_ = [held](std::string&) {
            // A recogniser gone with its view has nothing left to lift from.
            if (auto pressed = held.lock()) pressed->pressEnded();
            return true;
        };
        return true;
    }
    case Step::Kind::LawyerVoice:
        if (!lawyerVoice_ || !lawyerVoice_(static_cast<long>(step.seconds))) {
            failure = serviceFailure("the demo lawyer's voice message",
                                     "the demo lawyer cannot send a voice message in this run");
            return false;
        }
        return true;
    case Step::Kind::LawyerLocation:
        if (!lawyerLocation_ || !lawyerLocation_(step.latitude, step.longitude, step.text)) {
            failure = serviceFailure("the demo lawyer's location",
                                     "the demo lawyer cannot send a location in this run");
            return false;
        }
        return true;
    case Step::Kind::Lawyer:
        if (!lawyer_ || !lawyer_(step.text)) {
            failure = serviceFailure("the demo lawyer's text", "the demo lawyer cannot write in this run");
            return false;
        }
        return true;
    }
    return false;
}

}  // namespace dravo::console
