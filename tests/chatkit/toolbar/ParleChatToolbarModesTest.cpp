// The bar's modes (text, voice, face, more), the keyboard under it, and what
// it reports: sends, faces, big emotions and the record button's touches.
#include <functional>
#include <string>

#include "chat-kit/emoji/PKTextAttachment.h"
#include "chat-kit/panels/ParleRecordView.h"
#include "chatkit/toolbar/ToolbarTestSupport.h"
#include "foundation/NotificationCenter.h"
#include "ui/Screen.h"

namespace dravo::test {
namespace {

// Each test gets a 375-wide bar at the bottom of the window with an answering delegate attached,
// so every send it makes is recorded and answered.
class ToolbarModesTest : public ToolbarTest {
protected:
    void SetUp() override {
        ToolbarTest::SetUp();
        bar = makeBar(375);
        delegate = std::make_shared<AnsweringToolbarDelegate>();
        // Handing the delegate the record button lets its finish callback record whether the
        // button was enabled at that moment; without it every recorded entry would be false.
        delegate->recordButton = bar->recordButton();
        bar->setDelegate(delegate);
    }

    // The five states the bar can be in; expectMode turns each one into the exact set of hidden,
    // selected, first-responder and frame values the bar must show.
    enum class Mode { Idle, Typing, Voice, Face, More };

    // Checks what the bar shows against the mode's row.
    void expectMode(Mode mode, const std::string& step) {
        // Tags every failure below with the step name, since the table test runs this check once
        // per step.
        SCOPED_TRACE(step);
        auto field = bar->inputTextView();
        const bool voice = mode == Mode::Voice;
        // Voice is the only mode with the field hidden and the record button shown, and the switch
        // button is selected exactly then.
        EXPECT_EQ(field->isHidden(), voice);
        EXPECT_EQ(bar->recordButton()->isHidden(), !voice);
        EXPECT_EQ(switchButton(*bar)->isSelected(), voice);
        EXPECT_EQ(bar->faceButton()->isSelected(), mode == Mode::Face);
        EXPECT_EQ(bar->moreButton()->isSelected(), mode == Mode::More);
        // Only Typing has the field as first responder and the keyboard visible; Face and More
        // must replace the keyboard, not sit over it.
        EXPECT_EQ(field->isFirstResponder(), mode == Mode::Typing);
        EXPECT_EQ(ui::Keyboard::isVisible(), mode == Mode::Typing);
        // The bottom view the mode expects: the face or more panel, or none for Idle, Typing and
        // Voice.
        std::shared_ptr<ui::View> panel = mode == Mode::Face ? bar->faceView()
                                          : mode == Mode::More ? bar->moreView()
                                                               : nullptr;
        EXPECT_EQ(bar->activityButtomView(), panel);
        // Height below the bar's 46-point row: the keyboard in Typing, the panel's own height in
        // Face or More, else 0. With the face panel at 180, the next check expects y = 667 - 46 -
        // 180 = 441 and a height of 226.
        const double under = mode == Mode::Typing ? ui::Keyboard::kHeight : panel ? panel->frame().height() : 0;
        EXPECT_EQ(bar->frame(), ui::Rect(0, 667 - 46 - under, 375, 46 + under));
        // isShowButtomView must be true exactly when something sits under the row.
        EXPECT_EQ(bar->isShowButtomView(), under != 0);
        if (panel) {
            // A shown panel must be a subview of the bar itself, placed directly under the
            // 46-point row.
            EXPECT_EQ(panel->superview(), bar);
            EXPECT_EQ(panel->frame().minY(), 46);
        }
        // At most one panel in the bar.
        int panels = 0;
        // Counts subviews that are either panel, so a panel left behind by an earlier mode fails
        // even when the expected one is right.
        for (const auto& v : bar->subviews()) panels += v == bar->faceView() || v == bar->moreView();
        EXPECT_EQ(panels, panel ? 1 : 0);
    }

