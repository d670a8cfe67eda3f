// Attachments over real HTTP: the app's transport on the HTTP client against a
// file store on loopback, with the upload as a multipart form; what a peer's
// URL can make the app fetch.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "im/ImHttpAttachmentTransport.h"
#include "im/support/ImTestSupport.h"
#include "net/HttpClient.h"
#include "support/LoopbackHttpServer.h"

using namespace im;
using imtest::Client;

namespace {

// Fixture with a loopback file store: it takes multipart uploads behind a bearer token and serves
// the one stored file as u1 behind the share-secret header. Clients built with httpClient send
// their attachments there through the shared HTTP transport.
class ImHttpAttachments : public imtest::ImTest {
protected:
    void SetUp() override {
        imtest::ImTest::SetUp();
        transport = makeHttpAttachmentTransport();
        ASSERT_TRUE(transport);
        // Runs on the server's thread, so it holds the lock. Any Authorization that does not start
        // with "Bearer " or has nothing after those 7 characters gets 401. Otherwise the token is
        // recorded, a request with no "file" part gets 400, and the part's content is kept as the
        // stored file.
        server.Post("/parle/client/chatfiles", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> g(lock);
            std::string auth = req.get_header_value("Authorization");
            if (auth.rfind("Bearer ", 0) != 0 || auth.size() <= 7) {
                res.status = 401;
                return;
            }
            tokensSeen.push_back(auth.substr(7));
            if (!req.has_file("file")) {
                res.status = 400;
                return;
            }
            stored = req.get_file_value("file").content;
            // The answer names uuid u1 and secret sec under the store's uri; the first test
            // expects the sender's body to end up with base + "/parle/client/chatfiles/u1" and
            // "sec" from it.
            res.set_content(R"({"uri":")" + base + R"(/parle/client/chatfiles","entities":[{"uuid":"u1","share-secret":"sec"}]})",
                            "application/json");
        });
        // Every request is logged as "secret|thumbnail", including refused ones. A thumbnail
        // request gets "small:" before the stored bytes so a test can tell the two fetches apart.
        server.Get("/parle/client/chatfiles/u1", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> g(lock);
            downloads.push_back(req.get_header_value("share-secret") + "|" + req.get_header_value("thumbnail"));
            if (req.get_header_value("share-secret") != "sec") {
                res.status = 401;
                return;
            }
            res.set_content(req.get_header_value("thumbnail") == "true" ? "small:" + stored : stored,
                            "application/octet-stream");
        });
        ASSERT_TRUE(store.start());
        // The origin is only known once the server is bound; the handlers read base when a request
        // comes in, so setting it after they are registered is enough.
        base = store.origin();
    }
    void TearDown() override {
        // The store stops first, so requests still in flight end before the HTTP client is
        // expected to have no work left.
        store.stop();
        EXPECT_TRUE(net::HttpClient::waitForIdle());
    }

    // Copies the signed-in client's options, points them at the transport and the store, and sets
    // them back.
    Client httpClient(const std::string& user) {
        Client c = signedIn(user);
        auto o = c->options();
        o.attachmentTransport = transport;
        o.fileStoreBaseURL = base;
        c->setOptions(o);
        return c;
    }

    // Pumps the loopback service and the HTTP worker's results until `done`.
    bool settle(const std::function<bool()>& done) {
        // Up to 100 rounds: each runs the loopback service, then waits up to 2 seconds for HTTP
        // results. The last runUntilIdle delivers what the final HTTP result queued.
        for (int i = 0; i < 100 && !done(); ++i) {
            runUntilIdle();
            if (done()) break;
            net::HttpClient::runUntil(done, 2.0);
        }
        runUntilIdle();
        return done();
    }

    std::shared_ptr<ImAttachmentTransport> transport;
    dravo::test::LoopbackHttpServer store;
    httplib::Server& server = store.server;
    std::string base;
    // Guards stored, tokensSeen and downloads, which the server's threads write and the tests
    // read.
    std::mutex lock;
    std::string stored;
    std::vector<std::string> tokensSeen, downloads;
};

}  // namespace

