// Arrivals the store refused are kept by the session to be stored again: only
// for the user they came to, and only so many. What is not kept was never
// acknowledged, so the service still holds it for a later sign-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "im/ImStore.h"
#include "im/support/ImTestSupport.h"

using namespace im;
using imtest::Client;
using imtest::FailingDisk;

namespace {

class ImRefusedArrivals : public imtest::ImTest {
protected:
    static std::shared_ptr<ImStore> storeOfUser(const std::string& user) {
        return ImStore::open(fnd::paths::join(ImChatManager::storeFolder(imtest::kAppKey), user + ".sqlite"));
    }
    // A one-to-one text of the app from `peer` to `me`, as the service hands it over.
    static ImStanza refusedChat(const std::string& peer, const std::string& me, const std::string& id) {
        const std::string payload = R"({"from":")" + peer + R"(","to":")" + me + R"(","bodies":[{"type":"txt","msg":"text )" +
                                    id + R"("}]})";
        ImStanza s("message");
        s.attr("type", "chat")
            .attr("from", ImCodec::userAddress(imtest::testAddressing(), peer) + "/phone")
            .attr("to", ImCodec::userAddress(imtest::testAddressing(), me))
            .attr("id", id);
        s.add(ImStanza("body").text(payload));
        return s;
    }
};

}  // namespace

// The same client signs in as another user without logging off first: what
// the first user's store refused is not the second's, and never lands in
// their store, however often the session tries again.
TEST_F(ImRefusedArrivals, ABatchRefusedForOneUserIsNotStoredForTheNextUserOfTheClient) {
    Client client = signedIn("alice");
    bool active;
    {
        FailingDisk disk;
        active = disk.active();
        client->transportDidReceiveStanza(refusedChat("carol", "alice", "for-alice"));
        runUntilIdle();
    }
    ASSERT_TRUE(active);
    ASSERT_FALSE(storeOfUser("alice")->messageById("carol", "for-alice"));

    ASSERT_TRUE(dravo::test::signInLoopbackIm("bob", *client.manager, "bob-pw"));
    advance(ImChatManager::kArrivalsRetryWait * 3);
    client->transportDidReceiveStanza(refusedChat("carol", "bob", "for-bob"));
    runUntilIdle();

    EXPECT_FALSE(storeOfUser("bob")->messageById("carol", "for-alice"));
    EXPECT_TRUE(storeOfUser("bob")->messageById("carol", "for-bob"));
    ASSERT_EQ(client.delegate->received.size(), 1u);
    EXPECT_EQ(client.delegate->received[0]->messageId(), "for-bob");
}

// A store that refuses more than the session keeps: the newest 500 are
// stored once it takes writes again, in order; the oldest were let go
// unacknowledged, and nothing of them is stored or shown.
TEST_F(ImRefusedArrivals, AtMostTheNewest500RefusedArrivalsAreKept) {
    constexpr int kArrived = 620, kKept = 500;
    Client client = signedIn("alice");
    auto idOf = [](int i) { return "kept-" + std::to_string(i); };
    bool active;
    {
        FailingDisk disk;
        active = disk.active();
        // In several batches, each refused and kept on top of the last.
        for (int from = 0; from < kArrived; from += 100) {
            std::vector<ImStanza> batch;
            for (int i = from; i < std::min(from + 100, kArrived); ++i) batch.push_back(refusedChat("bob", "alice", idOf(i)));
            client->transportDidReceiveStanzas(batch);
            runUntilIdle();
        }
    }
    ASSERT_TRUE(active);
    ASSERT_TRUE(client.delegate->received.empty());

    advance(ImChatManager::kArrivalsRetryWait);
    auto store = storeOfUser("alice");
    EXPECT_EQ(store->messageCount("bob"), kKept);
    EXPECT_FALSE(store->messageById("bob", idOf(kArrived - kKept - 1)));
    EXPECT_TRUE(store->messageById("bob", idOf(kArrived - kKept)));
    EXPECT_TRUE(store->messageById("bob", idOf(kArrived - 1)));
    ASSERT_EQ(client.delegate->received.size(), static_cast<std::size_t>(kKept));
    EXPECT_EQ(client.delegate->received.front()->messageId(), idOf(kArrived - kKept));
    EXPECT_EQ(client.delegate->received.back()->messageId(), idOf(kArrived - 1));
}
