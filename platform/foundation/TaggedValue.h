#pragma once
// A lossless JSON form of Value for the foundation's own files (user defaults,
// keyed archives). Every value is a JSON array whose first element names its
// type, so that integers, doubles, booleans, data and null survive a round trip:
//   ["s", "text"]  ["i", 5]  ["d", 1.5]  ["b", true]  ["n"]  ["x", "<base64>"]
//   ["a", [..tagged..]]  ["o", {"key": ..tagged..}]
// Doubles JSON has no number for are written as text: ["d", "nan"],
// ["d", "inf"], ["d", "-inf"]. Objects and absent values are not stored.
#include <optional>
#include <string>
#include <vector>

#include "foundation/Value.h"

namespace fnd::tagged {

std::string encode(const Value& value);
// Nothing when the text is not a well-formed tagged document, or nests deeper
// than fnd::kMaxValueDepth.
std::optional<Value> decode(const std::string& text);
// A tagged dictionary read member by member: a member that does not read is
// left out (its key goes to `unreadable`) and costs the others nothing.
// Nothing when the text is not a tagged dictionary at all.
std::optional<Dictionary> decodeMembers(const std::string& text, std::vector<std::string>* unreadable = nullptr);

}  // namespace fnd::tagged
