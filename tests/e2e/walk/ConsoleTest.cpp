// The console's parts on their own: the steps language, the sandbox's test
// settings, and the screen as text.
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <string_view>

#include "common/config/AppConfig.h"
#include "common/hud/Wispbox.h"
#include "foundation/Base64.h"
#include "foundation/Paths.h"
#include "main/DravoMain.h"
#include "main/Sandbox.h"
#include "main/ScreenPrinter.h"
#include "main/StepPlayer.h"
#include "support/Harness.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/MenuController.h"
#include "ui/ScrollView.h"
#include "ui/Screen.h"
#include "ui/TextField.h"
#include "ui/Window.h"

namespace walktest {
namespace {

using dravo::console::Step;

TEST(Steps, ReadsEachActionWithQuotesCommentsAndWindowsLineEnds) {
    const auto parsed = dravo::console::parseSteps(
        "# a comment\r\n"
        "\n"
        "tap 登录\r\n"
        "   tap \"在线 客服\"  \n"
        "type 用户名 \"li lei\"\n"
        "answer 确定\n"
        "back\n"
        "wait 1.5\n"
        "wait 2s\n"
        "pull\n"
        "row 12\n");
    ASSERT_EQ(parsed.error, "");
    // One expected step. target is what it acts on, text is what type writes, seconds is set only
    // for wait, line is the 1-based source line, and written is what describeStep prints back.
    struct Want {
        Step::Kind kind;
        const char* target;
        const char* text;
        double seconds;
        int line;
        const char* written;
    };
    // "wait 2s" reads as 2 seconds but prints back as "wait 2", so the s suffix is accepted and
    // dropped. Quotes are printed back only where the target holds a space, as in "在线 客服"; the
    // typed text "li lei" is quoted for the same reason.
    const Want want[] = {
        {Step::Kind::Tap, "登录", "", 0, 3, "tap 登录"},
        {Step::Kind::Tap, "在线 客服", "", 0, 4, "tap \"在线 客服\""},
        {Step::Kind::Type, "用户名", "li lei", 0, 5, "type 用户名 \"li lei\""},
        {Step::Kind::Answer, "确定", "", 0, 6, "answer 确定"},
        {Step::Kind::Back, "", "", 0, 7, "back"},
        {Step::Kind::Wait, "", "", 1.5, 8, "wait 1.5"},
        {Step::Kind::Wait, "", "", 2, 9, "wait 2"},
        {Step::Kind::Pull, "", "", 0, 10, "pull"},
        {Step::Kind::Row, "", "", 0, 11, "row 12"},
    };
    // The sizes must match before the loop indexes parsed.steps by the expected index.
    ASSERT_EQ(parsed.steps.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        const Step& s = parsed.steps[i];
        EXPECT_EQ(s.kind, want[i].kind) << i;
        EXPECT_EQ(s.target, want[i].target) << i;
        EXPECT_EQ(s.text, want[i].text) << i;
        EXPECT_EQ(s.seconds, want[i].seconds) << i;
        EXPECT_EQ(s.line, want[i].line) << i;
        // The row number is checked separately: only the row step carries 12, and every other kind
        // leaves row at 0.
        EXPECT_EQ(s.row, want[i].kind == Step::Kind::Row ? 12 : 0) << i;
        EXPECT_EQ(dravo::console::describeStep(s), want[i].written) << i;
    }
}

// Each bad line yields an error naming its 1-based line. A single word is echoed bare, as with
// "tap", while a line holding spaces is echoed quoted.
TEST(Steps, NamesTheLineThatIsNotUnderstood) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Numbers are range-checked, not just parsed. A negative wait, a trailing unit other than s,
    // nan, a row below 1, and a row too large for an int are all refused, with the given text
    // echoed unchanged.
    const Case cases[] = {
        {"tap\n", "line 1: not understood: tap"},
        {"back\ntap a b\n", R"(line 2: not understood: "tap a b")"},
        {"type 用户名\n", R"(line 1: not understood: "type 用户名")"},
        {"swipe 登录\n", R"(line 1: not understood: "swipe 登录")"},
        {"pull 2\n", R"(line 1: not understood: "pull 2")"},
        {"tap \"登录\n", "line 1: a quote is not closed"},
        {"wait -1\n", "line 1: wait takes a number of seconds, not -1"},
        {"wait 1x\n", "line 1: wait takes a number of seconds, not 1x"},
        {"wait nan\n", "line 1: wait takes a number of seconds, not nan"},
        {"row 0\n", "line 1: row takes a row number from 1, not 0"},
        {"row -1\n", "line 1: row takes a row number from 1, not -1"},
        {"row one\n", "line 1: row takes a row number from 1, not one"},
        {"row 99999999999999999999\n", "line 1: row takes a row number from 1, not 99999999999999999999"},
        {"row\n", "line 1: not understood: row"},
        {"tap \"\"\n", "line 1: tap takes a title or a name, not \"\""},
        {"back\npress \"\" 2\n", "line 2: press takes a title or a name, not \"\""},
        {"hold \"\" 1\n", "line 1: hold takes a title or a name, not \"\""},
    };
    for (const auto& c : cases) {
        const auto parsed = dravo::console::parseSteps(c.text);
        EXPECT_EQ(parsed.error, c.error) << c.text;
    }
    // The built-in demo walk must parse with no error.
    EXPECT_EQ(dravo::console::parseSteps(dravo::console::demoWalk()).error, "");
    // Typing nothing, and typing into a field without a hint, stay allowed.
    EXPECT_EQ(dravo::console::parseSteps("type 用户名 \"\"\ntype \"\" x\n").error, "");
}

// A settings path comes first from the arguments, either after --settings or as a bare first
// argument, and only otherwise from the environment value. A second bare argument is an error, as
// is --settings with nothing after it.
TEST(Options, SettingsComeFromTheArgumentsThenTheEnvironment) {
    struct Case {
        std::vector<std::string> args;
        const char* environment;
        std::string settings, steps;
        bool stay;
        std::string error;
    };
    const Case cases[] = {
        {{}, nullptr, "", "", false, ""},
        {{}, "/env.json", "/env.json", "", false, ""},
        {{"/given.json"}, "/env.json", "/given.json", "", false, ""},
        {{"--settings", "/s.json", "--steps", "/w.steps", "--stay"}, nullptr, "/s.json", "/w.steps", true, ""},
        {{"--settings"}, nullptr, "", "", false, "--settings needs a file"},
        {{"a.json", "b.json"}, nullptr, "a.json", "", false, "unknown argument: b.json"},
    };
    for (const auto& c : cases) {
        const auto parsed = dravo::console::parseOptions(c.args, c.environment);
        EXPECT_EQ(parsed.error, c.error);
        // Parsed options are compared only for cases that expect no error.
        if (!c.error.empty()) continue;
        EXPECT_EQ(parsed.options.settingsPath, c.settings);
        EXPECT_EQ(parsed.options.stepsPath, c.steps);
        EXPECT_EQ(parsed.options.stay, c.stay);
    }
}

class SandboxSettings : public dravo::test::PlatformTest {};

TEST_F(SandboxSettings, EveryKeyHasTheFormTheAppExpectsAndIsFreshEachTime) {
    namespace config = dravo::config;
    // Two generations are made so that every secret can be shown to differ between them, proving
    // it is generated rather than fixed.
    const fnd::Value first(dravo::console::generateSandboxSettings());
    const fnd::Value second(dravo::console::generateSandboxSettings());
    // A prefix, then `length` characters of `alphabet` (any number when 0).
    struct Form {
        const char* key;
        const char* prefix;
        std::string_view alphabet;
        std::size_t length;
        bool secret;
    };
    constexpr std::string_view hex = "0123456789abcdef", digits = "0123456789",
                               alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                               upperAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
                               base64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=",
                               printable = "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                                           "abcdefghijklmnopqrstuvwxyz{|}~";
    // The Alipay private key has length 0, so any non-empty base64 text passes here. Its real
    // shape is checked below by decoding and parsing it.
    const Form forms[] = {
        {config::ShareAppKey, "", hex, 24, false},
        {config::WeChatAppId, "wx", hex, 16, false},
        {config::WeChatAppSecret, "", hex, 32, true},
        {config::QqAppId, "", digits, 10, false},
        {config::QqAppKey, "", alnum, 16, true},
        {config::CustomerServiceKey, "", hex, 32, true},
        {config::PasswordSalt, "", printable, 10, true},
        {config::LoginSalt, "", printable, 12, true},
        {config::RenewTokenSalt, "", printable, 15, true},
        {config::AlipayPartner, "2088", digits, 12, false},
        {config::WeChatPayMerchantId, "", digits, 10, false},
        {config::WeChatPayApiKey, "", upperAlnum, 32, true},
        {config::AlipayPrivateKey, "", base64, 0, true},
        {dravo::console::sandboxSetting::ImPayloadKey, "", base64, 44, true},
    };
    for (const auto& f : forms) {
        const std::string value = first[f.key].stringValue();
        ASSERT_TRUE(value.starts_with(f.prefix)) << f.key;
        const std::string rest = value.substr(std::string_view(f.prefix).size());
        // A zero length asks only that something follows the prefix. Otherwise the part after the
        // prefix must have exactly that many characters.
        EXPECT_TRUE(f.length ? rest.size() == f.length : !rest.empty()) << f.key << ": " << value.size() << " chars";
        // npos from find_first_not_of means every character after the prefix belongs to the form's
        // alphabet.
        EXPECT_EQ(rest.find_first_not_of(f.alphabet), std::string::npos) << f.key;
        // Only keys marked secret must change between generations. The others are checked for form
        // alone.
        if (f.secret) {
            EXPECT_NE(value, second[f.key].stringValue()) << f.key << " must be generated, not fixed";
        }
    }
    const std::string seller = first[dravo::config::AlipaySeller].stringValue();
    EXPECT_NE(seller.find('@'), std::string::npos) << seller;
    // The IM app key is 14 characters with '#' at index 5, so 5 characters come before it and 8
    // after.
    EXPECT_EQ(first[dravo::config::ImAppKey].stringValue().find('#'), 5u);
    EXPECT_EQ(first[dravo::config::ImAppKey].stringValue().size(), 14u);
    // 44 base64 characters carry 33 bytes less one of padding, so the payload key must decode to
    // exactly 32 bytes.
    EXPECT_EQ(fnd::base64::decode(first[dravo::console::sandboxSetting::ImPayloadKey].stringValue())->size(), 32u);

    // The merchant key is a PKCS #8 RSA key of 2048 bits, as the signer reads it.
    const auto der = fnd::base64::decode(first[dravo::config::AlipayPrivateKey].stringValue());
    ASSERT_TRUE(der);
    const unsigned char* p = der->data();
    // d2i_PKCS8_PRIV_KEY_INFO reads the DER bytes through p and advances it. A null result means
    // the decoded bytes are not PKCS #8 key info.
    PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der->size()));
    ASSERT_TRUE(info);
    EVP_PKEY* key = EVP_PKCS82PKEY(info);
    ASSERT_TRUE(key);
    // The converted key must be RSA with a 2048-bit modulus.
    EXPECT_EQ(EVP_PKEY_get_base_id(key), EVP_PKEY_RSA);
    EXPECT_EQ(EVP_PKEY_get_bits(key), 2048);
    // The key is freed before the info it was converted from.
    EVP_PKEY_free(key);
    PKCS8_PRIV_KEY_INFO_free(info);
}

