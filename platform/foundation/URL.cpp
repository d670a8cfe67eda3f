/*
 * Parses, checks, resolves and percent-encodes URL text. A URL holds only its text, and every
 * accessor splits that text again with split and, for host and port, splitAuthority. The
 * one-argument URLWithString checks the character set, the split and the authority; the
 * two-argument form resolves a reference against a base with merge and removeDotSegments and joins
 * the result with compose. The escaping helpers serve fileURLWithPath and the static encoders, and
 * percentDecode serves host, path and queryItems.
 */
#include "foundation/URL.h"

#include <filesystem>
#include <system_error>

#include <unicode/utf8.h>

namespace fnd {

namespace {

struct Components {
    std::optional<std::string> scheme;
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isGenDelim(char c) {
    return c == ':' || c == '/' || c == '?' || c == '#' || c == '[' || c == ']' || c == '@';
}
bool isSubDelim(char c) {
    switch (c) {
        case '!': case '$': case '&': case '\'': case '(': case ')':
        case '*': case '+': case ',': case ';': case '=': return true;
        default: return false;
    }
}
// Only called on characters that passed isHex.
int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Every character is one that may stand in a URL, and every "%" starts an escape.
// A second "#" is refused: a fragment may not hold one.
bool hasOnlyURLCharacters(const std::string& text) {
    // "a%2" fails because the escape is cut short; a space fails as it is in no allowed set.
    bool seenHash = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
            continue;
        }
        if (c == '#') {
            if (seenHash) return false;
            seenHash = true;
            continue;
        }
        if (!isUnreserved(c) && !isGenDelim(c) && !isSubDelim(c)) return false;
    }
    return true;
}

bool isValidScheme(const std::string& s) {
    if (s.empty() || !isAlpha(s[0])) return false;
    for (char c : s)
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

// The split of RFC 3986 appendix B.
std::optional<Components> split(const std::string& text) {
    Components parts;
    std::size_t pos = 0;
    // A scheme exists only when ':' comes before any '/', '?' or '#': "a/b:c" has no scheme and is
    // all path.
    std::size_t schemeEnd = text.find_first_of(":/?#");
    if (schemeEnd != std::string::npos && text[schemeEnd] == ':' && schemeEnd > 0) {
        std::string scheme = text.substr(0, schemeEnd);
        if (!isValidScheme(scheme)) return std::nullopt;
        parts.scheme = std::move(scheme);
        pos = schemeEnd + 1;
    } else if (schemeEnd == 0 && text[0] == ':') {
        return std::nullopt;
    }
    // "//" opens an authority that runs to the next '/', '?' or '#'.
    if (text.compare(pos, 2, "//") == 0) {
        std::size_t end = text.find_first_of("/?#", pos + 2);
        if (end == std::string::npos) end = text.size();
        parts.authority = text.substr(pos + 2, end - pos - 2);
        pos = end;
    }
    std::size_t pathEnd = text.find_first_of("?#", pos);
    if (pathEnd == std::string::npos) pathEnd = text.size();
    parts.path = text.substr(pos, pathEnd - pos);
    pos = pathEnd;
    if (pos < text.size() && text[pos] == '?') {
        // The query runs to the first '#'; the fragment takes the rest.
        std::size_t end = text.find('#', pos + 1);
        if (end == std::string::npos) end = text.size();
        parts.query = text.substr(pos + 1, end - pos - 1);
        pos = end;
    }
    if (pos < text.size() && text[pos] == '#') parts.fragment = text.substr(pos + 1);
    return parts;
}

struct Authority {
    std::string host;
    std::optional<int> port;
};

// userinfo@host:port, with "[...]" around an IPv6 host. Nothing when the port is not a port.
std::optional<Authority> splitAuthority(const std::string& authority) {
    Authority out;
    std::string hostPort = authority;
    // The last '@' ends the userinfo, which is discarded.
    std::size_t at = hostPort.rfind('@');
    if (at != std::string::npos) hostPort = hostPort.substr(at + 1);
    std::string portText;
    // "[::1]:8080" gives host "::1" and port "8080"; anything after ']' but a ':' is refused.
    if (!hostPort.empty() && hostPort[0] == '[') {
        std::size_t close = hostPort.find(']');
        if (close == std::string::npos) return std::nullopt;
        out.host = hostPort.substr(1, close - 1);
        std::string rest = hostPort.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return std::nullopt;
            portText = rest.substr(1);
        }
    } else {
        // "h:80" gives host "h" and port "80"; "h:" leaves an empty port text, which means no
        // port.
        std::size_t colon = hostPort.rfind(':');
        if (colon != std::string::npos) {
            portText = hostPort.substr(colon + 1);
            hostPort.resize(colon);
        }
        // Brackets are allowed only around a whole host.
        if (hostPort.find_first_of("[]") != std::string::npos) return std::nullopt;
        out.host = hostPort;
    }
    if (!portText.empty()) {
        // At most five digits, so the int cannot overflow before the range check (99999 fits).
        if (portText.size() > 5) return std::nullopt;
        int port = 0;
        for (char c : portText) {
            if (!isDigit(c)) return std::nullopt;
            port = port * 10 + (c - '0');
        }
        if (port > 65535) return std::nullopt;
        out.port = port;
    }
    return out;
}

// The inverse of split: a present but empty part keeps its delimiter.
std::string compose(const Components& c) {
    std::string out;
    if (c.scheme) out += *c.scheme + ":";
    if (c.authority) out += "//" + *c.authority;
    out += c.path;
    if (c.query) out += "?" + *c.query;
    if (c.fragment) out += "#" + *c.fragment;
    return out;
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string input) {
    std::string output;
    std::size_t i = 0;
    auto rest = [&](std::string_view prefix) { return std::string_view(input).substr(i).substr(0, prefix.size()) == prefix; };
    auto dropLastSegment = [&] {
        std::size_t slash = output.rfind('/');
        output.resize(slash == std::string::npos ? 0 : slash);
    };
    while (i < input.size()) {
        std::string_view remaining = std::string_view(input).substr(i);
        if (rest("../")) {
            i += 3;
        } else if (rest("./")) {
            i += 2;
        } else if (rest("/./")) {
            i += 2;  // leaves "/"
        } else if (remaining == "/.") {
            // i stays put, so the next pass copies the "/" and "/a/." ends as "/a/".
            input.replace(i, 2, "/");
        } else if (rest("/../")) {
            i += 3;  // leaves "/"
            dropLastSegment();
        } else if (remaining == "/..") {
            // As above after dropping a segment: "/a/b/.." ends as "/a/".
            input.replace(i, 3, "/");
            dropLastSegment();
        } else if (remaining == "." || remaining == "..") {
            i = input.size();
        } else {
            // Moves one segment, with its leading slash, to the output.
            std::size_t start = i;
            if (input[i] == '/') ++i;
            std::size_t next = input.find('/', i);
            if (next == std::string::npos) next = input.size();
            output.append(input, start, next - start);
            i = next;
        }
    }
    return output;
}

std::string merge(const Components& base, const std::string& refPath) {
    // An authority with an empty path resolves "c" to "/c".
    if (base.authority && base.path.empty()) return "/" + refPath;
    std::size_t slash = base.path.rfind('/');
    if (slash == std::string::npos) return refPath;
    // Base path "/a/b" with "c" gives "/a/c"; a base path without a slash gives the reference
    // alone.
    return base.path.substr(0, slash + 1) + refPath;
}

bool isValidUtf8(const std::string& s) {
    int32_t i = 0, n = static_cast<int32_t>(s.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
        // U8_NEXT yields a negative code point for an ill-formed sequence.
        if (c < 0) return false;
    }
    return true;
}

void appendEscaped(std::string& out, unsigned char c) {
    // Upper-case hex, so a space becomes "%20".
    static const char digits[] = "0123456789ABCDEF";
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 0xf];
}

