/*
 * Signs a text with RSADataSigner's private key, which is parsed once per signer, and returns the
 * signature as base64 that is then percent-encoded as a query value.
 */
#include "app/alipay/RSADataSigner.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "app/alipay/RSASigning.h"
#include "foundation/URL.h"

namespace dravo {

std::string RSADataSigner::formatPrivateKey(const std::string& keyText) {
    return pemFromKeyText(keyText, "PRIVATE KEY", 79, false, false);
}

std::string RSADataSigner::urlEncodedString(const std::string& text) {
    return fnd::URL::percentEncodeQueryValue(text);
}

std::optional<std::string> RSADataSigner::signString(const std::string& text) {
    // The key is read on the first call only; if that read fails, later calls also return nothing
    // without reading it again.
    std::call_once(keyRead_, [this] { key_ = rsaPrivateKeyFromPemText(formatPrivateKey(privateKey_)); });
    if (!key_) return std::nullopt;  // the read error was logged when the key was read
    // Signing stops at the first NUL, or covers the whole text when there is none.
    const std::size_t length = std::min(text.find('\0'), text.size());
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    std::vector<unsigned char> signature;
    if (rsaSignDigestWithKey(reinterpret_cast<const unsigned char*>(text.data()), static_cast<std::int32_t>(length),
                             signature, key_) != 1) {
        return std::nullopt;
    }
    return urlEncodedString(base64TextFromData(fnd::Data(std::vector<std::uint8_t>(signature.begin(), signature.end()))));
}

std::shared_ptr<RSADataSigner> rsaDataSignerWithPrivateKey(const std::string& privateKey) {
    return std::make_shared<RSADataSigner>(privateKey);
}

}  // namespace dravo
