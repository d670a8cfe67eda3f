/*
 * Adds the shared IM client's chat manager delegate and removes it again; a null object is
 * ignored, and registering drops any earlier entry before adding the new one.
 */
#include "chat-screens/sdk/ImNotification.h"

#include "im/ImClient.h"

namespace dravo::ImNotification {

void registerImNotification(const std::shared_ptr<im::ImChatDelegate>& object) {
    if (!object) return;
    auto& manager = im::ImClient::sharedClient().chatManager();
    manager.removeDelegate(object.get());
    manager.addDelegate(object);
}

void unregisterImNotification(const im::ImChatDelegate& object) {
    im::ImClient::sharedClient().chatManager().removeDelegate(&object);
}

}  // namespace dravo::ImNotification
