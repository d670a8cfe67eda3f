// Writes the starting corpus of every fuzz target into <folder>/<target>/:
// the inputs the tests use as fixtures, and the pictures of ios/resources.
//   fuzz_seeds <folder> <source folder>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "chat-kit/voice/AmrFileCodec.h"
#include "foundation/Data.h"
#include "foundation/Value.h"
#include "im/ImCodec.h"
#include "im/support/ImCostlyStanza.h"
#include "media/WavFile.h"
#include "ui/Image.h"

namespace fs = std::filesystem;

namespace {

// The corpus folder from the first argument; seed and wav both build paths on it, so it must be
// set before either runs.
fs::path out;

// Takes the first free name of seed-0, seed-1 and so on in the target's folder, so repeated seeds
// of one target accumulate, and a second run into the same folder adds after the seeds already
// there rather than overwriting them.
void seed(const std::string& target, const std::string& bytes) {
    const fs::path folder = out / target;
    fs::create_directories(folder);
    std::size_t n = 0;
    while (fs::exists(folder / ("seed-" + std::to_string(n)))) ++n;
    std::ofstream(folder / ("seed-" + std::to_string(n)), std::ios::binary) << bytes;
}

std::string bytesOf(const fnd::Data& d) { return std::string(d.bytes.begin(), d.bytes.end()); }

std::string fileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Row-major RGBA pixels: red climbs across x, green down y, blue fixed at 128; at w = 5 the reds
// are 0, 63, 127, 191, 255. Both sides must be at least 2, since w - 1 and h - 1 divide.
std::shared_ptr<ui::Image> gradient(int w, int h, std::uint8_t alpha) {
    std::vector<std::uint8_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px.insert(px.end(), {std::uint8_t(x * 255 / (w - 1)), std::uint8_t(y * 255 / (h - 1)), 128, alpha});
    return ui::Image::imageWithPixels(w, h, std::move(px));
}

// A mono 16-bit 8000 Hz file whose header announces samples * 2 data bytes, written to a temporary
// file under the corpus folder, read back and removed.
std::string wav(int samples) {
    const fs::path p = out / "tmp.wav";
    std::FILE* f = std::fopen(p.c_str(), "wb");
    media::wav::writeHeader(f, 8000, 1, 16, static_cast<std::uint32_t>(samples * 2));
    for (int i = 0; i < samples; ++i) {
        // A sawtooth between -10000 and 9999, written low byte first: i = 1 gives 613 - 10000 =
        // -9387.
        const auto v = static_cast<std::int16_t>((i * 613) % 20000 - 10000);
        std::fputc(v & 0xff, f);
        std::fputc((v >> 8) & 0xff, f);
    }
    std::fclose(f);
    // Read only after fclose, so the bytes written through the FILE are all flushed to the file.
    std::string bytes = fileBytes(p);
    fs::remove(p);
    return bytes;
}

// What the client writes, as the service hands it to a peer (with the
// sender's address), and what the services write: their confirmations and
// refusals, kept messages with a delay, a room's history and subject, answers
// to the client's queries, a stream error. Payload texts hold Chinese and
// U+FFFF (written as it is and as a JSON escape).
std::vector<std::string> streamStanzas() {
    const im::ImAddressing a{"parle#client", "im.test", "conference.im.test"};
    const fnd::Data key = fnd::Data::fromString("fuzz-key-0123456789abcdef-012345");  // the targets' key
    const std::string alice = im::ImCodec::userAddress(a, "alice"), carol = im::ImCodec::userAddress(a, "carol");
    const std::string room = im::ImCodec::groupAddress(a, "g1");
    std::vector<std::string> out;
    // Takes the stanza by value, so each seed gets its own sender without touching the codec's
    // result.
    auto from = [&](im::ImStanza s, const std::string& sender) {
        s.attr("from", sender);
        out.push_back(s.toXML());
    };
    struct Kind {
        im::ImMessageType type;
        bool encrypted;
        const char* text;
    };
    for (const Kind& k : {Kind{im::ImMessageType::Chat, false, "\xE5\x90\x88\xE5\x90\x8C \xEF\xBF\xBF <&>"},
                          Kind{im::ImMessageType::Chat, true, "sealed \xEF\xBF\xBF"},
                          Kind{im::ImMessageType::GroupChat, false, "group"},
                          Kind{im::ImMessageType::ChatRoom, false, "room"}}) {
        im::ImMessage::Record r;
        r.messageId = "1700000000000-1";
        r.messageType = k.type;
        r.from = "alice";
        // A chat goes to carol, a group chat to g1 and a chat room to r1; group and room kinds are
        // then sent from the member's address in that conversation, a chat from alice's phone.
        r.to = k.type == im::ImMessageType::Chat ? "carol" : k.type == im::ImMessageType::GroupChat ? "g1" : "r1";
        r.isEncrypted = k.encrypted;
        im::ImMessageBody::Fields f;
        f.text = k.text;
        const im::ImMessage m(r, {std::make_shared<im::ImMessageBody>(f)});
        auto s = im::ImCodec::messageStanza(a, m, im::ImCodec::payload(m, "alice"), key);
        // A kind the codec yields no stanza for is left out rather than seeded.
        if (!s) continue;
        const bool group = k.type != im::ImMessageType::Chat;
        from(*s, group ? im::ImCodec::memberAddress(a, r.to, "alice") : alice + "/phone");
    }
    const std::string ffff = R"({"from":"alice","to":"carol","bodies":[{"type":"txt","msg":"\uffff\ud83d\ude00"}]})";
    // Built by hand rather than through the codec, so the JSON escapes reach the body exactly as
    // written.
    from(im::ImStanza("message").attr("type", "chat").attr("id", "u1").add(im::ImStanza("body").text(ffff)), alice + "/phone");
    // Receipts and acks reach carol from alice's phone; the confirmation and the error answer come
    // from the service's own address im.test.
    from(im::ImCodec::receivedReceipt(carol, "m1"), alice + "/phone");
    from(im::ImCodec::readAck(carol, "m1"), alice + "/phone");
    from(im::ImCodec::deliveryAck(carol, "m1"), alice + "/phone");
    from(im::ImCodec::releaseToService(a, room + "/bob", "m2"), carol + "/phone");
    from(im::ImCodec::serverConfirmation(carol + "/phone", "m1", "900001"), "im.test");
    from(im::ImCodec::errorAnswer(carol + "/phone", "m1_1", 506), "im.test");
    // Delayed messages carry stamps in UTC and with a fraction and an offset; error answers come
    // with a code, with a text, or from a peer instead of the service.
    for (const char* stanza : {
             "<message to='parle#client_carol@im.test/phone' from='im.test' id='c1'><body/>"
             "<received xmlns='urn:xmpp:receipts' mid='1700000000000-7'>c1</received></message>",
             "<message type='error' id='c1' from='im.test' to='parle#client_carol@im.test/phone'>"
             "<error type='modify' code='408'><policy-violation xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>",
             "<message type='error' id='c2' from='im.test' to='parle#client_carol@im.test/phone'><error type='modify'>"
             "<policy-violation xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/><text xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>"
             "an element holds more than 64 attributes</text></error></message>",
             "<message type='error' id='c3' from='parle#client_bob@im.test' to='parle#client_carol@im.test/phone'>"
             "<error type='cancel'><service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>",
             "<message type='chat' id='k1' from='parle#client_alice@im.test/phone' to='parle#client_carol@im.test'>"
             "<body>{&quot;from&quot;:&quot;alice&quot;,&quot;to&quot;:&quot;carol&quot;,&quot;bodies&quot;:[{&quot;type&quot;:"
             "&quot;txt&quot;,&quot;msg&quot;:&quot;kept&quot;}]}</body>"
             "<delay xmlns='urn:xmpp:delay' from='im.test' stamp='2023-11-14T22:13:20Z'/></message>",
             "<message type='groupchat' id='h1' from='parle#client_g1@conference.im.test/bob' to='parle#client_carol@im.test/phone'>"
             "<body>{&quot;from&quot;:&quot;bob&quot;,&quot;to&quot;:&quot;g1&quot;,&quot;bodies&quot;:[]}</body>"
             "<delay xmlns='urn:xmpp:delay' from='parle#client_g1@conference.im.test' stamp='2023-11-14T22:13:20.5+08:00'/></message>",
             "<message type='groupchat' from='parle#client_g1@conference.im.test' id='s1'><subject>g1</subject></message>",
             "<presence from='parle#client_g1@conference.im.test/carol' to='parle#client_carol@im.test/phone'>"
             "<x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='member' role='participant'/>"
             "<status code='110'/></x></presence>",
             "<iq type='result' id='t1' to='parle#client_carol@im.test/phone'><query xmlns='parle:x:token'><token>tk</token></query></iq>",
             "<iq type='result' id='g1' from='conference.im.test'><query xmlns='parle:x:groups'>"
             "<group jid='parle#client_g1@conference.im.test' name='\xE5\x90\x88\xE5\x90\x8C'/></query></iq>",
             "<iq type='set' id='p1' from='parle#client_carol@im.test'><query xmlns='jabber:iq:roster'>"
             "<item jid='parle#client_alice@im.test' subscription='both'/></query></iq>",
             "<iq type='get' id='ping1' from='im.test'><ping xmlns='urn:xmpp:ping'/></iq>",
             "<stream:error><conflict xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error>"})
        out.push_back(stanza);
    return out;
}

}  // namespace

