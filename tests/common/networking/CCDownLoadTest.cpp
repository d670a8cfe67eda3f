/*
 * Drives CCDownLoad against the sandbox server that NetworkingTest starts, checking these
 * behaviours: a prepared download sends nothing until resume(); it saves the file in the documents
 * folder under the server's suggested name; progress never goes back; and its success or failure
 * block fires once, on the main thread. Each test records callbacks in a Delivery whose blocks
 * capture it by pointer, so it must stay alive until HttpClient::waitForIdle has settled the
 * transfer. Other cases cover suspend with a ranged resume, cancel, failures with and without a
 * response, replacing a file or a prepared task, hostile suggested names (also through
 * XYNetworking::downloadWithURL), and the static request and file helpers.
 */
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/networking/CCDownLoad.h"
#include "common/networking/XYNetworking.h"
#include "common/networking/NetworkingTestSupport.h"
#include "foundation/Paths.h"

namespace dravo::test {
namespace {

using net::HttpClient;

// What one download delivered.
struct Delivery {
    // Success and failure calls are counted apart so a test can tell a single delivery from a
    // block that fired twice or from both blocks firing.
    int successes = 0;
    int failures = 0;
    fnd::Data data;
    std::optional<fnd::URL> fileURL;
    std::optional<net::HTTPResponse> response;
    std::optional<fnd::Error> error;
    std::vector<net::Progress> progress;
    // Starts true and is ANDed on every delivery, so one call off the main thread leaves it false
    // for good; with no calls at all it stays true.
    bool onMainThread = true;

