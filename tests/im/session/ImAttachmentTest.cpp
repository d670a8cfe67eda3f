// Attachments: upload to the file store before the stanza, automatic
// thumbnail and voice downloads, full files on request, encrypted files, and
// the user's token kept away from hosts outside the file store.
#include <gtest/gtest.h>

#include "foundation/Paths.h"
#include "im/support/ImTestSupport.h"

using namespace im;
using imtest::Client;

namespace {

class ImAttachments : public imtest::ImTest {
protected:
    std::string file(const std::string& name, const std::string& content) {
        std::string path = fnd::paths::join(fnd::paths::tmp(), name);
        EXPECT_TRUE(fnd::files::write(path, content));
        return path;
    }
    static std::string header(const ImHttpRequest& r, const std::string& name) {
        for (const auto& [k, v] : r.headers)
            if (k == name) return v;
        return "(none)";
    }
    static std::string contents(const std::string& path) {
        auto d = fnd::files::read(path);
        return d ? d->toString() : "(missing)";
    }
};

}  // namespace

TEST_F(ImAttachments, ImageIsUploadedFirstAndItsThumbnailFetchedByTheReceiver) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    auto body = ImMessageBody::image(fnd::Data::fromString("JPEG-BYTES"), {1200, 900}, "image.jpg");
    EXPECT_EQ(body->thumbnailSize(), (ImSize{120, 90}));
    EXPECT_EQ(body->attachmentDownloadStatus(), ImAttachmentState::Succeeded);
    auto m = alice->sendMessage(ImMessage::create("bob", {body}));
    runUntilIdle();

    ASSERT_GE(fileStore->requests().size(), 1u);
    const auto& upload = fileStore->requests()[0];
    EXPECT_EQ(upload.method, "POST");
    EXPECT_EQ(upload.url, "http://files.im.test/parle/client/chatfiles");
    EXPECT_NE(header(upload, "Authorization").rfind("Bearer ", 0), std::string::npos);
    EXPECT_EQ(fileStore->files().size(), 1u) << "only the full picture is uploaded";
    EXPECT_EQ(body->remotePath().rfind("http://files.im.test/parle/client/chatfiles/", 0), 0u);
    EXPECT_FALSE(body->secret().empty());
    ASSERT_EQ(alice.delegate->sent.size(), 1u);
    EXPECT_FALSE(alice.delegate->sendErrors[0]);

    // The stanza went out after the upload, with the file's address and no thumbnail.
    std::string payload;
    for (const auto& x : service->receivedFrom("alice"))
        if (auto s = ImStanza::parse(x); s && s->child("body") && !s->child("received")) payload = s->child("body")->text();
    auto p = fnd::Value::fromJSON(payload);
    EXPECT_EQ(p["bodies"][0]["url"].stringValue(), body->remotePath());
    EXPECT_EQ(p["bodies"][0]["secret"].stringValue(), body->secret());
    EXPECT_TRUE(p["bodies"][0]["thumb"].isAbsent());
    EXPECT_EQ(p["bodies"][0]["size"]["width"].integerValue(), 1200);

    ASSERT_EQ(bob.delegate->received.size(), 1u);
    auto got = bob.delegate->received[0];
    auto f = got->bodies()[0]->fields();
    EXPECT_EQ(f.thumbnailState, ImAttachmentState::Succeeded);
    EXPECT_EQ(f.attachmentState, ImAttachmentState::NotStarted) << "the full picture waits for the app";
    EXPECT_EQ(contents(f.thumbnailLocalPath), sandbox::ImLoopbackFileStore::thumbnailOf(fnd::Data::fromString("JPEG-BYTES")).toString());
    const auto& thumbRequest = fileStore->requests().back();
    EXPECT_EQ(thumbRequest.url, body->remotePath());
    EXPECT_EQ(header(thumbRequest, "thumbnail"), "true");
    EXPECT_EQ(header(thumbRequest, "share-secret"), body->secret());
    ASSERT_EQ(bob.delegate->attachmentChanges.size(), 1u);
    EXPECT_FALSE(bob.delegate->attachmentChanges[0].second);

    std::optional<ImError> error{ImError(-1)};
    bob->fetchMessage(got, {}, [&](const std::shared_ptr<ImMessage>&, const std::optional<ImError>& e) { error = e; });
    runUntilIdle();
    EXPECT_FALSE(error);
    EXPECT_EQ(contents(got->bodies()[0]->localPath()), "JPEG-BYTES");
    auto stored = bob->conversationForChatter("alice", ImConversationType::Chat)->latestMessage();
    EXPECT_EQ(stored->bodies()[0]->attachmentDownloadStatus(), ImAttachmentState::Succeeded);
    EXPECT_EQ(stored->bodies()[0]->localPath(), got->bodies()[0]->localPath());
}

