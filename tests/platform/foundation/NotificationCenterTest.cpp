/*
 * Exercises the notification centre. Most tests use the default centre shared by the fixture, and
 * the threading test uses a private centre. Observers are added in three ways: with addObserver,
 * which returns a token for removeObserver; through an ObserverSet, which drops its entries when
 * destroyed or on removeAll; or tied to a weak owner. Each test posts by name, sometimes with an
 * object and a userInfo dictionary. The tests check delivery order, filtering by object identity,
 * removal during a post, posts nested inside handlers, the effect of Singletons::resetAll and
 * concurrent posting.
 */
#include "foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Number.h"
#include "foundation/Singletons.h"
#include "support/Harness.h"

namespace {

using dravo::test::PlatformTest;

// An empty Object subclass, used only to give each post and filter a distinct identity.
class Thing : public fnd::Object {};

class NotificationCenterTest : public PlatformTest {
protected:
    // A reference to the process-wide default centre, so every fixture test shares one instance.
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
};

TEST_F(NotificationCenterTest, DeliversByNameInTheOrderObserversWereAdded) {
    std::vector<std::string> heard;
    auto thing = std::make_shared<Thing>();
    fnd::ObserverSet observers;
    // Observers fire in the order they were added, whatever name they were added for. The
    // empty-name observer therefore sounds between the two "CONTRACTNEEDFRESH" ones.
    observers.add(center, "CONTRACTNEEDFRESH", [&](const fnd::Notification& n) {
        heard.push_back("first:" + n.userInfo.at("sid").description());
        EXPECT_EQ(n.object, thing);
    });
    // An empty name hears every notification, including the unobserved post further down.
    observers.add(center, "", [&](const fnd::Notification& n) { heard.push_back("any:" + n.name); });
    observers.add(center, "CONTRACTNEEDFRESH", [&](const fnd::Notification&) { heard.push_back("third"); });
    // Never called by these posts, which shows that names must match exactly.
    observers.add(center, "跳转即时聊天", [&](const fnd::Notification&) { heard.push_back("other name"); });

    center.post("CONTRACTNEEDFRESH", thing, fnd::Dictionary{{"sid", 7}});
    EXPECT_EQ(heard, (std::vector<std::string>{"first:7", "any:CONTRACTNEEDFRESH", "third"}));
    // Counts only observers added under this exact name, so the empty-name observer is not among
    // the 2.
    EXPECT_EQ(center.observerCount("CONTRACTNEEDFRESH"), 2u);

    heard.clear();
    center.post("unobserved");
    EXPECT_EQ(heard, (std::vector<std::string>{"any:unobserved"}));
}

TEST_F(NotificationCenterTest, ObjectFilterMatchesByIdentityOnly) {
    auto a = std::make_shared<Thing>();
    auto b = std::make_shared<Thing>();
    struct Case {
        const char* what;
        const fnd::Object* filter;
        std::shared_ptr<fnd::Object> posted;
        bool delivered;
    };
    // Without a filter, any post is delivered. With a filter, only the very same pointer matches,
    // and a post with no object never matches.
    const Case cases[] = {
        {"no filter, no object", nullptr, nullptr, true},
        {"no filter, any object", nullptr, a, true},
        {"filter, same object", a.get(), a, true},
        {"filter, other object", a.get(), b, false},
        {"filter, no object", a.get(), nullptr, false},
    };
    for (const Case& c : cases) {
        int calls = 0;
        auto token = center.addObserver("n", c.filter, [&](const fnd::Notification&) { ++calls; });
        center.post("n", c.posted);
        EXPECT_EQ(calls, c.delivered ? 1 : 0) << c.what;
        // Removed at the end of each case, so the next case hears only its own observer for "n".
        center.removeObserver(token);
    }
}

// Each object is built in the same storage, so a new object takes the address of
// the one before it, as a reused heap block would.
alignas(std::max_align_t) unsigned char slot[sizeof(Thing)];
// The deleter only runs the destructor, because the static storage must not be freed. A second
// call while the first object still lives would build over it, so each user resets the first
// before asking again.
std::shared_ptr<Thing> thingInSlot() {
    return std::shared_ptr<Thing>(new (slot) Thing, [](Thing* t) { t->~Thing(); });
}

TEST_F(NotificationCenterTest, FilterDoesNotKeepTheObjectAliveNorMatchItsSuccessor) {
    auto first = thingInSlot();
    std::weak_ptr<Thing> watch = first;
    int calls = 0;
    fnd::ObserverSet observers;
    // The filter is a raw pointer. The test requires that the centre holds no strong reference to
    // it and does not match a later object at that address.
    observers.add(center, "n", [&](const fnd::Notification&) { ++calls; }, first.get());
    const fnd::Object* address = first.get();
    first.reset();
    EXPECT_TRUE(watch.expired()) << "the filter kept the object alive";

    auto second = thingInSlot();
    // ASSERT, because without the reused address the check that follows would prove nothing.
    ASSERT_EQ(second.get(), address) << "the fixture must reuse the address";
    center.post("n", second);
    EXPECT_EQ(calls, 0) << "a new object at the old address is not the observed one";
}

TEST_F(NotificationCenterTest, ObserversGoByTokenWithTheirSetOrWithTheirOwner) {
    int byToken = 0, bySet = 0, byOwner = 0, kept = 0;
    auto token = center.addObserver("n", nullptr, [&](const fnd::Notification&) { ++byToken; });
    auto set = std::make_unique<fnd::ObserverSet>();
    set->add(center, "n", [&](const fnd::Notification&) { ++bySet; });
    auto owner = std::make_shared<Thing>();
    // No token is kept. Delivery and counting must stop on their own once the owner expires.
    center.addObserver(std::weak_ptr<const void>(owner), "n", nullptr, [&](const fnd::Notification&) { ++byOwner; });
    fnd::ObserverSet keeper;
    keeper.add(center, "n", [&](const fnd::Notification&) { ++kept; });

    // All four observers hear the first post.
    center.post("n");
    EXPECT_EQ(center.observerCount("n"), 4u);

    center.removeObserver(token);
    set.reset();
    owner.reset();
    center.post("n");
    EXPECT_EQ(center.observerCount("n"), 1u) << "a gone owner's observer no longer counts";
    EXPECT_EQ(byToken, 1);
    EXPECT_EQ(bySet, 1);
    EXPECT_EQ(byOwner, 1);
    // kept hears both posts and the others hear one each. So removal by token, destruction of the
    // set and expiry of the owner all take effect before the second post.
    EXPECT_EQ(kept, 2);
}

TEST_F(NotificationCenterTest, RemovalDuringAPostTakesEffectAtOnce) {
    std::vector<std::string> heard;
    // Captured by reference, so each handler reads the token assigned after addObserver returned,
    // not the initial 0.
    fnd::ObserverToken second = 0, self = 0;
    center.addObserver("n", nullptr, [&](const fnd::Notification&) {
        heard.push_back("first");
        center.removeObserver(second);
    });
    second = center.addObserver("n", nullptr, [&](const fnd::Notification&) { heard.push_back("second"); });
    self = center.addObserver("n", nullptr, [&](const fnd::Notification&) {
        heard.push_back("self");
        center.removeObserver(self);
    });
    // First post: "first" removes "second" before it is reached, and "self" runs once and removes
    // itself. Second post: only "first" is left.
    center.post("n");
    center.post("n");
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "self", "first"}));
}

