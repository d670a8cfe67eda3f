#pragma once

namespace dravo {

// The kind of chat an input toolbar and its more panel serve; it decides which
// actions they offer.
enum class ChatToolbarKind : long { Chat = 0, Group = 1 };

}  // namespace dravo
