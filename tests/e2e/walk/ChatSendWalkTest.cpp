// The demo walk writes to the lawyer from the consultation room's input bar.
#include <algorithm>
#include <string>
#include <vector>

#include "WalkTestSupport.h"
#include "foundation/Value.h"
#include "im/ImChatManager.h"
#include "im/ImClient.h"
#include "im/ImConversation.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"
#include "main/StepPlayer.h"

namespace walktest {
namespace {

constexpr const char* kWritten = "您好，请帮我看看这份租房合同";

class ChatSendWalk : public dravo::test::PlatformTest {};

TEST(ChatSendSteps, TheReturnKeyNamesItsField) {
    const auto parsed = dravo::console::parseSteps("return 输入框\nreturn \"a b\"\n");
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(parsed.steps.size(), 2u);
    EXPECT_EQ(parsed.steps[0].kind, dravo::console::Step::Kind::Return);
    EXPECT_EQ(parsed.steps[0].target, "输入框");
    EXPECT_EQ(dravo::console::describeStep(parsed.steps[1]), "return \"a b\"");
    for (const char* wrong : {"return\n", "return a b\n"})
        EXPECT_NE(dravo::console::parseSteps(wrong).error, "") << wrong;
}

TEST_F(ChatSendWalk, TheDemoWalkWritesToTheLawyerFromTheRoom) {
    auto run = runDravo({});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_TRUE(linesInOrder(run, {
                                      "== 聊天室 ==",
                                      "> pull",
                                      std::string("> type 输入框 ") + kWritten,
                                      std::string("  [输入框] ") + kWritten,
                                      "> return 输入框",
                                  }));
    // The room as printed last: the message written is its newest row, above the emptied input bar.
    const auto lines = run.lines();
    const auto room = std::find(lines.rbegin(), lines.rend(), "== 聊天室 ==");
    ASSERT_NE(room, lines.rend()) << run.out;
    std::vector<std::string> shown;
    for (auto it = room.base(); it != lines.end() && !it->starts_with("> ") && !it->starts_with("== "); ++it)
        shown.push_back(*it);
    ASSERT_GE(shown.size(), 3u) << run.out;
    EXPECT_EQ(std::vector<std::string>(shown.end() - 3, shown.end()),
              (std::vector<std::string>{"  li", std::string("  ") + kWritten, "  [输入框] "}))
        << run.out;

    // The message went to the room's group and is the newest of its conversation.
    auto& manager = im::ImClient::sharedClient().chatManager();
    std::shared_ptr<im::ImMessage> newest;
    for (const auto& conversation : manager.conversations())
        if (auto latest = conversation->latestMessage(); latest && (!newest || latest->timestamp() > newest->timestamp()))
            newest = latest;
    ASSERT_TRUE(newest);
    ASSERT_FALSE(newest->bodies().empty());
    EXPECT_EQ(newest->bodies()[0]->text(), kWritten);
    EXPECT_EQ(newest->messageType(), im::ImMessageType::GroupChat);
    EXPECT_EQ(newest->deliveryState(), im::ImDeliveryState::Delivered);
    ASSERT_TRUE(newest->ext());
    EXPECT_EQ(fnd::Value(*newest->ext())["PLNICK"].description(), "li") << "from the signed-in user";
}

}  // namespace
}  // namespace walktest
