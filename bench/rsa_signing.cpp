// Signing an Alipay order with the merchant's RSA-2048 key: the app's signer,
// kept across orders as the payment bridge keeps it, beside a bare OpenSSL
// EVP_DigestSign of the same text with an already loaded key. The signer adds
// only the base64 and percent-encoding of the signature, so it should stay
// within 1.5 times the bare signature ("ratio" in the signer's row).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/alipay/RSADataSigner.h"

namespace {

const std::string kOrder =
    R"(partner="2088000000000001"&seller_id="pay@example.com"&out_trade_no="T100"&subject="合同审核")"
    R"(&body="Pelmar支付"&total_fee="0.01"&notify_url="http://127.0.0.1/cgi/payback/alipayback.aspx")"
    R"(&service="mobile.securitypay.pay"&payment_type="1"&_input_charset="utf-8"&it_b_pay="30m")"
    R"(&show_url="m.alipay.com")";

struct Key {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey{nullptr, EVP_PKEY_free};
    std::string pkcs8Base64;  // the form the settings hold
};

const Key& key() {
    static const Key k = [] {
        Key out;
        out.pkey.reset(EVP_RSA_gen(2048));
        std::unique_ptr<PKCS8_PRIV_KEY_INFO, decltype(&PKCS8_PRIV_KEY_INFO_free)> p8(
            out.pkey ? EVP_PKEY2PKCS8(out.pkey.get()) : nullptr, PKCS8_PRIV_KEY_INFO_free);
        unsigned char* der = nullptr;
        int length = p8 ? i2d_PKCS8_PRIV_KEY_INFO(p8.get(), &der) : -1;
        if (length > 0) {
            std::string text(static_cast<std::size_t>(length + 2) / 3 * 4 + 1, '\0');
            int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), der, length);
            text.resize(static_cast<std::size_t>(n));
            out.pkcs8Base64 = text;
        }
        OPENSSL_free(der);
        return out;
    }();
    return k;
}

double bareSecondsPerSign = 0;

void BM_BareEvpDigestSign(benchmark::State& state) {
    EVP_PKEY* pkey = key().pkey.get();
    if (!pkey) {
        state.SkipWithError("no key");
        return;
    }
    std::vector<unsigned char> signature(static_cast<std::size_t>(EVP_PKEY_get_size(pkey)));
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        std::size_t length = signature.size();
        if (EVP_DigestSignInit(md.get(), nullptr, EVP_sha1(), nullptr, pkey) != 1 ||
            EVP_DigestSign(md.get(), signature.data(), &length, reinterpret_cast<const unsigned char*>(kOrder.data()),
                           kOrder.size()) != 1) {
            state.SkipWithError("EVP_DigestSign failed");
            return;
        }
        benchmark::DoNotOptimize(signature.data());
    }
    bareSecondsPerSign =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BareEvpDigestSign)->Unit(benchmark::kMicrosecond);

void BM_RSADataSignerKept(benchmark::State& state) {
    auto signer = dravo::rsaDataSignerWithPrivateKey(key().pkcs8Base64);
    if (!signer->signString(kOrder)) {  // the key is read and checked here, once
        state.SkipWithError("the signer refused the key");
        return;
    }
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(signer->signString(kOrder));
    double perSign =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(state.iterations());
    if (bareSecondsPerSign > 0) state.counters["ratio"] = perSign / bareSecondsPerSign;
}
BENCHMARK(BM_RSADataSignerKept)->Unit(benchmark::kMicrosecond);

// A signer made for one order, as before the bridge kept one: the key check
// dominates.
void BM_RSADataSignerPerOrder(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(dravo::rsaDataSignerWithPrivateKey(key().pkcs8Base64)->signString(kOrder));
}
BENCHMARK(BM_RSADataSignerPerOrder)->Unit(benchmark::kMicrosecond);

}  // namespace
