#pragma once
// The two tables behind ParleChineseToPinyin, generated once from ICU by
// tools/pinyin_tables.cpp and compiled in as constants.
#include <cstddef>
#include <span>
#include <string_view>

namespace dravo::pinyin {

// GB2312 code n = 100 x row + cell, rows and cells counted from 1.
constexpr int kLevel1First = 1601;  // level 1, ordered by pronunciation
constexpr int kLevel1Last = 5589;
constexpr int kLevel2First = 5601;  // level 2, ordered by radical
constexpr int kLevel2Last = 8794;
constexpr std::size_t kLevel2Codes = 32 * 94;

// A run of consecutive level-1 codes sharing one syllable; a run may cross
// from one row into the next.
struct GbSyllableRun {
    short first;
    short last;
    const char* syllable;
};

// The syllable table (gbCodeSyllable): level-1 runs in GB2312's order, then one
// syllable per level-2 code, row by row.
struct GbCodeSyllable {
    std::span<const GbSyllableRun> level1;
    std::span<const char* const, kLevel2Codes> level2;
};
extern const GbCodeSyllable gbCodeSyllable;

// The first-letter table (hanziFirstLetter): one lower-case letter per code
// point from U+4E00 to U+9FA5, indexed by the code point minus U+4E00.
constexpr char16_t kHanziFirst = 0x4E00;
constexpr char16_t kHanziLast = 0x9FA5;
constexpr std::size_t kHanziCount = kHanziLast - kHanziFirst + 1;
extern const std::string_view hanziFirstLetter;

}  // namespace dravo::pinyin
