/*
 * Drives the HTTP client against the fixture's loopback sandbox server and checks both the wire
 * and the callbacks. The areas are parameter order and encoding, path resolution, status handling,
 * main-queue delivery and transport and cancellation errors. Further tests cover diagnostics that
 * omit secrets, multipart uploads, and downloads with suspend, ranged resume, cancellation, disk
 * and size failures, file naming and redirects. Each test issues requests with Outcome or Result
 * recorders, waits until the client is idle and its completions have run, then compares the
 * server's request log with the recorded callbacks. Held replies let a test act while a transfer
 * is mid-flight.
 */
#include <gmock/gmock.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "im/support/ImTestSupport.h"
#include "platform/net/NetTestSupport.h"
#include "support/LoopbackHttpServer.h"

namespace dravo::test {
namespace {

using net::HttpClient;
using ::testing::HasSubstr;
using ::testing::Not;

class HttpClientTest : public SandboxTest {};

TEST_F(HttpClientTest, SortsParameterNamesAndPercentEncodesValuesOnTheWire) {
    // Given in an order that is not the sorted one, with characters that must be escaped.
    net::Parameters params{{"tok", "a b&c=d+e"}, {"sid", 7}, {"i", "1"}, {"中", "值"}, {"email", "x@y.cn"}};
    // Names sort by bytes, so the ASCII names come first and the UTF-8 name last. Names and values
    // are percent-encoded with a space as %20 rather than '+', and '&', '=', '+' and '@' are
    // escaped so they cannot split or join pairs; the number 7 goes out as "7".
    const std::string expected = "email=x%40y.cn&i=1&sid=7&tok=a%20b%26c%3Dd%2Be&%E4%B8%AD=%E5%80%BC";

    HttpClient client(server.apiBase());
    Outcome get, post;
    // GET carries the parameters in the query; POST sends them form-encoded in the body and keeps
    // the path's own query.
    client.GET("service/pluglist.aspx", params, nullptr, get.success(), get.failure());
    client.POST("service/contractmanage.aspx?type=send&tok=T1", params, nullptr, post.success(), post.failure());
    // If the client does not go idle, the failure message describes each transfer still running.
    ASSERT_TRUE(HttpClient::waitForIdle()) << whereTransfersStand();

    // The expected path shows that apiBase ends at /cgi.
    auto gets = server.requestsTo("/cgi/service/pluglist.aspx");
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].method, "GET");
    EXPECT_EQ(gets[0].query, expected);
    EXPECT_EQ(gets[0].body, "");

    auto posts = server.requestsTo("/cgi/service/contractmanage.aspx");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(posts[0].query, "type=send&tok=T1");  // the path's own query stays as written
    EXPECT_EQ(posts[0].body, expected);
    EXPECT_EQ(posts[0].header("Content-Type").value_or(""), "application/x-www-form-urlencoded");
    // Each request's callbacks ran exactly once.
    EXPECT_EQ(get.calls(), 1);
    EXPECT_EQ(post.calls(), 1);
}

TEST_F(HttpClientTest, ResolvesPathsBelowTheBaseURL) {
    struct Case {
        std::string base;  // relative to the server's origin
        std::string path;
        std::string expectedPath;
    };
    // Unlike plain relative-URL resolution, which would replace the last segment "cgi", a base
    // without a trailing slash keeps it; '..' climbs out of the base, so /cgi with ../web gives
    // /web.
    const Case cases[] = {
        {"/cgi", "service/pluglist.aspx", "/cgi/service/pluglist.aspx"},    // a slash is added to the base
        {"/cgi/", "service/pluglist.aspx", "/cgi/service/pluglist.aspx"},
        {"/cgi", "/test/testwxpay.aspx", "/test/testwxpay.aspx"},           // an absolute path leaves the base
        {"/cgi", "../web/reserveplug.aspx", "/web/reserveplug.aspx"},
        {"", "", ""},  // full URL below
    };
    for (const auto& c : cases) {
        // Cleared each round, so the log holds only this case's request.
        server.clearRequests();
        Outcome o;
        // The empty case uses a client with no base, which takes the full URL as given.
        if (c.base.empty()) {
            HttpClient client;
            client.GET(server.origin() + "/cgi/service/contractlist.aspx", {}, nullptr, o.success(), o.failure());
        } else {
            HttpClient client(server.origin() + c.base);
            client.GET(c.path, {}, nullptr, o.success(), o.failure());
        }
        ASSERT_TRUE(HttpClient::waitForIdle()) << whereTransfersStand();
        auto log = server.requests();
        ASSERT_EQ(log.size(), 1u) << c.base << " + " << c.path;
        EXPECT_EQ(log[0].path, c.expectedPath.empty() ? "/cgi/service/contractlist.aspx" : c.expectedPath)
            << c.base << " + " << c.path;
    }
}

