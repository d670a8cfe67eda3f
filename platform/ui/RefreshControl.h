#pragma once
// Pull-to-refresh controls: a header that the user pulls down past its height
// and a footer at the end of the content, attached to the view that scrolls.
//
// On a scroll view the controls follow the finger through ScrollViewObserver:
// while the user drags, the distance the content is pulled past the top (the
// header) or past the end of the content (the footer) is the pull, and lifting
// the finger is the release. The header sits just above the content, the
// footer just after its end (the back kind: at least below the visible area);
// while a control refreshes, the content inset grows by its height so the
// content rests with the control in view, and shrinks back when it ends.
// Attaching a control lets the content bounce vertically, so an empty or
// short list can still be pulled.
//
// On any other view the header sits just above its bounds, the footer just
// below, and code drives them with pull() and release().
//
// - beginRefreshing() moves to Refreshing and runs the refreshing block once,
//   at once. While the control is refreshing it does nothing, so a block may
//   ask its own control to begin without running again.
// - endRefreshing() returns to Idle; a footer can rest in NoMoreData instead,
//   where the finger no longer loads until resetNoMoreData().
// - A hidden or detached control ignores the finger; code can still begin it.
// - With automaticallyChangeAlpha the control fades in with the pull and is
//   transparent while idle.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace ui {

class RefreshHeader;
class RefreshFooter;
class ScrollView;
class ScrollViewObserver;

enum class RefreshState { Idle = 1, Pulling = 2, Refreshing = 3, WillRefresh = 4, NoMoreData = 5 };

class RefreshControl : public View {
public:
    UI_CLASS("RefreshControl", View)
    using RefreshingBlock = std::function<void()>;
    // Plain: a text per state. AnimatedImages: an image animation per state beside the text.
    enum class Style { Plain, AnimatedImages };

    RefreshState state() const { return state_; }
    bool isRefreshing() const { return state_ == RefreshState::Refreshing; }
    Style style() const { return style_; }

    void setRefreshingBlock(RefreshingBlock block) { refreshingBlock_ = std::move(block); }
    // A target's member function, held weakly: nothing runs once the target is gone.
    template <class T> void setRefreshingTarget(const std::shared_ptr<T>& target, void (T::*action)()) {
        std::weak_ptr<T> weak = target;
        refreshingBlock_ = [weak, action] {
            if (auto t = weak.lock()) ((*t).*action)();
        };
    }

    void beginRefreshing();
    void endRefreshing();

    bool automaticallyChangeAlpha() const { return automaticallyChangeAlpha_; }
    void setAutomaticallyChangeAlpha(bool a);
    // How far the current pull has come, as a share of the control's height.
    double pullingPercent() const { return pullingPercent_; }

    // The view the control is attached to, or nullptr.
    std::shared_ptr<View> scrollView() const { return host_.lock(); }

    // --- The finger. pull() moves the content by `distance` points towards the
    // control; release() lets go, which begins refreshing once pulled past
    // the control's height. pullToRefresh() does both with a long pull.
    virtual void pull(double distance);
    void release();
    void pullToRefresh();

    // --- Look.
    void setTitle(const std::string& title, RefreshState state);
    std::string titleForState(RefreshState state) const;
    std::shared_ptr<Label> stateLabel() const { return stateLabel_; }
    // The images for a state (AnimatedImages); states without their own use Idle's.
    void setImages(std::vector<std::shared_ptr<Image>> images, RefreshState state, double duration = 0);
    std::shared_ptr<ImageView> animationView() const { return animationView_; }

