// What a stranger can make the service and our client carry. A session that
// is not ours writes stanzas that cost their readers far more than their
// bytes (thousands of sibling elements, deep nesting, a namespace Prosody
// writes out again on every attribute or element); the service refuses each at
// the sender's stream while the stanzas the app writes, the largest included,
// still pass. And a room takes the service's nickname only from the service's
// own account, not from an account of the same name on another host.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "im/support/ImCostlyStanza.h"
#include "im/support/ImXmppFixture.h"
#include "im/support/PlainXmppSession.h"

using namespace im;
using namespace imxmpp;

namespace {

// The service's bounds as its module sets them when the configuration names none.
constexpr std::size_t kAttributesAtMost = 64;
constexpr std::size_t kElementsAtMost = 1024;
constexpr std::size_t kLevelsAtMost = 8;  // the stanza is level 1

const char* kStrangerNamespace = "urn:x:stranger";

using StrangerSession = imtest::PlainXmppSession;

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// A chat message to `to` whose body is its id, with `inner` after the body.
std::string strangerMessage(const std::string& to, const std::string& id, const std::string& inner,
                            const std::string& moreAttributes = {}) {
    return "<message type='chat' to='" + to + "' id='" + id + "'" + moreAttributes + "><body>" + id + "</body>" +
           inner + "</message>";
}

// An element holding `count` empty sibling elements: count + 1 elements.
std::string siblingElements(std::size_t count) { return "<x>" + repeated("<a/>", count) + "</x>"; }

// `levels` elements, each inside the one before.
std::string nestedElements(std::size_t levels) { return repeated("<a>", levels) + repeated("</a>", levels); }

// A namespace name of `length` characters.
std::string longNamespace(std::size_t length) {
    std::string ns = "urn:x:";
    return ns + std::string(length - ns.size(), 'n');
}

// `elements` elements each holding `attributes` attributes of one long
// namespace, declared once with a prefix on their parent.
std::string namespacedAttributes(std::size_t elements, std::size_t attributes, std::size_t namespaceLength) {
    std::string element = "<y";
    for (std::size_t i = 0; i < attributes; ++i) element += " p:" + imtest::shortAttributeName(i) + "=''";
    element += "/>";
    return "<x xmlns:p='" + longNamespace(namespaceLength) + "'>" + repeated(element, elements) + "</x>";
}

// `elements` empty elements of one long namespace, declared once with a
// prefix on their parent, which is of another.
std::string namespacedElements(std::size_t elements, std::size_t namespaceLength) {
    return "<x xmlns:p='" + longNamespace(namespaceLength) + "'>" + repeated("<p:y/>", elements) + "</x>";
}

// `count` attributes on an element of an extension's namespace.
std::string attributesInNamespace(std::size_t count) {
    return "<x xmlns='" + std::string(kStrangerNamespace) + "'" + imtest::manyAttributesElement(count).substr(2);
}

// ` a='' b='' ...`: `count` attributes more for the stanza itself.
std::string moreAttributes(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += " " + imtest::shortAttributeName(i) + "=''";
    return out;
}

class ImXmppStranger : public ImXmpp {
protected:
    struct Case {
        std::string id;
        std::string xml;
        bool refused;
    };

    // Bob, a session of his own that is not ours, writes each case's stanza
    // to alice, then a plain message; alice's session, not ours either, takes
    // everything the server hands it. Each case's stanza is refused to bob
    // with a policy violation from the service, or reaches alice; his plain
    // message is confirmed and reaches her either way.
    void expectRefusedOrPassed(const std::vector<Case>& cases) {
        const std::string alice = ImCodec::userAddress(kAddressing, "alice");
        StrangerSession receiver, sender;
        ASSERT_TRUE(receiver.connect(alice + "/stranger", "alice-pw", server->port()));
        ASSERT_TRUE(sender.connect(ImCodec::userAddress(kAddressing, "bob") + "/stranger", "bob-pw", server->port()));
        for (const auto& c : cases) {
            ASSERT_LE(c.xml.size(), kMaxStanzaBytes) << c.id << ": within the size Prosody reads";
            sender.send(c.xml);
        }
        const std::string next = "after the costly ones";
        sender.send("<message type='chat' to='" + alice + "' id='next'><body>" + next + "</body></message>");
        ASSERT_TRUE(sender.runUntil([&] {
            return sender.find([](const auto& s) { return s.id == "next" && s.confirmation; });
        })) << "bob's plain message is confirmed";
        ASSERT_TRUE(receiver.runUntil([&] { return receiver.find([&](const auto& s) { return s.body == next; }); }))
            << "and reaches alice";
        // The server handles bob's stream in order: each refusal came before
        // his plain message's confirmation, and each stanza that passed reached
        // alice before his plain message.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.id);
            const auto* refusal = sender.find([&](const auto& s) {
                return s.name == "message" && s.type == "error" && s.id == c.id && s.from == kAddressing.chatDomain;
            });
            const auto* arrived = receiver.find([&](const auto& s) { return s.body == c.id; });
            EXPECT_EQ(refusal != nullptr, c.refused);
            if (refusal) {
                EXPECT_EQ(refusal->errorCondition, "policy-violation");
            }
            EXPECT_EQ(arrived == nullptr, c.refused);
        }
    }
};

}  // namespace

