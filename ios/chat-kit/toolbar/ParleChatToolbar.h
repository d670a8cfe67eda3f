#pragma once
// The chat's input bar: a growing text field between the voice/keyboard switch
// on the left and the face and more buttons on the right, a hold-to-talk button
// in the field's place in voice mode, and one bottom panel at a time under it
// (the keyboard, the face panel or the more panel). It sends, records and
// stores nothing itself: it tells its delegate what the user did, and its new
// height each time that changes. Its bottom edge stays where it is: it grows
// and shrinks at the top. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "chat-kit/emotion/ParleFaceView.h"
#include "chat-kit/panels/ChatToolbarKind.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Value.h"
#include "ui/TextView.h"
#include "ui/View.h"

namespace ui {
class Button;
class Control;
class Image;
class ImageView;
}  // namespace ui

namespace dravo {

class ParleTextView;
class ParleChatToolbarItem;

// What a delegate returns for a message it answers; the defaults return
// nothing ("does not answer") and the bar then goes on without it.
using PKAnswer = std::optional<std::monostate>;
inline constexpr std::monostate PKAnswered{};

class PKChatToolbarDelegate {
public:
    virtual ~PKChatToolbarDelegate() = default;
    // After every change of the bar's height.
    virtual void chatToolbarDidChangeFrameToHeight(double toHeight) = 0;
    virtual void inputTextViewDidBeginEditing(ParleTextView& inputTextView) { (void)inputTextView; }
    virtual void inputTextViewWillBeginEditing(ParleTextView& inputTextView) { (void)inputTextView; }
    // The send key, or the face panel's send button with text. Answered, the
    // field is cleared.
    virtual PKAnswer didSendText(const std::string& text) {
        (void)text;
        return std::nullopt;
    }
    // A big emotion: its title, and {"pk_emotion": the ParleEmotion}.
    virtual PKAnswer didSendText(const std::string& text, const fnd::Dictionary& ext) {
        (void)text;
        (void)ext;
        return std::nullopt;
    }
    // The bar never sends it.
    virtual void didSendFace(const std::string& faceLocalPath) { (void)faceLocalPath; }
    // The record button's touch, with the hold-to-talk overlay for the screen to show and drive.
    virtual void didStartRecordingVoiceAction(const std::shared_ptr<ui::View>& recordView) { (void)recordView; }
    virtual void didCancelRecordingVoiceAction(const std::shared_ptr<ui::View>& recordView) { (void)recordView; }
    virtual void didFinishRecoingVoiceAction(const std::shared_ptr<ui::View>& recordView) { (void)recordView; }
    virtual void didDragOutsideAction(const std::shared_ptr<ui::View>& recordView) { (void)recordView; }
    virtual void didDragInsideAction(const std::shared_ptr<ui::View>& recordView) { (void)recordView; }
};

class ParleChatToolbar : public ui::View, public ui::TextViewDelegate, public PKFaceDelegate {
public:
    UI_CLASS("ParleChatToolbar", ui::View)

    static constexpr double kDefaultHorizontalPadding = 8;
    static constexpr double kDefaultVerticalPadding = 5;
    static constexpr double kDefaultInputViewMinHeight = 36;
    static constexpr double kDefaultInputViewMaxHeight = 150;
    static constexpr double kFaceViewHeight = 180;
    static constexpr double kMoreViewHeight = 80;
    static constexpr double kModeAnimationDuration = 0.2;
    static constexpr const char* kEmotionExtKey = "pk_emotion";

    // A bar lower than two vertical paddings and the minimum input height takes that height.
    static std::shared_ptr<ParleChatToolbar> initWithFrame(const ui::Rect& frame);  // a group chat's bar
    static std::shared_ptr<ParleChatToolbar> initWithFrame(const ui::Rect& frame, ChatToolbarKind type);
    static std::shared_ptr<ParleChatToolbar> initWithFrame(const ui::Rect& frame, double horizontalPadding,
                                                           double verticalPadding, double inputViewMinHeight,
                                                           double inputViewMaxHeight, ChatToolbarKind type);
    static double defaultHeight();

    ~ParleChatToolbar() override;

    // --- Settings (fixed at creation).
    double horizontalPadding() const { return horizontalPadding_; }
    double verticalPadding() const { return verticalPadding_; }
    double inputViewMinHeight() const { return inputViewMinHeight_; }
    double inputViewMaxHeight() const { return inputViewMaxHeight_; }
    ChatToolbarKind chatBarType() const { return chatBarType_; }

    std::shared_ptr<PKChatToolbarDelegate> delegate() const { return delegate_.lock(); }
    // The more panel takes the delegate too: itself when it answers the
    // panel's protocol, else none.
    void setDelegate(std::weak_ptr<PKChatToolbarDelegate> delegate);

    const std::shared_ptr<ParleTextView>& inputTextView() const { return inputTextView_; }

    // --- Panels, made on first use.
    std::shared_ptr<ui::View> recordView();
    void setRecordView(std::shared_ptr<ui::View> recordView);
    std::shared_ptr<ui::View> faceView();
    void setFaceView(std::shared_ptr<ui::View> faceView);
    std::shared_ptr<ui::View> moreView();
    void setMoreView(std::shared_ptr<ui::View> moreView);

