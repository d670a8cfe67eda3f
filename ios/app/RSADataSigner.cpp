/*
 * Signs a text with RSADataSigner's key. On every call the stored key text is turned into PEM form
 * and passed with the text to rsaSignDigestWithKeyText, and the signature becomes base64 text that
 * is percent-encoded byte by byte.
 */
#include "app/RSADataSigner.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "app/RSASigning.h"

namespace dravo {

std::string RSADataSigner::formatPrivateKey(const std::string& keyText) {
    return pemFromKeyText(keyText, "PRIVATE KEY", 79, false, false);
}

std::string RSADataSigner::urlEncodedString(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        // Only the RFC 3986 unreserved characters pass through; every other byte, including "+",
        // "/" and "=" from base64, becomes "%" and two upper-case hex digits, so "+" gives "%2B".
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::optional<std::string> RSADataSigner::signString(const std::string& text) {
    const std::string pem = formatPrivateKey(privateKey_);
    // The signed length stops at the first NUL; find returns npos when there is none, so min gives
    // the whole size.
    const std::size_t length = std::min(text.find('\0'), text.size());
    // Lengths past the int32 range return nothing, since the signing call takes an int32 length.
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    std::vector<unsigned char> signature;
    if (rsaSignDigestWithKeyText(reinterpret_cast<const unsigned char*>(text.data()),
                                 static_cast<std::int32_t>(length), signature, pem) != 1) {
        return std::nullopt;
    }
    return urlEncodedString(base64TextFromData(fnd::Data(std::vector<std::uint8_t>(signature.begin(), signature.end()))));
}

std::shared_ptr<RSADataSigner> rsaDataSignerWithPrivateKey(const std::string& privateKey) {
    return std::make_shared<RSADataSigner>(privateKey);
}

}  // namespace dravo