TEST_F(NotificationCenterTest, HandlersMayPostAndTheirCapturesMayRemoveObservers) {
    std::vector<std::string> heard;
    center.addObserver("outer", nullptr, [&](const fnd::Notification&) {
        heard.push_back("outer");
        // The nested post runs synchronously inside this handler, so "inner 1" lands between
        // "outer" and "outer done".
        center.post("inner", nullptr, fnd::Dictionary{{"depth", 1}});
        heard.push_back("outer done");
    });
    center.addObserver("inner", nullptr, [&](const fnd::Notification& n) {
        heard.push_back("inner " + n.userInfo.at("depth").description());
    });
    center.post("outer");
    EXPECT_EQ(heard, (std::vector<std::string>{"outer", "inner 1", "outer done"}));

    // A controller that removes its observers when it goes, captured by another
    // observer's handler: dropping that handler must not deadlock the centre.
    struct Controller {
        fnd::ObserverSet observers;
    };
    auto controller = std::make_shared<Controller>();
    controller->observers.add(fnd::NotificationCenter::defaultCenter(), "x", [](const fnd::Notification&) {});
    auto token = center.addObserver("y", nullptr, [controller](const fnd::Notification&) {});
    // After this reset the "y" handler holds the only reference to the controller. Removing the
    // token destroys the controller, and its ObserverSet then removes the "x" observer while the
    // centre is still inside removeObserver.
    controller.reset();
    center.removeObserver(token);
    // Zero shows that the nested removal really happened.
    EXPECT_EQ(center.observerCount("x"), 0u);
}

