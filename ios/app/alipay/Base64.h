#pragma once
// Base64 codecs for payment signatures: buffer codecs with explicit sizes and
// error codes, a string decoder built on them, and data helpers that tolerate
// line breaks and stray characters. All use the standard alphabet and "=" padding.
#include <cstdint>
#include <string>

#include "foundation/Data.h"

namespace dravo {

inline constexpr int kBase64BufferTooSmall = -16;
inline constexpr int kBase64InvalidCharacter = -18;

// Encodes src into dst with a terminating zero. On entry *dlen is dst's size; on
// success it is the number of characters written (without the zero). When dst
// is too small, *dlen is set to the size needed and kBase64BufferTooSmall is
// returned. An empty src returns 0 and leaves *dlen as it was.
int base64EncodeBuffer(unsigned char* dst, std::int32_t* dlen, const unsigned char* src, std::int32_t slen);

// Decodes src into dst. Line breaks ("\n" and "\r\n") are skipped; any other
// character outside the alphabet, more than two "=", a character after "=", or
// a text whose characters do not make whole groups of four returns
// kBase64InvalidCharacter. When dst is too small, *dlen is set to the size
// needed and kBase64BufferTooSmall is returned (so a first call with no buffer
// and size 0 learns the size). Input with no characters returns 0 and leaves
// *dlen as it was.
int base64DecodeBuffer(unsigned char* dst, std::int32_t* dlen, const unsigned char* src, std::int32_t slen);

class Base64 {
public:
    // The decoded bytes; empty for empty or invalid text.
    static fnd::Data decodeString(const std::string& text);
};

// Base64 helpers for data.
namespace NSDataBase64Additions {
// Decodes leniently: characters outside the alphabet are ignored, and decoding
// stops at the first "=". A trailing group of fewer than four characters with
// no "=" after it is dropped.
fnd::Data dataWithBase64EncodedString(const std::string& text);
fnd::Data initWithBase64EncodedString(const std::string& text);
// One line of base64.
std::string base64Encoding(const fnd::Data& data);
// A "\n" after each line of lineLength characters, rounded up to a multiple of
// four; 0 means one line.
std::string base64EncodingWithLineLength(const fnd::Data& data, unsigned int lineLength);
}  // namespace NSDataBase64Additions

}  // namespace dravo
