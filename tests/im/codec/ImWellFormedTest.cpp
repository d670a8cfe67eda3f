// What the client writes is well-formed XML whatever the user's text holds:
// read back by expat, a parser that is not ours, as a server reads it.
#include <expat.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "im/ImCodec.h"
#include "im/ImStanza.h"
#include "im/support/ImTestSupport.h"

using namespace im;

namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

// An element as expat read it: the stanza's name, the first attribute named
// "note" and the text of the first element named "body" (or of the root).
struct ExpatRead {
    bool wellFormed = false;
    std::string error;
    std::string note;
    std::string body;
};

ExpatRead readWithExpat(const std::string& xml) {
    struct State {
        int depth = 0;
        bool inBody = false;
        ExpatRead out;
    } st;
    XML_Parser p = XML_ParserCreate("UTF-8");
    XML_SetUserData(p, &st);
    XML_SetElementHandler(
        p,
        [](void* u, const XML_Char* name, const XML_Char** attrs) {
            auto* s = static_cast<State*>(u);
            for (int i = 0; attrs[i]; i += 2)
                if (std::string(attrs[i]) == "note") s->out.note = attrs[i + 1];
            s->inBody = s->depth == 0 || std::string(name) == "body";
            ++s->depth;
        },
        [](void* u, const XML_Char*) {
            auto* s = static_cast<State*>(u);
            --s->depth;
            s->inBody = false;
        });
    XML_SetCharacterDataHandler(p, [](void* u, const XML_Char* text, int len) {
        auto* s = static_cast<State*>(u);
        if (s->inBody) s->out.body.append(text, static_cast<std::size_t>(len));
    });
    st.out.wellFormed = XML_Parse(p, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
    if (!st.out.wellFormed) st.out.error = XML_ErrorString(XML_GetErrorCode(p));
    XML_ParserFree(p);
    return st.out;
}

// What XML 1.0 does not allow in a document, and what each is written as.
struct Forbidden {
    const char* what;
    std::string bytes;
    std::string written;  // by the stanza writer
    bool character = false;  // a character (which JSON can carry), not bytes that are no UTF-8
};

std::vector<Forbidden> forbiddenCharacters() {
    return {
        {"NUL", std::string(1, '\0'), kFFFD, true},
        {"U+0001", "\x01", kFFFD, true},
        {"backspace", "\x08", kFFFD, true},
        {"vertical tab", "\x0B", kFFFD, true},
        {"form feed", "\x0C", kFFFD, true},
        {"U+001F", "\x1F", kFFFD, true},
        {"U+FFFE", "\xEF\xBF\xBE", kFFFD, true},
        {"U+FFFF", "\xEF\xBF\xBF", kFFFD, true},
        {"a byte that starts nothing", "\xFF", kFFFD},
        {"a lone continuation byte", "\x80", kFFFD},
        {"an overlong slash", "\xC0\xAF", kFFFD + kFFFD},
        {"an overlong three-byte form", "\xE0\x80\xAF", kFFFD + kFFFD + kFFFD},
        {"a surrogate written as UTF-8", "\xED\xA0\x80", kFFFD + kFFFD + kFFFD},
        {"past U+10FFFF", "\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},
        {"a sequence cut short", "\xE2\x82", kFFFD + kFFFD},
    };
}

// Characters XML allows at the edges of what it allows: written as they are.
const std::vector<std::pair<const char*, std::string>> kAllowed = {
    {"tab", "\t"},
    {"line feed", "\n"},
    {"carriage return", "\r"},
    {"U+D7FF", "\xED\x9F\xBF"},
    {"U+E000", "\xEE\x80\x80"},
    {"U+FFFD", kFFFD},
    {"U+10000", "\xF0\x90\x80\x80"},
    {"U+10FFFF", "\xF4\x8F\xBF\xBF"},
    {"markup", "<&>\"'"},
};

}  // namespace

// Every stanza goes through the writer: what XML forbids never reaches the
// stream, in text or in an attribute, and the rest of the text stays.
TEST(ImWellFormed, TheStanzaWriterReplacesWhatXmlForbidsWithTheReplacementCharacter) {
    for (const auto& f : forbiddenCharacters()) {
        const std::string text = "before" + f.bytes + "after";
        ImStanza s("message");
        s.attr("note", text).add(ImStanza("body").text(text));
        const ExpatRead r = readWithExpat(s.toXML());
        ASSERT_TRUE(r.wellFormed) << f.what << ": " << r.error;
        EXPECT_EQ(r.body, "before" + f.written + "after") << f.what;
        EXPECT_EQ(r.note, "before" + f.written + "after") << f.what;
    }
    for (const auto& [what, bytes] : kAllowed) {
        const std::string text = "a" + bytes + "b";
        ImStanza s("message");
        s.attr("note", text).add(ImStanza("body").text(text));
        const ExpatRead r = readWithExpat(s.toXML());
        ASSERT_TRUE(r.wellFormed) << what << ": " << r.error;
        EXPECT_EQ(r.body, text) << what;
        EXPECT_EQ(r.note, text) << what;
    }
}

// A text message's payload carries the noncharacters and controls escaped in
// its JSON: the stanza is well formed and the peer reads the text exactly as
// written. Bytes that are no UTF-8 cannot be carried as they are: they arrive
// as U+FFFD, and the stanza is well formed all the same.
TEST(ImWellFormed, ATextMessageArrivesAsWrittenThroughAParserThatIsNotOurs) {
    const ImAddressing a = imtest::testAddressing();
    for (const auto& f : forbiddenCharacters()) {
        const std::string text = "before" + f.bytes + "after";
        for (bool encrypted : {false, true}) {
            auto m = ImMessage::create("bob", {ImMessageBody::text(text)});
            m->setFrom("alice");
            m->setRequireEncryption(encrypted);
            auto stanza = ImCodec::messageStanza(a, *m, ImCodec::payload(*m), imtest::testKey());
            ASSERT_TRUE(stanza) << f.what;
            const std::string xml = stanza->toXML();
            const ExpatRead r = readWithExpat(xml);
            ASSERT_TRUE(r.wellFormed) << f.what << ": " << r.error;

            // The peer's side: the body as expat read it, in the stanza the service hands over.
            ImStanza arrived = *stanza;
            arrived.attr("from", ImCodec::userAddress(a, "alice") + "/phone");
            arrived.removeChildren("body");
            arrived.add(ImStanza("body").text(r.body));
            auto read = ImCodec::readMessage(arrived, {a, "bob", imtest::testKey()}, 1000);
            ASSERT_TRUE(read && !read->bodies().empty()) << f.what;
            const std::string got = read->bodies()[0]->text();
            if (f.character) {
                EXPECT_EQ(got, text) << f.what << (encrypted ? ", encrypted" : "");
                continue;
            }
            // Each bad sequence as one U+FFFD or one for each of its bytes: the JSON writer's choice.
            ASSERT_TRUE(got.starts_with("before") && got.ends_with("after")) << f.what;
            std::string middle = got.substr(6, got.size() - 11);
            EXPECT_FALSE(middle.empty()) << f.what;
            for (std::size_t i = 0; i < middle.size(); i += kFFFD.size())
                EXPECT_EQ(middle.substr(i, kFFFD.size()), kFFFD) << f.what;
        }
    }
}
