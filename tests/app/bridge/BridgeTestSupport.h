#pragma once
// The bridge module's tests: test salts in the settings, the shared IM client
// on the loopback IM service, notifications the module posts, and MD5 computed
// with OpenSSL on its own, apart from the app's helper.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/config/AppConfig.h"
#include "common/util/ETUIUtil.h"
#include "app/bridge/InteractiveManager.h"
#include "common/store/LoginModel.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "im/ImClient.h"
#include "sandbox/im/ImLoopbackService.h"
#include "support/Harness.h"
#include "support/LoopbackIm.h"
#include "support/OpensslMd5.h"

namespace bridgetest {

using Text = std::optional<std::string>;

// Test values of the settings' form (10, 12 and 15 printable characters).
inline constexpr const char* kPasswordSalt = "pW5%salt_A";
inline constexpr const char* kLoginSalt = "L0gin&Salt12";
inline constexpr const char* kRenewSalt = "renew~Token:15!";

using dravo::test::opensslMd5;

struct Posted {
    std::string name;
    bool hasObject;
    fnd::Dictionary userInfo;
};

class BridgeTest : public dravo::test::PlatformTest {
protected:
    static constexpr const char* kAppKey = "parle#client";
    static constexpr const char* kImUser = "li01";

    void SetUp() override {
        auto& config = dravo::AppConfig::shared();
        config.set(dravo::config::PasswordSalt, kPasswordSalt);
        config.set(dravo::config::LoginSalt, kLoginSalt);
        config.set(dravo::config::RenewTokenSalt, kRenewSalt);

        service = dravo::test::connectLoopbackIm({kImUser}, kAppKey);  // the IM id is also the password
        ASSERT_FALSE(im::ImClient::sharedClient().registerSDKWithAppKey(kAppKey, "dravo_push"));

        for (const char* name : {dravo::InteractiveManager::kChatRoomNotification,
                                 dravo::InteractiveManager::kZhiChiRoomNotification}) {
            observers.add(fnd::NotificationCenter::defaultCenter(), name, [this](const fnd::Notification& n) {
                posted.push_back({n.name, n.object != nullptr, n.userInfo});
            });
        }
    }

    static dravo::InteractiveManager& bridge() { return dravo::InteractiveManager::shareInstance(); }
    static im::ImClient& client() { return im::ImClient::sharedClient(); }

    static std::shared_ptr<dravo::LoginModel> model(Text name, Text head, Text token, Text parleId) {
        return dravo::LoginModel::getUserModelWithUserName(name, head, token, parleId);
    }

    // True when no captured log line holds any of the texts.
    static bool logHoldsNone(const std::vector<std::string>& secrets) {
        for (const auto& line : fnd::Log::captured())
            for (const auto& s : secrets)
                if (!s.empty() && line.find(s) != std::string::npos) {
                    ADD_FAILURE() << "logged: " << line;
                    return false;
                }
        return true;
    }

    std::shared_ptr<sandbox::ImLoopbackService> service;
    fnd::ObserverSet observers;
    std::vector<Posted> posted;
};

}  // namespace bridgetest
