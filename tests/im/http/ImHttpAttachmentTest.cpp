// Attachments over real HTTP: the app's transport on the HTTP client against a
// file store on loopback, with the upload as a multipart form.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "im/ImHttpAttachmentTransport.h"
#include "im/support/ImTestSupport.h"
#include "net/HttpClient.h"

using namespace im;
using imtest::Client;

namespace {

class ImHttpAttachments : public imtest::ImTest {
protected:
    void SetUp() override {
        imtest::ImTest::SetUp();
        transport = makeHttpAttachmentTransport();
        ASSERT_TRUE(transport);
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
            res.set_content(R"({"uri":")" + base + R"(/parle/client/chatfiles","entities":[{"uuid":"u1","share-secret":"sec"}]})",
                            "application/json");
        });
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
        int port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        base = "http://127.0.0.1:" + std::to_string(port);
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    void TearDown() override {
        server.stop();
        if (thread.joinable()) thread.join();
        EXPECT_TRUE(net::HttpClient::waitForIdle());
    }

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
        for (int i = 0; i < 100 && !done(); ++i) {
            runUntilIdle();
            if (done()) break;
            net::HttpClient::runUntil(done, 2.0);
        }
        runUntilIdle();
        return done();
    }

    std::shared_ptr<ImAttachmentTransport> transport;
    httplib::Server server;
    std::thread thread;
    std::string base;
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
    ASSERT_TRUE(settle([&] { return !alice.delegate->sent.empty(); }));
    EXPECT_FALSE(alice.delegate->sendErrors[0]);
    {
        std::lock_guard<std::mutex> g(lock);
        EXPECT_EQ(stored, "PICTURE");
        ASSERT_EQ(tokensSeen.size(), 1u);
        EXPECT_TRUE(service->tokenOwner(tokensSeen[0])) << "the signed-in token";
    }
    EXPECT_EQ(body->remotePath(), base + "/parle/client/chatfiles/u1");
    EXPECT_EQ(body->secret(), "sec");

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
    EXPECT_EQ(downloads, (std::vector<std::string>{"sec|true", "sec|"}));
}