TEST_F(ImHttpAttachments, UploadsAndDownloadsThroughTheHttpClient) {
    Client alice = httpClient("alice");
    Client bob = httpClient("bob");
    auto body = ImMessageBody::image(fnd::Data::fromString("PICTURE"), {640, 480}, "image.jpg");
    alice->sendMessage(ImMessage::create("bob", {body}));
    // The upload has to finish before the message counts as sent, so waiting for sent also waits
    // for the store.
    ASSERT_TRUE(settle([&] { return !alice.delegate->sent.empty(); }));
    EXPECT_FALSE(alice.delegate->sendErrors[0]);
    {
        std::lock_guard<std::mutex> g(lock);
        EXPECT_EQ(stored, "PICTURE");
        ASSERT_EQ(tokensSeen.size(), 1u);
        // The store saw exactly one token, and the service knows it as a signed-in user's.
        EXPECT_TRUE(service->tokenOwner(tokensSeen[0])) << "the signed-in token";
    }
    EXPECT_EQ(body->remotePath(), base + "/parle/client/chatfiles/u1");
    EXPECT_EQ(body->secret(), "sec");

    // Bob's client fetches the thumbnail by itself; the change's second member being false means
    // no error.
    ASSERT_TRUE(settle([&] { return !bob.delegate->attachmentChanges.empty(); }));
    auto got = bob.delegate->received.at(0);
    EXPECT_FALSE(bob.delegate->attachmentChanges[0].second);
    auto thumb = fnd::files::read(got->bodies()[0]->thumbnailLocalPath());
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->toString(), "small:PICTURE");

    bool done = false;
    bob->fetchMessage(got, {}, [&](const std::shared_ptr<ImMessage>&, const std::optional<ImError>& e) {
        EXPECT_FALSE(e);
        done = true;
    });
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_EQ(fnd::files::read(got->bodies()[0]->localPath())->toString(), "PICTURE");
    std::lock_guard<std::mutex> g(lock);
    // The automatic thumbnail fetch comes first ("sec|true"), then the user's fetch of the full
    // file, sent with an empty thumbnail header ("sec|").
    EXPECT_EQ(downloads, (std::vector<std::string>{"sec|true", "sec|"}));
}

