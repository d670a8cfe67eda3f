// The loopback IM service kept across runs: a new instance on the same state
// file is the same service, with its accounts, groups, held messages and the
// ids it remembers; passwords are kept only as salted hashes; ids are random,
// and the file is written once per turn of the main queue.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <set>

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
    runUntilIdle();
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

// A file that is not a state the service wrote (empty, cut short, other
// bytes) is neither taken nor overwritten: it is moved aside as it is, under
// a name of its own that no earlier one loses, and the service starts new on
// the path. A file it cannot read at all is left where it is.
TEST_F(ImLoopbackState, AFileThatIsNotAStateIsMovedAsideAsItIsAndTheServiceStartsNew) {
    ASSERT_FALSE(service->keepStateIn(statePath()));
    service->addUser("frank", "frank-pw");
    runUntilIdle();
    const std::string whole = fnd::files::read(statePath())->toString();
    std::string randomBytes;
    for (int i = 0; i < 512; ++i) randomBytes += static_cast<char>((i * 7919 + 13) % 256);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"random bytes", randomBytes},
        {"not json", "not json"},
        {"json, not a state", "{\"users\": 3}"},
        {"a list", "[]"},
    };
    std::vector<std::string> asides;
    for (const auto& [what, content] : cases) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(fnd::files::write(statePath(), content));
        auto other = std::make_shared<sandbox::ImLoopbackService>(imtest::testAddressing());
        std::string aside;
        EXPECT_FALSE(other->keepStateIn(statePath(), &aside)) << "a new service";
        ASSERT_FALSE(aside.empty());
        EXPECT_EQ(fnd::paths::deletingLastPathComponent(aside), fnd::paths::deletingLastPathComponent(statePath()));
        EXPECT_EQ(fnd::paths::lastPathComponent(aside).rfind("service.damaged-", 0), 0u) << aside;
        EXPECT_EQ(std::count(asides.begin(), asides.end(), aside), 0) << "an earlier one's name: " << aside;
        asides.push_back(aside);
        other->addUser("erin", "erin-pw");
        runUntilIdle();
        auto again = std::make_shared<sandbox::ImLoopbackService>(imtest::testAddressing());
        EXPECT_TRUE(again->keepStateIn(statePath())) << "the new service's state is on the path";
    }
    ASSERT_EQ(asides.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(imtest::contents(asides[i]), cases[i].second) << cases[i].first << ": byte for byte, none lost";

    // Not readable at all (a folder where the file should be): left alone.
    const std::string folderPath = fnd::paths::join(fnd::paths::library(), "im-state/folder.json");
    ASSERT_TRUE(fnd::files::createDirectory(folderPath));
    auto third = std::make_shared<sandbox::ImLoopbackService>(imtest::testAddressing());
    std::string aside;
    EXPECT_FALSE(third->keepStateIn(folderPath, &aside));
    EXPECT_TRUE(aside.empty());
    bool isFolder = false;
    EXPECT_TRUE(fnd::files::exists(folderPath, &isFolder) && isFolder);
}

// A save the disk refuses leaves the file as the last save wrote it, and says
// so; what had to be saved before it is told (a group's history) is not
// taken; the service goes on with the rest, and its next save once the disk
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
        runUntilIdle();  // the changes are written on the main queue's next turn
    }
    ASSERT_TRUE(active) << "the disk did not fail: no test";
    EXPECT_FALSE(posted) << "the history could not be saved";
    EXPECT_EQ(fnd::files::read(statePath())->toString(), before->toString()) << "the last state, whole";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(fnd::paths::deletingLastPathComponent(statePath())))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"service.json"}) << "no half-written file left beside it";
    EXPECT_TRUE(fnd::Log::capturedContains("cannot keep the service's state")) << "the failure is told";
    EXPECT_EQ(service->offlineCount("bob"), 0u) << "nothing filed that is not saved";

    service->setBuddies("alice", {"bob"});
    runUntilIdle();
    auto again = std::make_shared<sandbox::ImLoopbackService>(imtest::testAddressing());
    ASSERT_TRUE(again->keepStateIn(statePath()));
    EXPECT_EQ(again->offlineCount("bob"), 0u);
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

