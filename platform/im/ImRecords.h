#pragma once
// Small records the client hands out: groups, chatrooms, contacts, push options
// and read receipts.
#include <string>
#include <vector>

namespace im {

enum class ImConversationType : long { Chat = 0, GroupChat = 1, ChatRoom = 2 };
enum class ImMessageType : long { Chat = 0, GroupChat = 1, ChatRoom = 2 };

struct ImGroup {
    std::string groupId;
    std::string groupSubject;
};

struct ImChatroom {
    std::string chatroomId;
    std::string chatroomSubject;
};

struct ImBuddy {
    std::string username;
};

// How a push notification shows a message: 0 a plain "new message" banner,
// 1 a summary with the message text.
enum class ImPushDisplayStyle : long { SimpleBanner = 0, MessageSummary = 1 };

struct ImPushOptions {
    ImPushDisplayStyle displayStyle = ImPushDisplayStyle::SimpleBanner;
    std::string nickname;
};

// A read (or delivery) receipt from a peer: `chatId` is the acknowledged message id.
struct ImReceipt {
    std::string chatId;
    std::string from;
    std::string to;
};

}  // namespace im
