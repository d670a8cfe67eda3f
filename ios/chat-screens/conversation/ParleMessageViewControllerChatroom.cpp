// The conversation screen's chatroom side: joining at load, the record of
// joined rooms, occupant and kick hints, closing when the user is put out of
// the room or group, and leaving the room when the screen goes.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "chat-kit/bundle/ParleKitBundle.h"
#include "chat-kit/device/PKCDDeviceManager.h"
#include "chat-screens/categories/HUD.h"
#include "chat-screens/conversation/ParleMessageViewController.h"
#include "chat-screens/sdk/ImNotification.h"
#include "foundation/StringFormat.h"
#include "foundation/UserDefaults.h"
#include "im/ImClient.h"
#include "im/ImConversation.h"
#include "ui/NavigationController.h"

namespace dravo {
namespace {

constexpr const char* kJoinedChatroomsKeyPrefix = "OnceJoinedChatrooms_";
// Chatroom hints stand this much lower than other hints, less the input bar's height.
constexpr double kChatroomHintOffset = 50;

// A kit text filled by type: a text that asks for other values shows its placeholders, never memory.
std::string kitText(const char* key, const std::vector<fnd::FormatArgument>& arguments) {
    return fnd::stringWithFormat(ParleKitBundle::localizedString(key), arguments);
}

// Leaves the chatroom, then drops its conversation and local messages. Holds
// only the id and the IM client: it runs when no screen is left to ask.
void leaveChatroomAndRemoveConversation(const std::string& chatroomId) {
    auto manager = im::ImClient::sharedClient().chatManagerPtr();
    if (!manager) return;
    manager->leaveChatroom(chatroomId, [weak = std::weak_ptr<im::ImChatManager>(manager), chatroomId](
                                           const im::ImChatroom&, const std::optional<im::ImError>&) {
        if (auto m = weak.lock()) m->removeConversationByChatter(chatroomId, true, true);
    });
}

}  // namespace

void ParleMessageViewController::joinChatroom(const std::string& chatroomId) {
    HUD::showHudInView(*this, view(), ParleKitBundle::localizedString("chatroom.joining"));
    im::ImClient::sharedClient().chatManager().joinChatroom(
        chatroomId, [weak = weakSelf<ParleMessageViewController>(), chatroomId](
                        const im::ImChatroom& chatroom, const std::optional<im::ImError>& error) {
            // Already in the room is as good as joined.
            const bool joined = !error || error->is(im::ImErrorCode::ChatroomAlreadyJoined);
            auto self = weak.lock();
            if (!self) {
                // Nobody shows the room any more: do not stay in it.
                if (joined) leaveChatroomAndRemoveConversation(chatroomId);
                return;
            }
            HUD::hideHud(*self);
            if (joined) {
                self->saveChatroom(chatroom);
            } else {
                HUD::showHint(*self, kitText("chatroom.joinFailed", {chatroomId}));
            }
        });
}

void ParleMessageViewController::saveChatroom(const im::ImChatroom& chatroom) {
    // Read the same way by whoever titles this user's chatroom notifications.
    const fnd::Value user = fnd::Value(im::ImClient::sharedClient().chatManager().loginInfo())["username"];
    const std::string key = kJoinedChatroomsKeyPrefix + user.description();
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    const fnd::Value stored = defaults.objectForKey(key);
    fnd::Dictionary rooms = stored.isDictionary() ? *stored.asDictionary() : fnd::Dictionary{};
    if (rooms.count(chatroom.chatroomId)) return;
    rooms.emplace(chatroom.chatroomId, fnd::Value(chatroom.chatroomSubject));
    defaults.setObject(fnd::Value(std::move(rooms)), key);
    defaults.synchronize();
}

double ParleMessageViewController::chatroomHintYOffset() const {
    return kChatroomHintOffset - (chatToolbar_ ? chatToolbar_->frame().height() : 0);
}

void ParleMessageViewController::occupantDidJoin(const im::ImChatroom& chatroom, const std::string& username) {
    HUD::showHint(*this, kitText("chatroom.join", {username, chatroom.chatroomId}), chatroomHintYOffset());
}

void ParleMessageViewController::occupantDidLeave(const im::ImChatroom& chatroom, const std::string& username) {
    HUD::showHint(*this, kitText("chatroom.leave", {username, chatroom.chatroomId}), chatroomHintYOffset());
}

void ParleMessageViewController::beKickedOutFromChatroom(const im::ImChatroom& chatroom, long long) {
    if (!conversation_ || chatroom.chatroomId != conversation_->chatter()) return;
    // The service has put the user out already: leaving again on release would be refused.
    isKicked_ = true;
    HUD::showHint(*this, kitText("chatroom.remove", {chatroom.chatroomId}), chatroomHintYOffset());
    closeWithScreensAbove(true);
}

void ParleMessageViewController::didLeave(const im::ImGroup& group, long long, const std::optional<im::ImError>&) {
    if (!conversation_ || conversation_->conversationType() == im::ImConversationType::Chat ||
        conversation_->chatter() != group.groupId)
        return;
    closeWithScreensAbove(false);
}

void ParleMessageViewController::closeWithScreensAbove(bool animated) {
    auto navigation = navigationController();
    if (!navigation) return;
    const auto stack = navigation->viewControllers();
    const auto self = sharedSelf<ui::ViewController>();
    auto it = std::find(stack.begin(), stack.end(), self);
    // A screen pushed above (the map of a location message) must not keep the closed room open under it.
    if (it == stack.end() || it == stack.begin()) return;
    navigation->popToViewController(*(it - 1), animated);
}

void ParleMessageViewController::tearDown() {
    auto& device = PKCDDeviceManager::sharedInstance();
    // Only while this screen is the device's delegate: a screen released after
    // the next one loaded must not cut off that one's voice message or sensor.
    if (device.isDelegateOwnedBy(weak_from_this())) {
        device.stopPlaying();
        device.setDelegate({});
    }
    ImNotification::unregisterImNotification(*this);
    // A kicked user is out of the room already.
    if (conversation_ && conversation_->conversationType() == im::ImConversationType::ChatRoom && !isKicked_)
        leaveChatroomAndRemoveConversation(conversation_->chatter());
    if (auto picker = std::exchange(imagePicker_, nullptr)) picker->dismissViewControllerAnimated(false);
}

}  // namespace dravo