// The disk has room for the clients' commits but not for the service's
// state: alice's text is refused to her (it shows failed), not routed and
// not kept; once the disk takes writes again, her resend reaches bob once.
TEST_F(ImLoopbackState, AMessageTheServiceCannotSaveIsRefusedNotRoutedAndItsResendGoesOnce) {
    ASSERT_FALSE(service->keepStateIn(statePath()));
    // A state far larger than any client's store.
    std::vector<std::string> many;
    for (int i = 0; i < 40000; ++i) many.push_back("a-buddy-of-carols-" + std::to_string(i));
    service->setBuddies("carol", many);
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    alice->sendMessage(text("bob", "before the disk filled"));
    runUntilIdle();
    ASSERT_EQ(bob.delegate->received.size(), 1u);
    std::uint64_t largestStoreFile = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ImChatManager::storeFolder(imtest::kAppKey)))
        largestStoreFile = std::max<std::uint64_t>(largestStoreFile, entry.file_size());
    const rlim_t room = static_cast<rlim_t>(largestStoreFile + 256 * 1024);
    ASSERT_LT(room, *fnd::files::size(statePath())) << "the state must not fit where the stores do";

    std::shared_ptr<ImMessage> m;
    bool active = false;
    {
        FailingDisk disk(room);
        active = disk.active();
        m = alice->sendMessage(text("bob", "said while the disk is full"));
        runUntilIdle();
    }
    ASSERT_TRUE(active) << "the disk did not fail: no test";
    EXPECT_EQ(m->deliveryState(), ImDeliveryState::Failed) << "refused, not confirmed";
    ASSERT_EQ(alice.delegate->refused.size(), 1u);
    EXPECT_EQ(alice.delegate->refused[0].id, m->messageId());
    EXPECT_EQ(bob.delegate->received.size(), 1u) << "not routed";

    alice->resendMessage(m);
    runUntilIdle();
    EXPECT_EQ(m->deliveryState(), ImDeliveryState::Delivered) << "the resend is confirmed";
    ASSERT_EQ(bob.delegate->received.size(), 2u);
    EXPECT_EQ(bob.delegate->received[1]->bodies()[0]->text(), "said while the disk is full");
}

}  // namespace

// Two services on one state file (two apps on one home), or a state file put
// back from a backup: each hands out ids of its own, never one the other or
// the earlier run gave, so no two messages in a conversation share one.
TEST_F(ImLoopbackState, ServerIdsAreNeverGivenOutTwice) {
    // The server id the service confirms a message of alice's with.
    auto confirmedIdOn = [this](const std::shared_ptr<sandbox::ImLoopbackService>& on, const std::string& said) {
        Client alice = clientOf(on);
        EXPECT_TRUE(dravo::test::signInLoopbackIm("alice", *alice.manager, "alice-pw"));
        alice->sendMessage(text("bob", said));
        runUntilIdle();
        return alice.delegate->sent.size() == 1 && !alice.delegate->sendErrors[0] ? confirmedId(alice) : std::string();
    };
    ASSERT_FALSE(service->keepStateIn(statePath()));
    runUntilIdle();
    const auto backup = fnd::files::read(statePath());
    ASSERT_TRUE(backup);

    auto second = std::make_shared<sandbox::ImLoopbackService>(imtest::testAddressing());
    ASSERT_TRUE(second->keepStateIn(statePath())) << "a second service on the same file";
    const std::string first = confirmedIdOn(service, "from the first app");
    const std::string other = confirmedIdOn(second, "from the second app");

    ASSERT_TRUE(fnd::files::write(statePath(), *backup, 0600)) << "the backup put back";
    auto restored = std::make_shared<sandbox::ImLoopbackService>(imtest::testAddressing());
    ASSERT_TRUE(restored->keepStateIn(statePath()));
    const std::string later = confirmedIdOn(restored, "after the restore");

    const std::vector<std::string> ids{first, other, later};
    for (const auto& id : ids) {
        EXPECT_EQ(id.size(), 32u) << "128 random bits in hexadecimal: " << id;
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    }
    EXPECT_NE(first, other) << "two services on one file";
    EXPECT_NE(first, later) << "a restored state";
    EXPECT_NE(other, later);
}

// A state an earlier, counting version wrote ("srv000005", a counter) still
// loads: the ids it remembers still answer a resend, and it goes on with ids
// of the new kind.
TEST_F(ImLoopbackState, AStateWithACounterStillLoadsAndItsIdsStillAnswerAResend) {
    fnd::files::createDirectory(fnd::paths::deletingLastPathComponent(statePath()));
    ASSERT_FALSE(service->keepStateIn(statePath()));
    runUntilIdle();
    fnd::Value state = fnd::Value::fromJSON(fnd::files::read(statePath())->toString());
    auto counted = state.asDictionary() ? *state.asDictionary() : fnd::Dictionary{};
    counted.erase("serverIdOrder");
    counted["serverIds"] = fnd::Value(fnd::Dictionary{{"alice\nc-old", fnd::Value("srv000005")}});
    counted["counter"] = fnd::Value(5LL);
    ASSERT_TRUE(fnd::files::write(statePath(), fnd::Value(counted).toJSON(), 0600));

    auto loaded = std::make_shared<sandbox::ImLoopbackService>(imtest::testAddressing());
    ASSERT_TRUE(loaded->keepStateIn(statePath())) << "the earlier version's state";
    Client alice = clientOf(loaded);
    ASSERT_TRUE(dravo::test::signInLoopbackIm("alice", *alice.manager, "alice-pw"));
    Client bob = clientOf(loaded);
    ASSERT_TRUE(dravo::test::signInLoopbackIm("bob", *bob.manager, "bob-pw"));
    auto spy = std::make_shared<imtest::StanzaSpy>();
    spy->session = alice.manager;
    alice.transport->setListener(spy);
    alice.transport->send(ImStanza("message").attr("type", "chat").attr("id", "c-old")
                              .attr("to", ImCodec::userAddress(imtest::testAddressing(), "bob"))
                              .add(ImStanza("body").text(R"({"from":"alice","to":"bob","bodies":[{"type":"txt","msg":"again"}]})")));
    runUntilIdle();
    ASSERT_EQ(spy->messages.size(), 1u);
    const ImStanza* confirmation = spy->messages[0].child("received", kReceiptsNamespace);
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->attrOr("mid"), "srv000005");
    EXPECT_TRUE(bob.delegate->received.empty()) << "a resend of what went before";

    alice->sendMessage(text("bob", "a new one"));
    runUntilIdle();
    ASSERT_EQ(alice.delegate->sent.size(), 1u);
    EXPECT_EQ(alice.delegate->sent[0]->messageId().size(), 32u);
}

