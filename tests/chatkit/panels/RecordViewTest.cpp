/*
 * Tests the recording overlay. The fixture feeds a fixed amplitude into the shared audio input and
 * starts a real recording, and touch events on the record button drive the overlay. The cases
 * check the layout, the hint text and its background for each touch, the level image chosen from
 * 20 images by the recorder's meter, and that the polling timer stops on touch-up and when the
 * view is destroyed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chat-kit/device/PKCDDeviceManager.h"
#include "chat-kit/panels/ParleRecordView.h"
#include "chat-kit/voice/PKAudioRecorderUtil.h"
#include "foundation/Paths.h"
#include "media/AudioRecorder.h"
#include "support/Harness.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Window.h"

namespace {

using dravo::ParleRecordView;

constexpr const char* kUpCancel = "手指上滑，取消发送";
constexpr const char* kLoosenCancel = "松开手指，取消发送";

// The number is zero-padded to three digits, so 7 becomes "...VoiceSearchFeedback007"; the buffer
// has room for any int.
std::string levelImage(int n) {
    char name[64];
    std::snprintf(name, sizeof name, "ParlekitResource.bundle/VoiceSearchFeedback%03d", n);
    return name;
}

class RecordViewTest : public dravo::test::PlatformTest {
protected:
    void SetUp() override {
        // The microphone hears whatever amplitude the test sets.
        media::AudioInput::shared().setSampleSource([this](double) { return amplitude; });
    }
    // A recording still running when the harness resets the recorder reads its
    // last samples then, after this fixture is gone: leave it no way back here.
    void TearDown() override { media::AudioInput::shared().setSampleSource({}); }

    // The overlay as the toolbar makes it, shown over the chat.
    std::shared_ptr<ParleRecordView> show() {
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->makeKeyAndVisible();
        // A 140 square centred in the 320 × 480 window: (320 − 140) / 2 = 90 and (480 − 140) / 2 =
        // 170.
        auto view = ParleRecordView::initWithFrame(ui::Rect(90, 170, 140, 140));
        window->addSubview(view);
        return view;
    }
    void startRecording() {
        // The error starts non-empty, so ASSERT_FALSE passes only if the completion has already
        // run by the time the call returns, and reported no error.
        std::optional<fnd::Error> error{fnd::Error("unset", 1)};
        dravo::PKAudioRecorderUtil::asyncStartRecordingWithPreparePath(
            fnd::paths::join(fnd::paths::library(), "level.wav"),
            [&](const std::optional<fnd::Error>& e) { error = e; });
        ASSERT_FALSE(error);
    }

    // The sample source reads this value on every sample, so a test sets the level just by
    // assigning it; 32767 is full scale for int16.
    std::int16_t amplitude = 0;
    std::shared_ptr<ui::Window> window;
};

TEST_F(RecordViewTest, LaysOutAGreySquareWithTheLevelAboveTheHint) {
    auto view = show();
    auto background = view->subviews().front();
    EXPECT_EQ(background->frame(), ui::Rect(0, 0, 140, 140));
    EXPECT_EQ(background->backgroundColor(), ui::Color::grayColor());
    EXPECT_DOUBLE_EQ(background->alpha(), 0.6);
    EXPECT_DOUBLE_EQ(background->layer().cornerRadius(), 5);
    // The level image fills the top 110 points, with 10-point margins on each side, and the hint
    // label sits below it from y 110.
    EXPECT_EQ(view->levelImageView()->frame(), ui::Rect(10, 0, 120, 110));
    EXPECT_EQ(view->levelImageView()->contentMode(), ui::ContentMode::ScaleAspectFit);
    ASSERT_TRUE(view->levelImageView()->image());
    EXPECT_EQ(view->levelImageView()->image()->name(), levelImage(1));
    EXPECT_EQ(view->hintLabel()->frame(), ui::Rect(5, 110, 130, 25));
    EXPECT_EQ(view->hintLabel()->text(), kUpCancel);
    EXPECT_EQ(view->hintLabel()->textColor(), ui::Color::whiteColor());
    EXPECT_DOUBLE_EQ(view->hintLabel()->font().pointSize, 13);
    EXPECT_EQ(view->voiceMessageAnimationImages().size(), 20u);
    EXPECT_EQ(view->loosenCancelText(), kLoosenCancel);
}

TEST_F(RecordViewTest, TheLevelOfTheRecordingPicksTheImage) {
    auto view = show();
    startRecording();
    view->recordButtonTouchDown();
    struct Case {
        std::int16_t amplitude;
        int image;
    };
    // 1640 is just above a twentieth of full scale.
    for (auto c : {Case{0, 1}, Case{16384, 11}, Case{32767, 20}, Case{1640, 2}, Case{0, 1}}) {
        amplitude = c.amplitude;
        // Two intervals make sure at least one poll runs after the new amplitude is set.
        advance(2 * ParleRecordView::kLevelInterval);
        EXPECT_EQ(view->levelImageView()->image()->name(), levelImage(c.image)) << "amplitude " << c.amplitude;
    }
    dravo::PKAudioRecorderUtil::cancelCurrentRecording();
    // After the cancel, the device manager's meter reads 0.
    EXPECT_EQ(dravo::PKCDDeviceManager::sharedInstance().pkPeekRecorderVoiceMeter(), 0) << "nothing records";
}

TEST_F(RecordViewTest, HintsFollowTheFingerAndImagesStopWithIt) {
    auto view = show();
    startRecording();
    auto& hint = *view->hintLabel();
    struct Step {
        const char* name;
        // A pointer to a member function lets the table drive the touch events in order through
        // one loop.
        void (ParleRecordView::*action)();
        const char* text;
        ui::Color background;
        bool polling;
    };
    const Step steps[] = {
        {"down", &ParleRecordView::recordButtonTouchDown, kUpCancel, ui::Color::clearColor(), true},
        {"drag out", &ParleRecordView::recordButtonDragOutside, kLoosenCancel, ui::Color::redColor(), true},
        {"drag in", &ParleRecordView::recordButtonDragInside, kUpCancel, ui::Color::clearColor(), true},
        {"up", &ParleRecordView::recordButtonTouchUpInside, kUpCancel, ui::Color::clearColor(), false},
    };
    for (const auto& s : steps) {
        ((*view).*s.action)();
        EXPECT_EQ(hint.text(), s.text) << s.name;
        EXPECT_EQ(hint.backgroundColor(), s.background) << s.name;
        EXPECT_EQ(view->isPolling(), s.polling) << s.name;
    }
    // Polling stopped at touch-up, so even a full-scale amplitude leaves image 1 in place.
    amplitude = 32767;
    advance(1);
    EXPECT_EQ(view->levelImageView()->image()->name(), levelImage(1)) << "still after touch up";

    // Lifted outside as well: no more images.
    view->recordButtonTouchDown();
    view->recordButtonDragOutside();
    // Lifting outside must stop polling just as lifting inside does.
    view->recordButtonTouchUpOutside();
    amplitude = 0;
    advance(1);
    EXPECT_EQ(view->levelImageView()->image()->name(), levelImage(1));
}

TEST_F(RecordViewTest, OneTimerAtATimeAndNoneOutlivesTheView) {
    auto view = show();
    startRecording();
    view->recordButtonTouchDown();
    view->recordButtonTouchDown();  // a second touch-down must not leave the first timer running
    // One touch-up has to stop polling, so only one timer can have been running.
    view->recordButtonTouchUpInside();
    amplitude = 32767;
    advance(1);
    EXPECT_EQ(view->levelImageView()->image()->name(), levelImage(1));

    view->recordButtonTouchDown();
    view->removeFromSuperview();
    // The window dropped its reference, so this reset destroys the view; advancing afterwards must
    // find no timer still calling into it.
    view.reset();
    advance(1);  // the timer is gone with the view
    EXPECT_EQ(window->subviews().size(), 0u);
}

TEST_F(RecordViewTest, AnEmptyImageListShowsNothingNew) {
    auto view = show();
    startRecording();
    // With no images to choose from, polling must leave the current image as it is.
    view->setVoiceMessageAnimationImages({});
    view->recordButtonTouchDown();
    amplitude = 32767;
    advance(2 * ParleRecordView::kLevelInterval);
    EXPECT_EQ(view->levelImageView()->image()->name(), levelImage(1));
}

}  // namespace
