#include "app/alipay/RSASigning.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "foundation/Log.h"

namespace dravo {

namespace {

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// OpenSSL keeps failures on a per-thread queue; leaving them there would make
// them show up in whatever unrelated call inspects the queue next.
struct ErrorQueueGuard {
    ~ErrorQueueGuard() { ERR_clear_error(); }
};

// The empty pass phrase keeps OpenSSL from prompting on the terminal when it
// meets an encrypted key; such a key simply fails to load.
char kNoPassPhrase[] = "";

PkeyPtr readRsaPrivateKey(BIO* bio) {
    if (!bio) return nullptr;
    PkeyPtr key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, kNoPassPhrase));
    if (key && !EVP_PKEY_is_a(key.get(), "RSA")) key.reset();
    return key;
}

PkeyPtr readRsaPublicKey(BIO* bio) {
    if (!bio) return nullptr;
    PkeyPtr key(PEM_read_bio_PUBKEY(bio, nullptr, nullptr, kNoPassPhrase));
    if (key && !EVP_PKEY_is_a(key.get(), "RSA")) key.reset();
    return key;
}

// The key of the PEM text, or null (with the read error logged) when it is not
// an RSA private key, or when it fails its consistency check. The check costs
// far more than a signature, so a caller that signs often keeps the key.
PkeyPtr readCheckedRsaPrivateKey(BIO* bio) {
    ErrorQueueGuard clearErrors;
    PkeyPtr key = readRsaPrivateKey(bio);
    if (!key) {
        fnd::log("rsa_private read error : private key is NULL");
        return nullptr;
    }
    PkeyCtxPtr check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!check || EVP_PKEY_check(check.get()) != 1) return nullptr;
    if (EVP_PKEY_get_size(key.get()) <= 0) return nullptr;
    return key;
}

std::int32_t signWithKey(EVP_PKEY* key, const unsigned char* message, std::int32_t messageLength,
                         std::vector<unsigned char>& signature) {
    ErrorQueueGuard clearErrors;
    signature.clear();
    if (!key || messageLength < 0 || (!message && messageLength > 0)) return 0;
    const int keySize = EVP_PKEY_get_size(key);
    if (keySize <= 0) return 0;
    MdCtxPtr md(EVP_MD_CTX_new());
    if (!md || EVP_DigestSignInit(md.get(), nullptr, EVP_sha1(), nullptr, key) != 1) return 0;
    std::vector<unsigned char> out(static_cast<std::size_t>(keySize));
    std::size_t length = out.size();
    static const unsigned char kEmpty = 0;
    if (EVP_DigestSign(md.get(), out.data(), &length, message ? message : &kEmpty,
                       static_cast<std::size_t>(messageLength)) != 1) {
        return 0;
    }
    out.resize(length);
    signature = std::move(out);
    return 1;
}

std::int32_t signWithKeyFrom(BIO* bio, const unsigned char* message, std::int32_t messageLength,
                             std::vector<unsigned char>& signature) {
    signature.clear();
    if (messageLength < 0 || (!message && messageLength > 0)) return 0;
    PkeyPtr key = readCheckedRsaPrivateKey(bio);
    return signWithKey(key.get(), message, messageLength, signature);
}

}  // namespace

std::int32_t rsaSignDigestWithKeyFile(const unsigned char* message, std::int32_t messageLength,
                                      std::vector<unsigned char>& signature, const char* keyPath) {
    ErrorQueueGuard clearErrors;
    BioPtr bio(keyPath ? BIO_new_file(keyPath, "r") : nullptr);
    return signWithKeyFrom(bio.get(), message, messageLength, signature);
}

std::shared_ptr<evp_pkey_st> rsaPrivateKeyFromPemText(const std::string& pemText) {
    ErrorQueueGuard clearErrors;
    BioPtr bio;
    if (pemText.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        bio.reset(BIO_new_mem_buf(pemText.data(), static_cast<int>(pemText.size())));
    }
    PkeyPtr key = readCheckedRsaPrivateKey(bio.get());
    return std::shared_ptr<evp_pkey_st>(key.release(), PkeyFree());
}

std::int32_t rsaSignDigestWithKey(const unsigned char* message, std::int32_t messageLength,
                                  std::vector<unsigned char>& signature, const std::shared_ptr<evp_pkey_st>& key) {
    return signWithKey(key.get(), message, messageLength, signature);
}