// The default settings path must lie under the test's home root, so each test makes its own file.
TEST_F(SandboxSettings, AreMadeOnceForTheOwnerOnlyAndThenKept) {
    const std::string path = dravo::console::defaultSettingsPath();
    EXPECT_TRUE(path.starts_with(environment().homeRoot())) << path;
    ASSERT_TRUE(dravo::console::ensureSandboxSettings(path));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mode is masked to its permission bits, and only the owner's read and write may be set.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto made = fnd::files::read(path);
    ASSERT_TRUE(made);

    // A second ensure on an existing file must leave its bytes unchanged.
    ASSERT_TRUE(dravo::console::ensureSandboxSettings(path));
    EXPECT_EQ(fnd::files::read(path), made) << "a second run keeps the keys of the first";
    // The kept file must load into AppConfig, and the login salt it yields must not be empty.
    EXPECT_TRUE(dravo::AppConfig::shared().loadFromFile(path));
    EXPECT_FALSE(dravo::AppConfig::shared().get(dravo::config::LoginSalt).empty());
}

// Sets up a 375 by 667 main screen and a key window of the same size. The window's root
// controller's view is where add places views by default.
class Screen : public dravo::test::PlatformTest {
protected:
    void SetUp() override {
        ui::Screen::mainScreen().setBoundsSize(ui::Size{375, 667});
        controller = std::make_shared<ui::ViewController>();
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 375, 667));
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
    }
    // Sets the frame first, then adds the view under parent or else the controller's view. It
    // returns the same pointer so the caller can go on setting it up.
    template <class V> std::shared_ptr<V> add(std::shared_ptr<V> view, ui::Rect frame,
                                              std::shared_ptr<ui::View> parent = nullptr) {
        view->setFrame(frame);
        (parent ? parent : controller->view())->addSubview(view);
        return view;
    }
    static std::shared_ptr<ui::Label> label(const std::string& text) {
        auto l = std::make_shared<ui::Label>();
        l->setText(text);
        return l;
    }
    std::shared_ptr<ui::ViewController> controller;
    std::shared_ptr<ui::Window> window;
};

