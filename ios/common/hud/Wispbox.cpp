/*
 * Floats a HUD over a host view: one indicator (loading frames, pie, ring, bar, custom view or
 * none) above two centred labels. Factories build each HUD with make_shared and run commonInit,
 * which makes the labels and indicator and then turns on self-observation. From then on, observed
 * setters rebuild the indicator, labels and layout on the main thread. show and hide pass through
 * grace and minimum-show timers to the animated show and hide steps, and done finishes a hide: it
 * removes the HUD when asked, then runs the completion block and the delegate. Task methods run
 * work on a queue, then call cleanUp on the main queue to hide the HUD; requestGeneration_ lets a
 * newer show or hide void a pending hide animation's completion.
 */
#include "common/hud/Wispbox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <utility>

#include "common/util/ETColor.h"
#include "common/hud/VxBarProgressView.h"
#include "common/hud/VxRoundProgressView.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/ImageView.h"
#include "ui/TextMetrics.h"
#include "ui/Window.h"

namespace dravo {

namespace {

constexpr double kAnimationDuration = 0.3;
// Hidden by animation, the HUD stays faintly there (and still takes touches)
// until the animation ends.
constexpr double kHidingAlpha = 0.02;
// One cycle through the 5 loading frames lasts 0.7 s.
constexpr double kLoadingCycle = 0.7;
constexpr int kLoadingFrames = 5;

// These are the key paths the observed setters pass to observeValueForKeyPath; updateUIForKeypath
// compares against these same strings.
const char* const kModeKey = "mode";
const char* const kCustomViewKey = "customView";
const char* const kLabelTextKey = "labelText";
const char* const kLabelFontKey = "labelFont";
const char* const kDetailsLabelTextKey = "detailsLabelText";
const char* const kDetailsLabelFontKey = "detailsLabelFont";
const char* const kProgressKey = "progress";

}  // namespace

// ---- making a HUD

Wispbox::Wispbox(Passkey, const ui::Rect& frame) : ui::View(frame) {
    // The HUD is flexible on every margin and on no size, so the superview's resizing moves the
    // HUD rather than stretching it.
    setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin |
                        ui::Autoresizing::FlexibleTopMargin | ui::Autoresizing::FlexibleBottomMargin);
    setOpaque(false);
    setBackgroundColor(ui::Color::clearColor());
    // The HUD starts fully transparent; showUsingAnimation brings alpha to 1.
    setAlpha(0);
    // The rotation stays identity until setTransformForCurrentOrientation sets one; show and hide
    // animations scale on top of it.
    rotationTransform_ = ui::AffineTransform::identity();
}

Wispbox::~Wispbox() {
    // Teardown drops the observation flag and the orientation observers, and cancels any pending
    // timer so none stays scheduled.
    unregisterFromKVO();
    unregisterFromNotifications();
    cancelTimers();
}

// Labels come first because updateUIForKeypath dereferences label_ and detailsLabel_; observation
// is switched on last, so any setter reached before it only stores its value.
void Wispbox::commonInit() {
    setupLabels();
    updateIndicators();
    registerForKVO();
    registerForNotifications();
}

std::shared_ptr<Wispbox> Wispbox::initWithFrame(const ui::Rect& frame) {
    // The Passkey keeps construction inside these factories, so every HUD is owned by a shared_ptr
    // before commonInit runs.
    auto hud = std::make_shared<Wispbox>(Passkey{}, frame);
    hud->commonInit();
    return hud;
}

std::shared_ptr<Wispbox> Wispbox::initWithView(const std::shared_ptr<ui::View>& view) {
    // A null host gives a zero frame; layoutSubviews later takes the superview's bounds.
    return initWithFrame(view ? view->bounds() : ui::Rect::zero());
}

std::shared_ptr<Wispbox> Wispbox::initWithCustomView(const std::shared_ptr<ui::View>&, const ui::Rect& frame) {
    auto hud = initWithFrame(frame);
    // The given view is not used; keepsFrame_ stops layout and orientation changes from resizing
    // the HUD to its superview.
    hud->keepsFrame_ = true;
    return hud;
}

// ---- class operations

