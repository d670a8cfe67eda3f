// Generates the pinyin tables of ParleChineseToPinyin from ICU: the syllable of
// every GB2312 code from row 16 to row 87 and the first letter of every
// character from U+4E00 to U+9FA5. Run once with the repository root as
// argument; the generated source is committed.
//
//     pinyin_tables .
//
// Readings come from ICU's "Han-Latin; Latin-ASCII; Upper" transform, one
// character at a time: the transform has word rules (重 alone is ZHONG, in 重庆
// it is CHONG), so a character must never be read inside a string. Latin-ASCII
// writes ü as U (LU, NU).
//
// GB2312 orders level 1 (rows 16 to 55) by pronunciation, so its syllables must
// come out in alphabetical order. ICU gives a polyphonic character one reading,
// which is not always the one GB2312 filed it under (长 is ZHANG inside the
// CHANG run). Where both neighbours agree, the character takes their syllable;
// the characters that sit between two runs are settled in kLevel1ByHand. The
// tool prints every change it makes and every one-character run for review,
// and fails when level 1 is still out of order.
#include <unicode/alphaindex.h>
#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kLevel1First = 1601, kLevel1Last = 5589;
constexpr int kLevel2First = 5601, kLevel2Last = 8794;
constexpr UChar32 kHanziFirst = 0x4E00, kHanziLast = 0x9FA5;

// Level-1 codes at the meeting of two runs, whose GB2312 syllable differs from
// ICU's reading and cannot be told from the neighbours (checked by hand).
const std::map<int, std::string> kLevel1ByHand = {
    {1822, "BU"},    // 捕 bǔ, between 驳 BO and 卜 (read BO, filed BU)
    {2380, "FO"},    // 佛 fó, ICU reads FU
    {3109, "KA"},    // 咯 kǎ, ICU reads GE
    {3253, "LE"},    // 勒 lè, ICU reads LEI
    {3342, "LIAO"},  // 潦 liáo, ICU reads LAO
    {3343, "LIAO"},  // 了 liǎo, ICU reads LE
    {4313, "SHUI"},  // 谁 shuí, ICU reads SHEI
    {4337, "SI"},    // 伺 sì, ICU reads CI
    {4338, "SI"},    // 似 sì, ICU reads SHI
    {5506, "ZHUA"},  // 爪 zhuǎ, ICU reads ZHAO
    {5521, "ZHUI"},  // 椎 zhuī, ICU reads CHUI
};

// Characters ICU has no reading for. The metric compounds are read as the
// words they stand for (兙 十克 shíkè); 桛 and 烪 have no Chinese reading and go
// where ICU's "zh" index files them, under Z.
const std::map<UChar32, char> kLettersByHand = {
    {0x5159, 's'},  // 兙 shíkè
    {0x5161, 'b'},  // 兡 bǎikè
    {0x55E7, 'j'},  // 嗧 jiālún
    {0x685B, 'z'},  // 桛
    {0x70EA, 'z'},  // 烪
    {0x74E7, 's'},  // 瓧 shíwǎ
    {0x74F0, 'f'},  // 瓰 fēnwǎ
    {0x74F1, 'h'},  // 瓱 háowǎ
    {0x74FC, 'l'},  // 瓼 líwǎ
    {0x7505, 'l'},  // 甅 líwǎ
};

// Polyphonic characters whose letter is fixed by the app, whatever ICU reads.
const std::map<UChar32, char> kFixedLetters = {
    {0x4E00, 'y'}, {0x4E2D, 'z'}, {0x957F, 'z'}, {0x91CD, 'z'}, {0x884C, 'x'},
    {0x4E50, 'l'}, {0x66FE, 'c'}, {0x6C88, 'c'}, {0x5355, 'd'}, {0x9FA5, 'y'},
};

struct Reader {
    std::unique_ptr<icu::Transliterator> transform;
    UConverter* gb = nullptr;

