#include "app/alipay/RSADataVerifier.h"

#include "app/alipay/RSASigning.h"
#include "foundation/Paths.h"

namespace dravo {

std::string RSADataVerifier::formatPublicKey(const std::string& keyText) {
    return pemFromKeyText(keyText, "PUBLIC KEY", 76, false, true);
}

bool RSADataVerifier::verifyString(const std::string& text, const std::string& sign) {
    const std::string path = fnd::paths::join(fnd::paths::documents(), "AlixPay-RSAPublicKey");
    // A failed write would leave the previous use's key in the file, and a
    // signature could pass under a key other than this verifier's.
    if (!fnd::files::write(path, formatPublicKey(publicKey_))) return false;
    bool verified = false;
    verifyTextWithKeyFile(text, sign, path, verified);
    return verified;
}

std::shared_ptr<RSADataVerifier> rsaDataVerifierWithPublicKey(const std::string& publicKey) {
    return std::make_shared<RSADataVerifier>(publicKey);
}

}  // namespace dravo
