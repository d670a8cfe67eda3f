#pragma once
// URLs (NSURL): parsing, parts, percent-encoding and RFC 3986 resolution.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fnd {

class URL {
public:
    // Nothing when the text is not a URL (empty, spaces or characters outside
    // the URL set that are not percent-encoded).
    static std::optional<URL> URLWithString(const std::string& text);
    // `text` resolved against `base` (RFC 3986 section 5.2).
    static std::optional<URL> URLWithString(const std::string& text, const URL& base);
    static URL fileURLWithPath(const std::string& path);

    const std::string& absoluteString() const { return text_; }
    std::string scheme() const;
    std::string host() const;
    std::optional<int> port() const;
    // Percent-decoded, without a trailing slash (except "/" itself); empty when the
    // escapes do not decode to UTF-8 text.
    std::string path() const;
    std::string query() const;  // as written, without "?"
    std::string fragment() const;
    bool isFileURL() const { return scheme() == "file"; }
    // Query items, percent-decoded, in order.
    std::vector<std::pair<std::string, std::string>> queryItems() const;

    bool operator==(const URL& o) const { return text_ == o.text_; }

    // Percent-encodes everything but unreserved characters (A-Z a-z 0-9 - . _ ~),
    // as a query value needs ("&", "=", "+", spaces and non-ASCII are encoded).
    static std::string percentEncodeQueryValue(const std::string& s);
    // Encodes what may not stand in a URL; keeps reserved characters and existing escapes.
    static std::string percentEncodeURL(const std::string& s);
    static std::string percentDecode(const std::string& s);

private:
    explicit URL(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

}  // namespace fnd