// Each bound takes what the sender wrote up to it and refuses one more: the
// attributes of an element (not the namespace Prosody keeps as one on every
// element of an extension, nor the address and language the server stamps on
// every stanza), the elements of a stanza, the levels of its nesting.
TEST_F(ImXmppStranger, EachBoundTakesWhatTheSenderWroteUpToItAndRefusesOneMore) {
    const std::string alice = ImCodec::userAddress(kAddressing, "alice");
    // Written by bob: type, to, id and these.
    const std::size_t ownAttributes = 3;
    expectRefusedOrPassed({
        {"attributes-in-a-namespace-at-the-bound",
         strangerMessage(alice, "attributes-in-a-namespace-at-the-bound", attributesInNamespace(kAttributesAtMost)),
         false},
        {"attributes-in-a-namespace-over",
         strangerMessage(alice, "attributes-in-a-namespace-over", attributesInNamespace(kAttributesAtMost + 1)), true},
        {"attributes-of-the-stanza-at-the-bound",
         strangerMessage(alice, "attributes-of-the-stanza-at-the-bound", "",
                         moreAttributes(kAttributesAtMost - ownAttributes)),
         false},
        {"attributes-of-the-stanza-over",
         strangerMessage(alice, "attributes-of-the-stanza-over", "", moreAttributes(kAttributesAtMost - ownAttributes + 1)),
         true},
        // The message, its body and <x>: three elements besides the siblings.
        {"elements-at-the-bound", strangerMessage(alice, "elements-at-the-bound", siblingElements(kElementsAtMost - 3)),
         false},
        {"elements-over", strangerMessage(alice, "elements-over", siblingElements(kElementsAtMost - 2)), true},
        {"levels-at-the-bound", strangerMessage(alice, "levels-at-the-bound", nestedElements(kLevelsAtMost - 1)), false},
        {"levels-over", strangerMessage(alice, "levels-over", nestedElements(kLevelsAtMost)), true},
    });
}