TEST_F(HttpClientTest, StatusesOutside2xxFailWithTheStatusAndBody) {
    struct Case {
        int status;
        std::string body;
        bool succeeds;
    };
    // Every status from 200 to 299 succeeds whatever the body; 300 and above fails, even with a
    // JSON body.
    const Case cases[] = {
        {200, "{\"isError\":0}", true},
        {200, "not json at all", true},  // the client hands bytes on; reading JSON is the caller's
        {204, "", true},
        {299, "x", true},
        {300, "moved?", false},
        {404, "{\"isError\":1}", false},
        {500, "boom", false},
        {503, "", false},
    };
    HttpClient client(server.apiBase());
    for (const auto& c : cases) {
        // Sets this case's reply for the path before its request.
        server.answer("/cgi/service/pluglist.aspx", sandbox::Reply::text(c.body, c.status, "application/json"));
        Outcome o;
        client.GET("service/pluglist.aspx", {}, nullptr, o.success(), o.failure());
        ASSERT_TRUE(HttpClient::waitForIdle()) << whereTransfersStand();
        // Exactly one of success or failure runs, and the response with its status is present
        // either way.
        ASSERT_EQ(o.calls(), 1) << c.status;
        ASSERT_TRUE(o.response) << c.status;
        EXPECT_EQ(o.response->statusCode, c.status);
        if (c.succeeds) {
            EXPECT_EQ(o.successes, 1) << c.status;
            EXPECT_EQ(o.body.toString(), c.body);
        } else {
            ASSERT_EQ(o.failures, 1) << c.status;
            EXPECT_EQ(o.error->domain, net::ResponseErrorDomain);
            // A failure carries the status and the raw body in userInfo, so callers can still read
            // an error payload.
            EXPECT_EQ(o.error->userInfo.at(net::StatusCodeKey).integerValue(), c.status);
            const auto* data = o.error->userInfo.at(net::ResponseDataKey).asData();
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(data->toString(), c.body);
        }
    }
}

TEST_F(HttpClientTest, CompletionsArriveOnTheMainQueueOnlyWhenItIsPumped) {
    // The server keeps this request unanswered until the hold is released.
    auto hold = server.holdNext("/cgi/service/pluglist.aspx");
    HttpClient client(server.apiBase());
    Outcome o;
    client.GET("service/pluglist.aspx", {{"sid", "7"}}, nullptr, o.success(), o.failure());
    // Waits until the request is at the server, so "nothing yet" below is not just a request still
    // on its way.
    ASSERT_TRUE(hold->waitUntilArrived());
    // Pumping now shows nothing is queued while the answer is held.
    runUntilIdle();
    EXPECT_EQ(o.calls(), 0);  // the answer is held: nothing yet
    hold->release();
    // Wait for the worker without pumping: the completion must stay queued.
    while (HttpClient::activeTransfers() > 0) std::this_thread::yield();
    EXPECT_EQ(o.calls(), 0);
    // Only this pump delivers the completion, on the thread doing the pumping.
    runUntilIdle();
    EXPECT_EQ(o.successes, 1);
    EXPECT_TRUE(o.onMainThread);
    EXPECT_EQ(o.thread, std::this_thread::get_id());
}

TEST_F(HttpClientTest, TransportFailuresCarryTheirURLErrorCodes) {
    struct Case {
        std::string url;
        double timeout;
        long code;
    };
    // Four ways to fail with no answer: a refused port, a host containing a space, an unsupported
    // scheme, and a reply that never comes within 0.2 seconds.
    const Case cases[] = {
        {sandbox::ApiServer::refusedOrigin() + "/cgi/service/pluglist.aspx", 30, net::URLErrorCannotConnectToHost},
        {"http://exa mple.com/", 30, net::URLErrorBadURL},
        {"file:///etc/passwd", 30, net::URLErrorUnsupportedURL},
        {server.origin() + "/slow", 0.2, net::URLErrorTimedOut},
    };
    // The lambda runs at once to build a reply whose hold is never released, so only the time-out
    // can end a request for /slow.
    server.answerAlways("/slow", [] {
        sandbox::Reply r = sandbox::Reply::text("late");
        r.hold = std::make_shared<sandbox::Hold>();  // never released before the server stops
        return r;
    }());
    for (const auto& c : cases) {
        // A client without a base, so each case's URL is used whole.
        HttpClient client;
        client.setTimeoutInterval(c.timeout);
        Outcome o;
        client.GET(c.url, {}, nullptr, o.success(), o.failure());
        EXPECT_EQ(o.calls(), 0) << c.url;  // even a bad URL fails later, on the main queue
        ASSERT_TRUE(HttpClient::waitForIdle()) << c.url << "; " << whereTransfersStand();
        ASSERT_EQ(o.failures, 1) << c.url;
        EXPECT_EQ(o.successes, 0);
        EXPECT_EQ(o.error->domain, net::URLErrorDomain) << c.url;
        EXPECT_EQ(o.error->code, c.code) << c.url;
    }
}

