// The module as the script sees it: registered under its class name, its
// methods in export order, each reachable from a bundle on the real runtime.
#include <algorithm>
#include <filesystem>
#include <thread>

#include "BridgeTestSupport.h"
#include "foundation/Singletons.h"
#include "foundation/URL.h"
#include "im/ImRecords.h"
#include "script/ModuleRegistry.h"
#include "script/ScriptRuntime.h"
#include "services/QqApi.h"
#include "services/WeChatApi.h"

namespace bridgetest {
namespace {

// Records what the bundle hands it: the values each callback received.
class BridgeProbe : public script::BridgeModule {
public:
    // The instance is a function-local static, and the registry's factory returns it too. The test
    // therefore reads the records that the bundle's calls wrote.
    static std::shared_ptr<BridgeProbe> shared() {
        static fnd::Shared<BridgeProbe> instance;
        return instance.ptr();
    }
    // Appends the record. Repeated names are kept in order.
    void record(const std::string& name, const fnd::Value& value) { records.emplace_back(name, value); }
    // Returns the first record with the name, or nullptr. The pointer points into records, so a
    // later record call can invalidate it.
    const fnd::Value* find(const std::string& name) const {
        for (const auto& [n, v] : records)
            if (n == name) return &v;
        return nullptr;
    }
    std::vector<std::pair<std::string, fnd::Value>> records;
};

// The call runs during static initialisation, so the probe is registered before any test creates a
// runtime.
const bool probeRegistered = script::ModuleRegistry::registerModule(script::moduleClass<BridgeProbe>(
    "BridgeProbe", "", {script::exportMethod("", "record:(NSString *)name value:(id)value", &BridgeProbe::record)},
    [] { return BridgeProbe::shared(); }));

// The sixteen script-facing names in the order they must be registered and reported by the bundle.
const std::vector<std::string> kExportOrder = {
    "changeUserNickName", "changeUserHead",       "loginoutCall",   "loginCallWithUserName",
    "isWXAppInstalled",   "isQQInstalled",        "getRenewTokenWithToken", "getLoginPassAndRand",
    "getRegistPassAndRand", "gotoZhiChiRoom",     "gotoChatRoomWithGroupId", "shareTarget",
    "gotoWeiXinLogin",    "gotoQQLogin",          "gotoAliPay",     "gotoWeiXinPay",
};

std::string fixture(const std::string& name) {
    std::filesystem::path resources = dravo::test::PlatformEnvironment::resourcesDir();
    // The fixture path is two levels above the resources directory, then tests/fixtures/app/name.
    return (resources.parent_path().parent_path() / "tests" / "fixtures" / "app" / name).string();
}

class ScriptBundle : public BridgeTest {};

TEST_F(ScriptBundle, ModuleIsRegisteredUnderItsClassNameWithSixteenExportsInOrder) {
    ASSERT_TRUE(dravo::InteractiveManager::registerModule());
    // A second registration also returns true and must not add a second entry.
    EXPECT_TRUE(dravo::InteractiveManager::registerModule()) << "registering again changes nothing";
    auto modules = script::ModuleRegistry::modules();
    auto count = std::count_if(modules.begin(), modules.end(),
                               [](const script::ModuleClass& m) { return m.name() == "InteractiveManager"; });
    ASSERT_EQ(count, 1);
    auto it = std::find_if(modules.begin(), modules.end(),
                           [](const script::ModuleClass& m) { return m.className == "InteractiveManager"; });
    ASSERT_NE(it, modules.end());
    // Empty module and script names leave the module under its class name and each method under
    // the name the exports report.
    EXPECT_EQ(it->moduleName, "");
    std::vector<std::string> names;
    for (const auto& e : it->exports) {
        names.push_back(e.name());
        EXPECT_EQ(e.scriptName, "") << e.signature;
        // The argument count taken from each signature must match the count the export declares.
        EXPECT_EQ(e.signatureArgumentCount(), e.argumentCount) << e.signature;
    }
    EXPECT_EQ(names, kExportOrder);
}

TEST_F(ScriptBundle, OneInstanceHoweverItIsReached) {
    // Two threads fetch the instance concurrently and must get the same one, and it must also be
    // what shareInstance returns.
    std::shared_ptr<dravo::InteractiveManager> fromThreads[2];
    std::thread a([&] { fromThreads[0] = dravo::InteractiveManager::sharedPtr(); });
    std::thread b([&] { fromThreads[1] = dravo::InteractiveManager::sharedPtr(); });
    a.join();
    b.join();
    ASSERT_TRUE(fromThreads[0]);
    EXPECT_EQ(fromThreads[0], fromThreads[1]);
    EXPECT_EQ(&dravo::InteractiveManager::shareInstance(), fromThreads[0].get());

    auto runtime = script::ScriptRuntime::create(fnd::URL::fileURLWithPath(fixture("bridge.jsbundle")));
    EXPECT_EQ(runtime->moduleForName("InteractiveManager"), fromThreads[0]);
    // The runtime hands out this same instance, which points back to the runtime. Once the runtime
    // is released, bridge() returns null.
    EXPECT_EQ(fromThreads[0]->bridge(), runtime);
    runtime.reset();
    EXPECT_EQ(dravo::InteractiveManager::sharedPtr()->bridge(), nullptr) << "the bridge is held weakly";
}

TEST_F(ScriptBundle, BundleCallsEveryMethodUnderItsScriptName) {
    // These settings make the expected answers "NO" for WeChat and "YES" for QQ. Auto sign-in is
    // switched on so the handoff can be seen switching it off.
    svc::WeChatApi::sharedInstance().setInstalled(false);
    svc::QqApi::sharedInstance().setInstalled(true);
    client().setIsAutoLoginEnabled(true);
    BridgeProbe::shared()->records.clear();

    auto runtime = script::ScriptRuntime::create(fnd::URL::fileURLWithPath(fixture("bridge.jsbundle")));
    ASSERT_TRUE(runtime->isLoaded());
    // Runs the queued work, including the login and registration hashes computed on the global
    // queue.
    runUntilIdle();
    auto probe = BridgeProbe::shared();

    // Every export is there under its script name, in export order.
    const fnd::Value* methods = probe->find("methods");
    ASSERT_TRUE(methods && methods->asArray());
    std::vector<std::string> names;
    for (const auto& v : *methods->asArray()) names.push_back(v.stringValue());
    EXPECT_EQ(names, kExportOrder);

    // 4, then 1 and 2: the handoff stored the user, the later calls changed it.
    auto stored = dravo::ETUIUtil::getLoginModel();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->userName, Text("小李"));
    EXPECT_EQ(stored->userHead, Text("http://img.test/b.png"));
    EXPECT_EQ(stored->userToken, Text("tok-1"));
    EXPECT_EQ(stored->parleId, Text("li01"));
    EXPECT_TRUE(client().isLoggedIn());
    EXPECT_EQ(fnd::Value(client().loginInfo())["username"], fnd::Value("li01"));
    // The successful IM sign-in switches automatic sign-in off.
    EXPECT_FALSE(client().isAutoLoginEnabled());

