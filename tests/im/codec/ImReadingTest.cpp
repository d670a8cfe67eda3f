// The reading rules for received payloads, one case per rule.
#include <gtest/gtest.h>

#include <functional>

#include "im/ImCodec.h"
#include "foundation/ValueDepth.h"
#include "im/support/ImTestSupport.h"

using namespace im;
using imtest::testAddressing;
using imtest::testKey;

namespace {

const std::string kAlice = "parle#client_alice@im.test/phone";
const std::string kBobAddr = "parle#client_bob@im.test/pad";
const std::string kGroupBob = "parle#client_g1@conference.im.test/bob";
const std::string kGroupBare = "parle#client_g1@conference.im.test";

// Builds a message stanza with the fixed id "m1" and the payload as its body text. When encrypt is
// set, the body holds the payload encrypted with testKey() and an empty encrypt element marks it.
// When chatroom is set, a roomtype element of type "chatroom" is added.
ImStanza stanza(const std::string& type, const std::string& from, const std::string& payload, bool encrypt = false,
                bool chatroom = false) {
    ImStanza s("message");
    s.attr("type", type).attr("from", from).attr("id", "m1");
    s.add(ImStanza("body").text(encrypt ? *ImCodec::encrypt(payload, testKey()) : payload));
    if (encrypt) s.add(ImStanza("encrypt"));
    if (chatroom) s.add(ImStanza("roomtype").attr("xmlns", kRoomTypeNamespace).attr("type", "chatroom"));
    return s;
}

// Reads as the account "carol" with the test addressing and key. The 1000 becomes the message's
// timestamp, as the first field case checks.
std::shared_ptr<ImMessage> read(const ImStanza& s) {
    ImCodec::ReadContext c{testAddressing(), "carol", testKey()};
    // Through the XML text, as it arrives.
    auto parsed = ImStanza::parse(s.toXML());
    // A stanza that fails to parse is recorded as a failure and yields null. This means no drop
    // case can pass on a stanza that never reached the codec.
    EXPECT_TRUE(parsed);
    return parsed ? ImCodec::readMessage(*parsed, c, 1000) : nullptr;
}

// Returns the fields of the first body. If there is no message or no body, it records a failure
// and returns default fields, so the checks that follow never index an empty list.
ImMessageBody::Fields body0(const std::shared_ptr<ImMessage>& m) {
    EXPECT_TRUE(m && !m->bodies().empty());
    return m && !m->bodies().empty() ? m->bodies()[0]->fields() : ImMessageBody::Fields{};
}

// A bodies member holding one text body "hi", without enclosing braces. Callers splice it after
// from and to and then close the object.
const char* kText = R"("bodies":[{"type":"txt","msg":"hi"}])";

}  // namespace

