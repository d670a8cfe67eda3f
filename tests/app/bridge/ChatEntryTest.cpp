// The script's ways into the chats and its checks for the social apps.
#include "BridgeTestSupport.h"
#include "services/QqApi.h"
#include "services/WeChatApi.h"

namespace bridgetest {
namespace {

// The notification is posted only when groupId and sid are both present and not blank. A missing
// or empty mobile still posts, and is sent as "".
TEST_F(BridgeTest, ChatRoomRequestIsPostedOnlyWithAGroupAndASid) {
    struct Case {
        const char* what;
        Text groupId, mobile, sid;
        bool posts;
        // nullptr appears only in cases that do not post, and those cases never read it.
        const char* postedMobile;
    };
    const Case cases[] = {
        {"all given", "g1", "13800000000", "7", true, "13800000000"},
        {"empty mobile", "g1", "", "7", true, ""},
        {"no mobile", "g1", std::nullopt, "7", true, ""},
        {"blank group id", " ", "138", "7", false, nullptr},
        {"no group id", std::nullopt, "138", "7", false, nullptr},
        {"empty sid", "g1", "138", "", false, nullptr},
        {"blank sid", "g1", "138", "   ", false, nullptr},
        {"no sid", "g1", "138", std::nullopt, false, nullptr},
    };
    for (const auto& c : cases) {
        posted.clear();
        bridge().gotoChatRoomWithGroupId(c.groupId, c.mobile, c.sid);
        if (!c.posts) {
            EXPECT_TRUE(posted.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(posted.size(), 1u) << c.what;
        EXPECT_EQ(posted[0].name, "跳转即时聊天");
        // The notification is posted with no object. Everything it carries is in userInfo.
        EXPECT_FALSE(posted[0].hasObject);
        // groupId and sid are dereferenced only in posting cases, where both are set.
        EXPECT_EQ(posted[0].userInfo,
                  (fnd::Dictionary{{"groupId", *c.groupId}, {"mobile", c.postedMobile}, {"sid", *c.sid}}))
            << c.what;
    }
}

TEST_F(BridgeTest, CustomerServiceRequestIsPostedWithNothingAttached) {
    bridge().gotoZhiChiRoom();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, "跳转智齿客服");
    EXPECT_FALSE(posted[0].hasObject);
    // The customer-service request carries no userInfo at all.
    EXPECT_TRUE(posted[0].userInfo.empty());
}

TEST_F(BridgeTest, InstalledChecksAnswerYesOrNo) {
    // WeChat and QQ are set to opposite states on each pass, so an answer taken from the wrong app
    // would fail.
    for (bool installed : {true, false}) {
        svc::WeChatApi::sharedInstance().setInstalled(installed);
        svc::QqApi::sharedInstance().setInstalled(!installed);
        fnd::Array wx, qq;
        bridge().isWXAppInstalled(script::Callback([&](fnd::Array a) { wx = std::move(a); }));
        bridge().isQQInstalled(script::Callback([&](fnd::Array a) { qq = std::move(a); }));
        // Each answer is a one-element array holding the text "YES" or "NO".
        EXPECT_EQ(wx, (fnd::Array{installed ? "YES" : "NO"}));
        EXPECT_EQ(qq, (fnd::Array{installed ? "NO" : "YES"}));
    }
    // A call without a callback is harmless.
    bridge().isWXAppInstalled(script::Callback());
}

}  // namespace
}  // namespace bridgetest