// The ids a sender's resends are told apart by are kept for the repeat
// window and within a bound: while every one remembered may still come again
// a new message is refused rather than one forgotten; past the window the
// oldest go, and the state does not grow with every message relayed.
TEST_F(ImLoopbackState, TheServiceRemembersEachSendersIdsForTheWindowWithinItsBound) {
    ASSERT_FALSE(service->keepStateIn(statePath()));
    service->setRememberedIds(20);
    service->setRepeatWindow(600);
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    for (int i = 0; i < 20; ++i) alice->sendMessage(text("bob", "n" + std::to_string(i)));
    runUntilIdle();
    ASSERT_EQ(bob.delegate->received.size(), 20u);
    auto refused = alice->sendMessage(text("bob", "one more within the window"));
    runUntilIdle();
    EXPECT_EQ(refused->deliveryState(), ImDeliveryState::Failed) << "refused: every id may still be resent";
    EXPECT_EQ(alice.delegate->refused.size(), 1u);
    EXPECT_EQ(bob.delegate->received.size(), 20u);

    advance(601);
    for (int i = 20; i < 30; ++i) alice->sendMessage(text("bob", "n" + std::to_string(i)));
    runUntilIdle();
    ASSERT_EQ(bob.delegate->received.size(), 30u) << "past the window, the oldest make room";
    fnd::Value state = fnd::Value::fromJSON(fnd::files::read(statePath())->toString());
    const auto* remembered = state["sentIds"]["alice"].asArray();
    ASSERT_TRUE(remembered);
    EXPECT_EQ(remembered->size(), 20u);
    std::set<std::string> kept;
    for (const auto& id : *remembered) kept.insert(id["mid"].stringValue());
    for (std::size_t i = 10; i < 30; ++i) EXPECT_TRUE(kept.count(bob.delegate->received[i]->messageId())) << i;
}

// The state is written once the main queue comes round, before anything the
// change sent reaches a client: a sender told "delivered" finds its message
// in the file; and a service that ends writes what it had not written yet.
TEST_F(ImLoopbackState, WhatAClientIsToldIsKeptOnDiskFirstAndAServiceThatEndsWritesTheRest) {
    ASSERT_FALSE(service->keepStateIn(statePath()));
    Client alice = signedIn("alice");
    alice->sendMessage(text("bob", "for bob, on disk first"));
    bool checked = false;
    while (fnd::VirtualTime::runOne(fnd::dispatch::mainQueue())) {
        if (checked || alice.delegate->sent.empty()) continue;
        checked = true;
        ASSERT_TRUE(fnd::files::write(fnd::paths::join(fnd::paths::library(), "im-state/copy.json"),
                                      *fnd::files::read(statePath()), 0600));
        auto fromDisk = std::make_shared<sandbox::ImLoopbackService>(imtest::testAddressing());
        ASSERT_TRUE(fromDisk->keepStateIn(fnd::paths::join(fnd::paths::library(), "im-state/copy.json")));
        EXPECT_EQ(fromDisk->offlineCount("bob"), 1u) << "alice is told it is delivered: the file holds it";
    }
    ASSERT_TRUE(checked);

    service->addUser("erin", "erin-pw");  // not written yet
    auto ending = service;
    service.reset();
    fileStore.reset();
    alice = Client{};
    ending.reset();  // the last reference: the service ends
    auto next = std::make_shared<sandbox::ImLoopbackService>(imtest::testAddressing());
    ASSERT_TRUE(next->keepStateIn(statePath()));
    Client erin = clientOf(next);
    EXPECT_TRUE(dravo::test::signInLoopbackIm("erin", *erin.manager, "erin-pw")) << "written as the service ended";
}
