#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/alipay/RSADataSigner.h"
#include "app/alipay/RSADataVerifier.h"
#include "app/alipay/RSASigning.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "TestKeys.h"
#include "support/Harness.h"

namespace dravo {
namespace {

const char kReadError[] = "rsa_private read error : private key is NULL";
const char kOrderText[] =
    R"(partner="2088000000000001"&seller_id="pay@example.com"&out_trade_no="T100"&subject="合同审核")"
    R"(&body="Pelmar支付"&total_fee="0.01"&service="mobile.securitypay.pay"&payment_type="1")";

// Synthetic key text of the given length, for layout rules that do not need a real key.
std::string keyTextOfLength(std::size_t n) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += kAlphabet[i % 64];
    return text;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        lines.push_back(text.substr(start, nl - start));
    }
    lines.push_back(text.substr(start));  // after a final "\n", an empty last entry
    return lines;
}

std::string withBreaks(const std::string& text, std::size_t every, const std::string& brk) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if ((i + 1) % every == 0) out += brk;
    }
    return out;
}

std::string percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

int countReadErrors() {
    auto lines = fnd::Log::captured();
    return static_cast<int>(std::count(lines.begin(), lines.end(), std::string(kReadError)));
}

// ---------------------------------------------------------------------------
// PEM layout

TEST(PemLayout, PrivateKeyInLinesOf79WithoutFinalNewline) {
    const std::string key = keyTextOfLength(848);  // the merchant key's length
    const std::string pem = RSADataSigner::formatPrivateKey(key);
    const auto lines = linesOf(pem);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines.front(), "-----BEGIN PRIVATE KEY-----");
    for (std::size_t i = 1; i <= 10; ++i) EXPECT_EQ(lines[i].size(), 79u) << "line " << i;
    EXPECT_EQ(lines[11].size(), 58u);
    EXPECT_EQ(lines.back(), "-----END PRIVATE KEY-----");  // no "\n" after the footer

    std::string body;
    for (std::size_t i = 1; i <= 11; ++i) body += lines[i];
    EXPECT_EQ(body, key);

    for (const std::string& brk : {std::string("\n"), std::string("\r\n")}) {
        EXPECT_EQ(RSADataSigner::formatPrivateKey(withBreaks(key, 64, brk)), pem) << "breaks every 64";
        EXPECT_EQ(RSADataSigner::formatPrivateKey(withBreaks(key, 79, brk)), pem) << "breaks every 79";
    }
}

TEST(PemLayout, AllThreeFormats) {
    struct Case {
        const char* name;
        std::string (*format)(const std::string&);
        std::string input;
        std::vector<std::string> lines;  // with "" last when the text ends in "\n"
    };
    const std::string k = keyTextOfLength(200);
    const Case cases[] = {
        {"private, short", RSADataSigner::formatPrivateKey, "abc",
         {"-----BEGIN PRIVATE KEY-----", "abc", "-----END PRIVATE KEY-----"}},
        // A key that fills its last line exactly gets no empty line before the footer:
        // OpenSSL will not read a PEM body with an empty line in it.
        {"private, exactly two lines", RSADataSigner::formatPrivateKey, k.substr(0, 158),
         {"-----BEGIN PRIVATE KEY-----", k.substr(0, 79), k.substr(79, 79), "-----END PRIVATE KEY-----"}},
        {"public, 76 columns and a final newline", RSADataVerifier::formatPublicKey, k.substr(0, 180),
         {"-----BEGIN PUBLIC KEY-----", k.substr(0, 76), k.substr(76, 76), k.substr(152, 28), "-----END PUBLIC KEY-----", ""}},
        {"public, line breaks dropped", RSADataVerifier::formatPublicKey, withBreaks(k.substr(0, 100), 10, "\r\n"),
         {"-----BEGIN PUBLIC KEY-----", k.substr(0, 76), k.substr(76, 24), "-----END PUBLIC KEY-----", ""}},
        {"public, exactly one line", RSADataVerifier::formatPublicKey, k.substr(0, 76),
         {"-----BEGIN PUBLIC KEY-----", k.substr(0, 76), "-----END PUBLIC KEY-----", ""}},
        {"64 columns", pemPrivateKeyFromText, k.substr(0, 150),
         {"-----BEGIN PRIVATE KEY-----", k.substr(0, 64), k.substr(64, 64), k.substr(128, 22), "-----END PRIVATE KEY-----"}},
        {"64 columns keeps carriage returns as characters", pemPrivateKeyFromText, withBreaks(k.substr(0, 70), 35, "\r\n"),
         {"-----BEGIN PRIVATE KEY-----", k.substr(0, 35) + "\r" + k.substr(35, 28),
          k.substr(63, 7) + "\r", "-----END PRIVATE KEY-----"}},
        {"64 columns, exactly one line", pemPrivateKeyFromText, k.substr(0, 64),
         {"-----BEGIN PRIVATE KEY-----", k.substr(0, 64), "-----END PRIVATE KEY-----"}},
    };
    for (const auto& c : cases) EXPECT_EQ(linesOf(c.format(c.input)), c.lines) << c.name;
}

