#pragma once
// A small XML element tree for the stanzas the client and the service
// exchange: element name, attributes in order, child elements and text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace im {

// The largest stanza the service carries, in bytes of its XML. Prosody closes
// the stream of a client that sends a bigger one (c2s_stanza_size_limit, whose
// default this is and which our Prosody configuration names).
inline constexpr std::size_t kMaxStanzaBytes = 256 * 1024;
// Elements nested deeper below a stanza than this are not read: the client
// would only spend its stack on them.
inline constexpr int kMaxStanzaDepth = 64;

class ImStanza {
public:
    ImStanza() = default;
    explicit ImStanza(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    // The name without a namespace prefix ("stream:error" -> "error").
    std::string localName() const;

    // Attributes; setting one that exists replaces its value.
    ImStanza& attr(const std::string& key, const std::string& value);
    std::optional<std::string> attr(std::string_view key) const;
    std::string attrOr(std::string_view key, const std::string& fallback = {}) const;
    const std::vector<std::pair<std::string, std::string>>& attributes() const { return attrs_; }
    // Replaces every attribute at once, in linear time whatever their number
    // (a peer chooses it); false, leaving the element as it was, when a key repeats.
    bool setAttributes(std::vector<std::pair<std::string, std::string>> attributes);

    ImStanza& text(std::string t) {
        text_ = std::move(t);
        return *this;
    }
    const std::string& text() const { return text_; }

    ImStanza& add(ImStanza child) {
        children_.push_back(std::move(child));
        return *this;
    }
    const std::vector<ImStanza>& children() const { return children_; }
    // The first child with this local name (and namespace, when one is given).
    const ImStanza* child(std::string_view localName, std::string_view xmlns = {}) const;
    // Takes off every child child() would find for the same name and namespace.
    void removeChildren(std::string_view localName, std::string_view xmlns = {});

    // The element as XML text, with the five markup characters escaped in text
    // and attributes (and carriage returns as character references, so that they
    // survive a parser's line-end normalisation). Always well formed: what XML
    // 1.0 does not allow in text (C0 controls but tab, line feed and carriage
    // return, U+FFFE, U+FFFF, bytes that are not UTF-8) is written as U+FFFD.
    std::string toXML() const;
    // One element parsed from XML text; nothing when the text is not well formed.
    static std::optional<ImStanza> parse(std::string_view xml);

    // Text or an attribute value as the element writes it (see toXML()).
    static std::string escape(std::string_view s, bool attribute);

private:
    void write(std::string& out) const;
    std::string name_;
    std::vector<std::pair<std::string, std::string>> attrs_;
    std::vector<ImStanza> children_;
    std::string text_;
};

}  // namespace im
