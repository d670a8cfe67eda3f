/*
 * Builds constraints, hangs each on the nearest common ancestor of its items, turns visual format
 * strings into constraint lists, and solves a holder's constraints into frames. The solver gives
 * each laid-out view four unknowns (x, y, width and height in the holder's coordinates). It feeds
 * linear equations one at a time into an incremental Gauss–Jordan basis that refuses any equation
 * contradicting the ones already in it, so the feeding order is the order of precedence. run
 * repeats the solve, pinning broken inequalities, squeezed intrinsic sizes and multi-line label
 * heights between passes. apply then writes the frames, outermost first.
 */
#include "ui/LayoutConstraint.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <optional>
#include <set>

#include "foundation/Log.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace ui {

// ---- the constraint

std::shared_ptr<LayoutConstraint> LayoutConstraint::constraintWithItem(const std::shared_ptr<View>& view1,
                                                                       LayoutAttribute attr1, LayoutRelation relation,
                                                                       const std::shared_ptr<View>& view2,
                                                                       LayoutAttribute attr2, double multiplier,
                                                                       double constant) {
    // A missing second item turns the second attribute into NotAnAttribute whatever was passed, so
    // a constant-only constraint never carries a second attribute.
    auto c = std::make_shared<LayoutConstraint>();
    c->first_ = view1;
    c->second_ = view2;
    c->attr1_ = attr1;
    c->attr2_ = view2 ? attr2 : LayoutAttribute::NotAnAttribute;
    c->relation_ = relation;
    c->multiplier_ = multiplier;
    c->constant_ = constant;
    return c;
}

namespace {
// A view's own size constraints are solved by its superview, so both lay out again.
void relayout(const std::shared_ptr<View>& holder) {
    // Does nothing for a constraint that no view holds, that is, one that is not active.
    if (!holder) return;
    holder->setNeedsLayout();
    if (auto s = holder->superview()) s->setNeedsLayout();
}
}  // namespace

void LayoutConstraint::setConstant(double c) {
    constant_ = c;
    relayout(holder_.lock());
}

void LayoutConstraint::setPriority(double p) {
    // Priorities are kept within 1 to Required (1000): 0 becomes 1 and 2000 becomes 1000; anything
    // below Required counts as optional in the solver.
    priority_ = std::clamp(p, 1.0, LayoutPriority::Required);
    relayout(holder_.lock());
}

namespace {

// Walks up from a (a itself is tried first) and returns the first view that contains b. With one
// item missing the other is returned, so a constraint without a second item is held by its first
// item's view. The result is null when the two views share no ancestor.
std::shared_ptr<View> nearestCommonAncestor(const std::shared_ptr<View>& a, const std::shared_ptr<View>& b) {
    if (!a) return b;
    if (!b) return a;
    for (auto v = a; v; v = v->superview())
        if (b->isDescendantOfView(v.get())) return v;
    return nullptr;
}

}  // namespace

void LayoutConstraint::setActive(bool active) {
    if (!active) {
        // Deactivation removes the constraint from whichever view holds it now; a constraint no
        // view holds is left alone.
        if (auto h = holder_.lock()) h->removeConstraint(sharedSelf<LayoutConstraint>());
        return;
    }
    // Activating twice does not add the constraint to a second view.
    if (isActive()) return;
    auto first = first_.lock(), second = second_.lock();
    // A size constraint without a second item belongs to its own view.
    auto holder = nearestCommonAncestor(first, second);
    // Both items gone, or views with no shared ancestor: nothing is added and the constraint stays
    // inactive.
    if (!holder) {
        fnd::log("ui: a constraint's items have no common ancestor; not activated");
        return;
    }
    holder->addConstraint(sharedSelf<LayoutConstraint>());
}

void LayoutConstraint::activateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& cs) {
    // Null entries are skipped, and each constraint is activated on its own, so one that finds no
    // holder does not stop the rest.
    for (const auto& c : cs)
        if (c) c->setActive(true);
}

void LayoutConstraint::deactivateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& cs) {
    for (const auto& c : cs)
        if (c) c->setActive(false);
}

// ---- the visual format language

