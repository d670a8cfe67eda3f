/*
 * Checks the sandbox ApiServer through the app's own HttpClient: the demo endpoints for paged
 * contract lists, contract management and service plugs with their banners and pages, then the
 * server's tools for scripted answers, its request log, held answers and refusal once stopped. The
 * callbacks fill an Outcome asynchronously, so each test waits for HttpClient::waitForIdle before
 * reading it. The call helper bundles one request, that wait and a JSON parse of the body.
 */
#include "platform/net/NetTestSupport.h"

namespace dravo::test {
namespace {

using net::HttpClient;

class ApiServerTest : public SandboxTest {
protected:
    // One request through the app's HTTP client; the body read as JSON.
    fnd::Value call(const std::string& method, const std::string& path, const net::Parameters& params,
                    Outcome* outcome = nullptr) {
        Outcome local;
        // Callers needing status or raw body pass their own Outcome; otherwise a local one is used
        // and dropped.
        Outcome& o = outcome ? *outcome : local;
        // The client is based on apiBase, so relative paths such as service/... resolve beneath
        // it.
        HttpClient client(server.apiBase());
        // Any method other than GET is sent as POST.
        if (method == "GET")
            client.GET(path, params, nullptr, o.success(), o.failure());
        else
            client.POST(path, params, nullptr, o.success(), o.failure());
        EXPECT_TRUE(HttpClient::waitForIdle());
        // Exactly one callback, success or failure, per request.
        EXPECT_EQ(o.calls(), 1);
        return fnd::Value::fromJSON(o.body);
    }