    // Keeps every progress report in arrival order, so tests can check that counts never decrease
    // and that the last one matches the file size.
    CCDownLoad::ProgressBlock onProgress() {
        return [this](const net::Progress& p) { progress.push_back(p); };
    }
    CCDownLoad::Success onSuccess() {
        // Only the last delivery's data and URL are kept; successes shows whether more than one
        // arrived.
        return [this](const fnd::Data& d, const fnd::URL& url) {
            ++successes;
            data = d;
            fileURL = url;
            onMainThread = onMainThread && fnd::dispatch::isMainThread();
        };
    }
    CCDownLoad::Failure onFailure() {
        // The response is optional: tests expect it only when the server actually answered, as
        // with a 404 or a cancel after bytes came in.
        return [this](const std::optional<net::HTTPResponse>& r, const fnd::Error& e) {
            ++failures;
            response = r;
            error = e;
            onMainThread = onMainThread && fnd::dispatch::isMainThread();
        };
    }
    int calls() const { return successes + failures; }
};

// The path where CCDownLoad is expected to save a file of this name, inside the platform documents
// folder.
std::string documentsFile(const std::string& name) { return fnd::paths::join(fnd::paths::documents(), name); }

// Gives the marker <missing> when the read fails, so a failed comparison shows an absent file
// rather than an empty one.
std::string contentOf(const std::string& path) {
    auto data = fnd::files::read(path);
    return data ? data->toString() : std::string("<missing>");
}

// Each test gets a fresh CCDownLoad, and several tests reuse that one instance for downloads in a
// row.
class CCDownLoadTest : public NetworkingTest {
protected:
    std::shared_ptr<CCDownLoad> down = std::make_shared<CCDownLoad>();
};

// The first half shows that downLoadWithUrl only prepares: a task and a manager exist, yet no
// request reaches the server and no block fires until resume().
TEST_F(CCDownLoadTest, FetchesNothingUntilResumedThenDeliversTheFileWithProgress) {
    const std::string content = patternBytes(300000);
    // The disposition name, with a space and non-ASCII characters, must come through unchanged as
    // the saved file's name.
    server.serveFile("/files/c1", {content, "application/pdf", "attachment; filename=\"合同 1.pdf\"", 0, nullptr});
    Delivery d;
    down->downLoadWithUrl(server.origin() + "/files/c1", d.onProgress(), d.onSuccess(), d.onFailure());
    ASSERT_TRUE(down->sessionTask());
    ASSERT_TRUE(down->manager());
    // Both the client and the main queue are drained, so a request or callback started by
    // preparing alone would already show up in the checks below.
    ASSERT_TRUE(HttpClient::waitForIdle());
    runUntilIdle();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(d.calls(), 0);
    EXPECT_TRUE(d.progress.empty());

    down->resume();
    ASSERT_TRUE(HttpClient::waitForIdle());
    ASSERT_EQ(d.successes, 1);
    EXPECT_EQ(d.failures, 0);
    EXPECT_TRUE(d.onMainThread);
    ASSERT_TRUE(d.fileURL);
    EXPECT_TRUE(d.fileURL->isFileURL());
    EXPECT_EQ(d.fileURL->path(), documentsFile("合同 1.pdf"));
    EXPECT_EQ(d.data.size(), content.size());
    EXPECT_TRUE(d.data.toString() == content);
    EXPECT_TRUE(contentOf(documentsFile("合同 1.pdf")) == content);
    ASSERT_FALSE(d.progress.empty());
    // Counts may repeat but must not go back, and the last report must give the full 300000 bytes
    // both as done and as total.
    for (std::size_t i = 1; i < d.progress.size(); ++i)
        EXPECT_GE(d.progress[i].completedUnitCount, d.progress[i - 1].completedUnitCount);
    EXPECT_EQ(d.progress.back().completedUnitCount, static_cast<long long>(content.size()));
    EXPECT_EQ(d.progress.back().totalUnitCount, static_cast<long long>(content.size()));
}

TEST_F(CCDownLoadTest, SuspendStopsTheTransferAndResumeFetchesTheRest) {
    const std::string content = patternBytes(256 * 1024, 5);
    // The server pauses after 65536 bytes until hold is released; the test suspends once the task
    // has read that far.
    const std::size_t holdAt = 64 * 1024;
    auto hold = std::make_shared<sandbox::Hold>();
    server.serveFile("/files/big.doc", {content, "application/msword", "", holdAt, hold});
    Delivery d;
    down->downLoadWithUrl(server.origin() + "/files/big.doc", d.onProgress(), d.onSuccess(), d.onFailure());
    down->resume();
    ASSERT_TRUE(HttpClient::runUntil(
        [&] { return down->sessionTask()->countOfBytesReceived() >= static_cast<long long>(holdAt); }));
    down->suspend();
    EXPECT_EQ(down->sessionTask()->state(), net::Task::State::Suspended);
    // The transfer stops on the client's own thread; let it stop before the
    // server sends the rest, or the rest could still be read in.
    ASSERT_TRUE(HttpClient::waitForIdle());
    // The server may now send the rest, but a suspended task must neither finish nor write the
    // file.
    hold->release();
    ASSERT_TRUE(HttpClient::waitForIdle());
    EXPECT_EQ(d.calls(), 0);  // suspended is not finished
    EXPECT_FALSE(fnd::files::exists(documentsFile("big.doc")));

    down->resume();
    ASSERT_TRUE(HttpClient::waitForIdle());
    ASSERT_EQ(d.successes, 1);
    EXPECT_EQ(d.failures, 0);
    EXPECT_TRUE(d.data.toString() == content);
    EXPECT_TRUE(contentOf(documentsFile("big.doc")) == content);
    EXPECT_EQ(d.progress.back().completedUnitCount, static_cast<long long>(content.size()));
    auto log = server.requestsTo("/files/big.doc");
    ASSERT_EQ(log.size(), 2u);
    // The second request must ask for bytes=65536-, the count already received, and the joined
    // result must still equal all 262144 bytes.
    EXPECT_EQ(log[1].header("Range").value_or(""), "bytes=" + std::to_string(holdAt) + "-");
}

TEST_F(CCDownLoadTest, CancelFailsOnceWithTheCancellationErrorAndSavesNothing) {
    struct Case {
        const char* name;
        bool started;
    };
    // A running transfer (50000 bytes in) and a merely prepared one are each cancelled twice and
    // then resumed; either way exactly one URLErrorCancelled failure must arrive, with a response
    // only when the server had answered.
    for (auto c : {Case{"running", true}, Case{"prepared only", false}}) {
        auto hold = std::make_shared<sandbox::Hold>();
        server.serveFile("/files/c.bin", {patternBytes(200000), "application/octet-stream", "", 50000, hold});
        Delivery d;
        down->downLoadWithUrl(server.origin() + "/files/c.bin", d.onProgress(), d.onSuccess(), d.onFailure());
        if (c.started) {
            down->resume();
            ASSERT_TRUE(HttpClient::runUntil([&] { return down->sessionTask()->countOfBytesReceived() >= 50000; }))
                << c.name;
        }
        // The second cancel must not produce a second failure call.
        down->cancel();
        down->cancel();
        hold->release();
        down->resume();  // a cancelled download stays cancelled
        ASSERT_TRUE(HttpClient::waitForIdle()) << c.name;
        EXPECT_EQ(d.successes, 0) << c.name;
        ASSERT_EQ(d.failures, 1) << c.name;
        EXPECT_EQ(d.error->domain, net::URLErrorDomain) << c.name;
        EXPECT_EQ(d.error->code, net::URLErrorCancelled) << c.name;
        // Only the started case ever received a response, so only it may carry one.
        EXPECT_EQ(d.response.has_value(), c.started) << c.name;
        EXPECT_FALSE(fnd::files::exists(documentsFile("c.bin"))) << c.name;
    }
}

TEST_F(CCDownLoadTest, FailuresCarryTheResponseWhenOneCame) {
    struct Case {
        std::string url;
        std::string domain;
        long code;
        std::optional<long> status;
    };
    // A 404 fails in the response error domain with the response attached; a refused connection
    // fails in the URL error domain with no response.
    const Case cases[] = {
        {server.origin() + "/files/missing.pdf", net::ResponseErrorDomain, net::ResponseErrorUnacceptableStatus, 404},
        {sandbox::ApiServer::refusedOrigin() + "/files/a.pdf", net::URLErrorDomain, net::URLErrorCannotConnectToHost,
         std::nullopt},
    };
    for (const auto& c : cases) {
        Delivery d;
        down->downLoadWithUrl(c.url, d.onProgress(), d.onSuccess(), d.onFailure());
        down->resume();
        ASSERT_TRUE(HttpClient::waitForIdle()) << c.url;
        EXPECT_EQ(d.successes, 0) << c.url;
        ASSERT_EQ(d.failures, 1) << c.url;
        EXPECT_EQ(d.error->domain, c.domain) << c.url;
        EXPECT_EQ(d.error->code, c.code) << c.url;
        ASSERT_EQ(d.response.has_value(), c.status.has_value()) << c.url;
        if (c.status) {
            EXPECT_EQ(d.response->statusCode, *c.status) << c.url;
        }
    }
}

TEST_F(CCDownLoadTest, ARepeatedDownloadReplacesTheOlderFile) {
    // Opening a contract again must show what the server holds now, not the first copy.
    ASSERT_TRUE(fnd::files::write(documentsFile("contract.docx"), std::string("stale copy")));
    // Two replies are queued for one path and consumed one per loop pass, so each download must
    // overwrite what the one before saved, starting over the stale copy.
    server.answer("/files/contract.docx", sandbox::Reply::text("first", 200, "application/octet-stream"));
    server.answer("/files/contract.docx", sandbox::Reply::text("second, longer", 200, "application/octet-stream"));
    for (const std::string expected : {"first", "second, longer"}) {
        Delivery d;
        // A null progress block must be accepted.
        down->downLoadWithUrl(server.origin() + "/files/contract.docx", nullptr, d.onSuccess(), d.onFailure());
        down->resume();
        ASSERT_TRUE(HttpClient::waitForIdle());
        ASSERT_EQ(d.successes, 1) << expected;
        EXPECT_EQ(d.data.toString(), expected);
        EXPECT_EQ(contentOf(documentsFile("contract.docx")), expected);
    }
}

TEST_F(CCDownLoadTest, APreparedDownloadIsReplacedByTheNextOne) {
    server.serveFile("/files/a.pdf", {"A", "application/pdf", "", 0, nullptr});
    server.serveFile("/files/b.pdf", {"B", "application/pdf", "", 0, nullptr});
    Delivery first, second;
    down->downLoadWithUrl(server.origin() + "/files/a.pdf", nullptr, first.onSuccess(), first.onFailure());
    auto firstTask = down->sessionTask();
    // Calling downLoadWithUrl again before resume replaces the prepared task, so the first URL is
    // never requested and its blocks never fire.
    down->downLoadWithUrl(server.origin() + "/files/b.pdf", nullptr, second.onSuccess(), second.onFailure());
    EXPECT_NE(down->sessionTask(), firstTask);
    down->resume();
    ASSERT_TRUE(HttpClient::waitForIdle());
    EXPECT_EQ(first.calls(), 0);
    EXPECT_EQ(second.successes, 1);
    EXPECT_TRUE(server.requestsTo("/files/a.pdf").empty());
    EXPECT_EQ(second.data.toString(), "B");
}

// The server's suggested name may carry folders or dots; only a plain name
// inside the target folder may come out of it.
TEST_F(CCDownLoadTest, HostileSuggestedNamesStayInsideTheFolder) {
    struct Case {
        std::string disposition;
        std::string savedAs;
    };
    // savedAs is the name expected directly inside the documents folder; a name made only of dots
    // falls back to Unknown.
    const Case cases[] = {
        {"attachment; filename=\"../../x\"", "x"},
        {"attachment; filename=\"/etc/passwd\"", "passwd"},
        {"attachment; filename*=UTF-8''..%2F..%2Fy.pdf", "y.pdf"},
        {"attachment; filename=\"..\\\\..\\\\win.doc\"", "win.doc"},
        {"attachment; filename=\".profile\"", "profile"},
        {"attachment; filename=\"...\"", "Unknown"},
    };
    const std::string home = environment().homeRoot();
    // outside is the parent of the sandbox home, where a kept ../../x could land; both it and home
    // are checked for a stray x.
    const std::string outside = fnd::paths::deletingLastPathComponent(home);
    for (const auto& c : cases) {
        const std::string content = "content for " + c.savedAs;
        server.serveFile("/files/f", {content, "application/octet-stream", c.disposition, 0, nullptr});
        struct Via {
            const char* name;
            std::function<std::optional<fnd::URL>()> run;
        };
        // Both download routes get the same cases, so CCDownLoad and XYNetworking::downloadWithURL
        // must clean names alike.
        const Via vias[] = {
            {"CCDownLoad",
             [&]() -> std::optional<fnd::URL> {
                 Delivery d;
                 down->downLoadWithUrl(server.origin() + "/files/f", nullptr, d.onSuccess(), d.onFailure());
                 down->resume();
                 EXPECT_TRUE(HttpClient::waitForIdle());
                 return d.fileURL;
             }},
            {"XYNetworking",
             [&]() -> std::optional<fnd::URL> {
                 std::optional<fnd::URL> saved;
                 XYNetworking::downloadWithURL(
                     server.origin() + "/files/f", fnd::URL::fileURLWithPath(fnd::paths::documents()), nullptr,
                     [&](const net::HTTPResponse&, const fnd::URL& url) { saved = url; }, nullptr);
                 EXPECT_TRUE(HttpClient::waitForIdle());
                 return saved;
             }},
        };
        for (const auto& via : vias) {
            // The target is removed first, so a file left by the other route cannot make the check
            // pass.
            fnd::files::remove(documentsFile(c.savedAs));
            auto url = via.run();
            ASSERT_TRUE(url) << via.name << " " << c.disposition;
            EXPECT_EQ(url->path(), documentsFile(c.savedAs)) << via.name << " " << c.disposition;
            EXPECT_EQ(contentOf(documentsFile(c.savedAs)), content) << via.name << " " << c.disposition;
        }
        EXPECT_FALSE(fnd::files::exists(fnd::paths::join(outside, "x")));
        EXPECT_FALSE(fnd::files::exists(fnd::paths::join(home, "x")));
    }
}

TEST(DownloadFileName, KeepsOnlyAPlainNameOrFallsBack) {
    struct Case {
        std::string suggested;
        std::string expected;
    };
    // The cases expect the last part after either / or \, with control characters dropped and
    // surrounding spaces and leading dots stripped, and Unknown when nothing is left; inner dots,
    // as in v1.2.pdf, stay.
    const Case cases[] = {
        {"合同.docx", "合同.docx"},   {"../../x", "x"},         {"/etc/passwd", "passwd"},
        {"a\\b.doc", "b.doc"},        {".bashrc", "bashrc"},    {"..", "Unknown"},
        {"", "Unknown"},              {"dir/", "Unknown"},      {" . report.pdf ", "report.pdf"},
        {"a\nb\x7f.txt", "ab.txt"},   {"v1.2.pdf", "v1.2.pdf"},
        {". ..", "Unknown"},          {". .", "Unknown"},       {". .profile", "profile"},
        {" .\t. . .x ", "x"},         {".\x01 .. y", "y"},
    };
    for (const auto& c : cases) EXPECT_EQ(downloadFileName(c.suggested), c.expected) << c.suggested;
}

TEST(CCDownLoadRequest, AsksForTheRestOfTheFileWithARange) {
    struct Case {
        std::optional<fnd::Data> held;
        std::optional<std::string> range;
    };
    // 1024 held bytes ask for bytes=1024-, empty held data for bytes=0-, and no held data gives no
    // range header at all.
    const Case cases[] = {
        {fnd::Data(std::vector<std::uint8_t>(1024, 0)), "bytes=1024-"},
        {fnd::Data(), "bytes=0-"},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The request is only built, never sent; URL, cache policy 1 and the 300-second timeout
        // are the same in every case.
        net::Request r = CCDownLoad::getURLRequestWithUrl("http://127.0.0.1:9/files/a.pdf", c.held);
        EXPECT_EQ(r.URL, "http://127.0.0.1:9/files/a.pdf");
        EXPECT_EQ(r.cachePolicy, 1);
        EXPECT_EQ(r.timeoutInterval, 300);
        EXPECT_EQ(r.valueForHTTPHeaderField("range"), c.range);
    }
}

// readFileDataCount returns the whole 70000-byte file, and nothing for a missing path or for a
// folder.
TEST(CCDownLoadFiles, ReadsAWholeFileOrNothing) {
    // This plain TEST has no fixture, so it sets up the platform environment itself before writing
    // to the documents folder.
    PlatformEnvironment env;
    const std::string path = documentsFile("held.bin");
    const std::string bytes = patternBytes(70000);
    ASSERT_TRUE(fnd::files::write(path, bytes));
    auto data = CCDownLoad::readFileDataCount(path);
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->toString() == bytes);
    EXPECT_FALSE(CCDownLoad::readFileDataCount(documentsFile("missing.bin")));
    EXPECT_FALSE(CCDownLoad::readFileDataCount(fnd::paths::documents()));
}

// resume, suspend and cancel with nothing prepared must do nothing, and null blocks must still let
// a download save its file.
TEST_F(CCDownLoadTest, ControlsWithoutADownloadAndEmptyBlocksDoNothing) {
    down->resume();
    down->suspend();
    down->cancel();
    server.serveFile("/files/quiet.pdf", {"quiet", "application/pdf", "", 0, nullptr});
    down->downLoadWithUrl(server.origin() + "/files/quiet.pdf", nullptr, nullptr, nullptr);
    down->resume();
    ASSERT_TRUE(HttpClient::waitForIdle());
    EXPECT_EQ(contentOf(documentsFile("quiet.pdf")), "quiet");
    // The path is not served, so this download fails with no block to reach; the total of two
    // requests shows the early controls sent none.
    down->downLoadWithUrl(server.origin() + "/files/none.pdf", nullptr, nullptr, nullptr);
    down->resume();
    ASSERT_TRUE(HttpClient::waitForIdle());
    EXPECT_EQ(server.requests().size(), 2u);
}

}  // namespace
}  // namespace dravo::test