std::shared_ptr<Wispbox> Wispbox::showHUDAddedTo(const std::shared_ptr<ui::View>& view, bool animated) {
    auto hud = initWithView(view);
    // With a null host the HUD is still shown, but it belongs to no view.
    if (view) view->addSubview(hud);
    hud->show(animated);
    return hud;
}

std::shared_ptr<Wispbox> Wispbox::showHUDAddedTo(const std::shared_ptr<ui::View>& view, bool animated,
                                                 const ui::Rect& frame) {
    auto hud = initWithCustomView(view, frame);
    if (view) view->addSubview(hud);
    hud->show(animated);
    return hud;
}

bool Wispbox::hideHUDForView(const std::shared_ptr<ui::View>& view, bool animated) {
    auto hud = HUDForView(view);
    if (!hud) return false;
    // This targets the HUD added last, and marks it for removal so done takes it out of the host.
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(animated);
    return true;
}

std::size_t Wispbox::hideAllHUDsForView(const std::shared_ptr<ui::View>& view, bool animated) {
    auto huds = allHUDsForView(view);
    for (auto& hud : huds) {
        hud->setRemoveFromSuperViewOnHide(true);
        hud->hide(animated);
    }
    // Returns how many HUDs were asked to hide: 0 for a null view or one without HUDs.
    return huds.size();
}

std::shared_ptr<Wispbox> Wispbox::HUDForView(const std::shared_ptr<ui::View>& view) {
    if (!view) return nullptr;
    const auto& subviews = view->subviews();
    // Walking from the end of the subview list finds the most recently added HUD first.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (auto hud = std::dynamic_pointer_cast<Wispbox>(*it)) return hud;
    return nullptr;
}

std::vector<std::shared_ptr<Wispbox>> Wispbox::allHUDsForView(const std::shared_ptr<ui::View>& view) {
    std::vector<std::shared_ptr<Wispbox>> huds;
    if (!view) return huds;
    for (const auto& subview : view->subviews())
        if (auto hud = std::dynamic_pointer_cast<Wispbox>(subview)) huds.push_back(std::move(hud));
    return huds;
}

// ---- showing and hiding

void Wispbox::cancelTimers() {
    // Timers are taken out under the lock and invalidated after it is released, so the lock is not
    // held while calling into the timers.
    std::shared_ptr<fnd::Timer> grace, minShow;
    {
        std::lock_guard lock(lock_);
        grace = std::move(graceTimer_);
        minShow = std::move(minShowTimer_);
        graceTimer_.reset();
        minShowTimer_.reset();
    }
    if (grace) grace->invalidate();
    if (minShow) minShow->invalidate();
}

void Wispbox::show(bool animated) {
    useAnimation_ = animated;
    // A new request takes back what an earlier one left pending.
    cancelTimers();
    // Bumping the counter voids the completion of any hide animation still running, so it cannot
    // tear down the HUD this show brings back.
    ++requestGeneration_;
    const double grace = graceTime();
    // With a grace time the HUD appears only when the timer fires and a task is still running. For
    // a grace of 0.5 s and a task done in 0.2 s, cleanUp's hide cancels the timer and nothing is
    // seen. A show with a grace time and no task never appears.
    if (grace > 0) {
        auto timer = fnd::Timer::scheduledTimer(grace, false, [weak = weakSelf<Wispbox>()](fnd::Timer&) {
            if (auto self = weak.lock()) self->handleGraceTimer();
        });
        std::lock_guard lock(lock_);
        graceTimer_ = std::move(timer);
        return;
    }
    setNeedsDisplay();
    showUsingAnimation(useAnimation_);
}

void Wispbox::hide(bool animated) {
    useAnimation_ = animated;
    cancelTimers();
    ++requestGeneration_;
    const double minShow = minShowTime();
    const auto started = showStarted();
    // showStarted is empty when the HUD never appeared (still inside its grace time, say), and the
    // hide then goes straight through. With minShowTime 1 and the HUD shown 0.3 s ago, the timer
    // waits the remaining 0.7 s.
    if (minShow > 0 && started) {
        const double shownFor = fnd::Date::now().timeIntervalSinceDate(*started);
        if (shownFor < minShow) {
            auto timer = fnd::Timer::scheduledTimer(minShow - shownFor, false,
                                                    [weak = weakSelf<Wispbox>()](fnd::Timer&) {
                                                        if (auto self = weak.lock()) self->handleMinShowTimer();
                                                    });
            std::lock_guard lock(lock_);
            minShowTimer_ = std::move(timer);
            return;
        }
    }
    hideUsingAnimation(useAnimation_);
}

