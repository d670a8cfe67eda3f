// Attachments: upload to the file store before the stanza, automatic
// thumbnail and voice downloads (of the store's attachments only), full files
// on request, encrypted files, the size the store accepts, and the user's
// token kept away from everything but the store's attachments.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "foundation/Paths.h"
#include "im/support/ImTestSupport.h"

using namespace im;
using imtest::Client;
using imtest::contents;

namespace {

// Fixture for the attachment tests, adding two small helpers to the shared IM test base, which
// supplies signed-in clients, the loopback service and the file store.
class ImAttachments : public imtest::ImTest {
protected:
    // Writes the content to a file of this name in the temporary folder and returns its path. A
    // failed write is only a non-fatal expectation, so the path comes back anyway. Reusing a name
    // overwrites the earlier file.
    std::string file(const std::string& name, const std::string& content) {
        std::string path = fnd::paths::join(fnd::paths::tmp(), name);
        EXPECT_TRUE(fnd::files::write(path, content));
        return path;
    }
    // Returns the value of the first header whose name matches exactly, case included. When no
    // header matches it returns the marker "(none)", so a header with an empty value still reads
    // as "" and differs from a missing one.
    static std::string header(const ImHttpRequest& r, const std::string& name) {
        for (const auto& [k, v] : r.headers)
            if (k == name) return v;
        return "(none)";
    }
};

}  // namespace

TEST_F(ImAttachments, ImageIsUploadedFirstAndItsThumbnailFetchedByTheReceiver) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    // Built from in-memory bytes rather than a file path, with a 1200 by 900 size. The expected
    // thumbnail size of 120 by 90 keeps the same 4:3 ratio.
    auto body = ImMessageBody::image(fnd::Data::fromString("JPEG-BYTES"), {1200, 900}, "image.jpg");
    EXPECT_EQ(body->thumbnailSize(), (ImSize{120, 90}));
    // A body made from data already has its bytes locally, so its download state starts as
    // Succeeded.
    EXPECT_EQ(body->attachmentDownloadStatus(), ImAttachmentState::Succeeded);
    auto m = alice->sendMessage(ImMessage::create("bob", {body}));
    // Drains the simulated network, so the upload, the stanza and Bob's automatic thumbnail fetch
    // all finish before the checks.
    runUntilIdle();

    // The upload must be the store's first request. Bob's thumbnail fetch comes after it, as the
    // last request.
    ASSERT_GE(fileStore->requests().size(), 1u);
    const auto& upload = fileStore->requests()[0];
    EXPECT_EQ(upload.method, "POST");
    EXPECT_EQ(upload.url, "http://files.im.test/parle/client/chatfiles");
    // rfind with position 0 only matches at the start, so this passes just when the header begins
    // with "Bearer ". The "(none)" marker fails it.
    EXPECT_NE(header(upload, "Authorization").rfind("Bearer ", 0), std::string::npos);
    // An unencrypted image stores one file. The receiver asks for the thumbnail of that same file
    // through request headers instead.
    EXPECT_EQ(fileStore->files().size(), 1u) << "only the full picture is uploaded";
    EXPECT_EQ(body->remotePath().rfind("http://files.im.test/parle/client/chatfiles/", 0), 0u);
    EXPECT_FALSE(body->secret().empty());
    ASSERT_EQ(alice.delegate->sent.size(), 1u);
    // Each sent entry has an optional error, and an empty one means the send succeeded.
    EXPECT_FALSE(alice.delegate->sendErrors[0]);

    // The stanza went out after the upload, with the file's address and no thumbnail.
    std::string payload;
    // Keeps the body text of the last stanza from Alice that has a body and no "received" child,
    // which skips delivery receipts. If none matches, payload stays empty and the JSON checks
    // below fail.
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
    // Only the thumbnail is fetched automatically. The full picture waits for an explicit
    // fetchMessage.
    EXPECT_EQ(f.attachmentState, ImAttachmentState::NotStarted) << "the full picture waits for the app";
    // The expected bytes come from the loopback store's own thumbnailOf applied to the same source
    // data.
    EXPECT_EQ(contents(f.thumbnailLocalPath), sandbox::ImLoopbackFileStore::thumbnailOf(fnd::Data::fromString("JPEG-BYTES")).toString());
    // Bob's thumbnail request uses the full file's URL. It is told apart by a "thumbnail: true"
    // header and carries the payload's secret as "share-secret".
    const auto& thumbRequest = fileStore->requests().back();
    EXPECT_EQ(thumbRequest.url, body->remotePath());
    EXPECT_EQ(header(thumbRequest, "thumbnail"), "true");
    EXPECT_EQ(header(thumbRequest, "share-secret"), body->secret());
    ASSERT_EQ(bob.delegate->attachmentChanges.size(), 1u);
    // The second member of each attachment change is false here, so the thumbnail change was
    // reported without an error.
    EXPECT_FALSE(bob.delegate->attachmentChanges[0].second);

    // Starts as an error, so the test can only pass if the callback runs and clears it.
    std::optional<ImError> error{ImError(-1)};
    bob->fetchMessage(got, {}, [&](const std::shared_ptr<ImMessage>&, const std::optional<ImError>& e) { error = e; });
    runUntilIdle();
    EXPECT_FALSE(error);
    EXPECT_EQ(contents(got->bodies()[0]->localPath()), "JPEG-BYTES");
    // Reads the stored message back from the conversation. This shows the Succeeded state and the
    // local path were persisted, not only set on Bob's in-memory copy.
    auto stored = bob->conversationForChatter("alice", ImConversationType::Chat)->latestMessage();
    EXPECT_EQ(stored->bodies()[0]->attachmentDownloadStatus(), ImAttachmentState::Succeeded);
    EXPECT_EQ(stored->bodies()[0]->localPath(), got->bodies()[0]->localPath());
}

