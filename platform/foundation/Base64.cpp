/*
 * Encodes bytes into standard base64 text and decodes it back. Encoding turns each group of three
 * bytes into four alphabet characters and pads a one- or two-byte tail with "=". Decoding first
 * drops spaces, tabs and line breaks, then reads groups of four characters back into up to three
 * bytes. It gives nothing for a wrong length, a character outside the alphabet, or padding
 * anywhere other than the end.
 */
#include "foundation/Base64.h"

namespace fnd::base64 {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps an alphabet character to its 6-bit value and anything else to -1; decode handles '=' itself
// before asking.
int valueOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string encode(const Data& data) {
    std::string out;
    // Every started group of three bytes yields four characters: 4 bytes reserve (6/3)*4 = 8.
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    const auto& b = data.bytes;
    // Takes whole triples only, so the loop leaves 0, 1 or 2 bytes for the tail below.
    for (; i + 2 < b.size(); i += 3) {
        unsigned n = (unsigned(b[i]) << 16) | (unsigned(b[i + 1]) << 8) | b[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    // One byte left: 0x4D gives n = 0x4D0000, so the characters are 19 ('T') and 16 ('Q'), then
    // "==".
    if (i + 1 == b.size()) {
        unsigned n = unsigned(b[i]) << 16;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == b.size()) {
        unsigned n = (unsigned(b[i]) << 16) | (unsigned(b[i + 1]) << 8);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<Data> decode(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        clean += c;
    }
    // Checked after whitespace is removed, so "TQ=" fails here while "TQ\n==" passes.
    if (clean.size() % 4 != 0) return std::nullopt;
    Data out;
    out.bytes.reserve(clean.size() / 4 * 3);
    for (std::size_t i = 0; i < clean.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = clean[i + k];
            if (c == '=') {
                // Padding only at the very end, and only in the last two places.
                if (i + 4 != clean.size() || k < 2) return std::nullopt;
                v[k] = 0;
                ++pad;
            } else {
                // A data character after '=' in the same group is rejected, as in "TQ=A".
                if (pad) return std::nullopt;
                v[k] = valueOf(c);
                if (v[k] < 0) return std::nullopt;
            }
        }
        // The padding count decides how many of the three bytes are real: "TQ==" keeps only the
        // top byte, 0x4D.
        unsigned n = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
        out.bytes.push_back(static_cast<std::uint8_t>(n >> 16));
        if (pad < 2) out.bytes.push_back(static_cast<std::uint8_t>((n >> 8) & 0xFF));
        if (pad < 1) out.bytes.push_back(static_cast<std::uint8_t>(n & 0xFF));
    }
    return out;
}

}  // namespace fnd::base64