void Wispbox::hide(bool animated, double delay) {
    // The HUD is captured weakly: one released within the delay is not kept alive, and nothing
    // happens.
    fnd::dispatch::mainQueue().after(delay, [weak = weakSelf<Wispbox>(), animated] {
        if (auto self = weak.lock()) self->hideDelayed(animated);
    });
}

void Wispbox::hideDelayed(bool animated) { hide(animated); }

void Wispbox::handleGraceTimer() {
    {
        std::lock_guard lock(lock_);
        graceTimer_.reset();
    }
    // Only a task still running is worth showing after the grace time.
    if (taskInProgress()) {
        setNeedsDisplay();
        showUsingAnimation(useAnimation_);
    }
}

void Wispbox::handleMinShowTimer() {
    {
        std::lock_guard lock(lock_);
        minShowTimer_.reset();
    }
    // hide already measured the minimum time, so the hide proceeds without another check.
    hideUsingAnimation(useAnimation_);
}

void Wispbox::showUsingAnimation(bool animated) {
    const auto type = animationType();
    // Shrink starts from 1.5 times the size and Grow from half, both animating back to the plain
    // rotation; an unanimated show sets no scale.
    if (animated && type == WispboxAnimation::WispboxAnimationShrink)
        setTransform(rotationTransform_.concat(ui::AffineTransform::makeScale(1.5, 1.5)));
    else if (animated && type == WispboxAnimation::WispboxAnimationGrow)
        setTransform(rotationTransform_.concat(ui::AffineTransform::makeScale(0.5, 0.5)));
    {
        std::lock_guard lock(lock_);
        // This is the start time that hide measures the minimum show time from.
        showStarted_ = fnd::Date::now();
    }
    if (!animated) {
        setAlpha(1);
        return;
    }
    ui::View::animateWithDuration(kAnimationDuration, [this, type] {
        setAlpha(1);
        if (type == WispboxAnimation::WispboxAnimationShrink || type == WispboxAnimation::WispboxAnimationGrow)
            setTransform(rotationTransform_);
    });
}

void Wispbox::hideUsingAnimation(bool animated) {
    // This is read before the reset below: a HUD that never appeared skips the animation and is
    // done at once.
    const bool wasShown = showStarted().has_value();
    // Cleared before the HUD is done, so that a show from the completion block
    // or the delegate keeps its own start time.
    {
        std::lock_guard lock(lock_);
        showStarted_.reset();
    }
    // This request's number; its completion runs done only if the counter still holds it.
    const unsigned long generation = ++requestGeneration_;
    if (animated && wasShown) {
        const auto type = animationType();
        ui::View::animateWithDuration(
            kAnimationDuration,
            [this, type] {
                if (type == WispboxAnimation::WispboxAnimationShrink)
                    setTransform(rotationTransform_.concat(ui::AffineTransform::makeScale(0.5, 0.5)));
                else if (type == WispboxAnimation::WispboxAnimationGrow)
                    setTransform(rotationTransform_.concat(ui::AffineTransform::makeScale(1.5, 1.5)));
                setAlpha(kHidingAlpha);
            },
            [weak = weakSelf<Wispbox>(), generation](bool) {
                auto self = weak.lock();
                // A show or hide that came during the animation has taken over.
                if (self && self->requestGeneration_ == generation) self->animationFinished();
            });
        return;
    }
    setAlpha(0);
    done();
}

void Wispbox::animationFinished() { done(); }