TEST_F(ImAttachments, VoiceIsFetchedAutomaticallyAndProgressReported) {
    struct Progress : ImProgressDelegate {
        std::vector<float> values;
        void setProgress(float p, const ImMessagePtr&, const std::shared_ptr<ImMessageBody>&) override { values.push_back(p); }
    };
    auto progress = std::make_shared<Progress>();
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    alice->sendMessage(ImMessage::create("bob", {ImMessageBody::voice(file("v.amr", "#!AMR..."), "audio", 3)}), progress);
    runUntilIdle();
    EXPECT_EQ(progress->values, (std::vector<float>{1.0f}));
    ASSERT_EQ(bob.delegate->received.size(), 1u);
    auto f = bob.delegate->received[0]->bodies()[0]->fields();
    EXPECT_EQ(f.duration, 3);
    EXPECT_EQ(f.fileLength, 8);
    EXPECT_EQ(f.attachmentState, ImAttachmentState::Succeeded);
    EXPECT_EQ(contents(f.localPath), "#!AMR...");
}

TEST_F(ImAttachments, EncryptedVideoUploadsFileAndThumbnailSealed) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    auto body = ImMessageBody::video(file("clip.mp4", "MP4DATA"), "video.mp4", 9, {320, 240});
    body->update([&](ImMessageBody::Fields& f) { f.thumbnailLocalPath = file("clip.jpg", "THUMB"); });
    auto m = ImMessage::create("bob", {body});
    m->setRequireEncryption(true);
    alice->sendMessage(m);
    runUntilIdle();
    ASSERT_EQ(fileStore->files().size(), 2u);
    for (const auto& [uuid, stored] : fileStore->files()) {
        EXPECT_EQ(stored.bytes.toString().find("MP4DATA"), std::string::npos) << "uploaded sealed";
        EXPECT_EQ(stored.bytes.toString().find("THUMB"), std::string::npos);
    }
    ASSERT_EQ(bob.delegate->received.size(), 1u);
    auto got = bob.delegate->received[0];
    EXPECT_TRUE(got->bodies()[0]->thumbnailRemotePath() != got->bodies()[0]->remotePath());
    EXPECT_EQ(contents(got->bodies()[0]->thumbnailLocalPath()), "THUMB");
    bool fetched = false;
    bob->fetchMessage(got, {}, [&](const std::shared_ptr<ImMessage>&, const std::optional<ImError>& e) { fetched = !e; });
    runUntilIdle();
    EXPECT_TRUE(fetched);
    EXPECT_EQ(contents(got->bodies()[0]->localPath()), "MP4DATA");
}

TEST_F(ImAttachments, ATokenNeverGoesToAnotherHost) {
    Client carol = signedIn("carol");
    fileStore->putForeign("http://elsewhere.example/p.jpg", fnd::Data::fromString("FOREIGN"));
    fileStore->putForeign("http://files.im.test.evil.example/p.jpg", fnd::Data::fromString("FOREIGN2"));
    std::string payload = R"({"from":"alice","to":"carol","bodies":[{"type":"img","url":"http://elsewhere.example/p.jpg","secret":"s","size":{"width":10,"height":10}},
        {"type":"img","url":"http://files.im.test.evil.example/p.jpg","secret":"s2"}]})";
    service->inject("carol", "<message type='chat' from='parle#client_alice@im.test/phone' id='f1'><body>" +
                                 ImStanza::escape(payload, false) + "</body></message>");
    runUntilIdle();
    ASSERT_EQ(carol.delegate->received.size(), 1u);
    ASSERT_FALSE(fileStore->requests().empty());
    for (const auto& r : fileStore->requests()) {
        EXPECT_EQ(header(r, "Authorization"), "(none)") << r.url;
        EXPECT_EQ(header(r, "share-secret"), "(none)") << r.url;
    }
    EXPECT_EQ(contents(carol.delegate->received[0]->bodies()[0]->thumbnailLocalPath()), "FOREIGN");
}