namespace {

// One term of a visual format predicate: a relation, then either a constant (a number or a numeric
// metric) or another view's name, and a priority that defaults to Required.
struct Predicate {
    LayoutRelation relation = LayoutRelation::Equal;
    std::optional<double> constant;
    std::string view;  // a view name instead of a constant
    double priority = LayoutPriority::Required;
};

// A cursor over the format with its whitespace already removed; it keeps references to the string,
// metrics and views, so it must not outlive them. Each method consumes what it recognises and
// reports failure by returning false or nullopt; error_ gets a message only for an unknown name.
class FormatReader {
public:
    FormatReader(const std::string& s, const fnd::Dictionary& metrics, const LayoutConstraint::Views& views)
        : s_(s), metrics_(metrics), views_(views) {}

    bool atEnd() const { return i_ >= s_.size(); }
    char peek() const { return atEnd() ? '\0' : s_[i_]; }
    bool take(char c) {
        if (peek() != c) return false;
        ++i_;
        return true;
    }
    std::string name() {
        std::size_t b = i_;
        while (!atEnd() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) ++i_;
        return s_.substr(b, i_ - b);
    }
    // An optional sign, then digits and dots. A sign alone, or text that std::stod rejects, puts
    // the cursor back so the caller can try a name instead.
    std::optional<double> number() {
        std::size_t b = i_;
        if (peek() == '-' || peek() == '+') ++i_;
        while (!atEnd() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.')) ++i_;
        const std::string t = s_.substr(b, i_ - b);
        if (t.empty() || t == "-" || t == "+") {
            i_ = b;
            return std::nullopt;
        }
        try {
            return std::stod(t);
        } catch (...) {
            i_ = b;
            return std::nullopt;
        }
    }
    // A number, or a metric's value; a name that is a view is returned in viewName.
    bool object(Predicate& p) {
        if (auto n = number()) {
            p.constant = n;
            return true;
        }
        const std::string id = name();
        if (id.empty()) return false;
        // Only numeric metrics count, and a metric wins over a view of the same name.
        if (auto it = metrics_.find(id); it != metrics_.end() && it->second.isNumber()) {
            p.constant = it->second.doubleValue();
            return true;
        }
        if (views_.count(id)) {
            p.view = id;
            return true;
        }
        error_ = "unknown metric or view \"" + id + "\"";
        return false;
    }
    bool predicate(Predicate& p) {
        // Without a leading relation the predicate means equality. A relation needs both
        // characters ("==", "<=", ">="); a lone '=' fails.
        if (take('=')) {
            if (!take('=')) return false;
            p.relation = LayoutRelation::Equal;
        } else if (take('<')) {
            if (!take('=')) return false;
            p.relation = LayoutRelation::LessThanOrEqual;
        } else if (take('>')) {
            if (!take('=')) return false;
            p.relation = LayoutRelation::GreaterThanOrEqual;
        }
        if (!object(p)) return false;
        if (take('@')) {
            Predicate q;
            // A priority must be a number or a numeric metric; a view name after '@' fails.
            if (!object(q) || !q.constant) return false;
            p.priority = *q.constant;
        }
        return true;
    }
    bool predicateList(std::vector<Predicate>& out) {
        do {
            Predicate p;
            if (!predicate(p)) return false;
            out.push_back(p);
        } while (take(','));
        return true;
    }
    // After a '-': either "-" alone (standard) or "-pred-" / "-(preds)-".
    bool connection(std::vector<Predicate>& out, bool& standard) {
        // A '-' directly followed by a view or the edge means standard spacing, and nothing is
        // consumed. Otherwise a single number or metric, or a parenthesised predicate list, must
        // be closed by another '-'. A relation outside parentheses ("-==8-") fails.
        standard = false;
        if (peek() == '[' || peek() == '|') {
            standard = true;
            return true;
        }
        if (take('(')) {
            if (!predicateList(out) || !take(')')) return false;
        } else {
            Predicate p;
            if (!object(p)) return false;
            out.push_back(p);
        }
        return take('-');
    }

    std::size_t position() const { return i_; }
    std::string error_;

private:
    const std::string& s_;
    std::size_t i_ = 0;
    const fnd::Dictionary& metrics_;
    const LayoutConstraint::Views& views_;
};

}  // namespace

std::vector<std::shared_ptr<LayoutConstraint>> LayoutConstraint::constraintsWithVisualFormat(const std::string& format,
                                                                                            unsigned long options,
                                                                                            const fnd::Dictionary& metrics,
                                                                                            const Views& views) {
    (void)options;
    // Whitespace is dropped first, so "H: |-[a]" reads like "H:|-[a]"; positions in error messages
    // count in this stripped text.
    std::string text;
    for (char c : format)
        if (!std::isspace(static_cast<unsigned char>(c))) text += c;
    FormatReader r(text, metrics, views);
    bool vertical = false;
    // Only a prefix at position 0 sets the orientation; without one the format is horizontal.
    if (text.rfind("V:", 0) == 0) {
        vertical = true;
        r.take('V');
        r.take(':');
    } else if (text.rfind("H:", 0) == 0) {
        r.take('H');
        r.take(':');
    }
    // Horizontal formats use Leading and Trailing, which the solver treats as Left and Right.
    const LayoutAttribute lead = vertical ? LayoutAttribute::Top : LayoutAttribute::Leading;
    const LayoutAttribute trail = vertical ? LayoutAttribute::Bottom : LayoutAttribute::Trailing;
    const LayoutAttribute size = vertical ? LayoutAttribute::Height : LayoutAttribute::Width;

    std::vector<std::shared_ptr<LayoutConstraint>> out;
    // A failure logs the format as given and drops every constraint built so far, so a bad format
    // yields an empty list, never a partial one.
    auto failWith = [&](const std::string& why) {
        fnd::log("ui: unable to parse constraint format \"" + format + "\": " + why + " at " +
                 std::to_string(r.position()));
        return std::vector<std::shared_ptr<LayoutConstraint>>{};
    };
    auto add = [&](const std::shared_ptr<View>& a, LayoutAttribute aa, const Predicate& p,
                   const std::shared_ptr<View>& b, LayoutAttribute ba, double sign) {
        // a.aa (rel) b.ba + constant; for spacing the sign puts the later item first.
        std::shared_ptr<LayoutConstraint> c;
        // A predicate naming a view compares the same attribute of both views, with multiplier 1
        // and no constant; b and ba are unused then. For example, "[a(==b)]" gives a.width ==
        // b.width.
        if (!p.view.empty()) {
            c = constraintWithItem(a, aa, p.relation, views.at(p.view), aa, 1, 0);
        } else {
            // Spacing example: "[a]-8-[b]" gives b.leading == a.trailing + 8 with sign 1.
            c = constraintWithItem(a, aa, p.relation, b, ba, 1, sign * p.constant.value_or(0));
        }
        c->priority_ = p.priority;
        out.push_back(c);
    };

    // The superview comes from the first view named; the superviews of later views are not
    // consulted.
    std::shared_ptr<View> superview;
    std::shared_ptr<View> previous;  // the view before the current connection; null: the superview edge
    bool atSuperview = false;
    std::vector<Predicate> pending;
    // pending holds a connection read but not yet tied to a view. pendingStandard marks default
    // spacing, which is resolved to 20 or 8 only once it is known whether the connection touches
    // an edge.
    bool pendingStandard = false, havePending = false;

    // A leading edge with no '-' after it ("|[a]") means zero distance: a.leading ==
    // superview.leading.
    if (r.take('|')) {
        atSuperview = true;
        if (r.take('-')) {
            if (!r.connection(pending, pendingStandard)) return failWith(r.error_.empty() ? "bad connection" : r.error_);
        } else {
            pending = {Predicate{LayoutRelation::Equal, 0.0, "", LayoutPriority::Required}};
        }
        havePending = true;
    }
    while (r.take('[')) {
        const std::string id = r.name();
        auto it = views.find(id);
        // An empty name, a name missing from views, or one mapped to a null view fails the whole
        // format.
        if (id.empty() || it == views.end() || !it->second) return failWith("unknown view \"" + id + "\"");
        auto view = it->second;
        if (!superview) superview = view->superview();
        std::vector<Predicate> sizes;
        // Size predicates: "[a(>=40,<=200)]" gives two width constraints on a alone.
        if (r.take('(')) {
            if (!r.predicateList(sizes) || !r.take(')')) return failWith(r.error_.empty() ? "bad size" : r.error_);
        }
        if (!r.take(']')) return failWith("missing ]");
        // The connection before this view. Standard spacing becomes 20 after the leading edge and
        // 8 between views, so "|-[a]-[b]" yields a.leading == superview.leading + 20 and b.leading
        // == a.trailing + 8.
        if (havePending) {
            if (pendingStandard)
                pending = {Predicate{LayoutRelation::Equal, atSuperview ? 20.0 : 8.0, "", LayoutPriority::Required}};
            for (const auto& p : pending) {
                if (atSuperview) {
                    // The superview is needed only where an edge is used, so formats without '|'
                    // work for views that have no superview.
                    if (!superview) return failWith("a view has no superview");
                    add(view, lead, p, superview, lead, 1);
                } else if (previous) {
                    add(view, lead, p, previous, trail, 1);
                }
            }
        }
        for (const auto& p : sizes) {
            if (!p.view.empty()) add(view, size, p, nullptr, LayoutAttribute::NotAnAttribute, 1);
            else {
                // A constant size has no second item: "[a(==100)]" gives a.width == 100.
                auto c = constraintWithItem(view, size, p.relation, nullptr, LayoutAttribute::NotAnAttribute, 1,
                                            p.constant.value_or(0));
                c->priority_ = p.priority;
                out.push_back(c);
            }
        }
        // From here on, a later connection ties to this view's trailing side instead of the edge.
        previous = view;
        atSuperview = false;
        pending.clear();
        havePending = false;
        if (r.take('-')) {
            if (!r.connection(pending, pendingStandard)) return failWith(r.error_.empty() ? "bad connection" : r.error_);
            havePending = true;
        } else if (r.peek() == '[') {
            pending = {Predicate{LayoutRelation::Equal, 0.0, "", LayoutPriority::Required}};
            pendingStandard = false;
            havePending = true;
        } else if (r.peek() == '|') {
            pending = {Predicate{LayoutRelation::Equal, 0.0, "", LayoutPriority::Required}};
            pendingStandard = false;
            havePending = true;
        }
    }
    if (r.take('|')) {
        if (!previous) return failWith("nothing before the trailing edge");
        if (!superview) return failWith("a view has no superview");
        // Standard spacing to the trailing edge is 20, as at the leading edge.
        if (pendingStandard) pending = {Predicate{LayoutRelation::Equal, 20.0, "", LayoutPriority::Required}};
        for (auto p : pending) {
            // superview.trailing (rel) view.trailing + c, written the other way round.
            if (p.relation == LayoutRelation::LessThanOrEqual) p.relation = LayoutRelation::GreaterThanOrEqual;
            else if (p.relation == LayoutRelation::GreaterThanOrEqual) p.relation = LayoutRelation::LessThanOrEqual;
            // With sign -1 the constant moves to the other side. "[a]-(>=10)-|" means
            // superview.trailing >= a.trailing + 10 and is stored as a.trailing <=
            // superview.trailing - 10.
            add(previous, trail, p, superview, trail, -1);
        }
    } else if (havePending) {
        // A trailing '-' with nothing after it, as in "[a]-", fails the format instead of being
        // dropped.
        return failWith("a connection leads nowhere");
    }
    // Leftover text, such as an unclosed predicate or anything after the closing '|', fails the
    // whole format.
    if (!r.atEnd()) return failWith("unexpected text");
    return out;
}

// ---- the solver

namespace {

// Tolerance for treating a reduced coefficient as zero when a pivot is chosen.
constexpr double kEps = 1e-9;

// One linear equation a·v = b over all solver variables; a has one entry per variable.
struct Equation {
    std::vector<double> a;
    double b = 0;
};

// Incremental reduced row echelon form: each row has coefficient 1 on its pivot and 0 on every
// other row's pivot. Equations are only ever added or refused, never removed, so earlier equations
// take precedence over later ones.
class Basis {
public:
    explicit Basis(std::size_t n) : n_(n) {}
    enum class Result { Added, Redundant, Conflict };