void Wispbox::done() {
    auto keepAlive = sharedSelf<Wispbox>();  // the superview may hold the last reference
    setAlpha(0);
    if (removeFromSuperViewOnHide()) removeFromSuperview();
    std::function<void()> completion;
    {
        std::lock_guard lock(lock_);
        // The block is taken out under the lock and cleared, so it runs at most once and runs
        // without the lock held; the delegate hears after it.
        completion = std::exchange(completionBlock_, nullptr);
    }
    if (completion) completion();
    if (auto d = delegate().lock()) d->hudWasHidden(*this);
}

// ---- tasks

void Wispbox::showWhileExecuting(Selector method, std::shared_ptr<fnd::Object> target,
                                 std::shared_ptr<fnd::Object> object, bool animated) {
    // The stored selector, target and object are released in cleanUp; the background block works
    // from its own copies.
    methodForExecution_ = method;
    targetForExecution_ = target;
    objectForExecution_ = object;
    // The task flag is set before show so that a grace timer finds a task in progress.
    setTaskInProgress(true);
    fnd::dispatch::globalQueue().async([weak = weakSelf<Wispbox>(), method = std::move(method),
                                        target = std::move(target), object = std::move(object)] {
        launchExecution(weak, method, target, object);
    });
    show(animated);
}

void Wispbox::launchExecution(const std::weak_ptr<Wispbox>& weak, const Selector& method,
                              const std::shared_ptr<fnd::Object>& target, const std::shared_ptr<fnd::Object>& object) {
    // This runs on the global queue: a missing target or method skips the call, and cleanUp is
    // queued on the main thread in every case.
    if (target && method) method(target, object);
    fnd::dispatch::mainQueue().async([weak] {
        if (auto self = weak.lock()) self->cleanUp();
    });
}

void Wispbox::showAnimated(bool animated, std::function<void()> block) {
    // These overloads default to the global queue and no completion.
    showAnimated(animated, std::move(block), fnd::dispatch::globalQueue(), nullptr);
}

void Wispbox::showAnimated(bool animated, std::function<void()> block, std::function<void()> completion) {
    showAnimated(animated, std::move(block), fnd::dispatch::globalQueue(), std::move(completion));
}

void Wispbox::showAnimated(bool animated, std::function<void()> block, fnd::Queue& queue) {
    showAnimated(animated, std::move(block), queue, nullptr);
}

void Wispbox::showAnimated(bool animated, std::function<void()> block, fnd::Queue& queue,
                           std::function<void()> completion) {
    setTaskInProgress(true);
    // The completion is stored before the work is queued, so cleanUp's hide finds it in done; a
    // null completion replaces any stored one.
    setCompletionBlock(std::move(completion));
    queue.async([weak = weakSelf<Wispbox>(), block = std::move(block)] {
        if (block) block();
        fnd::dispatch::mainQueue().async([weak] {
            if (auto self = weak.lock()) self->cleanUp();
        });
    });
    show(animated);
}

void Wispbox::cleanUp() {
    // cleanUp hides with the animation flag that the last show or hide stored.
    setTaskInProgress(false);
    methodForExecution_ = nullptr;
    targetForExecution_.reset();
    objectForExecution_.reset();
    hide(useAnimation_);
}

// ---- subviews

void Wispbox::setupLabels() {
    // Both labels are grey (hex 999999), centred and transparent; the main label keeps one line,
    // the details label as many as it needs (0). Their frames come from layoutSubviews.
    const ui::Color grey = ETColor::colorWithHex(0x999999, 1);
    auto makeLabel = [&](const ui::Font& font, const std::string& text, long lines) {
        auto label = std::make_shared<ui::Label>(bounds());
        label->setAdjustsFontSizeToFitWidth(false);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setOpaque(false);
        label->setBackgroundColor(ui::Color::clearColor());
        label->setTextColor(grey);
        label->setFont(font);
        label->setText(text);
        label->setNumberOfLines(lines);
        addSubview(label);
        return label;
    };
    label_ = makeLabel(labelFont(), labelText(), 1);
    detailsLabel_ = makeLabel(detailsLabelFont(), detailsLabelText(), 0);
}

