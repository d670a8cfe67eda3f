#pragma once
// The face panel under the input toolbar: the key grid (150 high), and under
// it a strip of package tabs (four fifths of the width; four tabs fill it and
// more scroll) beside the send button.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat-kit/emotion/ParleFacialView.h"
#include "ui/View.h"

namespace ui {
class Button;
class ScrollView;
}  // namespace ui

namespace dravo {

class ParleEmotion;
class ParleEmotionManager;

// The toolbar's side of the panel.
class PKFaceDelegate {
public:
    virtual ~PKFaceDelegate() = default;
    // An emoji key (the emoji, not a delete), or the delete key (no text).
    virtual void selectedFacialView(const std::optional<std::string>& text, bool isDelete) = 0;
    virtual void sendFace() = 0;
    virtual void sendFaceWithEmotion(const std::shared_ptr<ParleEmotion>& emotion) = 0;
};

class ParleFaceView : public ui::View, public ParleFacialViewDelegate {
public:
    UI_CLASS("ParleFaceView", ui::View)

    static constexpr double kFacialViewHeight = 150;
    static constexpr long kFirstTabTag = 1000;

    static std::shared_ptr<ParleFaceView> initWithFrame(const ui::Rect& frame);
    explicit ParleFaceView(const ui::Rect& frame);

    std::shared_ptr<PKFaceDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PKFaceDelegate> d) { delegate_ = std::move(d); }

    void willMoveToSuperview(ui::View* newSuperview) override;
    void didSelect(ui::Button& tab);
    void reloadEmotionData();

    // --- From the grid, on to the toolbar.
    void selectedFacialView(const std::string& emoji) override;
    void deleteSelected(const std::optional<std::string>& text) override;
    void sendFace() override;
    void sendFace(const std::shared_ptr<ParleEmotion>& emotion) override;

    bool stringIsFace(const std::string& text) const;

    // Adds the delete keys to the packages (in place: give a package to one
    // panel, once) and rebuilds the tabs.
    void setEmotionManagers(std::vector<std::shared_ptr<ParleEmotionManager>> emotionManagers);
    const std::vector<std::shared_ptr<ParleEmotionManager>>& emotionManagers() const { return emotionManagers_; }
    long currentSelectIndex() const { return currentSelectIndex_; }

    std::shared_ptr<ParleFacialView> facialView() const { return facialView_; }
    std::shared_ptr<ui::ScrollView> tabStrip() const { return tabStrip_; }
    std::shared_ptr<ui::Button> sendButton() const { return sendButton_; }

private:
    void build();
    void rebuildTabs();

    std::shared_ptr<ParleFacialView> facialView_;
    std::shared_ptr<ui::ScrollView> tabStrip_;
    std::shared_ptr<ui::Button> sendButton_;
    std::vector<std::shared_ptr<ui::Button>> tabs_;
    long currentSelectIndex_ = kFirstTabTag;
    std::vector<std::shared_ptr<ParleEmotionManager>> emotionManagers_;
    std::weak_ptr<PKFaceDelegate> delegate_;
};

}  // namespace dravo
