#pragma once
// The consultation room: the conversation screen of one lawyer group, its own
// delegate and data source. At load it turns on the pull-down for older
// history and shows the newest page. The app shell tells it the lawyer's
// phone, the service id and the group id, whether to open on the contract
// page and whether to show the first-use guide.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat-screens/conversation/ParleMessageViewController.h"
#include "chat-screens/conversation/ParleMessageViewControllerDataSource.h"
#include "chat-screens/conversation/ParleMessageViewControllerDelegate.h"
#include "consultation-pages/contracts/ContractView.h"
#include "consultation/room/ChatSelectView.h"
#include "foundation/NotificationCenter.h"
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

class OrderedDictionary;
class ParleEmotion;
class ParleEmotionManager;

class ChatViewController : public ParleMessageViewController,
                           public ParleMessageViewControllerDelegate,
                           public ParleMessageViewControllerDataSource,
                           public ContractViewDelegate,
                           public ChatSelectViewDelegate {
public:
    UI_CLASS("ChatViewController", ParleMessageViewController)

    // The room for a chatter (user name, group id or chatroom id); nullptr for
    // an empty chatter.
    static std::shared_ptr<ChatViewController> initWithConversationChatter(const std::string& chatter,
                                                                           im::ImConversationType type);

    ChatViewController(const std::string& chatter, im::ImConversationType type);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    const std::string& conversationChatter() const { return chatter_; }
    im::ImConversationType conversationType() const { return type_; }

    // Reloads the contract list from its first page, as a pull-down does.
    virtual void contractListNeedFresh();

    std::string mobile;                // the lawyer's phone number
    std::optional<std::string> sid;    // the service id
    std::string parleid;               // the IM group id
    bool yesOrNoWarning = false;       // show the first-use guide when the view loads
    bool isOrContract = false;         // open on the contract page

    // --- Lists, header, alerts and phone.
    // The draft keys of the contract forms, dropped when the room is left.
    static constexpr const char* kDraftKeys[] = {"DRAFTCONTRACT", "DRAFTREMARKS", "EDITCONTRACT", "EDITREMARKS",
                                                 "MODIFYREMARKS"};
    static constexpr long kCallLawyerTag = 9898;
    static constexpr double kHeaderHeight = 64;

    // The header's back button: leaves the room, dropping the form drafts.
    void backClick();
    // The header's phone: offers to call the lawyer, or says there is no number.
    void phoneClick();
    // Keeps the selector in step with the pager; other scroll views are not its business.
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    // A service row opens its detail page.
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    // The selector's title: turns the pager to the page of its tag.
    void chatSelectButtonClickWithTag(ui::Button& button) override;
    // Asks for the service list, and for one contract page (its number as text).
    void getServiceListWithSid(const std::optional<std::string>& sid);
    void getContractList(const std::string& page, const std::optional<std::string>& sid);
    // The request bar: tag 0 asks for a contract review, tag 1 for a new contract.
    void contractButtonClick(ui::Button& button) override;
    void _setupBarButtonItem();
    // The answers to the room's alerts and the conversation screen's, by tag.
    void clickedButtonAtIndex(ui::AlertView& alertView, long buttonIndex) override;
    // Asks the server to mail the contract to the address; the answer is a notice.
    void sendContractWithMail(const std::string& email, const std::string& cid);
    // The navigation items (shown only where the navigation bar is).
    void backAction();
    void showGroupDetailAction();

    std::shared_ptr<ChatSelectView> chatSelect() const { return chatSelect_; }
    std::shared_ptr<ui::Button> backButton() const { return backButton_; }
    std::shared_ptr<ui::Button> phoneButton() const { return phoneButton_; }
    // The number of the last contract page asked for, from 1.
    std::int32_t pageCount() const { return pageCount_; }
    // A later contract page came back empty: no more pages until the next pull-down.
    bool isPage() const { return isPage_; }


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

    // The room's message menu: copy (text), delete, forward (text and image);
    // copy and delete are the screen's own actions.
    void showMenuViewController(const std::shared_ptr<ui::View>& showInView, ui::IndexPath indexPath,
                                long messageType) override;
    void transpondMenuAction();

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
    void buildHeader();
    // Marks the selector for a page (0, 1, 2) without animation.
    void markPage(long page);
    void pullContracts();
    void loadMoreContracts();
    void didLoadContracts(const std::string& page, const fnd::Value& json);
    void didFailContracts();
    // An answer past what one page may bring: failed, and the user told.
    void didRefuseContracts();
    void didLoadServices(const fnd::Value& json);
    // A service list past what it may bring: the rows shown stay, and the user is told.
    void didRefuseServices();
    // Takes the lawyer's phone and the service id from a list answer where the room has none.
    void fillGaps(const fnd::Value& serviceinfo);
    // The request's "tok", then "sid" or "parleid".
    OrderedDictionary listParameters(const std::optional<std::string>& sid) const;
    // The number `mobile` holds as the dialler takes it (digits, after a leading
    // "+"), or nothing when it holds none.
    std::optional<std::string> dialableMobile() const;
    void beginContractRefresh();
    void beginServiceRefresh();

    std::shared_ptr<ChatSelectView> chatSelect_;
    std::shared_ptr<ui::Button> backButton_, phoneButton_;
    std::int32_t pageCount_ = 1;
    bool isPage_ = false;
    // Changes with every pull-down: answers to the requests before it are stale.
    unsigned long contractPull_ = 0;
    fnd::ObserverSet listObservers_;

    // Hooks state.
    static std::shared_ptr<ui::Image> messageAvatar();
    ui::MenuItem makeMenuItem(const std::string& key, const std::string& selector,
                              void (ChatViewController::*action)());

    // Made with the room, on the main thread: the image cache is not for the message queue.
    std::shared_ptr<ui::Image> messageAvatar_ = messageAvatar();
    std::map<std::string, std::shared_ptr<ParleEmotion>> emotionDic_;
    std::shared_ptr<ui::View> titleView_;
    std::shared_ptr<ui::ScrollView> backMoveView_;
    fnd::ObserverSet hookObservers_;

    std::string chatter_;
    im::ImConversationType type_;
};

}  // namespace dravo