// Every case must read as null: payloads that are not JSON objects, null or missing names, names
// that disagree with the stanza's sender or relaying room, addresses from another domain or
// without the prefix, and a body that cannot be decrypted.
TEST(ImReading, DropsWhatIsNotAMessage) {
    struct Case {
        const char* name;
        ImStanza s;
    };
    const Case cases[] = {
        {"not JSON", stanza("chat", kAlice, "hello")},
        {"array", stanza("chat", kAlice, R"([{"from":"alice"}])")},
        {"string", stanza("chat", kAlice, R"("alice")")},
        {"from null", stanza("chat", kAlice, std::string(R"({"from":null,"to":"carol",)") + kText + "}")},
        {"to null", stanza("chat", kAlice, std::string(R"({"from":"alice","to":null,)") + kText + "}")},
        {"group from null", stanza("groupchat", kGroupBob, std::string(R"({"from":null,"to":"g1",)") + kText + "}")},
        {"one-to-one from another account than the stanza's sender",
         stanza("chat", kAlice, std::string(R"({"from":"bob","to":"carol",)") + kText + "}")},
        {"one-to-one without from", stanza("chat", kAlice, std::string(R"({"to":"carol",)") + kText + "}")},
        {"group payload naming another room than the one relaying it",
         stanza("groupchat", kGroupBob, std::string(R"({"from":"bob","to":"g2",)") + kText + "}")},
        {"chatroom payload naming another room than the one relaying it",
         stanza("groupchat", kGroupBob, std::string(R"({"from":"bob","to":"r9",)") + kText + "}", false, true)},
        {"one-to-one from another server's account of the same name",
         stanza("chat", "parle#client_alice@evil.example/x", std::string(R"({"from":"alice","to":"carol",)") + kText + "}")},
        {"one-to-one from an account without the app key's prefix",
         stanza("chat", "alice@im.test/x", std::string(R"({"from":"alice","to":"carol",)") + kText + "}")},
        {"one-to-one from the service's domain, which names nobody",
         stanza("chat", "im.test", std::string(R"({"to":"carol",)") + kText + "}")},
        {"group message from another server's room of the same name",
         stanza("groupchat", "parle#client_g1@conference.evil.example/bob", std::string(R"({"from":"bob","to":"g1",)") + kText + "}")},
        {"group message from a room without the app key's prefix",
         stanza("groupchat", "g1@conference.im.test/bob", std::string(R"({"from":"bob","to":"g1",)") + kText + "}")},
        {"group message from a user rather than a room",
         stanza("groupchat", kAlice, std::string(R"({"from":"alice","to":"g1",)") + kText + "}")},
        {"encrypted with garbage", [] {
             // The body is the plain text "x" but carries the encrypt marker, so decryption must
             // fail and the message is dropped.
             auto s = stanza("chat", kAlice, "x");
             s.add(ImStanza("encrypt"));
             return s;
         }()},
    };
    // The case name goes into the failure message, since the cases share one loop.
    for (const auto& c : cases) EXPECT_FALSE(read(c.s)) << c.name;
}