TEST_F(NotificationCenterTest, BoxedFlagsTravelAsTheObjectAndReadBackInTheirTextForm) {
    struct Case { bool flag; const char* text; };
    // Each case posts a boxed bool as the object. The observer must receive a Number that reports
    // its class as NSNumber and prints as 0 or 1.
    for (auto [flag, text] : {Case{false, "0"}, Case{true, "1"}}) {
        std::shared_ptr<fnd::Object> seen;
        fnd::ObserverSet observers;
        observers.add(center, "state", [&](const fnd::Notification& n) { seen = n.object; });
        center.post("state", fnd::Number::numberWithBool(flag));
        auto number = std::dynamic_pointer_cast<fnd::Number>(seen);
        ASSERT_TRUE(number) << text;
        EXPECT_EQ(number->className(), "NSNumber");
        EXPECT_EQ(number->boolValue(), flag);
        EXPECT_EQ(number->value().description(), text);
    }
}

TEST_F(NotificationCenterTest, ResetOfSharedInstancesClearsTheDefaultCentre) {
    int calls = 0;
    fnd::ObserverSet observers;
    observers.add(center, "n", [&](const fnd::Notification&) { ++calls; });
    // center was taken before the reset and must still be usable afterwards: posts on it reach no
    // one and it counts no observers.
    fnd::Singletons::resetAll();
    center.post("n");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(center.observerCount("n"), 0u);
    observers.removeAll();  // its token is already gone: harmless
}

TEST(NotificationCenterThreads, PostsAndChangesFromManyThreadsAreSafe) {
    // A private centre, unaffected by any other test's observers.
    fnd::NotificationCenter center;
    std::atomic<int> delivered{0};
    fnd::ObserverSet observers;
    observers.add(center, "tick", [&](const fnd::Notification&) { ++delivered; });
    constexpr int kPosters = 4, kEach = 500;
    std::atomic<bool> posting{true};
    // Keeps adding and removing a second observer with an empty handler while posts run, so
    // delivered counts only the set's observer.
    std::thread churn([&] {
        while (posting.load()) {
            auto token = center.addObserver("tick", nullptr, [](const fnd::Notification&) {});
            center.removeObserver(token);
        }
    });
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) center.post("tick");
        });
    }
    for (auto& t : posters) t.join();
    posting = false;
    churn.join();
    // Every post must reach the stable observer exactly once: 4 posters × 500 posts = 2000.
    EXPECT_EQ(delivered.load(), kPosters * kEach);
    // Once churn has stopped, only the ObserverSet's observer remains.
    EXPECT_EQ(center.observerCount("tick"), 1u);
}

}  // namespace
