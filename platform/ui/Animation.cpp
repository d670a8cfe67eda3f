/*
 * Records every animation started through the block-style calls or a begin/commit pair, applies
 * the changes at once, and schedules the completion on the main queue after the delay plus the
 * duration. beginAnimations opens a pending record on a stack; the setter calls edit the innermost
 * record, and commitAnimations pops it and runs it.
 */
#include "ui/Animation.h"

#include "foundation/Dispatch.h"
#include "foundation/Singletons.h"

namespace ui {

namespace {
struct AnimationState {
    std::vector<AnimationRecord> records;
    struct Pending {
        AnimationRecord record;
        unsigned long curve = 0;
        std::function<void()> didStop;
    };
    // Setters and commits act on the back entry, which is the innermost open block; with none open
    // they do nothing.
    std::vector<Pending> open;  // beginAnimations nesting
};

AnimationState& state() {
    static fnd::Shared<AnimationState> instance;
    return instance.get();
}

void run(AnimationRecord record, const std::function<void()>& changes, std::function<void(bool)> completion) {
    record.hasCompletion = static_cast<bool>(completion);
    state().records.push_back(record);
    if (changes) changes();
    // A repeating animation is recorded and its changes are applied, but its completion is never
    // scheduled.
    if (!completion || (record.options & AnimationOption::Repeat)) return;
    // Negative values count as zero: delay 0.5 and duration 0.3 give 0.8 seconds, while delay -1
    // and duration 0.3 give 0.3.
    const double after = (record.delay > 0 ? record.delay : 0) + (record.duration > 0 ? record.duration : 0);
    fnd::dispatch::mainQueue().after(after, [completion = std::move(completion)] { completion(true); });
}
}  // namespace

void Animation::animate(double duration, double delay, unsigned long options, const std::function<void()>& changes,
                        std::function<void(bool)> completion) {
    AnimationRecord r;
    r.duration = duration;
    r.delay = delay;
    r.options = options;
    run(r, changes, std::move(completion));
}

void Animation::animateWithSpring(double duration, double delay, double damping, double velocity,
                                  unsigned long options, const std::function<void()>& changes,
                                  std::function<void(bool)> completion) {
    AnimationRecord r;
    r.duration = duration;
    r.delay = delay;
    r.options = options;
    r.springDamping = damping;
    r.initialSpringVelocity = velocity;
    run(r, changes, std::move(completion));
}

void Animation::beginAnimations(const std::string& identifier) {
    AnimationState::Pending p;
    p.record.identifier = identifier;
    p.record.duration = 0.2;  // the platform's default for this style
    state().open.push_back(std::move(p));
}

void Animation::setAnimationDuration(double s) {
    if (!state().open.empty()) state().open.back().record.duration = s;
}

void Animation::setAnimationDelay(double s) {
    if (!state().open.empty()) state().open.back().record.delay = s;
}

void Animation::setAnimationCurve(AnimationCurve curve) {
    // Replaces all options with the curve shifted into bits 16 and up, so EaseIn (1) becomes 1 <<
    // 16, the value of AnimationOption::CurveEaseIn.
    if (!state().open.empty()) state().open.back().record.options = static_cast<unsigned long>(curve) << 16;
}

void Animation::setAnimationDidStop(std::function<void()> handler) {
    if (!state().open.empty()) state().open.back().didStop = std::move(handler);
}

void Animation::commitAnimations() {
    auto& st = state();
    if (st.open.empty()) return;
    auto p = std::move(st.open.back());
    st.open.pop_back();
    std::function<void(bool)> completion;
    if (p.didStop) completion = [stop = std::move(p.didStop)](bool) { stop(); };
    // No changes are passed, because changes made between begin and commit were already applied
    // directly; the did-stop handler, if any, is wrapped as a completion that ignores its flag.
    run(p.record, {}, std::move(completion));
}

const std::vector<AnimationRecord>& Animation::records() { return state().records; }
void Animation::clearRecords() { state().records.clear(); }

}  // namespace ui