TEST_F(HttpClientTest, CancelledRequestFailsOnceWithTheCancellationError) {
    auto hold = server.holdNext("/cgi/service/contractlist.aspx");
    HttpClient client(server.apiBase());
    Outcome o;
    // The task is kept so it can be cancelled while the server holds its answer.
    auto task = client.GET("service/contractlist.aspx", {{"i", "1"}}, nullptr, o.success(), o.failure());
    ASSERT_TRUE(hold->waitUntilArrived());
    task->cancel();
    // The second cancel must change nothing: the failure count below is still exactly one.
    task->cancel();
    // Releasing after the cancel checks that the late answer does not turn into a success.
    hold->release();
    ASSERT_TRUE(HttpClient::waitForIdle()) << whereTransfersStand();
    EXPECT_EQ(o.successes, 0);
    ASSERT_EQ(o.failures, 1);
    EXPECT_EQ(o.error->domain, net::URLErrorDomain);
    EXPECT_EQ(o.error->code, net::URLErrorCancelled);
    // A cancelled task counts as completed, not suspended or running.
    EXPECT_EQ(task->state(), net::Task::State::Completed);
}

TEST_F(HttpClientTest, AWaitInVainCanSayWhereEachTransferStandsButNotItsSecrets) {
    const std::string token = "tok-9d2e41";
    auto hold = server.holdNext("/cgi/service/contractlist.aspx");
    HttpClient client(server.apiBase());
    // The token goes into a header and into the query, and the description must keep it out of
    // both.
    client.setValue(token, "X-Auth-Token");
    Outcome o;
    client.GET("service/contractlist.aspx", {{"tok", token}}, nullptr, o.success(), o.failure());
    ASSERT_TRUE(hold->waitUntilArrived());
    const std::string held = HttpClient::describeTransfers();
    // The held transfer shows as a running request to the server's port, with a curl status field.
    EXPECT_THAT(held, HasSubstr("(request), running"));
    EXPECT_THAT(held, HasSubstr("to port " + std::to_string(server.port())));
    EXPECT_THAT(held, HasSubstr("status 0, 0 bytes received"));  // held before any answer
    EXPECT_THAT(held, HasSubstr("curl: "));
    EXPECT_THAT(held, Not(HasSubstr(token)));
    hold->release();
    ASSERT_TRUE(HttpClient::waitForIdle()) << whereTransfersStand();
    // Once idle, the description reports that no transfer is running.
    EXPECT_EQ(HttpClient::describeTransfers(), "no transfer is running");
}

TEST_F(HttpClientTest, SendsHeadersReadsResponseHeadersAndLogsNoSecret) {
    const std::string token = "tok-5f1c2a9e";
    auto reply = sandbox::Reply::json(fnd::Dictionary{{"ok", 1}});
    reply.headers = {{"X-Reply", "yes"}};
    server.answer("/cgi/service/contractlist.aspx", reply);
    HttpClient client(server.apiBase());
    client.setValue(token, "X-Auth-Token");
    Outcome o;
    client.GET("service/contractlist.aspx", {{"tok", token}}, nullptr, o.success(), o.failure());
    ASSERT_TRUE(HttpClient::waitForIdle()) << whereTransfersStand();
    ASSERT_EQ(o.successes, 1);
    // Header lookup ignores case: the reply set X-Reply.
    EXPECT_EQ(o.response->valueForHTTPHeaderField("x-reply").value_or(""), "yes");
    EXPECT_EQ(o.response->MIMEType(), "application/json");
    auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    // The sandbox's header lookup also ignores case; the token did reach the server.
    EXPECT_EQ(log[0].header("x-auth-token").value_or(""), token);
    // Although the token went out on the wire, nothing the log captured may contain it.
    EXPECT_FALSE(fnd::Log::capturedContains(token));
}

TEST_F(HttpClientTest, MultipartUploadSendsSortedFieldsThenTheFileWithProgress) {
    const std::string bytes = patternBytes(70000);  // holds zero bytes too
    HttpClient client(server.apiBase());
    Outcome o;
    std::vector<net::Progress> progress;
    // Fields are given as b then a, with a non-ASCII value, and one file part; progress reports
    // are collected for the checks below.
    auto task = client.POST("service/upload.aspx", {{"b", "2"}, {"a", "一"}},
                            {{"file", "voice.amr", "audio/amr", fnd::Data::fromString(bytes)}},
                            [&](const net::Progress& p) { progress.push_back(p); }, o.success(), o.failure());
    // If no answer arrives, the message shows how far the upload got.
    ASSERT_TRUE(HttpClient::waitForIdle())
        << "the upload's answer did not arrive: " << progress.size() << " progress reports, the last at "
        << (progress.empty() ? 0 : progress.back().completedUnitCount) << " of " << task->countOfBytesExpectedToSend()
        << " bytes; " << whereTransfersStand();
    ASSERT_EQ(o.calls(), 1);  // 404 from the sandbox: the upload itself is what counts
    auto log = server.requestsTo("/cgi/service/upload.aspx");
    ASSERT_EQ(log.size(), 1u);
    // The two fields come first, sorted by name, and the file comes last at index 2.
    ASSERT_EQ(log[0].parts.size(), 3u);
    EXPECT_EQ(log[0].param("a").value_or(""), "一");
    EXPECT_EQ(log[0].param("b").value_or(""), "2");
    const auto& file = log[0].parts[2];
    EXPECT_EQ(file.name, "file");
    EXPECT_EQ(file.fileName, "voice.amr");
    EXPECT_EQ(file.contentType, "audio/amr");
    expectSameBytes(file.content, bytes);
    ASSERT_FALSE(progress.empty());
    // The last report equals the full request body size. That is more than the file's 70000 bytes,
    // because the fields and the multipart framing are sent too.
    EXPECT_EQ(progress.back().completedUnitCount, task->countOfBytesExpectedToSend());
    EXPECT_GT(progress.back().completedUnitCount, static_cast<long long>(bytes.size()));
}