std::int32_t rsaVerifyDigestWithKeyFile(const unsigned char* message, std::int32_t messageLength,
                                        const unsigned char* signature, std::uint32_t signatureLength,
                                        const char* keyPath) {
    ErrorQueueGuard clearErrors;
    if (messageLength < 0 || (!message && messageLength > 0) || !signature || signatureLength == 0) return 0;
    BioPtr bio(keyPath ? BIO_new_file(keyPath, "r") : nullptr);
    PkeyPtr key = readRsaPublicKey(bio.get());
    if (!key) return 0;
    MdCtxPtr md(EVP_MD_CTX_new());
    if (!md || EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha1(), nullptr, key.get()) != 1) return 0;
    static const unsigned char kEmpty = 0;
    return EVP_DigestVerify(md.get(), signature, signatureLength, message ? message : &kEmpty,
                            static_cast<std::size_t>(messageLength)) == 1
               ? 1
               : 0;
}

std::string base64TextFromData(const fnd::Data& data) {
    // EVP_EncodeBlock takes an int length; whole groups of three keep chunks joinable.
    constexpr std::size_t kChunk = 3 * (1u << 20);
    std::string text;
    text.reserve((data.size() + 2) / 3 * 4);
    for (std::size_t offset = 0; offset < data.size(); offset += kChunk) {
        const std::size_t n = std::min(kChunk, data.size() - offset);
        std::string block((n + 2) / 3 * 4 + 1, '\0');
        const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(block.data()), data.data() + offset,
                                            static_cast<int>(n));
        if (written < 0) return {};
        text.append(block.data(), static_cast<std::size_t>(written));
    }
    return text;
}

std::optional<fnd::Data> dataFromBase64Text(const std::string& text) {
    // The block decoder trims spaces and tabs in front and line ends behind, and
    // reads "=" as zero bits wherever it stands; the padding is checked here so
    // that "====" or "Q=Q=" is refused instead of giving bytes that were never sent.
    std::size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' ||
                           text[end - 1] == '\n')) {
        --end;
    }
    std::size_t pads = 0;
    while (end - begin > pads && text[end - 1 - pads] == '=') ++pads;
    if (pads > 2) return std::nullopt;
    if (text.find('=', begin) < end - pads) return std::nullopt;
    const std::size_t length = end - begin;
    if (length == 0) return fnd::Data();
    if (length > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;

    std::vector<std::uint8_t> bytes(length / 4 * 3 + 3);
    const int decoded = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data() + begin),
                                        static_cast<int>(length));
    if (decoded < 0 || static_cast<std::size_t>(decoded) < pads) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(decoded) - pads);
    return fnd::Data(std::move(bytes));
}

std::optional<std::string> signTextWithKeyFile(const std::string& text, const std::string& keyPath, bool& signedOK) {
    signedOK = false;
    // The text is signed as the C string it would be handed over as.
    const std::size_t length = text.find('\0') == std::string::npos ? text.size() : text.find('\0');
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    std::vector<unsigned char> signature;
    if (rsaSignDigestWithKeyFile(reinterpret_cast<const unsigned char*>(text.data()), static_cast<std::int32_t>(length),
                                 signature, keyPath.c_str()) != 1) {
        return std::nullopt;
    }
    signedOK = true;
    return base64TextFromData(fnd::Data(std::vector<std::uint8_t>(signature.begin(), signature.end())));
}

void verifyTextWithKeyFile(const std::string& text, const std::string& signature, const std::string& keyPath,
                           bool& verified) {
    verified = false;
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return;
    std::optional<fnd::Data> bytes = dataFromBase64Text(signature);
    if (!bytes || bytes->empty() || bytes->size() > std::numeric_limits<std::uint32_t>::max()) return;
    verified = rsaVerifyDigestWithKeyFile(reinterpret_cast<const unsigned char*>(text.data()),
                                          static_cast<std::int32_t>(text.size()), bytes->data(),
                                          static_cast<std::uint32_t>(bytes->size()), keyPath.c_str()) == 1;
}

std::string pemFromKeyText(const std::string& keyText, const std::string& label, std::size_t width,
                           bool keepCarriageReturns, bool finalNewline) {
    std::string pem = "-----BEGIN " + label + "-----\n";
    pem.reserve(pem.size() * 2 + keyText.size() + keyText.size() / (width ? width : 1) + 2);
    std::size_t onLine = 0;
    for (char c : keyText) {
        if (c == '\n' || (c == '\r' && !keepCarriageReturns)) continue;
        pem += c;
        if (width && ++onLine == width) {
            pem += '\n';
            onLine = 0;
        }
    }
    // A key that fills its last line exactly already ends with "\n"; another one
    // would leave an empty line in the body, which OpenSSL refuses to read.
    if (pem.back() != '\n') pem += '\n';
    pem += "-----END " + label + "-----";
    if (finalNewline) pem += '\n';
    return pem;
}

std::string pemPrivateKeyFromText(const std::string& keyText) {
    return pemFromKeyText(keyText, "PRIVATE KEY", 64, true, false);
}

}  // namespace dravo