// Rows run top to bottom, then left to right: the label at x 16 comes before the button at x 200
// on the same y 100, and the field at y 560 before the secure field at y 600.
TEST_F(Screen, ShowsWhatIsVisibleInScreenOrder) {
    controller->setTitle("合同");
    add(label("below"), {16, 200, 100, 20});
    auto button = ui::Button::buttonWithType(ui::ButtonType::System);
    button->setTitle("保存", ui::ControlState::Normal);
    add(button, {200, 100, 80, 44});
    add(label("left of the button"), {16, 100, 100, 20});
    auto hidden = add(label("hidden"), {16, 300, 100, 20});
    hidden->setHidden(true);
    auto box = add(std::make_shared<ui::View>(), {0, 400, 375, 100});
    box->setAlpha(0);
    add(label("in a transparent box"), {0, 0, 100, 20}, box);
    add(label("off the screen"), {400, 100, 100, 20});
    add(label(""), {16, 500, 100, 20});
    auto secret = add(std::make_shared<ui::TextField>(), {16, 600, 200, 30});
    secret->setPlaceholder("密码");
    secret->setSecureTextEntry(true);
    secret->setText("密码abc");
    auto field = add(std::make_shared<ui::TextField>(), {16, 560, 200, 30});
    field->setText("li");

    // Missing from the output are a hidden view, a child of an alpha-0 box, a view at x 400 past
    // the 375-wide screen, and an empty label. The plain field shows the default label, the secure
    // field its placeholder, and "密码abc" prints as five bullets, one per character.
    EXPECT_EQ(dravo::console::describeScreen(controller),
              (std::vector<std::string>{"== 合同 ==", "  left of the button", "  <保存>", "  below", "  [输入框] li",
                                        "  [密码] •••••"}));
}

