/*
 * Tests the Singletons registry through small types, each keeping a function-local fnd::Shared
 * holder. get() builds the instance on first use, ptr() lets a test watch it weakly, and exists()
 * reports whether one is held. Singletons::resetAll() drops every instance, so the next get()
 * builds a fresh one. The tests cover identity until reset, a single construction when many
 * threads race to first use, and the order in which dependent instances are destroyed. They also
 * cover PlatformEnvironment, which resets shared state and sets up virtual time, locale, a
 * temporary home and log capture, then tears them down.
 */
#include "foundation/Singletons.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Bundle.h"
#include "foundation/Date.h"
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "support/Harness.h"

namespace {

using dravo::test::PlatformEnvironment;

// Counts every Manager ever constructed, so tests compare before and after instead of absolute
// values.
std::atomic<int> managersMade{0};

struct Manager {
    Manager() { ++managersMade; }
    int value = 0;
    // The holder is a function-local static and outlives resets; only the instance inside it comes
    // and goes.
    static fnd::Shared<Manager>& instance() {
        static fnd::Shared<Manager> shared;
        return shared;
    }
    static Manager& shareInstance() { return instance().get(); }
};

TEST(Singletons, OneInstanceUntilResetThenAFreshOne) {
    fnd::Singletons::resetAll();
    Manager& first = Manager::shareInstance();
    first.value = 42;
    EXPECT_EQ(&Manager::shareInstance(), &first);
    // Watched weakly to prove that the reset destroys the instance, not just forgets it.
    std::weak_ptr<Manager> watch = Manager::instance().ptr();

    fnd::Singletons::resetAll();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(Manager::instance().exists());
    // Value 0 shows that a newly constructed Manager replaced the one set to 42.
    EXPECT_EQ(Manager::shareInstance().value, 0);
}

TEST(Singletons, FirstUseFromManyThreadsMakesOneInstance) {
    fnd::Singletons::resetAll();
    const int before = managersMade.load();
    std::atomic<bool> go{false};
    std::vector<Manager*> seen(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // Threads spin until go is set, so their first calls to shareInstance race as closely as
        // possible.
        threads.emplace_back([&, i] {
            while (!go.load()) std::this_thread::yield();
            seen[i] = &Manager::shareInstance();
        });
    }
    go = true;
    for (auto& t : threads) t.join();
    // Exactly one construction, and all eight threads got the same address.
    EXPECT_EQ(managersMade.load() - before, 1);
    for (Manager* m : seen) EXPECT_EQ(m, seen[0]);
}

// A shared instance made later may use an earlier one while it goes; the reset
// must not bring the earlier one back to life.
struct Store {
    std::vector<std::string> log;
    static fnd::Shared<Store>& instance() {
        static fnd::Shared<Store> shared;
        return shared;
    }
};
struct Client {
    // Constructing a Client fetches the Store, so the Store is always made first.
    Store* storeAtStart = &Store::instance().get();
    Store* storeAtEnd = nullptr;
    // Static, so the test can read what the destructor saw after the Client itself is gone.
    static inline Store* lastStoreAtEnd = nullptr;
    static inline Store* lastStoreAtStart = nullptr;
    // Calls get() again while being destroyed; if the Store were already gone, this would build
    // another one.
    ~Client() {
        Store& s = Store::instance().get();
        s.log.push_back("client gone");
        lastStoreAtEnd = &s;
        lastStoreAtStart = storeAtStart;
    }
    static fnd::Shared<Client>& instance() {
        static fnd::Shared<Client> shared;
        return shared;
    }
};

TEST(Singletons, ResetDropsNewerInstancesFirst) {
    fnd::Singletons::resetAll();
    Store::instance().get();
    Client::instance().get();
    fnd::Singletons::resetAll();
    // Equal pointers show that the Store outlived the Client during the reset.
    EXPECT_EQ(Client::lastStoreAtEnd, Client::lastStoreAtStart) << "the client saw its own store while going";
    // Also catches a Store rebuilt by the Client's destructor and left behind.
    EXPECT_FALSE(Store::instance().exists()) << "the reset left a store behind";
    EXPECT_FALSE(Client::instance().exists());
}

TEST(TestHarness, GivesEachTestAFreshPlatformAndCleansUp) {
    std::string home;
    // Taken before the environment exists, so it watches whatever Manager an earlier test left.
    std::weak_ptr<Manager> fromBefore = Manager::instance().ptr();
    bool queuedRan = false;
    {
        PlatformEnvironment env;
        EXPECT_TRUE(fromBefore.expired()) << "shared instances are reset at the start";
        EXPECT_TRUE(fnd::VirtualTime::enabled());
        EXPECT_EQ(fnd::Clock::now(), PlatformEnvironment::kStartTime);
        EXPECT_EQ(fnd::TimeZone::defaultTimeZone(), "Asia/Shanghai");
        EXPECT_EQ(fnd::Locale::currentLocale(), "zh_CN");
        home = env.homeRoot();
        ASSERT_FALSE(home.empty());
        EXPECT_EQ(fnd::paths::home(), home);
        EXPECT_TRUE(std::filesystem::is_directory(fnd::paths::documents()));
        EXPECT_EQ(fnd::Bundle::mainBundle().bundlePath(), PlatformEnvironment::resourcesDir());
        EXPECT_TRUE(std::filesystem::is_directory(PlatformEnvironment::resourcesDir()));
        fnd::log("harness line");
        EXPECT_TRUE(fnd::Log::capturedContains("harness line"));

        fnd::files::write(fnd::paths::join(fnd::paths::documents(), "f.txt"), std::string("x"));
        // Re-pointed at an instance made inside the environment, to check the reset at its end.
        fromBefore = Manager::instance().ptr();
        // Due one virtual second later: advancing half a second runs nothing, and leaving the
        // scope drops it unrun.
        fnd::dispatch::mainQueue().after(1, [&] { queuedRan = true; });
        EXPECT_EQ(env.advance(0.5), 0u);
    }
    EXPECT_TRUE(fromBefore.expired()) << "shared instances are reset at the end";
    EXPECT_FALSE(fnd::VirtualTime::enabled());
    EXPECT_EQ(fnd::VirtualTime::pendingCount(), 0u) << "queued work is dropped";
    EXPECT_FALSE(queuedRan);
    EXPECT_FALSE(std::filesystem::exists(home)) << "the home folder is removed";

    // A second environment must pick a new home root and start with an empty log capture.
    PlatformEnvironment second;
    EXPECT_NE(second.homeRoot(), home);
    EXPECT_FALSE(fnd::Log::capturedContains("harness line")) << "captured lines start afresh";
}

}  // namespace