void Wispbox::updateIndicators() {
    auto current = indicator();
    // The lambda removes the old indicator, publishes the new one under the lock and only then
    // adds it as a subview; a null next leaves no indicator.
    auto replace = [&](std::shared_ptr<ui::View> next) {
        if (current) current->removeFromSuperview();
        {
            std::lock_guard lock(lock_);
            indicator_ = next;
        }
        if (next) addSubview(next);
    };
    switch (mode()) {
    case WispboxMode::WispboxModeLoading: {
        // A spinner left as the custom view still does the loading indicator's job.
        if (std::dynamic_pointer_cast<ui::ActivityIndicatorView>(current)) break;
        // Any other indicator is replaced by a fresh 70 x 40 image view on each call.
        auto imageView = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 70, 40));
        imageView->setContentMode(ui::ContentMode::ScaleAspectFit);
        replace(imageView);
        // Frames 1 to 5 are named through kLoadingImageFormat and loaded only while loadingArray_
        // is empty, so later loading indicators reuse them.
        if (loadingArray_.empty()) {
            for (int i = 1; i <= kLoadingFrames; ++i) {
                char name[32];
                // A name longer than 31 characters is cut off by snprintf.
                std::snprintf(name, sizeof name, kLoadingImageFormat, i);
                // A missing frame stays an empty image.
                loadingArray_.push_back(ui::Image::imageNamed(name));
            }
        }
        imageView->setAnimationImages(loadingArray_);
        imageView->setAnimationDuration(kLoadingCycle);
        // Cycles for as long as the HUD shows: every caller hides it explicitly.
        imageView->setAnimationRepeatCount(0);
        imageView->startAnimating();
        break;
    }
    case WispboxMode::WispboxModePie:
    case WispboxMode::WispboxModeRing: {
        // An existing round view is kept along with its progress; a missing indicator or one of
        // another kind is replaced.
        auto round = std::dynamic_pointer_cast<VxRoundProgressView>(current);
        if (!round) {
            round = std::make_shared<VxRoundProgressView>();
            replace(round);
        }
        if (mode() == WispboxMode::WispboxModeRing) round->setAnnular(true);
        break;
    }
    case WispboxMode::WispboxModeBar:
        // Bar mode builds a new bar view each time.
        replace(std::make_shared<VxBarProgressView>());
        break;
    case WispboxMode::WispboxModeCustomView: {
        auto custom = customView();
        // A null custom view leaves no indicator.
        if (custom != current) replace(custom);
        break;
    }
    case WispboxMode::WispboxModeText:
        replace(nullptr);
        break;
    }
}

// ---- self-observation

const std::vector<std::string>& Wispbox::observableKeypaths() {
    static const std::vector<std::string> keys{kModeKey,      kCustomViewKey,       kLabelTextKey, kLabelFontKey,
                                               kDetailsLabelTextKey, kDetailsLabelFontKey, kProgressKey};
    return keys;
}

void Wispbox::registerForKVO() {
    std::lock_guard lock(lock_);
    // Observation here is only a flag: the setters call observeValueForKeyPath themselves, and it
    // returns early while the flag is off.
    observing_ = true;
}

void Wispbox::unregisterFromKVO() {
    std::lock_guard lock(lock_);
    observing_ = false;
}

// Every setter of an observed key path ends here, on the thread that set it.
void Wispbox::observeValueForKeyPath(const std::string& keyPath) {
    {
        std::lock_guard lock(lock_);
        // Before commonInit switches the flag on, and after teardown switches it off, setters only
        // store their values.
        if (!observing_) return;
    }
    if (fnd::dispatch::isMainThread()) {
        updateUIForKeypath(keyPath);
        return;
    }
    // Off the main thread the update is posted there with a weak capture and its own copy of the
    // key path.
    fnd::dispatch::mainQueue().async([weak = weakSelf<Wispbox>(), keyPath] {
        if (auto self = weak.lock()) self->updateUIForKeypath(keyPath);
    });
}

