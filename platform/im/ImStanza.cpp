/*
 * A small XML element tree for the client's stanzas: each element has a name, ordered attributes,
 * one text string and child elements. Writing escapes every attribute value and text so the output
 * is well-formed XML 1.0, replacing characters XML does not allow. Parsing reads one root element
 * with comments, processing instructions, CDATA and references. It rejects malformed input,
 * repeated attributes and nesting deeper than kMaxStanzaDepth. Text is held as one string per
 * element, so on writing it comes before all children.
 */
#include "im/ImStanza.h"

#include <cstdint>
#include <unordered_set>

#include "foundation/Utf16.h"

namespace im {

std::string ImStanza::localName() const {
    // A prefixed name such as "stream:features" gives "features"; a name without a colon is
    // returned whole.
    auto colon = name_.find(':');
    return colon == std::string::npos ? name_ : name_.substr(colon + 1);
}

ImStanza& ImStanza::attr(const std::string& key, const std::string& value) {
    // Setting an existing key replaces its value in place, so attributes stay in the order they
    // were first set.
    for (auto& [k, v] : attrs_)
        if (k == key) {
            v = value;
            return *this;
        }
    attrs_.emplace_back(key, value);
    return *this;
}

bool ImStanza::setAttributes(std::vector<std::pair<std::string, std::string>> attributes) {
    // The handful of a usual element are compared pairwise, without a set to allocate.
    constexpr std::size_t kFew = 8;
    // On a repeated key nothing is stored and attrs_ keeps its old pairs.
    if (attributes.size() <= kFew) {
        for (std::size_t i = 1; i < attributes.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (attributes[i].first == attributes[j].first) return false;
    } else {
        // The views point into the strings of attributes, which stay in place until the move after
        // the loop.
        std::unordered_set<std::string_view> keys;
        keys.reserve(attributes.size());
        for (const auto& [k, v] : attributes)
            if (!keys.insert(k).second) return false;
    }
    attrs_ = std::move(attributes);
    return true;
}

std::optional<std::string> ImStanza::attr(std::string_view key) const {
    for (const auto& [k, v] : attrs_)
        if (k == key) return v;
    return std::nullopt;
}

std::string ImStanza::attrOr(std::string_view key, const std::string& fallback) const {
    auto v = attr(key);
    return v ? *v : fallback;
}

namespace {
bool named(const ImStanza& c, std::string_view localName, std::string_view xmlns) {
    // An empty xmlns matches any namespace; otherwise the child's own xmlns attribute must equal
    // it.
    return c.localName() == localName && (xmlns.empty() || c.attrOr("xmlns") == xmlns);
}
}  // namespace

const ImStanza* ImStanza::child(std::string_view localName, std::string_view xmlns) const {
    // The pointer is to the first match inside children_ and stays valid only until children_
    // changes.
    for (const auto& c : children_)
        if (named(c, localName, xmlns)) return &c;
    return nullptr;
}

void ImStanza::removeChildren(std::string_view localName, std::string_view xmlns) {
    std::erase_if(children_, [&](const ImStanza& c) { return named(c, localName, xmlns); });
}

namespace {

// The length of the UTF-8 sequence at s[i] (0: bytes that are no UTF-8 there:
// cut short, overlong, a surrogate, past U+10FFFF), and in `allowed` whether
// XML 1.0 allows its character: not a C0 control other than tab, line feed
// and carriage return, nor U+FFFE or U+FFFF.
std::size_t sequenceAt(std::string_view s, std::size_t i, bool& allowed) {
    // Reads s[i + k] without a check. k 0 is in range through the caller's loop, and k from 1 is
    // read only after the length check below.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    allowed = false;
    if (c < 0x80) {
        allowed = c >= 0x20 || c == '\t' || c == '\n' || c == '\r';
        return 1;
    }
    std::size_t n;
    char32_t cp;
    // Lead bytes C0 and C1 could only start overlong two-byte forms, and 0x80 to 0xBF are
    // continuation bytes. So all of these, like F5 and above, give 0.
    if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
    else return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    // Example: E0 80 80 decodes to 0, below 0x800, so it is overlong and gives 0; F4 90 80 80
    // decodes past U+10FFFF.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    // ED A0 80 decodes to U+D800, a UTF-16 surrogate, which UTF-8 may not carry.
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    // EF BF BE is a well-formed U+FFFE: the length is 3, but the character is not allowed.
    allowed = cp != 0xFFFE && cp != 0xFFFF;
    return n;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

// Every text and attribute value the client writes passes here: a character
// XML does not allow would make the server close the stream as not well
// formed (and take every message behind it along), so each becomes U+FFFD.
// A payload that must carry such a character exactly escapes it in its own
// grammar before it gets here (the JSON payload writes "\uFFFF").
std::string ImStanza::escape(std::string_view s, bool attribute) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        // Printable ASCII takes the switch below. Bytes from 0x80 up, and C0 controls other than
        // tab, line feed and carriage return, go through sequenceAt.
        if (static_cast<unsigned char>(c) >= 0x80 || (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')) {
            // A forbidden character becomes one U+FFFD, bytes that are no UTF-8 one each.
            bool allowed;
            const std::size_t n = sequenceAt(s, i, allowed);
            if (allowed) out.append(s.substr(i, n));
            else out += kReplacement;
            // A control character gives length 1 and is not allowed, so it becomes one U+FFFD. A
            // malformed byte gives length 0 and is skipped by one, so a lone "\xC3" at the end
            // also becomes one U+FFFD.
            i += n == 0 ? 1 : n;
            continue;
        }
        ++i;
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // Values are written in double quotes, so quotes need escaping only inside attributes.
        case '"': out += attribute ? "&quot;" : "\""; break;
        case '\'': out += attribute ? "&apos;" : "'"; break;
        // A reader's line-end handling would turn a raw carriage return into a line feed, so it is
        // always written as a reference.
        case '\r': out += "&#13;"; break;
        case '\t': out += attribute ? "&#9;" : "\t"; break;
        // In an attribute, a raw tab or line feed would be read back as a space, so both are
        // written as references there.
        case '\n': out += attribute ? "&#10;" : "\n"; break;
        default: out += c;
        }
    }
    return out;
}

void ImStanza::write(std::string& out) const {
    out += '<';
    // Element and attribute names are written as given; only values and text go through escape.
    out += name_;
    for (const auto& [k, v] : attrs_) {
        out += ' ';
        out += k;
        out += "=\"";
        out += escape(v, true);
        out += '"';
    }
    // An element with no text and no children is written self-closed, as "<a/>".
    if (children_.empty() && text_.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    out += escape(text_, false);
    for (const auto& c : children_) c.write(out);
    out += "</";
    out += name_;
    out += '>';
}

std::string ImStanza::toXML() const {
    std::string out;
    write(out);
    return out;
}

namespace {

class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    std::optional<ImStanza> document() {
        skipProlog();
        auto e = element(0);
        if (!e) return std::nullopt;
        skipMisc();
        // Only whitespace, comments and processing instructions may follow the root; anything else
        // left over fails the parse.
        if (pos_ != s_.size()) return std::nullopt;
        return e;
    }

private:
    bool starts(std::string_view p) const { return s_.substr(pos_, p.size()) == p; }
    static bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    void skipSpace() {
        while (pos_ < s_.size() && space(s_[pos_])) ++pos_;
    }
    bool skipPast(std::string_view end) {
        auto p = s_.find(end, pos_);
        if (p == std::string_view::npos) return false;
        pos_ = p + end.size();
        return true;
    }
    void skipMisc() {
        for (;;) {
            skipSpace();
            if (starts("<!--")) {
                // An unterminated comment or instruction stops the skipping with the position
                // still on it.
                if (!skipPast("-->")) return;
            } else if (starts("<?")) {
                if (!skipPast("?>")) return;
            } else {
                return;
            }
        }
    }
    void skipProlog() { skipMisc(); }

    static bool nameChar(char c) {
        // A name is any run of characters up to a space, '=', '>', '/', '<' or a quote; it is not
        // checked further against XML's name rules.
        return !space(c) && c != '=' && c != '>' && c != '/' && c != '<' && c != '"' && c != '\'';
    }
    std::string name() {
        std::size_t start = pos_;
        while (pos_ < s_.size() && nameChar(s_[pos_])) ++pos_;
        return std::string(s_.substr(start, pos_ - start));
    }

    // Text with entity and character references resolved; false on a bad reference.
    bool decode(std::string_view raw, std::string& out) {
        for (std::size_t i = 0; i < raw.size(); ++i) {
            char c = raw[i];
            // A raw '<' is not allowed in an attribute value. Text callers never pass one, since
            // their text stops before the next '<'.
            if (c == '<') return false;
            if (c != '&') {
                out += c;
                continue;
            }
            auto semi = raw.find(';', i);
            if (semi == std::string_view::npos) return false;
            std::string_view ref = raw.substr(i + 1, semi - i - 1);
            if (ref == "amp") out += '&';
            else if (ref == "lt") out += '<';
            else if (ref == "gt") out += '>';
            else if (ref == "quot") out += '"';
            else if (ref == "apos") out += '\'';
            else if (ref.size() > 1 && ref[0] == '#') {
                std::uint32_t cp = 0;
                bool hex = ref[1] == 'x' || ref[1] == 'X';
                std::string_view digits = ref.substr(hex ? 2 : 1);
                // At most 8 digits keep cp within 32 bits: "FFFFFFFF" and "99999999" both fit, and
                // the range check below rejects them.
                if (digits.empty() || digits.size() > 8) return false;
                for (char d : digits) {
                    int v;
                    if (d >= '0' && d <= '9') v = d - '0';
                    else if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
                    else if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
                    else return false;
                    cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
                }
                // Example: "&#x41;" gives 0x41, appended as "A"; "&#0;", "&#xD800;" and
                // "&#x110000;" fail.
                if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
                fnd::utf16::appendUtf8(out, cp);
            } else {
                // "&#;", "&nbsp;" and any other reference name fail the parse.
                return false;
            }
            i = semi;
        }
        return true;
    }

    std::optional<ImStanza> element(int depth) {
        // The root is depth 0 and each child one deeper; nesting past the limit fails the whole
        // parse.
        if (depth > kMaxStanzaDepth || pos_ >= s_.size() || s_[pos_] != '<') return std::nullopt;
        ++pos_;
        std::string tag = name();
        if (tag.empty()) return std::nullopt;
        ImStanza e(tag);
        std::vector<std::pair<std::string, std::string>> attrs;
        for (;;) {
            skipSpace();
            if (pos_ >= s_.size()) return std::nullopt;
            const bool empty = starts("/>");
            if (empty || s_[pos_] == '>') {
                pos_ += empty ? 2 : 1;
                // Attributes are stored only once the tag's end is reached, and a repeated name
                // fails the whole parse.
                if (!e.setAttributes(std::move(attrs))) return std::nullopt;  // repeated attribute
                if (empty) return e;
                break;
            }
            std::string key = name();
            if (key.empty()) return std::nullopt;
            skipSpace();
            if (pos_ >= s_.size() || s_[pos_] != '=') return std::nullopt;
            ++pos_;
            skipSpace();
            if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) return std::nullopt;
            char q = s_[pos_++];
            // The value ends at the next matching quote, so the other kind of quote may appear
            // inside it.
            auto end = s_.find(q, pos_);
            if (end == std::string_view::npos) return std::nullopt;
            std::string value;
            if (!decode(s_.substr(pos_, end - pos_), value)) return std::nullopt;
            attrs.emplace_back(std::move(key), std::move(value));
            pos_ = end + 1;
        }
        std::string text;
        for (;;) {
            if (pos_ >= s_.size()) return std::nullopt;
            if (starts("</")) {
                pos_ += 2;
                std::string close = name();
                skipSpace();
                // The close tag must repeat the open tag's name exactly, with optional whitespace
                // before '>'.
                if (close != tag || pos_ >= s_.size() || s_[pos_] != '>') return std::nullopt;
                ++pos_;
                // Every text piece inside the element, plain and CDATA, is joined into this one
                // string, whitespace included.
                e.text(std::move(text));
                return e;
            }
            if (starts("<!--")) {
                if (!skipPast("-->")) return std::nullopt;
                continue;
            }
            if (starts("<![CDATA[")) {
                pos_ += 9;
                auto end = s_.find("]]>", pos_);
                if (end == std::string_view::npos) return std::nullopt;
                // CDATA content is taken raw, without resolving references.
                text.append(s_.substr(pos_, end - pos_));
                pos_ = end + 3;
                continue;
            }
            if (s_[pos_] == '<') {
                auto c = element(depth + 1);
                if (!c) return std::nullopt;
                e.add(std::move(*c));
                continue;
            }
            auto next = s_.find('<', pos_);
            // Text with no '<' after it means the element is never closed.
            if (next == std::string_view::npos) return std::nullopt;
            if (!decode(s_.substr(pos_, next - pos_), text)) return std::nullopt;
            pos_ = next;
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

}  // namespace

// Null for malformed input, or for anything but whitespace, comments and instructions after the
// root.
std::optional<ImStanza> ImStanza::parse(std::string_view xml) { return Parser(xml).document(); }

}  // namespace im
