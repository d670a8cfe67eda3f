#pragma once
// The root of the app's navigation controller: holds the home screen as its
// only (hidden) tab, sets the app-wide bar look, and is the IM client's chat
// delegate for the whole app. It keeps the badge, plays the new-message sound
// and vibration in the foreground, posts a local notification for each message
// in the background (and for contract notices at any time), and opens or
// reuses the consultation room when a local notification is opened.
#include <memory>
#include <optional>
#include <string>

#include "foundation/Date.h"
#include "im/ImChatDelegate.h"
#include "im/ImChatManager.h"
#include "ui/AlertView.h"
#include "ui/LocalNotification.h"
#include "ui/TabBarController.h"

namespace dravo {

class ChatViewController;

class RootController : public ui::TabBarController, public ui::AlertViewDelegate, public im::ImChatDelegate {
public:
    UI_CLASS("RootController", ui::TabBarController)

    // Local notification userInfo keys.
    static constexpr const char* kMessageTypeKey = "MessageType";
    static constexpr const char* kConversationChatterKey = "ConversationChatter";
    static constexpr const char* kSendTypeKey = "sendtype";
    // The message ext value of "sendtype" that marks a contract notice.
    static constexpr const char* kContractSendType = "contract";
    // At most one new-message sound (foreground or on a notification) per this many seconds.
    static constexpr double kDefaultPlaySoundInterval = 3.0;
    static constexpr unsigned kNavigationBarColor = 0x23C0B1;

    ~RootController() override;

    void viewDidLoad() override;
    void didReceiveMemoryWarning() override;

    void loadRootnNavBar();
    void loadTabBar();
    void registerNotifications();
    void unregisterNotifications();
    void setupUnreadMessageCount();
    // Remote notifications open nothing.
    void jumpToChatList();
    void didReceiveLocalNotification(const std::shared_ptr<ui::LocalNotification>& notification);
    static im::ImConversationType conversationTypeFromMessageType(long type);
    bool needShowNotification(const std::string& chatter) const;

    // im::ImChatDelegate
    void didReceiveMessage(const im::ImMessagePtr& message) override;

    // True for a message marked "sendtype" "contract" by the platform's server
    // side (the configured service account); the mark from anyone else is ignored.
    static bool isContractNotice(const im::ImMessage& message);
    void showNotificationWithMessage(const im::ImMessage& message);
    void playSoundAndVibration();

    bool isOrContract() const { return isOrContract_; }
    void setIsOrContract(bool value) { isOrContract_ = value; }
    std::optional<fnd::Date> lastPlaySoundDate() const { return lastPlaySoundDate_; }
    void setLastPlaySoundDate(std::optional<fnd::Date> date) { lastPlaySoundDate_ = date; }

private:
    bool soundThrottled() const;
    void showPage(ChatViewController& room) const;
    std::shared_ptr<ChatViewController> makeRoom(const std::string& chatter, long messageType, bool titled) const;
    std::optional<std::string> summaryTitle(const im::ImMessage& message) const;

    bool isOrContract_ = false;
    std::optional<fnd::Date> lastPlaySoundDate_;
    std::weak_ptr<im::ImChatManager> chatManager_;  // where this controller is a delegate
};

}  // namespace dravo