// Exit status 2 when the two folders are not both given.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <corpus folder> <source folder>\n", argv[0]);
        return 2;
    }
    out = argv[1];
    const fs::path source = argv[2];

    // Each JSON text seeds both targets; the nested one reaches deep empty arrays and the array
    // one holds escapes including a surrogate pair.
    for (const char* json : {R"({"code":"0","msg":"ok","data":{"list":[{"id":1,"name":"合同"}],"total":1.5}})", "[]",
                             R"([1,-2,3.25,true,false,null,"\u4f60\ud83d\ude00"])", R"({"a":{"b":{"c":[[[]]]}}})"}) {
        seed("value_json", json);
        seed("http_answer", json);
    }
    // A raw newline inside a JSON string, which strict JSON does not allow.
    seed("http_answer", "{\"a\":\n\"line\nbreak\"}");
    // Content-Disposition values: a quoted name, the encoded filename* form, dot names, a name
    // that climbs two folders up, and a bare name with no disposition type.
    for (const char* disposition : {R"(attachment; filename="合同.docx")", "attachment; filename*=UTF-8''%E5%90%88%E5%90%8C.pdf",
                                    R"(inline; filename=". .profile")", "attachment; filename=\"../../x\"", "report.pdf"})
        seed("http_answer", disposition);

    // Every value is a pair of a one-letter tag and its content; the card nests a second Card
    // inside one of its fields.
    const std::string card = R"(["o",{"$archiver":["s","DravoKeyedArchive"],"$version":["i",1],"$class":["s","Card"],)"
                             R"("$fields":["o",{"name":["s","李律师"],"count":["i",7],"inner":["o",{"$class":["s","Card"],)"
                             R"("$fields":["o",{"count":["i",-1]}]}]}]}])";
    const std::string defaults = R"(["o",{"string":["s","聊天室"],"int":["i",42],"double":["d",0.1],"nan":["d","nan"],)"
                                 R"("true":["b",true],"data":["x","AAH+/w=="],"dict":["o",{"n":["i",3],)"
                                 R"("list":["a",[["s","a"],["d",1.5],["n"]]]}],"empty":["s",""]}])";
    // Both tagged texts go to both the keyed_archive and the user_defaults targets.
    for (const auto& tagged : {card, defaults}) {
        seed("keyed_archive", tagged);
        seed("user_defaults", tagged);
    }

    // A byte-order mark, a value left unterminated, a pair without '=', and a last pair without
    // ';'.
    seed("strings_table", "\xEF\xBB\xBF\"a\" = \"1\";\n\"b\" = \"unterminated;\n\"c\" = \"3\";\n\"d\" \"4\";\n\"e\"=\"5\"");
    // Comments of both kinds, escaped quotes and newline, and \U escapes of one unit and of a
    // surrogate pair.
    seed("strings_table", "/* kit */\n\"send\" = \"发送\";\n// line\n\"quote\" = \"a \\\"b\\\"\\n\";\n\"uni\" = \"\\U4F60\";\n"
                          "\"face\" = \"\\UD83D\\UDE00\";\n");

    seed("wav_reader", wav(400));
    // Zero samples: a header announcing no data.
    seed("wav_reader", wav(0));
    {
        const fs::path w = out / "tmp.wav", a = out / "tmp.amr";
        std::ofstream(w, std::ios::binary) << wav(1600);
        dravo::convert_wav_file_to_amr(w.c_str(), a.c_str(), 1, 16);
        seed("amr_decoder", fileBytes(a));
        fs::remove(w);
        fs::remove(a);
    }
    // The AMR magic line alone, with no frames after it.
    seed("amr_decoder", "#!AMR\n");

    // Every .png in the resources tree; the iterator throws if the source folder has no
    // ios/resources, which ends the run.
    for (const auto& entry : fs::recursive_directory_iterator(source / "ios" / "resources"))
        if (entry.path().extension() == ".png") seed("image", fileBytes(entry.path()));
    // An opaque 16 by 8 gradient as JPEG at quality 0.8, and a 5 by 3 one at alpha 77 as PNG.
    seed("image", bytesOf(*ui::ImageJPEGRepresentation(*gradient(16, 8, 255), 0.8)));
    seed("image", bytesOf(*ui::ImagePNGRepresentation(*gradient(5, 3, 77))));

    const char* payloads[] = {
        R"({"from":"alice","to":"carol","bodies":[{"type":"txt","msg":"hi"}],"ext":{"em_apns_ext":{"em_push_title":"x"},"n":1}})",
        R"({"from":"alice","to":"carol","bodies":[{"type":"img","url":"http://f/1","secret":"s","thumb":"http://f/t","size":{"width":1200,"height":900},"file_length":99}]})",
        R"({"from":"alice","to":"carol","bodies":[{"type":"loc","addr":"上海","lat":31.2,"lng":121.5}]})",
        R"({"from":"alice","to":"carol","bodies":[{"type":"audio","url":"http://f/v","filename":"v.amr","length":3,"file_length":"120"}]})",
        R"({"from":"alice","to":"carol","bodies":[{"type":"video","url":"http://f/m","thumb":"http://f/mt","length":7}]})",
        R"({"from":"alice","to":"carol","bodies":[{"type":"file","url":"http://f/d","filename":"合同.docx","file_length":1024}]})",
        R"({"from":"alice","to":"carol","bodies":[{"type":"cmd","action":"app_refresh","param":[{"k":"v"},1,[2]]}]})",
        R"({"from":"bob_user","to":"g1","bodies":[{"type":"txt","msg":"group"}]})",
    };
    // Each payload once per leading byte: the eight payloads give 32 im_payload seeds here and 16
    // im_stored_payload seeds below.
    for (const char* p : payloads)
        for (char flavour : {'\0', '\2', '\4', '\6'}) seed("im_payload", std::string(1, flavour) + p);
    for (const char* p : payloads)
        for (char flavour : {'\0', '\1'}) seed("im_stored_payload", std::string(1, flavour) + p);

    // Stored bodies as the store writes them, one of each kind with the main
    // fields set (the mutations reach the rest), and with a command's parameters.
    for (long kind = 1; kind <= 7; ++kind) {
        im::ImMessageBody::Fields f;
        // Kinds 1 to 7 are cast straight to body types, and every field is set alike whatever the
        // kind.
        f.type = static_cast<im::ImMessageBodyType>(kind);
        f.text = "合同\"第三条\"";
        f.latitude = 31.25;
        f.address = "上海";
        f.displayName = "p.jpg";
        f.localPath = "/l/p.jpg";
        f.remotePath = "http://f/p";
        f.secret = "s1";
        f.size = {640, 480.5};
        f.thumbnailSize = {120, 90};
        f.duration = 7;
        f.fileLength = 1234;
        f.attachmentState = im::ImAttachmentState::Failed;
        f.action = "open";
        // Only kind 7 gets parameters: an int, a whole and a negative-zero double, a string and a
        // nested dictionary.
        if (kind == 7) f.params = {1, 6.0, -0.0, "a", fnd::Dictionary{{"k", fnd::Array{true}}}};
        seed("im_stored_bodies", im::ImCodec::bodiesToStorage({std::make_shared<im::ImMessageBody>(f)}));
    }

    // Chat rows: the payloads above as Bob's, and the sizes and lengths that once
    // broke the rows (doubles after a NUL are set on the model by hand).
    std::vector<std::string> chat;
    // The regex rewrites any sender and receiver, bob_user and g1 included, to bob writing to
    // alice.
    for (const char* p : payloads) chat.push_back(std::regex_replace(p, std::regex(R"("from":"\w+","to":"\w+")"), R"("from":"bob","to":"alice")"));
    // Sizes and lengths at the edges: negative, -1e308, numbers as strings, 2147483648 (one past
    // the largest 32-bit int) and 1e300, plus an escaped text with a face code and a surrogate
    // pair.
    for (const char* body : {R"({"type":"img","url":"http://f/1","size":{"width":-1,"height":-1e308}})",
                             R"({"type":"img","url":"http://f/1","size":{"width":"nan","height":"inf"}})",
                             R"({"type":"video","url":"http://f/1","size":{"width":-1e308,"height":-1},"length":-1})",
                             R"({"type":"audio","url":"http://f/1","length":2147483648})",
                             R"({"type":"audio","url":"http://f/1","length":1e300})",
                             R"({"type":"txt","msg":"\u5408\u540c[):]\n\ud83d\ude00 a long line of words that wraps"})"})
        chat.push_back(std::string(R"({"from":"bob","to":"alice","bodies":[)") + body + "]}");
    // A NUL then three doubles in host byte order: 1 + 3 * 8 = 25 bytes appended to a payload.
    std::string hostile(1, '\0');
    for (double d : {-1.0, -1e308, 2147483648.0}) hostile.append(reinterpret_cast<const char*>(&d), sizeof d);
    // Fourteen payloads, each giving one message_model, two message_cells and five
    // conversation_list_texts seeds.
    for (const auto& p : chat) {
        seed("message_model", p);
        seed("message_cells", p);
        seed("message_cells", p + hostile);
        // An 8-byte stamp in host byte order before the payload: milliseconds, seconds, zero, -1
        // and the smallest 64-bit value, written as -9223372036854775807 - 1 because
        // 9223372036854775808 does not fit a long long literal.
        for (long long stamp : {1'700'000'000'000LL, 1'700'000'000LL, 0LL, -1LL, -9'223'372'036'854'775'807LL - 1})
            seed("conversation_list_texts", std::string(reinterpret_cast<const char*>(&stamp), sizeof stamp) + p);
    }

    // A delay with milliseconds, an XML declaration, a comment, CDATA and character references, a
    // receipt, and a bare timestamp that is no stanza at all.
    for (const char* stanza : {
             "<message type='chat' from='parle#client_alice@im.test/phone' to='parle#client_carol@im.test' id='m1'>"
             "<body>{&quot;from&quot;:&quot;alice&quot;}</body><delay xmlns='urn:xmpp:delay' from='im.test' stamp='2023-11-14T22:13:20.123Z'/></message>",
             "<?xml version='1.0'?><!-- c --><message id=\"x\"><body><![CDATA[a<b]]>&#x4f60;&amp;</body><encrypt/></message>",
             "<message to='a' id='i'><received xmlns='urn:xmpp:receipts' mid='9'>i</received></message>",
             "2023-11-15T06:13:20+08:00"})
        seed("im_stanza", stanza);
    // Stanzas as the XMPP stream brings them, read by both stanza targets.
    for (const auto& stanza : streamStanzas()) {
        seed("im_stanza", stanza);
        seed("im_xmpp_stanza", stanza);
    }
    // Two stanzas in one input, with whitespace around and between them.
    seed("im_xmpp_stanza", " <message id='a'><body>1</body></message>\n<message id='b'><body>2</body></message> ");
    // The costly stanza's shape, an element of thousands of attributes, at a
    // seventh of their number: libstrophe's own read of them grows with the
    // square of their number, and under libFuzzer's hooks on its string
    // comparisons the whole stanza takes some twenty seconds, all of them in
    // libstrophe. The tests read the whole one through the transport's tree.
    seed("im_xmpp_stanza", imtest::costlyMessage("parle#client_alice@im.test", "costly", imtest::kCostlyAttributes / 7));

    // Round two: animated pictures, list answers, names, times.
    for (const auto& entry : fs::recursive_directory_iterator(source / "ios" / "resources"))
        if (entry.path().extension() == ".gif") {
            // Each .gif seeds both the decoder and the image target.
            seed("gif_decoder", fileBytes(entry.path()));
            seed("gif_image", fileBytes(entry.path()));
        }
    // Ids and types as strings and as numbers in one list, the service-list shape, and a bare
    // array with a null name.
    for (const char* answer :
         {R"({"isError":0,"returnObject":{"serviceinfo":{"sid":"7"},"contractarray":[{"cid":"101","cname":"房屋租赁合同",)"
          R"("ctype":3,"cstatus":0,"curl":"http://f/1.docx","remark":"请审核","date":"2023-11-14T22:13:20"},)"
          R"({"cid":102,"cname":"劳动合同","ctype":"4","cstatus":"1","date":"2023-11-13T08:00:00"}]}})",
          R"({"isError":0,"returnObject":{"plugarray":[{"title":"http://f/b.png","infourl":"http://f/s","pid":3,)"
          R"("sname":"合同审核","mprice":99.5,"intr":"三天内完成"}]}})",
          R"([{"cid":1,"ctype":2,"cstatus":0},{"cname":null}])"})
        seed("contract_list", answer);
    for (const char* name : {"李律师", "Zhang San", "合同审核 abc", "ǅ😀𠀀", "重庆 长沙 厦门"}) seed("pinyin", name);
    // 16 bytes: the seconds as a double, then the same time in milliseconds as a 64-bit integer,
    // both in host byte order; 1.7e9 s gives 1.7e12 ms and -1.0 gives -1000.
    for (double seconds : {1'700'000'000.0, 1'699'990'000.0, -1.0, 0.0, 253'402'300'799.0}) {
        std::string bytes(16, '\0');
        const long long ms = static_cast<long long>(seconds * 1000);
        std::memcpy(bytes.data(), &seconds, 8);
        std::memcpy(bytes.data() + 8, &ms, 8);
        seed("date_texts", bytes);
    }

    // Bracket codes, an emoji, an unknown code and one nested in an extra pair of brackets.
    seed("emoji_escape", "看这个[):] \U0001F60A [(S)] [unknown] [[:D]]");
    seed("emoji_escape", "[(F)][(W)][(D)]\U0001F339");
    // A plist with a string value, an integer, an empty string element, and entity and character
    // references.
    seed("emotion_map", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                        "\t<key>[):]</key>\n\t<string>微笑</string>\n\t<key>n</key>\n\t<integer>1</integer>\n"
                        "\t<key>e</key><string/>\n\t<key>amp</key><string>&lt;&#x4f60;&gt;</string>\n</dict>\n</plist>\n");
    // sizeof - 1 keeps the embedded NUL and drops only the terminator; the const char* constructor
    // would stop at the NUL.
    seed("emotion_map", std::string("[):]\0微笑", sizeof("[):]\0微笑") - 1));
    return 0;
}
