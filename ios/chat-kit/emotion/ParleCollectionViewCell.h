#pragma once
// One key of the face panel's grid: a button over the whole cell showing an
// emoji, a picture, a picture with its title, or the delete key.
#include <memory>

#include "ui/CollectionView.h"

namespace ui {
class Button;
}

namespace dravo {

class ParleEmotion;

class ParleCollectionViewCellDelegate {
public:
    virtual ~ParleCollectionViewCellDelegate() = default;
    // The key was tapped: its emotion, or null for the delete key.
    virtual void didSendEmotion(const std::shared_ptr<ParleEmotion>&) {}
};

class ParleCollectionViewCell : public ui::CollectionViewCell {
public:
    UI_CLASS("ParleCollectionViewCell", ui::CollectionViewCell)

    // The emoji keys' font.
    static constexpr const char* kEmojiFontName = "AppleColorEmoji";
    static constexpr double kEmojiFontSize = 29;

    ParleCollectionViewCell();
    explicit ParleCollectionViewCell(const ui::Rect& frame);

    void setFrame(const ui::Rect& frame) override;
    void didMoveToSuperview() override;

    // Shows the emotion on the key; null makes it the delete key.
    void setEmotion(std::shared_ptr<ParleEmotion> emotion);
    const std::shared_ptr<ParleEmotion>& emotion() const { return emotion_; }
    void sendEmotion();

    std::shared_ptr<ui::Button> imageButton() const { return imageButton_; }
    std::shared_ptr<ParleCollectionViewCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ParleCollectionViewCellDelegate> d) { delegate_ = std::move(d); }

private:
    // The button joins the cell once a shared_ptr owns it.
    void attachButton();

    std::shared_ptr<ui::Button> imageButton_;
    std::shared_ptr<ParleEmotion> emotion_;
    std::weak_ptr<ParleCollectionViewCellDelegate> delegate_;
};

}  // namespace dravo