// ---- downloads ----

class DownloadTest : public SandboxTest {
protected:
    // Records what a download's callbacks saw: calls counts completions and destinationCalls
    // counts requests for a save path.
    struct Result {
        int calls = 0;
        int destinationCalls = 0;
        std::optional<net::HTTPResponse> response;
        std::optional<std::string> path;
        std::optional<fnd::Error> error;
        std::vector<net::Progress> progress;
    };

    // Downloads a plain GET of url, recording into r.
    std::shared_ptr<net::DownloadTask> download(const std::string& url, Result& r) {
        net::Request request;
        request.URL = url;
        return download(std::move(request), r);
    }

    // Saves under the documents directory with the response's suggested name and records every
    // callback in r. The callbacks capture r by reference, so each test keeps r in scope until it
    // has waited for idle.
    std::shared_ptr<net::DownloadTask> download(net::Request request, Result& r) {
        return client.downloadTask(
            request, [&r](const net::Progress& p) { r.progress.push_back(p); },
            [&r](const net::HTTPResponse& response) {
                // Counted so tests can check that failed or cancelled downloads never asked where
                // to save.
                ++r.destinationCalls;
                return fnd::paths::join(fnd::paths::documents(), response.suggestedFilename());
            },
            [&r](const std::optional<net::HTTPResponse>& response, const std::optional<std::string>& path,
                 const std::optional<fnd::Error>& error) {
                ++r.calls;
                r.response = response;
                r.path = path;
                r.error = error;
            });
    }

    // A missing file reads as "<missing>", so a comparison fails with a readable value instead of
    // dereferencing nothing.
    static std::string read(const std::string& path) {
        auto data = fnd::files::read(path);
        return data ? data->toString() : std::string("<missing>");
    }

    // Lists leftover .part files in the temporary directory. The error_code overload makes an
    // unreadable directory yield an empty list instead of throwing.
    static std::vector<std::string> partialFiles() {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(fnd::paths::tmp(), ec))
            if (e.path().extension() == ".part") out.push_back(e.path().string());
        return out;
    }

    // Has no base URL, so every download here takes a full URL.
    HttpClient client;
};

TEST_F(DownloadTest, FetchesNothingBeforeResumeThenSavesUnderTheSuggestedNameWithProgress) {
    const std::string content = patternBytes(300000);
    // Served whole, with no hold point, under a quoted non-ASCII disposition name that contains a
    // space.
    server.serveFile("/files/c1", {content, "application/pdf", "attachment; filename=\"合同 1.pdf\"", 0, nullptr});
    Result r;
    auto task = download(server.origin() + "/files/c1", r);
    ASSERT_TRUE(HttpClient::waitForIdle()) << whereTransfersStand();
    // No request reached the server: a new download task waits for resume.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(task->state(), net::Task::State::Suspended);

    task->resume();
    ASSERT_TRUE(HttpClient::waitForIdle()) << whereTransfersStand();
    ASSERT_EQ(r.calls, 1);
    EXPECT_FALSE(r.error);
    ASSERT_TRUE(r.path);
    EXPECT_EQ(*r.path, fnd::paths::join(fnd::paths::documents(), "合同 1.pdf"));
    expectSameBytes(read(*r.path), content);
    ASSERT_FALSE(r.progress.empty());
    // Progress must never go backwards.
    for (std::size_t i = 1; i < r.progress.size(); ++i)
        EXPECT_GE(r.progress[i].completedUnitCount, r.progress[i - 1].completedUnitCount);
    // The final report has both received and total equal to the 300000 bytes served.
    EXPECT_EQ(r.progress.back().completedUnitCount, static_cast<long long>(content.size()));
    EXPECT_EQ(r.progress.back().totalUnitCount, static_cast<long long>(content.size()));
    // The partial file is gone once the download completes.
    EXPECT_TRUE(partialFiles().empty());
}

