#pragma once
// The consultation room: the conversation screen of one lawyer group, its own
// delegate and data source. At load it turns on the pull-down for older
// history and shows the newest page. The app shell tells it the lawyer's
// phone, the service id and the group id, whether to open on the contract
// page and whether to show the first-use guide.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat-screens/conversation/ParleMessageViewController.h"
#include "chat-screens/conversation/ParleMessageViewControllerDataSource.h"
#include "chat-screens/conversation/ParleMessageViewControllerDelegate.h"
#include "ui/AlertView.h"
#include "ui/Geometry.h"
#include "ui/IndexPath.h"
#include "ui/MenuController.h"

namespace ui {
class Control;
class Image;
class ScrollView;
class View;
}  // namespace ui

namespace dravo {

class ParleEmotion;
class ParleEmotionManager;

class ChatViewController : public ParleMessageViewController,
                           public ParleMessageViewControllerDelegate,
                           public ParleMessageViewControllerDataSource,
                           public ui::AlertViewDelegate {
public:
    UI_CLASS("ChatViewController", ParleMessageViewController)

    // The room for a chatter (user name, group id or chatroom id); nullptr for
    // an empty chatter.
    static std::shared_ptr<ChatViewController> initWithConversationChatter(const std::string& chatter,
                                                                           im::ImConversationType type);

    ChatViewController(const std::string& chatter, im::ImConversationType type);

    void viewDidLoad() override;

    const std::string& conversationChatter() const { return chatter_; }
    im::ImConversationType conversationType() const { return type_; }

    // Reloads the contract list from its first page.
    virtual void contractListNeedFresh() {}

    // Where the three-page pager stands: x 0 the contract page, one screen
    // width the chat page, two the service page. Kept until the view loads.
    ui::Point backViewContentOffset() const { return backViewOffset_.value_or(ui::Point{}); }
    void setBackViewContentOffset(ui::Point offset);

    std::string mobile;                // the lawyer's phone number
    std::optional<std::string> sid;    // the service id
    std::string parleid;               // the IM group id
    bool yesOrNoWarning = false;       // show the first-use guide when the view loads
    bool isOrContract = false;         // open on the contract page

    // --- Lists, header, alerts and phone.

    // --- Chat hooks, menu, emotion packages and first-use guide.

    // The five room notifications (clear chat, leave the group, the call
    // messages and the call screen) come to the handlers below from now on.
    void observeChatNotifications();

    // Answers to the conversation screen: the kit's own cells and heights, a
    // long press on any row, the room's menu for message rows.
    std::shared_ptr<ui::TableViewCell> cellForMessageModel(ui::TableView& tableView,
                                                           const std::shared_ptr<IMessageModel>& model) override;
    std::optional<double> heightForMessageModel(ParleMessageViewController& screen,
                                                const std::shared_ptr<IMessageModel>& model,
                                                double cellWidth) override;
    bool didSelectAvatarMessageModel(ParleMessageViewController& screen,
                                     const std::shared_ptr<IMessageModel>& model) override;
    // Message queue: touches no view.
    std::optional<std::shared_ptr<IMessageModel>> modelForMessage(ParleMessageViewController& screen,
                                                                  const std::shared_ptr<im::ImMessage>& message) override;
    std::optional<bool> canLongPressRowAtIndexPath(ParleMessageViewController& screen, ui::IndexPath indexPath) override;
    std::optional<bool> didLongPressRowAtIndexPath(ParleMessageViewController& screen, ui::IndexPath indexPath) override;

    // Emotions: the emoji package and the room's animated package (pk1001 to
    // pk1016), whose emotions emotionDic finds by id for big-emotion rows.
    std::optional<std::vector<std::shared_ptr<ParleEmotionManager>>> emotionFormessageViewController(
        ParleMessageViewController& screen) override;
    std::optional<bool> isEmotionMessageFormessageViewController(ParleMessageViewController& screen,
                                                                 const std::shared_ptr<IMessageModel>& model) override;
    std::shared_ptr<ParleEmotion> emotionURLFormessageViewController(ParleMessageViewController& screen,
                                                                     const std::shared_ptr<IMessageModel>& model) override;
    std::optional<fnd::Dictionary> emotionExtFormessageViewController(ParleMessageViewController& screen,
                                                                      const ParleEmotion& emotion) override;
    const std::map<std::string, std::shared_ptr<ParleEmotion>>& emotionDic() const { return emotionDic_; }

    // The message menu: copy (text), delete, forward (text and image).
    void showMenuViewController(const std::shared_ptr<ui::View>& showInView, ui::IndexPath indexPath, long messageType);
    void copyMenuAction();
    void deleteMenuAction();
    void transpondMenuAction();
    std::optional<ui::IndexPath> menuIndexPath() const { return menuIndexPath_; }

    // Clearing the chat: from "RemoveAllMessages" for this group, or from the
    // one-to-one room's delete item after a confirmation.
    void deleteAllMessages(const fnd::Notification& notification);
    void deleteAllMessages(ui::Control& sender);
    // Empties the chat: the messages leave the IM store, the rows and the table.
    void clearChat();

    void exitGroup();
    void insertCallMessage(const fnd::Notification& notification);
    void handleCallNotification(const fnd::Notification& notification);
    void didLoginFromOtherDevice() override;
    void didRemovedFromServer() override;

    // The first-use guide: two pictures over the whole window, paged by
    // swiping or by the first picture, closed by the second.
    void initHeadView();
    void nextTitle();
    void closeTitle();
    std::shared_ptr<ui::View> titleView() const { return titleView_; }
    std::shared_ptr<ui::ScrollView> backMoveView() const { return backMoveView_; }

private:
    // Lists state.

    // Hooks state.
    static std::shared_ptr<ui::Image> messageAvatar();
    // The row of the message the menu was opened for, found again by its id.
    std::optional<long> menuRow() const;
    ui::MenuItem makeMenuItem(const std::string& key, const std::string& selector,
                              void (ChatViewController::*action)());

    // Made with the room, on the main thread: the image cache is not for the message queue.
    std::shared_ptr<ui::Image> messageAvatar_ = messageAvatar();
    std::map<std::string, std::shared_ptr<ParleEmotion>> emotionDic_;
    std::optional<ui::IndexPath> menuIndexPath_;
    std::string menuMessageId_;
    std::optional<ui::MenuItem> deleteMenuItem_, copyMenuItem_, transpondMenuItem_;
    std::shared_ptr<ui::View> titleView_;
    std::shared_ptr<ui::ScrollView> backMoveView_;
    fnd::ObserverSet hookObservers_;

    std::string chatter_;
    im::ImConversationType type_;
    std::optional<ui::Point> backViewOffset_;
};

}  // namespace dravo
