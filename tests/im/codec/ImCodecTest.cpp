// The wire format: addresses, payloads, stanzas, the reading rules,
// encryption, delay stamps and error answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Dispatch.h"
#include "foundation/Value.h"
#include "im/ImCodec.h"
#include "im/support/ImCostlyStanza.h"
#include "im/support/ImTestSupport.h"

using namespace im;
using imtest::testAddressing;
using imtest::testKey;

namespace {

// Parses text as JSON and reports text that is not JSON as a test failure, still returning the
// absent value; the payload tests compare these values rather than raw text.
fnd::Value json(const std::string& text) {
    auto v = fnd::Value::fromJSON(text);
    EXPECT_FALSE(v.isAbsent()) << "not JSON: " << text;
    return v;
}

// Builds a message to `to` with the single given body, then sets its sender, type and ext; with no
// ext given, none is set.
std::shared_ptr<ImMessage> outgoing(const std::string& from, const std::string& to, ImMessageType type,
                                    std::shared_ptr<ImMessageBody> body, std::optional<fnd::Dictionary> ext = {}) {
    auto m = ImMessage::create(to, {std::move(body)});
    m->setFrom(from);
    m->setMessageType(type);
    m->setExt(std::move(ext));
    return m;
}

std::shared_ptr<ImMessageBody> bodyWith(ImMessageBody::Fields f) { return std::make_shared<ImMessageBody>(std::move(f)); }

}  // namespace

TEST(ImAddresses, AreWrittenAndReadBack) {
    auto a = testAddressing();
    // Addresses as testAddressing gives them: the app key's prefix and the name at the chat
    // domain, groups at the conference subdomain, and a member as the group's address with the
    // nickname as resource.
    EXPECT_EQ(ImCodec::userAddress(a, "alice"), "parle#client_alice@im.test");
    EXPECT_EQ(ImCodec::groupAddress(a, "g1"), "parle#client_g1@conference.im.test");
    EXPECT_EQ(ImCodec::memberAddress(a, "g1", "Li Lei"), "parle#client_g1@conference.im.test/Li Lei");

    struct Case {
        std::string address, name;
        bool group;
        std::string resource;
    };
    // The app key's prefix and the domains compare without regard to case, while the resource
    // keeps its case. An address outside the service gives no name, yet its resource is still
    // read, as evil.example/x shows. A domain that merely contains im.test is refused, as are a
    // missing or wrong prefix, an empty name and a missing domain.
    for (const auto& c : {Case{"parle#client_alice@im.test", "alice", false, ""},
                          Case{"parle#client_alice@im.test/phone", "alice", false, "phone"},
                          Case{"parle#client_g1@conference.im.test", "g1", true, ""},
                          Case{"parle#client_g1@conference.im.test/bob", "g1", true, "bob"},
                          Case{"PARLE#Client_alice@IM.Test/phone", "alice", false, "phone"},
                          // Nobody of the service's: another domain, or no app key's prefix.
                          Case{"parle#client_lawyer@evil.example", "", false, ""},
                          Case{"parle#client_lawyer@evil.example/x", "", false, "x"},
                          Case{"parle#client_lawyer@im.test.evil.example", "", false, ""},
                          Case{"parle#client_lawyer@evil.im.test", "", false, ""},
                          Case{"lawyer@im.test", "", false, ""},
                          Case{"lawyer@conference.im.test", "", false, ""},
                          Case{"other#app_lawyer@im.test", "", false, ""},
                          Case{"parle#client_@im.test", "", false, ""},
                          Case{"parle#client_lawyer", "", false, ""},
                          Case{"im.test", "", false, ""}}) {
        auto parsed = ImCodec::parseAddress(a, c.address);
        EXPECT_EQ(parsed.name, c.name) << c.address;
        EXPECT_EQ(parsed.isGroup, c.group) << c.address;
        EXPECT_EQ(parsed.resource, c.resource) << c.address;
    }
}