TEST_F(DownloadTest, ReplacesAFileAlreadyAtTheDestination) {
    // Opening the same document twice must show what the server has now.
    ASSERT_TRUE(fnd::files::write(fnd::paths::join(fnd::paths::documents(), "contract.docx"), std::string("old copy")));
    // With no disposition, the name comes from the URL's last segment, which is the same name as
    // the old copy.
    server.serveFile("/files/contract.docx", {"new copy", "application/octet-stream", "", 0, nullptr});
    Result r;
    download(server.origin() + "/files/contract.docx", r)->resume();
    ASSERT_TRUE(HttpClient::waitForIdle()) << whereTransfersStand();
    ASSERT_EQ(r.calls, 1);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(read(fnd::paths::join(fnd::paths::documents(), "contract.docx")), "new copy");
}

TEST_F(DownloadTest, SuspendKeepsWhatArrivedAndResumeAsksForTheRestWithARange) {
    // 256 KiB are served, and the server pauses after the first 64 KiB (65536 bytes) until the
    // hold is released.
    const std::string content = patternBytes(256 * 1024);
    const std::size_t holdAt = 64 * 1024;
    auto hold = std::make_shared<sandbox::Hold>();
    server.serveFile("/files/big.bin", {content, "application/octet-stream", "", holdAt, hold});
    Result r;
    auto task = download(server.origin() + "/files/big.bin", r);
    task->resume();
    // runUntil pumps until at least the held prefix has arrived.
    ASSERT_TRUE(HttpClient::runUntil([&] { return task->countOfBytesReceived() >= static_cast<long long>(holdAt); }))
        << whereTransfersStand();
    task->suspend();
    EXPECT_EQ(task->state(), net::Task::State::Suspended);
    ASSERT_TRUE(HttpClient::waitForIdle()) << whereTransfersStand();  // the transfer has stopped before the server goes on
    hold->release();
    // A suspended download has not completed, so its completion has not run.
    EXPECT_EQ(r.calls, 0);  // suspended, not finished

    task->resume();
    ASSERT_TRUE(HttpClient::waitForIdle()) << whereTransfersStand();
    ASSERT_EQ(r.calls, 1);
    ASSERT_FALSE(r.error) << r.error->localizedDescription();
    expectSameBytes(read(*r.path), content);
    // Progress ends at the full 262144 bytes across both requests, not at the 196608 the second
    // request carried.
    EXPECT_EQ(r.progress.back().completedUnitCount, static_cast<long long>(content.size()));

    auto log = server.requestsTo("/files/big.bin");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_FALSE(log[0].header("Range"));
    // The second request asks from the byte after what was kept: bytes=65536-.
    EXPECT_EQ(log[1].header("Range").value_or(""), "bytes=" + std::to_string(holdAt) + "-");
    // Resuming reused and then cleared the partial file; none is left.
    EXPECT_TRUE(partialFiles().empty());
}

TEST_F(DownloadTest, ResumeStartsOverWhenTheServerSendsTheWholeFileAgain) {
    const std::string content = patternBytes(128 * 1024, 3);
    auto hold = std::make_shared<sandbox::Hold>();
    // Holds after 32 KiB of the 128 KiB.
    server.serveFile("/files/doc.bin", {content, "application/octet-stream", "", 32 * 1024, hold});
    Result r;
    auto task = download(server.origin() + "/files/doc.bin", r);
    task->resume();
    ASSERT_TRUE(HttpClient::runUntil([&] { return task->countOfBytesReceived() >= 32 * 1024; })) << whereTransfersStand();
    task->suspend();
    ASSERT_TRUE(HttpClient::waitForIdle()) << whereTransfersStand();
    hold->release();
    // A server that ignores ranges answers 200 with everything.
    server.answer("/files/doc.bin", sandbox::Reply::text(content, 200, "application/octet-stream"));
    task->resume();
    ASSERT_TRUE(HttpClient::waitForIdle()) << whereTransfersStand();
    ASSERT_EQ(r.calls, 1);
    ASSERT_FALSE(r.error);
    // The file must equal content exactly, not the kept 32 KiB followed by the whole body.
    expectSameBytes(read(*r.path), content);
}

