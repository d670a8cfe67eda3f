// The stanza parser and delay stamps: a stanza parsed and written back parses
// the same, and a stamp read and written back reads the same time.
#include <cctype>

#include "FuzzTarget.h"
#include "im/ImCodec.h"
#include "im/ImStanza.h"

namespace dravo::fuzz {

namespace {
// 0001-01-01T00:00:00Z to 9999-12-31T23:59:59.999Z: the times a four-digit year writes.
constexpr long long kFirstStamp = -62'135'596'800'000LL, kLastStamp = 253'402'300'799'999LL;

void checkStamp(std::optional<long long> ms) {
    if (!ms || *ms < kFirstStamp || *ms > kLastStamp) return;
    check(im::ImCodec::parseStamp(im::ImCodec::formatStamp(*ms)) == ms, "a stamp written back reads the same time");
}

const im::ImAddressing kReaderAddressing{"parle#client", "im.test", "conference.im.test"};

// Addresses as the client compares them: the server may fold their case.
std::string foldedName(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

void readAsReceived(const im::ImStanza& s) {
    checkStamp(im::ImCodec::delayStampMilliseconds(kReaderAddressing, s));
    // An error answer's readings (the code, the message it names).
    (void)im::ImCodec::errorCodeForServerError(im::ImCodec::serverErrorCode(s));
    (void)im::ImCodec::conditionErrorCode(s);
    (void)im::ImCodec::idOfErrorAnswer(s.attrOr("id"));
    static const fnd::Data key = fnd::Data::fromString("fuzz-key-0123456789abcdef-012345");  // 32 bytes
    const auto m = im::ImCodec::readMessage(s, {kReaderAddressing, "carol", key}, 0);
    if (!m) return;
    check(m->messageId() == s.attrOr("id"), "a message read keeps its stanza's id");
    // A payload only speaks for the account, or is filed under the room, that sent the stanza.
    const im::ImAddress sender = im::ImCodec::parseAddress(kReaderAddressing, s.attrOr("from"));
    if (m->messageType() == im::ImMessageType::Chat)
        check(!sender.isGroup && !sender.name.empty() && foldedName(m->from()) == foldedName(sender.name),
              "a one-to-one message read is from the account that sent its stanza");
    else
        check(sender.isGroup && foldedName(m->conversationChatter()) == foldedName(sender.name),
              "a group's message read is filed under the room that relayed it");
}

int imStanza(const std::uint8_t* data, std::size_t size) {
    const std::string_view xml = text(data, size);
    checkStamp(im::ImCodec::parseStamp(std::string(xml)));
    auto s = im::ImStanza::parse(xml);
    if (!s) return 0;
    const std::string once = s->toXML();
    auto back = im::ImStanza::parse(once);
    check(back.has_value(), "a parsed stanza written back parses");
    check(back->toXML() == once, "a parsed stanza written back parses the same");
    readAsReceived(*s);
    return 0;
}

}  // namespace dravo::fuzz