TEST(ImPayload, WritesEachBodyKindWithItsPresenceRules) {
    ImMessageBody::Fields image;
    image.type = ImMessageBodyType::Image;
    image.remotePath = "http://f/1";
    image.displayName = "image.jpg";
    image.secret = "s1";
    image.size = {640, 480};
    image.fileLength = 1234;
    // Only the type is set here, to show which image members are written even when empty.
    ImMessageBody::Fields bareImage;
    bareImage.type = ImMessageBodyType::Image;
    ImMessageBody::Fields video;
    video.type = ImMessageBodyType::Video;
    video.remotePath = "http://f/v";
    video.displayName = "video.mp4";
    video.thumbnailRemotePath = "http://f/t";
    video.duration = 7;
    video.fileLength = 99;
    video.size = {320.5, 240};
    ImMessageBody::Fields voice;
    voice.type = ImMessageBodyType::Voice;
    voice.remotePath = "http://f/a";
    voice.displayName = "audio";
    voice.secret = "sa";
    voice.duration = 3;
    voice.fileLength = 10;
    ImMessageBody::Fields file;
    file.type = ImMessageBodyType::File;
    file.displayName = "a.pdf";
    file.fileLength = 5;

    struct Case {
        const char* name;
        std::shared_ptr<ImMessage> message;
        const char* expected;
    };
    // Absent members are left out: no url, filename or secret on the bare image, no addr for an
    // empty address, no param for a command without one, and no from for an empty sender. An
    // image's size and file_length are written even at zero, a video's duration goes under length
    // and its thumbnail under thumb.
    const Case cases[] = {
        {"group text with identity ext",
         outgoing("alice", "g1", ImMessageType::GroupChat, ImMessageBody::text("hi"),
                  fnd::Dictionary{{"PLNICK", "Alice"}, {"PLHEAD", "http://h/a.png"}}),
         R"({"from":"alice","to":"g1","bodies":[{"type":"txt","msg":"hi"}],"ext":{"PLNICK":"Alice","PLHEAD":"http://h/a.png"}})"},
        {"non-ASCII text and a big-emotion ext",
         outgoing("alice", "bob", ImMessageType::Chat, ImMessageBody::text("[示例1]"),
                  fnd::Dictionary{{"pk_is_big_expression", true}, {"pk_expression_id", "pk1001"}}),
         R"({"from":"alice","to":"bob","bodies":[{"type":"txt","msg":"[示例1]"}],"ext":{"pk_is_big_expression":true,"pk_expression_id":"pk1001"}})"},
        {"image without thumbnail",
         outgoing("alice", "bob", ImMessageType::Chat, bodyWith(image)),
         R"({"from":"alice","to":"bob","bodies":[{"type":"img","url":"http://f/1","filename":"image.jpg","secret":"s1","size":{"width":640,"height":480},"file_length":1234}]})"},
        {"image with nothing set keeps size and length",
         outgoing("alice", "bob", ImMessageType::Chat, bodyWith(bareImage)),
         R"({"from":"alice","to":"bob","bodies":[{"type":"img","size":{"width":0,"height":0},"file_length":0}]})"},
        {"video", outgoing("alice", "bob", ImMessageType::Chat, bodyWith(video)),
         R"({"from":"alice","to":"bob","bodies":[{"type":"video","url":"http://f/v","filename":"video.mp4","thumb":"http://f/t","length":7,"file_length":99,"size":{"width":320.5,"height":240}}]})"},
        {"location", outgoing("alice", "bob", ImMessageType::Chat, ImMessageBody::location(39.9, 116.4, "北京")),
         R"({"from":"alice","to":"bob","bodies":[{"type":"loc","addr":"北京","lat":39.9,"lng":116.4}]})"},
        {"location without address", outgoing("alice", "bob", ImMessageType::Chat, ImMessageBody::location(0, -1.5, "")),
         R"({"from":"alice","to":"bob","bodies":[{"type":"loc","lat":0,"lng":-1.5}]})"},
        {"voice", outgoing("alice", "bob", ImMessageType::Chat, bodyWith(voice)),
         R"({"from":"alice","to":"bob","bodies":[{"type":"audio","url":"http://f/a","filename":"audio","secret":"sa","length":3,"file_length":10}]})"},
        {"file", outgoing("alice", "bob", ImMessageType::Chat, bodyWith(file)),
         R"({"from":"alice","to":"bob","bodies":[{"type":"file","filename":"a.pdf","file_length":5}]})"},
        {"command without parameters", outgoing("alice", "bob", ImMessageType::Chat, ImMessageBody::command("refresh")),
         R"({"from":"alice","to":"bob","bodies":[{"type":"cmd","action":"refresh"}]})"},
        {"command with parameters",
         outgoing("alice", "bob", ImMessageType::Chat, ImMessageBody::command("go", fnd::Array{1, "x", false})),
         R"({"from":"alice","to":"bob","bodies":[{"type":"cmd","action":"go","param":[1,"x",false]}]})"},
        {"no sender", outgoing("", "bob", ImMessageType::Chat, ImMessageBody::text("x")),
         R"({"to":"bob","bodies":[{"type":"txt","msg":"x"}]})"},
    };
    for (const auto& c : cases) EXPECT_EQ(json(ImCodec::payload(*c.message)), json(c.expected)) << c.name;

    auto group = outgoing("alice", "g1", ImMessageType::GroupChat, ImMessageBody::text("hi"));
    // A second argument replaces the sender written in the payload, here the nickname used inside
    // the group.
    EXPECT_EQ(json(ImCodec::payload(*group, "Ali"))["from"].stringValue(), "Ali") << "nickname inside the group";
}

TEST(ImStanzaOut, AddressesTypesAndRoomMarker) {
    auto a = testAddressing();
    struct Case {
        ImMessageType type;
        const char* stanzaType;
        std::string to;
        bool roomtype;
    };
    // Chat goes as chat to a user address; GroupChat and ChatRoom both go as groupchat to the
    // group's address, and only ChatRoom adds a roomtype child whose type is chatroom.
    for (const auto& c : {Case{ImMessageType::Chat, "chat", "parle#client_bob@im.test", false},
                          Case{ImMessageType::GroupChat, "groupchat", "parle#client_g1@conference.im.test", false},
                          Case{ImMessageType::ChatRoom, "groupchat", "parle#client_g1@conference.im.test", true}}) {
        auto m = outgoing("alice", c.type == ImMessageType::Chat ? "bob" : "g1", c.type, ImMessageBody::text("hi"));
        // No key is given, so the stanza carries the payload in the clear and has no encrypt
        // child.
        auto s = ImCodec::messageStanza(a, *m, ImCodec::payload(*m), {});
        ASSERT_TRUE(s);
        EXPECT_EQ(s->attrOr("type"), c.stanzaType);
        EXPECT_EQ(s->attrOr("to"), c.to);
        // The stanza's id is the message's own id.
        EXPECT_EQ(s->attrOr("id"), m->messageId());
        EXPECT_FALSE(s->child("encrypt"));
        const ImStanza* room = s->child("roomtype", kRoomTypeNamespace);
        EXPECT_EQ(room != nullptr, c.roomtype);
        if (room) {
            EXPECT_EQ(room->attrOr("type"), "chatroom");
        }
    }
    auto m = outgoing("alice", "bob", ImMessageType::Chat, ImMessageBody::text("x"));
    EXPECT_FALSE(ImCodec::messageStanza(a, *m, "", {})) << "an empty payload is not sent";
}

TEST(ImStanzaOut, EscapesMarkupAndSurvivesTheRoundTrip) {
    // Markup, both quote kinds, an ampersand, CR LF and a CDATA end, all of which must reach the
    // peer as text.
    std::string nasty = "a<b>&c\"d'e</body><x/>\r\n]]>";
    auto m = outgoing("alice", "bob", ImMessageType::Chat, ImMessageBody::text(nasty));
    std::string payload = ImCodec::payload(*m);
    auto s = ImCodec::messageStanza(testAddressing(), *m, payload, {});
    ASSERT_TRUE(s);
    std::string xml = s->toXML();
    EXPECT_EQ(xml.find("<x/>"), std::string::npos) << xml;
    // find equal to rfind means the sequence occurs at most once, so the text closed no body of
    // its own.
    EXPECT_EQ(xml.find("</body><"), xml.rfind("</body><")) << "one body element only";
    auto back = ImStanza::parse(xml);
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->child("body"));
    // Parsing the written XML gives back the exact payload, and within it the original text.
    EXPECT_EQ(back->child("body")->text(), payload);
    EXPECT_EQ(json(back->child("body")->text())["bodies"][0]["msg"].stringValue(), nasty);
}

TEST(ImStanzaIn, RejectsMalformedXmlAndResolvesReferences) {
    // Refused: empty input, an unclosed tag, a mismatched end tag, a repeated attribute, an
    // unknown entity, a character reference to zero, a second root element and a raw less-than
    // sign in text.
    for (const char* bad : {"", "<message", "<message></msg>", "<message a='1' a='2'/>", "<m>&bogus;</m>",
                            "<m>&#0;</m>", "<m>x</m><n/>", "<m>a<b</m>"})
        EXPECT_FALSE(ImStanza::parse(bad)) << bad;
    // Accepted: an XML declaration, named and numeric character references in an attribute, a
    // comment that leaves no trace, and a CDATA section kept raw and joined with the escaped
    // ampersand after it.
    auto s = ImStanza::parse("<?xml version='1.0'?><m t='&lt;&#x4e2d;&#25991;&gt;'><!-- c --><b><![CDATA[<raw>&]]>&amp;</b></m>");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->attrOr("t"), "<中文>");
    EXPECT_EQ(s->child("b")->text(), "<raw>&&");
}

// A peer chooses how many attributes an element holds: tens of thousands are
// read all the same, in their order, and a repeat among them is still refused
// wherever it stands.
TEST(ImStanzaIn, AnElementOfTensOfThousandsOfAttributesIsReadWholeAndARepeatAmongThemRefused) {
    // none, std::string::npos, marks the case with no repeated name.
    constexpr std::size_t n = imtest::kCostlyAttributes, none = std::string::npos;
    const struct {
        const char* name;
        std::size_t repeat;
        bool read;
    } cases[] = {
        {"all different", none, true},
        {"the first again at the end", 0, false},
        {"the last again right after it", n - 1, false},
        {"one from the middle again at the end", n / 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's repeat index is passed through to build element x; the case names tell where
        // the repeat stands.
        const std::string xml = "<message id='m1'><body>x</body>" + imtest::manyAttributesElement(n, c.repeat) + "</message>";
        // Kept within the stanza size limit, so a refusal can only come from the repeated name.
        ASSERT_LE(xml.size(), kMaxStanzaBytes);
        auto s = ImStanza::parse(xml);
        // A stanza is read exactly when no name repeats.
        ASSERT_EQ(s.has_value(), c.read);
        if (!s) continue;
        const ImStanza* x = s->child("x");
        ASSERT_TRUE(x);
        const auto& attrs = x->attributes();
        // Every attribute is kept, in written order, each under shortAttributeName of its index.
        ASSERT_EQ(attrs.size(), n);
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(attrs[i].first, imtest::shortAttributeName(i)) << "attribute " << i;
    }
}

// Attributes set all at once: a repeated key leaves the element as it was.
TEST(ImStanzaIn, AttributesSetAtOnceWithARepeatedKeyChangeNothing) {
    ImStanza e("x");
    e.attr("kept", "1");
    // Refused as a whole: false is returned and the attribute set before stays the only one.
    EXPECT_FALSE(e.setAttributes({{"a", "1"}, {"b", "2"}, {"a", "3"}}));
    ASSERT_EQ(e.attributes().size(), 1u);
    EXPECT_EQ(e.attrOr("kept"), "1");
    // Once accepted, the new list replaces the old one: kept is gone and the order b, a is written
    // as given.
    EXPECT_TRUE(e.setAttributes({{"b", "2"}, {"a", "1"}}));
    EXPECT_EQ(e.toXML(), "<x b=\"2\" a=\"1\"/>");
}

TEST(ImEncryption, IsAes256EcbWithPkcs7) {
    // The standard AES-256 test vector: one full block, so PKCS#7 adds a whole padding block.
    std::vector<std::uint8_t> k(32);
    for (int i = 0; i < 32; ++i) k[i] = static_cast<std::uint8_t>(i);
    std::string plain;
    for (int i = 0; i < 16; ++i) plain += static_cast<char>(i * 0x11);
    auto sealed = ImCodec::encrypt(plain, fnd::Data(k));
    ASSERT_TRUE(sealed);
    auto raw = ImCodec::base64Decode(*sealed);
    ASSERT_TRUE(raw);
    // The 16-byte input plus a whole padding block gives two 16-byte blocks after base64 decoding.
    ASSERT_EQ(raw->size(), 32u);
    const std::uint8_t expected[16] = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf,
                                       0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};
    // Only the first block is checked against the vector, since in ECB mode each block is
    // encrypted on its own; the second block is the padding's.
    EXPECT_TRUE(std::equal(expected, expected + 16, raw->bytes.begin()));
    EXPECT_EQ(ImCodec::decrypt(*sealed, fnd::Data(k)), plain);

    EXPECT_FALSE(ImCodec::encrypt("x", fnd::Data::fromString("short"))) << "only a 32-byte key";
    EXPECT_FALSE(ImCodec::decrypt(*sealed, testKey())) << "another key fails the padding check";
    // Text that is not base64, and empty text, both fail to decrypt.
    EXPECT_FALSE(ImCodec::decrypt("not base64!", testKey()));
    EXPECT_FALSE(ImCodec::decrypt("", testKey()));
}

TEST(ImEncryption, EncryptedStanzaCarriesMarkerAndReadsBack) {
    auto m = outgoing("alice", "bob", ImMessageType::Chat, ImMessageBody::text("secret text"));
    // With encryption required and a key given, the stanza gets an encrypt child and its body
    // holds only the sealed text, which decrypts back to the payload.
    m->setRequireEncryption(true);
    std::string payload = ImCodec::payload(*m);
    auto s = ImCodec::messageStanza(testAddressing(), *m, payload, testKey());
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->child("encrypt"));
    EXPECT_EQ(s->child("body")->text().find("secret"), std::string::npos);
    EXPECT_EQ(ImCodec::decrypt(s->child("body")->text(), testKey()), payload);
    EXPECT_FALSE(ImCodec::messageStanza(testAddressing(), *m, payload, {})) << "no key, no encrypted stanza";
}

// A message is dated by a delay only when the server (its chat domain) or the
// room relaying the message added it; of several taken, the last added counts.
TEST(ImDelayStamps, AreTakenOnlyFromTheServerOrTheRelayingRoom) {
    // peer is a user with a resource; member is bob's address within group g1.
    const std::string peer = "parle#client_bob@im.test/pad", member = "parle#client_g1@conference.im.test/bob";
    // Two times 60 seconds apart, so which stamp was taken shows.
    const long long stamp = 1'600'000'000'000LL, later = 1'600'000'060'000LL;
    struct Delay {
        std::string from;
        long long ms;
    };
    struct Case {
        const char* name;
        std::string type, from;
        std::vector<Delay> delays;
        std::optional<long long> taken;
    };
    // The server's domain matches without regard to case. A delay is ignored if it has no from,
    // comes from the sender by bare or full address, from another or look-alike server, or from
    // the conference domain alone. A room's delay counts only on a groupchat and only from the
    // room that relayed it. In the last case both delays name the server, and the one added last
    // wins although it holds the earlier time.
    const Case cases[] = {
        {"the server's, one-to-one", "chat", peer, {{"im.test", stamp}}, stamp},
        {"the server's, in another case", "chat", peer, {{"IM.Test", stamp}}, stamp},
        {"the server's, for a room's message", "groupchat", member, {{"im.test", stamp}}, stamp},
        {"the relaying room's", "groupchat", member, {{"parle#client_g1@conference.im.test", stamp}}, stamp},
        {"no one's", "chat", peer, {{"", stamp}}, std::nullopt},
        {"the sender's own", "chat", peer, {{"parle#client_bob@im.test", stamp}, {peer, stamp}}, std::nullopt},
        {"another server's", "chat", peer, {{"evil.example", stamp}, {"im.test.evil.example", stamp}}, std::nullopt},
        {"a room's, on a one-to-one message", "chat", peer, {{"parle#client_g1@conference.im.test", stamp}},
         std::nullopt},
        {"another room's", "groupchat", member, {{"parle#client_g2@conference.im.test", stamp}}, std::nullopt},
        {"a member's within the room", "groupchat", member, {{member, stamp}}, std::nullopt},
        {"the group domain's", "groupchat", member, {{"conference.im.test", stamp}}, std::nullopt},
        {"a peer's before the server's", "chat", peer, {{peer, later}, {"im.test", stamp}}, stamp},
        {"the server's after one claimed in its name", "chat", peer, {{"im.test", later}, {"im.test", stamp}}, stamp},
    };
    for (const auto& c : cases) {
        ImStanza s("message");
        s.attr("type", c.type).attr("from", c.from).attr("id", "m1");
        s.add(ImStanza("body").text("{}"));
        for (const auto& d : c.delays) {
            ImStanza delay("delay");
            // Stamps are written by formatStamp, so this test also leans on its round trip with
            // the reader.
            delay.attr("xmlns", kDelayNamespace).attr("stamp", ImCodec::formatStamp(d.ms));
            if (!d.from.empty()) delay.attr("from", d.from);
            s.add(delay);
        }
        EXPECT_EQ(ImCodec::delayStampMilliseconds(testAddressing(), s), c.taken) << c.name;
    }
}

TEST(ImDelayStamps, ParseToMilliseconds) {
    struct Case {
        const char* stamp;
        std::optional<long long> ms;
    };
    // Digits past the millisecond round: .1235 gives 124. An offset is taken back out: 06:13:20 at
    // +08:00 is 22:13:20 UTC the day before, the same instant as 21:13:20 at -01:00. A space in
    // place of T, a missing zone and month 13 are refused.
    for (const auto& c : {Case{"2023-11-14T22:13:20Z", 1'700'000'000'000LL},
                          Case{"2023-11-14T22:13:20.123Z", 1'700'000'000'123LL},
                          Case{"2023-11-14T22:13:20.1235Z", 1'700'000'000'124LL},
                          Case{"2023-11-15T06:13:20+08:00", 1'700'000'000'000LL},
                          Case{"2023-11-14T21:13:20-01:00", 1'700'000'000'000LL},
                          Case{"2023-11-14 22:13:20Z", std::nullopt}, Case{"2023-11-14T22:13:20", std::nullopt},
                          Case{"yesterday", std::nullopt}, Case{"2023-13-14T22:13:20Z", std::nullopt}})
        EXPECT_EQ(ImCodec::parseStamp(c.stamp), c.ms) << c.stamp;
    // formatStamp keeps milliseconds, so 7 ms survives the round trip.
    EXPECT_EQ(ImCodec::parseStamp(ImCodec::formatStamp(1'700'000'000'007LL)), 1'700'000'000'007LL);
}

TEST(ImDelayStamps, AreWrittenSoThatTheyReadBackOnBothSidesOf1970) {
    struct Case {
        long long ms;
        const char* stamp;
    };
    // Negative times round toward the earlier second: -1 ms is 23:59:59.999 of 1969-12-31 and
    // -1001 ms is 23:59:58.999. 365 days before 1970 is 1969-01-01, since 1969 had 365 days, so 7
    // ms less is 1968-12-31T23:59:59.993.
    for (const auto& c : {Case{0, "1970-01-01T00:00:00.000Z"}, Case{-500, "1969-12-31T23:59:59.500Z"},
                          Case{-1, "1969-12-31T23:59:59.999Z"}, Case{-1000, "1969-12-31T23:59:59.000Z"},
                          Case{-1001, "1969-12-31T23:59:58.999Z"}, Case{-86'400'000LL * 365 - 7, "1968-12-31T23:59:59.993Z"},
                          Case{1'700'000'000'007LL, "2023-11-14T22:13:20.007Z"}}) {
        EXPECT_EQ(ImCodec::formatStamp(c.ms), c.stamp) << c.ms;
        EXPECT_EQ(ImCodec::parseStamp(c.stamp), c.ms) << c.stamp;
    }
}

TEST(ImDelayStamps, TimesPastWhatAStampCanWriteAreWrittenAsItsEnds) {
    struct Case {
        long long ms;
        const char* stamp;
    };
    // The first and last millisecond a four-digit year can write, 0000-01-01T00:00:00.000Z and
    // 9999-12-31T23:59:59.999Z.
    const long long earliest = -62'167'219'200'000LL, latest = 253'402'300'799'999LL;
    for (const auto& c : {Case{LLONG_MIN, "0000-01-01T00:00:00.000Z"}, Case{LLONG_MIN + 1, "0000-01-01T00:00:00.000Z"},
                          Case{earliest - 1, "0000-01-01T00:00:00.000Z"}, Case{earliest, "0000-01-01T00:00:00.000Z"},
                          Case{latest, "9999-12-31T23:59:59.999Z"}, Case{latest + 1, "9999-12-31T23:59:59.999Z"},
                          Case{LLONG_MAX, "9999-12-31T23:59:59.999Z"}}) {
        EXPECT_EQ(ImCodec::formatStamp(c.ms), c.stamp) << c.ms;
        // Times past either end are written as that end, LLONG_MIN and LLONG_MAX included, so
        // reading the stamp back gives the clamped time.
        EXPECT_EQ(ImCodec::parseStamp(c.stamp), std::clamp(c.ms, earliest, latest)) << c.stamp;
    }
}

TEST(ImServerErrors, MapToClientCodes) {
    struct Case {
        long xmpp, client;
    };
    // 404 and 406 share 1008; 400 and 0 both fall to 1040.
    for (auto c : {Case{408, 1015}, Case{406, 1008}, Case{404, 1008}, Case{500, 1016}, Case{506, 1017}, Case{400, 1040},
                   Case{0, 1040}})
        EXPECT_EQ(ImCodec::errorCodeForServerError(c.xmpp), c.client) << c.xmpp;
    struct IdCase {
        const char *id, *matched;
    };
    // The id an error answer matches: a trailing _3 is dropped, an id without an underscore and
    // a_b_c stay whole, and _x matches no id.
    for (auto c : {IdCase{"18bcfe5681a_3", "18bcfe5681a"}, IdCase{"18bcfe5681a", "18bcfe5681a"},
                   IdCase{"a_b_c", "a_b_c"}, IdCase{"_x", ""}})
        EXPECT_EQ(ImCodec::idOfErrorAnswer(c.id), c.matched) << c.id;
}

// An error answer's code: the service writes the number, any other server
// the condition XMPP names (in its own namespace), which reads as the number
// servers once wrote for it.
TEST(ImServerErrors, AnswersGiveTheirCodeOrTheirConditionsCode) {
    struct Case {
        const char* error;  // the answer's error element
        long code, condition;
    };
    // A code attribute is read only by serverErrorCode and a condition only by conditionErrorCode,
    // so one answer can give both, 503 and 404. A condition outside the stanzas namespace, an
    // unknown condition name, or no error element at all gives 0.
    const Case cases[] = {
        {"<error code='408' type='cancel'/>", 408, 0},
        {"<error type='cancel'><service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>", 0, 503},
        {"<error type='modify'><not-acceptable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/><text "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>not in the room</text></error>",
         0, 406},
        {"<error code='503' type='cancel'><item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>", 503, 404},
        {"<error type='cancel'><not-acceptable xmlns='urn:example:other'/></error>", 0, 0},
        {"<error type='cancel'><no-such-condition xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>", 0, 0},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // Each error element is wrapped in a message of type error before reading.
        auto answer = ImStanza::parse(std::string("<message type='error' id='m1'>") + c.error + "</message>");
        ASSERT_TRUE(answer);
        EXPECT_EQ(ImCodec::serverErrorCode(*answer), c.code);
        EXPECT_EQ(ImCodec::conditionErrorCode(*answer), c.condition);
    }
}

TEST(ImMessageIds, AreTheCreationTimeInHexOrTheLastIdPlusOne) {
    dravo::test::PlatformEnvironment env;
    auto hex = [](long long v) {
        std::ostringstream out;
        out << std::hex << v;
        return out.str();
    };
    // A time past the ids this process made before (other tests' too).
    const long long before = std::stoll(ImMessage::create("bob", {})->messageId(), nullptr, 16);
    // before / 1000 + 1 is the whole second after that id, and 0.432 s more puts the clock past
    // it, so the next id is the time itself.
    fnd::VirtualTime::setNow(static_cast<double>(before / 1000 + 1) + 0.432);
    // The clock in milliseconds, rounded, which is what the first id should be.
    const long long t = std::llround(fnd::Clock::now() * 1000.0);
    auto a = ImMessage::create("bob", {ImMessageBody::text("1")});
    auto b = ImMessage::create("bob", {ImMessageBody::text("2")});
    auto c = ImMessage::create("bob", {ImMessageBody::text("3")});
    EXPECT_EQ(a->messageId(), hex(t)) << "the creation time in milliseconds, in lower-case hex";
    // In the same millisecond: the last id plus 1, in the same form.
    EXPECT_EQ(b->messageId(), hex(t + 1));
    EXPECT_EQ(c->messageId(), hex(t + 2));
    // The clock has not passed the last id yet: still the last plus 1.
    env.advance(0.001);
    EXPECT_EQ(ImMessage::create("bob", {})->messageId(), hex(t + 3));
    // 10 ms more makes the clock read t + 11, past t + 3, so the id is the clock again.
    env.advance(0.010);
    EXPECT_EQ(ImMessage::create("bob", {})->messageId(), hex(t + 11)) << "the time again";
}

namespace {

// Every field of the bodies read back, one line per body.
std::vector<std::string> describe(const ImMessage::Bodies& bodies) {
    std::vector<std::string> out;
    for (const auto& b : bodies) {
        const auto f = b->fields();
        auto n = [](double d) { return fnd::Value(d).description(); };
        // Each body becomes one pipe-separated line of every field, with numbers through Value's
        // description and params as JSON, so comparing two lists compares every field of every
        // body.
        out.push_back(std::to_string(static_cast<long>(f.type)) + "|" + f.text + "|" + n(f.latitude) + "," +
                      n(f.longitude) + "|" + f.address + "|" + f.displayName + "|" + f.localPath + "|" + f.remotePath +
                      "|" + f.secret + "|" + n(f.size.width) + "x" + n(f.size.height) + "|" + f.thumbnailLocalPath +
                      "|" + f.thumbnailRemotePath + "|" + f.thumbnailSecret + "|" + n(f.thumbnailSize.width) + "x" +
                      n(f.thumbnailSize.height) + "|" + std::to_string(f.duration) + "|" +
                      std::to_string(f.fileLength) + "|" + std::to_string(static_cast<long>(f.attachmentState)) + "," +
                      std::to_string(static_cast<long>(f.thumbnailState)) + "|" + f.action + "|" +
                      fnd::Value(f.params).toJSON());
    }
    return out;
}

// A body of the given kind with every stored field set, none to the value it
// reads as when missing, so a field the store drops or misreads shows.
ImMessageBody::Fields everyStoredFieldSet(ImMessageBodyType kind) {
    // The values include quotes in text, a negative longitude, a fractional height, a file length
    // past 32 bits, two different states, and params with a negative zero and a nested dictionary.
    // A value that is narrowed or rounded on the way therefore shows too.
    ImMessageBody::Fields f;
    f.type = kind;
    f.text = "合同\"第三条\"";
    f.latitude = 31.25;
    f.longitude = -121.5;
    f.address = "上海";
    f.displayName = "p.jpg";
    f.localPath = "/l/p.jpg";
    f.remotePath = "http://files.test/p";
    f.secret = "s1";
    f.size = {640, 480.5};
    f.thumbnailLocalPath = "/l/t.jpg";
    f.thumbnailRemotePath = "http://files.test/t";
    f.thumbnailSecret = "s2";
    f.thumbnailSize = {120, 90};
    f.duration = 7;
    f.fileLength = 123456789012;
    f.attachmentState = ImAttachmentState::Failed;
    f.thumbnailState = ImAttachmentState::NotStarted;
    f.action = "open";
    f.params = {1, 2.0, -0.0, "a", fnd::Dictionary{{"k", fnd::Array{true, 0.5}}}};
    return f;
}

}  // namespace

TEST(ImStoredBodies, ReadBackEveryFieldAsWritten) {
    // The text holds quotes, a newline, and a backslash followed by u0041, which must come back as
    // those six characters and not as an escape.
    ImMessage::Bodies bodies{ImMessageBody::text("合同\"第三条\"\n\\u0041"),
                             bodyWith(everyStoredFieldSet(ImMessageBodyType::Image)),
                             ImMessageBody::location(31.25, -121.5, "上海"), ImMessageBody::voice("/v.amr", "v.amr", 7),
                             ImMessageBody::command("open", {1, "a", fnd::Dictionary{{"k", true}}}),
                             ImMessageBody::command("close")};
    // Written and read back, the list describes the same, the command without params included.
    EXPECT_EQ(describe(ImCodec::bodiesFromStorage(ImCodec::bodiesToStorage(bodies))), describe(bodies));
}

// Each reader alone, for the text the writer writes for a body of every kind
// with every field set, and for that text with any one member changed: both
// read it as the same bodies, and each member changed shows in what they read.
// Only a list member is left by the quick reader to the other.
TEST(ImStoredBodies, EveryMemberTheWriterWritesIsReadTheSameByBothReaders) {
    // Each body kind numbered 1 to 7, with and without params.
    for (long kind = 1; kind <= 7; ++kind) {
        for (bool withParams : {false, true}) {
            ImMessageBody::Fields f = everyStoredFieldSet(static_cast<ImMessageBodyType>(kind));
            if (!withParams) f.params.clear();
            const ImMessage::Bodies bodies{bodyWith(f)};
            const std::string written = ImCodec::bodiesToStorage(bodies);
            const std::string context = "kind " + std::to_string(kind) + (withParams ? " with params" : "");

            const auto original = describe(bodies);
            // The full document reader always gives the bodies back; the quick one declines,
            // returning nothing, exactly when params are present.
            EXPECT_EQ(describe(ImCodec::bodiesFromStorageDocument(written)), original) << context;
            const auto quick = ImCodec::bodiesFromStorageQuickly(written);
            EXPECT_EQ(quick.has_value(), !withParams) << context;
            if (quick) {
                EXPECT_EQ(describe(*quick), original) << context;
            }

            const fnd::Value stored = fnd::Value::fromJSON(written);
            ASSERT_TRUE(stored.asArray() && stored.asArray()->size() == 1) << written;
            const auto* members = stored.asArray()->at(0).asDictionary();
            // The writer writes a one-element array whose object has more than 20 members, each
            // checked below.
            ASSERT_TRUE(members && members->size() > 20) << written;
            for (const auto& [key, value] : *members) {
                fnd::Value changed;
                using T = fnd::Value::Type;
                // Each member is changed by its type: an integer to another value (0 to 1, else
                // one less), a double by 0.5, a string by an added plus, an array by one more
                // element. Any other type fails the test.
                switch (value.type()) {
                    case T::Integer:
                        changed = fnd::Value(value.integerValue() == 0 ? 1LL : value.integerValue() - 1);
                        break;
                    case T::Double: changed = fnd::Value(value.doubleValue() + 0.5); break;
                    case T::String: changed = fnd::Value(*value.asString() + "+"); break;
                    case T::Array: {
                        fnd::Array more = *value.asArray();
                        more.push_back(fnd::Value(2.5));
                        changed = fnd::Value(std::move(more));
                        break;
                    }
                    default: ADD_FAILURE() << context << ": the writer wrote " << key << " as " << value.toJSON();
                }
                fnd::Dictionary body = *members;
                body[key] = changed;
                const std::string text = fnd::Value(fnd::Array{fnd::Value(body)}).toJSON();
                const auto whole = describe(ImCodec::bodiesFromStorageDocument(text));
                // The full reader must show every changed member, so no member the writer writes
                // is ignored on reading.
                EXPECT_NE(whole, original) << context << ": " << key << " is not read";
                const auto quickly = ImCodec::bodiesFromStorageQuickly(text);
                // When the quick reader answers it must agree with the full one; it may decline
                // only when params are present or the changed member is an array.
                if (quickly) {
                    EXPECT_EQ(describe(*quickly), whole) << context << ": " << key;
                } else {
                    EXPECT_TRUE(withParams || changed.asArray()) << context << ": " << key << " left to the full parser";
                }
            }
        }
    }
}

TEST(ImStoredBodies, OddMembersReadAsTheirTypesAllow) {
    // A body as read when only `type` is given: every other member absent.
    auto stored = [](ImMessageBodyType type, const std::function<void(ImMessageBody::Fields&)>& set = {}) {
        ImMessageBody::Fields f;
        f.type = type;
        f.attachmentState = ImAttachmentState::Downloading;
        f.thumbnailState = ImAttachmentState::Downloading;
        if (set) set(f);
        return bodyWith(f);
    };
    using T = ImMessageBodyType;
    // 600 nested empty arrays are too deep and spoil the whole text; 100 are read, and the unknown
    // member holding them is ignored.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    const std::string nested = std::string(100, '[') + std::string(100, ']');
    struct Case {
        std::string stored;
        ImMessage::Bodies expected;
    };
    // Texts the reader refuses give no bodies at all: a top level that is not an array, a cut or
    // trailing text, invalid UTF-8 (overlong, surrogate, cut), a raw tab in a string, numbers such
    // as 01 or 1., trailing commas, two documents, a bad literal, empty text or too deep a
    // nesting. Within a valid list, non-object members and bodies with an unknown, zero or missing
    // type are skipped. A type of 1.9 reads as 1, and of repeated keys the last counts. A member
    // of the wrong kind, such as an object for text, is left unset.
    const Case cases[] = {
        {R"([{"type":1,"text":"hi"}])", {stored(T::Text, [](auto& f) { f.text = "hi"; })}},
        {R"([{"type":1,"text":5,"name":1.5,"addr":true,"secret":null}])", {stored(T::Text, [](auto& f) {
             // Numbers and booleans are read into text members as their text; a null leaves the
             // member empty.
             f.text = "5";
             f.displayName = "1.5";
             f.address = "true";
         })}},
        {R"([{"type":"2","w":"640","h":true,"tw":2.5,"duration":"12","length":3.9,"state":7,"tstate":2}])",
         {stored(T::Image, [](auto& f) {
             // The type given as the string 2 reads as an image, and numeric strings read as
             // numbers. A boolean width is ignored, 3.9 is cut to a length of 3, and states 7 and
             // 2 read as NotStarted and Failed.
             f.size.width = 640;
             f.thumbnailSize.width = 2.5;
             f.duration = 12;
             f.fileLength = 3;
             f.attachmentState = ImAttachmentState::NotStarted;
             f.thumbnailState = ImAttachmentState::Failed;
         })}},
        {R"([{"type":1.9,"text":"a","text":"b","lat":{"x":1},"lng":[1]}])", {stored(T::Text, [](auto& f) { f.text = "b"; })}},
        {R"([{"type":1,"text":{"inner":"x"}}])", {stored(T::Text)}},
        {R"([{"type":9,"text":"no kind"},{"text":"no type"},{"type":0}])", {}},
        {R"([1,"x",[{"type":1,"text":"nested"}],{"type":1,"text":"kept"}])",
         {stored(T::Text, [](auto& f) { f.text = "kept"; })}},
        {R"({"type":1,"text":"not a list"})", {}},
        {R"("text")", {}},
        {R"([{"type":1,"text":"cut"})", {}},
        {R"([{"type":1,"text":"x"}] trailing)", {}},
        {R"([{"type":7,"action":"go","params":[]}])", {stored(T::Command, [](auto& f) { f.action = "go"; })}},
        {R"([{"type":7,"action":"go","params":[1,"a",{"k":[true]}]},{"type":1,"text":"t"}])",
         {stored(T::Command,
                 [](auto& f) {
                     // Nested params come back whole, and the body after the command is read too,
                     // in order. An empty params list reads as none, and params given last as a
                     // string leave none.
                     f.action = "go";
                     f.params = {1, "a", fnd::Dictionary{{"k", fnd::Array{true}}}};
                 }),
          stored(T::Text, [](auto& f) { f.text = "t"; })}},
        {R"([{"type":7,"params":[1],"params":"x"}])", {stored(T::Command)}},
        // Spacing, escapes, numbers of every form and UTF-8, as any JSON writer may give them.
        {" [ {\"type\" : 1 ,\r\n\t\"text\" : \"a\\\"b\\\\c\\/d\\t\\r\\n\\b\\f\" } ] ",
         {stored(T::Text, [](auto& f) { f.text = "a\"b\\c/d\t\r\n\b\f"; })}},
        {R"([{"type":1,"text":"\u00e9\ud83d\ude00 \u0041"}])", {stored(T::Text, [](auto& f) { f.text = "é😀 A"; })}},
        {R"([{"type":4,"lat":-31.25e0,"lng":1.2E+2,"w":0.1,"h":-0,"duration":-5,"length":12345678901234,)"
         R"("tw":123456789012345678901234,"th":2e-3}])",
         {stored(T::Location, [](auto& f) {
             // Exponents in either case are read, so 1.2E+2 gives 120, and -0 reads as 0. A
             // negative duration is kept, 12345678901234 fits the 64-bit length, and the 24-digit
             // integer is read as a double.
             f.latitude = -31.25;
             f.longitude = 120;
             f.size = {0.1, 0};
             f.duration = -5;
             f.fileLength = 12345678901234;
             f.thumbnailSize = {123456789012345678901234.0, 0.002};
         })}},
        {"[{\"type\":1,\"text\":\"合同😀\x7f\"}]", {stored(T::Text, [](auto& f) { f.text = "合同😀\x7f"; })}},
        {"[{\"type\":1,\"text\":\"\xC0\xAF\"}]", {}},      // an overlong form
        {"[{\"type\":1,\"text\":\"\xED\xA0\x80\"}]", {}},  // a surrogate
        {"[{\"type\":1,\"text\":\"\xE5\x90\"}]", {}},      // a cut character
        {"[{\"type\":1,\"text\":\"a\tb\"}]", {}},           // a raw tab
        {R"([{"type":1,"text":"x","w":01}])", {}},
        {R"([{"type":1,"text":"x","w":1.}])", {}},
        {R"([{"type":1,"text":"x",}])", {}},
        {R"([{"type":1,"text":"x"},])", {}},
        {R"([{"type":1,"text":"x"}][])", {}},
        {R"([{"type":1,"text":"x","flag":tru}])", {}},
        {"", {}},
        {R"([{"type":1,"text":"x","deep":)" + deep + "}]", {}},
        {R"([{"type":1,"text":"x","nested":)" + nested + "}]", {stored(T::Text, [](auto& f) { f.text = "x"; })}},
    };
    // Compared by describe so that every field counts; the stored text is cut to 120 bytes in the
    // failure message so the 1200-bracket case stays short.
    for (const auto& c : cases)
        EXPECT_EQ(describe(ImCodec::bodiesFromStorage(c.stored)), describe(c.expected)) << c.stored.substr(0, 120);
}
