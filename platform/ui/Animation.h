#pragma once
// View animations, headless: the changes apply at once (the final state), the
// parameters are recorded, and the completion runs on the main run loop once
// the delay and duration have passed (by the clock, so virtual time drives it).
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// UIViewAnimationOptions
namespace AnimationOption {
inline constexpr unsigned long LayoutSubviews = 1 << 0;
inline constexpr unsigned long AllowUserInteraction = 1 << 1;
inline constexpr unsigned long BeginFromCurrentState = 1 << 2;
inline constexpr unsigned long Repeat = 1 << 3;
inline constexpr unsigned long Autoreverse = 1 << 4;
inline constexpr unsigned long CurveEaseInOut = 0 << 16;
inline constexpr unsigned long CurveEaseIn = 1 << 16;
inline constexpr unsigned long CurveEaseOut = 2 << 16;
inline constexpr unsigned long CurveLinear = 3 << 16;
}  // namespace AnimationOption

enum class AnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

struct AnimationRecord {
    double duration = 0;
    double delay = 0;
    unsigned long options = 0;
    std::optional<double> springDamping;
    std::optional<double> initialSpringVelocity;
    std::string identifier;  // beginAnimations' id
    bool hasCompletion = false;
};

class Animation {
public:
    // animateWithDuration:delay:options:animations:completion:. The completion
    // receives true (finished). A repeating animation never completes.
    static void animate(double duration, double delay, unsigned long options, const std::function<void()>& changes,
                        std::function<void(bool)> completion = {});
    static void animateWithSpring(double duration, double delay, double damping, double velocity,
                                  unsigned long options, const std::function<void()>& changes,
                                  std::function<void(bool)> completion = {});

    // beginAnimations:context: ... commitAnimations; the stop handler stands in
    // for the delegate's did-stop selector.
    static void beginAnimations(const std::string& identifier);
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(AnimationCurve curve);
    static void setAnimationDidStop(std::function<void()> handler);
    static void commitAnimations();

    // Every animation started, in order (reset with the toolkit).
    static const std::vector<AnimationRecord>& records();
    static void clearRecords();
};

}  // namespace ui
