#pragma once
// The chat kit's resource bundle, "ParlekitResource.bundle" inside the main
// bundle, and its texts (default table, zh-Hans for Chinese locales).
#include <optional>
#include <string>

namespace fnd {
class Bundle;
}

namespace dravo::ParleKitBundle {

// The bundle, or nothing when the main bundle does not hold it.
std::optional<fnd::Bundle> bundle();
// The kit's text for a key. A key the table lacks reads as the key itself, as
// the platform answers an empty default; without the bundle the text is empty.
std::string localizedString(const std::string& key);

}  // namespace dravo::ParleKitBundle