    Result add(Equation e) {
        // Eliminates the existing pivots from the new equation, so what remains involves only
        // variables that no row pivots on yet.
        for (const auto& row : rows_) {
            const double k = e.a[row.pivot];
            if (k == 0) continue;
            for (std::size_t j = 0; j < n_; ++j) e.a[j] -= k * row.eq.a[j];
            e.b -= k * row.eq.b;
        }
        // The largest remaining coefficient becomes the pivot; kEps makes a near tie keep the
        // lower index.
        std::size_t pivot = n_;
        double best = 0;
        for (std::size_t j = 0; j < n_; ++j)
            if (std::fabs(e.a[j]) > best + kEps) {
                best = std::fabs(e.a[j]);
                pivot = j;
            }
        // Nothing left means the equation follows from the rows (Redundant: b within 1e-6 of 0) or
        // contradicts them (Conflict), and it is not added. Over x and y, rows x + y = 10 and y =
        // 4 reduce to x = 6 and y = 4; adding x = 3 then reduces to 0 = -3, a Conflict.
        if (pivot == n_) return std::fabs(e.b) < 1e-6 ? Result::Redundant : Result::Conflict;
        const double p = e.a[pivot];
        for (auto& x : e.a) x /= p;
        e.b /= p;
        // Set exactly to 1 so that rounding in the division leaves no drift on the pivot.
        e.a[pivot] = 1;
        // Clears the new pivot from the older rows to keep the reduced form that values relies on.
        for (auto& row : rows_) {
            const double k = row.eq.a[pivot];
            if (k == 0) continue;
            for (std::size_t j = 0; j < n_; ++j) row.eq.a[j] -= k * e.a[j];
            row.eq.b -= k * e.b;
            row.eq.a[pivot] = 0;
        }
        rows_.push_back({pivot, std::move(e)});
        return Result::Added;
    }
    // Once every variable has a row of its own, each row reads var = b.
    std::vector<double> values() const {
        // A variable that no row pivots on reads 0.
        std::vector<double> v(n_, 0);
        for (const auto& row : rows_) v[row.pivot] = row.eq.b;
        return v;
    }

private:
    struct Row {
        std::size_t pivot;
        Equation eq;
    };
    std::size_t n_;
    std::vector<Row> rows_;
};

struct Item {
    View* view;
    Rect current;  // in the holder's coordinates
};

// Lays out one holder. Variables 4i to 4i+3 are x, y, width and height of items_[i]. The holder
// itself, and views that keep their autoresizing frame, are not variables but constants read from
// their current rects.
class Solver {
public:
    explicit Solver(View& holder) : holder_(holder) {}

