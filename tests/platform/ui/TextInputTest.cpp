/*
 * Tests how text fields and text views take input. It covers the order of responder, delegate and
 * notification events, the frames in keyboard notifications, how a text view grows as lines are
 * typed, delegate vetoes of edits, entered text that ends where typing ends, attributed-string
 * edits, left-view modes with return handling, and setter dispatch to subclasses. The fixture puts
 * a key window on screen and records each listed notification as it arrives. The test delegates
 * append to the same log, so delegate calls and notifications form one ordered sequence. Tests
 * clear that log before each step they check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/Keyboard.h"
#include "ui/ViewQuery.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/Window.h"

namespace {

using Log = std::vector<std::string>;

class TextInputTest : public dravo::test::PlatformTest {
protected:
    // Observers are registered before any test body runs, so every listed notification a test
    // triggers is recorded; `observers` holds the registrations for the fixture's lifetime.
    void SetUp() override {
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        for (const char* name : {ui::KeyboardWillChangeFrameNotification, ui::KeyboardWillShowNotification,
                                 ui::KeyboardWillHideNotification, ui::TextFieldTextDidBeginEditingNotification,
                                 ui::TextFieldTextDidEndEditingNotification, ui::TextViewTextDidBeginEditingNotification,
                                 ui::TextViewTextDidEndEditingNotification, ui::TextViewTextDidChangeNotification,
                                 ui::TextFieldTextDidChangeNotification})
            observers.add(fnd::NotificationCenter::defaultCenter(), name, [this](const fnd::Notification& n) {
                // Only the name goes into `log`, so it can be compared with the delegate strings
                // in one vector; the whole notification goes into `notes` for the tests that read
                // its userInfo or object.
                log.push_back(n.name);
                notes.push_back(n);
            });
    }
    std::shared_ptr<ui::Window> window;
    Log log;
    std::vector<fnd::Notification> notes;
    fnd::ObserverSet observers;
};

// Writes each call into the fixture's shared log. `allowBegin` can veto becoming first responder,
// and any replacement string equal to `refuse` is rejected.
struct FieldDelegate : ui::TextFieldDelegate {
    Log* log;
    bool allowBegin = true, allowReturn = true;
    std::string refuse;
    explicit FieldDelegate(Log* l) : log(l) {}
    bool textFieldShouldBeginEditing(ui::TextField&) override { log->push_back("field should begin"); return allowBegin; }
    void textFieldDidBeginEditing(ui::TextField&) override { log->push_back("field did begin"); }
    void textFieldDidEndEditing(ui::TextField&) override { log->push_back("field did end"); }
    bool shouldChangeCharactersInRange(ui::TextField&, fnd::Range, const std::string& s) override { return s != refuse; }
    // Resigns first responder itself before answering, so after a return the field no longer holds
    // the keyboard, whatever `allowReturn` says.
    bool textFieldShouldReturn(ui::TextField& f) override {
        log->push_back("return");
        f.resignFirstResponder();
        return allowReturn;
    }
};

// Records the range of every proposed edit in order, refused ones included, so tests can check
// where a key landed; `changes` counts only edits that were applied.
struct ViewDelegate : ui::TextViewDelegate {
    Log* log;
    std::string refuse;
    std::vector<fnd::Range> ranges;
    int changes = 0;
    explicit ViewDelegate(Log* l) : log(l) {}
    bool textViewShouldBeginEditing(ui::TextView&) override { log->push_back("view should begin"); return true; }
    void textViewDidBeginEditing(ui::TextView&) override { log->push_back("view did begin"); }
    void textViewDidEndEditing(ui::TextView&) override { log->push_back("view did end"); }
    bool shouldChangeTextInRange(ui::TextView&, fnd::Range r, const std::string& s) override {
        ranges.push_back(r);
        return s != refuse;
    }
    void textViewDidChange(ui::TextView&) override { ++changes; }
};

// Each step clears the log, runs its action and compares everything posted with the expected
// sequence. When first responder moves from the field to the view, the new responder is asked
// first, then the old one ends, then the new one begins; the keyboard posts change and show again
// although it never went down.
TEST_F(TextInputTest, FirstResponderChangesPostTheKeyboardNotificationsInThePhonesOrder) {
    auto field = std::make_shared<ui::TextField>(ui::Rect(0, 0, 200, 30));
    auto view = std::make_shared<ui::TextView>(ui::Rect(0, 40, 200, 80));
    auto other = std::make_shared<ui::TextField>(ui::Rect(0, 130, 200, 30));
    window->addSubview(field);
    window->addSubview(view);
    window->addSubview(other);
    auto fd = std::make_shared<FieldDelegate>(&log);
    auto vd = std::make_shared<ViewDelegate>(&log);
    field->setDelegate(fd);
    view->setDelegate(vd);

    struct Step {
        const char* what;
        // Returns true when the step behaved as intended; the refusing step negates its call so
        // that a refusal counts as success.
        std::function<bool()> act;
        Log expected;
    };
    // Kept as strings so the expected logs build from std::string alongside the literal
    // notification names.
    const std::string change = ui::KeyboardWillChangeFrameNotification, show = ui::KeyboardWillShowNotification,
                      hide = ui::KeyboardWillHideNotification;
    const Step steps[] = {
        {"a field begins", [&] { return field->becomeFirstResponder(); },
         {"field should begin", "field did begin", ui::TextFieldTextDidBeginEditingNotification, change, show}},
        {"again: nothing", [&] { return field->becomeFirstResponder(); }, {}},
        {"on to a text view: the keyboard stays and says so",
         [&] { return view->becomeFirstResponder(); },
         {"view should begin", "field did end", ui::TextFieldTextDidEndEditingNotification, "view did begin",
          ui::TextViewTextDidBeginEditingNotification, change, show}},
        {"editing ends", [&] { return window->endEditing(true); },
         {"view did end", ui::TextViewTextDidEndEditingNotification, change, hide}},
        {"a field that refuses to begin", [&] { fd->allowBegin = false; return !field->becomeFirstResponder(); },
         {"field should begin"}},
        {"a field without delegate", [&] { return other->becomeFirstResponder(); },
         {ui::TextFieldTextDidBeginEditingNotification, change, show}},
        {"removed from the window", [&] { other->removeFromSuperview(); return true; },
         {ui::TextFieldTextDidEndEditingNotification, change, hide}},
    };
    // Both vectors are cleared so that each step sees only its own events.
    for (const auto& step : steps) {
        log.clear();
        notes.clear();
        EXPECT_TRUE(step.act()) << step.what;
        EXPECT_EQ(log, step.expected) << step.what;
    }
    // The last step removed the only responder, so the keyboard must be down.
    EXPECT_FALSE(ui::Keyboard::isVisible());
}

// Begin then resign posts four keyboard notifications: change and show, then change and hide. With
// a 568-high screen and a 216-high keyboard, the up frame starts at y = 568 - 216 = 352 and the
// down frame starts at y = 568, just off screen.
TEST_F(TextInputTest, KeyboardNotificationsCarryFramesDurationAndCurve) {
    dravo::test::setScreenSize(320, 568);
    auto field = std::make_shared<ui::TextField>(ui::Rect(0, 0, 200, 30));
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    field->resignFirstResponder();
    std::vector<fnd::Notification> keyboard;
    // rfind with position 0 matches only at the start, so this keeps names beginning with the
    // prefix.
    for (auto& n : notes)
        if (n.name.rfind("UIKeyboard", 0) == 0) keyboard.push_back(n);
    ASSERT_EQ(keyboard.size(), 4u);
    const ui::Rect up(0, 568 - 216, 320, 216), down(0, 568, 320, 216);
    struct Expect {
        ui::Rect begin, end;
    };
    const Expect expected[] = {{down, up}, {down, up}, {up, down}, {up, down}};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& info = keyboard[i].userInfo;
        EXPECT_EQ(ui::rectValue(info.at(ui::KeyboardFrameBeginUserInfoKey)), expected[i].begin) << keyboard[i].name;
        EXPECT_EQ(ui::rectValue(info.at(ui::KeyboardFrameEndUserInfoKey)), expected[i].end) << keyboard[i].name;
        EXPECT_EQ(info.at(ui::KeyboardAnimationDurationUserInfoKey).doubleValue(), 0.25);
        EXPECT_EQ(info.at(ui::KeyboardAnimationCurveUserInfoKey).integerValue(), 7);
    }
}

// A square as high as the line it sits in, as the chat kit's emotion attachments are.
struct LineHighAttachment : ui::TextAttachment {
    // The square's side is the line's height, so at 16 pt each attachment is 19.2 wide.
    ui::Rect attachmentBoundsForTextContainer(const ui::Rect& line) const override {
        return ui::Rect(0, -3, line.height(), line.height());
    }
};

// Height is lines × 19.2 + 16. The 23 a's take 184 of 190 and fit on one line; "b" makes 192 and
// wraps to a second line; "\n" starts a third; "c" stays on it. Thirty d's after the "c" make 31
// letters (248), which wraps to a fourth line.
TEST_F(TextInputTest, ATextViewMeasuresTallerAsTheUserTypesMoreLines) {
    // 200 wide less 2 x 5 padding leaves 190: 23 letters of 8 pt at 16 pt; lines 19.2 high, 8 + 8 of insets.
    auto view = std::make_shared<ui::TextView>(ui::Rect(0, 0, 200, 36));
    view->setFont(ui::Font::systemFontOfSize(16));
    window->addSubview(view);
    const double line = 19.2;
    // Width 200 with height 0 asks only for the height the text needs at that width.
    auto heightFor = [&] { return view->sizeThatFits({200, 0}).height; };
    EXPECT_DOUBLE_EQ(heightFor(), line + 16) << "empty: one line";
    struct Step {
        std::string typed;
        int lines;
    };
    for (auto step : {Step{std::string(23, 'a'), 1}, Step{"b", 2}, Step{"\n", 3}, Step{"c", 3}, Step{std::string(30, 'd'), 4}}) {
        ASSERT_TRUE(dravo::test::typeText(view, step.typed));
        EXPECT_NEAR(heightFor(), step.lines * line + 16, 1e-9) << "after " << step.typed;
        EXPECT_NEAR(view->contentSize().height, step.lines * line + 16, 1e-9);
    }
    // Content taller than the view: it scrolls to keep the cursor in view.
    EXPECT_NEAR(view->contentOffset().y, view->contentSize().height - 36, 1e-9);

    // Inline images size themselves by the line: ten line-high squares no longer fit in 190.
    ui::AttributedString faces;
    // Ten squares take 10 × 19.2 = 192 > 190 and wrap to two lines; nine take 172.8 and fit on
    // one.
    for (int i = 0; i < 10; ++i) faces.append(ui::AttributedString::attributedStringWithAttachment(std::make_shared<LineHighAttachment>()));
    view->setAttributedText(faces);
    EXPECT_NEAR(heightFor(), 2 * line + 16, 1e-9);
    ui::AttributedString nine;
    for (int i = 0; i < 9; ++i) nine.append(ui::AttributedString::attributedStringWithAttachment(std::make_shared<LineHighAttachment>()));
    view->setAttributedText(nine);
    EXPECT_NEAR(heightFor(), line + 16, 1e-9);
}

TEST_F(TextInputTest, UserEditsGoThroughTheDelegateAndAreAnnouncedButCodeChangesAreNot) {
    auto view = std::make_shared<ui::TextView>(ui::Rect(0, 0, 200, 80));
    window->addSubview(view);
    auto vd = std::make_shared<ViewDelegate>(&log);
    vd->refuse = "\n";
    view->setDelegate(vd);
    // typeText returns false once any key is refused; the other keys still apply, so the view
    // reads "abc" after three applied edits.
    EXPECT_FALSE(dravo::test::typeText(view, "ab\nc")) << "the return key was refused";
    EXPECT_EQ(view->text(), "abc");
    EXPECT_EQ(vd->changes, 3);
    EXPECT_EQ(std::count(log.begin(), log.end(), ui::TextViewTextDidChangeNotification), 3);
    // Ranges are recorded for a, b and the refused "\n", so index 2 is the return key, asked at
    // offset 2 with nothing selected.
    EXPECT_EQ(vd->ranges[2], (fnd::Range{2, 0})) << "each key replaces the cursor's range";
    EXPECT_EQ(notes.back().object, view);

    // setText and replaceCharactersInRange reach neither the delegate nor the notifications:
    // replacing {0,4} ("from") with "by" leaves "by code", and the log stays empty.
    log.clear();
    view->setText("from code");
    view->replaceCharactersInRange({0, 4}, ui::AttributedString("by"));
    EXPECT_EQ(view->text(), "by code");
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(vd->changes, 3);

    // Deleting takes whole characters: an emoji is two units.
    view->setText("a\xF0\x9F\x98\x80");
    // "a" is one unit and the emoji two, so the cursor sits at 3; a backward delete then replaces
    // {1,2}, the whole emoji.
    EXPECT_EQ(view->selectedRange(), (fnd::Range{3, 0}));
    ASSERT_TRUE(dravo::test::deleteBackward(view));
    EXPECT_EQ(view->text(), "a");
    EXPECT_EQ(vd->ranges.back(), (fnd::Range{1, 2}));
    view->setSelectedRange({0, 0});
    EXPECT_FALSE(dravo::test::deleteBackward(view)) << "nothing before the cursor";

    // A text view that is not first responder takes no keys.
    window->endEditing(true);
    // After editing ends, the view refuses inserted text.
    EXPECT_FALSE(view->insertText("x"));
}

// Text entered as a paste: one edit per run between line breaks, each line
// break on its own as the return key, so that a delegate that acts on the
// return key (a chat's send) acts where typing would have, and the view and
// its scrolling end where typing leaves them.
TEST_F(TextInputTest, EnteredTextIsOneEditPerLineAndLeavesWhatTypingLeaves) {
    // Records every proposed replacement, refused ones too, and refuses "\n" only when
    // `refuseReturn` is set.
    struct EditRecorder : ui::TextViewDelegate {
        bool refuseReturn = false;
        std::vector<std::string> edits;
        int changes = 0;
        bool shouldChangeTextInRange(ui::TextView&, fnd::Range, const std::string& s) override {
            edits.push_back(s);
            return !(refuseReturn && s == "\n");
        }
        void textViewDidChange(ui::TextView&) override { ++changes; }
    };
    struct Case {
        const char* what;
        std::string text;
        bool refuseReturn;
        std::vector<std::string> edits;
    };
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const Case cases[] = {
        {"one line with an emoji of joined parts and a code", "合同 contract [微笑]" + family, false,
         {"合同 contract [微笑]" + family}},
        {"lines, the return key taken", "ab\ncd", false, {"ab", "\n", "cd"}},
        {"lines, the return key refused (a send)", "ab\ncd\n", true, {"ab", "\n", "cd", "\n"}},
        {"line breaks alone", "\n\n", false, {"\n", "\n"}},
        {"nothing", "", false, {}},
    };
    // Each case builds a fresh pair of views. One is typed into key by key as the reference; the
    // other receives the same text through enterText. Their results, text, selection, content
    // height and scroll offset must match.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto entered = std::make_shared<ui::TextView>(ui::Rect(0, 0, 200, 36));
        auto typed = std::make_shared<ui::TextView>(ui::Rect(0, 40, 200, 36));
        auto enteredDelegate = std::make_shared<EditRecorder>(), typedDelegate = std::make_shared<EditRecorder>();
        enteredDelegate->refuseReturn = typedDelegate->refuseReturn = c.refuseReturn;
        entered->setDelegate(enteredDelegate);
        typed->setDelegate(typedDelegate);
        window->addSubview(entered);
        window->addSubview(typed);
        const bool typedAll = ui::typeText(typed, c.text);
        EXPECT_EQ(ui::enterText(entered, c.text), typedAll);
        EXPECT_EQ(enteredDelegate->edits, c.edits);
        // Applied edits are the proposed ones less any refused returns: "ab\ncd\n" with returns
        // refused proposes 4 and applies 2.
        EXPECT_EQ(enteredDelegate->changes, static_cast<int>(c.edits.size()) -
                                                (c.refuseReturn ? static_cast<int>(std::count(c.edits.begin(), c.edits.end(), "\n")) : 0));
        EXPECT_EQ(entered->text(), typed->text());
        EXPECT_EQ(entered->selectedRange(), typed->selectedRange());
        EXPECT_EQ(entered->contentSize().height, typed->contentSize().height);
        EXPECT_EQ(entered->contentOffset().y, typed->contentOffset().y);
        // Ends editing so the next case's views start with no previous view holding first
        // responder.
        window->endEditing(true);
    }

    // A text field takes it alike.
    auto field = std::make_shared<ui::TextField>(ui::Rect(0, 80, 200, 30));
    window->addSubview(field);
    // A field takes the whole single-line text as entered.
    EXPECT_TRUE(ui::enterText(field, "li@example.com"));
    EXPECT_EQ(field->text(), "li@example.com");
}

TEST_F(TextInputTest, EditingAttributedTextKeepsAttachmentsAndWholeCharacters) {
    auto attachment = std::make_shared<ui::TextAttachment>();
    ui::AttributedString s("ab");
    s.append(ui::AttributedString::attributedStringWithAttachment(attachment));
    s.append(ui::AttributedString("\xF0\x9F\x98\x80z"));  // an emoji of two units, then z
    // Length counts UTF-16 units: "ab" 2, attachment 1, emoji 2, "z" 1, giving 6, with the
    // attachment at {2,1}.
    ASSERT_EQ(s.length(), 6u);
    ASSERT_EQ(s.attachments().size(), 1u);
    EXPECT_EQ(s.attachments()[0].first, (fnd::Range{2, 1}));

    ui::AttributedString cut = s;
    // {4,1} is the emoji's second unit; the edit widens to the whole character, leaving "ab", the
    // attachment character, then "z".
    cut.deleteCharactersInRange({4, 1});  // half of the emoji: the whole of it goes
    EXPECT_EQ(cut.string(), std::string("ab") + ui::kAttachmentCharacter + "z");
    ui::AttributedString replaced = s;
    // Replacing the attachment's one unit with text removes the attachment entry as well.
    replaced.replaceCharactersInRange({2, 1}, ui::AttributedString("[smile]"));
    EXPECT_EQ(replaced.string(), "ab[smile]\xF0\x9F\x98\x80z");
    EXPECT_TRUE(replaced.attachments().empty());
    ui::AttributedString inserted = s;
    inserted.insertAttributedString(ui::AttributedString("X"), 99);
    EXPECT_EQ(inserted.string().back(), 'X') << "past the end: appended";
    // {1,2} covers "b" and the attachment, so the substring keeps that one attachment.
    EXPECT_EQ(s.attributedSubstringFromRange({1, 2}).attachments().size(), 1u);
}

TEST_F(TextInputTest, ATextFieldShowsItsLeftViewByModeAndAsksBeforeReturning) {
    auto field = std::make_shared<ui::TextField>(ui::Rect(0, 0, 200, 40));
    field->setLeftView(std::make_shared<ui::View>(ui::Rect(0, 0, 5, 20)));
    window->addSubview(field);
    struct Case {
        ui::TextFieldViewMode mode;
        bool idle, editing;
    };
    // Each case gives whether the left view shows while idle and while editing.
    for (auto c : {Case{ui::TextFieldViewMode::Never, false, false}, Case{ui::TextFieldViewMode::WhileEditing, false, true},
                   Case{ui::TextFieldViewMode::UnlessEditing, true, false}, Case{ui::TextFieldViewMode::Always, true, true}}) {
        field->setLeftViewMode(c.mode);
        // Ending editing first checks the idle state; becoming first responder then checks the
        // editing state. The last mode leaves the field first responder for the return checks
        // below.
        window->endEditing(true);
        EXPECT_EQ(field->isLeftViewShown(), c.idle) << static_cast<int>(c.mode);
        // The shown 5-wide left view pushes the text rect's left edge to 5.
        EXPECT_EQ(field->textRect().minX(), c.idle ? 5 : 0);
        field->becomeFirstResponder();
        EXPECT_EQ(field->isLeftViewShown(), c.editing) << static_cast<int>(c.mode);
    }
    // A 20-high left view in a 40-high field is centred: y = (40 - 20) / 2 = 10.
    EXPECT_EQ(field->leftViewRect(), ui::Rect(0, 10, 5, 20));

    auto fd = std::make_shared<FieldDelegate>(&log);
    fd->refuse = "!";
    field->setDelegate(fd);
    field->setReturnKeyType(ui::ReturnKeyType::Send);
    field->setEnablesReturnKeyAutomatically(true);
    int changed = 0, exits = 0;
    field->addTarget(nullptr, [&](ui::Control&) { ++changed; }, ui::ControlEvents::EditingChanged);
    field->addTarget(nullptr, [&](ui::Control&) { ++exits; }, ui::ControlEvents::EditingDidEndOnExit);
    // With automatic return-key enabling, return is refused while the text is empty.
    EXPECT_FALSE(dravo::test::pressReturn(field)) << "the return key is off while the field is empty";
    EXPECT_FALSE(dravo::test::typeText(field, "hi!"));
    EXPECT_EQ(field->text(), "hi");
    // Only "h" and "i" were applied, since "!" equals the delegate's `refuse`, so two change
    // events fire.
    EXPECT_EQ(changed, 2);
    log.clear();
    EXPECT_TRUE(dravo::test::pressReturn(field));
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(log.front(), "return");
    EXPECT_FALSE(field->isFirstResponder()) << "the delegate gave up the keyboard";
}

// A text view that shows something for its text hears every setter.
class WatchingTextView : public ui::TextView {
public:
    using TextView::TextView;
    // Records, in order, which setter overrides were reached.
    Log setters;
    void setText(const std::string& t) override { setters.push_back("text"); TextView::setText(t); }
    void setAttributedText(const ui::AttributedString& t) override {
        setters.push_back("attributedText");
        TextView::setAttributedText(t);
    }
    void setFont(const ui::Font& f) override { setters.push_back("font"); TextView::setFont(f); }
    void setTextAlignment(ui::TextAlignment a) override { setters.push_back("alignment"); TextView::setTextAlignment(a); }
};

// Every setter is called through a TextView reference, so the log fills only if the base class
// dispatches to the overrides. The attributed setter runs after setText, so the text reads "b".
TEST_F(TextInputTest, TextSettersReachSubclassesThroughTheBaseClass) {
    auto view = std::make_shared<WatchingTextView>(ui::Rect(0, 0, 200, 40));
    ui::TextView& base = *view;
    base.setText("a");
    base.setAttributedText(ui::AttributedString("b"));
    base.setFont(ui::Font::systemFontOfSize(20));
    base.setTextAlignment(ui::TextAlignment::Right);
    EXPECT_EQ(view->setters, (Log{"text", "attributedText", "font", "alignment"}));
    EXPECT_EQ(view->text(), "b");
    EXPECT_EQ(view->font(), ui::Font::systemFontOfSize(20));
    EXPECT_EQ(view->textAlignment(), ui::TextAlignment::Right);
}

}  // namespace
