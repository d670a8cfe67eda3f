/*
 * Builds what the chat targets share: a chat stanza from bob's phone to alice carrying the payload
 * as its body, read at a fixed time; the payload split from trailing raw doubles; and a test for
 * finite, non-negative, bounded lengths.
 */
#include "chat/ReceivedMessage.h"

#include <cmath>
#include <cstring>

#include "im/ImCodec.h"

namespace dravo::fuzz {

std::shared_ptr<im::ImMessage> receivedMessage(const std::string& payload) {
    static const im::ImAddressing addressing{"parle#client", "im.test", "conference.im.test"};
    im::ImStanza s("message");
    s.attr("type", "chat").attr("from", im::ImCodec::userAddress(addressing, "bob") + "/phone").attr("id", "m1");
    s.add(im::ImStanza("body").text(payload));
    return im::ImCodec::readMessage(s, {addressing, "alice", {}}, 1'700'000'000'000LL);
}

PayloadAndDoubles payloadAndDoubles(std::string_view input) {
    PayloadAndDoubles out;
    const auto nul = input.find('\0');
    out.payload = std::string(input.substr(0, nul));
    if (nul == std::string_view::npos) return out;
    // Only whole 8-byte groups become doubles: 20 bytes after the NUL give two doubles, and the
    // last 4 bytes are dropped.
    for (std::size_t at = nul + 1; at + sizeof(double) <= input.size(); at += sizeof(double)) {
        double d;
        std::memcpy(&d, input.data() + at, sizeof d);
        out.doubles.push_back(d);
    }
    return out;
}

bool isSaneLength(double v, double bound) { return std::isfinite(v) && v >= 0 && v <= bound; }

}  // namespace dravo::fuzz
