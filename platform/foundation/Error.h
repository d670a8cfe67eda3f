#pragma once
// An error value (NSError): domain, code and userInfo.
#include <optional>
#include <string>

#include "foundation/Value.h"

namespace fnd {

inline constexpr const char* LocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* LocalizedRecoverySuggestionErrorKey = "NSLocalizedRecoverySuggestion";

struct Error {
    std::string domain;
    long code = 0;
    Dictionary userInfo;

    Error() = default;
    Error(std::string d, long c, Dictionary info = {}) : domain(std::move(d)), code(c), userInfo(std::move(info)) {}
    Error(std::string d, long c, std::string description)
        : domain(std::move(d)), code(c), userInfo{{LocalizedDescriptionKey, Value(std::move(description))}} {}

    // The description from userInfo, or "The operation couldn't be completed. (<domain> error <code>.)".
    std::string localizedDescription() const;
    // The userInfo's recovery suggestion; nothing when absent or not text.
    std::optional<std::string> localizedRecoverySuggestion() const;
};

}  // namespace fnd