TEST_F(DownloadTest, CancelFailsWithTheCancellationErrorAndLeavesNoFile) {
    struct Case {
        const char* name;
        bool started;
    };
    // A task cancelled mid-transfer and one cancelled before any resume must end the same way.
    for (auto c : {Case{"running", true}, Case{"never started", false}}) {
        auto hold = std::make_shared<sandbox::Hold>();
        server.serveFile("/files/c.bin", {patternBytes(200000), "application/octet-stream", "", 50000, hold});
        Result r;
        auto task = download(server.origin() + "/files/c.bin", r);
        if (c.started) {
            task->resume();
            ASSERT_TRUE(HttpClient::runUntil([&] { return task->countOfBytesReceived() >= 50000; }))
                << c.name << "; " << whereTransfersStand();
        }
        task->cancel();
        hold->release();
        ASSERT_TRUE(HttpClient::waitForIdle()) << c.name << "; " << whereTransfersStand();
        task->resume();  // a finished task stays finished
        ASSERT_TRUE(HttpClient::waitForIdle()) << whereTransfersStand();
        // The completion ran once, even after the extra resume.
        ASSERT_EQ(r.calls, 1) << c.name;
        ASSERT_TRUE(r.error) << c.name;
        EXPECT_EQ(r.error->domain, net::URLErrorDomain);
        EXPECT_EQ(r.error->code, net::URLErrorCancelled);
        EXPECT_FALSE(r.path);
        // A cancelled download never asked for a destination.
        EXPECT_EQ(r.destinationCalls, 0);
        // c.bin is the name the destination would have taken from the URL.
        EXPECT_FALSE(fnd::files::exists(fnd::paths::join(fnd::paths::documents(), "c.bin")));
        EXPECT_TRUE(partialFiles().empty()) << c.name;
    }
}

TEST_F(DownloadTest, FailuresReachTheCompletionWithoutAFile) {
    struct Case {
        std::string url;
        std::string domain;
        long code;
    };
    // A 404 fails as an unacceptable status in the response domain; a refused connection fails in
    // the URL error domain.
    const Case cases[] = {
        {server.origin() + "/files/missing.pdf", net::ResponseErrorDomain, net::ResponseErrorUnacceptableStatus},
        {sandbox::ApiServer::refusedOrigin() + "/files/a.pdf", net::URLErrorDomain, net::URLErrorCannotConnectToHost},
    };
    for (const auto& c : cases) {
        Result r;
        download(c.url, r)->resume();
        ASSERT_TRUE(HttpClient::waitForIdle()) << whereTransfersStand();
        ASSERT_EQ(r.calls, 1) << c.url;
        ASSERT_TRUE(r.error) << c.url;
        EXPECT_EQ(r.error->domain, c.domain);
        EXPECT_EQ(r.error->code, c.code);
        // Neither failure got as far as choosing a destination or keeping a file.
        EXPECT_FALSE(r.path);
        EXPECT_EQ(r.destinationCalls, 0);
    }
    EXPECT_TRUE(partialFiles().empty());
}

// A download is written to disk as it arrives. A disk that takes no more bytes
// fails it, whether the write fails at once (a body larger than stdio's buffer)
// or only when the file is closed (a body the buffer holds whole), and neither
// its file nor its partial file is left behind.
TEST_F(DownloadTest, ADiskThatTakesNoMoreBytesFailsTheDownload) {
    const std::size_t sizes[] = {100, 256 * 1024};
    for (std::size_t size : sizes) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        const std::string name = "full-disk-" + std::to_string(size) + ".bin";
        server.serveFile("/files/" + name, {patternBytes(size), "application/octet-stream", "", 0, nullptr});
        Result r;
        // Set inside the disk's scope and asserted after it, so the idle check runs once the disk
        // object is gone.
        bool idle = false;
        {
            imtest::FailingDisk disk;
            ASSERT_TRUE(disk.active());
            // The download is started and waited on entirely within the disk's scope.
            download(server.origin() + "/files/" + name, r)->resume();
            idle = HttpClient::waitForIdle();
        }
        ASSERT_TRUE(idle) << whereTransfersStand();
        ASSERT_EQ(r.calls, 1);
        // If the download claimed success, the message shows how many bytes reached disk.
        ASSERT_TRUE(r.error) << "reported done with " << (r.path ? read(*r.path).size() : 0) << " bytes on disk";
        EXPECT_EQ(r.error->domain, net::URLErrorDomain);
        EXPECT_EQ(r.error->code, net::URLErrorCannotWriteToFile);
        EXPECT_FALSE(r.path);
        EXPECT_EQ(r.destinationCalls, 0);
        EXPECT_FALSE(fnd::files::exists(fnd::paths::join(fnd::paths::documents(), name)));
        EXPECT_TRUE(partialFiles().empty());
    }
}