void Wispbox::updateUIForKeypath(const std::string& keyPath) {
    // mode and customView rebuild the indicator, and each label key updates just that label; all
    // of these then relayout and redraw.
    if (keyPath == kModeKey || keyPath == kCustomViewKey) {
        updateIndicators();
    } else if (keyPath == kLabelTextKey) {
        label_->setText(labelText());
    } else if (keyPath == kLabelFontKey) {
        label_->setFont(labelFont());
    } else if (keyPath == kDetailsLabelTextKey) {
        detailsLabel_->setText(detailsLabelText());
    } else if (keyPath == kDetailsLabelFontKey) {
        detailsLabel_->setFont(detailsLabelFont());
    } else if (keyPath == kProgressKey) {
        // Progress goes only to a round or bar indicator and skips the relayout, since no size
        // changes; other indicators ignore it.
        const auto current = indicator();
        if (auto round = std::dynamic_pointer_cast<VxRoundProgressView>(current))
            round->setProgress(progress());
        else if (auto bar = std::dynamic_pointer_cast<VxBarProgressView>(current))
            bar->setProgress(progress());
        return;
    }
    setNeedsLayout();
    setNeedsDisplay();
}

// ---- layout and drawing

void Wispbox::layoutSubviews() {
    // Unless keepsFrame_ is set, every layout first stretches the HUD over its superview's bounds.
    if (auto sup = superview(); sup && !keepsFrame_) setFrame(sup->bounds());
    const ui::Rect box = bounds();
    const double W = box.size.width;
    const double H = box.size.height;
    const double m = margin();
    // Content may use the width less four margins: 240 for a 320 pt wide HUD with margin 20.
    const double maxWidth = W - 4 * m;

    ui::Rect indicatorFrame;
    const auto current = indicator();
    if (current) indicatorFrame = current->bounds();
    indicatorFrame.size.width = std::min(indicatorFrame.size.width, maxWidth);
    // The floor at 0 keeps the content width from going negative when the HUD is narrower than
    // four margins.
    double contentWidth = std::max(0.0, indicatorFrame.size.width);
    double contentHeight = indicatorFrame.size.height;

    ui::Size labelSize;
    if (!label_->text().empty()) {
        labelSize = ui::TextMetrics::sizeWithFont(label_->text(), label_->font());
        labelSize.width = std::min(labelSize.width, maxWidth);
    }
    contentWidth = std::max(contentWidth, labelSize.width);
    contentHeight += labelSize.height;
    // kPadding goes between two pieces only when both have height.
    if (labelSize.height > 0 && indicatorFrame.size.height > 0) contentHeight += kPadding;

    ui::Size detailsSize;
    if (!detailsLabel_->text().empty()) {
        // The details label may take the height left after the content so far, one padding and
        // four margins.
        const double remainingHeight = H - contentHeight - kPadding - 4 * m;
        detailsSize = ui::TextMetrics::boundingRect(detailsLabel_->text(), ui::Size{maxWidth, remainingHeight},
                                                    ui::StringDrawing::UsesLineFragmentOrigin, detailsLabel_->font())
                          .size;
    }
    contentWidth = std::max(contentWidth, detailsSize.width);
    contentHeight += detailsSize.height;
    if (detailsSize.height > 0 && (indicatorFrame.size.height > 0 || labelSize.height > 0)) contentHeight += kPadding;

    double boxWidth = contentWidth + 2 * m;
    double boxHeight = contentHeight + 2 * m;

    const double dx = xOffset();
    // This is the content top: the box centred vertically, plus one margin and yOffset. For an
    // indicator of 37 x 37 alone, margin 20, zero offsets and a 320 x 480 HUD, the box is 77 x 77,
    // y = round(201.5) + 20 = 222 and the indicator's x = round(141.5) = 142.
    double y = std::round((H - boxHeight) / 2) + m + yOffset();
    auto centredX = [&](double width) { return std::round((W - width) / 2) + dx; };

    indicatorFrame.origin = {centredX(indicatorFrame.size.width), y};
    if (current) current->setFrame(indicatorFrame);
    y += indicatorFrame.size.height;
    if (labelSize.height > 0 && indicatorFrame.size.height > 0) y += kPadding;

    label_->setFrame(ui::Rect(centredX(labelSize.width), y, labelSize.width, labelSize.height));
    y += labelSize.height;
    if (detailsSize.height > 0 && (indicatorFrame.size.height > 0 || labelSize.height > 0)) y += kPadding;

    detailsLabel_->setFrame(ui::Rect(centredX(detailsSize.width), y, detailsSize.width, detailsSize.height));

    // A square box takes the larger side on each axis where that side still fits within the HUD
    // less two margins.
    if (isSquare()) {
        const double side = std::max(boxWidth, boxHeight);
        if (side <= W - 2 * m) boxWidth = side;
        if (side <= H - 2 * m) boxHeight = side;
    }
    // minSize is a floor on each side; the result is only stored in size_, and drawRect draws no
    // box.
    const ui::Size least = minSize();
    boxWidth = std::max(boxWidth, least.width);
    boxHeight = std::max(boxHeight, least.height);
    std::lock_guard lock(lock_);
    size_ = ui::Size{boxWidth, boxHeight};
}

