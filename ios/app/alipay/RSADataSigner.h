#pragma once
// Signs order strings with the merchant's RSA private key (SHA1 with RSA).
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/alipay/DataSigner.h"
#include "foundation/Object.h"

struct evp_pkey_st;

namespace dravo {

class RSADataSigner : public fnd::Object, public DataSigner {
public:
    // privateKey: base64 of a PKCS #8 DER RSA private key, with or without line breaks.
    explicit RSADataSigner(std::string privateKey) : privateKey_(std::move(privateKey)) {}

    std::string className() const override { return "RSADataSigner"; }
    std::string algorithmName() const override { return "RSA"; }

    // PKCS #8 PEM text of the key text in lines of 79 characters.
    static std::string formatPrivateKey(const std::string& keyText);
    // Percent-encodes every byte of the UTF-8 text except ASCII letters, digits and "-._~".
    static std::string urlEncodedString(const std::string& text);

    // The base64 signature of the text (up to its first zero byte), percent-encoded
    // for the order string; nothing when the key is unusable. The key is read from
    // memory and never written to disk; it is read and checked at the first
    // signature and kept for the signer's life.
    std::optional<std::string> signString(const std::string& text) override;

    const std::string& privateKey() const { return privateKey_; }

private:
    std::string privateKey_;
    std::once_flag keyRead_;
    std::shared_ptr<evp_pkey_st> key_;  // null when the key text is unusable
};

std::shared_ptr<RSADataSigner> rsaDataSignerWithPrivateKey(const std::string& privateKey);

}  // namespace dravo
