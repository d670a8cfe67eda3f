// Pinyin and GB 18030 on any text: valid UTF-8 always encodes in GB 18030 and
// decodes back to itself, anything else encodes to nothing; pinyin is made of
// capitals and the ASCII that passes through, pieces of a text give the pieces
// of its pinyin, and a name's section title is a capital or '#'.
#include <unicode/ucnv.h>

#include "FuzzTarget.h"
#include "chat-screens/pinyin/ParleChineseToPinyin.h"
#include "foundation/StringEncoding.h"

namespace dravo::fuzz {

namespace {

std::optional<std::string> fromGb18030(const fnd::Data& bytes) {
    if (bytes.size() == 0) return std::string();
    UErrorCode status = U_ZERO_ERROR;
    std::string out(bytes.size() * 4 + 4, '\0');
    const int32_t n = ucnv_convert("utf-8", "gb18030", out.data(), static_cast<int32_t>(out.size()),
                                   reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                                   &status);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// The end of the first character at or after `at`.
std::size_t characterBoundary(std::string_view s, std::size_t at) {
    while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
    return at;
}

}  // namespace

int pinyin(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = text(data, size);
    const bool valid = isValidUtf8(input);
    const auto gb = fnd::encoding::gb18030(input);
    check(gb.has_value() == valid, "exactly valid UTF-8 encodes in GB 18030");
    if (gb) check(fromGb18030(*gb) == std::string(input), "GB 18030 decodes back to the text");

    const auto letters = ParleChineseToPinyin::pinyinFromChineseString(input);
    check(letters.has_value() == !input.empty(), "pinyin is nothing only for empty text");
    if (!valid) check(letters->empty() || input.empty(), "text GB 18030 cannot encode gives no pinyin");
    if (letters)
        for (char c : *letters) check(static_cast<unsigned char>(c) <= 0x5F, "pinyin holds no lower-case letter and no other script");
    if (valid && input.size() > 1) {
        const std::size_t cut = characterBoundary(input, input.size() / 2);
        if (cut > 0 && cut < input.size()) {
            const auto a = ParleChineseToPinyin::pinyinFromChineseString(input.substr(0, cut));
            const auto b = ParleChineseToPinyin::pinyinFromChineseString(input.substr(cut));
            check(a && b && *a + *b == *letters, "the pinyin of a text is its pieces' pinyin");
        }
    }

    const char title = ParleChineseToPinyin::sortSectionTitle(input);
    check((title >= 'A' && title <= 'Z') || title == '#', "a section title is a capital or '#'");
    return 0;
}

}  // namespace dravo::fuzz