    void layoutSubviews() override;

protected:
    RefreshControl(Style style, double height);
    void setState(RefreshState state);
    // Lets a host place the control; the header above, the footer below.
    virtual void placeIn(View& host) = 0;
    // How far the scroll view's content is pulled past this control's edge
    // (nothing yet: zero or less).
    virtual double pulledDistance(const ScrollView& scrollView) const = 0;
    // The inset that holds the control in view while it refreshes, by `amount` points.
    virtual void growInset(ScrollView& scrollView, double amount) const = 0;
    // A refresh began (true) or ended (false) while attached to a scroll view.
    virtual void holdChanged(ScrollView& scrollView, bool holding);
    double height() const { return height_; }
    // What this control added to the inset while it refreshes (0 otherwise).
    double heldInset() const { return heldInset_; }
    bool takesFinger() const;
    void ensureParts();

    friend void setRefreshHeader(const std::shared_ptr<View>&, std::shared_ptr<RefreshHeader>);
    friend void setRefreshFooter(const std::shared_ptr<View>&, std::shared_ptr<RefreshFooter>);
    void attachTo(const std::shared_ptr<View>& host);

private:
    class Finger;
    friend class Finger;
    void applyLook();
    std::shared_ptr<ScrollView> hostScrollView() const;

    Style style_;
    double height_;
    RefreshState state_ = RefreshState::Idle;
    RefreshingBlock refreshingBlock_;
    bool automaticallyChangeAlpha_ = false;
    double pullingPercent_ = 0;
    std::weak_ptr<View> host_;
    // Follows the host scroll view's content; the scroll view holds it weakly.
    std::shared_ptr<ScrollViewObserver> finger_;
    // The inset this control added while refreshing, taken back when it ends.
    double heldInset_ = 0;
    std::map<RefreshState, std::string> titles_;
    struct Frames {
        std::vector<std::shared_ptr<Image>> images;
        double duration = 0;
    };
    std::map<RefreshState, Frames> images_;
    std::shared_ptr<Label> stateLabel_;
    std::shared_ptr<ImageView> animationView_;
    bool partsAdded_ = false;
};

class RefreshHeader : public RefreshControl {
public:
    UI_CLASS("RefreshHeader", RefreshControl)
    static constexpr double kHeight = 54;

    static std::shared_ptr<RefreshHeader> normalHeader(RefreshingBlock block = {});
    static std::shared_ptr<RefreshHeader> gifHeader(RefreshingBlock block = {});

    explicit RefreshHeader(Style style);

protected:
    void placeIn(View& host) override;
    double pulledDistance(const ScrollView& scrollView) const override;
    void growInset(ScrollView& scrollView, double amount) const override;
    void holdChanged(ScrollView& scrollView, bool holding) override;
};

class RefreshFooter : public RefreshControl {
public:
    UI_CLASS("RefreshFooter", RefreshControl)
    static constexpr double kHeight = 44;
    // Auto: loads as soon as the end of the content comes into view.
    // Back: rests below the end and loads when pulled past its height.
    enum class Kind { Auto, Back };

    static std::shared_ptr<RefreshFooter> autoNormalFooter(RefreshingBlock block = {});
    static std::shared_ptr<RefreshFooter> autoGifFooter(RefreshingBlock block = {});
    static std::shared_ptr<RefreshFooter> backNormalFooter(RefreshingBlock block = {});

    RefreshFooter(Kind kind, Style style);
    Kind kind() const { return kind_; }

    void endRefreshingWithNoMoreData();
    void resetNoMoreData();

    void pull(double distance) override;

protected:
    void placeIn(View& host) override;
    double pulledDistance(const ScrollView& scrollView) const override;
    void growInset(ScrollView& scrollView, double amount) const override;

private:
    Kind kind_;
};

// Attaches the control to the host (replacing and removing the one it had);
// nullptr only removes. The host keeps its controls.
void setRefreshHeader(const std::shared_ptr<View>& host, std::shared_ptr<RefreshHeader> header);
std::shared_ptr<RefreshHeader> refreshHeader(const View& host);
void setRefreshFooter(const std::shared_ptr<View>& host, std::shared_ptr<RefreshFooter> footer);
std::shared_ptr<RefreshFooter> refreshFooter(const View& host);

}  // namespace ui