// A body past the request's limit fails as soon as its length is announced or
// reached, whether it comes to memory or to a file, and leaves nothing behind.
TEST_F(DownloadTest, ABodyPastTheLimitStopsAndLeavesNothing) {
    constexpr long long kLimit = 100000;
    // exact is 100000 bytes and must fit, over is 100001 and must fail, so a body exactly at the
    // limit is allowed.
    server.serveFile("/files/over", {patternBytes(kLimit + 1), "application/octet-stream", "", 0, nullptr});
    server.serveFile("/files/exact", {patternBytes(kLimit), "application/octet-stream", "", 0, nullptr});

    // An answer that announces no length and goes on far past the limit.
    constexpr long long kEndless = 256LL << 20;
    LoopbackHttpServer endless;
    std::atomic<long long> served{0};
    // Streams 16 KiB chunks with no length and stops after 256 MiB or as soon as the sink refuses
    // a write.
    endless.server.Get("/stream", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [&](size_t, httplib::DataSink& sink) {
            static const std::string chunk(16 * 1024, 'x');
            if (served >= kEndless || !sink.write(chunk.data(), chunk.size())) return false;
            // Counts only bytes the sink accepted. It is atomic because the server's thread writes
            // it and the test thread reads it at the end.
            served += static_cast<long long>(chunk.size());
            return true;
        });
    });
    ASSERT_TRUE(endless.start());

    struct Case {
        std::string url;
        bool fits;
    };
    const Case cases[] = {
        {server.origin() + "/files/exact", true},
        {server.origin() + "/files/over", false},
        {endless.origin() + "/stream", false},
    };
    for (const auto& c : cases) {
        // Each case runs twice: into memory, and to a file.
        for (bool toFile : {false, true}) {
            SCOPED_TRACE(c.url + (toFile ? " to a file" : " to memory"));
            net::Request request;
            request.URL = c.url;
            request.maxBodyBytes = kLimit;
            std::optional<fnd::Error> error;
            long long size = -1;
            if (toFile) {
                const std::string destination = fnd::paths::join(fnd::paths::documents(), "limited.bin");
                // Removed first, so its existence afterwards shows what this run left.
                fnd::files::remove(destination);
                client.downloadTask(request, nullptr, [&](const net::HTTPResponse&) { return destination; },
                                    [&](const std::optional<net::HTTPResponse>&, const std::optional<std::string>& path,
                                        const std::optional<fnd::Error>& e) {
                                        error = e;
                                        // The size is read only when a path is reported, so a
                                        // failure leaves it at -1.
                                        if (path) size = static_cast<long long>(fnd::files::size(*path).value_or(0));
                                    })
                    ->resume();
                ASSERT_TRUE(HttpClient::waitForIdle()) << whereTransfersStand();
                // The destination exists only when the body fit.
                EXPECT_EQ(fnd::files::exists(destination), c.fits);
                EXPECT_TRUE(partialFiles().empty());
            } else {
                Outcome o;
                client.dataTask(request, nullptr, nullptr, o.success(), o.failure());
                ASSERT_TRUE(HttpClient::waitForIdle()) << whereTransfersStand();
                ASSERT_EQ(o.calls(), 1);
                error = o.error;
                // The size is read only on success, so a failure leaves it at -1.
                if (o.successes) size = static_cast<long long>(o.body.size());
            }
            if (c.fits) {
                EXPECT_FALSE(error) << error->localizedDescription();
                // A body exactly at the limit arrives whole, 100000 bytes.
                EXPECT_EQ(size, kLimit);
            } else {
                ASSERT_TRUE(error);
                EXPECT_EQ(error->domain, net::URLErrorDomain);
                EXPECT_EQ(error->code, net::URLErrorDataLengthExceedsMaximum);
            }
        }
    }
    // What the socket buffers held at most, not the rest.
    EXPECT_LT(served.load(), 64LL << 20);
}

TEST(HTTPResponse, SuggestsASafeFileName) {
    struct Case {
        std::string url;
        std::string disposition;
        std::string expected;
    };
    // The cases cover a quoted name, and an encoded filename* that wins over filename. Then an
    // unquoted name, and backslash escapes inside quotes. With no header, the URL's last segment
    // is used, percent-decoded and without its query. A name with directories is cut to its last
    // part, and a name of ".." gives way to the URL's name. A URL segment decoding to ".." and an
    // empty path both give "Unknown".
    const Case cases[] = {
        {"http://h/files/x", "attachment; filename=\"a.pdf\"", "a.pdf"},
        {"http://h/files/x", "attachment; filename*=UTF-8''%E5%90%88%E5%90%8C.docx; filename=\"fallback.docx\"", "合同.docx"},
        {"http://h/files/x", "attachment; filename=plain.txt", "plain.txt"},
        {"http://h/files/x", "attachment; filename=\"a \\\"q\\\".txt\"", "a \"q\".txt"},
        {"http://h/files/x%20y.doc?z=1", "", "x y.doc"},
        {"http://h/files/x", "attachment; filename=\"../../etc/passwd\"", "passwd"},
        {"http://h/files/doc.pdf", "attachment; filename=\"..\"", "doc.pdf"},
        {"http://h/files/%2E%2E", "", "Unknown"},
        {"http://h/", "", "Unknown"},
    };
    for (const auto& c : cases) {
        net::HTTPResponse r;
        r.URL = c.url;
        // An empty disposition means the response carries no such header at all.
        if (!c.disposition.empty()) r.headerFields = {{"Content-Disposition", c.disposition}};
        EXPECT_EQ(r.suggestedFilename(), c.expected) << c.url << " / " << c.disposition;
    }
}