// Children of the list land on screen at frame y + 40 − 100. A label is hidden where its middle
// lies under the opaque 64-high header, as at y 50 with its middle at 60.
TEST_F(Screen, ShowsNeitherWhatAListClipsNorWhatAHeaderOrABarDrawnOverItHides) {
    controller->setTitle("合同");
    // A list from y 40, under the header's lower edge, scrolled 100 down.
    auto list = add(std::make_shared<ui::ScrollView>(), {0, 40, 375, 527});
    list->setContentSize({375, 2000});
    list->setContentOffset({0, 100});
    add(label("scrolled away"), {16, 50, 200, 20}, list);      // at y -10 on the screen, above the list
    add(label("under the header"), {16, 110, 200, 20}, list);  // at y 50, its middle under the header
    add(label("first row"), {16, 140, 200, 20}, list);         // at y 80
    // Lands at y 340 inside the panel spanning y 320 to 420. The panel's black is half
    // transparent, so the label still shows.
    add(label("under a faded panel"), {16, 400, 200, 20}, list);
    add(label("under the bar"), {16, 600, 200, 20}, list);     // at y 540
    add(label("past the list"), {16, 700, 200, 20}, list);     // below the list's frame, inside the window
    auto header = add(std::make_shared<ui::View>(), {0, 0, 375, 64});
    header->setBackgroundColor(ui::Color::fromHex(0x23C0B1));
    add(label("咨询"), {150, 30, 60, 20}, header);
    auto faded = add(std::make_shared<ui::View>(), {0, 320, 375, 100});
    faded->setBackgroundColor(ui::Color::blackColor().colorWithAlphaComponent(0.5));
    // An opaque white bar from y 517 to 567, the list's own lower edge. It hides "under the bar"
    // at y 540 while its own button is listed.
    auto bar = add(std::make_shared<ui::View>(), {0, 517, 375, 50});
    bar->setBackgroundColor(ui::Color::whiteColor());
    auto request = ui::Button::buttonWithType(ui::ButtonType::System);
    request->setTitle("我要审合同", ui::ControlState::Normal);
    add(request, {20, 5, 120, 40}, bar);

    // The header's label comes first because it sits at y 30, above every list row that shows.
    EXPECT_EQ(dravo::console::describeScreen(controller),
              (std::vector<std::string>{"== 合同 ==", "  咨询", "  first row", "  under a faded panel", "  <我要审合同>"}));
}

