// The console's own input and what it prints, through dravo's own entry: a
// steps file names what it touches or is refused before anything plays, an
// editor's byte order mark is no part of it, and what the user sees in the
// room (a copy, a voice message's state, the maps' pins and the address
// about to be sent) is printed; a long press lands where its text shows.
#include <sys/stat.h>

#include "WalkTestSupport.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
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

// Whether a message is one line a terminal shows as it is: no control byte
// but its last line feed, no byte that is not UTF-8, and short.
::testing::AssertionResult oneShortPrintableLine(const std::string& text) {
    if (text.empty() || text.back() != '\n') return ::testing::AssertionFailure() << "not one line: " << text.size();
    if (text.size() > 400) return ::testing::AssertionFailure() << text.size() << " bytes";
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F || c == 0xC0 || c == 0xC1 || c >= 0xF5)
            return ::testing::AssertionFailure() << "byte " << int(c) << " at " << i;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(ConsoleInput, ErrorsQuoteAShortEscapedExcerptOfWhatTheyWereGivenOnce) {
    const std::string home = environment().homeRoot();
    auto file = [&](const std::string& name, const std::string& bytes) {
        const std::string path = fnd::paths::join(home, name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    const std::string tenMegabytes = "swipe " + std::string(10 * 1024 * 1024, 'x');
    const std::string longLine = file("long-line.steps", "back\n" + tenMegabytes + "\n");
    const std::string binaryLine = file("binary-line.steps", "\x1b]0;owned\x07\xff\xfe\n");
    const std::string binaryWait = file("binary-wait.steps", "wait \x1b[2J\n");
    const std::string x64(64, 'x');
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    const Case cases[] = {
        {{"--steps", longLine}, 2,
         "dravo: " + longLine + R"(, line 2: not understood: "swipe )" + x64.substr(6) + R"("... (10485766 bytes))" + "\n"},
        {{"--steps", binaryLine}, 2,
         "dravo: " + binaryLine + R"(, line 1: not understood: "\x1B]0;owned\x07\xFF\xFE")" + "\n"},
        {{"--steps", binaryWait}, 2, "dravo: " + binaryWait + R"(, line 1: wait takes a number of seconds, not "\x1B[2J")" + "\n"},
        {{"--\x1b[31mred"}, 2, "dravo: unknown argument: \"--\\x1B[31mred\"\n\n"},
        {{"--steps", "/nonexistent/\x1b[2J.steps"}, 2, R"(dravo: cannot read the steps file "/nonexistent/\x1B[2J.steps")" + std::string("\n")},
        {{"--settings", "/nonexistent/" + std::string(200, 's')}, 1,
         R"(dravo: cannot read the settings file "/nonexistent/)" + std::string(51, 's') +
             R"("... (213 bytes): No such file or directory)" + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err.substr(0, 120));
        const auto run = runDravo(c.args);
        EXPECT_EQ(run.code, c.code);
        // The usage text follows an unknown argument; the error is its first line.
        const std::string first = run.err.substr(0, run.err.find('\n') + 1);
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
        EXPECT_TRUE(oneShortPrintableLine(first));
        EXPECT_EQ(run.out.find("> "), std::string::npos) << "nothing played";
    }
}

TEST_F(ConsoleInput, AStepThatFailsQuotesWhatItLookedForEscaped) {
    const std::string path = fnd::paths::join(environment().homeRoot(), "binary-tap.steps");
    std::ofstream(path, std::ios::binary) << "tap \x1b[2J\x9b\n";
    const auto run = runDravo({"--steps", path});
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    ASSERT_FALSE(run.lines().empty());
    EXPECT_EQ(run.lines().back(), R"(! step 1 (line 1) failed: no button "\x1B[2J\x9B" on the screen)");
    EXPECT_TRUE(oneShortPrintableLine(run.lines().back() + "\n"));
}

// A value of a kind its setting cannot take is refused as a malformed file
// is, with the key and the kind it needs; either error shows once.
TEST_F(ConsoleInput, ASettingsFileWithAValueOfTheWrongKindOrBrokenIsRefusedOnce) {
    const std::string home = environment().homeRoot();
    auto settingsFile = [&](const std::string& name, const std::string& text) {
        const std::string path = fnd::paths::join(home, name);
        std::ofstream(path) << text;
        ::chmod(path.c_str(), 0600);
        return path;
    };
    auto withValue = [&](const std::string& name, const char* key, fnd::Value value) {
        fnd::Dictionary settings = dravo::console::generateSandboxSettings();
        settings[key] = std::move(value);
        return settingsFile(name, fnd::Value(settings).toJSON());
    };
    const std::string numberKey = withValue("number-key.json", dravo::config::ImAppKey, fnd::Value(5));
    const std::string yesBase = withValue("bool-base.json", dravo::config::ApiBase, fnd::Value(true));
    const std::string listPort = withValue("list-port.json", "im.port", fnd::Value(fnd::Array{5222}));
    const std::string broken = settingsFile("broken.json", R"({"api.base": "http://127.0.0.1:9/cgi",)");
    struct Case {
        std::string path;
        std::string err;
    };
    const Case cases[] = {
        {numberKey, "the setting im.appKey in the settings file " + numberKey + " must be text, not a number"},
        {yesBase, "the setting api.base in the settings file " + yesBase + " must be text, not a boolean"},
        {listPort, "the setting im.port in the settings file " + listPort + " must be text or a number, not a list"},
        {broken, "the settings file " + broken + " is not a JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        fnd::Log::startCapture();
        const auto run = runDravo({"--settings", c.path});
        const auto logged = fnd::Log::captured();
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, "dravo: " + c.err + "\n");
        for (const auto& line : logged) EXPECT_EQ(line.find(c.err), std::string::npos) << "said twice: " << line;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_FALSE(fnd::files::exists(fnd::paths::join(fnd::paths::library(), "ImClient"))) << "no store made";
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
