// The sign-in handoff from the script, the script's sign-out, and the name and
// avatar changes of the stored user.
#include "BridgeTestSupport.h"
#include "im/ImRecords.h"

namespace bridgetest {
namespace {

// Inputs of one handoff with its expected outcome. storedName and storedHead are what the stored
// model should hold, and they are empty when the given name or head is empty or blank.
struct HandoffCase {
    const char* what;
    Text userName, headUrl, token, parleId;
    bool stored;     // a model is stored afterwards
    bool imSignedIn; // the IM sign-in succeeded
    Text storedName, storedHead;
};

// Lets gtest print a case by its description.
void PrintTo(const HandoffCase& c, std::ostream* os) { *os << c.what; }

class SignInHandoff : public BridgeTest, public ::testing::WithParamInterface<HandoffCase> {};

TEST_P(SignInHandoff, ReplacesTheStoredUserAndSignsInToIm) {
    const HandoffCase& c = GetParam();
    // A user signed in before, with the client's automatic sign-in on.
    dravo::ETUIUtil::setLoginModel(model("old", "http://img.test/old.png", "old-token", "old01"));
    client().setIsAutoLoginEnabled(true);

    bridge().loginCallWithUserName(c.userName, c.headUrl, c.token, c.parleId);
    runUntilIdle();

    auto stored = dravo::ETUIUtil::getLoginModel();
    // Nothing is stored when the token or the IM id is missing, empty or blank. The earlier user
    // is gone in those cases too.
    ASSERT_EQ(stored != nullptr, c.stored);
    if (stored) {
        EXPECT_EQ(stored->userName, c.storedName);
        EXPECT_EQ(stored->userHead, c.storedHead);
        // The token and IM id are stored exactly as given.
        EXPECT_EQ(stored->userToken, c.token);
        EXPECT_EQ(stored->parleId, c.parleId);
    }

    EXPECT_EQ(client().isLoggedIn(), c.imSignedIn);
    EXPECT_EQ(service->isOnline(kImUser), c.imSignedIn);
    // A successful IM sign-in sets the MessageSummary push style, and the service receives it too.
    // Otherwise the style stays SimpleBanner.
    const auto style = c.imSignedIn ? im::ImPushDisplayStyle::MessageSummary : im::ImPushDisplayStyle::SimpleBanner;
    EXPECT_EQ(client().pushNotificationOptions().displayStyle, style);
    EXPECT_EQ(client().isAutoLoginEnabled(), !c.imSignedIn) << "only a successful sign-in switches it off";
    if (c.imSignedIn) {
        auto onService = service->pushOptions(kImUser);
        ASSERT_TRUE(onService);
        EXPECT_EQ(onService->displayStyle, im::ImPushDisplayStyle::MessageSummary);
    }
    // Neither the new nor the old token reaches the log.
    EXPECT_TRUE(logHoldsNone({c.token.value_or(""), "old-token"}));
}

// The names are built from the index because the descriptions contain spaces and other characters
// that gtest does not accept in test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignInHandoff,
    ::testing::Values(
        HandoffCase{"everything given", "李明", "http://img.test/a.png", "tok-1", "li01", true, true, "李明",
                    "http://img.test/a.png"},
        HandoffCase{"empty name and blank head", "", " \t", "tok-1", "li01", true, true, std::nullopt, std::nullopt},
        HandoffCase{"no name or head at all", std::nullopt, std::nullopt, "tok-1", "li01", true, true, std::nullopt,
                    std::nullopt},
        HandoffCase{"empty token", "李明", "h", "", "li01", false, false, {}, {}},
        HandoffCase{"blank token", "李明", "h", "  ", "li01", false, false, {}, {}},
        HandoffCase{"no token", "李明", "h", std::nullopt, "li01", false, false, {}, {}},
        HandoffCase{"empty IM id", "李明", "h", "tok-1", "", false, false, {}, {}},
        HandoffCase{"blank IM id", "李明", "h", "tok-1", "\u3000", false, false, {}, {}},
        // The service does not know this account: the sign-in fails, the user stays stored.
        HandoffCase{"IM sign-in refused", "李明", "h", "tok-1", "ghost", true, false, "李明", "h"}),
    [](const ::testing::TestParamInfo<HandoffCase>& info) { return "case" + std::to_string(info.index); });

// A later handoff with an empty token removes the stored user.
TEST_F(BridgeTest, EmptyTokenAfterAGoodHandoffSignsOutNatively) {
    bridge().loginCallWithUserName("李明", "h", "tok-1", kImUser);
    runUntilIdle();
    ASSERT_TRUE(dravo::ETUIUtil::isOrLogin());
    bridge().loginCallWithUserName("李明", "h", "", kImUser);
    runUntilIdle();
    EXPECT_FALSE(dravo::ETUIUtil::isOrLogin());
}

TEST_F(BridgeTest, SignOutLeavesTheStoredUserForTheNextHandoff) {
    bridge().loginCallWithUserName("李明", "h", "tok-1", kImUser);
    runUntilIdle();
    ASSERT_TRUE(client().isLoggedIn());

    // Signs out of IM but keeps the stored model. A second call while signed out must not fail,
    // and a new handoff signs in again.
    bridge().loginoutCall();
    runUntilIdle();
    EXPECT_FALSE(client().isLoggedIn());
    auto stored = dravo::ETUIUtil::getLoginModel();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->userToken, Text("tok-1"));

