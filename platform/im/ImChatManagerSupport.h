#pragma once
// Small helpers the parts of ImChatManager share (its session, sending,
// receiving and attachment files); not for use outside the IM client.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "foundation/Dispatch.h"
#include "im/ImMessageBody.h"

namespace im::chat_support {

inline std::string lowercased(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

inline long long nowMs() { return std::llround(fnd::Clock::now() * 1000.0); }

inline bool isAttachmentKind(ImMessageBodyType t) {
    return t == ImMessageBodyType::Image || t == ImMessageBodyType::Video || t == ImMessageBodyType::Voice ||
           t == ImMessageBodyType::File;
}

// The file store's attachment folder, where uploads go: <base>/<org>/<app>/chatfiles.
inline std::string attachmentFolder(std::string base, const std::string& appKey) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.empty()) return {};
    std::string path = appKey;
    std::replace(path.begin(), path.end(), '#', '/');
    return base + "/" + path + "/chatfiles";
}

}  // namespace im::chat_support
