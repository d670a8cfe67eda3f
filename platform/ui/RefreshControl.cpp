/*
 * Implements the header and footer controls. A Finger observer on the host scroll view turns drags
 * into pull() and the drag's end into release(). pull() maps the distance to pullingPercent and
 * Idle or Pulling, and release() from Pulling begins refreshing. setState calls holdChanged only
 * when Refreshing starts or stops, to grow or shrink the host's inset, and then applyLook updates
 * alpha, title and image. Each host keeps at most one header and one footer, stored under their
 * own keys, so setting a new one replaces the old.
 */
#include "ui/RefreshControl.h"

#include <algorithm>
#include <any>

#include "ui/ScrollView.h"

namespace ui {
namespace {

constexpr const char* kHeaderKey = "ui.RefreshControl.header";
constexpr const char* kFooterKey = "ui.RefreshControl.footer";

// Yields nullptr when nothing is stored under the key or the stored value is not a shared_ptr<T>.
template <class T> std::shared_ptr<T> attached(const View& host, const char* key) {
    const std::any* slot = host.associatedIfPresent(key);
    if (!slot) return nullptr;
    // The pointer form of any_cast returns nullptr on a type mismatch instead of throwing.
    const auto* control = std::any_cast<std::shared_ptr<T>>(slot);
    return control ? *control : nullptr;
}

// Setting the same control again does nothing. A nullptr control removes the old one from its
// superview and leaves an empty pointer stored, which attached() then reports as nullptr.
template <class T> void attach(const std::shared_ptr<View>& host, std::shared_ptr<T> control, const char* key) {
    if (!host) return;
    auto old = attached<T>(*host, key);
    if (old == control) return;
    if (old) old->removeFromSuperview();
    host->associated(key) = control;
    if (control) host->addSubview(control);
}

}  // namespace

// ---- RefreshControl

// The finger on the host scroll view, seen through its content.
class RefreshControl::Finger : public ScrollViewObserver {
public:
    // Held weakly because the control owns this observer through finger_; a strong pointer here
    // would form a cycle.
    explicit Finger(std::weak_ptr<RefreshControl> control) : control_(std::move(control)) {}

