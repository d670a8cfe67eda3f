/*
 * Acts as the whole app's chat delegate and turns incoming messages into sounds, badges and local
 * notifications, then opens the right consultation room when one of those notifications is opened.
 * viewDidLoad registers with the IM chat manager, and the destructor removes that registration.
 * didReceiveMessage drops messages from ignored groups. In the foreground it plays a throttled
 * sound, or posts a notification for a contract notice; in the background it always posts one. The
 * notification's userInfo carries the message type, the chatter and any sendtype, and
 * didReceiveLocalNotification reads them back to walk the navigation stack. Two pieces of state
 * are shared: isOrContract_, set by a contract notice and cleared once a notification is handled,
 * and lastPlaySoundDate_, which throttles both foreground sounds and notification sounds.
 */
#include "app/shell/RootController.h"

#include "consultation/room/ChatViewController.h"
#include "common/config/AppConfig.h"
#include "common/util/ETRegularUtil.h"
#include "app/shell/IndexController.h"
#include "chat-kit/device/PKCDDeviceManager.h"
#include "foundation/Bundle.h"
#include "foundation/UserDefaults.h"
#include "foundation/Utf16.h"
#include "im/ImClient.h"
#include "ui/Appearance.h"
#include "ui/Application.h"
#include "ui/BarItem.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"

