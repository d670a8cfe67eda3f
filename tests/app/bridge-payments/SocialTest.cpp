// Sharing and social sign-in from the script: the share data and sheet, the
// sign-in callback's shape, and what is logged.
#include "PayTestSupport.h"
#include "services/SocialShareKit.h"

namespace paytest {
namespace {

// The fixture gives access to SocialShareKit, whose login and share calls are recorded and whose
// logins are answered by setLoginAnswer.
class Social : public PayTest {
protected:
    static svc::SocialShareKit& share() { return svc::SocialShareKit::sharedInstance(); }
};

TEST_F(Social, SignInCallsBackWithTheAccountShapedForTheScript) {
    // Sign-in is presented on the key window's root controller, and the recorded call names it by
    // class.
    keyWindowWithRoot();
    auto runtime = startScript();
    struct Case {
        const char* method;
        const char* platform;
        long responseCode;
        svc::SocialAccount account;
        std::optional<fnd::Dictionary> received;  // nothing: no callback
    };
    // With full, WeChat reports union-1 as userId and QQ reports open-1. In blank, the name is a
    // space and one id is a tab.
    svc::SocialAccount full{"", "李明", "usid-1", "union-1", "open-1", "access-secret-1", "http://img.test/a.png"};
    svc::SocialAccount blank{"", " ", "usid-2", "", "\t", "access-secret-2", ""};
    // Blank values come back as empty strings. The cancel code and 500 still call login but give
    // no callback.
    const Case cases[] = {
        {"gotoWeiXinLogin", "wxsession", 200, full,
         fnd::Dictionary{{"userName", "李明"}, {"userId", "union-1"}, {"iconURL", "http://img.test/a.png"}}},
        {"gotoQQLogin", "qq", 200, full,
         fnd::Dictionary{{"userName", "李明"}, {"userId", "open-1"}, {"iconURL", "http://img.test/a.png"}}},
        {"gotoWeiXinLogin", "wxsession", 200, blank,
         fnd::Dictionary{{"userName", ""}, {"userId", ""}, {"iconURL", ""}}},
        {"gotoQQLogin", "qq", 200, blank, fnd::Dictionary{{"userName", ""}, {"userId", ""}, {"iconURL", ""}}},
        {"gotoWeiXinLogin", "wxsession", svc::SocialResponseCancel, full, std::nullopt},
        {"gotoQQLogin", "qq", 500, full, std::nullopt},
    };
    for (const auto& c : cases) {
        probe().records.clear();
        svc::CallRecord::shared().clear();
        share().setLoginAnswer(c.platform, c.responseCode, c.account);
        scriptCalls(*runtime, c.method, {}, true);

        auto logins = callsTo("SocialShareKit", "login");
        ASSERT_EQ(logins.size(), 1u) << c.method;
        // The arguments are the platform name and the class name of the presenting controller.
        EXPECT_EQ(logins[0].arguments, (fnd::Array{c.platform, "UIViewController"})) << "on the key window's root";
        auto received = probe().all(std::string("callback:") + c.method);
        if (!c.received) {
            EXPECT_TRUE(received.empty()) << c.method << " " << c.responseCode;
            continue;
        }
        ASSERT_EQ(received.size(), 1u) << c.method;
        // The callback's argument is a one-element array holding the account dictionary.
        EXPECT_EQ(received[0], fnd::Value(fnd::Array{*c.received})) << c.method;
    }
    // WeChat's sign-in is logged, without its access token.
    EXPECT_TRUE(logHolds("username is 李明, unionId is union-1"));
    // The access secret of every case must be absent from the whole captured log.
    EXPECT_FALSE(logHolds("access-secret"));
}

TEST_F(Social, ShareKeepsThePreviousDataForEmptyValues) {
    auto root = keyWindowWithRoot();
    auto runtime = startScript();
    // The second argument is not used for the share data; the title becomes the sheet's text.
    scriptCalls(*runtime, "shareTarget", {"合同审核", "unused", "http://img.test/s.png", "http://web.test/s"});

    const char* platforms[] = {"qq", "wxsession", "wxtimeline"};
    auto expectShareData = [&](const std::string& title, const std::string& link) {
        // The image resource and its url, from the third argument, are shared by all platforms.
        EXPECT_EQ(share().data().urlResource().type, svc::ShareURLResourceType::Image);
        EXPECT_EQ(share().data().urlResource().url, "http://img.test/s.png");
        for (const char* p : platforms) {
            EXPECT_EQ(share().data().platformData(p).title, title) << p;
            EXPECT_EQ(share().data().platformData(p).url, link) << p;
        }
    };
    expectShareData("合同审核", "http://web.test/s");
    // The titles, then the links, each for QQ, WeChat chat and WeChat moments.
    std::vector<std::string> order;
    // Calls are recorded in order. The first argument's description gives the platform, or the
    // resource type as a number for setUrlResource.
    for (const auto& c : svc::CallRecord::shared().callsTo("SocialShareKit"))
        order.push_back(c.method + ":" + c.arguments[0].description());
    EXPECT_EQ(order, (std::vector<std::string>{"setUrlResource:1", "setTitle:qq", "setTitle:wxsession",
                                               "setTitle:wxtimeline", "setURL:qq", "setURL:wxsession",
                                               "setURL:wxtimeline", "presentSnsIconSheetView:UIViewController"}));
    ASSERT_TRUE(share().presentedSheet());
    EXPECT_EQ(share().presentedSheet()->shareText, "合同审核");

    // Empty, blank and missing values leave what the first share set; the sheet's text is empty.
    const fnd::Array emptyCalls[] = {
        {"", "", "", ""},
        {" ", "content", "\t", "  "},
        {fnd::Value::null(), fnd::Value::null(), fnd::Value::null(), fnd::Value::null()},
    };
    // Each of these argument sets is empty, whitespace or null. Nothing is set, and only the sheet
    // is presented again.
    for (const auto& args : emptyCalls) {
        svc::CallRecord::shared().clear();
        scriptCalls(*runtime, "shareTarget", args);
        expectShareData("合同审核", "http://web.test/s");
        auto presented = callsTo("SocialShareKit", "presentSnsIconSheetView");
        ASSERT_EQ(presented.size(), 1u);
        // Only the presentation call is recorded, which shows no setter ran.
        EXPECT_EQ(svc::CallRecord::shared().callsTo("SocialShareKit").size(), 1u) << "nothing set";
        // Arguments: presenter class, share app key, empty text, "(null)", the platforms in the
        // order wxsession, wxtimeline, qq, and the delegate.
        EXPECT_EQ(presented[0].arguments, (fnd::Array{"UIViewController", kShareAppKey, "", "(null)",
                                                      fnd::Array{"wxsession", "wxtimeline", "qq"}, "delegate"}));
    }

    // A new title alone replaces only the titles.
    scriptCalls(*runtime, "shareTarget", {"服务", "", "", ""});
    expectShareData("服务", "http://web.test/s");
    EXPECT_EQ(share().presentedSheet()->shareText, "服务");
    EXPECT_EQ(share().presentedSheet()->presenter, root->className());
}

// Only the 200 response writes the line naming wxtimeline; cancel writes nothing.
TEST_F(Social, FinishedShareIsLoggedWithItsPlatformOnlyOnSuccess) {
    keyWindowWithRoot();
    struct Case {
        long responseCode;
        bool logged;
    };
    auto shareLines = [] {
        std::size_t n = 0;
        // Lines are counted rather than just found, because a line from an earlier round stays in
        // the capture.
        for (const auto& line : fnd::Log::captured()) n += line.find("share to sns name is wxtimeline") != std::string::npos;
        return n;
    };
    for (auto [code, logged] : {Case{svc::SocialResponseCancel, false}, Case{200, true}}) {
        auto before = shareLines();
        // The bridge is called directly, with no script, and the simulated sheet then picks
        // wxtimeline with the case's response code.
        bridge().shareTarget("t", "c", "", "");
        ASSERT_TRUE(share().choosePlatformInShareSheet("wxtimeline", code));
        runUntilIdle();
        EXPECT_EQ(shareLines(), before + (logged ? 1 : 0)) << code;
    }
}

}  // namespace
}  // namespace paytest
