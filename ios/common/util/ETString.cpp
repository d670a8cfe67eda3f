/*
 * Text helpers for the app's UTF-8 strings. Most of them convert to UTF-16 and test or count each
 * unit. The size helpers hand non-empty text to ui::TextMetrics, and md5 hashes through OpenSSL's
 * EVP digest interface. The three-argument size overload fills in default drawing options and
 * calls the four-argument one, and stringFromMD5 only adds an empty-text check in front of md5.
 */
#include "common/util/ETString.h"

#include <openssl/evp.h>

#include <memory>

#include "foundation/Utf16.h"
#include "ui/TextMetrics.h"

namespace dravo::ETString {

std::string stringByDeletingInlegalCharacters(std::string_view text) {
    std::string out;
    // Every byte of a multi-byte UTF-8 character lies outside these ranges, so non-ASCII
    // characters vanish whole: "a-b 1é" gives "ab1".
    for (char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) out.push_back(c);
    }
    return out;
}

unsigned ASCIILength(std::string_view text) {
    unsigned n = 0;
    // "中a" counts 2 + 1 = 3.
    for (char16_t unit : fnd::utf16::fromUtf8(text)) n += unit > 0xFF ? 2 : 1;
    return n;
}

bool isEmpty(std::string_view text) { return text.empty(); }

std::string ucfirst(std::string_view text) {
    std::u16string units = fnd::utf16::fromUtf8(text);
    if (units.size() < 2) return fnd::utf16::uppercase(text);
    char16_t first = units.front();
    // A surrogate first unit is the front of a pair, and upper-casing it alone would split the
    // pair, so the text is returned as given.
    if (first >= 0xD800 && first <= 0xDFFF) return std::string(text);
    return fnd::utf16::uppercase(fnd::utf16::toUtf8(std::u16string_view(&units.front(), 1))) +
           fnd::utf16::toUtf8(std::u16string_view(units).substr(1));
}

ui::Size safelySizeWithFont(const std::string& text, const ui::Font& font) {
    if (text.empty()) return {};
    return ui::TextMetrics::sizeWithFont(text, font);
}

ui::Size safelySizeWithFont(const std::string& text, const ui::Font& font, ui::Size constrainedToSize) {
    return safelySizeWithFont(text, font, constrainedToSize,
                              ui::StringDrawing::UsesLineFragmentOrigin | ui::StringDrawing::UsesFontLeading);
}

ui::Size safelySizeWithFont(const std::string& text, const ui::Font& font, ui::Size constrainedToSize, long options) {
    if (text.empty()) return {};
    return ui::TextMetrics::boundingRect(text, constrainedToSize, options, font).size;
}

std::string md5(std::string_view text) {
    // The bytes a C string of the text would hold.
    std::size_t n = text.find('\0');
    // Without a zero byte the whole text is hashed; with one, only what precedes it is hashed, so
    // "ab" followed by a zero byte and "cd" hashes as "ab".
    if (n == std::string_view::npos) n = text.size();

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // A failed allocation or any failed EVP step returns an empty string instead of a partial
    // digest.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), text.data(), n) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest, &digestLength) != 1) {
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(digestLength * 2);
    for (unsigned int i = 0; i < digestLength; ++i) {
        // High nibble first: the byte 0x3F becomes "3f".
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0x0F]);
    }
    return out;
}

}  // namespace dravo::ETString

namespace dravo::MD5Addition {

std::optional<std::string> stringFromMD5(std::string_view text) {
    // Unlike md5, which hashes empty text like any other, this gives no value for it.
    if (text.empty()) return std::nullopt;
    return ETString::md5(text);
}

}  // namespace dravo::MD5Addition

namespace dravo::Valid {

bool isChinese(std::string_view text) {
    std::u16string units = fnd::utf16::fromUtf8(text);
    if (units.empty()) return false;
    // The range lies inside the BMP, so a surrogate unit is never part of it.
    for (char16_t u : units) {
        // "中文" passes; "中a" fails on 'a', which lies below U+4E00.
        if (u < 0x4E00 || u > 0x9FA5) return false;
    }
    return true;
}

}  // namespace dravo::Valid