namespace dravo {

namespace {

std::string localized(const std::string& key) { return fnd::Bundle::mainBundle().localizedStringOrEmpty(key); }

// The text a summary shows for a message's first body.
std::string summaryText(const im::ImMessage& message) {
    // Only the first body is summarized. A message with no bodies or a null first body gives empty
    // text, so the alert reads "title:" with nothing after the colon.
    if (message.bodies().empty() || !message.bodies().front()) return {};
    const auto& body = *message.bodies().front();
    switch (body.messageBodyType()) {
        case im::ImMessageBodyType::Text: return body.text();
        case im::ImMessageBodyType::Image: return localized("message.image");
        case im::ImMessageBodyType::Video: return localized("message.video");
        case im::ImMessageBodyType::Location: return localized("message.location");
        case im::ImMessageBodyType::Voice: return localized("message.voice");
        // Any body type not listed above also gives empty text.
        default: return {};
    }
}

}  // namespace

// Removes this controller from the chat manager's delegates only if that manager still exists; the
// weak pointer records where it was registered.
RootController::~RootController() { unregisterNotifications(); }

void RootController::viewDidLoad() {
    ui::TabBarController::viewDidLoad();
    ui::Application::sharedApplication().setStatusBarHidden(false, ui::StatusBarAnimation::Slide);
    registerNotifications();
    loadTabBar();
    loadRootnNavBar();
    // The badge is computed once here from every conversation. After that, each posted
    // notification only adds one to it.
    setupUnreadMessageCount();
    // Hides the bar of the enclosing navigation controller. Rooms are pushed onto this same
    // controller when notifications are opened.
    if (auto navi = navigationController()) navi->setNavigationBarHidden(true, false);
}

void RootController::didReceiveMemoryWarning() { ui::TabBarController::didReceiveMemoryWarning(); }

void RootController::loadRootnNavBar() {
    ui::Appearance::of<ui::NavigationBar>().set("barTintColor",
                                                std::optional<ui::Color>(ui::Color::fromHex(kNavigationBarColor, 1)),
                                                &ui::NavigationBar::setBarTintColor);
    ui::Application::sharedApplication().setStatusBarStyle(ui::StatusBarStyle::LightContent, false);
}

void RootController::loadTabBar() {
    // The single tab is never shown, but the item title colours below are set through Appearance,
    // so they apply to every tab bar item in the app.
    tabBar()->setHidden(true);
    auto& item = ui::Appearance::of<ui::TabBarItem>();
    ui::TextAttributes normal;
    normal.foregroundColor = ui::Color::whiteColor();
    item.set("titleTextAttributes", normal, ui::ControlState::Normal, &ui::BarItem::setTitleTextAttributes);
    ui::TextAttributes selected;
    selected.foregroundColor = ui::Color::colorWithRed(1.0, 0.38, 0.33, 1);
    item.set("titleTextAttributes", selected, ui::ControlState::Selected, &ui::BarItem::setTitleTextAttributes);

    auto index = std::make_shared<IndexController>();
    index->tabBarItem()->setTitle("首页");
    setViewControllers({index});
}

void RootController::registerNotifications() {
    // Unregistering first means a second call never adds this controller as a delegate twice.
    unregisterNotifications();
    auto manager = im::ImClient::sharedClient().chatManagerPtr();
    manager->addDelegate(weakSelf<RootController>());
    chatManager_ = manager;
}

void RootController::unregisterNotifications() {
    if (auto manager = chatManager_.lock()) manager->removeDelegate(this);
    chatManager_.reset();
}

void RootController::setupUnreadMessageCount() {
    // Sums the unread counts and skips null conversations. Example: conversations with 3 and 4
    // unread set the badge to 7.
    long unread = 0;
    for (const auto& conversation : im::ImClient::sharedClient().chatManager().conversations())
        if (conversation) unread += conversation->unreadMessagesCount();
    ui::Application::sharedApplication().setApplicationIconBadgeNumber(unread);
}

void RootController::jumpToChatList() {}

im::ImConversationType RootController::conversationTypeFromMessageType(long type) {
    // Message-type numbers 0 to 2 are cast to the conversation type with the same number. Anything
    // else, for example -1 or 5, becomes Chat.
    return type >= 0 && type < 3 ? static_cast<im::ImConversationType>(type) : im::ImConversationType::Chat;
}

bool RootController::needShowNotification(const std::string& chatter) const {
    // Linear scan: a chatter that appears among the ignored group ids gets no notification and no
    // sound.
    for (const auto& ignored : im::ImClient::sharedClient().chatManager().ignoredGroupIds())
        if (ignored == chatter) return false;
    return true;
}

bool RootController::isContractNotice(const im::ImMessage& message) {
    // A message without ext is read as an empty dictionary, so it has no sendtype and is not a
    // contract notice.
    const fnd::Value ext(message.ext().value_or(fnd::Dictionary{}));
    const fnd::Value& sendType = ext[kSendTypeKey];
    if (!sendType.isString() || sendType.stringValue() != kContractSendType) return false;
    // Any peer can write the mark into its ext; only the platform's server side
    // may raise the contract alert with it. In one-to-one chat the IM client has
    // checked the sender's account; in a group, the service's members-only
    // rooms, it is the sender's name in the room. An open chatroom's names are
    // anyone's to take, so no notice comes from one.
    const std::string service = AppConfig::shared().get(config::ImServiceAccount);
    // With no service account configured, no message counts as a contract notice.
    if (service.empty()) return false;
    switch (message.messageType()) {
        // Account names are caseless, as the IM client compares them.
        case im::ImMessageType::Chat: return fnd::utf16::lowercase(message.from()) == fnd::utf16::lowercase(service);
        // Group sender names are compared exactly, case included, unlike the one-to-one check
        // above.
        case im::ImMessageType::GroupChat: return message.groupSenderName() == service;
        case im::ImMessageType::ChatRoom: return false;
    }
    return false;
}

void RootController::didReceiveMessage(const im::ImMessagePtr& message) {
    if (!message) return;
    // One-to-one messages always pass. Group and room messages stop here when their chatter is an
    // ignored group.
    if (message->messageType() != im::ImMessageType::Chat && !needShowNotification(message->conversationChatter()))
        return;

    switch (ui::Application::sharedApplication().applicationState()) {
        case ui::ApplicationState::Active:
        case ui::ApplicationState::Inactive:
            if (isContractNotice(*message)) {
                // The flag stays set until the notification is opened. didReceiveLocalNotification
                // then uses it to open the room on its contract page and clears it.
                isOrContract_ = true;
                showNotificationWithMessage(*message);
            } else {
                // An ordinary foreground message gets only sound and vibration, with no
                // notification and no badge change.
                playSoundAndVibration();
            }
            break;
        case ui::ApplicationState::Background:
            showNotificationWithMessage(*message);
            break;
    }
}

bool RootController::soundThrottled() const {
    // With no earlier sound, nothing is throttled. Example: a sound at t=10s blocks another at
    // t=12s (2 < 3), but allows one at t=13s (3 is not < 3).
    return lastPlaySoundDate_ && fnd::Date::now().timeIntervalSinceDate(*lastPlaySoundDate_) < kDefaultPlaySoundInterval;
}

void RootController::playSoundAndVibration() {
    if (soundThrottled()) return;
    // The timestamp is also written when a notification sound is set, so either kind of sound
    // silences the other for the interval.
    lastPlaySoundDate_ = fnd::Date::now();
    auto& device = PKCDDeviceManager::sharedInstance();
    device.playNewMessageSound();
    device.playVibration();
}

std::optional<std::string> RootController::summaryTitle(const im::ImMessage& message) const {
    auto& manager = im::ImClient::sharedClient().chatManager();
    const std::string chatter = message.conversationChatter();
    switch (message.messageType()) {
        case im::ImMessageType::GroupChat:
            for (const auto& group : manager.groupList())
                if (group.groupId == chatter) return std::string("新的消息");
            break;
        case im::ImMessageType::ChatRoom: {
            const std::string user = fnd::Value(manager.loginInfo())["username"].description();
            // The joined-rooms map is stored per user, keyed by the prefix plus the login
            // username, and maps room id to room name. Example: sender "amy" in room "Lobby" gives
            // "amy(Lobby)".
            const fnd::Value rooms = fnd::UserDefaults::standardUserDefaults().objectForKey("OnceJoinedChatrooms_" + user);
            const fnd::Value& name = rooms[chatter];
            if (name.isString() && !name.stringValue().empty())
                return message.groupSenderName() + "(" + name.stringValue() + ")";
            break;
        }
        // One-to-one messages have no title of their own, so the caller falls back to the sender.
        case im::ImMessageType::Chat: break;
    }
    return std::nullopt;
}

void RootController::showNotificationWithMessage(const im::ImMessage& message) {
    auto& application = ui::Application::sharedApplication();
    auto notification = std::make_shared<ui::LocalNotification>();
    notification->fireDate = fnd::Date::now();

    auto& manager = im::ImClient::sharedClient().chatManager();
    // Only the MessageSummary style shows message content. Example: text "hi" from "bob" gives
    // "bob:hi". Any other style shows only the fixed localized text.
    if (manager.pushNotificationOptions().displayStyle == im::ImPushDisplayStyle::MessageSummary) {
        // Without a title of its own, a summary still says who wrote: the
        // sender of a one-to-one message, else the conversation.
        std::string title = summaryTitle(message).value_or(
            message.messageType() == im::ImMessageType::Chat ? message.from() : message.conversationChatter());
        notification->alertBody = title + ":" + summaryText(message);
    } else {
        notification->alertBody = localized("receiveMessage");
    }
    notification->alertAction = localized("open");
    notification->timeZone = fnd::TimeZone::defaultTimeZone();

    // A notification plays the default sound only outside the throttle window, and it restarts
    // that window.
    if (!soundThrottled()) {
        notification->soundName = ui::LocalNotificationDefaultSoundName;
        lastPlaySoundDate_ = fnd::Date::now();
    }

    // The message type is stored as a number. It is read back to choose both the conversation type
    // and the room title.
    fnd::Dictionary userInfo{{kMessageTypeKey, static_cast<long>(message.messageType())},
                             {kConversationChatterKey, message.conversationChatter()}};
    const fnd::Value ext(message.ext().value_or(fnd::Dictionary{}));
    // A contract mark from anyone but the service is not passed on: the
    // notification's "contract" is what raises the alert when it is opened.
    const fnd::Value& sendType = ext[kSendTypeKey];
    const bool forgedContract = sendType.isString() && sendType.stringValue() == kContractSendType &&
                                !isContractNotice(message);
    // A non-empty sendtype other than "contract" is always copied. "contract" is copied only when
    // isContractNotice accepts the sender.
    if (!ETRegularUtil::isEmptyString(sendType) && !forgedContract) userInfo[kSendTypeKey] = sendType;
    notification->userInfo = std::move(userInfo);

    application.scheduleLocalNotification(notification);
    // Adds one per notification on top of the badge set at load.
    application.setApplicationIconBadgeNumber(application.applicationIconBadgeNumber() + 1);
}

std::shared_ptr<ChatViewController> RootController::makeRoom(const std::string& chatter, long messageType,
                                                             bool titled) const {
    auto room = ChatViewController::initWithConversationChatter(chatter, conversationTypeFromMessageType(messageType));
    // The room could not be created, so the caller gets null.
    if (!room) return nullptr;
    room->parleid = chatter;
    // Untitled rooms are the ones pushed directly above this controller.
    if (!titled) return room;
    // A group room takes its group subject, and its title stays unset when the group is not
    // listed. Every other room is titled with the chatter id.
    if (messageType == static_cast<long>(im::ImMessageType::GroupChat)) {
        for (const auto& group : im::ImClient::sharedClient().chatManager().groupList())
            if (group.groupId == chatter) {
                room->setTitle(group.groupSubject);
                break;
            }
    } else {
        room->setTitle(chatter);
    }
    return room;
}

void RootController::showPage(ChatViewController& room) const {
    // A contract opening refreshes the contract list and shows page 0. Anything else shows the
    // page one screen width in, for example x=375 on a 375-point-wide screen.
    if (isOrContract_) room.contractListNeedFresh();
    // The pager exists once the room's view has loaded.
    auto pager = room.backView();
    // Before the room's view has loaded there is no pager, so the scroll position is left alone. A
    // contract refresh has still run.
    if (!pager) return;
    pager->setContentOffset({isOrContract_ ? 0 : ui::Screen::mainScreen().bounds().size.width, 0});
}

void RootController::didReceiveLocalNotification(const std::shared_ptr<ui::LocalNotification>& notification) {
    auto navi = navigationController();
    const fnd::Value userInfo(notification && notification->userInfo ? *notification->userInfo : fnd::Dictionary{});
    const fnd::Value& chatterValue = userInfo[kConversationChatterKey];
    // The chatter may have been stored as a number, which is turned into its text. Any other value
    // leaves the chatter empty, and nothing is opened.
    const std::string chatter = chatterValue.isString() ? chatterValue.stringValue() : chatterValue.isNumber() ? chatterValue.description() : std::string();
    // A notification that names no conversation has no room to open, and must
    // not pop the rooms that are open.
    if (navi && notification && notification->userInfo && !chatter.empty()) {
        const long messageType = static_cast<long>(userInfo[kMessageTypeKey].integerValue());
        const auto snapshot = navi->viewControllers();
        // Iterates a copy of the stack taken before any pops, from the top down, so popping during
        // the loop does not disturb the walk.
        for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
            const auto& controller = *it;
            // The walk reached this controller, so every controller above it has been popped. A
            // fresh untitled room is pushed and inherits the contract flag.
            if (controller.get() == this) {
                if (auto room = makeRoom(chatter, messageType, false)) {
                    if (isOrContract_) room->isOrContract = true;
                    navi->pushViewController(room, false);
                }
                break;
            }
            // The topmost room is reused when it shows the same conversation. Otherwise it is
            // popped and replaced by a titled room for the notified chatter.
            if (auto room = std::dynamic_pointer_cast<ChatViewController>(controller)) {
                std::shared_ptr<ChatViewController> target = room;
                if (room->conversationChatter() != chatter) {
                    navi->popViewControllerAnimated(false);
                    target = makeRoom(chatter, messageType, true);
                    navi->pushViewController(target, false);
                }
                showPage(*target);
                break;
            }
            // The current entry is neither this controller nor a room. Every room in the copied
            // stack gets its page set, then the entry is popped and the walk continues downward.
            for (const auto& other : snapshot)
                if (auto open = std::dynamic_pointer_cast<ChatViewController>(other)) showPage(*open);
            navi->popViewControllerAnimated(false);
        }
    }
    // Cleared on every path, so one contract notice affects only the next notification that is
    // opened.
    isOrContract_ = false;
}

}  // namespace dravo