// ---------------------------------------------------------------------------
// Percent-encoding

TEST(RSADataSigner, UrlEncodedStringKeepsOnlyUnreservedCharacters) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    const Case cases[] = {
        {"ab+/=", "ab%2B%2F%3D"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
        {" \"<>\\^`{|}", "%20%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"中", "%E4%B8%AD"},
        {"\n\x7f", "%0A%7F"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(RSADataSigner::urlEncodedString(c.text), c.encoded) << c.text;
}

// ---------------------------------------------------------------------------
// Signing and verifying with generated keys

class RSASigning : public test::PlatformTest {
protected:
    static void SetUpTestSuite() {
        merchantKey_ = new test::TestKey(test::generateRsaKey(1024));
        otherKey_ = new test::TestKey(test::generateRsaKey(1024));
    }
    static void TearDownTestSuite() {
        delete merchantKey_;
        delete otherKey_;
        merchantKey_ = otherKey_ = nullptr;
    }
    void SetUp() override {
        // A 1024-bit key, as the merchant's.
        ASSERT_FALSE(merchantKey_->privateKeyText.empty());
        ASSERT_FALSE(otherKey_->publicKeyText.empty());
    }

    const test::TestKey& key() const { return *merchantKey_; }
    const test::TestKey& otherKey() const { return *otherKey_; }
    std::string tmpPath(const std::string& name) const { return fnd::paths::join(fnd::paths::tmp(), name); }

    // Runs a command; its exit status, with its output in `output`.
    int run(const std::string& command, std::string* output = nullptr) const {
        const std::string out = tmpPath("command-output.txt");
        int status = std::system((command + " > '" + out + "' 2>&1").c_str());
        if (output) *output = readFile(out);
        return status == -1 ? -1 : WEXITSTATUS(status);
    }

    // The raw signature bytes behind the order string's percent-encoded base64.
    static std::string signatureBytes(const std::string& encoded) {
        std::optional<fnd::Data> raw = dataFromBase64Text(percentDecoded(encoded));
        return raw ? raw->toString() : std::string();
    }

private:
    static inline test::TestKey* merchantKey_ = nullptr;
    static inline test::TestKey* otherKey_ = nullptr;
};

TEST_F(RSASigning, SignatureIsAcceptedByTheOpensslCommand) {
    auto signer = rsaDataSignerWithPrivateKey(key().privateKeyText);
    EXPECT_EQ(signer->algorithmName(), "RSA");
    std::optional<std::string> sign = signer->signString(kOrderText);
    ASSERT_TRUE(sign);
    // Percent-encoded base64: nothing but unreserved characters and escapes.
    EXPECT_EQ(sign->find_first_of("+/="), std::string::npos) << *sign;
    const std::string signature = signatureBytes(*sign);
    ASSERT_EQ(signature.size(), 128u);

    const std::string message = tmpPath("order.txt"), sig = tmpPath("order.sig"), pub = tmpPath("public.pem"),
                      priv = tmpPath("private.pem");
    writeFile(message, kOrderText);
    writeFile(sig, signature);
    writeFile(pub, test::pemWith64Columns(key().publicKeyText, "PUBLIC KEY"));
    ASSERT_TRUE(fnd::files::write(priv, test::pemWith64Columns(key().privateKeyText, "PRIVATE KEY"), 0600));

    std::string output;
    EXPECT_EQ(run("openssl dgst -sha1 -verify '" + pub + "' -signature '" + sig + "' '" + message + "'", &output), 0)
        << output;
    EXPECT_NE(output.find("Verified OK"), std::string::npos) << output;

    // PKCS #1 v1.5 signatures are deterministic: OpenSSL's own signature is the same bytes.
    const std::string theirs = tmpPath("theirs.sig");
    ASSERT_EQ(run("openssl dgst -sha1 -sign '" + priv + "' -out '" + theirs + "' '" + message + "'", &output), 0) << output;
    EXPECT_EQ(readFile(theirs), signature);

    // The command is a real check: a changed text fails it.
    writeFile(message, std::string(kOrderText) + " ");
    EXPECT_NE(run("openssl dgst -sha1 -verify '" + pub + "' -signature '" + sig + "' '" + message + "'"), 0);
}

TEST_F(RSASigning, VerifierAcceptsTheSignatureAndRejectsTampering) {
    const std::string sign = percentDecoded(rsaDataSignerWithPrivateKey(key().privateKeyText)->signString(kOrderText).value_or(""));
    ASSERT_FALSE(sign.empty());
    auto verifier = rsaDataVerifierWithPublicKey(withBreaks(key().publicKeyText, 64, "\r\n"));
    EXPECT_EQ(verifier->algorithmName(), "RSA");
    EXPECT_TRUE(verifier->verifyString(kOrderText, sign));

    std::string tamperedText = kOrderText;
    tamperedText.replace(tamperedText.find("0.01"), 4, "0.02");
    std::string tamperedSign = sign;
    tamperedSign[10] = tamperedSign[10] == 'A' ? 'B' : 'A';
    struct Case {
        const char* name;
        std::string text;
        std::string sign;
        std::string publicKey;
    };
    const Case cases[] = {
        {"changed amount", tamperedText, sign, key().publicKeyText},
        {"changed signature", kOrderText, tamperedSign, key().publicKeyText},
        {"another merchant's key", kOrderText, sign, otherKey().publicKeyText},
        {"signature that is not base64", kOrderText, "%%%%", key().publicKeyText},
        {"empty signature", kOrderText, "", key().publicKeyText},
        {"garbage key", kOrderText, sign, "bm90IGEga2V5"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(rsaDataVerifierWithPublicKey(c.publicKey)->verifyString(c.text, c.sign)) << c.name;
    }

    // The public key is left in Documents in PEM form.
    EXPECT_EQ(readFile(fnd::paths::join(fnd::paths::documents(), "AlixPay-RSAPublicKey")),
              RSADataVerifier::formatPublicKey("bm90IGEga2V5"));
}

TEST_F(RSASigning, MerchantKeyIsNeverWrittenToDisk) {
    const std::string keyWithBreaks = withBreaks(key().privateKeyText, 64, "\n");
    const std::string sign = rsaDataSignerWithPrivateKey(keyWithBreaks)->signString(kOrderText).value_or("");
    ASSERT_FALSE(sign.empty());
    EXPECT_EQ(rsaDataSignerWithPrivateKey(key().privateKeyText)->signString(kOrderText), sign)
        << "line breaks in the key text change nothing";

    const std::string keyPiece = key().privateKeyText.substr(400, 60);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(environment().homeRoot())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(readFile(entry.path().string()).find(keyPiece), std::string::npos) << entry.path();
    }
    EXPECT_FALSE(fnd::files::exists(fnd::paths::join(fnd::paths::documents(), "AlixPay-RSAPrivateKey")));
}

TEST_F(RSASigning, UnusableKeysGiveNoSignature) {
    // Valid DER with one byte of the private exponent changed: it still reads,
    // but fails the consistency check.
    std::optional<fnd::Data> der = dataFromBase64Text(key().privateKeyText);
    ASSERT_TRUE(der);
    der->bytes[250] ^= 0x01;
    const std::string inconsistent = base64TextFromData(*der);

    struct Case {
        const char* name;
        std::string keyText;
        bool readError;
    };
    const Case cases[] = {
        {"garbage", "this is not a key", true},
        {"empty", "", true},
        {"cut short", key().privateKeyText.substr(0, 400), true},
        {"a public key", key().publicKeyText, true},
        {"fails its check", inconsistent, false},
    };
    for (const auto& c : cases) {
        const int before = countReadErrors();
        EXPECT_EQ(rsaDataSignerWithPrivateKey(c.keyText)->signString(kOrderText), std::nullopt) << c.name;
        EXPECT_EQ(countReadErrors() - before, c.readError ? 1 : 0) << c.name;
    }
}

// A signer reads and checks its key at the first signature and keeps it: every
// later text is signed with the same key, and an unusable key is reported once.
TEST_F(RSASigning, ASignerKeepsItsKeyForEveryText) {
    auto signer = rsaDataSignerWithPrivateKey(key().privateKeyText);
    for (const std::string& text : {std::string(kOrderText), std::string("a"), std::string(), std::string("合同审核")}) {
        std::optional<std::string> sign = signer->signString(text);
        ASSERT_TRUE(sign) << text;
        EXPECT_TRUE(rsaDataVerifierWithPublicKey(key().publicKeyText)->verifyString(text, percentDecoded(*sign))) << text;
        EXPECT_EQ(sign, rsaDataSignerWithPrivateKey(key().privateKeyText)->signString(text)) << "as a fresh signer";
    }
    const int before = countReadErrors();
    auto broken = rsaDataSignerWithPrivateKey("this is not a key");
    EXPECT_EQ(broken->signString(kOrderText), std::nullopt);
    EXPECT_EQ(broken->signString("again"), std::nullopt);
    EXPECT_EQ(countReadErrors() - before, 1);
}

TEST_F(RSASigning, KeysLargerThan2048BitsGiveWholeSignatures) {
    const test::TestKey big = test::generateRsaKey(3072);
    ASSERT_FALSE(big.privateKeyText.empty());
    const std::string sign = rsaDataSignerWithPrivateKey(big.privateKeyText)->signString(kOrderText).value_or("");
    EXPECT_EQ(signatureBytes(sign).size(), 384u);
    EXPECT_TRUE(rsaDataVerifierWithPublicKey(big.publicKeyText)->verifyString(kOrderText, percentDecoded(sign)));
}

TEST_F(RSASigning, KeysOfEveryLengthSign) {
    // Keys whose text fills the last PEM line exactly, for both line widths.
    std::optional<test::TestKey> fullPrivateLine, fullPublicLine;
    for (int bits = 1088; bits <= 1240 && !(fullPrivateLine && fullPublicLine); bits += 8) {
        test::TestKey k = test::generateRsaKey(bits);
        if (!fullPrivateLine && !k.privateKeyText.empty() && k.privateKeyText.size() % 79 == 0) fullPrivateLine = k;
        if (!fullPublicLine && !k.publicKeyText.empty() && k.publicKeyText.size() % 76 == 0) fullPublicLine = k;
    }
    ASSERT_TRUE(fullPrivateLine && fullPublicLine) << "no key of a fitting length came up";

    for (const test::TestKey* k : {&*fullPrivateLine, &*fullPublicLine}) {
        std::optional<std::string> sign = rsaDataSignerWithPrivateKey(k->privateKeyText)->signString(kOrderText);
        ASSERT_TRUE(sign) << k->bits << " bits";
        EXPECT_TRUE(rsaDataVerifierWithPublicKey(k->publicKeyText)->verifyString(kOrderText, percentDecoded(*sign)))
            << k->bits << " bits";
    }
}

TEST_F(RSASigning, KeyFileFunctions) {
    const std::string keyFile = tmpPath("merchant.pem");
    ASSERT_TRUE(fnd::files::write(keyFile, pemPrivateKeyFromText(key().privateKeyText), 0600));
    const std::string publicFile = tmpPath("public.pem");
    writeFile(publicFile, RSADataVerifier::formatPublicKey(key().publicKeyText));

    bool ok = false;
    std::optional<std::string> sign = signTextWithKeyFile(kOrderText, keyFile, ok);
    ASSERT_TRUE(sign);
    EXPECT_TRUE(ok);
    // The same signature as the signer's, without the percent-encoding.
    EXPECT_EQ(RSADataSigner::urlEncodedString(*sign), rsaDataSignerWithPrivateKey(key().privateKeyText)->signString(kOrderText));

    bool verified = false;
    verifyTextWithKeyFile(kOrderText, *sign, publicFile, verified);
    EXPECT_TRUE(verified);

    // Signing stops at the first zero byte; verifying reads the whole text.
    const std::string withZero = std::string("abc") + '\0' + "def";
    EXPECT_EQ(signTextWithKeyFile(withZero, keyFile, ok), signTextWithKeyFile("abc", keyFile, ok));
    verifyTextWithKeyFile("abc", signTextWithKeyFile(withZero, keyFile, ok).value_or(""), publicFile, verified);
    EXPECT_TRUE(verified);
    verifyTextWithKeyFile(withZero, signTextWithKeyFile(withZero, keyFile, ok).value_or(""), publicFile, verified);
    EXPECT_FALSE(verified);

    const int before = countReadErrors();
    ok = true;
    EXPECT_EQ(signTextWithKeyFile(kOrderText, tmpPath("missing.pem"), ok), std::nullopt);
    EXPECT_FALSE(ok);
    EXPECT_EQ(countReadErrors() - before, 1);

    verified = true;
    verifyTextWithKeyFile(kOrderText, *sign, tmpPath("missing.pem"), verified);
    EXPECT_FALSE(verified);
}

}  // namespace
}  // namespace dravo