    void run() {
        // Constraints whose first item is gone are ignored.
        std::vector<std::shared_ptr<LayoutConstraint>> cs;
        for (const auto& c : holder_.constraints())
            if (c && c->firstItem()) cs.push_back(c);
        for (const auto& c : cs) {
            note(c->firstItem().get());
            note(c->secondItem().get());
        }
        // When no held constraint lays out a view, frames stay as they are.
        if (items_.empty()) return;
        // A view laid out here may hold its own size (width, height, aspect)
        // and the constraints of what is inside it: they belong to this system
        // too, so that a view can take its size from its content (a bubble from
        // its label) while its own place comes from here. The views they bring
        // in join the system, and so do their subtrees' constraints in turn.
        for (std::size_t i = 0; i < items_.size(); ++i) {
            // items_ grows inside this loop, so views brought in by a subtree's constraints are
            // walked in turn. The walk covers every subview, noted or not, and skips constraints
            // already collected.
            std::vector<View*> subtree{items_[i].view};
            while (!subtree.empty()) {
                View* view = subtree.back();
                subtree.pop_back();
                for (const auto& c : view->constraints()) {
                    if (!c || !c->firstItem() || std::find(cs.begin(), cs.end(), c) != cs.end()) continue;
                    cs.push_back(c);
                    note(c->firstItem().get());
                    note(c->secondItem().get());
                }
                for (const auto& sub : view->subviews()) subtree.push_back(sub.get());
            }
        }
        const std::size_t n = items_.size() * 4;
        // forced[k] marks a required inequality found broken and now solved as an equality; once
        // set, it stays for the rest of the run.
        std::vector<bool> forced(cs.size(), false);
        // Multi-line label heights measured for a solved width, keyed by label.
        std::map<View*, double> heightForWidth;
        std::vector<double> v;
        // Broken inequalities are held at their limit and the layout solved
        // again, and so are squeezed intrinsic sizes; then multi-line labels
        // take the height their solved width needs.
        for (int pass = 0; pass < static_cast<int>(cs.size() + 2 * items_.size()) + 3; ++pass) {
            // A pass goes again only after adding at least one forced inequality, one resisting
            // size or one label height. The loop bound caps the passes; when it runs out, the last
            // solution is applied as it is.
            v = solve(cs, forced, heightForWidth, n);
            bool again = false;
            for (std::size_t k = 0; k < cs.size(); ++k) {
                // Only unpinned required inequalities are checked. Optional inequalities never
                // enter the system, and required ones are left out of solve until found broken.
                if (forced[k] || cs[k]->relation() == LayoutRelation::Equal ||
                    cs[k]->priority() < LayoutPriority::Required)
                    continue;
                Equation e = equation(*cs[k], n);
                double lhs = 0;
                for (std::size_t j = 0; j < n; ++j) lhs += e.a[j] * v[j];
                const double diff = lhs - e.b;  // item1 - (m item2 + c)
                // Example: a.width <= 200 solved at 250 gives diff 50 > 1e-7, so the next pass
                // holds it at 200.
                const bool broken = cs[k]->relation() == LayoutRelation::LessThanOrEqual ? diff > 1e-7 : diff < -1e-7;
                if (broken) {
                    forced[k] = true;
                    again = true;
                }
            }
            if (again) continue;
            // Only sizes solved below their intrinsic value count, and each only once; a size
            // above its intrinsic value is left alone.
            for (const auto& [value, var] : intrinsicSizes(heightForWidth))
                if (v[var] < value - 1e-7 && resisting_.insert(var).second) again = true;
            if (again) continue;
            // Labels with numberOfLines other than 1 (0 included) are measured once per run, at
            // the width of the first pass that reaches here. That height then replaces their
            // intrinsic height, and the layout is solved again.
            for (std::size_t i = 0; i < items_.size(); ++i) {
                auto* label = dynamic_cast<Label*>(items_[i].view);
                if (!label || label->numberOfLines() == 1 || heightForWidth.count(label)) continue;
                const double w = v[i * 4 + 2];
                // Height 0 means no height limit, so the result depends only on this width and the
                // label's number of lines.
                heightForWidth[label] = label->sizeThatFits(Size{w, 0}).height;
                again = true;
            }
            if (!again) break;
        }
        apply(v);
    }

private:
    // Every intrinsic size as (value, variable): a multi-line label's height
    // for its solved width in place of its one-line height; views without
    // laid-out subviews first, then the views that hold some.
    std::vector<std::pair<double, std::size_t>> intrinsicSizes(const std::map<View*, double>& heightForWidth) const {
        // A container is a view with at least one direct subview among the items.
        auto holdsItems = [&](View* view) {
            for (const auto& sub : view->subviews())
                if (index_.count(sub.get())) return true;
            return false;
        };
        std::vector<std::pair<double, std::size_t>> sizes;
        // Non-containers come first, so solve fixes their sizes before their containers'.
        for (bool containers : {false, true}) {
            for (std::size_t i = 0; i < items_.size(); ++i) {
                View* view = items_[i].view;
                if (holdsItems(view) != containers) continue;
                const Size s = view->intrinsicContentSize();
                // A negative intrinsic dimension is skipped, and no size is fixed for it.
                if (s.width >= 0) sizes.emplace_back(s.width, i * 4 + 2);
                if (auto it = heightForWidth.find(view); it != heightForWidth.end())
                    sizes.emplace_back(it->second, i * 4 + 3);
                else if (s.height >= 0)
                    sizes.emplace_back(s.height, i * 4 + 3);
            }
        }
        return sizes;
    }

