#pragma once
// The app's heads-up progress view: a transparent view laid over a host view
// that floats an indicator and up to two grey labels over it while something
// loads, or shows a short confirmation with an icon. It draws no box and no
// dimmed background; `opacity`, `color` and `dimBackground` are kept for
// callers but change nothing on screen.
//
// Threads: showing, hiding, layout and drawing belong to the main thread.
// Properties may be set from any thread; what a change means for the screen
// (labels, indicator, progress) is applied on the main queue.
//
// Timing: a HUD's grace and minimum-show timers and its hide animation belong
// to the show or hide request that started them; a later show or hide takes
// them back, so the delegate hears `hudWasHidden` once per hide.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Date.h"
#include "foundation/Dispatch.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Timer.h"
#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace dravo {

class Wispbox;

enum class WispboxMode {
    WispboxModeLoading = 0,     // the 70 x 40 loading image sequence
    WispboxModePie = 1,         // a VxRoundProgressView
    WispboxModeBar = 2,         // a VxBarProgressView
    WispboxModeRing = 3,        // an annular VxRoundProgressView
    WispboxModeCustomView = 4,  // customView
    WispboxModeText = 5,        // labels only
};

enum class WispboxAnimation {
    WispboxAnimationFade = 0,
    WispboxAnimationShrink = 1,  // shows from 1.5x, hides to 0.5x
    WispboxAnimationGrow = 2,    // shows from 0.5x, hides to 1.5x
};

class WispboxDelegate {
public:
    virtual ~WispboxDelegate() = default;
    // The HUD has hidden (on the main thread).
    virtual void hudWasHidden(Wispbox& hud) { (void)hud; }
};

// The device orientation notification the HUD follows while it lives.
inline constexpr const char* kDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

class Wispbox : public ui::View {
public:
    UI_CLASS("Wispbox", ui::View)

    // The layout padding between the indicator and the labels.
    static constexpr double kPadding = 4;
    static constexpr const char* kLoadingImageFormat = "loading%d";

    // --- Making a HUD. A HUD is invisible (alpha 0) until shown; making one
    // does not add it to any view. (Static members in place of the
    // initialisers: a HUD builds its subviews once it is shared.)
    static std::shared_ptr<Wispbox> initWithFrame(const ui::Rect& frame);
    // Frame = the view's bounds (zero without a view).
    static std::shared_ptr<Wispbox> initWithView(const std::shared_ptr<ui::View>& view);
    static std::shared_ptr<Wispbox> initWithWindow(const std::shared_ptr<ui::View>& window) { return initWithView(window); }
    // A HUD that keeps `frame` through layout instead of covering its
    // superview, so that a title bar above the frame stays usable. The view
    // argument is not used.
    static std::shared_ptr<Wispbox> initWithCustomView(const std::shared_ptr<ui::View>& view, const ui::Rect& frame);

    // --- Class operations.
    // A new HUD over the view's bounds, added as its top subview and shown.
    static std::shared_ptr<Wispbox> showHUDAddedTo(const std::shared_ptr<ui::View>& view, bool animated);
    static std::shared_ptr<Wispbox> showHUDAddedTo(const std::shared_ptr<ui::View>& view, bool animated,
                                                   const ui::Rect& frame);
    // Hides (and removes once hidden) the HUD that HUDForView finds; false when there is none.
    static bool hideHUDForView(const std::shared_ptr<ui::View>& view, bool animated);
    // The same for every HUD of the view; returns how many there were.
    static std::size_t hideAllHUDsForView(const std::shared_ptr<ui::View>& view, bool animated);
    // The HUD among the view's direct subviews that is nearest the top, or nullptr.
    static std::shared_ptr<Wispbox> HUDForView(const std::shared_ptr<ui::View>& view);
    // The HUDs among the view's direct subviews, bottom first.
    static std::vector<std::shared_ptr<Wispbox>> allHUDsForView(const std::shared_ptr<ui::View>& view);

    // --- Showing and hiding (main thread).
    void show(bool animated);
    void hide(bool animated);
    // Hides after `delay` seconds on the main run loop.
    void hide(bool animated, double delay);

    // --- Tasks. The HUD shows while the work runs on the global queue (or the
    // given queue), and hides on the main queue when it ends.
    using Selector = std::function<void(const std::shared_ptr<fnd::Object>& target,
                                        const std::shared_ptr<fnd::Object>& object)>;
    // Sends `method` to `target` with `object` (both kept until the task ends);
    // a nil target receives nothing, as a message to nil does nothing.
    void showWhileExecuting(Selector method, std::shared_ptr<fnd::Object> target, std::shared_ptr<fnd::Object> object,
                            bool animated);
    void showAnimated(bool animated, std::function<void()> block);
    void showAnimated(bool animated, std::function<void()> block, std::function<void()> completion);
    void showAnimated(bool animated, std::function<void()> block, fnd::Queue& queue);
    void showAnimated(bool animated, std::function<void()> block, fnd::Queue& queue, std::function<void()> completion);

    // --- Properties (thread-safe).
    std::shared_ptr<ui::View> indicator() const;
    std::shared_ptr<fnd::Timer> graceTimer() const;
    std::shared_ptr<fnd::Timer> minShowTimer() const;
    // When the HUD last became visible; none while hidden.
    std::optional<fnd::Date> showStarted() const;
    // The content box computed by layout (nothing is drawn from it).
    ui::Size size() const;
    // The loading frames, loaded once (main thread).
    const std::vector<std::shared_ptr<ui::Image>>& loadingArray() const { return loadingArray_; }

