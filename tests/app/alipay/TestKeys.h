#pragma once
// RSA keys generated for a test, in the forms the payment code takes them: the
// base64 text of the PKCS #8 private key and of the SubjectPublicKeyInfo, each on
// one line, and the PEM files OpenSSL's command line reads.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace dravo::test {

struct TestKey {
    std::string privateKeyText;  // base64 of the PKCS #8 DER, one line
    std::string publicKeyText;   // base64 of the SubjectPublicKeyInfo DER, one line
    int bits = 0;
};

inline std::string base64Line(const unsigned char* der, int length) {
    std::string text(static_cast<std::size_t>(length + 2) / 3 * 4 + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), der, length);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// An empty key text when generation fails.
inline TestKey generateRsaKey(int bits) {
    TestKey key;
    key.bits = bits;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(EVP_RSA_gen(static_cast<unsigned>(bits)), EVP_PKEY_free);
    if (!pkey) return key;
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, decltype(&PKCS8_PRIV_KEY_INFO_free)> p8(EVP_PKEY2PKCS8(pkey.get()),
                                                                                 PKCS8_PRIV_KEY_INFO_free);
    unsigned char* der = nullptr;
    int length = p8 ? i2d_PKCS8_PRIV_KEY_INFO(p8.get(), &der) : -1;
    if (length > 0) key.privateKeyText = base64Line(der, length);
    OPENSSL_free(der);
    der = nullptr;
    length = i2d_PUBKEY(pkey.get(), &der);
    if (length > 0) key.publicKeyText = base64Line(der, length);
    OPENSSL_free(der);
    return key;
}

// A PEM file body as `openssl` writes it: 64 columns, final newline.
inline std::string pemWith64Columns(const std::string& base64, const std::string& label) {
    std::string pem = "-----BEGIN " + label + "-----\n";
    for (std::size_t i = 0; i < base64.size(); i += 64) pem += base64.substr(i, 64) + "\n";
    return pem + "-----END " + label + "-----\n";
}

}  // namespace dravo::test
