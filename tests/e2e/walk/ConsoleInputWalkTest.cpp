// The console's own input and what it prints, through dravo's own entry: a
// steps file names what it touches or is refused before anything plays, an
// editor's byte order mark is no part of it, and what the user sees in the
// room (a copy, a voice message's state, the maps' pins and the address
// about to be sent) is printed; a long press lands where its text shows.
#include "WalkTestSupport.h"
#include "main/Sandbox.h"

namespace walktest {
namespace {

class ConsoleInput : public dravo::test::PlatformTest {};

TEST_F(ConsoleInput, AStepThatNamesNothingIsRefusedBeforeAnyStepPlays) {
    struct Case {
        const char* file;
        const char* error;
    };
    const Case cases[] = {
        {"empty-press.steps", "line 9: press takes a title or a name, not \"\""},
        {"empty-tap.steps", "line 4: tap takes a title or a name, not \"\""},
        {"empty-hold.steps", "line 6: hold takes a title or a name, not \"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto run = runDravo({"--steps", fixture(c.file)});
        EXPECT_EQ(run.code, 2) << run.out << run.err;
        EXPECT_EQ(run.err, "dravo: " + fixture(c.file) + ", " + c.error + "\n");
        EXPECT_EQ(run.out.find("> "), std::string::npos) << "nothing played:\n" << run.out;
    }
}

TEST_F(ConsoleInput, AByteOrderMarkAtTheStartIsNoPartOfTheFirstStep) {
    const auto run = runDravo({"--steps", fixture("byte-order-mark.steps")});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_TRUE(linesInOrder(run, {"> type 用户名 li", "  [用户名] li", "> tap 登录"}));
}

TEST_F(ConsoleInput, PrintsWhatTheUserSeesAndPressesTheTopmostTextWhereItShows) {
    const auto run = runDravo({"--steps", fixture("console-shows.steps")});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    const std::string topmost = "如有疑问可以直接电话联系我。";
    const std::string sentAddress = dravo::console::kDemoAddress;

    // The row half under the header is long-pressed on its visible half; the copy is what it says.
    EXPECT_TRUE(linesInOrder(run, {"> press " + topmost + " 1", "(menu) <复制> <删除> <转发>", "> tap 复制",
                                   "(pasteboard) " + topmost}));
    EXPECT_EQ(countLine(run, "(pasteboard) " + topmost), 1u) << "printed once per copy";

    // A voice message: its unplayed dot, its speaker moving while it plays, then neither.
    EXPECT_TRUE(linesInOrder(run, {"> lawyer-voice 3", "  3'' (unplayed)", "> tap 3''", "  3'' (playing)",
                                   "> wait 4", "  3''", "> tap chatBar_more"}));

    // The location screen shows where the pin stands and the address "发送" sends, before it is sent.
    const auto locating = screenBefore(run, "> tap 发送");
    ASSERT_FALSE(locating.empty()) << run.out;
    EXPECT_EQ(locating, (std::vector<std::string>{"== 位置 ==", "  <发送>", "  (pin) 31.2304, 121.4737 " + sentAddress}))
        << run.out;

    // The lawyer's location opens on the map with its pin and the address his message carries.
    const auto shown = screenBefore(run, "> back");
    EXPECT_EQ(shown, (std::vector<std::string>{"== 位置 ==", "  (pin) 39.9087, 116.3975 北京市东城区东长安街"})) << run.out;
}

}  // namespace
}  // namespace walktest