// The HUD floats its content over the host: no box, no dimming.
void Wispbox::drawRect(const ui::Rect&) {}

// ---- orientation

void Wispbox::registerForNotifications() {
    // The observer holds the HUD weakly, so a notification arriving after the HUD is gone does
    // nothing.
    notificationObservers_.add(fnd::NotificationCenter::defaultCenter(), kDeviceOrientationDidChangeNotification,
                               [weak = weakSelf<Wispbox>()](const fnd::Notification&) {
                                   if (auto self = weak.lock()) self->deviceOrientationDidChange();
                               });
}

void Wispbox::unregisterFromNotifications() { notificationObservers_.removeAll(); }

void Wispbox::didMoveToSuperview() {
    // Only a HUD whose superview is a window gets a rotation, applied here without animation.
    if (auto sup = superview(); sup && sup->asWindow()) setTransformForCurrentOrientation(false);
}

void Wispbox::deviceOrientationDidChange() {
    auto sup = superview();
    if (!sup) return;
    if (sup->asWindow()) {
        setTransformForCurrentOrientation(true);
        return;
    }
    // keepsFrame_ keeps a custom-framed HUD at its own size.
    if (!keepsFrame_) setBounds(sup->bounds());
    setNeedsDisplay();
}

void Wispbox::setTransformForCurrentOrientation(bool animated) {
    // Bounds restart from the superview's bounds unless keepsFrame_ is set, and in landscape they
    // are then swapped: a 320 x 480 window gives a 480 x 320 HUD turned a quarter.
    if (auto sup = superview(); sup && !keepsFrame_) setBounds(sup->bounds());
    const auto orientation = ui::Application::sharedApplication().statusBarOrientation();
    double radians = 0;
    if (orientation == ui::InterfaceOrientation::LandscapeLeft ||
        orientation == ui::InterfaceOrientation::LandscapeRight) {
        // LandscapeLeft turns -π/2, LandscapeRight π/2 and upside down π; portrait and any other
        // orientation keep 0.
        radians = orientation == ui::InterfaceOrientation::LandscapeLeft ? -std::numbers::pi / 2 : std::numbers::pi / 2;
        // The window keeps portrait coordinates: the HUD's own axes swap.
        const ui::Rect b = bounds();
        setBounds(ui::Rect(b.origin.x, b.origin.y, b.size.height, b.size.width));
    } else if (orientation == ui::InterfaceOrientation::PortraitUpsideDown) {
        radians = std::numbers::pi;
    }
    // The rotation is stored as the base that the show and hide animations scale from.
    rotationTransform_ = ui::AffineTransform::makeRotation(radians);
    if (animated) {
        ui::Animation::beginAnimations("");
        setTransform(rotationTransform_);
        ui::Animation::commitAnimations();
    } else {
        setTransform(rotationTransform_);
    }
}

// ---- properties

std::shared_ptr<ui::View> Wispbox::indicator() const {
    std::lock_guard lock(lock_);
    return indicator_;
}

std::shared_ptr<fnd::Timer> Wispbox::graceTimer() const {
    std::lock_guard lock(lock_);
    return graceTimer_;
}

std::shared_ptr<fnd::Timer> Wispbox::minShowTimer() const {
    std::lock_guard lock(lock_);
    return minShowTimer_;
}

std::optional<fnd::Date> Wispbox::showStarted() const {
    std::lock_guard lock(lock_);
    return showStarted_;
}

// This is the box size from the latest layoutSubviews.
ui::Size Wispbox::size() const {
    std::lock_guard lock(lock_);
    return size_;
}