    Reader() {
        UErrorCode e = U_ZERO_ERROR;
        transform.reset(icu::Transliterator::createInstance("Han-Latin; Latin-ASCII; Upper", UTRANS_FORWARD, e));
        if (U_FAILURE(e)) fail("no Han-Latin transform: %s", u_errorName(e));
        gb = ucnv_open("gb18030", &e);
        if (U_FAILURE(e)) fail("no gb18030 converter: %s", u_errorName(e));
        ucnv_setToUCallBack(gb, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
    }
    ~Reader() { ucnv_close(gb); }

    [[noreturn]] static void fail(const char* format, const char* what) {
        std::fprintf(stderr, format, what);
        std::fputc('\n', stderr);
        std::exit(1);
    }

    // The character of a GB2312 code, through GB 18030.
    icu::UnicodeString character(int code) {
        const char bytes[2] = {static_cast<char>(code / 100 + 0xA0), static_cast<char>(code % 100 + 0xA0)};
        UChar out[4];
        UErrorCode e = U_ZERO_ERROR;
        const int32_t n = ucnv_toUChars(gb, out, 4, bytes, 2, &e);
        if (U_FAILURE(e)) return {};
        return icu::UnicodeString(out, n);
    }

    // The upper-case ASCII reading of one character, or "" when ICU has none.
    std::string reading(const icu::UnicodeString& character) {
        icu::UnicodeString text(character);
        transform->transliterate(text);
        std::string out;
        text.toUTF8String(out);
        if (out.empty()) return {};
        for (char c : out)
            if (c < 'A' || c > 'Z') return {};
        return out;
    }
};

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

bool isCode(int code) { return code % 100 >= 1 && code % 100 <= 94; }

struct Run {
    int first, last;
    std::string syllable;
};

std::vector<Run> level1(Reader& reader, bool& ok) {
    std::vector<int> codes;
    std::vector<std::string> icuReading, characters;
    for (int code = kLevel1First; code <= kLevel1Last; ++code) {
        if (!isCode(code)) continue;
        const auto ch = reader.character(code);
        codes.push_back(code);
        characters.push_back(utf8(ch));
        icuReading.push_back(reader.reading(ch));
    }
    std::vector<std::string> base(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        auto hand = kLevel1ByHand.find(codes[i]);
        base[i] = hand != kLevel1ByHand.end() ? hand->second : icuReading[i];
    }
    std::vector<std::string> syllable = base;
    for (std::size_t i = 1; i + 1 < codes.size(); ++i) {
        if (kLevel1ByHand.count(codes[i])) continue;
        if (base[i - 1] == base[i + 1] && base[i] != base[i - 1]) {
            syllable[i] = base[i - 1];
            std::printf("level 1 %d %s: ICU %s, filed %s\n", codes[i], characters[i].c_str(), icuReading[i].c_str(),
                        syllable[i].c_str());
        }
    }
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (syllable[i].empty()) {
            std::printf("level 1 %d %s: no reading\n", codes[i], characters[i].c_str());
            ok = false;
        }
        const bool before = i > 0 && syllable[i] < syllable[i - 1];
        const bool after = i + 1 < codes.size() && syllable[i] > syllable[i + 1];
        if (before || after) {
            std::printf("level 1 %d %s %s: out of order, check by hand\n", codes[i], characters[i].c_str(),
                        syllable[i].c_str());
            ok = false;
        }
        const bool alone = i > 0 && i + 1 < codes.size() && syllable[i] != syllable[i - 1] && syllable[i] != syllable[i + 1];
        if (alone) std::printf("level 1 %d %s %s: a run of one\n", codes[i], characters[i].c_str(), syllable[i].c_str());
    }
    std::vector<Run> runs;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (!runs.empty() && runs.back().syllable == syllable[i]) {
            runs.back().last = codes[i];
        } else {
            runs.push_back({codes[i], codes[i], syllable[i]});
        }
    }
    return runs;
}

std::vector<std::string> level2(Reader& reader, bool& ok) {
    std::vector<std::string> out;
    for (int code = kLevel2First; code <= kLevel2Last; ++code) {
        if (!isCode(code)) continue;
        const auto ch = reader.character(code);
        out.push_back(reader.reading(ch));
        if (out.back().empty()) {
            std::printf("level 2 %d %s: no reading\n", code, utf8(ch).c_str());
            ok = false;
        }
    }
    return out;
}

