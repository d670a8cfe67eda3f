// The loopback IM service kept across runs: a new instance on the same state
// file is the same service, with its accounts, groups, held messages and id
// counter; passwords are kept only as salted hashes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "im/support/ImTestSupport.h"

using namespace im;
using imtest::Client;
using imtest::FailingDisk;

namespace {

class ImLoopbackState : public imtest::ImTest {
protected:
    std::string statePath() const { return fnd::paths::join(fnd::paths::library(), "im-state/service.json"); }

    // A client of `on` (another service instance than the fixture's).
    Client clientOf(const std::shared_ptr<sandbox::ImLoopbackService>& on) {
        return makeClient(std::make_shared<sandbox::ImLoopbackTransport>(on));
    }

    // The server id the service gave the one message a client confirmed.
    static std::string confirmedId(const Client& c) {
        return c.delegate->sent.empty() ? std::string() : c.delegate->sent.back()->messageId();
    }
};

TEST_F(ImLoopbackState, ARelaunchedServiceKeepsItsAccountsGroupsHeldMessagesAndIds) {
    ASSERT_FALSE(service->keepStateIn(statePath())) << "nothing kept yet: a new service";
    service->createGroup("g1", "room", {"alice", "bob"});
    Client alice = makeClient();
    ASSERT_TRUE(dravo::test::signInLoopbackIm("alice", *alice.manager, "alice-pw"));
    alice->sendMessage(text("bob", "for bob, who is away"));
    runUntilIdle();
    const std::string firstId = confirmedId(alice);
    ASSERT_FALSE(firstId.empty());
    alice->logoffWithUnbindDeviceToken(false, {});
    runUntilIdle();

    auto again = std::make_shared<sandbox::ImLoopbackService>(imtest::testAddressing());
    ASSERT_TRUE(again->keepStateIn(statePath())) << "the earlier service's state";
    EXPECT_EQ(again->offlineCount("bob"), 1u);
    Client bob = clientOf(again);
    ASSERT_TRUE(dravo::test::signInLoopbackIm("bob", *bob.manager, "bob-pw")) << "the account and its password";
    ASSERT_EQ(bob.delegate->offline.size(), 1u);
    EXPECT_EQ(bob.delegate->offline[0][0]->bodies()[0]->text(), "for bob, who is away");
    EXPECT_EQ(again->offlineCount("bob"), 0u);

    Client alice2 = clientOf(again);
    EXPECT_FALSE(dravo::test::signInLoopbackIm("alice", *alice2.manager, "wrong"));
    ASSERT_TRUE(dravo::test::signInLoopbackIm("alice", *alice2.manager, "alice-pw"));
    alice2->sendMessage(text("g1", "to the group", ImMessageType::GroupChat));
    runUntilIdle();
    EXPECT_FALSE(alice2.delegate->sendErrors.back()) << "the group and its members are kept";
    EXPECT_NE(confirmedId(alice2), firstId) << "ids are not counted from the start again";

    // What was handed over is not offered again by the next run.
    auto third = std::make_shared<sandbox::ImLoopbackService>(imtest::testAddressing());
    ASSERT_TRUE(third->keepStateIn(statePath()));
    EXPECT_EQ(third->offlineCount("bob"), 0u);
    EXPECT_EQ(third->offlineCount("carol"), 0u);
}

TEST_F(ImLoopbackState, TheStateFileHoldsNoPasswordAndOnlyItsOwnerReadsIt) {
    ASSERT_FALSE(service->keepStateIn(statePath()));
    service->addUser("dave", "a-secret-password");
    auto text = fnd::files::read(statePath());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toString().find("a-secret-password"), std::string::npos);
    EXPECT_EQ(text->toString().find("alice-pw"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(statePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The file store of a later run never gives out an address an earlier run
// gave: the messages kept from that run still point there.
TEST_F(ImLoopbackState, AFileStoreOfALaterRunGivesOutNoAddressOfAnEarlierOne) {
    auto earlier = fileStore->keep(fnd::Data::fromString("the earlier photo"), "a.jpg");
    auto later = std::make_shared<sandbox::ImLoopbackFileStore>(service, kFileStore, imtest::kAppKey);
    auto kept = later->keep(fnd::Data::fromString("a later photo"), "b.jpg");
    EXPECT_NE(kept.url, earlier.url);
    EXPECT_NE(kept.secret, earlier.secret);
    EXPECT_NE(fileStore->keep(fnd::Data::fromString("another"), "c.jpg").url, earlier.url);
}

// A file that is not a state the service wrote is neither taken nor overwritten.
TEST_F(ImLoopbackState, AFileThatIsNotAStateIsLeftAlone) {
    fnd::files::createDirectory(fnd::paths::deletingLastPathComponent(statePath()));
    for (const std::string content : {"not json", "{\"users\": 3}", "[]"}) {
        ASSERT_TRUE(fnd::files::write(statePath(), content));
        auto other = std::make_shared<sandbox::ImLoopbackService>(imtest::testAddressing());
        EXPECT_FALSE(other->keepStateIn(statePath())) << content;
        other->addUser("erin", "x");
        EXPECT_EQ(fnd::files::read(statePath())->toString(), content);
    }
}

// A save the disk refuses leaves the file as the last save wrote it, and says
// so; the service goes on with what it holds, and its next save once the disk
// is back writes all of it, what changed meanwhile included.
TEST_F(ImLoopbackState, ASaveTheDiskRefusesLeavesTheLastStateAndTheNextWritesItAll) {
    ASSERT_FALSE(service->keepStateIn(statePath()));
    service->createGroup("g1", "room", {"alice", "bob"});
    const auto before = fnd::files::read(statePath());
    ASSERT_TRUE(before);
    ImStanza history("message");
    history.add(ImStanza("body").text(R"({"from":"alice","to":"g1","bodies":[{"type":"txt","msg":"kept for bob"}]})"));
    bool active = false, posted = false;
    {
        FailingDisk disk;
        active = disk.active();
        service->addUser("dave", "dave-pw");
        posted = service->postToGroup("g1", "alice", history, 1'600'000'000'000LL);
    }
    ASSERT_TRUE(active) << "the disk did not fail: no test";
    ASSERT_TRUE(posted);
    EXPECT_EQ(fnd::files::read(statePath())->toString(), before->toString()) << "the last state, whole";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(fnd::paths::deletingLastPathComponent(statePath())))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"service.json"}) << "no half-written file left beside it";
    EXPECT_TRUE(fnd::Log::capturedContains("cannot keep the service's state")) << "the failure is told";
    EXPECT_EQ(service->offlineCount("bob"), 1u) << "the service keeps what it holds";

    service->setBuddies("alice", {"bob"});
    auto again = std::make_shared<sandbox::ImLoopbackService>(imtest::testAddressing());
    ASSERT_TRUE(again->keepStateIn(statePath()));
    EXPECT_EQ(again->offlineCount("bob"), 1u) << "the group's history, kept for bob while the disk failed";
    Client dave = clientOf(again);
    EXPECT_TRUE(dravo::test::signInLoopbackIm("dave", *dave.manager, "dave-pw")) << "the account made meanwhile";
    Client alice = clientOf(again);
    ASSERT_TRUE(dravo::test::signInLoopbackIm("alice", *alice.manager, "alice-pw"));
    std::vector<im::ImBuddy> buddies;
    alice->fetchBuddyList(
        [&](const std::vector<im::ImBuddy>& b, const std::optional<im::ImError>&) { buddies = b; });
    runUntilIdle();
    ASSERT_EQ(buddies.size(), 1u) << "the change that saved";
    EXPECT_EQ(buddies[0].username, "bob");
}

}  // namespace
