// The tree the transport builds from a stanza libstrophe read: what the
// stanza's text, written out by libstrophe and parsed again, gave before
// (namespaces only where they change, attributes in libstrophe's order, each
// element's text joined), without the text in between.
#include <gtest/gtest.h>
#include <strophe.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "im/ImXmppTransport.h"
#include "im/support/ImCostlyStanza.h"

using im::ImStanza;
using im::ImXmppTransport;

namespace {

// Initializes libstrophe and holds one context for the whole test. The context is made with null
// memory and log handlers, so libstrophe's defaults apply. It is freed when the test ends, after
// every stanza read from it has been released by the loop.
struct StropheContext {
    StropheContext() {
        xmpp_initialize();
        ctx = xmpp_ctx_new(nullptr, nullptr);
    }
    ~StropheContext() { xmpp_ctx_free(ctx); }
    xmpp_ctx_t* ctx = nullptr;
};

using StropheStanza = std::unique_ptr<xmpp_stanza_t, int (*)(xmpp_stanza_t*)>;

// The stanza as libstrophe reads it from a stream of the client namespace.
StropheStanza readByStrophe(xmpp_ctx_t* ctx, const std::string& xml) {
    // The stanza's reference is dropped through xmpp_stanza_release when the pointer goes. A text
    // libstrophe cannot read gives a null pointer, which the loop stops at with ASSERT_TRUE.
    return StropheStanza(xmpp_stanza_new_from_string(ctx, xml.c_str()), &xmpp_stanza_release);
}

// What the text round trip gave.
std::optional<ImStanza> throughText(xmpp_ctx_t* ctx, xmpp_stanza_t* s) {
    char* buf = nullptr;
    size_t len = 0;
    // A failed serialization, or one that gives no buffer, counts as a stanza that was not read.
    if (xmpp_stanza_to_text(s, &buf, &len) != XMPP_EOK || !buf) return std::nullopt;
    // Parsed before the buffer is freed on the next line, since the string_view only points into
    // libstrophe's buffer.
    auto parsed = ImStanza::parse(std::string_view(buf, len));
    xmpp_free(ctx, buf);
    return parsed;
}

// Builds a message holding `levels` empty <n> elements, each inside the one before. For levels 2
// it gives <message xmlns='jabber:client'><n><n></n></n></message>, so the deepest <n> is levels +
// 1 deep, counting the message.
std::string nestedStanza(int levels) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        open += "<n>";
        close = "</n>" + close;
    }
    return "<message xmlns='jabber:client'>" + open + close + "</message>";
}

}  // namespace

// For each case both paths start from the same libstrophe stanza. stanzaOf must give the tree the
// text round trip gives, and check looks at the parts the comparison alone would not pin down.
TEST(ImXmppStanzaOf, BuildsWhatTheTextRoundTripGave) {
    StropheContext strophe;
    const struct {
        const char* name;
        std::string xml;
        std::function<void(const ImStanza&)> check;
    } cases[] = {
        {"namespaces only where they change",
         "<message xmlns='jabber:client' to='a@im.test' id='m1'><body>hi</body>"
         "<received xmlns='urn:xmpp:receipts' id='m0'><inner/><z xmlns='jabber:client'/></received></message>",
         [](const ImStanza& s) {
             EXPECT_FALSE(s.attr("xmlns"));
             EXPECT_FALSE(s.child("body")->attr("xmlns"));
             ASSERT_TRUE(s.child("received", "urn:xmpp:receipts"));
             // children()[0] is <inner/>, which shares its parent's namespace and so carries no
             // xmlns of its own.
             EXPECT_FALSE(s.child("received")->children()[0].attr("xmlns")) << "the same as its parent's";
             EXPECT_EQ(s.child("received")->child("z")->attrOr("xmlns"), "jabber:client")
                 << "back from another namespace";
         }},
        {"a stanza of another namespace than the stream's keeps it",
         "<message xmlns='urn:other'><body/></message>",
         [](const ImStanza& s) {
             EXPECT_EQ(s.attrOr("xmlns"), "urn:other");
             EXPECT_FALSE(s.child("body")->attr("xmlns"));
         }},
        {"text around children joined, references and sections resolved",
         "<message xmlns='jabber:client'><body>a&amp;b<![CDATA[<c>]]>&#x4e2d;<i>in</i>e\r\n</body></message>",
         [](const ImStanza& s) {
             // The entity, the CDATA section and the character reference resolve to their
             // characters, and "\r\n" comes back as "\n". The <i> child's text stays out of the
             // body's joined text.
             EXPECT_EQ(s.child("body")->text(), "a&b<c>中e\n");
             EXPECT_EQ(s.child("body")->child("i")->text(), "in");
         }},
        {"attribute values unescaped, a prefixed name without its prefix",
         "<message xmlns='jabber:client' xml:lang='zh' t='&lt;&quot;&apos;&amp;&gt;'/>",
         [](const ImStanza& s) {
             EXPECT_EQ(s.attrOr("t"), "<\"'&>");
             EXPECT_EQ(s.attrOr("lang"), "zh");
         }},
        {"the deepest nesting read", nestedStanza(im::kMaxStanzaDepth),
         [](const ImStanza& s) { EXPECT_EQ(s.children().size(), 1u); }},
        {"one level deeper not read", nestedStanza(im::kMaxStanzaDepth + 1), nullptr},
        {"an element of tens of thousands of attributes",
         "<message xmlns='jabber:client'>" + imtest::manyAttributesElement(imtest::kCostlyAttributes) + "</message>",
         [](const ImStanza& s) { EXPECT_EQ(s.child("x")->attributes().size(), imtest::kCostlyAttributes); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StropheStanza read = readByStrophe(strophe.ctx, c.xml);
        ASSERT_TRUE(read);
        const auto before = throughText(strophe.ctx, read.get());
        const auto now = ImXmppTransport::stanzaOf(read.get());
        // Both paths must agree on whether the stanza could be read at all. A case whose check is
        // null is one both refuse; here that is the nesting one level past kMaxStanzaDepth.
        ASSERT_EQ(now.has_value(), before.has_value());
        ASSERT_EQ(now.has_value(), c.check != nullptr);
        if (!now) continue;
        // Comparing the written-out forms checks the whole tree, attribute order included, beyond
        // what each case's check looks at.
        EXPECT_EQ(now->toXML(), before->toXML());
        c.check(*now);
    }
}
