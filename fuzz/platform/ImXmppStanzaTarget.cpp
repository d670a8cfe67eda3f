// The stanzas the XMPP client reads: bytes of its stream after the server's
// header go through libstrophe's parser, and each stanza through the
// transport's conversion into the client's tree, then on to what the client
// reads of it. The tree is held to what the stanza's text, written out by
// libstrophe and parsed again, gives (how the transport read stanzas before it
// built the tree itself), and to the client's own parser.
#include <strophe.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FuzzTarget.h"
#include "im/ImStanza.h"
#include "im/ImXmppTransport.h"

namespace dravo::fuzz {

namespace {

// The stream the server opens: the stanzas below it are in the client
// namespace and may use the stream's prefix, as on the wire. Its element is in
// the client namespace too, so that libstrophe writes a stanza out as one the
// stream handed over (a stanza's namespace is left out where its parent's or
// the stream's is the same).
constexpr std::string_view kStreamHeader =
    "<stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'>";
constexpr std::string_view kStreamEnd = "</stream>";

using StropheTree = std::unique_ptr<xmpp_stanza_t, int (*)(xmpp_stanza_t*)>;

xmpp_ctx_t* stropheContext() {
    static xmpp_ctx_t* ctx = [] {
        xmpp_initialize();
        return xmpp_ctx_new(nullptr, nullptr);
    }();
    return ctx;
}

// How deep elements nest below a stanza (0: none), walked without recursion: a
// stanza of the largest size nests tens of thousands deep.
int nesting(xmpp_stanza_t* stanza) {
    int deepest = 0;
    std::vector<std::pair<xmpp_stanza_t*, int>> open{{stanza, 0}};
    while (!open.empty()) {
        auto [s, depth] = open.back();
        open.pop_back();
        deepest = std::max(deepest, depth);
        for (xmpp_stanza_t* c = xmpp_stanza_get_children(s); c; c = xmpp_stanza_get_next(c))
            if (xmpp_stanza_is_tag(c)) open.emplace_back(c, depth + 1);
    }
    return deepest;
}

// The stanza written out by libstrophe and parsed by the client's parser.
std::optional<im::ImStanza> throughStropheText(xmpp_stanza_t* stanza) {
    char* buf = nullptr;
    size_t len = 0;
    if (xmpp_stanza_to_text(stanza, &buf, &len) != XMPP_EOK || !buf) return std::nullopt;
    auto parsed = im::ImStanza::parse(std::string_view(buf, len));
    xmpp_free(stropheContext(), buf);
    return parsed;
}

}  // namespace

int imXmppStanza(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = text(data, size);
    // libstrophe takes the text as a C string; on the wire a NUL is not well
    // formed, and its parser ends the stream there.
    if (bytes.find('\0') != std::string_view::npos) return 0;
    std::string stream;
    stream.reserve(kStreamHeader.size() + bytes.size() + kStreamEnd.size());
    stream.append(kStreamHeader).append(bytes).append(kStreamEnd);
    StropheTree read(xmpp_stanza_new_from_string(stropheContext(), stream.c_str()), &xmpp_stanza_release);
    if (!read) return 0;
    for (xmpp_stanza_t* s = xmpp_stanza_get_children(read.get()); s; s = xmpp_stanza_get_next(s)) {
        if (!xmpp_stanza_is_tag(s)) continue;  // the whitespace between stanzas
        const auto tree = im::ImXmppTransport::stanzaOf(s);
        check(tree.has_value() == (nesting(s) <= im::kMaxStanzaDepth),
              "a stanza is read unless it nests deeper than the client reads");
        if (!tree) continue;
        const std::string once = tree->toXML();
        const auto before = throughStropheText(s);
        check(before.has_value(), "a stanza read has the tree its text gives");
        check(before->toXML() == once, "a stanza read has the tree its text gives");
        const auto back = im::ImStanza::parse(once);
        check(back && back->toXML() == once, "a stanza read, written back, parses the same");
        readAsReceived(*tree);
    }
    return 0;
}

}  // namespace dravo::fuzz