// A plain property's value is read and written under the lock with no UI update, so a change such
// as margin shows only at the next layout.
#define WISPBOX_PROPERTY(Type, getter, setter, member)   \
    Type Wispbox::getter() const {                       \
        std::lock_guard lock(lock_);                     \
        return member;                                   \
    }                                                    \
    void Wispbox::setter(Type value) {                   \
        std::lock_guard lock(lock_);                     \
        member = std::move(value);                       \
    }

// An observed property releases the lock before observeValueForKeyPath, which takes lock_ again
// and, on the main thread, reads back through the locking getters.
#define WISPBOX_OBSERVED_PROPERTY(Type, getter, setter, member, key) \
    Type Wispbox::getter() const {                                   \
        std::lock_guard lock(lock_);                                 \
        return member;                                               \
    }                                                                \
    void Wispbox::setter(Type value) {                               \
        {                                                            \
            std::lock_guard lock(lock_);                             \
            member = std::move(value);                               \
        }                                                            \
        observeValueForKeyPath(key);                                 \
    }

WISPBOX_PROPERTY(std::function<void()>, completionBlock, setCompletionBlock, completionBlock_)
WISPBOX_PROPERTY(WispboxAnimation, animationType, setAnimationType, animationType_)
WISPBOX_PROPERTY(std::weak_ptr<WispboxDelegate>, delegate, setDelegate, delegate_)
WISPBOX_PROPERTY(double, opacity, setOpacity, opacity_)
WISPBOX_PROPERTY(std::optional<ui::Color>, color, setColor, color_)
WISPBOX_PROPERTY(double, xOffset, setXOffset, xOffset_)
WISPBOX_PROPERTY(double, yOffset, setYOffset, yOffset_)
WISPBOX_PROPERTY(double, margin, setMargin, margin_)
WISPBOX_PROPERTY(bool, dimBackground, setDimBackground, dimBackground_)
WISPBOX_PROPERTY(double, graceTime, setGraceTime, graceTime_)
WISPBOX_PROPERTY(double, minShowTime, setMinShowTime, minShowTime_)
WISPBOX_PROPERTY(bool, taskInProgress, setTaskInProgress, taskInProgress_)
WISPBOX_PROPERTY(bool, removeFromSuperViewOnHide, setRemoveFromSuperViewOnHide, removeFromSuperViewOnHide_)
WISPBOX_PROPERTY(ui::Size, minSize, setMinSize, minSize_)
WISPBOX_PROPERTY(bool, isSquare, setSquare, square_)

WISPBOX_OBSERVED_PROPERTY(WispboxMode, mode, setMode, mode_, kModeKey)
WISPBOX_OBSERVED_PROPERTY(std::shared_ptr<ui::View>, customView, setCustomView, customView_, kCustomViewKey)
WISPBOX_OBSERVED_PROPERTY(ui::Font, labelFont, setLabelFont, labelFont_, kLabelFontKey)
WISPBOX_OBSERVED_PROPERTY(ui::Font, detailsLabelFont, setDetailsLabelFont, detailsLabelFont_, kDetailsLabelFontKey)
WISPBOX_OBSERVED_PROPERTY(double, progress, setProgress, progress_, kProgressKey)

#undef WISPBOX_PROPERTY
#undef WISPBOX_OBSERVED_PROPERTY

std::string Wispbox::labelText() const {
    std::lock_guard lock(lock_);
    return labelText_;
}

void Wispbox::setLabelText(const std::string& text) {
    {
        std::lock_guard lock(lock_);
        labelText_ = text;
    }
    // Like the observed properties, the text is stored under the lock and the update runs after
    // the lock is released.
    observeValueForKeyPath(kLabelTextKey);
}

std::string Wispbox::detailsLabelText() const {
    std::lock_guard lock(lock_);
    return detailsLabelText_;
}

void Wispbox::setDetailsLabelText(const std::string& text) {
    {
        std::lock_guard lock(lock_);
        detailsLabelText_ = text;
    }
    observeValueForKeyPath(kDetailsLabelTextKey);
}

}  // namespace dravo