    void note(View* view) {
        // The holder and views that keep their autoresizing frame are never variables; a view
        // already noted keeps its first index.
        if (!view || view == &holder_ || view->translatesAutoresizingMaskIntoConstraints()) return;
        if (index_.count(view)) return;
        index_[view] = items_.size();
        // The current frame, in the holder's coordinates, is what solve falls back on for whatever
        // the constraints leave open.
        items_.push_back({view, view->convertRectToView(view->bounds(), &holder_)});
    }

    // The attribute as coefficients over the variables plus a constant.
    void expression(View* view, LayoutAttribute attr, double scale, Equation& e) {
        // A missing view or NotAnAttribute adds nothing, which is how a constant-only constraint
        // becomes item1.attr1 = c.
        if (!view || attr == LayoutAttribute::NotAnAttribute) return;
        auto it = index_.find(view);
        if (it == index_.end()) {
            // Not a variable: the attribute's current value moves to the right-hand side. The
            // holder uses its bounds, so constraints to the holder's edges read its own coordinate
            // space.
            const Rect r = view == &holder_ ? holder_.bounds() : view->convertRectToView(view->bounds(), &holder_);
            double value = 0;
            switch (attr) {
                case LayoutAttribute::Left: case LayoutAttribute::Leading: value = r.minX(); break;
                case LayoutAttribute::Right: case LayoutAttribute::Trailing: value = r.maxX(); break;
                case LayoutAttribute::Top: value = r.minY(); break;
                case LayoutAttribute::Bottom: case LayoutAttribute::Baseline: value = r.maxY(); break;
                case LayoutAttribute::Width: value = r.width(); break;
                case LayoutAttribute::Height: value = r.height(); break;
                case LayoutAttribute::CenterX: value = r.midX(); break;
                case LayoutAttribute::CenterY: value = r.midY(); break;
                case LayoutAttribute::NotAnAttribute: break;
            }
            e.b -= scale * value;
            return;
        }
        // For example, CenterX of item 2 adds scale to a[8] and scale/2 to a[10].
        const std::size_t x = it->second * 4, y = x + 1, w = x + 2, h = x + 3;
        switch (attr) {
            case LayoutAttribute::Left: case LayoutAttribute::Leading: e.a[x] += scale; break;
            case LayoutAttribute::Right: case LayoutAttribute::Trailing: e.a[x] += scale; e.a[w] += scale; break;
            case LayoutAttribute::Top: e.a[y] += scale; break;
            case LayoutAttribute::Bottom: case LayoutAttribute::Baseline: e.a[y] += scale; e.a[h] += scale; break;
            case LayoutAttribute::Width: e.a[w] += scale; break;
            case LayoutAttribute::Height: e.a[h] += scale; break;
            case LayoutAttribute::CenterX: e.a[x] += scale; e.a[w] += scale / 2; break;
            case LayoutAttribute::CenterY: e.a[y] += scale; e.a[h] += scale / 2; break;
            case LayoutAttribute::NotAnAttribute: break;
        }
    }

