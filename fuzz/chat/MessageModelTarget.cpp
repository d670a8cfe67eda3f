// The message model of a peer's message: whatever sizes and lengths the payload
// holds, the model offers a picture size and a duration a row can lay out, and
// the message is stored whole.
#include "FuzzTarget.h"
#include "chat-kit/models/ParleMessageModel.h"
#include "chat/ReceivedMessage.h"
#include "im/ImCodec.h"
#include "im/ImMessageBody.h"

namespace dravo::fuzz {

int messageModel(const std::uint8_t* data, std::size_t size) {
    const auto message = receivedMessage(std::string(text(data, size)));
    if (!message || message->bodies().empty()) return 0;
    const auto body = message->bodies().front()->fields();
    const ParleMessageModel model(message);
    check(model.message() == message, "the model shows the message it was made for");
    check(model.bodyType() == static_cast<long>(body.type), "the model has the kind of the message's first body");

    using Body = im::ImMessageBody;
    for (const ui::Size s : {model.imageSize(), model.thumbnailImageSize()}) {
        check(isSaneLength(s.width, Body::kMaxPictureSide) && isSaneLength(s.height, Body::kMaxPictureSide),
              "a picture's size is finite, not negative and bounded");
        check((s.width == 0) == (s.height == 0), "a picture's size is known on both sides or on neither");
    }
    const ui::Size thumbnail = model.thumbnailImageSize();
    if (body.type == im::ImMessageBodyType::Image)
        check(thumbnail.width <= 120 + 1e-9 && thumbnail.height <= 90 + 1e-9, "a thumbnail fits within 120 x 90");
    check(isSaneLength(model.mediaDuration(), static_cast<double>(Body::kMaxVoiceDuration)),
          "a voice message lasts what a voice message can");
    if (body.type == im::ImMessageBodyType::Text && !body.text.empty())
        check(!model.text().empty(), "a text is never shown empty");

    // Stored as it was read: the store keeps every body whole.
    const auto stored = im::ImCodec::bodiesFromStorage(im::ImCodec::bodiesToStorage(message->bodies()));
    check(stored.size() == message->bodies().size(), "every body is stored");
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const auto a = message->bodies()[i]->fields(), b = stored[i]->fields();
        check(a.type == b.type && a.text == b.text && a.remotePath == b.remotePath && a.displayName == b.displayName,
              "a stored body keeps its kind, text, address and name");
        check(a.size == b.size && a.thumbnailSize == b.thumbnailSize && a.duration == b.duration &&
                  a.fileLength == b.fileLength,
              "a stored body keeps its sizes and lengths");
    }
    return 0;
}

}  // namespace dravo::fuzz
