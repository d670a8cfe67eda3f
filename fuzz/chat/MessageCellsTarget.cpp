// The message rows of a peer's message, with the avatar and name or without,
// and of a model given any size or duration by hand: every row height is
// finite and bounded by what the row shows, the bubble lies within the row,
// and a voice row shows a duration a voice message can last.
#include <cmath>
#include <cstdlib>

#include "FuzzTarget.h"
#include "chat-kit/bubbles/ParleBubbleView.h"
#include "chat-kit/cells/ParleBaseMessageCell.h"
#include "chat-kit/cells/ParleCustomMessageCell.h"
#include "chat-kit/models/ParleMessageModel.h"
#include "chat/ReceivedMessage.h"
#include "im/ImMessageBody.h"
#include "ui/Label.h"
#include "ui/Window.h"

namespace dravo::fuzz {

namespace {

constexpr double kRowWidth = 320;

// The tallest a row may be: its fixed parts, and a line for every byte of text.
double heightBound(const ParleMessageModel& model) {
    const auto body = model.firstMessageBody() ? model.firstMessageBody()->fields() : im::ImMessageBody::Fields{};
    return 1000 + 40.0 * static_cast<double>(model.text().size() + body.displayName.size());
}

template <class Cell>
void checkHeight(ParleMessageModel& model) {
    model.setCellHeight(0);
    const double height = Cell::cellHeightWithModel(model);
    check(std::isfinite(height) && height > 0 && height <= heightBound(model), "a row height is finite and bounded");
}

void checkRow(const std::shared_ptr<ParleMessageModel>& model) {
    static const auto window = [] {
        auto w = std::make_shared<ui::Window>(ui::Rect(0, 0, kRowWidth, 568));
        w->makeKeyAndVisible();
        return w;
    }();
    model->setCellHeight(0);
    const double height = ParleBaseMessageCell::cellHeightWithModel(*model);
    auto id = ParleMessageCell::cellIdentifierWithModel(*model);
    if (!id) return;
    auto cell = ParleMessageCell::create<ParleBaseMessageCell>(ui::TableViewCellStyle::Default, *id, model);
    cell->setFrame(ui::Rect(0, 0, kRowWidth, height));
    window->addSubview(cell);
    cell->setModel(model);
    window->layoutIfNeeded();
    const ui::Rect bubble = cell->bubbleView()->frame();
    check(isSaneLength(bubble.width(), kRowWidth) && isSaneLength(bubble.height(), heightBound(*model)) &&
              std::isfinite(bubble.origin.x) && std::isfinite(bubble.origin.y),
          "the bubble's frame is finite and within the row");
    if (auto label = cell->bubbleView()->voiceDurationLabel()) {
        const std::string shown = label->text();
        char* end = nullptr;
        const long seconds = std::strtol(shown.c_str(), &end, 10);
        check(end && std::string(end) == "''" && seconds >= 0 && seconds <= im::ImMessageBody::kMaxVoiceDuration,
              "a voice row shows the seconds a voice message can last");
    }
    cell->removeFromSuperview();
}

}  // namespace

int messageCells(const std::uint8_t* data, std::size_t size) {
    const auto input = payloadAndDoubles(text(data, size));
    const auto message = receivedMessage(input.payload);
    if (!message) return 0;
    // The rows would fetch the avatar and the picture a payload names: the
    // lookup runs in the system's resolver and the transfer outlives the input,
    // and neither changes a row's size.
    if (auto ext = message->ext(); ext && ext->erase("PLHEAD") > 0) message->setExt(std::move(ext));
    auto model = std::make_shared<ParleMessageModel>(message);
    model->setAvatarURLPath("");
    model->setFileURLPath("");
    model->setThumbnailFileURLPath("");
    for (bool own : {false, true}) {
        model->setIsSender(own);
        checkHeight<ParleMessageCell>(*model);
        checkHeight<ParleBaseMessageCell>(*model);
        checkHeight<ParleCustomMessageCell>(*model);
        checkRow(model);
    }
    // The same model given sizes and a duration by hand.
    if (input.doubles.empty()) return 0;
    const auto at = [&](std::size_t i) { return input.doubles[i % input.doubles.size()]; };
    model->setThumbnailImageSize({at(0), at(1)});
    model->setImageSize({at(1), at(0)});
    model->setMediaDuration(at(2));
    checkHeight<ParleMessageCell>(*model);
    checkHeight<ParleBaseMessageCell>(*model);
    checkRow(model);
    return 0;
}

}  // namespace dravo::fuzz