// curl sends a request's own headers on to wherever a redirect points. A
// request that must keep them at home does not follow: the redirect fails it.
TEST_F(DownloadTest, ARedirectIsFollowedOnlyByARequestThatAllowsIt) {
    sandbox::ApiServer elsewhere;
    ASSERT_TRUE(elsewhere.start());
    // Stops the second server when the test leaves, even through a failed ASSERT.
    struct StopsElsewhere {
        sandbox::ApiServer& server;
        ~StopsElsewhere() { server.stop(); }
    } stops{elsewhere};
    elsewhere.serveFile("/files/landed.bin", {"what the other host serves", "application/octet-stream", "", 0, nullptr});

    for (bool follows : {true, false}) {
        SCOPED_TRACE(follows ? "following" : "not following");
        // Cleared each round, so the check on landed sees only this round's requests.
        elsewhere.clearRequests();
        auto moved = sandbox::Reply::text("moved", 302);
        moved.headers = {{"Location", elsewhere.origin() + "/files/landed.bin"}};
        server.answer("/files/moved.bin", moved);
        net::Request request;
        request.URL = server.origin() + "/files/moved.bin";
        // A request header that following the redirect would carry to the other host.
        request.setValue("s3cret", "share-secret");
        request.followsRedirects = follows;
        Result r;
        download(request, r)->resume();
        ASSERT_TRUE(HttpClient::waitForIdle()) << whereTransfersStand();
        ASSERT_EQ(r.calls, 1);
        const auto landed = elsewhere.requestsTo("/files/landed.bin");
        if (follows) {
            ASSERT_FALSE(r.error) << r.error->localizedDescription();
            EXPECT_EQ(read(*r.path), "what the other host serves");
            EXPECT_EQ(landed.size(), 1u);
        } else {
            ASSERT_TRUE(r.error);
            EXPECT_EQ(r.error->domain, net::ResponseErrorDomain);
            // The 302 itself becomes the failure's status.
            EXPECT_EQ(r.error->userInfo.at(net::StatusCodeKey).integerValue(), 302);
            EXPECT_FALSE(r.path);
            EXPECT_EQ(r.destinationCalls, 0);
            EXPECT_TRUE(landed.empty()) << "the redirect was followed";
        }
    }
    EXPECT_TRUE(partialFiles().empty());
}

// On the real clock the waits sleep until the worker hands something over or
// goes idle. Each must end once what it waits for has happened: a finished
// request, progress, and a suspended download, which hands nothing over. A
// wait at its time-out looks once more and would pass, so the time-out is
// beyond any run: a wait that missed its wake-up hangs the test instead.
class RealClockDownloadTest : public DownloadTest {
protected:
    // Virtual time is turned off before the base set-up runs, so everything it starts uses the
    // real clock.
    void SetUp() override {
        fnd::VirtualTime::disable();
        DownloadTest::SetUp();
    }
    static constexpr double kTimeOut = 1e6;
};

TEST_F(RealClockDownloadTest, WaitsEndWithWhatTheyWaitForNotWithTheirTimeOut) {
    HttpClient api(server.apiBase());
    Outcome first, second;
    api.GET("service/pluglist.aspx", {}, nullptr, first.success(), first.failure());
    // This wait must end when the finished request's completion has run.
    ASSERT_TRUE(HttpClient::waitForIdle(kTimeOut)) << whereTransfersStand();
    EXPECT_EQ(first.successes, 1);
    api.GET("service/pluglist.aspx", {}, nullptr, second.success(), second.failure());
    // This wait must end as soon as the pumped completion arrives.
    ASSERT_TRUE(HttpClient::runUntil([&] { return second.calls() == 1; }, kTimeOut)) << whereTransfersStand();
    EXPECT_EQ(second.successes, 1);
    EXPECT_TRUE(second.onMainThread);

    const std::string content = patternBytes(128 * 1024, 5);
    const std::size_t holdAt = 32 * 1024;
    auto hold = std::make_shared<sandbox::Hold>();
    server.serveFile("/files/real.bin", {content, "application/octet-stream", "", holdAt, hold});
    Result r;
    auto task = download(server.origin() + "/files/real.bin", r);
    task->resume();
    ASSERT_TRUE(HttpClient::runUntil([&] { return task->countOfBytesReceived() >= static_cast<long long>(holdAt); },
                                     kTimeOut))
        << whereTransfersStand();
    task->suspend();
    // This wait must end when the suspended transfer goes idle, before the server is released.
    ASSERT_TRUE(HttpClient::waitForIdle(kTimeOut)) << "after the suspension; " << whereTransfersStand();
    hold->release();
    task->resume();
    ASSERT_TRUE(HttpClient::waitForIdle(kTimeOut)) << whereTransfersStand();
    ASSERT_EQ(r.calls, 1);
    ASSERT_FALSE(r.error) << r.error->localizedDescription();
    // The resumed download still delivers the whole 128 KiB.
    expectSameBytes(read(*r.path), content);
}

}  // namespace
}  // namespace dravo::test
