// The demo walk writes to the lawyer from the consultation room's input bar, with an emoji from the panel.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "WalkTestSupport.h"
#include "foundation/Paths.h"
#include "foundation/Utf16.h"
#include "foundation/Value.h"
#include "im/ImChatManager.h"
#include "im/ImClient.h"
#include "im/ImConversation.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"
#include "main/Sandbox.h"
#include "main/StepPlayer.h"
#include "sandbox/im/ImLoopbackService.h"

namespace walktest {
namespace {

// The typed text the walk's steps must echo. On screen the tapped emoji shows as itself after this
// text, but the message that arrives carries the code "[:D]" in its place.
constexpr const char* kWritten = "您好，请帮我看看这份租房合同";

// Fixture for the walks. It gives each run the platform test environment, whose home root the
// steps files below are written under.
class ChatSendWalk : public dravo::test::PlatformTest {};

// The return step takes exactly one target. A target holding a space must be quoted, and
// describeStep quotes it again when printing it back.
TEST(ChatSendSteps, TheReturnKeyNamesItsField) {
    const auto parsed = dravo::console::parseSteps("return 输入框\nreturn \"a b\"\n");
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(parsed.steps.size(), 2u);
    EXPECT_EQ(parsed.steps[0].kind, dravo::console::Step::Kind::Return);
    EXPECT_EQ(parsed.steps[0].target, "输入框");
    EXPECT_EQ(dravo::console::describeStep(parsed.steps[1]), "return \"a b\"");
    // A return with no target, and one with two unquoted words, must both fail to parse with a
    // non-empty error.
    for (const char* wrong : {"return\n", "return a b\n"})
        EXPECT_NE(dravo::console::parseSteps(wrong).error, "") << wrong;
}

// Runs with no arguments. The run must exit with 0 before any output is inspected, and on failure
// both streams are printed.
TEST_F(ChatSendWalk, TheDemoWalkWritesToTheLawyerFromTheRoom) {
    auto run = runDravo({});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    // After the emoji tap the bar shows the emoji character itself, so the expected bar line is
    // the typed text with the emoji appended.
    const std::string withEmoji = std::string(kWritten) + "😃";
    EXPECT_TRUE(linesInOrder(run, {
                                      "== 聊天室 ==",
                                      "> pull",
                                      std::string("> type 输入框 ") + kWritten,
                                      std::string("  [输入框] ") + kWritten,
                                      "> tap 😃",
                                      "  [输入框] " + withEmoji,
                                      "> tap 发送",
                                  }));
    // The room as printed once sent: the message written is its newest row, above the emptied input bar.
    const auto shown = screenBefore(run, "> tap chatBar_more");
    // The bar's label with nothing after it marks the emptied bar. The two lines just above it
    // must be the sender's name row "li" and then the sent text.
    const auto bar = std::find(shown.begin(), shown.end(), "  [输入框] ");
    // Requiring at least two lines before the bar keeps bar - 2 inside the vector before the range
    // is built.
    ASSERT_TRUE(bar != shown.end() && bar - shown.begin() >= 2) << run.out;
    EXPECT_EQ(std::vector<std::string>(bar - 2, bar), (std::vector<std::string>{"  li", "  " + withEmoji})) << run.out;

    // The message went to the room's group with the emoji's code, delivered, from the signed-in user.
    auto room = im::ImClient::sharedClient().chatManager().conversationForChatter(dravo::console::kDemoGroup,
                                                                                  im::ImConversationType::GroupChat);
    // With no latest message there is no timestamp to bound the load below, so the test stops
    // here.
    ASSERT_TRUE(room && room->latestMessage());
    std::shared_ptr<im::ImMessage> written;
    // Loads up to 50 messages before a time one past the newest message's timestamp, so the newest
    // one is included. The loop keeps the last match in the returned order: a message from the
    // demo user whose first body is text.
    for (const auto& m : room->loadNumbersOfMessages(50, room->latestMessage()->timestamp() + 1))
        if (m->from() == dravo::console::kDemoUser && m->bodies()[0]->messageBodyType() == im::ImMessageBodyType::Text)
            written = m;
    ASSERT_TRUE(written);
    // The emoji tapped from the panel arrives as its code "[:D]" appended to the typed text.
    EXPECT_EQ(written->bodies()[0]->text(), std::string(kWritten) + "[:D]");
    EXPECT_EQ(written->messageType(), im::ImMessageType::GroupChat);
    EXPECT_EQ(written->deliveryState(), im::ImDeliveryState::Delivered);
    ASSERT_TRUE(written->ext());
    // The ext entry PLNICK holds the sender's name, compared through its description.
    EXPECT_EQ(fnd::Value(*written->ext())["PLNICK"].description(), "li") << "from the signed-in user";
}

// A long text typed into the input bar goes out whole as one message, as the
// lawyer would read it, and the bar is empty after it.
TEST_F(ChatSendWalk, ALongTypedTextIsSentWhole) {
    // The emoji goes out as its code, as the room sends every emoji.
    const std::string unit = "押金条款 deposit 第3条 😃 [微笑] ", sentUnit = "押金条款 deposit 第3条 [:D] [微笑] ";
    // text is what gets typed and sent is what must arrive. They are built from the same units,
    // with the emoji swapped for its code in sent.
    std::string text, sent;
    // The length is counted in UTF-16 units, not bytes. Each unit is 25 UTF-16 units, with the
    // emoji counting as 2, so the loop stops after exactly 800 units at 20,000.
    while (fnd::utf16::length(text) < 20'000) {
        text += unit;
        sent += sentUnit;
    }
    // The steps sign in as li and reach the room, as in the refused-message test. The text is
    // typed quoted because it holds spaces, sent with return, and then one second is waited.
    const std::string path = fnd::paths::join(environment().homeRoot(), "long-text.steps");
    std::ofstream(path) << "type 用户名 li\ntap 登录\ntap 咨询律师\ntap advice_alert01\ntap advice_alert02\n"
                           "type 输入框 \"" + text + "\"\nreturn 输入框\nwait 1\n";
    const auto run = runDravo({"--steps", path});
    // The output echoes the whole long text, so on failure only its last 2000 bytes are printed.
    // The min keeps substr's start at zero when the output is shorter.
    ASSERT_EQ(run.code, 0) << run.err << run.out.substr(run.out.size() - std::min<std::size_t>(run.out.size(), 2000));
    EXPECT_EQ(countLine(run, "  [输入框] " + text), 1u) << "the bar showed the whole text";
    // After return, the bar's line is printed again with nothing in it.
    EXPECT_TRUE(linesInOrder(run, {"> return 输入框", "  [输入框] "}));

    auto room = im::ImClient::sharedClient().chatManager().conversationForChatter(dravo::console::kDemoGroup,
                                                                                  im::ImConversationType::GroupChat);
    ASSERT_TRUE(room && room->latestMessage());
    // Here the newest message is taken directly rather than searched for, so the return must have
    // produced the group's last message.
    const auto latest = room->latestMessage();
    EXPECT_EQ(latest->from(), dravo::console::kDemoUser);
    ASSERT_EQ(latest->bodies().size(), 1u);
    const std::string& arrived = latest->bodies()[0]->text();
    // Compared with == rather than EXPECT_EQ, so a mismatch reports only the two sizes instead of
    // two strings of many thousands of bytes.
    EXPECT_TRUE(arrived == sent) << arrived.size() << " bytes arrived of " << sent.size();
    EXPECT_EQ(latest->deliveryState(), im::ImDeliveryState::Delivered);
}

TEST_F(ChatSendWalk, AMessageTheServiceRefusesShowsItsMarkUntilItIsSentAgain) {
    const std::string path = fnd::paths::join(environment().homeRoot(), "refused.steps");
    std::ofstream(path) << "type 用户名 li\ntap 登录\ntap 咨询律师\ntap advice_alert01\ntap advice_alert02\n"
                           "type 输入框 你好\nreturn 输入框\nwait 1\ntap messageSendFail\nwait 1\n";
    // The hook reaches the sandbox's loopback IM service, so the first message the run sends is
    // refused.
    dravo::console::RunHooks hooks;
    hooks.started = [](dravo::console::Sandbox& sandbox, dravo::console::StepPlayer&) {
        sandbox.imService()->refuseNextMessage(500);  // the service limits sending, once
    };
    const auto run = runDravo({"--steps", path}, hooks);
    ASSERT_EQ(run.code, 0) << run.out << run.err;

    // The row as the user sees it: refused, it carries the mark; tapped, it goes again and the mark goes.
    const auto refused = screenBefore(run, "> tap messageSendFail");
    // The sent text's row in the screen printed just before the failure mark is tapped.
    const auto text = std::find(refused.begin(), refused.end(), "  你好");
    ASSERT_NE(text, refused.end()) << run.out;
    // The failure mark prints as a picture row named messageSendFail. Tapping it is the step that
    // sends the message again.
    EXPECT_NE(std::find(refused.begin(), refused.end(), "  (picture) messageSendFail"), refused.end()) << run.out;
    const auto lines = run.lines();
    const auto tapped = std::find(lines.begin(), lines.end(), "> tap messageSendFail");
    // The search starts at the tap, so only room screens printed after the resend are checked
    // below.
    const auto resent = std::find(tapped, lines.end(), "== 聊天室 ==");
    ASSERT_NE(resent, lines.end()) << "the room is printed again once the message went\n" << run.out;
    // The mark must not appear anywhere after the resent room, while the text row must.
    EXPECT_EQ(std::find(resent, lines.end(), "  (picture) messageSendFail"), lines.end()) << run.out;
    EXPECT_NE(std::find(resent, lines.end(), "  你好"), lines.end()) << run.out;

    auto room = im::ImClient::sharedClient().chatManager().conversationForChatter(dravo::console::kDemoGroup,
                                                                                  im::ImConversationType::GroupChat);
    ASSERT_TRUE(room && room->latestMessage());
    // The latest message is the resent one, and it is now delivered.
    EXPECT_EQ(room->latestMessage()->bodies()[0]->text(), "你好");
    EXPECT_EQ(room->latestMessage()->deliveryState(), im::ImDeliveryState::Delivered);
}

}  // namespace
}  // namespace walktest