    bridge().loginoutCall();  // signed off already: nothing breaks
    runUntilIdle();

    bridge().loginCallWithUserName("王", std::nullopt, "tok-2", kImUser);
    runUntilIdle();
    EXPECT_TRUE(client().isLoggedIn());
    EXPECT_EQ(dravo::ETUIUtil::getLoginModel()->userName, Text("王"));
}

TEST_F(BridgeTest, NameAndAvatarChangesApplyOnlyToAStoredUser) {
    using Change = void (dravo::InteractiveManager::*)(std::optional<std::string>);
    struct Case {
        const char* what;
        Change change;
        bool nameField;
        Text value;
    };
    const Case cases[] = {
        {"new name", &dravo::InteractiveManager::changeUserNickName, true, "小李"},
        {"empty name, kept as given", &dravo::InteractiveManager::changeUserNickName, true, ""},
        {"no name", &dravo::InteractiveManager::changeUserNickName, true, std::nullopt},
        {"new head", &dravo::InteractiveManager::changeUserHead, false, "http://img.test/b.png"},
        {"blank head, kept as given", &dravo::InteractiveManager::changeUserHead, false, "  "},
    };
    // Each case runs first with no stored user, which must stay unstored, then with one.
    for (const auto& c : cases) {
        // Without a stored user nothing is stored.
        dravo::ETUIUtil::removeLoginModel();
        (bridge().*c.change)(c.value);
        EXPECT_FALSE(dravo::ETUIUtil::isOrLogin()) << c.what;

        dravo::ETUIUtil::setLoginModel(model("李明", "http://img.test/a.png", "tok-1", "li01"));
        (bridge().*c.change)(c.value);
        auto stored = dravo::ETUIUtil::getLoginModel();
        ASSERT_TRUE(stored) << c.what;
        // The changed field holds the value exactly as given, including empty, blank or missing.
        // The other field, the token and the IM id stay as they were.
        EXPECT_EQ(c.nameField ? stored->userName : stored->userHead, c.value) << c.what;
        EXPECT_EQ(c.nameField ? stored->userHead : stored->userName,
                  Text(c.nameField ? "http://img.test/a.png" : "李明"))
            << c.what;
        EXPECT_EQ(stored->userToken, Text("tok-1")) << c.what;
        EXPECT_EQ(stored->parleId, Text("li01")) << c.what;
    }
}

}  // namespace
}  // namespace bridgetest
