#pragma once
// The payment and WeChat tests: test settings of the configured forms, a
// script runtime running the pay bundle (which calls the bridge when asked and
// records the events it hears), the app delegate routing returns from the
// Alipay and WeChat apps, and an OpenSSL check of the order signature.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../alipay/TestKeys.h"
#include "common/config/AppConfig.h"
#include "app/shell/AppDelegate.h"
#include "app/bridge/InteractiveManager.h"
#include "foundation/Log.h"
#include "foundation/Singletons.h"
#include "foundation/URL.h"
#include "script/ModuleRegistry.h"
#include "script/ScriptRuntime.h"
#include "services/CallRecord.h"
#include "services/WeChatApi.h"
#include "support/Harness.h"
#include "support/OpensslMd5.h"
#include "ui/Application.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace paytest {

using Text = std::optional<std::string>;

inline constexpr const char* kWeChatAppId = "wx0123456789abcdef";
inline constexpr const char* kMerchantId = "1230000109";
inline constexpr const char* kPayApiKey = "K9P2X7Q4M1N8B5V3C6Z0L2J4H7G9F1D3";
inline constexpr const char* kPartner = "2088101568358171";
inline constexpr const char* kSeller = "pay@dravo.test";
inline constexpr const char* kShowUrl = "m.alipay.test";
inline constexpr const char* kShareAppKey = "5f2b9c0d1e3a4b6c7d8e9f01";
inline constexpr const char* kApiBase = "http://127.0.0.1:9/cgi";
// The harness's clock: whole seconds since 1970.
inline const std::string kNow = "1700000000";

using dravo::test::opensslMd5;

// One 1024-bit key for the whole run: generating one costs more than a test.
inline const dravo::test::TestKey& merchantKey() {
    static const dravo::test::TestKey key = dravo::test::generateRsaKey(1024);
    return key;
}

// True when `signature` (base64, percent-encoded, as the order string carries
// it) is a SHA1-with-RSA signature of `text` under the public key.
inline bool verifiesWithPublicKey(const std::string& text, const std::string& signature,
                                  const std::string& publicKeyText) {
    auto decode = [](const std::string& b64) {
        std::string out(b64.size(), '\0');
        int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
        if (n < 0) return std::string();
        std::size_t pad = 0;
        for (auto it = b64.rbegin(); it != b64.rend() && *it == '='; ++it) ++pad;
        out.resize(static_cast<std::size_t>(n) - pad);
        return out;
    };
    std::string der = decode(publicKeyText);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())),
                                                             EVP_PKEY_free);
    if (!key) return false;
    std::string sig = decode(fnd::URL::percentDecode(signature));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    return EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha1(), nullptr, key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                            reinterpret_cast<const unsigned char*>(text.data()), text.size()) == 1;
}

// What the script received: event bodies ("event:<name>") and callback values
// ("callback:<method>"), in order.
class PayProbe : public script::BridgeModule {
public:
    static std::shared_ptr<PayProbe> shared() {
        static fnd::Shared<PayProbe> instance;
        return instance.ptr();
    }
    void record(const std::string& name, const fnd::Value& value) { records.emplace_back(name, value); }
    std::vector<fnd::Value> all(const std::string& name) const {
        std::vector<fnd::Value> out;
        for (const auto& [n, v] : records)
            if (n == name) out.push_back(v);
        return out;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& r : records) out.push_back(r.first);
        return out;
    }
    std::vector<std::pair<std::string, fnd::Value>> records;
};

inline const bool payProbeRegistered = script::ModuleRegistry::registerModule(script::moduleClass<PayProbe>(
    "PayProbe", "", {script::exportMethod("", "record:(NSString *)name value:(id)value", &PayProbe::record)},
    [] { return PayProbe::shared(); }));

inline std::string payFixture(const std::string& name) {
    std::filesystem::path resources = dravo::test::PlatformEnvironment::resourcesDir();
    return (resources.parent_path().parent_path() / "tests" / "fixtures" / "pay" / name).string();
}

class PayTest : public dravo::test::PlatformTest {
protected:
    void SetUp() override {
        auto& config = dravo::AppConfig::shared();
        config.set(dravo::config::WeChatAppId, kWeChatAppId);
        config.set(dravo::config::WeChatPayMerchantId, kMerchantId);
        config.set(dravo::config::WeChatPayApiKey, kPayApiKey);
        config.set(dravo::config::AlipayPartner, kPartner);
        config.set(dravo::config::AlipaySeller, kSeller);
        config.set(dravo::config::AlipayShowUrl, kShowUrl);
        config.set(dravo::config::AlipayPrivateKey, merchantKey().privateKeyText);
        config.set(dravo::config::ShareAppKey, kShareAppKey);
        config.set(dravo::config::ApiBase, kApiBase);
        // WeChat answers only an app registered with it, as the launch does.
        svc::CallRecord::shared().setRecording(true);  // these tests read what reached the outside libraries
        svc::WeChatApi::sharedInstance().registerApp(kWeChatAppId, dravo::AppDelegate::kWeChatDescription);
        fnd::Log::startCapture();
    }
    void TearDown() override { fnd::Log::stopCapture(); }

    static dravo::InteractiveManager& bridge() { return dravo::InteractiveManager::shareInstance(); }
    static ui::Application& app() { return ui::Application::sharedApplication(); }

    // The pay bundle on a new runtime, which attaches the bridge module.
    std::shared_ptr<script::ScriptRuntime> startScript() {
        PayProbe::shared()->records.clear();
        auto runtime = script::ScriptRuntime::create(fnd::URL::fileURLWithPath(payFixture("pay.jsbundle")));
        EXPECT_TRUE(runtime->isLoaded());
        runUntilIdle();
        EXPECT_EQ(probe().all("loaded").size(), 1u);
        probe().records.clear();
        return runtime;
    }
    // The script calls bridge.<method>(args...), with a recording callback last when asked.
    void scriptCalls(script::ScriptRuntime& runtime, const std::string& method, fnd::Array args,
                     bool withCallback = false) {
        runtime.eventDispatcher().sendAppEventWithName(
            "call", fnd::Dictionary{{"method", method}, {"args", std::move(args)}, {"callback", withCallback}});
        runUntilIdle();
    }
    static PayProbe& probe() { return *PayProbe::shared(); }

    // The app's delegate routes what other apps send back; no launch is needed for that.
    void routeReturnsThroughTheAppDelegate() {
        delegate = std::make_shared<dravo::AppDelegate>();
        app().setDelegate(delegate);
    }
    // A key window whose root controller the share sheet and sign-in present on.
    std::shared_ptr<ui::ViewController> keyWindowWithRoot() {
        auto root = std::make_shared<ui::ViewController>();
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 568));
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        return root;
    }

    static std::vector<svc::Call> callsTo(const std::string& library, const std::string& method) {
        std::vector<svc::Call> out;
        for (const auto& c : svc::CallRecord::shared().callsTo(library))
            if (c.method == method) out.push_back(c);
        return out;
    }

    // True when no captured log line holds the text.
    static bool logHolds(const std::string& text) { return fnd::Log::capturedContains(text); }

    std::shared_ptr<dravo::AppDelegate> delegate;
    std::shared_ptr<ui::Window> window;
};

}  // namespace paytest