TEST_F(ImAttachments, VoiceIsFetchedAutomaticallyAndProgressReported) {
    // Records every progress value reported during the upload. For this small file the test
    // expects a single report of 1.0.
    struct Progress : ImProgressDelegate {
        std::vector<float> values;
        void setProgress(float p, const ImMessagePtr&, const std::shared_ptr<ImMessageBody>&) override { values.push_back(p); }
    };
    auto progress = std::make_shared<Progress>();
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    // "#!AMR..." is eight bytes long, which is the fileLength Bob must see. The 3 comes back to
    // Bob as the body's duration.
    alice->sendMessage(ImMessage::create("bob", {ImMessageBody::voice(file("v.amr", "#!AMR..."), "audio", 3)}), progress);
    runUntilIdle();
    EXPECT_EQ(progress->values, (std::vector<float>{1.0f}));
    ASSERT_EQ(bob.delegate->received.size(), 1u);
    auto f = bob.delegate->received[0]->bodies()[0]->fields();
    EXPECT_EQ(f.duration, 3);
    EXPECT_EQ(f.fileLength, 8);
    // Unlike an image's full file, a voice body is downloaded without any request from the user.
    EXPECT_EQ(f.attachmentState, ImAttachmentState::Succeeded);
    EXPECT_EQ(contents(f.localPath), "#!AMR...");
}

TEST_F(ImAttachments, EncryptedVideoUploadsFileAndThumbnailSealed) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    auto body = ImMessageBody::video(file("clip.mp4", "MP4DATA"), "video.mp4", 9, {320, 240});
    // update passes a mutable Fields to the lambda. Here it sets a locally made thumbnail for the
    // video.
    body->update([&](ImMessageBody::Fields& f) { f.thumbnailLocalPath = file("clip.jpg", "THUMB"); });
    auto m = ImMessage::create("bob", {body});
    // Requiring encryption makes both the video and its thumbnail go to the store sealed.
    m->setRequireEncryption(true);
    alice->sendMessage(m);
    runUntilIdle();
    // Two stored files: with encryption the thumbnail is uploaded on its own, unlike the plain
    // image above.
    ASSERT_EQ(fileStore->files().size(), 2u);
    for (const auto& [uuid, stored] : fileStore->files()) {
        // Neither plaintext may appear anywhere inside either stored blob, since find returns npos
        // when it is absent.
        EXPECT_EQ(stored.bytes.toString().find("MP4DATA"), std::string::npos) << "uploaded sealed";
        EXPECT_EQ(stored.bytes.toString().find("THUMB"), std::string::npos);
    }
    ASSERT_EQ(bob.delegate->received.size(), 1u);
    auto got = bob.delegate->received[0];
    // Separate remote paths show the two uploads. The thumbnail arrives already downloaded and
    // opened as "THUMB".
    EXPECT_TRUE(got->bodies()[0]->thumbnailRemotePath() != got->bodies()[0]->remotePath());
    EXPECT_EQ(contents(got->bodies()[0]->thumbnailLocalPath()), "THUMB");
    bool fetched = false;
    bob->fetchMessage(got, {}, [&](const std::shared_ptr<ImMessage>&, const std::optional<ImError>& e) { fetched = !e; });
    runUntilIdle();
    EXPECT_TRUE(fetched);
    // The full video is fetched only on request and comes back as the original bytes.
    EXPECT_EQ(contents(got->bodies()[0]->localPath()), "MP4DATA");
}

