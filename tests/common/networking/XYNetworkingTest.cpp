/*
 * Runs XYNetworking's static calls against the sandbox server. GET and POST join a path with a
 * base URL and send the OrderedDictionary parameters sorted by name and percent-encoded: in the
 * query for GET, in a form body for POST. They then hand success the answer parsed as JSON, or nil
 * when it is not JSON, or hand fail an error. Blocks run only once the main queue is pumped, so
 * every test waits with HttpClient::waitForIdle and reads what a JsonOutcome recorded. Other tests
 * cover a missing API base, a size-bounded GET, refused connections, null blocks, multipart
 * uploads and downloads into a chosen folder.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/networking/OrderedDictionary.h"
#include "common/networking/XYNetworking.h"
#include "common/networking/NetworkingTestSupport.h"
#include "foundation/Paths.h"

namespace dravo::test {
namespace {

using net::HttpClient;

class XYNetworkingTest : public NetworkingTest {};

TEST_F(XYNetworkingTest, ResolvesPathsAgainstTheBaseURL) {
    struct Case {
        const char* method;
        std::optional<std::string> base;  // after the origin; none: the path is a full URL after the origin
        std::string path;
        std::string expectedPath;
        std::string expectedQuery;
    };
    // A relative path joins the base with or without a trailing slash, and a path starting with /
    // replaces the base's path. A query written in the path comes first, with i=1 appended for
    // GET; POST keeps the written query and sends i=1 as the body.
    const Case cases[] = {
        {"GET", "/cgi", "service/contractlist.aspx", "/cgi/service/contractlist.aspx", "i=1"},
        {"GET", "/cgi/", "service/contractlist.aspx", "/cgi/service/contractlist.aspx", "i=1"},
        {"GET", "/cgi/service", "pluglist.aspx", "/cgi/service/pluglist.aspx", "i=1"},
        {"GET", "", "service/pluglist.aspx", "/service/pluglist.aspx", "i=1"},  // a base without a path
        {"GET", "/cgi", "/test/testwxpay.aspx", "/test/testwxpay.aspx", "i=1"},  // an absolute path leaves it
        {"GET", "/cgi", "service/contractlist.aspx?type=a", "/cgi/service/contractlist.aspx", "type=a&i=1"},
        {"POST", "/cgi", "service/contractmanage.aspx?type=cancel&tok=T1", "/cgi/service/contractmanage.aspx",
         "type=cancel&tok=T1"},
        {"POST", "/cgi/", "service/contractmanage.aspx?type=send&tok=T1", "/cgi/service/contractmanage.aspx",
         "type=send&tok=T1"},
        {"GET", std::nullopt, "/test/testwxpay.aspx", "/test/testwxpay.aspx", "i=1"},
        {"POST", std::nullopt, "/cgi/service/contractmanage.aspx?type=create&tok=T1",
         "/cgi/service/contractmanage.aspx", "type=create&tok=T1"},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.method) + " " + c.base.value_or("(full)") + " + " + c.path;
        // The log is cleared each pass, so the single request found belongs to this case.
        server.clearRequests();
        OrderedDictionary params;
        params.setObject("1", "i");
        JsonOutcome o;
        const bool get = std::string(c.method) == "GET";
        if (c.base) {
            const std::string base = server.origin() + *c.base;
            if (get)
                XYNetworking::GET(c.path, base, params, o.success(), o.fail());
            else
                XYNetworking::POST(c.path, base, params, o.success(), o.fail());
        } else {
            // With no base, the origin plus the path is the whole URL.
            const std::string url = server.origin() + c.path;
            if (get)
                XYNetworking::GET(url, params, o.success(), o.fail());
            else
                XYNetworking::POST(url, params, o.success(), o.fail());
        }
        ASSERT_TRUE(HttpClient::waitForIdle()) << label;
        EXPECT_EQ(o.calls(), 1) << label;
        auto log = server.requests();
        ASSERT_EQ(log.size(), 1u) << label;
        EXPECT_EQ(log[0].method, c.method) << label;
        EXPECT_EQ(log[0].path, c.expectedPath) << label;
        EXPECT_EQ(log[0].query, c.expectedQuery) << label;
        EXPECT_EQ(log[0].body, get ? "" : "i=1") << label;
    }
}

TEST_F(XYNetworkingTest, WithoutAnAPIBaseTheRequestFailsAndNothingIsSent) {
    // With the configuration cleared there is no base to join, so both calls must fail in the URL
    // error domain before anything is sent.
    AppConfig::shared().clear();
    JsonOutcome get, post;
    XYNetworking::GET("service/pluglist.aspx", apiBase(), {}, get.success(), get.fail());
    XYNetworking::POST("service/contractmanage.aspx?type=cancel&tok=T1", apiBase(), {}, post.success(), post.fail());
    ASSERT_TRUE(HttpClient::waitForIdle());
    for (const auto* o : {&get, &post}) {
        EXPECT_EQ(o->successes, 0);
        ASSERT_EQ(o->failures, 1);
        EXPECT_EQ(o->error->domain, net::URLErrorDomain);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(XYNetworkingTest, ParametersReachTheWireSortedByNameAndPercentEncoded) {
    // Filled in the order the screens fill them, which is not the sorted one.
    OrderedDictionary params;
    params.setObject("a b&c=d+e", "tok");
    params.setObject(7, "sid");
    params.setObject("1", "i");
    params.setObject("x@y.cn", "email");
    params.setObject("值", "中");
    // The keys go out as email, i, sid, tok and then the non-ASCII key; space, @, &, = and + are
    // all escaped, which the order of filling above does not affect.
    const std::string expected = "email=x%40y.cn&i=1&sid=7&tok=a%20b%26c%3Dd%2Be&%E4%B8%AD=%E5%80%BC";

    JsonOutcome get, post;
    XYNetworking::GET("service/contractlist.aspx", apiBase(), params, get.success(), get.fail());
    XYNetworking::POST("service/contractmanage.aspx?type=send&tok=T1", apiBase(), params, post.success(), post.fail());
    ASSERT_TRUE(HttpClient::waitForIdle());

    auto gets = server.requestsTo("/cgi/service/contractlist.aspx");
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].query, expected);
    auto posts = server.requestsTo("/cgi/service/contractmanage.aspx");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body, expected);
    EXPECT_EQ(posts[0].header("Content-Type").value_or(""), "application/x-www-form-urlencoded");
    EXPECT_EQ(posts[0].param("tok").value_or(""), "T1");  // the path's own query is kept as written
    // Item 3 of the decoded form is tok, fourth in sorted order, and decoding brings back the
    // value with its space, &, = and +.
    EXPECT_EQ(posts[0].formItems()[3], (std::pair<std::string, std::string>{"tok", "a b&c=d+e"}));
    // The dictionary itself keeps the order it was filled in.
    EXPECT_EQ(params.keyAtIndex(0), "tok");
}

TEST_F(XYNetworkingTest, ReadsTheAnswerAsJSONOrNil) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string contentType;
        bool succeeds;
        fnd::Value json;  // absent: nil
    };
    // A 2xx answer of any content type succeeds, with line feeds inside strings dropped. An empty,
    // plain-text, non-UTF-8 or bare-number body succeeds with nil. A 404 or a 500 fails in the
    // response error domain with the status in userInfo.
    const Case cases[] = {
        {"line feeds inside and between values", 200, "{\"errormessage\":\"合同\n已取消\",\n \"isError\":0}\n",
         "application/json", true, fnd::Dictionary{{"errormessage", "合同已取消"}, {"isError", 0}}},
        {"an array", 200, "[{\"sid\":\"7\"},\n2]", "application/json", true,
         fnd::Array{fnd::Dictionary{{"sid", "7"}}, 2}},
        {"any content type", 200, "{\"isError\":1}", "text/html", true, fnd::Dictionary{{"isError", 1}}},
        {"an empty body", 200, "", "application/json", true, fnd::Value()},
        {"plain text", 200, "网络不给力", "text/plain; charset=utf-8", true, fnd::Value()},
        {"not UTF-8 (GBK)", 200, "{\"errormessage\":\"\xcd\xf8\xc2\xe7\"}", "application/json", true, fnd::Value()},
        {"a bare number", 200, "0", "application/json", true, fnd::Value()},
        {"a 404 with JSON", 404, "{\"isError\":1,\"errormessage\":\"not found\"}", "application/json", false,
         fnd::Value()},
        {"a 500 without body", 500, "", "text/plain", false, fnd::Value()},
    };
    for (const auto& c : cases) {
        server.answer("/cgi/service/pluglist.aspx", sandbox::Reply::text(c.body, c.status, c.contentType));
        JsonOutcome o;
        XYNetworking::GET("service/pluglist.aspx", apiBase(), {}, o.success(), o.fail());
        EXPECT_EQ(o.calls(), 0) << c.name;  // never before the main queue is pumped
        ASSERT_TRUE(HttpClient::waitForIdle()) << c.name;
        EXPECT_TRUE(o.onMainThread) << c.name;
        if (c.succeeds) {
            ASSERT_EQ(o.successes, 1) << c.name;
            EXPECT_EQ(o.failures, 0) << c.name;
            EXPECT_EQ(o.json, c.json) << c.name << ": " << o.json.description();
        } else {
            EXPECT_EQ(o.successes, 0) << c.name;
            ASSERT_EQ(o.failures, 1) << c.name;
            EXPECT_EQ(o.error->domain, net::ResponseErrorDomain) << c.name;
            EXPECT_EQ(o.error->userInfo[net::StatusCodeKey].integerValue(), c.status) << c.name;
        }
    }
}

// A bounded GET reads an answer up to its bound and refuses a longer one as
// too long; its URL is built as the plain GET's, and without a base nothing goes.
TEST_F(XYNetworkingTest, ABoundedGetRefusesAnAnswerPastItsBound) {
    constexpr long long kBound = 1000;
    // Six bytes of JSON before the x's and two after give 8 + 992 = 1000 bytes; the longer case
    // adds one space.
    const std::string atBound = "{\"a\":\"" + std::string(kBound - 8, 'x') + "\"}";
    ASSERT_EQ(static_cast<long long>(atBound.size()), kBound);
    OrderedDictionary params;
    params.setObject("1", "i");
    for (const bool longer : {false, true}) {
        SCOPED_TRACE(longer ? "one byte past the bound" : "at the bound");
        server.clearRequests();
        server.answer("/cgi/service/contractlist.aspx",
                      sandbox::Reply::text(longer ? atBound + " " : atBound, 200, "application/json"));
        JsonOutcome o;
        // The bounded overload takes the byte limit between the parameters and the blocks, and
        // builds its URL as the plain GET does.
        XYNetworking::GET("service/contractlist.aspx?type=a", apiBase(), params, kBound, o.success(), o.fail());
        ASSERT_TRUE(HttpClient::waitForIdle());
        EXPECT_TRUE(o.onMainThread);
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].path, "/cgi/service/contractlist.aspx");
        EXPECT_EQ(server.requests()[0].query, "type=a&i=1");
        if (!longer) {
            ASSERT_EQ(o.successes, 1);
            EXPECT_EQ(o.failures, 0);
            EXPECT_EQ(o.json["a"].stringValue().size(), static_cast<std::size_t>(kBound - 8));
        } else {
            EXPECT_EQ(o.successes, 0);
            ASSERT_EQ(o.failures, 1);
            EXPECT_EQ(o.error->domain, net::URLErrorDomain);
            // One byte over fails with URLErrorDataLengthExceedsMaximum, even though that byte is
            // only whitespace.
            EXPECT_EQ(o.error->code, net::URLErrorDataLengthExceedsMaximum);
        }
    }

    // Without a base, the bounded GET must also fail before anything is sent.
    AppConfig::shared().clear();
    server.clearRequests();
    JsonOutcome none;
    XYNetworking::GET("service/contractlist.aspx", apiBase(), params, kBound, none.success(), none.fail());
    ASSERT_TRUE(HttpClient::waitForIdle());
    EXPECT_EQ(none.successes, 0);
    ASSERT_EQ(none.failures, 1);
    EXPECT_EQ(none.error->domain, net::URLErrorDomain);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(XYNetworkingTest, TransportFailuresReachFail) {
    JsonOutcome o;
    // Nothing listens at the refused origin, so the failure comes from the transport with no
    // status code.
    XYNetworking::POST("service/contractmanage.aspx?type=cancel&tok=T1", sandbox::ApiServer::refusedOrigin() + "/cgi",
                       {}, o.success(), o.fail());
    ASSERT_TRUE(HttpClient::waitForIdle());
    EXPECT_EQ(o.successes, 0);
    ASSERT_EQ(o.failures, 1);
    EXPECT_EQ(o.error->domain, net::URLErrorDomain);
    EXPECT_EQ(o.error->code, net::URLErrorCannotConnectToHost);
}

TEST_F(XYNetworkingTest, EmptyBlocksAreNeverCalled) {
    // Null blocks are accepted for a JSON success, a 404, a saved download and a failed one; all
    // four requests must still go out and the good file must be saved.
    server.answer("/cgi/service/pluglist.aspx", sandbox::Reply::json(fnd::Dictionary{{"isError", 0}}));
    server.answer("/cgi/service/contractlist.aspx", sandbox::Reply::text("{}", 404));
    server.serveFile("/files/a.pdf", {"pdf", "application/pdf", "", 0, nullptr});
    XYNetworking::GET("service/pluglist.aspx", apiBase(), {}, nullptr, nullptr);
    XYNetworking::GET("service/contractlist.aspx", apiBase(), {}, nullptr, nullptr);
    XYNetworking::downloadWithURL(server.origin() + "/files/a.pdf", fnd::URL::fileURLWithPath(fnd::paths::documents()),
                                  nullptr, nullptr, nullptr);
    XYNetworking::downloadWithURL(server.origin() + "/files/missing.pdf",
                                  fnd::URL::fileURLWithPath(fnd::paths::documents()), nullptr, nullptr, nullptr);
    ASSERT_TRUE(HttpClient::waitForIdle());
    EXPECT_EQ(server.requests().size(), 4u);
    EXPECT_EQ(fnd::files::read(fnd::paths::join(fnd::paths::documents(), "a.pdf")).value_or(fnd::Data()).toString(),
              "pdf");
}

TEST_F(XYNetworkingTest, UploadsSendTheFieldsAndTheFileAndReadTheAnswer) {
    const std::string bytes = patternBytes(50000);
    // answerAlways keeps this reply in place for both loop passes, each of which hits the path
    // once.
    server.answerAlways("/cgi/service/upload.aspx", sandbox::Reply::json(fnd::Dictionary{{"isError", 0}}));
    OrderedDictionary params;
    params.setObject("T1", "tok");
    params.setObject("9", "cid");
    struct Case {
        const char* name;
        bool withBase;
    };
    for (auto c : {Case{"full URL", false}, Case{"path and base", true}}) {
        server.clearRequests();
        JsonOutcome o;
        std::vector<net::Progress> progress;
        auto onProgress = [&progress](const net::Progress& p) { progress.push_back(p); };
        const auto data = fnd::Data::fromString(bytes);
        if (c.withBase)
            XYNetworking::uploadWithURL("service/upload.aspx", apiBase(), params, data, "file", "voice.amr",
                                        "audio/amr", onProgress, o.success(), o.fail());
        else
            XYNetworking::uploadWithURL(apiBase() + "/service/upload.aspx", params, data, "file", "voice.amr",
                                        "audio/amr", onProgress, o.success(), o.fail());
        ASSERT_TRUE(HttpClient::waitForIdle()) << c.name;
        ASSERT_EQ(o.successes, 1) << c.name;
        EXPECT_EQ(o.json, fnd::Value(fnd::Dictionary{{"isError", 0}})) << c.name;
        auto log = server.requestsTo("/cgi/service/upload.aspx");
        ASSERT_EQ(log.size(), 1u) << c.name;
        ASSERT_EQ(log[0].parts.size(), 3u) << c.name;
        EXPECT_EQ(log[0].param("tok").value_or(""), "T1") << c.name;
        EXPECT_EQ(log[0].param("cid").value_or(""), "9") << c.name;
        auto file = std::find_if(log[0].parts.begin(), log[0].parts.end(), [](const auto& p) { return p.name == "file"; });
        ASSERT_NE(file, log[0].parts.end()) << c.name;
        EXPECT_EQ(file->fileName, "voice.amr");
        EXPECT_EQ(file->contentType, "audio/amr");
        EXPECT_EQ(file->content.size(), bytes.size()) << c.name;
        EXPECT_TRUE(file->content == bytes) << c.name;
        ASSERT_FALSE(progress.empty()) << c.name;
        // The last progress count exceeds the file size because the body also carries the two
        // fields and the part framing.
        EXPECT_GT(progress.back().completedUnitCount, static_cast<long long>(bytes.size())) << c.name;
    }
}

TEST_F(XYNetworkingTest, DownloadIsStartedAndSavedInTheGivenFolderReplacingAnOlderFile) {
    // The folder must exist before the call; the older file of the same name in it must be
    // replaced.
    const std::string folder = fnd::paths::join(fnd::paths::caches(), "contracts");
    ASSERT_TRUE(fnd::files::createDirectory(folder));
    ASSERT_TRUE(fnd::files::write(fnd::paths::join(folder, "合同.docx"), std::string("old copy")));
    const std::string content = patternBytes(120000);
    server.serveFile("/files/c7", {content, "application/msword", "attachment; filename=\"合同.docx\"", 0, nullptr});

    std::vector<net::Progress> progress;
    std::optional<fnd::URL> fileURL;
    int failures = 0;
    auto task = XYNetworking::downloadWithURL(
        server.origin() + "/files/c7", fnd::URL::fileURLWithPath(folder),
        [&](const net::Progress& p) { progress.push_back(p); },
        [&](const net::HTTPResponse& response, const fnd::URL& url) {
            EXPECT_EQ(response.statusCode, 200);
            fileURL = url;
        },
        [&](const fnd::Error&) { ++failures; });
    // downloadWithURL starts the transfer itself, so no resume is needed; success gets the 200
    // response and a file URL inside the given folder.
    ASSERT_TRUE(task);
    ASSERT_TRUE(HttpClient::waitForIdle());
    EXPECT_EQ(failures, 0);
    ASSERT_TRUE(fileURL);
    EXPECT_TRUE(fileURL->isFileURL());
    EXPECT_EQ(fileURL->path(), fnd::paths::join(folder, "合同.docx"));
    EXPECT_EQ(fnd::files::read(fileURL->path()).value_or(fnd::Data()).toString(), content);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().completedUnitCount, static_cast<long long>(content.size()));
}

}  // namespace
}  // namespace dravo::test