std::string encode(const std::string& s, bool (*keep)(char)) {
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        if (keep(static_cast<char>(c))) {
            out += static_cast<char>(c);
        } else {
            appendEscaped(out, c);
        }
    }
    return out;
}

// ';' and '%' are escaped, so "/a;b" becomes "/a%3Bb" and "/5%" becomes "/5%25".
bool keepInPath(char c) {
    return isUnreserved(c) || c == '/' || c == ':' || c == '@' || (isSubDelim(c) && c != ';');
}

}  // namespace

std::optional<URL> URL::URLWithString(const std::string& text) {
    // Only this form refuses empty text; the two-argument form reads an empty reference as the
    // base without its fragment.
    if (text.empty() || !hasOnlyURLCharacters(text)) return std::nullopt;
    auto parts = split(text);
    if (!parts) return std::nullopt;
    // Only the port and the bracket layout are checked; the host text is not.
    if (parts->authority && !splitAuthority(*parts->authority)) return std::nullopt;
    // Kept as given, not normalised, so operator== compares text as written.
    return URL(text);
}

std::optional<URL> URL::URLWithString(const std::string& text, const URL& base) {
    if (!hasOnlyURLCharacters(text)) return std::nullopt;
    auto ref = split(text);
    auto b = split(base.text_);
    if (!ref || !b) return std::nullopt;

    // RFC 3986 section 5.2.2, strict.
    Components target;
    // Strict: a reference with a scheme is taken whole, even when that scheme matches the base's.
    if (ref->scheme) {
        target.scheme = ref->scheme;
        target.authority = ref->authority;
        target.path = removeDotSegments(ref->path);
        target.query = ref->query;
    } else {
        if (ref->authority) {
            target.authority = ref->authority;
            target.path = removeDotSegments(ref->path);
            target.query = ref->query;
        } else {
            if (ref->path.empty()) {
                target.path = b->path;
                target.query = ref->query ? ref->query : b->query;
            } else {
                if (ref->path[0] == '/')
                    target.path = removeDotSegments(ref->path);
                else
                    target.path = removeDotSegments(merge(*b, ref->path));
                target.query = ref->query;
            }
            target.authority = b->authority;
        }
        target.scheme = b->scheme;
    }
    target.fragment = ref->fragment;
    // The reference's authority has not been checked yet, so the result's is checked here.
    if (target.authority && !splitAuthority(*target.authority)) return std::nullopt;
    std::string result = compose(target);
    if (result.empty()) return std::nullopt;
    return URL(result);
}