TEST_F(Screen, PrintsTheEditMenuEachTimeItOpens) {
    std::ostringstream out;
    dravo::console::ScreenPrinter printer(out);
    auto bubble = add(label("最终稿已上传。"), {16, 100, 200, 40});
    printer.check();
    // Clearing the stream drops the first screen print, so only menu lines are compared.
    out.str("");
    auto& menu = ui::MenuController::sharedMenuController();
    menu.setMenuItems({{"复制", "copyMenuAction:", [] {}}, {"删除", "deleteMenuAction:", [] {}}});
    menu.setTargetRect(bubble->frame(), controller->view());
    menu.setMenuVisible(true);
    printer.check();
    printer.check();
    EXPECT_EQ(out.str(), "(menu) <复制> <删除>\n") << "once while it stays open";
    // performItem returns true for an item the menu holds. After it, setting the menu visible
    // again counts as a new opening and prints again.
    ASSERT_TRUE(menu.performItem("复制"));
    printer.check();
    menu.setMenuVisible(true);
    printer.check();
    EXPECT_EQ(out.str(), "(menu) <复制> <删除>\n(menu) <复制> <删除>\n") << "again when it opens again";
}

TEST_F(Screen, PrintsOnlyWhatChangedAndEachHudAndAlertOnce) {
    std::ostringstream out;
    dravo::console::ScreenPrinter printer(out);
    auto status = add(label("未登录"), {16, 16, 200, 20});
    printer.check();
    printer.check();
    // With no title the controller prints as "UIViewController". The second check finds nothing
    // changed and prints nothing.
    EXPECT_EQ(out.str(), "== UIViewController ==\n  未登录\n") << "an unchanged screen is printed once";

    out.str("");
    status->setText("已登录");
    auto hud = dravo::Wispbox::showHUDAddedTo(controller->view(), false);
    hud->setLabelText("加载中");
    runUntilIdle();
    auto alert = std::make_shared<ui::AlertView>(std::string("提示"), std::string("网络不给力"),
                                                 std::weak_ptr<ui::AlertViewDelegate>(), std::string("确定"));
    alert->show();
    printer.check();
    printer.check();
    // The HUD line comes first, then the changed screen, then the alert with its title, message
    // and button. The HUD's own label is not repeated among the screen's rows.
    EXPECT_EQ(out.str(), "(HUD) 加载中\n== UIViewController ==\n  已登录\n(alert) 提示 | 网络不给力 <确定>\n")
        << "the HUD's own label is not part of the screen";

    out.str("");
    hud->setLabelText("完成");
    runUntilIdle();
    printer.check();
    // Only the HUD's new text is printed; the unchanged screen and the shown alert are not printed
    // again.
    EXPECT_EQ(out.str(), "(HUD) 完成\n") << "a HUD that says something new is printed again";
}

}  // namespace
}  // namespace walktest