// The stanzas that cost a reader most within the size Prosody reads: tens of
// thousands of siblings (seconds of the reader's XMPP thread), nesting a
// thousand deep, and a namespace declared once that Prosody writes out again
// on every attribute or element (a few KiB written as megabytes). Each is
// refused at bob's stream and never reaches alice.
TEST_F(ImXmppStranger, AStrangersCostlyStanzaIsRefusedAtItsStreamAndNeverReachesItsAddressee) {
    const std::string alice = ImCodec::userAddress(kAddressing, "alice");
    expectRefusedOrPassed({
        // Below Prosody's own bound on a stanza's elements, which ends the stream.
        {"many-siblings", strangerMessage(alice, "many-siblings", siblingElements(20'000)), true},
        {"deep", strangerMessage(alice, "deep", nestedElements(1'000)), true},
        {"namespaced-attributes", strangerMessage(alice, "namespaced-attributes", namespacedAttributes(100, 63, 1'000)),
         true},
        {"namespaced-elements", strangerMessage(alice, "namespaced-elements", namespacedElements(400, 1'000)), true},
    });
}

// An iq of the same shape is answered with an error, and nothing of it is
// kept: the private storage it was meant for holds nothing afterwards.
TEST_F(ImXmppStranger, AStrangersCostlyIqIsAnsweredWithAnErrorAndNothingOfItIsKept) {
    StrangerSession bob;
    ASSERT_TRUE(bob.connect(ImCodec::userAddress(kAddressing, "bob") + "/stranger", "bob-pw", server->port()));
    const std::string query = "<query xmlns='jabber:iq:private'><x xmlns='" + std::string(kStrangerNamespace) + "'>";
    bob.send("<iq type='set' id='store'>" + query + repeated("<a/>", 20'000) + "</x></query></iq>");
    bob.send("<iq type='get' id='fetch'>" + query + "</x></query></iq>");
    ASSERT_TRUE(bob.runUntil([&] { return bob.find([](const auto& s) { return s.id == "fetch"; }); }));
    const auto* stored = bob.find([](const auto& s) { return s.id == "store"; });
    ASSERT_TRUE(stored) << "answered before the next iq";
    EXPECT_EQ(stored->type, "error");
    EXPECT_EQ(stored->errorCondition, "policy-violation");
    const auto* fetched = bob.find([](const auto& s) { return s.id == "fetch"; });
    EXPECT_EQ(fetched->type, "result");
    EXPECT_EQ(fetched->elements, 3u) << "the iq, its query and the empty <x/>: nothing was stored";
}

// The largest stanzas the app writes still pass: its push options with a
// thousand groups' notices turned off (the most elements it writes), and a
// text as large as the client sends, full of the characters XML escapes
// (quotes, which Prosody writes as entities, among them).
TEST_F(ImXmppStranger, TheLargestStanzasTheAppWritesStillPass) {
    Client alice = makeClient();
    // The push options: the iq, its query, <push> and one element per group.
    const std::size_t ignored = kElementsAtMost - 3;
    for (std::size_t i = 0; i < ignored; ++i) alice->ignoreGroupPushNotification("group" + std::to_string(i), true);
    ASSERT_FALSE(signIn(alice, "alice", "alice-pw"));
    Client bob = signedIn("bob");
    ImPushOptions options;
    options.nickname = "王律师";
    std::optional<std::optional<ImError>> pushed;
    alice->updatePushOptions(options, [&](const std::optional<ImError>& e) { pushed = e; });
    ASSERT_TRUE(waitFor([&] { return pushed.has_value(); }));
    EXPECT_FALSE(*pushed) << "the push options with " << ignored << " groups turned off are stored";

    // The longest text whose stanza the client still sends (under an id of
    // its own, whose length no clock changes).
    const std::string piece = "\"引号\" 'quote' <&> 你好. ";
    auto largest = [&](const std::string& t) {
        auto m = text("bob", t);
        m->setMessageId("the-largest");
        return m;
    };
    auto stanzaSize = [&](const std::string& t) {
        auto m = largest(t);
        m->setFrom("alice");
        auto s = ImCodec::messageStanza(kAddressing, *m, ImCodec::payload(*m), imtest::testKey());
        return s ? s->toXML().size() : std::size_t{0};
    };
    const std::size_t growth = stanzaSize(piece + piece) - stanzaSize(piece);
    std::string said = repeated(piece, (kMaxStanzaBytes - (stanzaSize(piece) - growth)) / growth);
    said += std::string(kMaxStanzaBytes - stanzaSize(said), 'x');  // a byte each
    ASSERT_EQ(stanzaSize(said), kMaxStanzaBytes);
    alice->sendMessage(largest(said));
    ASSERT_TRUE(waitFor([&] { return !alice.delegate->sent.empty() || !alice.delegate->refused.empty(); }));
    ASSERT_TRUE(alice.delegate->refused.empty()) << "refused with " << alice.delegate->refused[0].code;
    EXPECT_FALSE(alice.delegate->sendErrors[0]);
    ASSERT_TRUE(waitFor([&] { return !bob.delegate->received.empty(); }));
    EXPECT_EQ(bob.delegate->received[0]->bodies()[0]->text(), said);
}

// A room knows a member by the account name in the member's address on the
// service's chat domain. An account of the same name on another host of the
// server is another account: it may not take the service's nickname in an
// open chatroom, while the service's own account still can.
TEST_F(ImXmppStranger, AnAccountOfAnotherHostCannotTakeTheServicesNickname) {
    xmpptest::ProsodyServer::Config config = serverConfig();
    config.users.emplace_back("service", "service-pw");
    config.otherHost = "elsewhere.test";
    config.otherHostUsers.emplace_back("service", "elsewhere-pw");
    startServer(config);
    const std::string room = ImCodec::groupAddress(kAddressing, "r1") + "/service";
    const std::string serviceAccount = kAddressing.appKey + "_service";
    const struct {
        std::string jid, password;
        bool refused;
    } cases[] = {
        {serviceAccount + "@" + config.otherHost, "elsewhere-pw", true},
        {serviceAccount + "@" + kAddressing.chatDomain, "service-pw", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jid);
        StrangerSession session;
        ASSERT_TRUE(session.connect(c.jid + "/stranger", c.password, server->port()));
        session.send("<presence to='" + room + "'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
        // The room answers a refused join from the address it was asked, and a
        // taken one with the member's own presence there.
        auto fromRoom = [&](const StrangerSession::Seen& s) { return s.name == "presence" && s.from == room; };
        ASSERT_TRUE(session.runUntil([&] { return session.find(fromRoom); })) << "the room answers";
        EXPECT_EQ(session.find(fromRoom)->type == "error", c.refused) << session.find(fromRoom)->type;
    }
}
