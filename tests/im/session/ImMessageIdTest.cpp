// The ids of the messages a device sends never repeat: the send time in
// milliseconds in hex, or the last id plus 1 when the clock has not passed it
// (a clock stepped back, sends in one millisecond, an earlier run's ids).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "im/support/ImTestSupport.h"

using namespace im;
using imtest::Client;

namespace {

class ImDeviceMessageIds : public imtest::ImTest {};

long long idValue(const std::string& id) {
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    return std::stoll(id, nullptr, 16);
}

// The greatest id this process made so far (other tests' too).
long long lastIdSoFar() { return idValue(ImMessage::create("nobody", {})->messageId()); }

long long nowMilliseconds() { return static_cast<long long>(fnd::Clock::now() * 1000.0 + 0.5); }

}  // namespace

// Sends in one millisecond, a clock that steps back an hour, then is set to
// a millisecond it showed before: each id is the one before plus 1, none
// repeats, and every message reaches bob (the service routes a sender's id
// once), each as itself.
TEST_F(ImDeviceMessageIds, DoNotRepeatWithinAMillisecondNorWhenTheClockStepsBack) {
    // A clock past the ids other tests of this process made.
    fnd::VirtualTime::setNow(static_cast<double>(lastIdSoFar()) / 1000.0 + 1);
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    std::vector<std::string> ids;
    auto send = [&](const std::string& t) { ids.push_back(alice->sendMessage(text("bob", t))->messageId()); };

    const double firstSend = fnd::Clock::now();
    send("first");
    EXPECT_EQ(idValue(ids[0]), nowMilliseconds()) << "the send time, in hex";
    send("same millisecond");
    send("same millisecond again");
    runUntilIdle();
    fnd::VirtualTime::setNow(firstSend - 3600);
    send("an hour back");
    runUntilIdle();
    // Set again, the clock shows the first send's millisecond a second time.
    fnd::VirtualTime::setNow(firstSend);
    send("the first millisecond again");
    runUntilIdle();
    advance(0.001);
    send("a millisecond on");
    runUntilIdle();

    for (std::size_t i = 1; i < ids.size(); ++i)
        EXPECT_EQ(idValue(ids[i]), idValue(ids[i - 1]) + 1) << "send " << i;
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size()) << "an id repeated";
    ASSERT_EQ(bob.delegate->received.size(), ids.size());
    std::set<std::string> arrived;
    for (const auto& m : bob.delegate->received) arrived.insert(m->bodies()[0]->text());
    EXPECT_EQ(arrived.size(), ids.size());
    for (const auto& e : alice.delegate->sendErrors) EXPECT_FALSE(e);

    // Once the clock is past the last id again, the id is the send time.
    advance(3600 + 1);
    send("the clock caught up");
    EXPECT_EQ(idValue(ids.back()), nowMilliseconds());
}

// After a relaunch the ids go on from the greatest the store holds of the
// user's own: here one an earlier run made while its clock stood an hour ahead.
TEST_F(ImDeviceMessageIds, GoOnAfterARelaunchFromTheLastIdTheStoreHolds) {
    const long long aheadMs = std::max(nowMilliseconds(), lastIdSoFar()) + 3'600'000LL;
    char earlier[32];
    std::snprintf(earlier, sizeof earlier, "%llx", aheadMs);
    {
        Client first = signedIn("alice");
        first->sendMessage(text("bob", "from the earlier run"));
        runUntilIdle();
        first->logoffWithUnbindDeviceToken(false, nullptr);
        runUntilIdle();
    }
    // The earlier run's message as its store kept it, with the id its clock gave it.
    const std::string path = fnd::paths::join(ImChatManager::storeFolder(imtest::kAppKey), "alice.sqlite");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string sql = std::string("UPDATE messages SET msg_id = '") + earlier + "' WHERE sender = 'alice'";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_changes(db), 1);
    // A peer's greater id is not one this device used.
    EXPECT_EQ(sqlite3_exec(db,
                           "INSERT INTO messages(msg_id, chatter, sender, receiver, timestamp)"
                           " VALUES('fffffffffffff', 'bob', 'bob', 'alice', 0)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    Client relaunched = signedIn("alice");
    auto m = relaunched->sendMessage(text("bob", "after the relaunch"));
    EXPECT_EQ(idValue(m->messageId()), aheadMs + 1);
}