    // --- Items: ParleChatToolbarItem entries with a button take part; other
    // entries are kept but skipped.
    const std::vector<std::shared_ptr<fnd::Object>>& inputViewLeftItems() const { return leftItems_; }
    void setInputViewLeftItems(std::vector<std::shared_ptr<fnd::Object>> items);
    const std::vector<std::shared_ptr<fnd::Object>>& inputViewRightItems() const { return rightItems_; }
    void setInputViewRightItems(std::vector<std::shared_ptr<fnd::Object>> items);

    // Ends editing, deselects the right buttons and hides the bottom panel.
    bool endEditing(bool force);
    void cancelTouchRecord();
    // Shows the panel under the bar (none for nullptr).
    void willShowBottomView(const std::shared_ptr<ui::View>& bottomView);

    // --- Parts, for the chat screen and for reading what the bar shows.
    const std::shared_ptr<ui::View>& toolbarView() const { return toolbarView_; }
    const std::shared_ptr<ui::Button>& recordButton() const { return recordButton_; }
    const std::shared_ptr<ui::Button>& faceButton() const { return faceButton_; }
    const std::shared_ptr<ui::Button>& moreButton() const { return moreButton_; }
    const std::shared_ptr<ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }
    const std::shared_ptr<ui::ImageView>& toolbarBackgroundImageView() const { return toolbarBackgroundImageView_; }
    const std::shared_ptr<ui::View>& activityButtomView() const { return activityButtomView_; }
    bool isShowButtomView() const { return isShowButtomView_; }
    double previousTextViewContentHeight() const { return previousTextViewContentHeight_; }
    double version() const { return version_; }
    const std::shared_ptr<ui::Image>& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(std::shared_ptr<ui::Image> image) { backgroundImage_ = std::move(image); }

    // --- Text field.
    bool textViewShouldBeginEditing(ui::TextView& textView) override;
    void textViewDidBeginEditing(ui::TextView& textView) override;
    bool shouldChangeTextInRange(ui::TextView& textView, fnd::Range range, const std::string& replacement) override;
    void textViewDidChange(ui::TextView& textView) override;

    // --- Face panel.
    void selectedFacialView(const std::optional<std::string>& text, bool isDelete) override;
    void sendFace() override;
    void sendFaceWithEmotion(const std::shared_ptr<ParleEmotion>& emotion) override;

    struct Passkey {
    private:
        Passkey() = default;
        friend class ParleChatToolbar;
    };
    ParleChatToolbar(Passkey, const ui::Rect& frame, double horizontalPadding, double verticalPadding,
                     double inputViewMinHeight, double inputViewMaxHeight, ChatToolbarKind type);

private:
    void setupSubviews();
    std::shared_ptr<ui::Button> itemButton(const char* normal, const char* highlighted, const char* selected,
                                           void (ParleChatToolbar::*action)(ui::Control&));
    void layoutLeftItems();
    void layoutRightItems();
    // The text field and the record button between two x positions of the inner view.
    void setFieldSpan(double left, double right);
    void removeItems(const std::vector<std::shared_ptr<fnd::Object>>& items);
    void deselectButtons(const std::vector<std::shared_ptr<fnd::Object>>& items, const ui::Control* except = nullptr);
    void setBottomViewOfItemWithButton(const std::shared_ptr<ui::Button>& button, const std::shared_ptr<ui::View>& view);
    double textViewContentHeight() const;
    void willShowInputTextViewToHeight(double toHeight);
    void willShowBottomHeight(double bottomHeight);
    void keyboardWillChangeFrame(const fnd::Notification& notification);
    void clearText();

    void styleButtonAction(ui::Control& sender);
    void panelButtonAction(ui::Control& sender);
    void recordButtonTouchDown(ui::Control& sender);
    void recordButtonTouchUpOutside(ui::Control& sender);
    void recordButtonTouchUpInside(ui::Control& sender);
    void recordDragOutside(ui::Control& sender);
    void recordDragInside(ui::Control& sender);

    double horizontalPadding_, verticalPadding_, inputViewMinHeight_, inputViewMaxHeight_;
    ChatToolbarKind chatBarType_;
    std::weak_ptr<PKChatToolbarDelegate> delegate_;
    std::shared_ptr<ParleTextView> inputTextView_;
    std::vector<std::shared_ptr<fnd::Object>> leftItems_, rightItems_;
    std::shared_ptr<ui::View> recordView_, faceView_, moreView_;
    std::shared_ptr<ui::Button> recordButton_, faceButton_, moreButton_;
    std::shared_ptr<ui::View> toolbarView_;
    std::shared_ptr<ui::ImageView> backgroundImageView_, toolbarBackgroundImageView_;
    std::shared_ptr<ui::View> activityButtomView_;
    bool isShowButtomView_ = false;
    double previousTextViewContentHeight_ = 0;
    double version_ = 0;
    std::shared_ptr<ui::Image> backgroundImage_;
    fnd::ObserverSet observers_;
};

}  // namespace dravo