    std::shared_ptr<ParleChatToolbar> bar;
    std::shared_ptr<AnsweringToolbarDelegate> delegate;
};

// Walks one path through the transitions, each step starting from the state the previous one left;
// reordering the table changes which transitions are tested.
TEST_F(ToolbarModesTest, EachButtonLeadsToItsMode) {
    expectMode(Mode::Idle, "start");
    struct Step {
        const char* name;
        // Returns whether the action took, so a tap that did nothing fails on its own before the
        // mode check runs.
        std::function<bool()> act;
        Mode mode;
    };
    const Step steps[] = {
        {"tap the field", [&] { return bar->inputTextView()->becomeFirstResponder(); }, Mode::Typing},
        {"switch to voice", [&] { return tap(switchButton(*bar)); }, Mode::Voice},
        {"switch back", [&] { return tap(switchButton(*bar)); }, Mode::Typing},
        {"face over the keyboard", [&] { return tap(bar->faceButton()); }, Mode::Face},
        {"face again: the keyboard back", [&] { return tap(bar->faceButton()); }, Mode::Typing},
        {"more", [&] { return tap(bar->moreButton()); }, Mode::More},
        {"face from more", [&] { return tap(bar->faceButton()); }, Mode::Face},
        {"voice from face", [&] { return tap(switchButton(*bar)); }, Mode::Voice},
        {"more from voice", [&] { return tap(bar->moreButton()); }, Mode::More},
        {"tap the field from more", [&] { return bar->inputTextView()->becomeFirstResponder(); }, Mode::Typing},
        {"end editing", [&] { return bar->endEditing(true); }, Mode::Idle},
        {"face", [&] { return tap(bar->faceButton()); }, Mode::Face},
        {"end editing hides the panel", [&] { return bar->endEditing(true); }, Mode::Idle},
    };
    for (const auto& step : steps) {
        EXPECT_TRUE(step.act()) << step.name;
        // Lets work queued by the action run before the state is read.
        runUntilIdle();
        expectMode(step.mode, step.name);
    }
}

// Ending editing puts the keyboard and panels away but must not leave voice mode.
TEST_F(ToolbarModesTest, EndEditingKeepsVoiceMode) {
    ASSERT_TRUE(tap(switchButton(*bar)));
    bar->endEditing(true);
    expectMode(Mode::Voice, "voice after end editing");
}

TEST_F(ToolbarModesTest, TheFacePanelOverTheKeyboardTakesItsPlace) {
    ASSERT_TRUE(bar->inputTextView()->becomeFirstResponder());
    // Drops the heights reported while the keyboard came up, so only the reports caused by the tap
    // are compared.
    delegate->heights.clear();
    ASSERT_TRUE(tap(bar->faceButton()));
    // The keyboard leaves (the bar drops to its inner height), the panel comes.
    EXPECT_EQ(delegate->heights, (std::vector<double>{46, 46 + 180}));
    // The selected face button shows the keyboard: tapping it brings the keyboard back.
    ASSERT_TRUE(bar->faceButton()->currentImage());
    // The keyboard image is recognised by its name containing chatBar_keyboard.
    EXPECT_NE(bar->faceButton()->currentImage()->name().find("chatBar_keyboard"), std::string::npos);
    delegate->heights.clear();
    ASSERT_TRUE(tap(bar->faceButton()));
    // Going back to the keyboard is a single report of 46 + 216, and the face panel is taken out
    // of the bar.
    EXPECT_EQ(delegate->heights, (std::vector<double>{46 + 216}));
    EXPECT_EQ(bar->faceView()->superview(), nullptr);
}

TEST_F(ToolbarModesTest, VoiceModeClearsTheText) {
    // Forty-five characters are more than one line of the field, so the inner toolbar view grows
    // from 46 to 65.
    ASSERT_TRUE(typeText(bar->inputTextView(), std::string(45, 'x')));
    EXPECT_EQ(bar->toolbarView()->frame().height(), 65);
    ASSERT_TRUE(tap(switchButton(*bar)));
    EXPECT_EQ(bar->inputTextView()->text(), "");
    EXPECT_EQ(bar->toolbarView()->frame().height(), 46);
    expectMode(Mode::Voice, "voice");
    // Clearing the text on the switch must not send it.
    EXPECT_TRUE(delegate->sent.empty());
}

TEST_F(ToolbarModesTest, KeyboardRisingLeavingAndResizing) {
    ASSERT_TRUE(tap(bar->moreButton()));
    expectMode(Mode::More, "more");
    // Rising from the screen's bottom: the keyboard replaces the panel.
    ASSERT_TRUE(bar->inputTextView()->becomeFirstResponder());
    expectMode(Mode::Typing, "rising");

    // A keyboard that changes size while up (another input method).
    auto post = [](ui::Rect begin, ui::Rect end) {
        // Posts a keyboard frame change as the system would, with begin and end frames, a 0.25 s
        // duration and curve 7.
        fnd::NotificationCenter::defaultCenter().post(
            ui::KeyboardWillChangeFrameNotification, nullptr,
            fnd::Dictionary{{ui::KeyboardFrameBeginUserInfoKey, ui::valueWithRect(begin)},
                            {ui::KeyboardFrameEndUserInfoKey, ui::valueWithRect(end)},
                            {ui::KeyboardAnimationDurationUserInfoKey, 0.25},
                            {ui::KeyboardAnimationCurveUserInfoKey, 7}});
    };
    delegate->heights.clear();
    // The keyboard grows from 216 to 252 while up. The bar must sit on the new top at 415, so its
    // y is 415 - 46 = 369 and its height 298, reported once.
    post(ui::Rect(0, 451, 375, 216), ui::Rect(0, 415, 375, 252));
    EXPECT_EQ(bar->frame(), ui::Rect(0, 415 - 46, 375, 46 + 252));
    EXPECT_EQ(delegate->heights, (std::vector<double>{46 + 252}));
    ASSERT_FALSE(ui::Animation::records().empty());
    EXPECT_EQ(ui::Animation::records().back().duration, 0.25);
    // The animation takes its duration from the notification, and its options are
    // BeginFromCurrentState with the curve value 7 shifted left by 16 bits.
    EXPECT_EQ(ui::Animation::records().back().options, ui::AnimationOption::BeginFromCurrentState | (7ul << 16));

    // Leaving to the screen's bottom.
    post(ui::Rect(0, 415, 375, 252), ui::Rect(0, 667, 375, 252));
    // With the end frame at the screen's bottom, the bar is back to its 46-point row at 667 - 46 =
    // 621.
    EXPECT_EQ(bar->frame(), ui::Rect(0, 621, 375, 46));
    EXPECT_FALSE(bar->isShowButtomView());
    // Leaving again changes nothing and reports nothing.
    post(ui::Rect(0, 415, 375, 252), ui::Rect(0, 667, 375, 252));
    // Only two heights across all three posts: the repeated leave reports nothing.
    EXPECT_EQ(delegate->heights, (std::vector<double>{46 + 252, 46}));
}

// A return key ends in a send, never in a newline in the field; typeText returns false because the
// insertion is refused.
TEST_F(ToolbarModesTest, TheSendKeyIsNeverTyped) {
    auto field = bar->inputTextView();
    ASSERT_TRUE(typeText(field, "你好"));
    EXPECT_FALSE(typeText(field, "\n"));
    ASSERT_EQ(delegate->sent.size(), 1u);
    EXPECT_EQ(delegate->sent[0].text, "你好");
    // A plain send goes through the didSendText overload without ext.
    EXPECT_FALSE(delegate->sent[0].withExt);
    EXPECT_EQ(field->text(), "");

    // Without an answer the text stays, and still gets no line break.
    auto silent = std::make_shared<SilentToolbarDelegate>();
    // SilentToolbarDelegate does not override didSendText, so the send goes unanswered and the
    // field keeps its text.
    bar->setDelegate(silent);
    ASSERT_TRUE(typeText(field, "在吗"));
    EXPECT_FALSE(typeText(field, "\n"));
    EXPECT_EQ(field->text(), "在吗");
    // With no delegate at all, the return key is still refused and the text kept.
    bar->setDelegate(std::weak_ptr<PKChatToolbarDelegate>());
    EXPECT_FALSE(typeText(field, "\n"));
    EXPECT_EQ(field->text(), "在吗");
}

TEST_F(ToolbarModesTest, TheDeleteKeyTakesTheWholeCharacterBeforeTheCursor) {
    struct Case {
        const char* text;
        std::size_t cursor;  // UTF-16 units
        const char* left;
        std::size_t cursorAfter;
    };
    // Cursor positions count UTF-16 units. In ab followed by U+1F600 the emoji is two units, so a
    // cursor of 4 removes both halves and leaves the cursor at 2. The flag is two surrogate pairs,
    // four units, removed together.
    const Case cases[] = {
        {"ab\U0001F600", 4, "ab", 2},                          // an emoji, both halves
        {"ab", 2, "a", 1},                                     // a letter
        {"\u4F60\u597D", 2, "\u4F60", 1},
        {"x1\uFE0F\u20E3", 4, "x", 1},                         // a keycap, all three parts
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 8, "", 0},  // a family: one character
        {"\U0001F1E8\U0001F1F3a", 4, "a", 0},                  // a flag mid-text, at the cursor
        {"a\U0001F600b", 1, "\U0001F600b", 0},                 // mid-text: the letter, not the emoji at the end
        {"a\U0001F600b", 3, "ab", 1},
        {"ab\U0001F600", 1, "b\U0001F600", 0},                 // an emoji at the end does not count
        {"abc", 0, "abc", 0},                                  // at the start: nothing
        {"", 0, "", 0},
    };
    auto field = bar->inputTextView();
    for (const auto& c : cases) {
        field->setText(c.text);
        field->setSelectedRange(fnd::Range{c.cursor, 0});
        // With no key and the delete flag set, selectedFacialView acts as the delete key at the
        // cursor.
        bar->selectedFacialView(std::nullopt, true);
        EXPECT_EQ(field->text(), c.left) << c.text << " @" << c.cursor;
        EXPECT_EQ(field->selectedRange().location, c.cursorAfter) << c.text << " @" << c.cursor;
    }
    // An empty key is a delete too.
    field->setText("ab");
    bar->selectedFacialView(std::string(), false);
    EXPECT_EQ(field->text(), "a");
}

TEST_F(ToolbarModesTest, FaceKeysInsertAtTheCursorAndTheFieldGrows) {
    auto field = bar->inputTextView();
    field->setText("ab");
    field->setSelectedRange(fnd::Range{1, 0});
    // Inserting U+1F600 at cursor 1 gives a, the emoji, b, and moves the cursor by the emoji's two
    // units to 3.
    bar->selectedFacialView(std::string("\U0001F600"), false);
    EXPECT_EQ(field->text(), "a\U0001F600b");
    EXPECT_EQ(field->selectedRange().location, 3u);
    // Inserted faces must carry the field's font in every run, not a font of their own.
    for (const auto& run : field->attributedText().runs()) EXPECT_EQ(run.attributes.font, field->font());

    // Eleven emoji of 20 points and two letters of 8 do not fit one line of 217.
    for (int i = 0; i < 9; ++i) bar->selectedFacialView(std::string("\U0001F600"), false);
    // Ten emoji and two letters are 10 × 20 + 2 × 8 = 216 points, within one line of 217, so the
    // row stays 46. The eleventh makes 236, the row grows to 65, and the delegate hears it.
    EXPECT_EQ(bar->toolbarView()->frame().height(), 46);
    bar->selectedFacialView(std::string("\U0001F600"), false);
    EXPECT_EQ(bar->toolbarView()->frame().height(), 65);
    EXPECT_EQ(delegate->heights.back(), 65);
}

TEST_F(ToolbarModesTest, TheFacePanelSendsTextWithPicturesAsTheirCodes) {
    auto field = bar->inputTextView();
    // Builds a one-character attributed string holding a PKTextAttachment named by the given code.
    auto picture = [](const char* code) {
        auto a = std::make_shared<PKTextAttachment>();
        a->setImageName(code);
        return ui::AttributedString::attributedStringWithAttachment(a);
    };
    ui::AttributedString text("看");
    text.insertAttributedString(picture("[):]"), text.length());
    text.insertAttributedString(ui::AttributedString("\U0001F600和"), text.length());
    text.insertAttributedString(picture("[(S)]"), text.length());
    field->setAttributedText(text);

    // sendFace turns each attachment back into its image name in place and keeps plain text and
    // emoji as they are; with an answering delegate the field is then cleared.
    bar->sendFace();
    ASSERT_EQ(delegate->sent.size(), 1u);
    EXPECT_EQ(delegate->sent[0].text, "看[):]\U0001F600和[(S)]");
    EXPECT_EQ(field->text(), "");

    bar->sendFace();  // nothing to send
    EXPECT_EQ(delegate->sent.size(), 1u);

    // Unanswered, the text stays.
    auto silent = std::make_shared<SilentToolbarDelegate>();
    bar->setDelegate(silent);
    field->setText("留着");
    // Unanswered, sendFace keeps the text, and neither delegate's didSendFace is called.
    bar->sendFace();
    EXPECT_EQ(field->text(), "留着");
    EXPECT_TRUE(silent->faces.empty());
    EXPECT_TRUE(delegate->faces.empty());
}

TEST_F(ToolbarModesTest, ABigEmotionIsSentWithItsTitleAndItself) {
    auto field = bar->inputTextView();
    field->setText("草稿");
    // The emotion's first constructor argument is sent as the text, and the object itself travels
    // in ext under pk_emotion.
    auto emotion = std::make_shared<ParleEmotion>("开心", "em_1001", "thumb_1001", "big_1001", "", ParleEmotionStyle::Gif);
    bar->sendFaceWithEmotion(emotion);
    ASSERT_EQ(delegate->sent.size(), 1u);
    EXPECT_EQ(delegate->sent[0].text, "开心");
    ASSERT_TRUE(delegate->sent[0].withExt);
    ASSERT_EQ(delegate->sent[0].ext.size(), 1u);
    EXPECT_EQ(delegate->sent[0].ext.at("pk_emotion").asObject(), emotion);
    // Sending a big emotion leaves the draft in the field.
    EXPECT_EQ(field->text(), "草稿");

    // A null emotion sends nothing.
    bar->sendFaceWithEmotion(nullptr);
    EXPECT_EQ(delegate->sent.size(), 1u);
    EXPECT_TRUE(delegate->faces.empty());
}

TEST_F(ToolbarModesTest, RecordButtonTouchesReachTheScreenWithTheOverlay) {
    // The record button is shown only in voice mode, so the test switches to voice first.
    ASSERT_TRUE(tap(switchButton(*bar)));
    auto record = bar->recordButton();
    ASSERT_TRUE(record->touchDown());
    ASSERT_TRUE(record->dragExit());
    ASSERT_TRUE(record->dragEnter());
    ASSERT_TRUE(record->touchUpInside());
    ASSERT_TRUE(record->touchDown());
    ASSERT_TRUE(record->dragExit());
    ASSERT_TRUE(record->touchUpOutside());
    // Each control event maps to one delegate call: touch down starts, drag exit and enter report
    // outside and inside, up inside finishes, and up outside cancels.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "dragOutside", "dragInside", "finish", "start",
                                                          "dragOutside", "cancel"}));
    for (const auto& overlay : delegate->overlays) EXPECT_EQ(overlay, bar->recordView());
    // No second touch while the screen finishes; ready again afterwards.
    EXPECT_EQ(delegate->recordButtonEnabled, (std::vector<bool>{false}));
    EXPECT_TRUE(record->isEnabled());
}