// The URLs a peer's message can name, and whether each is one of the file
// store's own attachments (the store is http://files.im.test, the app key
// "parle#client").
namespace {
// One URL a peer's message might name, and whether the client must treat it as the store's own
// attachment. Both tests below walk the same table.
struct AttachmentUrlCase {
    const char* url;
    bool ofTheStore;
};
// Only the first two entries belong to the store. The second shows that scheme and host match
// regardless of case and that an explicit port 80 is accepted. Each other entry changes one thing:
// another host, a loopback address, a look-alike host with a suffix, port 8080, https, a path
// outside the folder, the folder itself, raw or percent-encoded dot segments, a nested segment, a
// query string, another app segment, or a longer folder name.
const AttachmentUrlCase kAttachmentUrls[] = {
    {"http://files.im.test/parle/client/chatfiles/f0001-0000-4000-8000-000000007919", true},
    {"HTTP://FILES.IM.TEST:80/parle/client/chatfiles/u1.amr", true},
    {"http://elsewhere.example/p.jpg", false},
    {"http://127.0.0.2/lan-probe", false},
    {"http://files.im.test.evil.example/parle/client/chatfiles/u1", false},
    {"http://files.im.test:8080/parle/client/chatfiles/u1", false},
    {"https://files.im.test/parle/client/chatfiles/u1", false},
    {"http://files.im.test/private/admin", false},
    {"http://files.im.test/parle/client/chatfiles", false},
    {"http://files.im.test/parle/client/chatfiles/", false},
    {"http://files.im.test/parle/client/chatfiles/../../../private/admin", false},
    {"http://files.im.test/parle/client/chatfiles/%2e%2e/admin", false},
    {"http://files.im.test/parle/client/chatfiles/a/b", false},
    {"http://files.im.test/parle/client/chatfiles/u1?next=/private", false},
    {"http://files.im.test/parle/other/chatfiles/u1", false},
    {"http://files.im.test/parle/client/chatfilesX/u1", false},
};
}  // namespace

TEST_F(ImAttachments, OnlyOneFileInsideTheStoresAttachmentFolderIsTheStores) {
    Client carol = signedIn("carol");
    // Streaming the URL into the failure message names the failing case.
    for (const auto& c : kAttachmentUrls) EXPECT_EQ(carol->isFileStoreAttachment(c.url), c.ofTheStore) << c.url;
}

