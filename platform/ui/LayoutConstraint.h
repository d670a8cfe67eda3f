#pragma once
// Layout constraints (NSLayoutConstraint) as data, and a solver for the fully
// determined layouts the app builds.
//
// A constraint says item1.attribute1 (relation) multiplier x item2.attribute2
// + constant, or item1.attribute1 (relation) constant without a second item.
// A view holds the constraints added to it (it does not keep their items
// alive); activating a constraint adds it to the items' nearest common
// ancestor. Views laid out by constraints turn translatesAutoresizingMaskIntoConstraints
// off; every other view keeps its frame and is a fixed point for the solver.
//
// Solving happens when a view that holds constraints lays out (layoutIfNeeded,
// the window's pass): its constraints are solved in its bounds' coordinates
// and the frames of the constrained views are set, before its layoutSubviews.
// The constraints held by the constrained views and their subviews join the
// same system, so a view can take its size from what it holds (a bubble
// around a label, under a maximum width). The solver takes the required
// equalities in the order they were added, then inequalities that the result
// breaks (held at their limit), then optional constraints by priority, then
// the intrinsic content sizes (a multi-line label's height for its solved
// width): those of views without laid-out subviews before their containers',
// and a size that another one squeezed below its intrinsic value held first on
// the next pass, as a view resists squeezing more than it clings to its size;
// finally it keeps the current frame for anything still open. An intrinsic
// size that a required constraint contradicts gives way. Required constraints that contradict earlier ones
// are logged and left out, as the phone breaks a constraint.
//
// Visual format strings cover what the app writes: "H:" or "V:" (default H),
// "|" for the superview, "-" (standard spacing: 8 between views, 20 to the
// edge), "-N-" or "-metric-" or "-(==N)-", views "[name]" with size predicates
// "[name(==w)]", "[name(>=40,<=200)]", "[name(==other)]", and priorities "@750".
// A format that cannot be read is logged and makes no constraints.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "foundation/Value.h"

namespace ui {

class View;

enum class LayoutAttribute { NotAnAttribute = 0, Left = 1, Right = 2, Top = 3, Bottom = 4, Leading = 5, Trailing = 6, Width = 7, Height = 8, CenterX = 9, CenterY = 10, Baseline = 11 };
enum class LayoutRelation { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };

namespace LayoutPriority {
inline constexpr double Required = 1000;
inline constexpr double DefaultHigh = 750;
inline constexpr double DefaultLow = 250;
}  // namespace LayoutPriority

class LayoutConstraint : public fnd::Object {
public:
    std::string className() const override { return "NSLayoutConstraint"; }

    static std::shared_ptr<LayoutConstraint> constraintWithItem(const std::shared_ptr<View>& view1, LayoutAttribute attr1,
                                                                LayoutRelation relation,
                                                                const std::shared_ptr<View>& view2, LayoutAttribute attr2,
                                                                double multiplier, double constant);
    using Views = std::map<std::string, std::shared_ptr<View>>;
    // options are accepted and not used (the app passes 0).
    static std::vector<std::shared_ptr<LayoutConstraint>> constraintsWithVisualFormat(const std::string& format,
                                                                                      unsigned long options,
                                                                                      const fnd::Dictionary& metrics,
                                                                                      const Views& views);
    static void activateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    static void deactivateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);

    std::shared_ptr<View> firstItem() const { return first_.lock(); }
    std::shared_ptr<View> secondItem() const { return second_.lock(); }
    LayoutAttribute firstAttribute() const { return attr1_; }
    LayoutAttribute secondAttribute() const { return attr2_; }
    LayoutRelation relation() const { return relation_; }
    double multiplier() const { return multiplier_; }
    double constant() const { return constant_; }
    // The holder lays out again.
    void setConstant(double c);
    double priority() const { return priority_; }
    void setPriority(double p);
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(const std::string& id) { identifier_ = id; }

    // Added to a view (by addConstraint or by activation).
    bool isActive() const { return !holder_.expired(); }
    void setActive(bool active);
    std::shared_ptr<View> holder() const { return holder_.lock(); }
    void setHolder(const std::shared_ptr<View>& v) { holder_ = v; }

private:
    std::weak_ptr<View> first_, second_, holder_;
    LayoutAttribute attr1_ = LayoutAttribute::NotAnAttribute, attr2_ = LayoutAttribute::NotAnAttribute;
    LayoutRelation relation_ = LayoutRelation::Equal;
    double multiplier_ = 1, constant_ = 0, priority_ = LayoutPriority::Required;
    std::string identifier_;
};

// Solves the constraints the view holds and sets the frames of the views they
// lay out (see above). Called by View::layoutIfNeeded.
void solveConstraints(View& holder);

}  // namespace ui