std::string firstLetters(Reader& reader, bool& ok) {
    UErrorCode e = U_ZERO_ERROR;
    icu::AlphabeticIndex index(icu::Locale("zh"), e);
    std::unique_ptr<icu::AlphabeticIndex::ImmutableIndex> buckets(index.buildImmutableIndex(e));
    if (U_FAILURE(e)) Reader::fail("no zh alphabetic index: %s", u_errorName(e));

    std::string letters;
    for (UChar32 c = kHanziFirst; c <= kHanziLast; ++c) {
        const icu::UnicodeString ch(c);
        const std::string reading = reader.reading(ch);
        char letter = reading.empty() ? '\0' : static_cast<char>(reading[0] - 'A' + 'a');
        if (auto fixed = kFixedLetters.find(c); fixed != kFixedLetters.end()) {
            if (fixed->second != letter)
                std::printf("U+%04X %s: ICU %s, fixed %c\n", static_cast<unsigned>(c), utf8(ch).c_str(),
                            reading.c_str(), fixed->second);
            letter = fixed->second;
        } else if (auto hand = kLettersByHand.find(c); hand != kLettersByHand.end()) {
            if (!reading.empty()) {
                std::printf("U+%04X %s: ICU now reads %s, drop it from the hand list\n", static_cast<unsigned>(c),
                            utf8(ch).c_str(), reading.c_str());
                ok = false;
            }
            letter = hand->second;
        } else if (letter == '\0') {
            std::printf("U+%04X %s: no reading, give it a letter by hand\n", static_cast<unsigned>(c), utf8(ch).c_str());
            ok = false;
            letter = '#';
        } else {
            // A second opinion: ICU's pinyin index must file it under the same letter.
            const auto* bucket = buckets->getBucket(buckets->getBucketIndex(ch, e));
            const std::string label = bucket ? utf8(bucket->getLabel()) : "";
            if (label.size() != 1 || label[0] != reading[0]) {
                std::printf("U+%04X %s: read %s, indexed under %s\n", static_cast<unsigned>(c), utf8(ch).c_str(),
                            reading.c_str(), label.c_str());
                ok = false;
            }
        }
        if (letter < 'a' || letter > 'z' || letter == 'i' || letter == 'u' || letter == 'v') {
            std::printf("U+%04X %s: letter %c\n", static_cast<unsigned>(c), utf8(ch).c_str(), letter);
            ok = false;
        }
        letters.push_back(letter);
    }
    return letters;
}

void write(const std::filesystem::path& file, const std::vector<Run>& runs, const std::vector<std::string>& level2,
           const std::string& letters) {
    std::ofstream out(file);
    out << "// Generated by tools/pinyin_tables.cpp from ICU " U_ICU_VERSION "; run the tool, do not edit.\n"
           "#include \"chat-screens/pinyin/ParleChineseToPinyinTables.h\"\n\n"
           "namespace dravo::pinyin {\n\n"
           "namespace {\n\n"
           "constexpr GbSyllableRun level1[] = {\n";
    for (const auto& r : runs) out << "    {" << r.first << ", " << r.last << ", \"" << r.syllable << "\"},\n";
    out << "};\n\n"
           "constexpr const char* level2[kLevel2Codes] = {\n";
    for (std::size_t i = 0; i < level2.size(); i += 94) {
        out << "    // row " << kLevel2First / 100 + i / 94 << "\n";
        for (std::size_t j = i; j < i + 94; j += 10) {
            out << "   ";
            for (std::size_t k = j; k < std::min(j + 10, i + 94); ++k) out << " \"" << level2[k] << "\",";
            out << "\n";
        }
    }
    out << "};\n\n"
           "constexpr char letters[] =\n";
    for (std::size_t i = 0; i < letters.size(); i += 100) out << "    \"" << letters.substr(i, 100) << "\"\n";
    out << "    ;\n"
           "static_assert(sizeof letters - 1 == kHanziCount);\n\n"
           "}  // namespace\n\n"
           "const GbCodeSyllable gbCodeSyllable{level1, level2};\n"
           "const std::string_view hanziFirstLetter{letters, kHanziCount};\n\n"
           "}  // namespace dravo::pinyin\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pinyin_tables <repository root>\n");
        return 2;
    }
    Reader reader;
    bool ok = true;
    const auto runs = level1(reader, ok);
    const auto second = level2(reader, ok);
    const auto letters = firstLetters(reader, ok);
    std::printf("%zu level-1 runs, %zu level-2 codes, %zu letters\n", runs.size(), second.size(), letters.size());
    if (!ok) {
        std::fprintf(stderr, "tables not written: settle the codes above\n");
        return 1;
    }
    const auto file = std::filesystem::path(argv[1]) / "ios/chat-screens/pinyin/ParleChineseToPinyinTables.cpp";
    write(file, runs, second, letters);
    std::printf("wrote %s\n", file.c_str());
    return 0;
}
