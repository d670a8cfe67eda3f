#include "chat-kit/cells/ParleCustomMessageCell.h"

#include "chat-kit/bubbles/ParleBubbleView.h"
#include "chat-kit/models/IMessageModel.h"
#include "foundation/URL.h"
#include "net/RemoteImageCache.h"
#include "ui/ImageView.h"

namespace dravo {

namespace {
constexpr double kRowHeight = 100;
}

std::optional<std::string> ParleCustomMessageCell::cellIdentifierWithModel(const IMessageModel& model) {
    return model.isSender() ? "ParleMessageCellSendGif" : "ParleMessageCellRecvGif";
}

double ParleCustomMessageCell::cellHeightWithModel(IMessageModel& model) {
    (void)model;
    return kRowHeight;
}

std::optional<bool> ParleCustomMessageCell::isCustomBubbleView(const std::shared_ptr<IMessageModel>& model) {
    (void)model;
    return true;
}

void ParleCustomMessageCell::setCustomBubbleView(const std::shared_ptr<IMessageModel>& model) {
    (void)model;
    bubbleView()->setupGifBubbleView();
    bubbleView()->imageView()->setImage(ui::Image::imageNamed("imageDownloadFail"));
}

void ParleCustomMessageCell::setCustomModel(const std::shared_ptr<IMessageModel>& model) {
    if (!model) return;
    auto picture = bubbleView()->imageView();
    if (auto image = model->image())
        picture->setImage(image);
    else
        net::RemoteImageCache::setImageWithURL(picture, fnd::URL::URLWithString(model->fileURLPath()),
                                               ui::Image::imageNamed(model->failImageName()));
    if (!model->avatarURLPath().empty())
        net::RemoteImageCache::setImageWithURL(avatarView(), fnd::URL::URLWithString(model->avatarURLPath()),
                                               model->avatarImage());
    else
        avatarView()->setImage(model->avatarImage());
}

void ParleCustomMessageCell::updateCustomBubbleViewMargin(ui::EdgeInsets margin, const std::shared_ptr<IMessageModel>& model) {
    (void)model;
    bubbleView()->updateGifMargin(margin);
}

}  // namespace dravo