    // Page i of the list for sid 7, signed in with the demo token unless told otherwise.
    fnd::Value contracts(const std::string& page, const std::string& token = "demo-token") {
        return call("GET", "service/contractlist.aspx", {{"tok", token}, {"sid", "7"}, {"i", page}});
    }
};

TEST_F(ApiServerTest, ContractListPagesByTenForTheSignedInUser) {
    struct Case {
        net::Parameters params;
        std::size_t count;
    };
    // Sid 7 has 12 contracts in pages of ten: 10, then 2, then none. The group id g1 resolves to
    // the same service, while g2 finds none.
    const Case cases[] = {
        {{{"tok", "demo-token"}, {"sid", "7"}, {"i", "1"}}, 10},
        {{{"tok", "demo-token"}, {"sid", "7"}, {"i", "2"}}, 2},
        {{{"tok", "demo-token"}, {"sid", "7"}, {"i", "3"}}, 0},
        {{{"tok", "demo-token"}, {"parleid", "g1"}, {"i", "1"}}, 10},  // the room's group finds the service
        {{{"tok", "demo-token"}, {"parleid", "g2"}, {"i", "1"}}, 0},
    };
    for (const auto& c : cases) {
        auto json = call("GET", "service/contractlist.aspx", c.params);
        const auto& object = json["returnObject"];
        ASSERT_TRUE(object.isDictionary()) << json.toJSON();
        EXPECT_EQ(object["contractarray"].count(), c.count) << json.toJSON();
        EXPECT_TRUE(object["serviceinfo"]["mobile"].isString());
        EXPECT_TRUE(object["serviceinfo"]["sid"].isNumber());  // a number on the wire, as the app expects
    }
    auto first = contracts("1")["returnObject"];
    EXPECT_EQ(first["serviceinfo"]["mobile"].stringValue(), "13800138000");
    // The sid's description reads "7", matching the requested id.
    EXPECT_EQ(first["serviceinfo"]["sid"].description(), "7");
    const auto& c0 = first["contractarray"][0];
    for (const char* key : {"cid", "cname", "ctype", "cstatus", "curl", "remark", "date"})
        EXPECT_FALSE(c0[key].isAbsent()) << key;
    EXPECT_NE(c0["date"].stringValue().find('T'), std::string::npos);

    // A wrong token yields isError 1 with a non-empty message.
    auto refused = contracts("1", "wrong-token");
    EXPECT_EQ(refused["isError"].description(), "1");
    EXPECT_FALSE(refused["errormessage"].stringValue().empty());
}

TEST_F(ApiServerTest, ContractManagementChangesTheList) {
    auto manage = [&](const std::string& type, net::Parameters params, const std::string& token = "demo-token") {
        // The type and token travel in the query and the fields in the form body, as the log in a
        // later test shows.
        return call("POST", "service/contractmanage.aspx?type=" + type + "&tok=" + token, params);
    };
    auto findContract = [&](const std::string& cid) -> fnd::Value {
        // Only pages 1 and 2 are searched; a contract not found there comes back as an absent
        // Value.
        for (const auto& page : {"1", "2"}) {
            auto list = contracts(page)["returnObject"]["contractarray"];
            for (std::size_t i = 0; i < list.count(); ++i)
                if (list[i]["cid"].description() == cid) return list[i];
        }
        return {};
    };

    // A review request appears first, in progress.
    auto created = manage("create", {{"sid", "7"}, {"ctype", "3"}, {"cname", "新合同"}, {"remark", "请尽快"}});
    // A successful create puts the new contract first on page 1 with status 0.
    EXPECT_EQ(created["isError"].description(), "0");
    auto newest = contracts("1")["returnObject"]["contractarray"][0];
    EXPECT_EQ(newest["cname"].stringValue(), "新合同");
    EXPECT_EQ(newest["ctype"].description(), "3");
    EXPECT_EQ(newest["cstatus"].description(), "0");

    struct Case {
        std::string type;
        net::Parameters params;
        const char* key;
        std::string result;
    };
    // The send endpoint reports through errorCode rather than isError, hence the key column.
    // Failures come from an unknown cid, a malformed address, a finished review, a create without
    // a name and an unknown type; each must carry an errormessage.
    const Case cases[] = {
        {"edit", {{"cid", "1004"}, {"remark", "改第三条"}}, "isError", "0"},
        {"edit", {{"cid", "9999"}, {"remark", "x"}}, "isError", "1"},
        {"send", {{"cid", "1005"}, {"email", "li@example.com"}}, "errorCode", "0"},
        {"send", {{"cid", "1005"}, {"email", "not-an-address"}}, "errorCode", "1"},
        {"cancel", {{"cid", "1001"}}, "isError", "0"},  // a drafting request in progress
        {"cancel", {{"cid", "1006"}}, "isError", "1"},  // a finished review cannot be cancelled
        {"create", {{"sid", "7"}, {"ctype", "2"}}, "isError", "1"},
        {"nonsense", {}, "isError", "1"},
    };
    for (const auto& c : cases) {
        auto json = manage(c.type, c.params);
        EXPECT_EQ(json[c.key].description(), c.result) << c.type << " " << json.toJSON();
        if (c.result != "0") {
            EXPECT_FALSE(json["errormessage"].stringValue().empty()) << c.type;
        }
    }
    EXPECT_EQ(findContract("1004")["ctype"].description(), "2");
    // The cancelled 1001 is no longer listed.
    EXPECT_TRUE(findContract("1001").isAbsent());
    {
        // The demo state is read under its mutex; only the accepted send recorded a mail, the
        // rejected one recorded none.
        std::lock_guard<std::mutex> lk(server.demoMutex());
        ASSERT_EQ(server.demo().sentMails.size(), 1u);
        EXPECT_EQ(server.demo().sentMails[0].email, "li@example.com");
        EXPECT_EQ(server.demo().sentMails[0].cid, "1005");
    }
    // Without a valid token nothing changes.
    EXPECT_EQ(manage("cancel", {{"cid", "1002"}}, "stolen")["isError"].description(), "1");
    // The refused cancel left 1002 listed.
    EXPECT_FALSE(findContract("1002").isAbsent());
}

TEST_F(ApiServerTest, ServesServicesTheirBannersAndDetailPages) {
    // Sid 7 has three plugs; each title field holds a banner URL.
    auto json = call("GET", "service/pluglist.aspx", {{"sid", "7"}});
    const auto& plugs = json["returnObject"]["plugarray"];
    ASSERT_EQ(plugs.count(), 3u);
    for (const char* key : {"title", "infourl", "pid", "sname", "mprice", "intr"}) EXPECT_FALSE(plugs[0][key].isAbsent()) << key;

    // No base: the banner and page URLs are absolute. All three requests run together under one
    // wait.
    HttpClient client;
    Outcome banner;
    client.GET(plugs[0]["title"].stringValue(), {}, nullptr, banner.success(), banner.failure());
    Outcome page, missing;
    auto pageURL = server.webBase() + "web/reserveplug.aspx?tok=demo-token&sid=7&pid=" + plugs[0]["pid"].stringValue();
    client.GET(pageURL, {}, nullptr, page.success(), page.failure());
    client.GET(server.webBase() + "web/reserveplug.aspx?tok=demo-token&sid=7&pid=999", {}, nullptr, missing.success(),
               missing.failure());
    ASSERT_TRUE(HttpClient::waitForIdle());
    ASSERT_EQ(banner.successes, 1);
    EXPECT_EQ(banner.response->MIMEType(), "image/png");
    // Bytes 1 to 3 of a PNG file are its signature letters.
    EXPECT_EQ(banner.body.toString().substr(1, 3), "PNG");
    ASSERT_EQ(page.successes, 1);
    EXPECT_EQ(page.response->MIMEType(), "text/html");
    EXPECT_NE(page.body.toString().find(plugs[0]["sname"].stringValue()), std::string::npos);
    ASSERT_EQ(missing.failures, 1);
    // An unknown pid fails with a 404 response.
    EXPECT_EQ(missing.response->statusCode, 404);

    EXPECT_EQ(call("GET", "service/pluglist.aspx", {{"sid", "8"}})["returnObject"]["plugarray"].count(), 0u);
}

TEST_F(ApiServerTest, ScriptedAnswersComeFirstAndMatchTheirRouteQuery) {
    // Two answers queue on one route and query; matching requests take them in order, one each.
    server.answer("/cgi/service/contractmanage.aspx?type=cancel", sandbox::Reply::text("<html>oops</html>", 200, "text/html"));
    server.answer("/cgi/service/contractmanage.aspx?type=cancel", sandbox::Reply::json(fnd::Dictionary{{"isError", 0}}, 500));

    Outcome edit, first, second, third;
    // An edit does not match type=cancel, so the demo answers it; the cancels still match though
    // their query also carries tok.
    auto editJSON = call("POST", "service/contractmanage.aspx?type=edit&tok=demo-token", {{"cid", "1004"}, {"remark", "r"}}, &edit);
    EXPECT_EQ(editJSON["isError"].description(), "0");  // another type: the demo answers
    call("POST", "service/contractmanage.aspx?type=cancel&tok=demo-token", {{"cid", "1002"}}, &first);
    call("POST", "service/contractmanage.aspx?type=cancel&tok=demo-token", {{"cid", "1002"}}, &second);
    auto demo = call("POST", "service/contractmanage.aspx?type=cancel&tok=demo-token", {{"cid", "1002"}}, &third);
    EXPECT_EQ(first.body.toString(), "<html>oops</html>");
    EXPECT_EQ(second.failures, 1);
    // A 500 status makes this a failure even though the scripted body reports no error.
    EXPECT_EQ(second.response->statusCode, 500);
    EXPECT_EQ(demo["isError"].description(), "0");  // scripted answers used up

    // answerAlways is not used up: both requests get 503.
    server.answerAlways("/cgi/service/pluglist.aspx", sandbox::Reply::text("", 503));
    for (int i = 0; i < 2; ++i) {
        Outcome o;
        call("GET", "service/pluglist.aspx", {}, &o);
        EXPECT_EQ(o.response->statusCode, 503);
    }

    auto log = server.requestsTo("/cgi/service/contractmanage.aspx");
    // The edit and three cancels; pluglist requests are logged apart. Entry 1 is the first cancel,
    // with its method, query, form body, parameters and headers kept.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].method, "POST");
    EXPECT_EQ(log[1].query, "type=cancel&tok=demo-token");
    EXPECT_EQ(log[1].body, "cid=1002");
    EXPECT_EQ(log[1].param("tok").value_or(""), "demo-token");
    EXPECT_EQ(log[1].header("Content-Type").value_or(""), "application/x-www-form-urlencoded");
}

TEST_F(ApiServerTest, AHeldAnswerWaitsForItsReleaseAndAStoppedServerRefuses) {
    // The hold catches the next pluglist request; waitUntilArrived returns once it reaches the
    // server.
    auto hold = server.holdNext("/cgi/service/pluglist.aspx");
    HttpClient client(server.apiBase());
    Outcome o;
    client.GET("service/pluglist.aspx", {{"sid", "7"}}, nullptr, o.success(), o.failure());
    ASSERT_TRUE(hold->waitUntilArrived());
    EXPECT_EQ(server.requestsTo("/cgi/service/pluglist.aspx").size(), 1u);  // logged while held
    advance(120);  // virtual time: costs nothing, answers nothing
    EXPECT_EQ(o.calls(), 0);
    // Only the release sends the held answer.
    hold->release();
    ASSERT_TRUE(HttpClient::waitForIdle());
    EXPECT_EQ(o.successes, 1);

    server.stop();
    Outcome refused;
    client.GET("service/pluglist.aspx", {}, nullptr, refused.success(), refused.failure());
    ASSERT_TRUE(HttpClient::waitForIdle());
    ASSERT_EQ(refused.failures, 1);
    // Once stopped, the server refuses connections, and the client reports it cannot connect.
    EXPECT_EQ(refused.error->code, net::URLErrorCannotConnectToHost);
}

}  // namespace
}  // namespace dravo::test
