#include "chat-kit/bundle/ParleKitBundle.h"

#include "foundation/Bundle.h"

namespace dravo {

std::string ParleKitBundle::localizedString(const std::string& key) {
    auto path = fnd::Bundle::mainBundle().pathForResource(kName, kType);
    auto bundle = path ? fnd::Bundle::bundleWithPath(*path) : std::nullopt;
    return bundle ? bundle->localizedStringOrEmpty(key) : std::string();
}

}  // namespace dravo
