#pragma once
// What the owner of a conversation screen may decide about its rows and
// panels. Every method is optional. A method whose answer the screen uses
// returns std::optional (std::nullopt: "does not answer"); a notice the screen
// otherwise handles itself returns whether it was taken (false: "does not
// answer", the screen's own handling runs).
#include <memory>
#include <optional>

namespace im {
struct ImError;
}
namespace ui {
class TableView;
class TableViewCell;
}  // namespace ui

namespace dravo {

class IMessageModel;
class ParleChatBarMoreView;
class ParleMessageViewController;
class ParleRecordView;

class ParleMessageViewControllerDelegate {
public:
    virtual ~ParleMessageViewControllerDelegate() = default;

    // The cell of a message row; nothing (also the answer nil) means the kit's cell.
    virtual std::shared_ptr<ui::TableViewCell> cellForMessageModel(ui::TableView& tableView,
                                                                   const std::shared_ptr<IMessageModel>& model) {
        (void)tableView;
        (void)model;
        return nullptr;
    }
    // The height of a message row; nothing or 0 means the kit's height.
    virtual std::optional<double> heightForMessageModel(ParleMessageViewController& screen,
                                                        const std::shared_ptr<IMessageModel>& model,
                                                        double cellWidth) {
        (void)screen;
        (void)model;
        (void)cellWidth;
        return std::nullopt;
    }
    // A shown message was sent. Not taken: the chat table reloads.
    virtual bool didSendMessageModel(ParleMessageViewController& screen, const std::shared_ptr<IMessageModel>& model) {
        (void)screen;
        (void)model;
        return false;
    }
    // A shown message failed to send or was refused by the server. Not taken:
    // the table (or the refused row) reloads, and 1015 shows the forbidden-words hint.
    virtual bool didFailSendingMessageModel(ParleMessageViewController& screen,
                                            const std::shared_ptr<IMessageModel>& model, const im::ImError& error) {
        (void)screen;
        (void)model;
        (void)error;
        return false;
    }
    // The peer read a shown message. Not taken: the chat table reloads.
    virtual bool didReceiveHasReadAckForModel(ParleMessageViewController& screen,
                                              const std::shared_ptr<IMessageModel>& model) {
        (void)screen;
        (void)model;
        return false;
    }
    // A tap on a message's bubble. YES leaves the screen only the read ack;
    // NO or nothing lets the screen open, play or show the message.
    virtual std::optional<bool> didSelectMessageModel(ParleMessageViewController& screen,
                                                      const std::shared_ptr<IMessageModel>& model) {
        (void)screen;
        (void)model;
        return std::nullopt;
    }
    // A tap on an avatar. Not taken: the screen only stops scrolling to the bottom on its next appearance.
    virtual bool didSelectAvatarMessageModel(ParleMessageViewController& screen,
                                             const std::shared_ptr<IMessageModel>& model) {
        (void)screen;
        (void)model;
        return false;
    }
    // An item of the more panel, reported by its index.
    virtual void didSelectMoreView(ParleMessageViewController& screen, ParleChatBarMoreView& moreView, long index) {
        (void)screen;
        (void)moreView;
        (void)index;
    }
    // A record button event (0 start, 1 finish, 2 cancel, 3 drag inside, 4
    // drag outside). Not taken: the screen drives the record overlay itself.
    virtual bool didSelectRecordView(ParleMessageViewController& screen, ParleRecordView& recordView, int evenType) {
        (void)screen;
        (void)recordView;
        (void)evenType;
        return false;
    }
};

}  // namespace dravo