TEST(ImReading, ReadsFieldsByRule) {
    struct Case {
        const char* name;
        ImStanza s;
        // Runs only after the loop has asserted that the message is non-null, so it may
        // dereference m freely.
        std::function<void(const std::shared_ptr<ImMessage>&)> check;
    };
    // Room names compare without regard to letter case: "G1" matches the relaying room g1 and is
    // kept as the payload wrote it. A bare room address has no nickname, so the payload's from
    // ("bob_user") becomes the sender name.
    const Case cases[] = {
        {"one-to-one with white space around names",
         stanza("chat", kAlice, std::string(R"({"from":" alice ","to":"carol\n",)") + kText + "}"),
         [](auto m) {
             // Names are trimmed of surrounding white space: " alice " reads as alice, and
             // "carol\n" reads as carol.
             EXPECT_EQ(m->from(), "alice");
             EXPECT_EQ(m->to(), "carol");
             // In an incoming one-to-one message, the conversation is keyed by the sender.
             EXPECT_EQ(m->conversationChatter(), "alice");
             EXPECT_EQ(m->messageType(), ImMessageType::Chat);
             EXPECT_EQ(m->messageId(), "m1");
             EXPECT_EQ(m->timestamp(), 1000);
             // A received message starts as delivered and unread.
             EXPECT_EQ(m->deliveryState(), ImDeliveryState::Delivered);
             EXPECT_FALSE(m->isRead());
             EXPECT_EQ(body0(m).text, "hi");
         }},
        {"own message from another device",
         stanza("chat", "parle#client_carol@im.test/pad", std::string(R"({"from":"carol","to":"alice",)") + kText + "}"),
         [](auto m) {
             // The sender is the reading account itself on another device. The conversation is
             // therefore keyed by the recipient, alice, and the message counts as already read.
             EXPECT_EQ(m->conversationChatter(), "alice");
             EXPECT_TRUE(m->isRead());
         }},
        {"group with nickname in the address",
         stanza("groupchat", kGroupBob, std::string(R"({"from":"bob_user","to":"g1",)") + kText + "}"),
         [](auto m) {
             EXPECT_EQ(m->messageType(), ImMessageType::GroupChat);
             // In a group, from becomes the room and to becomes the reading account. The sender
             // name comes from the address's nickname "bob", not from the payload's "bob_user".
             EXPECT_EQ(m->from(), "g1");
             EXPECT_EQ(m->to(), "carol");
             EXPECT_EQ(m->groupSenderName(), "bob");
             EXPECT_EQ(m->conversationChatter(), "g1");
         }},
        {"group without nickname",
         stanza("groupchat", kGroupBare, std::string(R"({"from":"bob_user","to":"g1",)") + kText + "}"),
         [](auto m) { EXPECT_EQ(m->groupSenderName(), "bob_user"); }},
        {"group payload without a room: the relaying room's",
         stanza("groupchat", kGroupBob, std::string(R"({"from":"bob",)") + kText + "}"),
         [](auto m) {
             // With no to in the payload, the room is taken from the relaying address.
             EXPECT_EQ(m->from(), "g1");
             EXPECT_EQ(m->conversationChatter(), "g1");
         }},
        {"group payload naming its room in other letter case",
         stanza("groupchat", kGroupBob, std::string(R"({"from":"bob","to":"G1",)") + kText + "}"),
         [](auto m) { EXPECT_EQ(m->conversationChatter(), "G1"); }},
        {"chatroom", stanza("groupchat", kGroupBob, std::string(R"({"from":"bob","to":"g1",)") + kText + "}", false, true),
         [](auto m) { EXPECT_EQ(m->messageType(), ImMessageType::ChatRoom); }},
        {"image without thumb and thumb_secret, null member ignored",
         stanza("chat", kAlice,
                R"({"from":"alice","to":"carol","bodies":[{"type":"img","url":"http://f/p","secret":"s","filename":null,"size":{"width":1200,"height":900},"file_length":"77"}]})"),
         [](auto m) {
             // Without thumb or thumb_secret, the thumbnail path and secret fall back to url and
             // secret. The null filename reads as empty, and the string "77" reads as the length
             // 77.
             auto b = body0(m);
             EXPECT_EQ(b.type, ImMessageBodyType::Image);
             EXPECT_EQ(b.thumbnailRemotePath, "http://f/p");
             EXPECT_EQ(b.thumbnailSecret, "s");
             EXPECT_EQ(b.displayName, "");
             // 1200x900 is scaled down to fit within 120x90.
             EXPECT_EQ(b.thumbnailSize, (ImSize{120, 90}));
             EXPECT_EQ(b.fileLength, 77);
             EXPECT_EQ(b.attachmentState, ImAttachmentState::NotStarted);
             EXPECT_EQ(b.thumbnailState, ImAttachmentState::NotStarted);
         }},
        {"image with null secret and own thumbnail",
         stanza("chat", kAlice,
                R"({"from":"alice","to":"carol","bodies":[{"type":"img","url":"u","secret":null,"thumb":"t","thumb_secret":"ts","size":{"width":100,"height":50}}]})"),
         [](auto m) {
             // A null secret reads as empty. The payload's own thumb and thumb_secret are used,
             // and 100x50 already fits, so it is kept unscaled.
             auto b = body0(m);
             EXPECT_EQ(b.secret, "");
             EXPECT_EQ(b.thumbnailRemotePath, "t");
             EXPECT_EQ(b.thumbnailSecret, "ts");
             EXPECT_EQ(b.thumbnailSize, (ImSize{100, 50}));
         }},
        {"video thumb secret defaults to the secret",
         stanza("chat", kAlice,
                R"({"from":"alice","to":"carol","bodies":[{"type":"video","url":"u","secret":"vs","thumb":"t","length":12.7,"file_length":9,"size":{"width":1,"height":2}}]})"),
         [](auto m) {
             auto b = body0(m);
             // With no thumb_secret, the video's secret "vs" is used. A length of 12.7 reads as
             // 12.
             EXPECT_EQ(b.thumbnailSecret, "vs");
             EXPECT_EQ(b.duration, 12);
             EXPECT_EQ(b.size, (ImSize{1, 2}));
         }},
        {"location, voice, file, command and skipped elements",
         stanza("chat", kAlice,
                R"({"from":"alice","to":"carol","bodies":[{"type":"loc","addr":"A","lat":"39.5","lng":116},
                    {"type":"audio","url":"u","length":4,"file_length":8},{"type":"file","url":"f","filename":"x.pdf"},
                    {"type":"cmd","action":"act","param":["p"]},{"type":"sticker"},"txt",7,{"msg":"no type"}]})"),
         [](auto m) {
             // Eight elements are given but only four are read. The unknown type "sticker", the
             // string "txt", the number 7 and the object with no type are all skipped.
             ASSERT_EQ(m->bodies().size(), 4u);
             auto loc = m->bodies()[0]->fields();
             EXPECT_EQ(loc.address, "A");
             // The latitude string "39.5" reads as a number, as the number 116 does.
             EXPECT_DOUBLE_EQ(loc.latitude, 39.5);
             EXPECT_DOUBLE_EQ(loc.longitude, 116);
             auto voice = m->bodies()[1]->fields();
             EXPECT_EQ(voice.duration, 4);
             // A voice body with no secret reads its secret as empty.
             EXPECT_EQ(voice.secret, "");
             EXPECT_EQ(m->bodies()[2]->fields().displayName, "x.pdf");
             EXPECT_EQ(m->bodies()[3]->fields().action, "act");
             EXPECT_EQ(m->bodies()[3]->fields().params, (fnd::Array{"p"}));
         }},
        {"ext kept only as an object",
         stanza("chat", kAlice, std::string(R"({"from":"alice","to":"carol","ext":["x"],)") + kText + "}"),
         [](auto m) { EXPECT_FALSE(m->ext()); }},
        {"ext object with nested values",
         stanza("chat", kAlice,
                std::string(R"({"from":"alice","to":"carol","ext":{"sendtype":"contract","n":{"a":[1,true]}},)") + kText + "}"),
         [](auto m) {
             ASSERT_TRUE(m->ext());
             // Copies the ext into a fnd::Value so that nested members can be indexed.
             fnd::Value ext(*m->ext());
             EXPECT_EQ(ext["sendtype"].stringValue(), "contract");
             EXPECT_TRUE(ext["n"]["a"][1].boolValue());
         }},
        {"encrypted payload", stanza("chat", kAlice, std::string(R"({"from":"alice","to":"carol",)") + kText + "}", true),
         [](auto m) { EXPECT_EQ(body0(m).text, "hi"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SCOPED_TRACE labels any failure with the case name. ASSERT_TRUE returns from the whole
        // test, so one null message also skips the cases after it.
        auto m = read(c.s);
        ASSERT_TRUE(m);
        c.check(m);
    }
}

// Sizes scale down by one factor to fit within 120x90 and are never enlarged. For example, 240x90
// uses a factor of 0.5 and gives 120x45, and 60x180 also uses 0.5 and gives 30x90. A 0x0 size
// stays 0x0.
TEST(ImReading, ThumbnailSizeFitsWithin120By90) {
    struct Case {
        ImSize in, out;
    };
    for (auto c : {Case{{1200, 900}, {120, 90}}, Case{{100, 50}, {100, 50}}, Case{{120, 90}, {120, 90}},
                   Case{{240, 90}, {120, 45}}, Case{{60, 180}, {30, 90}}, Case{{0, 0}, {0, 0}}})
        EXPECT_EQ(ImMessageBody::thumbnailSizeFor(c.in), c.out) << c.in.width << "x" << c.in.height;
}

// A peer writes sizes and lengths: what no picture or recording can be reads
// as an unknown size or a clamped length, and the message is kept with the
// rest of its body.
TEST(ImReading, SizesAndLengthsNoMediaCanHaveReadAsUnknownOrClamped) {
    // size and thumbnail are the expected fields, and duration is the expected length in whole
    // units.
    struct Case {
        const char* body;
        ImSize size, thumbnail;
        long duration;
    };
    // Negative, NaN, infinite, huge or zero dimensions read as an empty size and an empty
    // thumbnail. A valid 640x480 keeps its size and gets a 120x90 thumbnail. Lengths of -7, 1e300
    // and -2147483649 read as 0, 2147483648 reads as 3600, and 59 is kept.
    const Case cases[] = {
        {R"({"type":"img","url":"http://f/1","size":{"width":-1,"height":-1e308}})", {}, {}, 0},
        {R"({"type":"img","url":"http://f/1","size":{"width":"nan","height":90}})", {}, {}, 0},
        {R"({"type":"img","url":"http://f/1","size":{"width":"inf","height":"-inf"}})", {}, {}, 0},
        {R"({"type":"img","url":"http://f/1","size":{"width":1e308,"height":1e308}})", {}, {}, 0},
        {R"({"type":"img","url":"http://f/1","size":{"width":0,"height":480}})", {}, {}, 0},
        {R"({"type":"img","url":"http://f/1","size":{"width":640,"height":480}})", {640, 480}, {120, 90}, 0},
        {R"({"type":"video","url":"http://f/1","size":{"width":-320,"height":240},"length":-7})", {}, {}, 0},
        // A length no integer holds reads as none, as every such number does.
        {R"({"type":"video","url":"http://f/1","size":{"width":320,"height":240},"length":1e300})", {320, 240}, {}, 0},
        {R"({"type":"audio","url":"http://f/1","length":2147483648})", {}, {}, 3600},
        {R"({"type":"audio","url":"http://f/1","length":-2147483649})", {}, {}, 0},
        {R"({"type":"audio","url":"http://f/1","length":59})", {}, {}, 59},
    };
    for (const auto& c : cases) {
        auto m = read(stanza("chat", kAlice, std::string(R"({"from":"alice","to":"carol","bodies":[)") + c.body + "]}"));
        ASSERT_TRUE(m) << c.body;
        const auto f = body0(m);
        // The url still reads in every case, showing that the body is kept beside the rejected
        // numbers.
        EXPECT_EQ(f.remotePath, "http://f/1") << c.body;
        EXPECT_EQ(f.size, c.size) << c.body;
        EXPECT_EQ(f.thumbnailSize, c.thumbnail) << c.body;
        EXPECT_EQ(f.duration, c.duration) << c.body;
    }
}

TEST(ImReading, DropsPayloadsNestedDeeperThanValuesMay) {
    // `levels` arrays around a number, in the ext or in a command's param.
    auto nest = [](int levels) {
        // nest(3) gives "[[[1]]]".
        return std::string(static_cast<std::size_t>(levels), '[') + "1" + std::string(static_cast<std::size_t>(levels), ']');
    };
    auto withExt = [&](int levels) {
        // The room "g1" suits groupchat. Chat cases swap it for "carol" further down.
        return std::string(R"({"from":"alice","to":"g1","ext":{"a":)") + nest(levels) + "}," + kText + "}";
    };
    auto withParam = [&](int levels) {
        return std::string(R"({"from":"alice","to":"g1","bodies":[{"type":"cmd","action":"x","param":)") + nest(levels) +
               "}]}";
    };
    // The same depths as fnd::Value reads: the ext sits two levels down, a param three.
    const int extFits = fnd::kMaxValueDepth - 2, paramFits = fnd::kMaxValueDepth - 3;
    const int hostile = 200000;  // far past what a recursive reader's stack survives
    struct Case {
        const char* name;
        std::string payload;
        bool reads;
    };
    const Case cases[] = {
        {"ext at the limit", withExt(extFits), true},
        {"ext one level past it", withExt(extFits + 1), false},
        {"hostile ext", withExt(hostile), false},
        {"param at the limit", withParam(paramFits), true},
        {"param one level past it", withParam(paramFits + 1), false},
        {"hostile param", withParam(hostile), false},
    };
    for (const auto& c : cases) {
        // The payload must parse with fnd::Value exactly when the codec is expected to read it.
        // This ties both limits to fnd::kMaxValueDepth.
        ASSERT_EQ(fnd::Value::fromJSON(c.payload).isAbsent(), !c.reads) << c.name << ": the same limit as fnd::Value";
        // Each depth is tried four times: plain and encrypted, one-to-one and group.
        for (bool encrypted : {false, true}) {
            for (const char* type : {"chat", "groupchat"}) {
                std::string payload = c.payload;
                // Replaces the first "\"g1\"", four characters including the quotes, which is the
                // to value. It becomes the reading account, so the one-to-one name check passes.
                if (std::string(type) == "chat") payload.replace(payload.find("\"g1\""), 4, "\"carol\"");
                auto m = read(stanza(type, std::string(type) == "chat" ? kAlice : kGroupBob, payload, encrypted));
                EXPECT_EQ(m != nullptr, c.reads) << c.name << " " << type << (encrypted ? " encrypted" : "");
                // A message that does read must keep its bodies: the text body in the ext cases
                // and the command body in the param cases.
                if (m && c.reads && m->bodies().empty()) ADD_FAILURE() << c.name << ": bodies lost";
            }
        }
    }
}
