/*
 * Sets up the window and the recording delegates that the input-bar tests drive. ToolbarTest opens
 * a key window, and makeBar adds a ParleChatToolbar flush with its bottom. A test then gives the
 * bar a delegate, acts on the bar's buttons or field, and compares what the delegate stored.
 * SilentToolbarDelegate stores heights, editing events, faces, and each record-button callback
 * with its overlay, but does not override didSendText. AnsweringToolbarDelegate stores both
 * didSendText overloads in sent and answers PKAnswered, and ScreenDelegate adds the more panel's
 * delegate to it.
 */
#pragma once
// A chat-screen stand-in for input-bar tests: a window with the bar at its
// bottom, and delegates that record what the bar tells them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chat-kit/emotion/ParleEmotion.h"
#include "chat-kit/panels/ParleChatBarMoreView.h"
#include "chat-kit/toolbar/ParleChatToolbar.h"
#include "chat-kit/toolbar/ParleChatToolbarItem.h"
#include "chat-kit/toolbar/ParleTextView.h"
#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/Button.h"
#include "ui/Keyboard.h"
#include "ui/Window.h"

namespace dravo::test {

// Hears everything but answers none of the messages it may leave unanswered.
struct SilentToolbarDelegate : PKChatToolbarDelegate {
    // Every height the bar reports, in order.
    std::vector<double> heights;
    std::vector<std::string> events;
    std::vector<std::string> faces;  // didSendFace, which the bar never sends
    std::vector<std::shared_ptr<ui::View>> overlays;
    // Set by a test so the finish callback can read the button; while null, each finish records
    // false.
    std::shared_ptr<ui::Button> recordButton;
    std::vector<bool> recordButtonEnabled;  // during each finish

    void chatToolbarDidChangeFrameToHeight(double toHeight) override { heights.push_back(toHeight); }
    void inputTextViewWillBeginEditing(ParleTextView&) override { events.push_back("willBeginEditing"); }
    void inputTextViewDidBeginEditing(ParleTextView&) override { events.push_back("didBeginEditing"); }
    void didSendFace(const std::string& face) override { faces.push_back(face); }
    void didStartRecordingVoiceAction(const std::shared_ptr<ui::View>& v) override { record("start", v); }
    void didCancelRecordingVoiceAction(const std::shared_ptr<ui::View>& v) override { record("cancel", v); }
    // Records the button's state before the event, so a test can see whether the button was
    // disabled during the finish.
    void didFinishRecoingVoiceAction(const std::shared_ptr<ui::View>& v) override {
        recordButtonEnabled.push_back(recordButton && recordButton->isEnabled());
        record("finish", v);
    }
    void didDragOutsideAction(const std::shared_ptr<ui::View>& v) override { record("dragOutside", v); }
    void didDragInsideAction(const std::shared_ptr<ui::View>& v) override { record("dragInside", v); }

private:
    // Keeps events and overlays in step: index i of each belongs to the same record-button
    // callback.
    void record(const char* what, const std::shared_ptr<ui::View>& overlay) {
        events.push_back(what);
        overlays.push_back(overlay);
    }
};

// One didSendText call. withExt tells the two overloads apart, since an empty ext alone would not.
struct SentText {
    std::string text;
    fnd::Dictionary ext;
    bool withExt = false;
};

struct AnsweringToolbarDelegate : SilentToolbarDelegate {
    std::vector<SentText> sent;
    // In these tests, answering is what lets the bar clear the field after a send;
    // SilentToolbarDelegate leaves the send unanswered.
    PKAnswer didSendText(const std::string& text) override {
        sent.push_back({text, {}, false});
        return PKAnswered;
    }
    PKAnswer didSendText(const std::string& text, const fnd::Dictionary& ext) override {
        sent.push_back({text, ext, true});
        return PKAnswered;
    }
};

// A chat screen that also takes the more panel's actions.
struct ScreenDelegate : AnsweringToolbarDelegate, ParleChatBarMoreViewDelegate {};

// Base fixture: a visible key window, left idle before each test starts.
class ToolbarTest : public PlatformTest {
protected:
    static constexpr double kScreenHeight = 667;

    void SetUp() override {
        window = std::make_shared<ui::Window>();  // 375 x 667
        window->makeKeyAndVisible();
        runUntilIdle();
    }

    // A bar at the bottom of the window.
    std::shared_ptr<ParleChatToolbar> makeBar(double width = 375, ChatToolbarKind kind = ChatToolbarKind::Group) {
        // Places the bar at the default height with its bottom on the 667-point window bottom, and
        // lets layout settle before returning it.
        auto made = ParleChatToolbar::initWithFrame(
            ui::Rect(0, kScreenHeight - ParleChatToolbar::defaultHeight(), width, ParleChatToolbar::defaultHeight()),
            kind);
        window->addSubview(made);
        runUntilIdle();
        return made;
    }

    static std::shared_ptr<ui::Button> switchButton(const ParleChatToolbar& bar) {
        // The first left item is the voice switch; a null button comes back if that item is not a
        // ParleChatToolbarItem.
        auto item = std::dynamic_pointer_cast<ParleChatToolbarItem>(bar.inputViewLeftItems().at(0));
        return item ? item->button() : nullptr;
    }

    std::shared_ptr<ui::Window> window;
};

}  // namespace dravo::test
