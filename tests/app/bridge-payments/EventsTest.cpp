// WeChat's responses as the script hears them: which kind raises which event
// with which body, and nothing while no script runtime is attached.
#include <functional>

#include "PayTestSupport.h"

namespace paytest {
namespace {

// The fixture adds nothing to PayTest. These tests hand responses straight to bridge().onResp.
class BridgeEvents : public PayTest {};

// This builds a response of kind R with only errCode set; every other member keeps the type's
// default.
template <class R> std::shared_ptr<R> response(int errCode) {
    auto r = std::make_shared<R>();
    r->errCode = errCode;
    return r;
}

// Message responses pass any errCode straight through. Pay responses map 0 to "0", give no event
// for -2, and map every other code to "-1". Card-package and base responses raise nothing.
TEST_F(BridgeEvents, EachResponseKindRaisesItsEvent) {
    auto runtime = startScript();
    struct Case {
        const char* kind;
        std::function<std::shared_ptr<svc::BaseResp>(int)> make;
        int errCode;
        std::optional<std::pair<std::string, fnd::Dictionary>> event;  // nothing: no event
    };
    // Each lambda returns the base pointer, so all cases share one std::function type.
    auto message = [](int c) -> std::shared_ptr<svc::BaseResp> { return response<svc::SendMessageToWXResp>(c); };
    auto pay = [](int c) -> std::shared_ptr<svc::BaseResp> { return response<svc::PayResp>(c); };
    auto cards = [](int c) -> std::shared_ptr<svc::BaseResp> { return response<svc::AddCardToWXCardPackageResp>(c); };
    auto base = [](int c) -> std::shared_ptr<svc::BaseResp> { return response<svc::BaseResp>(c); };
    using E = std::pair<std::string, fnd::Dictionary>;
    const Case cases[] = {
        {"message", message, 0, E{"event:didRecvMessageResponse", {{"errCode", "0"}}}},
        {"message", message, -2, E{"event:didRecvMessageResponse", {{"errCode", "-2"}}}},
        {"message", message, -1, E{"event:didRecvMessageResponse", {{"errCode", "-1"}}}},
        {"message", message, -4, E{"event:didRecvMessageResponse", {{"errCode", "-4"}}}},
        {"pay", pay, 0, E{"event:WXPayResult", {{"status", "0"}, {"timeStamp", kNow}}}},
        {"pay", pay, -2, std::nullopt},
        {"pay", pay, -1, E{"event:WXPayResult", {{"status", "-1"}, {"timeStamp", kNow}}}},
        {"pay", pay, -5, E{"event:WXPayResult", {{"status", "-1"}, {"timeStamp", kNow}}}},
        {"pay", pay, 7, E{"event:WXPayResult", {{"status", "-1"}, {"timeStamp", kNow}}}},
        {"cards", cards, 0, std::nullopt},
        {"other", base, -1, std::nullopt},
    };
    for (const auto& c : cases) {
        probe().records.clear();
        bridge().onResp(*c.make(c.errCode));
        runUntilIdle();
        // In the no-event cases the probe must stay empty, so a stray record of any name fails the
        // test.
        if (!c.event) {
            EXPECT_TRUE(probe().records.empty()) << c.kind << " " << c.errCode;
            continue;
        }
        ASSERT_EQ(probe().records.size(), 1u) << c.kind << " " << c.errCode;
        EXPECT_EQ(probe().records[0].first, c.event->first) << c.kind << " " << c.errCode;
        EXPECT_EQ(probe().records[0].second, fnd::Value(c.event->second)) << c.kind << " " << c.errCode;
    }
}

TEST_F(BridgeEvents, AuthBodyEndsAtTheFirstMissingValue) {
    auto runtime = startScript();
    struct Case {
        Text code, state;
        int errCode;
        fnd::Dictionary body;
    };
    // code, state and errCode are added in that order, and the body stops at the first missing
    // one. Without state there is only code; without code the body is empty even when state is
    // set. Empty strings still count as values.
    const Case cases[] = {
        {"c1", "s1", 0, {{"code", "c1"}, {"state", "s1"}, {"errCode", "0"}}},
        {"c1", "s1", -4, {{"code", "c1"}, {"state", "s1"}, {"errCode", "-4"}}},
        {"", "", -2, {{"code", ""}, {"state", ""}, {"errCode", "-2"}}},  // empty is not missing
        {"c1", std::nullopt, 0, {{"code", "c1"}}},
        {std::nullopt, "s1", -4, {}},
        {std::nullopt, std::nullopt, -1, {}},
    };
    for (const auto& c : cases) {
        probe().records.clear();
        svc::SendAuthResp auth;
        auth.code = c.code;
        auth.state = c.state;
        auth.errCode = c.errCode;
        bridge().onResp(auth);
        runUntilIdle();
        // Exactly one event arrives each time, even when its body is empty.
        auto events = probe().all("event:didRecvAuthResponse");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0], fnd::Value(c.body)) << c.code.value_or("(none)") << "/" << c.state.value_or("(none)");
    }
}

// The status passed in makes no difference: four calls give four text events with the same body.
TEST_F(BridgeEvents, PayStatusCallRaisesTextWhateverTheStatus) {
    auto runtime = startScript();
    for (const char* status : {"0", "1", "-1", ""}) bridge().wxPayStatusCallJs(status);
    runUntilIdle();
    auto events = probe().all("event:text");
    ASSERT_EQ(events.size(), 4u);
    for (const auto& e : events) EXPECT_EQ(e, fnd::Value(fnd::Dictionary{{"name", "messageFormNative"}}));
}

TEST_F(BridgeEvents, EventsAreDroppedWhileNoRuntimeIsAttached) {
    auto first = startScript();
    // Releasing the runtime detaches it, and the assert checks that the bridge then holds none.
    first.reset();
    ASSERT_EQ(bridge().bridge(), nullptr);

    svc::PayResp pay;
    bridge().onResp(pay);
    svc::SendMessageToWXResp message;
    bridge().onResp(message);
    bridge().wxPayStatusCallJs("0");
    runUntilIdle();

    // A runtime attached afterwards hears nothing of them, only its own start.
    probe().records.clear();
    // This is created directly rather than through startScript, which clears the probe after load.
    // That way, the names check sees everything this runtime received.
    auto second = script::ScriptRuntime::create(fnd::URL::fileURLWithPath(payFixture("pay.jsbundle")));
    runUntilIdle();
    // Only "loaded" appears: the three responses sent while detached were not held for later.
    EXPECT_EQ(probe().names(), std::vector<std::string>{"loaded"});

    // Once attached, the same response reaches it.
    bridge().onResp(pay);
    runUntilIdle();
    EXPECT_EQ(probe().all("event:WXPayResult").size(), 1u);
}

}  // namespace
}  // namespace paytest