// A peer's picture or voice message pointing anywhere: nothing is fetched
// without the user asking, and the user's token and the file's secret go to
// the store's attachments alone.
TEST_F(ImAttachments, AnAttachmentElsewhereIsFetchedOnlyOnRequestAndNeverWithTheToken) {
    Client carol = signedIn("carol");
    int n = 0;
    for (const auto& c : kAttachmentUrls) {
        // Only URLs outside the store's attachments are exercised here.
        if (c.ofTheStore) continue;
        SCOPED_TRACE(c.url);
        // Makes the loopback store answer for this URL, so a fetch can succeed wherever the client
        // is allowed to make one.
        fileStore->putForeign(c.url, fnd::Data::fromString("FOREIGN"));
        // One id per URL, then suffixed with the body type, for example "f1img" and "f1audio".
        // Each stanza therefore has its own id and none is taken as a copy.
        const std::string id = "f" + std::to_string(++n);
        for (const char* type : {"img", "audio"}) {
            // The payload is built by plain concatenation. None of the table's URLs holds a quote
            // or backslash, so the JSON stays valid.
            const std::string payload = std::string(R"({"from":"alice","to":"carol","bodies":[{"type":")") + type +
                                        R"(","url":")" + c.url + R"(","secret":"s","filename":"x"}]})";
            const auto before = fileStore->requests().size();
            const auto received = carol.delegate->received.size();
            // Delivers the stanza to Carol as though the service relayed it from Alice's phone.
            service->inject("carol", "<message type='chat' from='parle#client_alice@im.test/phone' id='" + id + type +
                                         "'><body>" + ImStanza::escape(payload, false) + "</body></message>");
            runUntilIdle();
            ASSERT_EQ(carol.delegate->received.size(), received + 1) << type;
            // The request count must not move. Neither the image thumbnail nor the voice file may
            // be fetched before the user acts.
            EXPECT_EQ(fileStore->requests().size(), before) << type << ": fetched with no action of the user's";

            // The user opens it: fetched, without the token or the secret.
            auto got = carol.delegate->received.back();
            // A sentinel error the callback has to overwrite. It starts as a failure so that a
            // callback which never runs cannot pass as a success.
            std::optional<ImError> error{ImError(ImErrorCode::FileDownloadFailed, "not called")};
            carol->fetchMessage(got, {}, [&](const std::shared_ptr<ImMessage>&, const std::optional<ImError>& e) { error = e; });
            runUntilIdle();
            // Exactly one new request, the explicit fetch.
            ASSERT_EQ(fileStore->requests().size(), before + 1) << type;
            const auto& asked = fileStore->requests().back();
            EXPECT_EQ(asked.url, c.url);
            EXPECT_EQ(header(asked, "Authorization"), "(none)") << type;
            EXPECT_EQ(header(asked, "share-secret"), "(none)") << type;
            // Other hosts serve the file; the store's own paths outside its
            // attachments want the token, which they are not given.
            const bool storesOrigin = std::string(c.url).rfind(std::string(kFileStore) + "/", 0) == 0;
            EXPECT_EQ(error.has_value(), storesOrigin) << type;
            if (!storesOrigin) {
                EXPECT_EQ(contents(got->bodies()[0]->localPath()), "FOREIGN") << type;
            }
        }
    }
}

// Nothing the store holds is larger than it accepts: a larger upload is
// refused, and a larger download stops and leaves nothing behind.
TEST_F(ImAttachments, AttachmentsAreNoLargerThanTheStoreAccepts) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    struct Case {
        std::uint64_t size;
        bool accepted;
    };
    // The boundary pair: exactly the limit is accepted, and one byte more is refused. The trace
    // shows the size that failed.
    for (const Case& c : {Case{kMaxAttachmentBytes, true}, Case{kMaxAttachmentBytes + 1, false}}) {
        SCOPED_TRACE(c.size);
        const auto sent = alice.delegate->sent.size();
        alice->sendMessage(ImMessage::create(
            "bob", {ImMessageBody::voice(file("v.amr", std::string(c.size, 'a')), "v.amr", 3)}));
        runUntilIdle();
        ASSERT_EQ(alice.delegate->sent.size(), sent + 1);
        // An empty optional means success, so its negation equals the case's accepted flag.
        EXPECT_EQ(!alice.delegate->sendErrors.back(), c.accepted);
    }
    // Only the accepted voice reached Bob. As a voice it was downloaded automatically and at full
    // size.
    ASSERT_EQ(bob.delegate->received.size(), 1u);
    EXPECT_EQ(fnd::files::size(bob.delegate->received[0]->bodies()[0]->localPath()), kMaxAttachmentBytes)
        << "the largest file the store takes comes down whole";

    // A file the store holds that is larger than it should be (put there by
    // some other way): the automatic voice download stops at the limit.
    auto kept = fileStore->keep(fnd::Data::fromString(std::string(kMaxAttachmentBytes + 1, 'b')), "big.amr");
    const std::string payload = R"({"from":"alice","to":"bob","bodies":[{"type":"audio","url":")" + kept.url +
                                R"(","secret":")" + kept.secret + R"(","filename":"big.amr","length":3}]})";
    service->inject("bob", "<message type='chat' from='parle#client_alice@im.test/phone' id='big1'><body>" +
                               ImStanza::escape(payload, false) + "</body></message>");
    runUntilIdle();
    ASSERT_EQ(bob.delegate->received.size(), 2u);
    auto big = bob.delegate->received[1];
    // The URL is one of the store's attachments, so the voice is requested at once, without any
    // action by the user.
    EXPECT_EQ(fileStore->requests().back().url, kept.url) << "an attachment of the store is fetched at once";
    EXPECT_EQ(big->bodies()[0]->attachmentDownloadStatus(), ImAttachmentState::Failed);
    EXPECT_TRUE(big->bodies()[0]->localPath().empty());
    ASSERT_FALSE(bob.delegate->attachmentChanges.empty());
    // The failed download is reported as an attachment change that carries an error.
    EXPECT_TRUE(bob.delegate->attachmentChanges.back().second);
    const std::string folder = fnd::paths::join(fnd::paths::library(), "ImAttachments");
    std::uint64_t onDisk = 0;
    // Adds up the size of every entry in the attachments folder. The earlier voice accounts for
    // exactly kMaxAttachmentBytes, so any leftover piece of the refused download would push the
    // sum above that.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) onDisk += entry.file_size();
    EXPECT_EQ(onDisk, kMaxAttachmentBytes) << "only the whole file of before; nothing of the refused one";
}

