/*
 * Builds an Error's user-facing texts from its userInfo, falling back to a generic sentence made
 * from domain and code.
 */
#include "foundation/Error.h"

namespace fnd {

std::string Error::localizedDescription() const {
    auto it = userInfo.find(LocalizedDescriptionKey);
    // A missing, non-text or empty description falls back to the generic sentence.
    if (it != userInfo.end() && it->second.isString() && !it->second.asString()->empty()) return *it->second.asString();
    return "The operation couldn't be completed. (" + domain + " error " + std::to_string(code) + ".)";
}

std::optional<std::string> Error::localizedRecoverySuggestion() const {
    auto it = userInfo.find(LocalizedRecoverySuggestionErrorKey);
    if (it == userInfo.end() || !it->second.isString()) return std::nullopt;
    return *it->second.asString();
}

}  // namespace fnd
