/*
 * Pairs a section with a row or item, compared and ordered by section first and then by row
 * through the defaulted operators.
 */
#pragma once
// A row (tables) or item (collections) within a section (NSIndexPath).
#include <compare>
#include <string>

namespace ui {

struct IndexPath {
    long section = 0;
    long row = 0;

    // Both factories take the row or item first but store the section first, matching the field
    // order.
    static IndexPath indexPathForRow(long row, long section) { return IndexPath{section, row}; }
    static IndexPath indexPathForItem(long item, long section) { return IndexPath{section, item}; }
    long item() const { return row; }

    auto operator<=>(const IndexPath&) const = default;
    bool operator==(const IndexPath&) const = default;
};

inline std::string toString(const IndexPath& p) {
    return "{" + std::to_string(p.section) + ", " + std::to_string(p.row) + "}";
}

}  // namespace ui
