#pragma once
// A range of UTF-16 units or of indexes (NSRange).
#include <cstddef>
#include <limits>

namespace fnd {

inline constexpr std::size_t NotFound = std::numeric_limits<long>::max();

struct Range {
    std::size_t location = 0;
    std::size_t length = 0;
    std::size_t end() const { return location + length; }
    bool operator==(const Range&) const = default;
};

}  // namespace fnd
