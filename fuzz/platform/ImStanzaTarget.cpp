// The stanza parser and delay stamps: a stanza parsed and written back parses
// the same, and a stamp read and written back reads the same time.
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
}  // namespace

int imStanza(const std::uint8_t* data, std::size_t size) {
    const std::string_view xml = text(data, size);
    checkStamp(im::ImCodec::parseStamp(std::string(xml)));
    auto s = im::ImStanza::parse(xml);
    if (!s) return 0;
    const std::string once = s->toXML();
    auto back = im::ImStanza::parse(once);
    check(back.has_value(), "a parsed stanza written back parses");
    check(back->toXML() == once, "a parsed stanza written back parses the same");
    const im::ImAddressing addressing{"parle#client", "im.test", "conference.im.test"};
    checkStamp(im::ImCodec::delayStampMilliseconds(addressing, *s));
    (void)im::ImCodec::readMessage(*s, {addressing, "carol", {}}, 0);
    return 0;
}

}  // namespace dravo::fuzz
