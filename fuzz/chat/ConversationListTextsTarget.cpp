// The texts of a conversation-list row for a peer's latest message, stored and
// read back, at any time: the summary shows the stored text as it was sent (or
// names the message's kind), the date is a day, and the row lays them out in
// finite frames.
#include <cmath>
#include <cstring>

#include "FuzzTarget.h"
#include "chat-kit/emoji/ParleConvertToCommonEmoticonsHelper.h"
#include "chat-kit/models/ParleConversationModel.h"
#include "chat-screens/conversationlist/ParleConversationCell.h"
#include "chat-screens/conversationlist/ParleConversationListViewController.h"
#include "chat/ReceivedMessage.h"
#include "foundation/Paths.h"
#include "im/ImConversation.h"
#include "im/ImStore.h"
#include "ui/Label.h"
#include "ui/TableView.h"

namespace dravo::fuzz {

namespace {

bool isDay(const std::string& s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

bool isFiniteFrame(const ui::Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

}  // namespace

// The first 8 bytes are the message's time (ms or s since 1970, as stored), the rest its payload.
int conversationListTexts(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof(long long)) return 0;
    long long stamp;
    std::memcpy(&stamp, data, sizeof stamp);
    const auto message = receivedMessage(std::string(text(data + sizeof stamp, size - sizeof stamp)));
    if (!message || message->bodies().empty()) return 0;
    message->setTimestamp(stamp);

    static const auto store = im::ImStore::open(fnd::paths::join(fnd::paths::tmp(), "fuzz-conversations.db"));
    check(store != nullptr, "the test opens its store");
    auto conversation = std::make_shared<im::ImConversation>(message->conversationChatter(), im::ImConversationType::Chat,
                                                             store, std::weak_ptr<im::ImChatManager>());
    conversation->removeAllMessages();
    check(store->insertMessage(*message), "a received message is stored, however odd");
    const auto latest = conversation->latestMessage();
    check(latest && latest->messageId() == message->messageId(), "the stored message is the conversation's latest");

    static const auto list = std::make_shared<ParleConversationListViewController>();
    auto model = std::make_shared<ParleConversationModel>(conversation);
    const std::string summary = list->_latestMessageTitleForConversationModel(model);
    const auto& body = *message->bodies().back();
    if (body.messageBodyType() == im::ImMessageBodyType::Text) {
        check(latest->bodies().back()->text() == body.text(), "the stored text is the text received");
        check(summary == ParleConvertToCommonEmoticonsHelper::convertToSystemEmoticons(body.text()),
              "the summary is the text with its emoji shown");
    }
    check(isValidUtf8(summary), "the summary is UTF-8");

    const std::string day = list->_latestMessageTimeForConversationModel(model);
    const double seconds = stamp <= ParleConversationListViewController::kLatestSecondsTimestamp
                               ? static_cast<double>(stamp)
                               : static_cast<double>(stamp) / 1000;
    // Years 1 to 9999 of either era have four digits.
    if (std::fabs(seconds) < 62'000'000'000.0 || (seconds > 0 && seconds < 253'402'000'000.0))
        check(isDay(day), "the date is a day, yyyy-MM-dd");
    check(isValidUtf8(day), "the date is UTF-8");

    // The row as the list fills it.
    fnd::Array rows;
    rows.emplace_back(std::static_pointer_cast<fnd::Object>(model));
    list->setDataArray(std::move(rows));
    list->view();  // its table comes with its view
    auto table = list->tableView();
    check(table != nullptr, "the list has its table");
    auto cell = std::dynamic_pointer_cast<ParleConversationCell>(
        list->cellForRowAtIndexPath(*table, ui::IndexPath::indexPathForRow(0, 0)));
    check(cell != nullptr, "the list makes a conversation row");
    cell->setFrame(ui::Rect(0, 0, 320, ParleConversationCell::cellHeightWithModel(model)));
    cell->layoutIfNeeded();
    for (const auto& label : {cell->titleLabel(), cell->detailLabel(), cell->timeLabel()})
        check(isFiniteFrame(label->frame()), "the row's texts lie in finite frames");
    check(cell->timeLabel()->text() == day, "the row shows the date");
    conversation->removeAllMessages();
    return 0;
}

}  // namespace dravo::fuzz