    std::function<void()> completionBlock() const;
    void setCompletionBlock(std::function<void()> block);
    WispboxMode mode() const;
    void setMode(WispboxMode mode);
    WispboxAnimation animationType() const;
    void setAnimationType(WispboxAnimation type);
    std::shared_ptr<ui::View> customView() const;
    void setCustomView(std::shared_ptr<ui::View> view);
    std::weak_ptr<WispboxDelegate> delegate() const;
    void setDelegate(std::weak_ptr<WispboxDelegate> delegate);
    std::string labelText() const;
    void setLabelText(const std::string& text);
    std::string detailsLabelText() const;
    void setDetailsLabelText(const std::string& text);
    double opacity() const;
    void setOpacity(double opacity);
    std::optional<ui::Color> color() const;
    void setColor(std::optional<ui::Color> color);
    double xOffset() const;
    void setXOffset(double offset);
    double yOffset() const;
    void setYOffset(double offset);
    double margin() const;
    void setMargin(double margin);
    bool dimBackground() const;
    void setDimBackground(bool dim);
    double graceTime() const;
    void setGraceTime(double seconds);
    double minShowTime() const;
    void setMinShowTime(double seconds);
    bool taskInProgress() const;
    void setTaskInProgress(bool running);
    bool removeFromSuperViewOnHide() const;
    void setRemoveFromSuperViewOnHide(bool remove);
    ui::Font labelFont() const;
    void setLabelFont(ui::Font font);
    ui::Font detailsLabelFont() const;
    void setDetailsLabelFont(ui::Font font);
    double progress() const;
    void setProgress(double progress);
    ui::Size minSize() const;
    void setMinSize(ui::Size size);
    bool isSquare() const;
    void setSquare(bool square);

    // The two labels, for reading what the HUD shows.
    const std::shared_ptr<ui::Label>& label() const { return label_; }
    const std::shared_ptr<ui::Label>& detailsLabel() const { return detailsLabel_; }
    // The rotation that follows the status bar orientation.
    ui::AffineTransform rotationTransform() const { return rotationTransform_; }

    // --- View.
    void didMoveToSuperview() override;
    void layoutSubviews() override;
    void drawRect(const ui::Rect& rect) override;

    ~Wispbox() override;

    struct Passkey {
    private:
        Passkey() = default;
        friend class Wispbox;
    };
    Wispbox(Passkey, const ui::Rect& frame);

private:
    void commonInit();
    void hideDelayed(bool animated);
    void handleGraceTimer();
    void handleMinShowTimer();
    void showUsingAnimation(bool animated);
    void hideUsingAnimation(bool animated);
    void animationFinished();
    void done();
    static void launchExecution(const std::weak_ptr<Wispbox>& weak, const Selector& method,
                                const std::shared_ptr<fnd::Object>& target, const std::shared_ptr<fnd::Object>& object);
    void cleanUp();
    void cancelTimers();
    void setupLabels();
    void updateIndicators();
    void registerForKVO();
    void unregisterFromKVO();
    static const std::vector<std::string>& observableKeypaths();
    void observeValueForKeyPath(const std::string& keyPath);
    void updateUIForKeypath(const std::string& keyPath);
    void registerForNotifications();
    void unregisterFromNotifications();
    void deviceOrientationDidChange();
    void setTransformForCurrentOrientation(bool animated);

    mutable std::mutex lock_;
    std::shared_ptr<ui::View> indicator_;
    std::shared_ptr<fnd::Timer> graceTimer_;
    std::shared_ptr<fnd::Timer> minShowTimer_;
    std::optional<fnd::Date> showStarted_;
    ui::Size size_;
    std::vector<std::shared_ptr<ui::Image>> loadingArray_;
    std::function<void()> completionBlock_;
    WispboxMode mode_ = WispboxMode::WispboxModeLoading;
    WispboxAnimation animationType_ = WispboxAnimation::WispboxAnimationFade;
    std::shared_ptr<ui::View> customView_;
    std::weak_ptr<WispboxDelegate> delegate_;
    std::string labelText_;
    std::string detailsLabelText_;
    double opacity_ = 0.8;
    std::optional<ui::Color> color_;
    double xOffset_ = 0, yOffset_ = 0;
    double margin_ = 20;
    bool dimBackground_ = false;
    double graceTime_ = 0;
    double minShowTime_ = 0;
    bool taskInProgress_ = false;
    bool removeFromSuperViewOnHide_ = false;
    ui::Font labelFont_ = ui::Font::boldSystemFontOfSize(12);
    ui::Font detailsLabelFont_ = ui::Font::boldSystemFontOfSize(12);
    double progress_ = 0;
    ui::Size minSize_;
    bool square_ = false;

    // Main thread only.
    bool useAnimation_ = false;
    Selector methodForExecution_;
    std::shared_ptr<fnd::Object> targetForExecution_;
    std::shared_ptr<fnd::Object> objectForExecution_;
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<ui::Label> detailsLabel_;
    ui::AffineTransform rotationTransform_;
    bool keepsFrame_ = false;
    // Counts show and hide requests: a hide animation ends the HUD only when no
    // later request came in the meantime.
    unsigned long requestGeneration_ = 0;

    bool observing_ = false;  // guarded by lock_
    fnd::ObserverSet notificationObservers_;
};

}  // namespace dravo