    void scrollViewContentOffsetDidChange(ScrollView& scrollView, Point) override {
        // Only the user's drag pulls; code moving the content does not.
        if (!scrollView.isDragging()) return;
        // Each subclass measures the pull from its own edge: the top for the header, the content
        // end for the footer.
        if (auto c = control_.lock()) c->pull(c->pulledDistance(scrollView));
    }
    // A change of content size or inset moves the control, so the footer keeps following the end
    // of the content.
    void scrollViewContentSizeDidChange(ScrollView& scrollView) override { place(scrollView); }
    void scrollViewContentInsetDidChange(ScrollView& scrollView) override { place(scrollView); }
    void scrollViewDidEndDragging(ScrollView&) override {
        // Called on every drag end; release() itself decides from the state whether anything
        // begins.
        if (auto c = control_.lock()) c->release();
    }

private:
    void place(ScrollView& scrollView) {
        if (auto c = control_.lock()) c->placeIn(scrollView);
    }
    std::weak_ptr<RefreshControl> control_;
};

RefreshControl::RefreshControl(Style style, double height) : style_(style), height_(height) {
    // Width starts at zero; placeIn sets the host's width and FlexibleWidth keeps it following.
    setFrame(Rect(0, 0, 0, height));
    setAutoresizingMask(Autoresizing::FlexibleWidth);
    setBackgroundColor(Color::clearColor());
    stateLabel_ = std::make_shared<Label>();
    stateLabel_->setFont(Font::boldSystemFontOfSize(14));
    stateLabel_->setTextColor(Color::colorWithWhite(0.4));
    stateLabel_->setTextAlignment(TextAlignment::Center);
    stateLabel_->setBackgroundColor(Color::clearColor());
    // Only the AnimatedImages style gets an image view; applyLook and layoutSubviews check for its
    // absence.
    if (style_ == Style::AnimatedImages) {
        animationView_ = std::make_shared<ImageView>();
        animationView_->setContentMode(ContentMode::Right);
    }
}

// Subviews can be added only once the control is owned by a shared_ptr.
void RefreshControl::ensureParts() {
    // During construction weak_from_this is still expired, so the setTitle calls in subclass
    // constructors return here; the factory functions call ensureParts again after make_shared.
    if (partsAdded_ || weak_from_this().expired()) return;
    partsAdded_ = true;
    addSubview(stateLabel_);
    if (animationView_) addSubview(animationView_);
}

void RefreshControl::beginRefreshing() {
    if (isRefreshing()) return;
    // The block may drop the last reference to this control (by replacing it).
    auto keep = weak_from_this().lock();
    // A full percent makes the look show an opaque control and the last image frame.
    pullingPercent_ = 1;
    setState(RefreshState::Refreshing);
    // Runs a copy, so a block that replaces refreshingBlock_ does not destroy the function while
    // it runs.
    if (auto block = refreshingBlock_) block();
}

void RefreshControl::endRefreshing() {
    // Returns to Idle from any state, NoMoreData included.
    pullingPercent_ = 0;
    setState(RefreshState::Idle);
}

void RefreshControl::setAutomaticallyChangeAlpha(bool a) {
    automaticallyChangeAlpha_ = a;
    applyLook();
}

bool RefreshControl::takesFinger() const { return host_.lock() && !isHidden(); }

void RefreshControl::pull(double distance) {
    // Ignored while refreshing and in NoMoreData, and also when the control is detached or hidden.
    if (!takesFinger() || isRefreshing() || state_ == RefreshState::NoMoreData) return;
    // With height 54, a distance of 27 gives 0.5 and Idle; 81 gives 1.5 and Pulling. Negative
    // distances count as 0, and a zero height always gives 0.
    pullingPercent_ = height_ > 0 ? std::max(0.0, distance) / height_ : 0;
    setState(pullingPercent_ >= 1 ? RefreshState::Pulling : RefreshState::Idle);
}

void RefreshControl::release() {
    // Refreshing and NoMoreData are left as they are. From Idle the percent drops to 0, so an
    // automatic alpha fades the control out.
    if (state_ == RefreshState::Pulling) {
        beginRefreshing();
    } else if (state_ == RefreshState::Idle) {
        pullingPercent_ = 0;
        applyLook();
    }
}

void RefreshControl::pullToRefresh() {
    // One and a half heights always reach Pulling, so release() begins; a detached or hidden
    // control ignores the pull and nothing begins.
    pull(height_ * 1.5);
    release();
}

void RefreshControl::setState(RefreshState state) {
    const bool wasRefreshing = isRefreshing();
    state_ = state;
    // Idle to Pulling and similar moves leave the inset alone. Only entering or leaving Refreshing
    // on a scroll-view host changes it.
    if (wasRefreshing != isRefreshing()) {
        if (auto scrollView = hostScrollView()) holdChanged(*scrollView, isRefreshing());
    }
    applyLook();
}

std::shared_ptr<ScrollView> RefreshControl::hostScrollView() const {
    // Null when the host is gone or is not a ScrollView.
    return std::dynamic_pointer_cast<ScrollView>(host_.lock());
}

void RefreshControl::holdChanged(ScrollView& scrollView, bool holding) {
    // The zero check keeps a second hold from growing the inset twice. A header grows the top by
    // 54 and later takes back exactly 54.
    if (holding && heldInset_ == 0) {
        heldInset_ = height_;
        growInset(scrollView, heldInset_);
    } else if (!holding && heldInset_ != 0) {
        // Takes back only what this control added: others may have changed the inset meanwhile.
        growInset(scrollView, -heldInset_);
        heldInset_ = 0;
    }
}

void RefreshControl::setTitle(const std::string& title, RefreshState state) {
    titles_[state] = title;
    applyLook();
}

std::string RefreshControl::titleForState(RefreshState state) const {
    auto it = titles_.find(state);
    // A state without a title shows an empty label.
    return it == titles_.end() ? std::string() : it->second;
}

void RefreshControl::setImages(std::vector<std::shared_ptr<Image>> images, RefreshState state, double duration) {
    // Replaces any images set earlier for that state; a duration of 0 is worked out from the frame
    // count when animating.
    images_[state] = Frames{std::move(images), duration};
    applyLook();
}

void RefreshControl::applyLook() {
    ensureParts();
    if (automaticallyChangeAlpha_) {
        // At a pull of 0.5 the alpha is 0.5; past the height it stays at 1, and once release
        // resets an idle control it is 0.
        setAlpha(isRefreshing() ? 1 : std::min(pullingPercent_, 1.0));
    }
    stateLabel_->setText(titleForState(state_));
    if (!animationView_) return;
    auto it = images_.find(state_);
    // A state without its own images falls back to Idle's.
    if (it == images_.end()) it = images_.find(RefreshState::Idle);
    // Stopped before either branch so an earlier Refreshing animation does not keep running.
    animationView_->stopAnimating();
    if (it == images_.end() || it->second.images.empty()) {
        animationView_->setAnimationImages({});
        animationView_->setImage(nullptr);
        return;
    }
    const auto& frames = it->second;
    if (state_ == RefreshState::Refreshing && frames.images.size() > 1) {
        animationView_->setAnimationImages(frames.images);
        animationView_->setAnimationDuration(frames.duration > 0 ? frames.duration
                                                                 : 0.1 * static_cast<double>(frames.images.size()));
        animationView_->startAnimating();
    } else {
        // While pulling, the frame follows the pull.
        std::size_t last = frames.images.size() - 1;
        // With 5 frames, last is 4: a percent of 0.6 gives 2.4, so index 2, and 1.5 gives 6,
        // clamped to 4. A single Refreshing image also takes this branch and shows frame 0.
        std::size_t index = std::min(last, static_cast<std::size_t>(pullingPercent_ * static_cast<double>(last)));
        animationView_->setImage(frames.images[index]);
    }
}

void RefreshControl::layoutSubviews() {
    Rect b = bounds();
    // The label fills the control and centres its text.
    stateLabel_->setFrame(b);
    if (animationView_) {
        // Left of the centred text.
        animationView_->setFrame(Rect(0, 0, std::max(0.0, b.size.width / 2 - 60), b.size.height));
    }
}

void RefreshControl::attachTo(const std::shared_ptr<View>& host) {
    // Leaving the old scroll view gives back any inset this control added and stops following its
    // content.
    if (auto old = hostScrollView()) {
        if (heldInset_ != 0) holdChanged(*old, false);
        if (finger_) old->removeObserver(finger_.get());
    }
    host_ = host;
    if (auto scrollView = hostScrollView()) {
        // An empty or short list must still follow a pull.
        scrollView->setAlwaysBounceVertical(true);
        // The observer is made once and reused for later hosts; sharedSelf needs the control to be
        // shared-owned.
        if (!finger_) finger_ = std::make_shared<Finger>(std::weak_ptr<RefreshControl>(sharedSelf<RefreshControl>()));
        scrollView->addObserver(finger_);
        // A control already refreshing holds the new host's inset at once.
        if (isRefreshing()) holdChanged(*scrollView, true);
    }
    // Any host, scroll view or not, places the control.
    if (host) placeIn(*host);
    applyLook();
}

// ---- RefreshHeader

RefreshHeader::RefreshHeader(Style style) : RefreshControl(style, kHeight) {
    // Default titles per state; setTitle replaces them.
    setTitle("下拉刷新", RefreshState::Idle);
    setTitle("松开立即刷新", RefreshState::Pulling);
    setTitle("正在刷新…", RefreshState::Refreshing);
}

std::shared_ptr<RefreshHeader> RefreshHeader::normalHeader(RefreshingBlock block) {
    auto header = std::make_shared<RefreshHeader>(Style::Plain);
    header->setRefreshingBlock(std::move(block));
    // The constructor could not add the subviews, since no shared_ptr owned the control yet.
    header->ensureParts();
    return header;
}

std::shared_ptr<RefreshHeader> RefreshHeader::gifHeader(RefreshingBlock block) {
    auto header = std::make_shared<RefreshHeader>(Style::AnimatedImages);
    header->setRefreshingBlock(std::move(block));
    header->ensureParts();
    return header;
}

// Sits just above the content, at a negative y of one height.
void RefreshHeader::placeIn(View& host) { setFrame(Rect(0, -kHeight, host.bounds().size.width, kHeight)); }

double RefreshHeader::pulledDistance(const ScrollView& scrollView) const {
    // With a top inset of 64, an offset of -64 is a pull of 0 and -144 a pull of 80.
    return -scrollView.contentInset().top - scrollView.contentOffset().y;
}

void RefreshHeader::growInset(ScrollView& scrollView, double amount) const {
    EdgeInsets inset = scrollView.contentInset();
    inset.top += amount;
    scrollView.setContentInset(inset);
}

void RefreshHeader::holdChanged(ScrollView& scrollView, bool holding) {
    RefreshControl::holdChanged(scrollView, holding);
    // While the user drags, the finger keeps the offset; only the inset changes.
    if (scrollView.isDragging()) return;
    const double top = -scrollView.contentInset().top;
    Point offset = scrollView.contentOffset();
    // Begun by code, the content comes down to show the control; once it ends,
    // content still showing the control goes back up.
    if (holding ? offset.y != top : offset.y < top) {
        offset.y = top;
        scrollView.setContentOffset(offset);
    }
}

// ---- RefreshFooter

RefreshFooter::RefreshFooter(Kind kind, Style style) : RefreshControl(style, kHeight), kind_(kind) {
    // The Auto kind gets a different idle title from the Back kind.
    setTitle(kind == Kind::Auto ? "点击或上拉加载更多" : "上拉加载更多", RefreshState::Idle);
    setTitle("松开立即加载", RefreshState::Pulling);
    setTitle("正在加载…", RefreshState::Refreshing);
    setTitle("没有更多数据了", RefreshState::NoMoreData);
}

std::shared_ptr<RefreshFooter> RefreshFooter::autoNormalFooter(RefreshingBlock block) {
    auto footer = std::make_shared<RefreshFooter>(Kind::Auto, Style::Plain);
    footer->setRefreshingBlock(std::move(block));
    footer->ensureParts();
    return footer;
}

std::shared_ptr<RefreshFooter> RefreshFooter::autoGifFooter(RefreshingBlock block) {
    auto footer = std::make_shared<RefreshFooter>(Kind::Auto, Style::AnimatedImages);
    footer->setRefreshingBlock(std::move(block));
    footer->ensureParts();
    return footer;
}

std::shared_ptr<RefreshFooter> RefreshFooter::backNormalFooter(RefreshingBlock block) {
    auto footer = std::make_shared<RefreshFooter>(Kind::Back, Style::Plain);
    footer->setRefreshingBlock(std::move(block));
    footer->ensureParts();
    return footer;
}

// Leaving Refreshing this way still gives back the held inset through setState.
void RefreshFooter::endRefreshingWithNoMoreData() { setState(RefreshState::NoMoreData); }

void RefreshFooter::resetNoMoreData() {
    // Other states are left as they are.
    if (state() == RefreshState::NoMoreData) setState(RefreshState::Idle);
}

void RefreshFooter::pull(double distance) {
    // The automatic kind loads as soon as the end shows; no release is needed.
    if (kind_ == Kind::Auto) {
        // Any positive distance begins, and only from Idle, so the Auto kind never reaches Pulling
        // and ignores the finger in NoMoreData.
        if (distance > 0 && state() == RefreshState::Idle && takesFinger()) beginRefreshing();
        return;
    }
    RefreshControl::pull(distance);
}

void RefreshFooter::placeIn(View& host) {
    Rect b = host.bounds();
    // On a host that is not a scroll view, the footer sits just below its bounds.
    double y = b.size.height;
    if (auto* scrollView = dynamic_cast<ScrollView*>(&host)) {
        const EdgeInsets inset = scrollView->contentInset();
        y = scrollView->contentSize().height;
        // The back kind waits out of sight below short content.
        if (kind_ == Kind::Back) y = std::max(y, b.size.height - inset.top - inset.bottom + heldInset());
    }
    setFrame(Rect(0, y, b.size.width, kHeight));
}

double RefreshFooter::pulledDistance(const ScrollView& scrollView) const {
    const EdgeInsets inset = scrollView.contentInset();
    // The offset at which the end of the content (or, for short content, its top) meets the bottom edge.
    const double end = std::max(scrollView.contentSize().height + inset.bottom - scrollView.bounds().size.height,
                                -inset.top);
    return scrollView.contentOffset().y - end;
}

void RefreshFooter::growInset(ScrollView& scrollView, double amount) const {
    EdgeInsets inset = scrollView.contentInset();
    inset.bottom += amount;
    scrollView.setContentInset(inset);
}

// ---- attaching

void setRefreshHeader(const std::shared_ptr<View>& host, std::shared_ptr<RefreshHeader> header) {
    // The old control is detached first, so it gives back its inset and observer before the new
    // one attaches; the same control is not detached.
    if (auto old = host ? refreshHeader(*host) : nullptr; old && old != header) old->attachTo(nullptr);
    attach(host, header, kHeaderKey);
    if (header) header->attachTo(host);
}

// Returns nullptr when the host has no header.
std::shared_ptr<RefreshHeader> refreshHeader(const View& host) { return attached<RefreshHeader>(host, kHeaderKey); }

void setRefreshFooter(const std::shared_ptr<View>& host, std::shared_ptr<RefreshFooter> footer) {
    if (auto old = host ? refreshFooter(*host) : nullptr; old && old != footer) old->attachTo(nullptr);
    attach(host, footer, kFooterKey);
    if (footer) footer->attachTo(host);
}

std::shared_ptr<RefreshFooter> refreshFooter(const View& host) { return attached<RefreshFooter>(host, kFooterKey); }

}  // namespace ui
