// A message the lawyer writes while the consultation room is open shows in
// the room at once, as the console prints it.
#include <algorithm>

#include "WalkTestSupport.h"
#include "foundation/Paths.h"
#include "im/support/ImTestSupport.h"
#include "im/ImClient.h"
#include "im/ImConversation.h"
#include "main/Sandbox.h"
#include "main/StepPlayer.h"

namespace walktest {
namespace {

// Adds nothing to PlatformTest, so each test in this group gets that fixture's setup and teardown
// and the shared-client state it leaves behind.
class LawyerWrites : public dravo::test::PlatformTest {};

// Checks the printed output for the room header before the lawyer's step, then the new message
// after it. Then it checks the client's own group conversation, where that message should be the
// latest and already read.
TEST_F(LawyerWrites, TheRoomShowsWhatTheLawyerWritesWhileItIsOpen) {
    // The steps fixture must write exactly this text, because it is matched as a whole line, both
    // in the echoed step and in the printed room.
    const std::string text = "合同的修改意见已经发给您了，请查收。";
    auto run = runDravo({"--steps", fixture("lawyer-writes.steps")});
    ASSERT_EQ(run.code, 0) << run.out << run.err;

    const auto lines = run.lines();
    // The echoed step splits the output. Everything before this iterator happened before the
    // lawyer wrote, and the search for the printed message starts from here.
    const auto step = std::find(lines.begin(), lines.end(), "> lawyer " + text);
    ASSERT_NE(step, lines.end()) << run.out;
    // Searching only up to the step proves that the room was already on screen, not opened by the
    // message.
    EXPECT_NE(std::find(lines.begin(), step, "== 聊天室 =="), step) << "the room was open before the lawyer wrote";
    // The room is printed again with the lawyer's name over the new message, at its bottom.
    const auto shown = std::find(step, lines.end(), "  " + text);
    // The assert must come before the two dereferences below. Since *step is the step line itself
    // and not "  " + text, a match is always past step, so shown - 1 stays in range.
    ASSERT_NE(shown, lines.end()) << "the printed room shows the new message\n" << run.out;
    EXPECT_EQ(*(shown - 1), "  张律师");
    EXPECT_EQ(*(shown + 1), "  [输入框] ") << "above the input bar";
    // This uses a substring search rather than whole-line equality, so the text showing anywhere
    // before the step, in any form, fails the test.
    EXPECT_EQ(std::count_if(lines.begin(), step, [&](const std::string& l) { return l.find(text) != std::string::npos; }),
              0)
        << "not before it was written";

    // It is on the user's side of the service, read, as the room is on screen.
    auto room = im::ImClient::sharedClient().chatManager().conversationForChatter(dravo::console::kDemoGroup,
                                                                                  im::ImConversationType::GroupChat);
    // Guards both the conversation and its latest message before they are dereferenced on the next
    // line.
    ASSERT_TRUE(room && room->latestMessage());
    EXPECT_EQ(room->latestMessage()->bodies()[0]->text(), text);
    // Zero unread is expected because the room was open when the message arrived.
    EXPECT_EQ(room->unreadMessagesCount(), 0);
}

// The disk takes no more writes while the lawyer writes: the service cannot
// save his text, so it does not send it, and the step fails saying why,
// rather than showing a message that a relaunch would not have.
TEST_F(LawyerWrites, AStepWhoseTextTheServiceCannotSaveFailsSayingSo) {
    const std::string steps = fnd::paths::join(fnd::paths::library(), "lawyer-disk-full.steps");
    ASSERT_TRUE(fnd::files::write(steps, std::string("lawyer 磁盘满了也写\n")));
    std::unique_ptr<imtest::FailingDisk> disk;
    std::size_t keptBefore = 0;
    dravo::console::RunHooks hooks;
    // The count is read before the disk starts failing, so it reflects what the service had kept
    // beforehand.
    hooks.started = [&](dravo::console::Sandbox& sandbox, dravo::console::StepPlayer&) {
        keptBefore = sandbox.imService()->offlineCount(dravo::console::kDemoUser);
        disk = std::make_unique<imtest::FailingDisk>();
    };
    auto run = runDravo({"--steps", steps}, hooks);
    // Whether the failure ever took effect is read before the reset, because the reset ends it.
    const bool active = disk && disk->active();
    // The disk fails no longer, so the new service below can read the state file.
    disk.reset();
    // Without an active failure the step would simply succeed, and the checks below would prove
    // nothing.
    ASSERT_TRUE(active) << "the disk did not fail: no test";
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    const std::string state =
        dravo::console::imServiceStatePath(dravo::AppConfig::shared().get(dravo::config::ImAppKey));
    EXPECT_TRUE(linesInOrder(run, {"! step 1 (line 1) failed: the demo lawyer's text is not sent: "
                                   "the IM service cannot save its state in " + state}))
        << run.out;
    // A fresh loopback service loads the same state file, showing what was actually kept on disk
    // rather than what the running service held in memory.
    auto after = std::make_shared<sandbox::ImLoopbackService>(imtest::testAddressing());
    ASSERT_TRUE(after->keepStateIn(state));
    // An unchanged count means the lawyer's text was neither saved nor queued for the user.
    EXPECT_EQ(after->offlineCount(dravo::console::kDemoUser), keptBefore) << "nothing of it kept";
}

TEST(LawyerWritesFailure, TheStepParsesAndSaysWhatItDoes) {
    auto parsed = dravo::console::parseSteps("lawyer \"你好 世界\"\nlawyer\n");
    EXPECT_EQ(parsed.error, "line 2: not understood: lawyer");
    parsed = dravo::console::parseSteps("lawyer \"你好 世界\"\n");
    ASSERT_EQ(parsed.steps.size(), 1u);
    // The text contains a space, so the description puts the quotes back.
    EXPECT_EQ(dravo::console::describeStep(parsed.steps[0]), "lawyer \"你好 世界\"");
}

TEST(RoadSteps, TheServiceThePickerTheHeldButtonThePressAndTheLawyersMessagesParseAndSayWhatTheyDo) {
    using dravo::console::Step;
    struct Case {
        const char* line;
        Step::Kind kind;
        const char* target;
        const char* text;
        double seconds;
        const char* described;
    };
    // Parsing fills in defaults and normalises the description. For example, "press 最终稿已上传。" gets
    // 1 second, "1.5s" becomes 1.5, and quotes are dropped from "3''" because it has no space but
    // kept for "/tmp/a b.png".
    const Case cases[] = {
        {"notice \"新的 合同\"", Step::Kind::Notice, "", "新的 合同", 0, "notice \"新的 合同\""},
        {"pick null_contract.png", Step::Kind::Pick, "null_contract.png", "", 0, "pick null_contract.png"},
        {"pick \"/tmp/a b.png\"", Step::Kind::Pick, "/tmp/a b.png", "", 0, "pick \"/tmp/a b.png\""},
        {"hold \"按住 说话\" 3", Step::Kind::Hold, "按住 说话", "", 3, "hold \"按住 说话\" 3"},
        {"hold 录音 1.5s", Step::Kind::Hold, "录音", "", 1.5, "hold 录音 1.5"},
        {"press 最终稿已上传。", Step::Kind::Press, "最终稿已上传。", "", 1, "press 最终稿已上传。 1"},
        {"press \"3''\" 2.5", Step::Kind::Press, "3''", "", 2.5, "press 3'' 2.5"},
        {"lawyer-voice 4", Step::Kind::LawyerVoice, "", "", 4, "lawyer-voice 4"},
        {"lawyer-location 39.9087 116.3975 \"北京 天安门\"", Step::Kind::LawyerLocation, "", "北京 天安门", 0,
         "lawyer-location 39.9087 116.3975 \"北京 天安门\""},
    };
    for (const auto& c : cases) {
        const auto parsed = dravo::console::parseSteps(c.line);
        ASSERT_EQ(parsed.error, "") << c.line;
        ASSERT_EQ(parsed.steps.size(), 1u) << c.line;
        const Step& step = parsed.steps[0];
        EXPECT_EQ(step.kind, c.kind) << c.line;
        EXPECT_EQ(step.target, c.target) << c.line;
        EXPECT_EQ(step.text, c.text) << c.line;
        // Exact comparison of doubles works here because 1, 1.5, 2.5, 3 and 4 are all exactly
        // representable.
        EXPECT_EQ(step.seconds, c.seconds) << c.line;
        EXPECT_EQ(dravo::console::describeStep(step), c.described) << c.line;
    }
    // A single bare word is reported unquoted, while a line with arguments is quoted whole. Bad
    // numbers get their own wording, for example 91 is out of range for a latitude.
    const std::pair<const char*, const char*> wrong[] = {
        {"notice\n", "line 1: not understood: notice"},
        {"pick a.png b.png\n", R"(line 1: not understood: "pick a.png b.png")"},
        {"hold 录音\n", R"(line 1: not understood: "hold 录音")"},
        {"hold 录音 long\n", "line 1: hold takes a number of seconds, not long"},
        {"press\n", "line 1: not understood: press"},
        {"press 复制 soon\n", "line 1: press takes a number of seconds, not soon"},
        {"lawyer-voice 0\n", "line 1: lawyer-voice takes whole seconds from 1, not 0"},
        {"lawyer-voice 1.5\n", "line 1: lawyer-voice takes whole seconds from 1, not 1.5"},
        {"lawyer-location 91 0 x\n", "line 1: lawyer-location takes a latitude and a longitude in degrees, not 91 0"},
        {"lawyer-location 1 2\n", R"(line 1: not understood: "lawyer-location 1 2")"},
    };
    for (const auto& [line, error] : wrong) EXPECT_EQ(dravo::console::parseSteps(line).error, error) << line;
}

}  // namespace
}  // namespace walktest
