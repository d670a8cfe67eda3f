#include "foundation/Singletons.h"

#include <vector>

namespace fnd {
namespace {

struct Registry {
    std::mutex m;
    std::vector<std::function<void()>> resets;
};

// Never destroyed: shared instances may still register or reset while the
// process exits.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

}  // namespace

void Singletons::registerReset(std::function<void()> reset) {
    if (!reset) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> lk(r.m);
    r.resets.push_back(std::move(reset));
}

void Singletons::resetAll() {
    Registry& r = registry();
    std::vector<std::function<void()>> resets;
    {
        std::lock_guard<std::mutex> lk(r.m);
        resets = r.resets;
    }
    // Newest first, as static objects go at exit: an instance made later may use
    // an earlier one while it is destroyed. The lock is not held, so a destructor
    // may reach (and so register) other shared instances.
    for (auto it = resets.rbegin(); it != resets.rend(); ++it) (*it)();
}

}  // namespace fnd
