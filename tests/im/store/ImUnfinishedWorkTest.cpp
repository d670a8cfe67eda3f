// Work that ended without finishing: a download whose client went mid-way,
// a send an earlier run left delivering. Neither reads as still under way;
// each is done again. (A download whose result the disk refused: with the
// attachment tests.)
#include <gtest/gtest.h>

#include "im/ImConversation.h"
#include "im/ImStore.h"
#include "im/support/ImTestSupport.h"

using namespace im;
using imtest::Client;
using imtest::contents;
using imtest::downloadedFiles;
using imtest::FailingDisk;

namespace {

// A file store whose downloads start and never end: half the body is on the
// disk, as a transfer leaves it when its process is killed.
struct StalledDownloads : ImAttachmentTransport {
    std::shared_ptr<sandbox::ImLoopbackFileStore> store;
    std::vector<Completion> waiting;
    void perform(const ImHttpRequest& request, Progress progress, Completion completion) override {
        if (request.method != "GET" || request.saveTo.empty()) {
            store->perform(request, std::move(progress), std::move(completion));
            return;
        }
        ImHttpRequest inMemory = request;
        inMemory.saveTo.clear();
        store->perform(inMemory, {}, [path = request.saveTo](std::optional<ImHttpResponse> r, std::optional<fnd::Error>) {
            if (r) fnd::files::write(path, r->body.toString().substr(0, r->body.size() / 2));
        });
        waiting.push_back(std::move(completion));
    }
};

class ImUnfinishedWork : public imtest::ImTest {
protected:
    std::string voiceFile() {
        std::string path = fnd::paths::join(fnd::paths::tmp(), "unfinished.amr");
        EXPECT_TRUE(fnd::files::write(path, std::string("#!AMR-unfinished-voice")));
        return path;
    }
    // The rows of a conversation as the user's client reads them.
    static std::vector<std::shared_ptr<ImMessage>> rowsOf(Client& c, const std::string& chatter) {
        return c->conversationForChatter(chatter, ImConversationType::Chat)->loadNumbersOfMessages(50, 1LL << 50);
    }
    static std::optional<ImError> fetched(Client& c, const std::shared_ptr<ImMessage>& m) {
        std::optional<ImError> error = ImError(-1);
        c->fetchMessage(m, {}, [&](const std::shared_ptr<ImMessage>&, const std::optional<ImError>& e) { error = e; });
        fnd::VirtualTime::runUntilIdle();
        return error;
    }
};

}  // namespace

// Bob's client goes while his voice message downloads; his next client, on
// the same store, finds it not downloaded, nothing of the first try on the
// disk, and fetches it.
TEST_F(ImUnfinishedWork, ADownloadWhoseClientWentReadsNotDownloadedAndIsFetchedAgain) {
    Client alice = signedIn("alice");
    auto stalled = std::make_shared<StalledDownloads>();
    stalled->store = fileStore;
    Client bob = makeClient();
    auto options = bob->options();
    options.attachmentTransport = stalled;
    bob->setOptions(options);
    ASSERT_TRUE(dravo::test::signInLoopbackIm("bob", *bob.manager, "bob-pw"));

    alice->sendMessage(ImMessage::create("bob", {ImMessageBody::voice(voiceFile(), "voice", 3)}));
    runUntilIdle();
    ASSERT_EQ(bob.delegate->received.size(), 1u);
    ASSERT_EQ(stalled->waiting.size(), 1u) << "the voice message's download started";
    ASSERT_EQ(rowsOf(bob, "alice").at(0)->bodies()[0]->attachmentDownloadStatus(), ImAttachmentState::Downloading)
        << "while it runs";
    ASSERT_EQ(downloadedFiles().size(), 1u) << "half of it on the disk";

    // The client ends as a killed process does: its download never reports.
    bob = Client{};
    stalled->waiting.clear();

    Client again = signedIn("bob");
    auto rows = rowsOf(again, "alice");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->bodies()[0]->attachmentDownloadStatus(), ImAttachmentState::NotStarted);
    EXPECT_TRUE(downloadedFiles().empty()) << "nothing left of the first try";

    EXPECT_FALSE(fetched(again, rows[0]));
    EXPECT_EQ(contents(rows[0]->bodies()[0]->localPath()), "#!AMR-unfinished-voice");
    auto kept = rowsOf(again, "alice").at(0)->bodies()[0];
    EXPECT_EQ(kept->attachmentDownloadStatus(), ImAttachmentState::Succeeded);
    EXPECT_EQ(kept->localPath(), rows[0]->bodies()[0]->localPath());
    EXPECT_EQ(downloadedFiles(), std::vector<std::string>{kept->localPath()});
}

// Alice's text was on its way when her client went. At her next sign-in the
// disk takes nothing, so the row cannot be marked failed: it still reads
// failed, not delivering, and goes when she resends it.
TEST_F(ImUnfinishedWork, ASendAnEarlierRunLeftDeliveringReadsFailedAndIsResent) {
    service->setWithholdConfirmations(true);
    Client first = signedIn("alice");
    auto sent = first->sendMessage(text("bob", "left on its way"));
    runUntilIdle();
    const std::string id = sent->messageId();
    const std::string file = fnd::paths::join(ImChatManager::storeFolder(imtest::kAppKey), "alice.sqlite");
    first = Client{};
    service->setWithholdConfirmations(false);

    // Another reader keeps the store's shared files open, so that the sign-in
    // opens it without writing and only the change of the row meets the disk.
    auto look = ImStore::open(file);
    ASSERT_TRUE(look);
    ASSERT_EQ(look->messageById("bob", id)->deliveryState(), ImDeliveryState::Delivering);
    Client again = makeClient();
    bool signedInAgain, active;
    {
        FailingDisk disk;
        active = disk.active();
        signedInAgain = dravo::test::signInLoopbackIm("alice", *again.manager, "alice-pw");
    }
    ASSERT_TRUE(active);
    ASSERT_TRUE(signedInAgain);
    ASSERT_EQ(look->messageById("bob", id)->deliveryState(), ImDeliveryState::Delivering)
        << "the disk took the change: no test";

    auto rows = rowsOf(again, "bob");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->deliveryState(), ImDeliveryState::Failed);
    EXPECT_EQ(again->conversationForChatter("bob", ImConversationType::Chat)->latestMessage()->deliveryState(),
              ImDeliveryState::Failed);

    const std::size_t wentBefore = messagesSentBy("alice");
    again->resendMessage(rows[0]);
    runUntilIdle();
    ASSERT_EQ(again.delegate->sent.size(), 1u);
    EXPECT_FALSE(again.delegate->sendErrors[0]);
    EXPECT_EQ(messagesSentBy("alice"), wentBefore + 1);
    EXPECT_EQ(look->messageById("bob", rows[0]->messageId())->deliveryState(), ImDeliveryState::Delivered);
}