URL URL::fileURLWithPath(const std::string& path) {
    std::string absolute = path;
    // A relative path is made absolute against the current directory, an empty one means that
    // directory; if that fails the text only gains a leading "/".
    if (absolute.empty() || absolute[0] != '/') {
        std::error_code ec;
        auto full = std::filesystem::absolute(std::filesystem::path(path.empty() ? "." : path), ec);
        if (!ec) absolute = full.string();
        if (absolute.empty() || absolute[0] != '/') absolute = "/" + absolute;
    }
    return URL("file://" + encode(absolute, keepInPath));
}

std::string URL::scheme() const {
    auto parts = split(text_);
    return parts && parts->scheme ? *parts->scheme : std::string();
}

std::string URL::host() const {
    auto parts = split(text_);
    if (!parts || !parts->authority) return {};
    auto authority = splitAuthority(*parts->authority);
    // Percent-decoded; empty without an authority or when it does not split.
    return authority ? percentDecode(authority->host) : std::string();
}

std::optional<int> URL::port() const {
    auto parts = split(text_);
    if (!parts || !parts->authority) return std::nullopt;
    auto authority = splitAuthority(*parts->authority);
    return authority ? authority->port : std::nullopt;
}

std::string URL::path() const {
    auto parts = split(text_);
    if (!parts) return {};
    std::string path = parts->path;
    // "/a/b/" becomes "/a/b", while "/" stays.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    std::string decoded = percentDecode(path);
    // Escapes that do not decode to text give no path rather than broken text.
    return isValidUtf8(decoded) ? decoded : std::string();
}

std::string URL::query() const {
    auto parts = split(text_);
    return parts && parts->query ? *parts->query : std::string();
}

std::string URL::fragment() const {
    auto parts = split(text_);
    return parts && parts->fragment ? *parts->fragment : std::string();
}

std::vector<std::pair<std::string, std::string>> URL::queryItems() const {
    std::vector<std::pair<std::string, std::string>> items;
    auto parts = split(text_);
    if (!parts || !parts->query) return items;
    const std::string& q = *parts->query;
    std::size_t start = 0;
    // Empty items from "&&" or a trailing "&" are skipped, so "a=1&&b" gives ("a", "1") and ("b",
    // ""); '+' is not turned into a space.
    while (start <= q.size()) {
        std::size_t end = q.find('&', start);
        if (end == std::string::npos) end = q.size();
        std::string item = q.substr(start, end - start);
        if (!item.empty()) {
            std::size_t eq = item.find('=');
            if (eq == std::string::npos)
                items.emplace_back(percentDecode(item), std::string());
            else
                items.emplace_back(percentDecode(item.substr(0, eq)), percentDecode(item.substr(eq + 1)));
        }
        start = end + 1;
    }
    return items;
}

std::string URL::percentEncodeQueryValue(const std::string& s) {
    // "a b&c" becomes "a%20b%26c".
    return encode(s, isUnreserved);
}

std::string URL::percentEncodeURL(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Well-formed escapes pass through, but a stray '%' is escaped: "100%" becomes "100%25".
        bool escape = c == '%' && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2]);
        if (escape || isUnreserved(static_cast<char>(c)) || isGenDelim(static_cast<char>(c)) ||
            isSubDelim(static_cast<char>(c))) {
            out += static_cast<char>(c);
        } else {
            appendEscaped(out, c);
        }
    }
    return out;
}

std::string URL::percentDecode(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A malformed escape such as "%zz" is copied unchanged; decoded bytes need not be valid
        // UTF-8.
        if (s[i] == '%' && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2])) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace fnd