TEST_F(ImAttachments, DownloadedFilesGetNamesOfTheirOwn) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    // The display name is a path-traversal string. The receiving client must choose its own local
    // name instead.
    alice->sendMessage(ImMessage::create("bob", {ImMessageBody::file(file("x.pdf", "PDF"), "../../../../etc/passwd")}));
    runUntilIdle();
    ASSERT_EQ(bob.delegate->received.size(), 1u);
    auto got = bob.delegate->received[0];
    bob->fetchMessage(got);
    runUntilIdle();
    std::string path = got->bodies()[0]->localPath();
    EXPECT_EQ(contents(path), "PDF");
    // The trailing slash makes this check the folder itself, not a sibling folder whose name
    // merely starts the same.
    EXPECT_EQ(path.rfind(fnd::paths::join(fnd::paths::library(), "ImAttachments") + "/", 0), 0u) << path;
    // No ".." anywhere, so the sender's name did not reach the local path.
    EXPECT_EQ(path.find(".."), std::string::npos) << path;
}

TEST_F(ImAttachments, FailedUploadsAndDownloadsAreReported) {
    Client alice = signedIn("alice");
    // Makes the store answer the next upload with HTTP status 500.
    fileStore->failNextUpload(500);
    auto m = alice->sendMessage(ImMessage::create("bob", {ImMessageBody::file(file("y.txt", "Y"), "y.txt")}));
    runUntilIdle();
    ASSERT_EQ(alice.delegate->sent.size(), 1u);
    ASSERT_TRUE(alice.delegate->sendErrors[0]);
    EXPECT_EQ(alice.delegate->sendErrors[0]->code, 1040);
    EXPECT_EQ(m->deliveryState(), ImDeliveryState::Failed);
    // Counts the stanzas Alice got through the service. Zero means the message never went out once
    // its file failed.
    EXPECT_EQ(messagesSentBy("alice"), 0u) << "no stanza without its file";

    // A hand-built received image whose full file and thumbnail both point at a URL the store does
    // not hold.
    ImMessageBody::Fields f;
    f.type = ImMessageBodyType::Image;
    f.remotePath = "http://files.im.test/parle/client/chatfiles/missing";
    f.thumbnailRemotePath = f.remotePath;
    auto received = std::make_shared<ImMessage>(imtest::receivedRecord("r1", "bob", "alice"),
                                                ImMessage::Bodies{std::make_shared<ImMessageBody>(f)});
    std::optional<ImError> error;
    // An explicit thumbnail fetch. It must fail, mark the thumbnail as Failed and report the
    // change with an error.
    alice->fetchMessageThumbnail(received, {}, [&](const std::shared_ptr<ImMessage>&, const std::optional<ImError>& e) { error = e; });
    runUntilIdle();
    EXPECT_TRUE(error);
    EXPECT_EQ(received->bodies()[0]->thumbnailDownloadStatus(), ImAttachmentState::Failed);
    ASSERT_FALSE(alice.delegate->attachmentChanges.empty());
    EXPECT_TRUE(alice.delegate->attachmentChanges.back().second);
}

