#pragma once
// Any object becomes, or stops being, a chat delegate of the IM client. The
// callbacks come on the main queue.
#include <memory>

namespace im {
class ImChatDelegate;
}

namespace dravo::ImNotification {

// Removes the object first, so that a second registration is harmless.
void registerImNotification(const std::shared_ptr<im::ImChatDelegate>& object);
void unregisterImNotification(const im::ImChatDelegate& object);

}  // namespace dravo::ImNotification
