/*
 * Keeps one proxy per class name in a shared registry, and each proxy holds its own property
 * entries stamped with a registry-wide sequence number. value() looks up a property along the
 * proxy's own class chain. applyTo walks an object's hierarchy to choose each property's most
 * derived entry, then runs the setters in first-set order.
 */
#include "ui/Appearance.h"

#include <algorithm>
#include <map>

#include "foundation/Singletons.h"

namespace ui {

struct AppearanceRegistry {
    std::map<std::string, std::unique_ptr<Appearance>> proxies;
    std::map<std::string, unsigned long> firstSet;  // property -> sequence across all classes
    unsigned long nextSequence = 0;
};

namespace {
AppearanceRegistry& registry() {
    static fnd::Shared<AppearanceRegistry> instance;
    return instance.get();
}
}  // namespace

Appearance::Appearance(std::string className, std::vector<std::string> hierarchy)
    : className_(std::move(className)), hierarchy_(std::move(hierarchy)) {}

Appearance& Appearance::forClass(const std::string& className, const std::vector<std::string>& hierarchy) {
    auto& reg = registry();
    auto it = reg.proxies.find(className);
    // A proxy first created without a hierarchy gets one from the first later call that supplies
    // it; an existing hierarchy is never replaced.
    if (it == reg.proxies.end())
        it = reg.proxies.emplace(className, std::make_unique<Appearance>(className, hierarchy)).first;
    else if (it->second->hierarchy_.empty() && !hierarchy.empty())
        it->second->hierarchy_ = hierarchy;
    return *it->second;
}

void Appearance::setValue(const std::string& property, std::any value, Applier apply) {
    auto& reg = registry();
    for (auto& e : entries_)
        if (e.property == property) {
            e.value = std::move(value);
            e.apply = std::move(apply);
            return;
        }
    // Only a new property takes a sequence number; replacing a value above keeps the original
    // number, so the property's place in the apply order stays the same.
    unsigned long seq = reg.nextSequence++;
    entries_.push_back(Entry{property, std::move(value), std::move(apply), seq});
}

const std::any* Appearance::value(const std::string& property) const {
    auto& reg = registry();
    // The class itself, then its superclasses from the nearest: cell classes
    // read their values on every row height, so the chain is not copied.
    auto find = [&](const std::string& name) -> const std::any* {
        auto it = reg.proxies.find(name);
        if (it == reg.proxies.end()) return nullptr;
        for (const auto& e : it->second->entries_)
            if (e.property == property) return &e.value;
        return nullptr;
    };
    // The class itself is searched first unless it already ends the hierarchy, so with {Responder,
    // View, Button} for Button the search runs Button, View, Responder.
    if (hierarchy_.empty() || hierarchy_.back() != className_)
        if (const auto* v = find(className_)) return v;
    for (auto c = hierarchy_.rbegin(); c != hierarchy_.rend(); ++c)
        if (const auto* v = find(*c)) return v;
    return nullptr;
}

std::vector<std::string> Appearance::properties() const {
    std::vector<std::string> out;
    for (const auto& e : entries_) out.push_back(e.property);
    return out;
}

void Appearance::applyTo(Responder& object) {
    auto& reg = registry();
    struct Winner {
        const Entry* entry;
        unsigned long order;
    };
    std::map<std::string, Winner> winners;
    for (const auto& name : object.classHierarchy()) {  // root first: later classes override
        auto it = reg.proxies.find(name);
        if (it == reg.proxies.end()) continue;
        for (const auto& e : it->second->entries_) {
            auto w = winners.find(e.property);
            // A later, more derived class replaces the entry but keeps the smallest sequence: if
            // View sets tint at 3 and Button sets it at 7, Button's value applies at position 3.
            if (w == winners.end())
                winners.emplace(e.property, Winner{&e, e.sequence});
            else
                w->second = Winner{&e, std::min(w->second.order, e.sequence)};
        }
    }
    std::vector<Winner> ordered;
    for (auto& [_, w] : winners) ordered.push_back(w);
    // The map orders entries by property name, so this sort restores first-set order.
    std::sort(ordered.begin(), ordered.end(), [](const Winner& a, const Winner& b) { return a.order < b.order; });
    // Copy first: a setter may itself touch the appearance registry.
    std::vector<std::pair<Applier, std::any>> calls;
    for (const auto& w : ordered) calls.emplace_back(w.entry->apply, w.entry->value);
    for (auto& [apply, value] : calls)
        if (apply) apply(object, value);
}

}  // namespace ui
