/*
 * Converts between bytes and base64 text in two styles. The buffer codecs check their input fully,
 * report the size they need through *dlen and return error codes, and decodeString calls the
 * decoder twice, first to learn the size and then to fill a vector. The lenient helpers skip
 * characters outside the alphabet when decoding and can break encoded text into lines.
 */
#include "app/alipay/Base64.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace dravo {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Lies outside 0 to 63, so the decode map tells padding apart from sextets and from invalid bytes.
constexpr std::uint8_t kPad = 64;       // "="
constexpr std::uint8_t kInvalid = 127;  // not in the alphabet

// Covers ASCII only, so every lookup must first reject bytes of 128 and above.
constexpr std::array<std::uint8_t, 128> makeDecodeMap() {
    std::array<std::uint8_t, 128> map{};
    for (auto& v : map) v = kInvalid;
    for (std::uint8_t i = 0; i < 64; ++i) map[static_cast<unsigned char>(kAlphabet[i])] = i;
    map['='] = kPad;
    return map;
}
constexpr auto kDecodeMap = makeDecodeMap();

// Sextet value of an alphabet character, or -1 for anything else.
int sextet(unsigned char c) {
    if (c >= 128) return -1;
    std::uint8_t v = kDecodeMap[c];
    return v < 64 ? v : -1;
}

}  // namespace

int base64EncodeBuffer(unsigned char* dst, std::int32_t* dlen, const unsigned char* src, std::int32_t slen) {
    // An empty or negative length returns before dlen is read or set.
    if (slen <= 0) return 0;
    if (!dlen || !src) return kBase64BufferTooSmall;
    // Rounds the character count up to a whole group of four: slen 1 gives 8 bits, so n is 1 with
    // 2 bits left and becomes 4; slen 2 gives n 2 with 4 bits left, also 4.
    std::int64_t n = (std::int64_t{slen} * 8) / 6;
    switch (std::int64_t{slen} * 8 - n * 6) {
        case 2: n += 3; break;
        case 4: n += 2; break;
        default: break;
    }
    // One byte more than n is needed for the terminating zero.
    if (!dst || *dlen <= n) {
        // The size needed can exceed what the size argument holds for inputs near 2 GB.
        *dlen = static_cast<std::int32_t>(std::min<std::int64_t>(n + 1, std::numeric_limits<std::int32_t>::max()));
        return kBase64BufferTooSmall;
    }
    unsigned char* p = dst;
    std::int32_t i = 0;
    for (; i + 3 <= slen; i += 3) {
        std::uint32_t x = (std::uint32_t{src[i]} << 16) | (std::uint32_t{src[i + 1]} << 8) | src[i + 2];
        *p++ = kAlphabet[(x >> 18) & 0x3F];
        *p++ = kAlphabet[(x >> 12) & 0x3F];
        *p++ = kAlphabet[(x >> 6) & 0x3F];
        *p++ = kAlphabet[x & 0x3F];
    }
    // One leftover byte gives two characters and "==", and two leftover bytes give three
    // characters and "=".
    if (i < slen) {
        std::uint32_t x = std::uint32_t{src[i]} << 16;
        if (i + 1 < slen) x |= std::uint32_t{src[i + 1]} << 8;
        *p++ = kAlphabet[(x >> 18) & 0x3F];
        *p++ = kAlphabet[(x >> 12) & 0x3F];
        *p++ = i + 1 < slen ? kAlphabet[(x >> 6) & 0x3F] : '=';
        *p++ = '=';
    }
    *p = 0;
    *dlen = static_cast<std::int32_t>(p - dst);
    return 0;
}

int base64DecodeBuffer(unsigned char* dst, std::int32_t* dlen, const unsigned char* src, std::int32_t slen) {
    if (slen <= 0) return 0;
    if (!dlen || !src) return kBase64InvalidCharacter;
    std::int64_t count = 0;
    int pads = 0;
    // The first pass only validates and counts, so a failure leaves dst untouched.
    for (std::int32_t i = 0; i < slen; ++i) {
        unsigned char c = src[i];
        // A "\r" is skipped only before "\n"; a lone one reaches the map, finds kInvalid and
        // fails.
        if (c == '\r' && i + 1 < slen && src[i + 1] == '\n') continue;
        if (c == '\n') continue;
        if (c == '=' && ++pads > 2) return kBase64InvalidCharacter;
        if (c >= 128 || kDecodeMap[c] == kInvalid) return kBase64InvalidCharacter;
        // Once a "=" has been seen, any alphabet character fails, so padding can appear only at
        // the end.
        if (kDecodeMap[c] < 64 && pads != 0) return kBase64InvalidCharacter;
        ++count;
    }
    if (count == 0) return 0;
    // A trailing partial group cannot be decoded; dropping it would lose bytes silently.
    if (count % 4 != 0) return kBase64InvalidCharacter;
    // Padding is counted, so this is an upper bound: "QQ==" needs 3 here but yields one byte.
    std::int64_t needed = (6 * count + 7) / 8;
    if (!dst || *dlen < needed) {
        *dlen = static_cast<std::int32_t>(needed);
        return kBase64BufferTooSmall;
    }
    unsigned char* p = dst;
    std::uint32_t x = 0;
    int inGroup = 0;
    // Counts the bytes kept from a group; each "=" drops one, and after the first pass only the
    // last group can hold any.
    int keep = 3;
    for (std::int32_t i = 0; i < slen; ++i) {
        unsigned char c = src[i];
        if (c == '\r' || c == '\n') continue;
        std::uint8_t v = kDecodeMap[c];
        if (v == kPad) --keep;
        // The mask turns the pad value 64 into zero bits. x is never reset: after four shifts its
        // low 24 bits hold exactly the current group, and the casts below take their bytes from
        // there.
        x = (x << 6) | (v & 0x3F);
        if (++inGroup == 4) {
            inGroup = 0;
            if (keep > 0) *p++ = static_cast<unsigned char>(x >> 16);
            if (keep > 1) *p++ = static_cast<unsigned char>(x >> 8);
            if (keep > 2) *p++ = static_cast<unsigned char>(x);
        }
    }
    *dlen = static_cast<std::int32_t>(p - dst);
    return 0;
}