TEST_F(ImAttachments, DownloadedFilesGetNamesOfTheirOwn) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    alice->sendMessage(ImMessage::create("bob", {ImMessageBody::file(file("x.pdf", "PDF"), "../../../../etc/passwd")}));
    runUntilIdle();
    ASSERT_EQ(bob.delegate->received.size(), 1u);
    auto got = bob.delegate->received[0];
    bob->fetchMessage(got);
    runUntilIdle();
    std::string path = got->bodies()[0]->localPath();
    EXPECT_EQ(contents(path), "PDF");
    EXPECT_EQ(path.rfind(fnd::paths::join(fnd::paths::library(), "ImAttachments") + "/", 0), 0u) << path;
    EXPECT_EQ(path.find(".."), std::string::npos) << path;
}

TEST_F(ImAttachments, FailedUploadsAndDownloadsAreReported) {
    Client alice = signedIn("alice");
    fileStore->failNextUpload(500);
    auto m = alice->sendMessage(ImMessage::create("bob", {ImMessageBody::file(file("y.txt", "Y"), "y.txt")}));
    runUntilIdle();
    ASSERT_EQ(alice.delegate->sent.size(), 1u);
    ASSERT_TRUE(alice.delegate->sendErrors[0]);
    EXPECT_EQ(alice.delegate->sendErrors[0]->code, 1040);
    EXPECT_EQ(m->deliveryState(), ImDeliveryState::Failed);
    EXPECT_EQ(messagesSentBy("alice"), 0u) << "no stanza without its file";

    ImMessageBody::Fields f;
    f.type = ImMessageBodyType::Image;
    f.remotePath = "http://files.im.test/parle/client/chatfiles/missing";
    f.thumbnailRemotePath = f.remotePath;
    auto received = std::make_shared<ImMessage>(imtest::receivedRecord("r1", "bob", "alice"),
                                                ImMessage::Bodies{std::make_shared<ImMessageBody>(f)});
    std::optional<ImError> error;
    alice->fetchMessageThumbnail(received, {}, [&](const std::shared_ptr<ImMessage>&, const std::optional<ImError>& e) { error = e; });
    runUntilIdle();
    EXPECT_TRUE(error);
    EXPECT_EQ(received->bodies()[0]->thumbnailDownloadStatus(), ImAttachmentState::Failed);
    ASSERT_FALSE(alice.delegate->attachmentChanges.empty());
    EXPECT_TRUE(alice.delegate->attachmentChanges.back().second);
}

// A file store whose IM service is an XMPP server elsewhere knows the bearers
// only from the tokens handed to it; a store with a loopback service of its
// own still takes the tokens that service issued, and the accepted ones too.
TEST_F(ImAttachments, TheStoreTakesOnlyTokensItKnows) {
    // The token the loopback service issued, as the session tells it.
    Client alice = makeClient();
    std::string issued, signedInUser;
    alice->setSignInObserver([&](const std::string& user, const std::string& token) {
        signedInUser = user;
        issued = token;
    });
    alice->loginWithUsername("Alice", "alice-pw", {});
    runUntilIdle();
    EXPECT_EQ(signedInUser, "alice");
    ASSERT_FALSE(issued.empty());
    auto alone = std::make_shared<sandbox::ImLoopbackFileStore>(nullptr, kFileStore, imtest::kAppKey);
    alone->acceptToken("xmpp-token", "alice");
    fileStore->acceptToken("xmpp-token", "alice");
    struct Case {
        std::shared_ptr<sandbox::ImLoopbackFileStore> store;
        const char* name;
        std::string authorization;
        long status;
    };
    const Case cases[] = {
        {alone, "no token", "", 401},
        {alone, "unknown token", "Bearer other-token", 401},
        {alone, "accepted token", "Bearer xmpp-token", 200},
        {alone, "accepted token, not as a bearer", "Basic xmpp-token", 401},
        {alone, "no token after the word", "Bearer ", 401},
        {alone, "a token the store was never told of", "Bearer " + issued, 401},
        {fileStore, "the service's own token", "Bearer " + issued, 200},
        {fileStore, "accepted beside the service", "Bearer xmpp-token", 200},
        {fileStore, "unknown to both", "Bearer other-token", 401},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImHttpRequest upload;
        upload.method = "POST";
        upload.url = std::string(kFileStore) + "/parle/client/chatfiles";
        if (!c.authorization.empty()) upload.headers = {{"Authorization", c.authorization}};
        upload.body = fnd::Data::fromString("BYTES");
        upload.fileName = "a.txt";
        long status = 0;
        c.store->perform(upload, {}, [&](std::optional<ImHttpResponse> r, std::optional<fnd::Error>) {
            status = r ? r->status : -1;
        });
        runUntilIdle();
        EXPECT_EQ(status, c.status);
    }
}
