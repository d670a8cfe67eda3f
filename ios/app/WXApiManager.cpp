/*
 * Hands out the one WXApiManager held in a function-local static, as a shared pointer or a
 * reference.
 */
#include "app/WXApiManager.h"

#include "foundation/Singletons.h"

namespace dravo {

std::shared_ptr<WXApiManager> WXApiManager::sharedManagerPtr() {
    static fnd::Shared<WXApiManager> instance;
    return instance.ptr();
}

WXApiManager& WXApiManager::sharedManager() { return *sharedManagerPtr(); }

}  // namespace dravo