// A download the disk cannot take is reported failed, leaves no file behind,
// no path on the message and no row that reads as downloading or done, and
// succeeds when fetched again: whether the disk is full as it starts, or
// fills once the file has arrived, before the store notes it.
TEST_F(ImAttachments, ADownloadTheDiskCannotTakeIsReportedFailed) {
    // Two passes: the disk fails before the fetch begins, or the fetch starts first and the disk
    // fails partway through.
    for (bool fullAtTheStart : {true, false}) {
        SCOPED_TRACE(fullAtTheStart ? "full as it starts" : "full once the file arrived");
        Client alice = signedIn("alice");
        Client bob = signedIn("bob");
        alice->sendMessage(ImMessage::create("bob", {ImMessageBody::file(file("z.pdf", "PDF-BYTES"), "z.pdf")}));
        runUntilIdle();
        ASSERT_EQ(bob.delegate->received.size(), 1u);
        auto got = bob.delegate->received[0];
        // The count of downloaded files before the fetch, to prove nothing is left behind
        // afterwards.
        const std::size_t before = imtest::downloadedFiles().size();
        // Cleared, so the one change expected below belongs to this download.
        bob.delegate->attachmentChanges.clear();

        std::optional<ImError> error;
        // Reused for the failing fetch and for the retry. It captures error by reference, so each
        // call overwrites it.
        auto fetch = [&] {
            bob->fetchMessage(got, {}, [&](const std::shared_ptr<ImMessage>&, const std::optional<ImError>& e) { error = e; });
        };
        // Read inside the block, because the disk object's lifetime ends with that block.
        bool active;
        if (!fullAtTheStart) fetch();  // the transfer writes its file at once
        {
            // The disk stays failing while this object lives. The block ends before the retry,
            // which is why the retry can succeed.
            imtest::FailingDisk disk;
            active = disk.active();
            if (fullAtTheStart) fetch();
            runUntilIdle();
        }
        // If the failing disk never became active, the checks below would prove nothing.
        ASSERT_TRUE(active);
        ASSERT_TRUE(error) << "not reported fetched";
        EXPECT_EQ(error->code, static_cast<long>(ImErrorCode::FileDownloadFailed));
        EXPECT_EQ(got->bodies()[0]->attachmentDownloadStatus(), ImAttachmentState::Failed);
        EXPECT_TRUE(got->bodies()[0]->localPath().empty());
        ASSERT_EQ(bob.delegate->attachmentChanges.size(), 1u);
        EXPECT_TRUE(bob.delegate->attachmentChanges[0].second);
        EXPECT_EQ(imtest::downloadedFiles().size(), before) << "nothing left of the download";
        // Reads the stored row rather than the in-memory message, so the persisted state is
        // checked as well.
        auto row = bob->conversationForChatter("alice", ImConversationType::Chat)->loadNumbersOfMessages(1, 1LL << 50);
        ASSERT_EQ(row.size(), 1u);
        // NotStarted or Failed are both acceptable. Only Downloading or Succeeded would describe a
        // download that did not happen.
        EXPECT_NE(row[0]->bodies()[0]->attachmentDownloadStatus(), ImAttachmentState::Downloading);
        EXPECT_NE(row[0]->bodies()[0]->attachmentDownloadStatus(), ImAttachmentState::Succeeded);

        // Back to the sentinel, so the retry's callback must clear it.
        error = ImError(-1);
        fetch();
        runUntilIdle();
        EXPECT_FALSE(error);
        EXPECT_EQ(got->bodies()[0]->attachmentDownloadStatus(), ImAttachmentState::Succeeded);
        EXPECT_EQ(contents(got->bodies()[0]->localPath()), "PDF-BYTES");
        row = bob->conversationForChatter("alice", ImConversationType::Chat)->loadNumbersOfMessages(1, 1LL << 50);
        ASSERT_EQ(row.size(), 1u);
        // After the retry, the persisted row reads as Succeeded too.
        EXPECT_EQ(row[0]->bodies()[0]->attachmentDownloadStatus(), ImAttachmentState::Succeeded);
    }
}