fnd::Data Base64::decodeString(const std::string& text) {
    // Longer text cannot be described by the int32 lengths the buffer decoder takes.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return {};
    const auto* src = reinterpret_cast<const unsigned char*>(text.data());
    const auto slen = static_cast<std::int32_t>(text.size());
    std::int32_t size = 0;
    // Empty text, text of only line breaks and invalid text do not return kBase64BufferTooSmall,
    // so each yields empty data.
    if (base64DecodeBuffer(nullptr, &size, src, slen) != kBase64BufferTooSmall) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (base64DecodeBuffer(bytes.data(), &size, src, slen) != 0) return {};
    // Trims the upper-bound size to the bytes actually written.
    bytes.resize(static_cast<std::size_t>(size));
    return fnd::Data(std::move(bytes));
}

namespace NSDataBase64Additions {

fnd::Data initWithBase64EncodedString(const std::string& text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint8_t group[4] = {0, 0, 0, 0};
    int inGroup = 0;
    for (unsigned char c : text) {
        if (c == '=') {
            // A "=" with no pending characters ends decoding without adding bytes.
            if (inGroup == 0) break;
            // One or two characters before "=" give one byte, three give two. A lone
            // character is malformed; its six bits with zeros below make the byte.
            int bytes = inGroup == 3 ? 2 : 1;
            // Example: "QQ=" holds two sextets of 16, which give the byte (16 << 2) | (16 >> 4) =
            // 65.
            for (int k = inGroup; k < 4; ++k) group[k] = 0;
            out.push_back(static_cast<std::uint8_t>((group[0] << 2) | (group[1] >> 4)));
            if (bytes == 2) out.push_back(static_cast<std::uint8_t>(((group[1] & 0x0F) << 4) | (group[2] >> 2)));
            break;
        }
        int v = sextet(c);
        if (v < 0) continue;
        group[inGroup++] = static_cast<std::uint8_t>(v);
        if (inGroup == 4) {
            out.push_back(static_cast<std::uint8_t>((group[0] << 2) | (group[1] >> 4)));
            out.push_back(static_cast<std::uint8_t>(((group[1] & 0x0F) << 4) | (group[2] >> 2)));
            out.push_back(static_cast<std::uint8_t>(((group[2] & 0x03) << 6) | group[3]));
            inGroup = 0;
        }
    }
    return fnd::Data(std::move(out));
}

fnd::Data dataWithBase64EncodedString(const std::string& text) { return initWithBase64EncodedString(text); }

std::string base64EncodingWithLineLength(const fnd::Data& data, unsigned int lineLength) {
    std::string out;
    const std::size_t length = data.size();
    if (length == 0) return out;
    out.reserve((length + 2) / 3 * 4 + (lineLength ? length / lineLength + 1 : 0));
    unsigned int onLine = 0;
    for (std::size_t i = 0; i < length; i += 3) {
        std::uint8_t in[3] = {0, 0, 0};
        std::size_t take = std::min<std::size_t>(3, length - i);
        for (std::size_t k = 0; k < take; ++k) in[k] = data.bytes[i + k];
        out += kAlphabet[in[0] >> 2];
        out += kAlphabet[((in[0] & 0x03) << 4) | (in[1] >> 4)];
        out += take > 1 ? kAlphabet[((in[1] & 0x0F) << 2) | (in[2] >> 6)] : '=';
        out += take > 2 ? kAlphabet[in[2] & 0x3F] : '=';
        onLine += 4;
        // Breaks come only after whole groups, so lineLength 10 gives lines of 12 characters, and
        // text that ends on a full line ends with "\n".
        if (lineLength > 0 && onLine >= lineLength) {
            out += '\n';
            onLine = 0;
        }
    }
    return out;
}

std::string base64Encoding(const fnd::Data& data) { return base64EncodingWithLineLength(data, 0); }

}  // namespace NSDataBase64Additions

}  // namespace dravo