    // item1.attr1 - m item2.attr2 = c
    Equation equation(const LayoutConstraint& c, std::size_t n) {
        // Example: b.leading == a.trailing + 8, with a at index 0 and b at index 1, gives a[4] =
        // 1, a[0] = -1, a[2] = -1 and b = 8, that is x_b - x_a - w_a = 8.
        Equation e;
        e.a.assign(n, 0);
        e.b = c.constant();
        expression(c.firstItem().get(), c.firstAttribute(), 1, e);
        if (auto second = c.secondItem()) expression(second.get(), c.secondAttribute(), -c.multiplier(), e);
        return e;
    }

    std::vector<double> solve(const std::vector<std::shared_ptr<LayoutConstraint>>& cs, const std::vector<bool>& forced,
                              const std::map<View*, double>& heightForWidth, std::size_t n) {
        // A fresh basis each pass, so what earlier passes learned lives only in forced,
        // heightForWidth and resisting_.
        Basis basis(n);
        bool reported = false;
        for (std::size_t k = 0; k < cs.size(); ++k) {
            const auto& c = *cs[k];
            if (c.priority() < LayoutPriority::Required) continue;
            if (c.relation() != LayoutRelation::Equal && !forced[k]) continue;
            // A conflicting required equation is refused. The log fires once per solve, so it can
            // repeat on later passes.
            if (basis.add(equation(c, n)) == Basis::Result::Conflict && !reported) {
                reported = true;
                fnd::log("ui: Unable to simultaneously satisfy constraints; breaking one of " +
                         std::to_string(cs.size()) + " in " + holder_.className());
            }
        }
        // Optional equalities go in by descending priority; stable_sort keeps equal priorities in
        // the order added, and one that conflicts is dropped without a log.
        std::vector<std::size_t> optional;
        for (std::size_t k = 0; k < cs.size(); ++k)
            if (cs[k]->priority() < LayoutPriority::Required) optional.push_back(k);
        std::stable_sort(optional.begin(), optional.end(),
                         [&](std::size_t a, std::size_t b) { return cs[a]->priority() > cs[b]->priority(); });
        for (auto k : optional)
            if (cs[k]->relation() == LayoutRelation::Equal) basis.add(equation(*cs[k], n));
        auto fix = [&](std::size_t var, double value) {
            Equation e;
            e.a.assign(n, 0);
            e.a[var] = 1;
            e.b = value;
            basis.add(e);
        };
        // Intrinsic sizes come after every required constraint, so that a
        // required bound (a maximum width) wins over a label's one-line width.
        // Sizes found squeezed below their intrinsic value in an earlier pass
        // come first (a view resists being squeezed more than it clings to its
        // size); then the content's before its containers' (a bubble picture
        // around a text takes the text's size).
        const auto sizes = intrinsicSizes(heightForWidth);
        for (const auto& [value, var] : sizes)
            if (resisting_.count(var)) fix(var, value);
        for (const auto& [value, var] : sizes)
            if (!resisting_.count(var)) fix(var, value);
        // Last, every unknown is pinned to the current frame, width and height before x and y.
        // Where the constraints fix only a sum, as in x + w = 100, the current width is kept and
        // the position gives way. Pins already determined are refused, so these only fill what is
        // still open.
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const Rect r = items_[i].current;
            fix(i * 4 + 2, r.width());
            fix(i * 4 + 3, r.height());
            fix(i * 4, r.minX());
            fix(i * 4 + 1, r.minY());
        }
        return basis.values();
    }

