#pragma once
// SHA1-with-RSA signatures (PKCS #1 v1.5) over OpenSSL, and the base64 and PEM
// forms they travel in.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Data.h"

struct evp_pkey_st;  // OpenSSL's EVP_PKEY

namespace dravo {

// Signs the SHA-1 digest of the message with the RSA private key in the PEM file
// at keyPath (PKCS #8 or PKCS #1, unencrypted). The signature is sized from the
// key. 1 on success; 0 when the key cannot be read, fails its consistency check
// or the signature fails. A key file holds a secret: write it with mode 0600.
std::int32_t rsaSignDigestWithKeyFile(const unsigned char* message, std::int32_t messageLength,
                                      std::vector<unsigned char>& signature, const char* keyPath);

// The RSA private key in the PEM text (PKCS #8 or PKCS #1, unencrypted), read
// and checked for consistency once; null, with the read error logged when it is
// not an RSA private key, or when it fails the check. Signing with a kept key
// costs a signature only: the check alone costs many times more.
std::shared_ptr<evp_pkey_st> rsaPrivateKeyFromPemText(const std::string& pemText);
// Signs the SHA-1 digest of the message with a key from rsaPrivateKeyFromPemText;
// 1 on success, 0 otherwise (a null key included).
std::int32_t rsaSignDigestWithKey(const unsigned char* message, std::int32_t messageLength,
                                  std::vector<unsigned char>& signature, const std::shared_ptr<evp_pkey_st>& key);

// 1 when signature is a valid signature of the message by the RSA public key in
// the PEM file (SubjectPublicKeyInfo) at keyPath, else 0.
std::int32_t rsaVerifyDigestWithKeyFile(const unsigned char* message, std::int32_t messageLength,
                                        const unsigned char* signature, std::uint32_t signatureLength,
                                        const char* keyPath);

// Base64 of the bytes on one line.
std::string base64TextFromData(const fnd::Data& data);
// The decoded bytes, or nothing when the text is not base64: characters outside
// the alphabet, a length that is not a multiple of four, or "=" anywhere but in
// the last two places. Spaces and tabs around the text and line breaks after it
// are allowed.
std::optional<fnd::Data> dataFromBase64Text(const std::string& text);

// Signs the text (up to its first zero byte) with the key file; the base64
// signature, or nothing. `signedOK` tells whether a signature was made.
std::optional<std::string> signTextWithKeyFile(const std::string& text, const std::string& keyPath, bool& signedOK);
// Sets `verified` to whether the base64 signature matches the text (all of its
// bytes) under the public key file.
void verifyTextWithKeyFile(const std::string& text, const std::string& signature, const std::string& keyPath,
                           bool& verified);

// PEM text of base64 key text between "-----BEGIN <label>-----" and
// "-----END <label>-----": "\n" in the key text is dropped (and "\r" too unless
// keepCarriageReturns), a "\n" follows every `width` kept characters, and the
// footer stands on a line of its own, followed by "\n" when finalNewline.
std::string pemFromKeyText(const std::string& keyText, const std::string& label, std::size_t width,
                           bool keepCarriageReturns, bool finalNewline);

// PKCS #8 PEM text of a base64 key, in lines of 64 characters ("\n" in the key
// text is dropped, "\r" is kept).
std::string pemPrivateKeyFromText(const std::string& keyText);

}  // namespace dravo
