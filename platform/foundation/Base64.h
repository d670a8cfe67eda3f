#pragma once
// Standard base64 (RFC 4648, with padding) for the foundation's own files.
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Data.h"

namespace fnd::base64 {

std::string encode(const Data& data);
// Nothing when the text is not well-formed base64 (whitespace is skipped).
std::optional<Data> decode(std::string_view text);

}  // namespace fnd::base64