    // 5 to 9: the callbacks' values as the script received them.
    auto args = [&](const char* name) -> fnd::Value {
        const fnd::Value* v = probe->find(name);
        return v ? *v : fnd::Value();
    };
    EXPECT_EQ(args("isWXAppInstalled"), fnd::Value(fnd::Array{"NO"}));
    EXPECT_EQ(args("isQQInstalled"), fnd::Value(fnd::Array{"YES"}));
    EXPECT_EQ(args("getRenewTokenWithToken"),
              fnd::Value(fnd::Array{fnd::Dictionary{{"renewToken", opensslMd5(std::string("tok-1") + kRenewSalt)}}}));
    // rand changes from second to second, so the expected hash is rebuilt from the rand that was
    // actually received.
    const fnd::Value login = args("getLoginPassAndRand")[0];
    const std::string rand = login["rand"].stringValue();
    ASSERT_EQ(rand.size(), 10u);
    EXPECT_EQ(login["password"].stringValue(),
              opensslMd5(opensslMd5(std::string("secret-1") + kPasswordSalt) + rand.substr(3, 4) + kLoginSalt));
    EXPECT_EQ(args("getRegistPassAndRand"),
              fnd::Value(fnd::Array{fnd::Dictionary{{"password", opensslMd5(std::string("secret-1") + kPasswordSalt)}}}));

    // 10 and 11: the home screen is asked to open the chats.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].name, "跳转智齿客服");
    EXPECT_EQ(posted[1].name, "跳转即时聊天");
    EXPECT_EQ(posted[1].userInfo, (fnd::Dictionary{{"groupId", "g1"}, {"mobile", "13800000000"}, {"sid", "7"}}));

    // 12 to 16 need the other app (and payment settings) to answer: nothing comes back here.
    for (const char* name : {"gotoWeiXinLogin", "gotoQQLogin", "gotoAliPay"}) EXPECT_FALSE(probe->find(name)) << name;

    // 3: signing out from the script leaves the stored user, so the room still opens.
    client().chatManager().bindDeviceToken(fnd::Data::fromString("device-1"));
    runUntilIdle();
    ASSERT_TRUE(service->deviceToken(kImUser));
    // The bundle's response to this event shows up in the IM state below and in the third posted
    // notification.
    runtime->eventDispatcher().sendAppEventWithName("signOut", fnd::Dictionary{});
    runUntilIdle();
    EXPECT_FALSE(client().isLoggedIn());
    EXPECT_FALSE(service->isOnline(kImUser));
    EXPECT_FALSE(service->deviceToken(kImUser)) << "the device token is unbound from push";
    // The stored user remains after sign-out, so isOrLogin still holds.
    EXPECT_TRUE(dravo::ETUIUtil::isOrLogin());
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[2].userInfo, (fnd::Dictionary{{"groupId", "g2"}, {"mobile", ""}, {"sid", "8"}}));

    EXPECT_TRUE(logHoldsNone({"tok-1", "secret-1", login["password"].stringValue(),
                              args("getRenewTokenWithToken")[0]["renewToken"].stringValue(),
                              args("getRegistPassAndRand")[0]["password"].stringValue()}));
}

}  // namespace
}  // namespace bridgetest
