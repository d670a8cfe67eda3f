#pragma once
// Appearance defaults (the appearance proxy): per-class values put through the
// class's setters on every instance before it is first shown (for views: when
// they first enter a window; bar items: when a bar first shows them).
//
// - Values are kept per class and property, in the order they were first set;
//   setting a property again replaces its value in place.
// - A class inherits its superclasses' values; a value set on a subclass
//   overrides the superclass's value of that property.
// - When applied, each property's setter runs once, with the most derived
//   value, in the order in which the property was first set on any class of
//   the instance's hierarchy.
// - Class methods read the values with value()/get(), including inherited ones.
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/Object.h"
#include "ui/Responder.h"

namespace ui {

class Appearance {
public:
    using Applier = std::function<void(fnd::Object&, const std::any&)>;

    // The proxy of a class, by the class's name and hierarchy (root first).
    static Appearance& forClass(const std::string& className, const std::vector<std::string>& hierarchy = {});
    template <class T> static Appearance& of() {
        std::vector<std::string> h;
        T::appendStaticClassHierarchy(h);
        return forClass(T::staticClassName(), h);
    }

    void setValue(const std::string& property, std::any value, Applier apply);

    // appearance.set("bubbleMargin", insets, &Cell::setBubbleMargin)
    template <class V, class Arg, class T>
    void set(const std::string& property, T value, void (V::*setter)(Arg)) {
        using Stored = std::remove_cvref_t<Arg>;
        setValue(property, std::any(Stored(std::move(value))), [setter](fnd::Object& o, const std::any& v) {
            auto* target = dynamic_cast<V*>(&o);
            auto* stored = std::any_cast<Stored>(&v);
            if (target && stored) (target->*setter)(*stored);
        });
    }
    // Per-state values (setTitleColor:forState:); the property reads as "<property>:<state>".
    template <class V, class Arg, class S, class T>
    void set(const std::string& property, T value, S state, void (V::*setter)(Arg, S)) {
        using Stored = std::remove_cvref_t<Arg>;
        setValue(property + ":" + std::to_string(static_cast<long>(state)), std::any(Stored(std::move(value))),
                 [setter, state](fnd::Object& o, const std::any& v) {
                     auto* target = dynamic_cast<V*>(&o);
                     auto* stored = std::any_cast<Stored>(&v);
                     if (target && stored) (target->*setter)(*stored, state);
                 });
    }

    // The value of a property for this class, inherited when not set here.
    const std::any* value(const std::string& property) const;
    template <class T> std::optional<T> get(const std::string& property) const {
        if (const auto* v = value(property))
            if (const auto* t = std::any_cast<T>(v)) return *t;
        return std::nullopt;
    }
    // Properties set on this class itself, in order.
    std::vector<std::string> properties() const;

    // Applies the values of the object's class hierarchy (see above).
    static void applyTo(Responder& object);

    Appearance(std::string className, std::vector<std::string> hierarchy);

private:
    struct Entry {
        std::string property;
        std::any value;
        Applier apply;
        unsigned long sequence;  // when the property was first set on this class
    };
    std::string className_;
    std::vector<std::string> hierarchy_;
    std::vector<Entry> entries_;
    friend struct AppearanceRegistry;
};

}  // namespace ui