TEST_F(ToolbarModesTest, CancellingTheTouchTakesTheOverlayAway) {
    bar->cancelTouchRecord();  // no overlay yet: nothing
    auto overlay = bar->recordView();
    // Once added to the window, the record view is what cancelTouchRecord removes from its
    // superview.
    window->addSubview(overlay);
    bar->cancelTouchRecord();
    EXPECT_EQ(overlay->superview(), nullptr);

    // An overlay of another kind is left alone.
    auto plain = std::make_shared<ui::View>(ui::Rect(0, 0, 10, 10));
    bar->setRecordView(plain);
    window->addSubview(plain);
    bar->cancelTouchRecord();
    EXPECT_EQ(plain->superview(), window);
}

TEST_F(ToolbarModesTest, TheMorePanelFollowsTheBarsDelegate) {
    // A screen that also takes the more panel's actions and counts its photo taps.
    struct PhotoScreen : ScreenDelegate {
        int photos = 0;
        void moreViewPhotoAction(ParleChatBarMoreView&) override { ++photos; }
    };
    auto more = std::dynamic_pointer_cast<ParleChatBarMoreView>(bar->moreView());
    ASSERT_TRUE(more);
    EXPECT_EQ(more->delegate(), nullptr);
    auto screen = std::make_shared<PhotoScreen>();
    bar->setDelegate(screen);
    // Compared through the ParleChatBarMoreViewDelegate base, since ScreenDelegate has two bases
    // and that base's pointer can differ from screen.get().
    EXPECT_EQ(more->delegate().get(), static_cast<ParleChatBarMoreViewDelegate*>(screen.get()));
    ASSERT_TRUE(tap(more->photoButton()));
    EXPECT_EQ(screen->photos, 1);

    // A delegate that does not answer the panel: the old screen hears no more of it.
    bar->setDelegate(delegate);
    // AnsweringToolbarDelegate is not a ParleChatBarMoreViewDelegate, so the panel's delegate is
    // cleared rather than kept.
    EXPECT_EQ(more->delegate(), nullptr);
    ASSERT_TRUE(tap(more->photoButton()));
    EXPECT_EQ(screen->photos, 1);
    auto next = std::make_shared<PhotoScreen>();
    bar->setDelegate(next);
    ASSERT_TRUE(tap(more->photoButton()));
    EXPECT_EQ(next->photos, 1);
    EXPECT_EQ(screen->photos, 1);
    // An empty weak_ptr also clears the panel's delegate.
    bar->setDelegate(std::weak_ptr<PKChatToolbarDelegate>());
    EXPECT_EQ(more->delegate(), nullptr);

    // A replaced panel becomes the more button's panel.
    auto other = ParleChatBarMoreView::initWithFrame(ui::Rect(0, 0, 375, 80), ChatToolbarKind::Chat);
    bar->setMoreView(other);
    ASSERT_TRUE(tap(bar->moreButton()));
    EXPECT_EQ(bar->activityButtomView(), other);
    // The bar takes 150 under the row, not the 80 the replacement panel was created with.
    EXPECT_EQ(bar->frame().height(), 46 + 150);
}

// Opening the keyboard from the face panel reports will-begin, then did-begin, and deselects the
// face button.
TEST_F(ToolbarModesTest, EditingIsReportedBeforeAndAfterItBegins) {
    ASSERT_TRUE(tap(bar->faceButton()));
    ASSERT_TRUE(bar->inputTextView()->becomeFirstResponder());
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"willBeginEditing", "didBeginEditing"}));
    EXPECT_FALSE(bar->faceButton()->isSelected());
}

}  // namespace
}  // namespace dravo::test
