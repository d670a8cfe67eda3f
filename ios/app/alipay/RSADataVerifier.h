#pragma once
// Checks SHA1-with-RSA signatures against a public key.
#include <memory>
#include <string>

#include "app/alipay/DataVerifier.h"
#include "foundation/Object.h"

namespace dravo {

class RSADataVerifier : public fnd::Object, public DataVerifier {
public:
    // publicKey: base64 of a DER SubjectPublicKeyInfo, with or without line breaks.
    explicit RSADataVerifier(std::string publicKey) : publicKey_(std::move(publicKey)) {}

    std::string className() const override { return "RSADataVerifier"; }
    std::string algorithmName() const override { return "RSA"; }

    // PEM text of the key text in lines of 76 characters, ending with "\n".
    static std::string formatPublicKey(const std::string& keyText);

    // Whether the base64 signature matches the text. The key goes to
    // Documents/"AlixPay-RSAPublicKey" first; it is public, so the file is plain.
    bool verifyString(const std::string& text, const std::string& sign) override;

private:
    std::string publicKey_;
};

std::shared_ptr<RSADataVerifier> rsaDataVerifierWithPublicKey(const std::string& publicKey);

}  // namespace dravo