// Over real HTTP, what a peer's message made the app do with no action of the
// user's: probe another loopback host (a stand-in for the local network), and
// pull an endless "voice message" into memory and onto the disk.
TEST_F(ImHttpAttachments, APeersUrlIsNotFetchedUnaskedAndAnEndlessAnswerStopsAtTheLimit) {
    dravo::test::LoopbackHttpServer lan;
    std::atomic<int> probes{0};
    lan.server.Get("/lan-probe", [&](const httplib::Request&, httplib::Response& res) {
        ++probes;
        res.set_content("router admin page", "text/html");
    });
    ASSERT_TRUE(lan.start("127.0.0.2"));

    // The store's own folder answers with bytes far past what it accepts.
    std::atomic<long long> served{0};
    // 256 << 20 is 256 MiB, far past what an attachment may be.
    constexpr long long kEndless = 256LL << 20;
    server.Get("/parle/client/chatfiles/endless", [&](const httplib::Request&, httplib::Response& res) {
        // Sends 64 KiB chunks until kEndless is reached or a write fails because the client hung
        // up; served counts only chunks that were written.
        res.set_chunked_content_provider("application/octet-stream", [&](size_t, httplib::DataSink& sink) {
            static const std::string chunk(64 * 1024, 'v');
            if (served >= kEndless || !sink.write(chunk.data(), chunk.size())) return false;
            served += static_cast<long long>(chunk.size());
            return true;
        });
    });

    Client bob = httpClient("bob");
    const std::string probe = lan.origin() + "/lan-probe";
    struct Case {
        const char* id;
        const char* type;
        std::string url;
    };
    // An image and a voice message pointing at the other host, and a voice message pointing into
    // the store's own folder at the endless answer.
    const Case cases[] = {{"p1", "img", probe}, {"p2", "audio", probe}, {"e1", "audio", base + "/parle/client/chatfiles/endless"}};
    for (const auto& c : cases) {
        // The payload JSON is built by hand, then escaped as XML text and injected as a chat
        // message from alice.
        const std::string payload = std::string(R"({"from":"alice","to":"bob","bodies":[{"type":")") + c.type +
                                    R"(","url":")" + c.url + R"(","filename":"v.amr","length":3}]})";
        service->inject("bob", std::string("<message type='chat' from='parle#client_alice@im.test/phone' id='") + c.id +
                                   "'><body>" + ImStanza::escape(payload, false) + "</body></message>");
    }
    // Waits for all three messages and for at least one attachment change, which comes from the
    // endless download ending.
    ASSERT_TRUE(settle([&] { return bob.delegate->received.size() == 3 && !bob.delegate->attachmentChanges.empty(); }));
    EXPECT_EQ(probes.load(), 0) << "another host was fetched with no action of the user's";

    auto endless = bob.delegate->received[2];
    EXPECT_EQ(endless->bodies()[0]->attachmentDownloadStatus(), ImAttachmentState::Failed);
    EXPECT_TRUE(bob.delegate->attachmentChanges.back().second);
    // The bound is twice the limit plus 8 MiB, which leaves room for what is buffered before the
    // client stops reading.
    EXPECT_LT(served.load(), 2 * static_cast<long long>(kMaxAttachmentBytes) + (8 << 20))
        << "the transfer went on past the limit";
    // An empty folder name stands for the temporary directory; neither it nor the attachments
    // folder may keep a regular file from the failed download.
    for (const char* folder : {"ImAttachments", ""}) {
        const std::string dir = folder[0] ? fnd::paths::join(fnd::paths::library(), folder) : fnd::paths::tmp();
        if (!fnd::files::exists(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            EXPECT_FALSE(entry.is_regular_file()) << "left behind: " << entry.path();
    }

    // The user taps the probe's voice message: that may open it.
    bool done = false;
    // The user asks for the probe's voice message, so the other host is fetched exactly once and
    // its answer is saved as the file.
    bob->fetchMessage(bob.delegate->received[1], {}, [&](const std::shared_ptr<ImMessage>&, const std::optional<ImError>& e) {
        EXPECT_FALSE(e);
        done = true;
    });
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_EQ(probes.load(), 1);
    EXPECT_EQ(fnd::files::read(bob.delegate->received[1]->bodies()[0]->localPath())->toString(), "router admin page");
}

// The store's own folder answers a download with a redirect to another host.
// Followed, it would take the token and the file's secret there (curl passes a
// request's headers on). Neither may leave, and the download fails, whether
// the app fetched it by itself or the user asked.
TEST_F(ImHttpAttachments, ARedirectFromTheStoreTakesNoCredentialsElsewhereAndFailsTheDownload) {
    dravo::test::LoopbackHttpServer elsewhere;
    std::mutex seenLock;
    std::vector<std::string> seen;  // every header the other host got
    int arrivals = 0;
    // Answers any path, and records every header that arrives, so anything a followed redirect
    // carried would show up here.
    elsewhere.server.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> g(seenLock);
        ++arrivals;
        for (const auto& [name, value] : req.headers) seen.push_back(name + ": " + value);
        res.set_content("the other host's bytes", "application/octet-stream");
    });
    ASSERT_TRUE(elsewhere.start("127.0.0.2"));
    const std::string target = elsewhere.origin() + "/collect";
    // The store answers this path with a redirect to the other host.
    server.Get("/parle/client/chatfiles/moved", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(target);
    });

    Client bob = httpClient("bob");
    // A value that appears nowhere else, so a search of the recorded headers for it cannot match
    // by chance.
    const std::string secret = "sec-0d41be";
    const std::string url = base + "/parle/client/chatfiles/moved";
    // A picture's thumbnail and a voice message are fetched with no action of the user's.
    for (const char* type : {"img", "audio"}) {
        const std::string payload = std::string(R"({"from":"alice","to":"bob","bodies":[{"type":")") + type +
                                    R"(","url":")" + url + R"(","secret":")" + secret +
                                    R"(","filename":"f","length":3}]})";
        service->inject("bob", std::string("<message type='chat' from='parle#client_alice@im.test/phone' id='r-") +
                                   type + "'><body>" + ImStanza::escape(payload, false) + "</body></message>");
    }
    // Each of the two automatic fetches reports exactly one change.
    ASSERT_TRUE(settle([&] { return bob.delegate->attachmentChanges.size() == 2; }));
    ASSERT_EQ(bob.delegate->received.size(), 2u);
    auto picture = bob.delegate->received[0];
    auto voice = bob.delegate->received[1];
    EXPECT_EQ(picture->bodies()[0]->thumbnailDownloadStatus(), ImAttachmentState::Failed);
    EXPECT_EQ(voice->bodies()[0]->attachmentDownloadStatus(), ImAttachmentState::Failed);
    for (const auto& change : bob.delegate->attachmentChanges) EXPECT_TRUE(change.second) << "reported as a success";

    // The user opens the picture itself.
    std::optional<ImError> asked;
    bool done = false;
    // The user's fetch of the full picture has to fail as well, with an error given to the
    // callback.
    bob->fetchMessage(picture, {}, [&](const std::shared_ptr<ImMessage>&, const std::optional<ImError>& e) {
        asked = e;
        done = true;
    });
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_TRUE(asked) << "reported as a success";
    EXPECT_EQ(picture->bodies()[0]->attachmentDownloadStatus(), ImAttachmentState::Failed);
    // No local path means nothing from the other host was kept as the picture.
    EXPECT_TRUE(picture->bodies()[0]->localPath().empty());

    std::lock_guard<std::mutex> g(seenLock);
    for (const auto& header : seen) {
        EXPECT_EQ(header.find(secret), std::string::npos) << header;
        // No header there may hold the secret or be an Authorization header.
        EXPECT_NE(header.rfind("Authorization:", 0), 0u) << header;
    }
    // The other host was never reached at all, not even without credentials.
    EXPECT_EQ(arrivals, 0);
    for (const char* folder : {"ImAttachments", ""}) {
        const std::string dir = folder[0] ? fnd::paths::join(fnd::paths::library(), folder) : fnd::paths::tmp();
        if (!fnd::files::exists(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            EXPECT_FALSE(entry.is_regular_file()) << "left behind: " << entry.path();
    }
}
