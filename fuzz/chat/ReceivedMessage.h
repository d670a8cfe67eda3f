#pragma once
// What the chat targets feed the screens: a message a peer's payload reads as,
// and doubles a model may be given by hand.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "im/ImMessage.h"

namespace dravo::fuzz {

// The message Bob's plain payload reads as when it reaches Alice, or null
// when the client drops it.
std::shared_ptr<im::ImMessage> receivedMessage(const std::string& payload);

// The input split at its first NUL: the payload before it, and the doubles
// (8 bytes each, as they lie in memory) after it.
struct PayloadAndDoubles {
    std::string payload;
    std::vector<double> doubles;
};
PayloadAndDoubles payloadAndDoubles(std::string_view input);

// A side a row or its parts may have: finite, not negative, at most `bound`.
bool isSaneLength(double v, double bound);

}  // namespace dravo::fuzz
