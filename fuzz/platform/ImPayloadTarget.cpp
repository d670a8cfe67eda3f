// Received message payloads, plain and encrypted, one-to-one and group: a
// message read writes a payload that reads back as the same message, and an
// encrypted one reads as its plain text does.
#include "FuzzTarget.h"
#include "im/ImCodec.h"

namespace dravo::fuzz {

namespace {

const im::ImAddressing kAddressing{"parle#client", "im.test", "conference.im.test"};
const fnd::Data& key() {
    static const fnd::Data k = fnd::Data::fromString("fuzz-key-0123456789abcdef-012345");  // 32 bytes
    return k;
}

struct Sender {
    const char* type;
    const char* from;
};
// One-to-one from a peer and from one's own other device, a group member, a chatroom.
constexpr Sender kSenders[] = {{"chat", "parle#client_alice@im.test/phone"},
                               {"chat", "parle#client_carol@im.test/pad"},
                               {"groupchat", "parle#client_g1@conference.im.test/bob"},
                               {"chatroom", "parle#client_r1@conference.im.test/bob"}};

im::ImStanza stanza(const Sender& sender, const std::string& body, bool encrypted) {
    im::ImStanza s("message");
    const bool room = std::string(sender.type) == "chatroom";
    s.attr("type", room ? "groupchat" : sender.type).attr("from", sender.from).attr("id", "m1");
    s.add(im::ImStanza("body").text(body));
    if (encrypted) s.add(im::ImStanza("encrypt"));
    if (room) s.add(im::ImStanza("roomtype").attr("xmlns", im::kRoomTypeNamespace).attr("type", "chatroom"));
    return s;
}

std::shared_ptr<im::ImMessage> read(const im::ImStanza& s) {
    return im::ImCodec::readMessage(s, {kAddressing, "carol", key()}, 1000);
}

// What the client writes for a message, with the group sender as the nickname.
// A room's message read from a member is addressed to the reader; the member
// wrote it to the room, and only a payload naming the room it came through reads.
std::string written(const im::ImMessage& m) {
    if (m.messageType() == im::ImMessageType::Chat) return im::ImCodec::payload(m, m.groupSenderName());
    auto r = m.record();
    r.to = r.conversationChatter;
    return im::ImCodec::payload(im::ImMessage(r, m.bodies()), m.groupSenderName());
}

}  // namespace

int imPayload(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Sender& sender = kSenders[data[0] % 4];
    const bool encrypted = data[0] & 4;
    const std::string payload(text(data + 1, size - 1));

    if (encrypted) (void)read(stanza(sender, payload, true));  // the body as a peer may garble it
    const auto sealed = encrypted ? im::ImCodec::encrypt(payload, key()) : payload;
    check(sealed.has_value(), "any text encrypts with a key of 32 bytes");
    auto m = read(stanza(sender, *sealed, encrypted));
    if (encrypted) {
        auto plain = read(stanza(sender, payload, false));
        check((m == nullptr) == (plain == nullptr), "an encrypted payload reads as its plain text does");
        if (!m) return 0;
        check(m->requireEncryption(), "a message that came encrypted keeps its attachments sealed");
        check(written(*m) == written(*plain), "an encrypted payload reads as its plain text does");
    }
    if (!m) return 0;

    // A peer's payload may leave out what the reader fills in (a thumbnail as
    // the picture itself), so the round trip is exact from the first rewrite on.
    const std::string first = written(*m);
    auto again = read(stanza(sender, first, false));
    check(again != nullptr, "a payload the client writes for a message it read reads");
    check(again->bodies().size() == m->bodies().size(), "a rewritten message keeps its bodies");
    check(fnd::Value(again->ext() ? *again->ext() : fnd::Dictionary()).toJSON() ==
              fnd::Value(m->ext() ? *m->ext() : fnd::Dictionary()).toJSON(),
          "a rewritten message keeps its ext");
    for (std::size_t i = 0; i < m->bodies().size(); ++i)
        check(again->bodies()[i]->messageBodyType() == m->bodies()[i]->messageBodyType() && again->bodies()[i]->text() == m->bodies()[i]->text(),
              "a rewritten message keeps its bodies");
    const std::string second = written(*again);
    auto third = read(stanza(sender, second, false));
    check(third && written(*third) == second, "a rewritten payload reads back to the same message");
    return 0;
}

}  // namespace dravo::fuzz
