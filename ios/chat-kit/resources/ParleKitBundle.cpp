/*
 * Finds the kit's resource bundle inside the main bundle and reads its texts from it.
 */
#include "chat-kit/resources/ParleKitBundle.h"

#include "foundation/Bundle.h"

namespace dravo::ParleKitBundle {

std::optional<fnd::Bundle> bundle() {
    auto path = fnd::Bundle::mainBundle().pathForResource("ParlekitResource", "bundle");
    if (!path) return std::nullopt;
    return fnd::Bundle::bundleWithPath(*path);
}

std::string localizedString(const std::string& key) {
    auto kit = bundle();
    // The bundle is looked up again on every call; without it the text is an empty string.
    return kit ? kit->localizedStringForKey(key) : std::string();
}

}  // namespace dravo::ParleKitBundle
