#pragma once
// How deep values read from outside may nest: at most this many levels below
// the top one (a number inside 512 arrays reads, inside 513 it does not).
// Deeper ones would exhaust the stack of whatever walks them, so every reader
// of outside data (Value::fromJSON, the tagged files, the IM payload) refuses them.
namespace fnd {

inline constexpr int kMaxValueDepth = 512;

}  // namespace fnd
