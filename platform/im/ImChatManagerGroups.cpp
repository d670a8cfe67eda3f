// ImChatManager: chatrooms, groups and contacts.
#include "im/ImChatManager.h"

#include <algorithm>

namespace im {

// ---- chatrooms, groups, contacts

void ImChatManager::joinChatroom(const std::string& chatroomId,
                                 std::function<void(const ImChatroom&, const std::optional<ImError>&)> completion) {
    std::shared_ptr<ImTransport> transport;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        transport = signedInTransport([completion, chatroomId] {
            if (completion) completion(ImChatroom{chatroomId, {}}, ImError(ImErrorCode::NotLoggedIn));
        });
        if (!transport) return;
        // Clearing the leaving mark lets the room's messages be taken again once the join
        // succeeds. While a room is marked leaving, handleIncoming releases its messages instead
        // of keeping them.
        leavingRooms_.erase(chatroomId);
    }
    // The callback holds only a weak reference, so if the manager is gone by then, nothing is
    // recorded and the completion is never called.
    transport->joinChatroom(chatroomId, [weak = weak_from_this(), chatroomId, completion](
                                            ImChatroom room, std::optional<ImError> error) {
        auto self = weak.lock();
        if (!self) return;
        // A reply that carries no room id gets the requested id, so callers always see the room
        // they asked for.
        if (room.chatroomId.empty()) room.chatroomId = chatroomId;
        // ChatroomAlreadyJoined still counts as joined and the room is recorded, but the
        // completion still receives that error.
        if (!error || error->is(ImErrorCode::ChatroomAlreadyJoined)) {
            std::lock_guard<std::recursive_mutex> g(self->m_);
            self->joinedRooms_.insert(chatroomId);
        }
        if (completion) completion(room, error);
    });
}

void ImChatManager::leaveChatroom(const std::string& chatroomId,
                                  std::function<void(const ImChatroom&, const std::optional<ImError>&)> completion) {
    std::shared_ptr<ImTransport> transport;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        transport = signedInTransport([completion, chatroomId] {
            if (completion) completion(ImChatroom{chatroomId, {}}, ImError(ImErrorCode::NotLoggedIn));
        });
        if (!transport) return;
        // The room is marked before the request goes out. Messages from it that arrive while the
        // leave is in flight are then released instead of stored.
        leavingRooms_.insert(chatroomId);
    }
    transport->leaveChatroom(chatroomId, [weak = weak_from_this(), chatroomId, completion](std::optional<ImError> error) {
        auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard<std::recursive_mutex> g(self->m_);
            // Both marks go whether the leave succeeded or failed. After any answer, the room is
            // no longer treated as joined.
            self->leavingRooms_.erase(chatroomId);
            self->joinedRooms_.erase(chatroomId);
        }
        if (completion) completion(ImChatroom{chatroomId, {}}, error);
    });
}

void ImChatManager::fetchMyGroupsList(
    std::function<void(const std::vector<ImGroup>&, const std::optional<ImError>&)> completion) {
    auto transport = signedInTransport([completion] {
        if (completion) completion({}, ImError(ImErrorCode::NotLoggedIn));
    });
    if (!transport) return;
    transport->fetchGroups([weak = weak_from_this(), completion](std::vector<ImGroup> groups, std::optional<ImError> error) {
        auto self = weak.lock();
        if (!self) return;
        if (!error) {
            std::lock_guard<std::recursive_mutex> g(self->m_);
            // groups_ is replaced only on success. A failed fetch keeps the previous list, yet
            // delegates and the completion still get the returned groups with the error.
            self->groups_ = groups;
            // A group that appears in a fresh list is no longer treated as left, so its messages
            // reach the app again.
            for (const auto& gr : groups) self->leftGroups_.erase(gr.groupId);
        }
        self->notify([groups, error](ImChatDelegate& d) { d.didUpdateGroupList(groups, error); });
        if (completion) completion(groups, error);
    });
}

std::vector<ImGroup> ImChatManager::groupList() const {
    std::lock_guard<std::recursive_mutex> g(m_);
    return groups_;
}

void ImChatManager::fetchBuddyList(
    std::function<void(const std::vector<ImBuddy>&, const std::optional<ImError>&)> completion) {
    auto transport = signedInTransport([completion] {
        if (completion) completion({}, ImError(ImErrorCode::NotLoggedIn));
    });
    if (!transport) return;
    // The block list first, so that it is current when the buddies arrive.
    transport->fetchBlockedList([weak = weak_from_this(), transport, completion](std::vector<std::string> blocked,
                                                                                 std::optional<ImError> error) {
        auto self = weak.lock();
        if (!self) return;
        // A failed block-list fetch keeps the old list and still goes on to fetch buddies. The
        // completion reports only the buddy fetch's error.
        if (!error) {
            std::lock_guard<std::recursive_mutex> g(self->m_);
            self->blocked_ = blocked;
        }
        // The buddy fetch is made only after the block list has answered, so the two requests
        // never run at once.
        transport->fetchBuddies([weak, completion](std::vector<ImBuddy> buddies, std::optional<ImError> error) {
            auto self = weak.lock();
            if (!self) return;
            if (!error) {
                std::lock_guard<std::recursive_mutex> g(self->m_);
                self->buddies_ = buddies;
            }
            if (completion) completion(buddies, error);
        });
    });
}

std::vector<ImBuddy> ImChatManager::buddyList() const {
    std::lock_guard<std::recursive_mutex> g(m_);
    return buddies_;
}

std::vector<std::string> ImChatManager::blockedList() const {
    std::lock_guard<std::recursive_mutex> g(m_);
    return blocked_;
}

void ImChatManager::transportOccupantDidChange(const ImChatroom& room, const std::string& username, bool joined) {
    notify([room, username, joined](ImChatDelegate& d) {
        if (joined) d.occupantDidJoin(room, username);
        else d.occupantDidLeave(room, username);
    });
}

void ImChatManager::transportKickedFromChatroom(const ImChatroom& room, long long reason) {
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        // The kicked room leaves the joined set, so handleIncoming releases its later messages
        // instead of storing them.
        joinedRooms_.erase(room.chatroomId);
    }
    notify([room, reason](ImChatDelegate& d) { d.beKickedOutFromChatroom(room, reason); });
}

void ImChatManager::transportDidLeaveGroup(const ImGroup& group, long long reason) {
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        // A left group's messages are still stored, but the app is not notified of them until a
        // later group fetch lists the group again.
        leftGroups_.insert(group.groupId);
        groups_.erase(std::remove_if(groups_.begin(), groups_.end(),
                                     [&](const ImGroup& x) { return x.groupId == group.groupId; }),
                      groups_.end());
    }
    // The delegate is told with no error, because the leave came from the transport rather than
    // from a failed request.
    notify([group, reason](ImChatDelegate& d) { d.didLeave(group, reason, std::nullopt); });
}

}  // namespace im
