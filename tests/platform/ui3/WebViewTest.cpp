/*
 * Tests the web view's load lifecycle: the delegate callbacks and their order, a new load ending
 * an old one, a load the delegate refuses, a URL that cannot be parsed, and pages fetched from the
 * sandbox server. Events records each callback as one line in `log` and answers should-start with
 * `allow`, so each test compares the log with an expected sequence. Starts arrive on the main
 * queue. Tests therefore call runUntilIdle between loadRequest and finishLoad or failLoad. The
 * fetch test also waits for the HTTP client before reading the log.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/RemoteImageCache.h"
#include "platform/net/NetTestSupport.h"
#include "support/Harness.h"
#include "ui/WebView.h"

namespace {

struct Events : ui::WebViewDelegate {
    std::vector<std::string> log;
    // Returned unchanged from should-start. Left empty, loads go ahead in these tests; false makes
    // the web view drop the load without recording it.
    std::optional<bool> allow;
    std::optional<bool> shouldStartLoadWithRequest(ui::WebView&, const ui::URLRequest& r,
                                                   ui::WebViewNavigationType type) override {
        log.push_back("should " + r.URL + (type == ui::WebViewNavigationType::Reload ? " reload" : ""));
        return allow;
    }
    void webViewDidStartLoad(ui::WebView&) override { log.push_back("start"); }
    // Logs the content that ends the load, whether it was handed to finishLoad or fetched from a
    // server.
    void webViewDidFinishLoad(ui::WebView& w) override { log.push_back("finish " + w.pageContent()); }
    void didFailLoadWithError(ui::WebView&, const fnd::Error& e) override {
        log.push_back("fail " + std::to_string(e.code));
    }
};

class WebViewTest : public dravo::test::PlatformTest {
protected:
    std::shared_ptr<ui::WebView> web = std::make_shared<ui::WebView>(ui::Rect(0, 64, 375, 603));
    std::shared_ptr<Events> events = std::make_shared<Events>();
    void SetUp() override { web->setDelegate(events); }
};

TEST_F(WebViewTest, TheHarnessDrivesStartFinishAndFail) {
    web->setScalesPageToFit(true);
    web->loadRequest(ui::URLRequest::requestWithURL("http://127.0.0.1:1/web/a.aspx"));
    EXPECT_TRUE(web->isLoading());
    EXPECT_FALSE(web->finishLoad()) << "not started yet: the start comes on the main queue";
    // Runs the posted start, so "should" and "start" are now in the log and finishLoad can
    // succeed.
    runUntilIdle();
    EXPECT_TRUE(web->finishLoad("<p>a</p>"));
    EXPECT_FALSE(web->isLoading());
    EXPECT_FALSE(web->failLoad(fnd::Error("x", 1))) << "nothing under way";

    // A reload asks the delegate again, this time with the Reload navigation type.
    web->reload();
    runUntilIdle();
    EXPECT_TRUE(web->failLoad(fnd::Error("NSURLErrorDomain", -1001)));
    EXPECT_EQ(events->log, (std::vector<std::string>{"should http://127.0.0.1:1/web/a.aspx", "start", "finish <p>a</p>",
                                                     "should http://127.0.0.1:1/web/a.aspx reload", "start",
                                                     "fail -1001"}));
    // The first load and the reload, each counted once.
    EXPECT_EQ(web->loadedRequests().size(), 2u);
    EXPECT_TRUE(web->scalesPageToFit());
}

TEST_F(WebViewTest, LoadsEndOneAnother) {
    struct Case {
        const char* what;
        std::function<void(ui::WebView&)> act;
        std::vector<std::string> tail;
    };
    std::vector<Case> cases = {
        {"a new load cancels the old", [](ui::WebView& w) { w.loadRequest(ui::URLRequest::requestWithURL("http://h/b")); },
         {"should http://h/b", "fail -999", "start"}},
        {"stopping says nothing", [](ui::WebView& w) { w.stopLoading(); }, {}},
    };
    for (auto& c : cases) {
        events->log.clear();
        web->loadRequest(ui::URLRequest::requestWithURL("http://h/a"));
        runUntilIdle();
        events->log.clear();
        c.act(*web);
        runUntilIdle();
        EXPECT_EQ(events->log, c.tail) << c.what;
        // Ensures the next case begins with no load under way.
        web->stopLoading();
    }

    // Refused by the delegate: nothing happens, nothing is recorded.
    events->allow = false;
    auto before = web->loadedRequests().size();
    web->loadRequest(ui::URLRequest::requestWithURL("http://h/c"));
    runUntilIdle();
    EXPECT_EQ(web->loadedRequests().size(), before);
    EXPECT_FALSE(web->isLoading());

    // A text that is no URL fails after its start.
    events->allow.reset();
    events->log.clear();
    // The space makes the text unparseable. Only the last line is checked, because should and
    // start come before the failure.
    web->loadRequest(ui::URLRequest::requestWithURL("http://h/reserveplug.aspx?tok=a b"));
    runUntilIdle();
    EXPECT_EQ(events->log.back(), "fail -1000");
}

class WebViewFetchTest : public dravo::test::SandboxTest {};

TEST_F(WebViewFetchTest, PagesComeFromTheSandbox) {
    // Connects the web view's loading to the network layer, whose requests the test then awaits
    // with HttpClient::waitForIdle.
    net::connectUiLoaders();
    server.answer("/web/reserveplug.aspx", sandbox::Reply::text("<html>plug</html>", 200, "text/html"));
    server.answer("/web/gone.aspx", sandbox::Reply::text("<html>not here</html>", 404, "text/html"));
    auto web = std::make_shared<ui::WebView>();
    auto events = std::make_shared<Events>();
    web->setDelegate(events);

    web->loadRequest(ui::URLRequest::requestWithURL(server.origin() + "/web/reserveplug.aspx?tok=t&sid=7&pid=3"));
    runUntilIdle();
    ASSERT_TRUE(net::HttpClient::waitForIdle());
    EXPECT_EQ(events->log.back(), "finish <html>plug</html>");
    ASSERT_EQ(server.requestsTo("/web/reserveplug.aspx").size(), 1u);
    // The query string reaches the server as written.
    EXPECT_EQ(server.requestsTo("/web/reserveplug.aspx")[0].query, "tok=t&sid=7&pid=3");

    web->loadRequest(ui::URLRequest::requestWithURL(server.origin() + "/web/gone.aspx"));
    runUntilIdle();
    ASSERT_TRUE(net::HttpClient::waitForIdle());
    EXPECT_EQ(events->log.back(), "finish <html>not here</html>") << "an error page is still a page";

    web->loadRequest(ui::URLRequest::requestWithURL(sandbox::ApiServer::refusedOrigin() + "/web/x"));
    runUntilIdle();
    ASSERT_TRUE(net::HttpClient::waitForIdle());
    // An origin that refuses connections ends the load with the cannot-connect code, not a page.
    EXPECT_EQ(events->log.back(), "fail " + std::to_string(net::URLErrorCannotConnectToHost));
    EXPECT_FALSE(web->isLoading());
}

}  // namespace