    void apply(const std::vector<double>& v) {
        // Outer views first, so that inner ones convert through their new frames.
        std::vector<std::size_t> order(items_.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        auto depth = [](View* view) {
            int d = 0;
            for (auto s = view->superview(); s; s = s->superview()) ++d;
            return d;
        };
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return depth(items_[a].view) < depth(items_[b].view); });
        for (auto i : order) {
            View* view = items_[i].view;
            // Negative solved sizes are written to the frame as 0.
            Rect r(v[i * 4], v[i * 4 + 1], std::max(0.0, v[i * 4 + 2]), std::max(0.0, v[i * 4 + 3]));
            auto sup = view->superview();
            // Solved values are in the holder's coordinates. A view nested deeper converts them
            // into its superview's space, which must already carry its new frame.
            if (sup && sup.get() != &holder_) r = sup->convertRectFromView(r, &holder_);
            // Unchanged frames are not set again.
            if (view->frame() != r) view->setFrame(r);
        }
    }

    View& holder_;
    std::vector<Item> items_;
    // Maps a view to its index in items_, and so to its four variables.
    std::map<View*, std::size_t> index_;
    std::set<std::size_t> resisting_;  // intrinsic sizes held against squeezing
};

}  // namespace

// A new Solver per call, so pinned inequalities, resisting sizes and label heights are worked out
// afresh at every layout.
void solveConstraints(View& holder) { Solver(holder).run(); }

}  // namespace ui
