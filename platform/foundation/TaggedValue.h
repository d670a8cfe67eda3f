#pragma once
// A lossless JSON form of Value for the foundation's own files (user defaults,
// keyed archives). Every value is a JSON array whose first element names its
// type, so that integers, doubles, booleans, data and null survive a round trip:
//   ["s", "text"]  ["i", 5]  ["d", 1.5]  ["b", true]  ["n"]  ["x", "<base64>"]
//   ["a", [..tagged..]]  ["o", {"key": ..tagged..}]
// Objects and absent values are not stored.
#include <optional>
#include <string>

#include "foundation/Value.h"

namespace fnd::tagged {

std::string encode(const Value& value);
// Nothing when the text is not a well-formed tagged document.
std::optional<Value> decode(const std::string& text);

}  // namespace fnd::tagged