// The uploads' addresses are stored with the message before it goes out: a
// store that cannot take them fails the message, and nothing is sent.
TEST_F(ImAttachments, AMessageWhoseUploadsCannotBeStoredFailsUnsent) {
    // The disk fails as the upload ends, after the message was filed.
    struct DiskFailsAtUpload : ImProgressDelegate {
        // Empty until the first progress report, which per the test's comment comes as the upload
        // ends. Once emplaced it keeps the disk failing until it is reset.
        std::optional<imtest::FailingDisk> disk;
        void setProgress(float, const ImMessagePtr&, const std::shared_ptr<ImMessageBody>&) override {
            // Only the first report arms the disk, and any later reports leave it as it is.
            if (!disk) disk.emplace();
        }
    };
    auto progress = std::make_shared<DiskFailsAtUpload>();
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    auto m = alice->sendMessage(ImMessage::create("bob", {ImMessageBody::file(file("w.pdf", "W"), "w.pdf")}), progress);
    runUntilIdle();
    ASSERT_TRUE(progress->disk);
    const bool active = progress->disk->active();
    // Released before the resend, so the disk works again and the resend can store the addresses.
    progress->disk.reset();
    ASSERT_TRUE(active);
    // The file reached the store even though the message failed afterwards.
    ASSERT_EQ(fileStore->files().size(), 1u) << "the upload itself went through";
    ASSERT_EQ(alice.delegate->sent.size(), 1u);
    ASSERT_TRUE(alice.delegate->sendErrors[0]) << "not reported sent";
    EXPECT_EQ(alice.delegate->sendErrors[0]->code, static_cast<long>(ImErrorCode::DatabaseFailed));
    EXPECT_EQ(m->deliveryState(), ImDeliveryState::Failed);
    // No stanza left Alice, so Bob received nothing.
    EXPECT_EQ(messagesSentBy("alice"), 0u) << "nothing the store lacks goes out";
    EXPECT_TRUE(bob.delegate->received.empty());

    // With the disk working again, resending stores the message and delivers it. The stored row
    // keeps the remote path recorded on m.
    alice->resendMessage(m);
    runUntilIdle();
    ASSERT_EQ(alice.delegate->sent.size(), 2u);
    EXPECT_FALSE(alice.delegate->sendErrors[1]);
    EXPECT_EQ(bob.delegate->received.size(), 1u);
    auto stored = alice->conversationForChatter("bob", ImConversationType::Chat)->latestMessage();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->bodies()[0]->remotePath(), m->bodies()[0]->remotePath());
    EXPECT_EQ(stored->deliveryState(), ImDeliveryState::Delivered);
}

// A file store whose IM service is an XMPP server elsewhere knows the bearers
// only from the tokens handed to it; a store with a loopback service of its
// own still takes the tokens that service issued, and the accepted ones too.
TEST_F(ImAttachments, TheStoreTakesOnlyTokensItKnows) {
    // The token the loopback service issued, as the session tells it.
    Client alice = makeClient();
    std::string issued, signedInUser;
    // Captures the user name and the token the loopback service issued. Signing in as "Alice" is
    // expected to report "alice".
    alice->setSignInObserver([&](const std::string& user, const std::string& token) {
        signedInUser = user;
        issued = token;
    });
    alice->loginWithUsername("Alice", "alice-pw", {});
    runUntilIdle();
    EXPECT_EQ(signedInUser, "alice");
    ASSERT_FALSE(issued.empty());
    // A store with no service of its own, which knows only the tokens passed to acceptToken.
    auto alone = std::make_shared<sandbox::ImLoopbackFileStore>(nullptr, kFileStore, imtest::kAppKey);
    alone->acceptToken("xmpp-token", "alice");
    // The shared store takes the same extra token, to show an accepted token works beside the
    // service's own tokens.
    fileStore->acceptToken("xmpp-token", "alice");
    struct Case {
        std::shared_ptr<sandbox::ImLoopbackFileStore> store;
        const char* name;
        std::string authorization;
        long status;
    };
    // The lone store refuses the service-issued token, because it was never told of it. The shared
    // store accepts both tokens. Every malformed header is refused.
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
        // An empty authorization omits the header entirely, which is the no-token case. "Bearer "
        // still sends the word with nothing after it.
        if (!c.authorization.empty()) upload.headers = {{"Authorization", c.authorization}};
        upload.body = fnd::Data::fromString("BYTES");
        upload.fileName = "a.txt";
        long status = 0;
        // Calls the store directly, with no client involved. A missing response becomes status -1,
        // which matches none of the expected values.
        c.store->perform(upload, {}, [&](std::optional<ImHttpResponse> r, std::optional<fnd::Error>) {
            status = r ? r->status : -1;
        });
        runUntilIdle();
        EXPECT_EQ(status, c.status);
    }
}
