/*
 * Implements the header, parameter and response helpers declared alongside. Header lookups go
 * through a case-blind name match, and query strings are built from parameters sorted by name. A
 * response gets its MIME type from Content-Type and a download file name from Content-Disposition
 * or its URL. For the file name, the header is parsed into lower-cased name/value pairs and an
 * extended filename* is preferred, then filename, then the URL path. Every candidate passes
 * through one sanitiser that cuts it down to a single path component or rejects it.
 */
#include "net/HttpTypes.h"

#include <algorithm>
#include <cctype>

#include "foundation/URL.h"

namespace net {

namespace {

// Linear scan that returns a copy of the first match, so when a field is repeated the earliest one
// wins.
std::optional<std::string> findField(const HeaderFields& fields, std::string_view name) {
    for (const auto& [k, v] : fields)
        if (sameField(k, name)) return v;
    return std::nullopt;
}

// Each byte is cast through unsigned char because tolower is undefined for negative values other
// than EOF.
std::string lowerCase(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Trims only spaces and tabs; an empty or all-blank input gives an empty string, and "  a b\t"
// keeps "a b".
std::string trim(std::string_view s) {
    auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

// Splits "a=1; b=\"x;y\"" into parameters, honouring quotes and backslash escapes.
std::vector<std::pair<std::string, std::string>> headerParameters(std::string_view value) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t i = 0;
    while (i < value.size()) {
        // Finds where the parameter's name ends; a segment with no '=' before its ';', such as a
        // leading "attachment" token, is skipped whole.
        auto eq = value.find_first_of("=;", i);
        if (eq == std::string_view::npos || value[eq] == ';') {
            i = eq == std::string_view::npos ? value.size() : eq + 1;
            continue;
        }
        // Names are trimmed and lower-cased so that lookups like "filename*" match whatever case
        // the server sent.
        std::string name = lowerCase(trim(value.substr(i, eq - i)));
        std::size_t j = eq + 1;
        while (j < value.size() && (value[j] == ' ' || value[j] == '\t')) ++j;
        std::string v;
        // Quoted value: a backslash takes the next byte literally and a ';' inside the quotes does
        // not end the value, so b="x;y" gives ("b", "x;y"). Anything after the closing quote up to
        // the next ';' is dropped, and an unclosed quote runs to the end of the input.
        if (j < value.size() && value[j] == '"') {
            ++j;
            while (j < value.size() && value[j] != '"') {
                // A lone backslash at the very end is kept as itself, because the skip happens
                // only when another byte follows it.
                if (value[j] == '\\' && j + 1 < value.size()) ++j;
                v += value[j++];
            }
            auto semi = value.find(';', j);
            i = semi == std::string_view::npos ? value.size() : semi + 1;
        } else {
            auto semi = value.find(';', j);
            // An unquoted value runs to the next ';' and is trimmed; "a=;" gives ("a", "").
            v = trim(value.substr(j, semi == std::string_view::npos ? std::string_view::npos : semi - j));
            i = semi == std::string_view::npos ? value.size() : semi + 1;
        }
        out.emplace_back(std::move(name), std::move(v));
    }
    return out;
}

// Keeps only what can name a file in one folder.
std::string safeFileName(std::string name) {
    auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    // Drops control bytes below 0x20 and DEL wherever they occur in the name.
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }),
               name.end());
    name = trim(name);
    // An empty name, "." and ".." would name no file or a folder, so they come back empty, which
    // callers treat as no candidate.
    if (name.empty() || name == "." || name == "..") return {};
    return name;
}

}  // namespace

// Lengths are compared first, so std::equal never reads past the end of b.
bool sameField(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string parameterText(const fnd::Value& v) {
    if (const auto* s = v.asString()) return *s;
    return v.description();
}

// Copies the entries in the dictionary's own iteration order; percentEncodedQuery sorts them by
// name anyway.
Parameters::Parameters(const fnd::Dictionary& dictionary) {
    for (const auto& [k, v] : dictionary) items_.emplace_back(k, v);
}

// Names match exactly, with case. Only the first equal item is replaced, so duplicates passed in
// through a constructor remain.
void Parameters::set(const std::string& name, fnd::Value value) {
    for (auto& item : items_) {
        if (item.first == name) {
            item.second = std::move(value);
            return;
        }
    }
    items_.emplace_back(name, std::move(value));
}

std::string percentEncodedQuery(const Parameters& parameters) {
    // Sorts pointers instead of copying items. stable_sort keeps repeated names in the caller's
    // order, so {b=2, a=1, a=0} encodes as a=1&a=0&b=2.
    std::vector<const Parameters::Item*> sorted;
    for (const auto& item : parameters.items()) sorted.push_back(&item);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    std::string out;
    for (const auto* item : sorted) {
        if (!out.empty()) out += '&';
        out += fnd::URL::percentEncodeQueryValue(item->first);
        out += '=';
        out += fnd::URL::percentEncodeQueryValue(parameterText(item->second));
    }
    return out;
}

void Request::setValue(const std::string& value, const std::string& field) {
    // Removes every earlier field of that name in any case, then appends. The field therefore
    // moves to the end and takes the new spelling of its name.
    headers.erase(std::remove_if(headers.begin(), headers.end(), [&](const auto& h) { return sameField(h.first, field); }),
                  headers.end());
    headers.emplace_back(field, value);
}

std::optional<std::string> Request::valueForHTTPHeaderField(std::string_view field) const {
    return findField(headers, field);
}

std::optional<std::string> HTTPResponse::valueForHTTPHeaderField(std::string_view field) const {
    return findField(headerFields, field);
}

std::string HTTPResponse::MIMEType() const {
    auto type = valueForHTTPHeaderField("Content-Type");
    if (!type) return {};
    // Cuts at the first ';' and then trims, so "Text/HTML; charset=utf-8" gives "text/html". With
    // no ';', find returns npos and substr keeps the whole value.
    return lowerCase(trim(std::string_view(*type).substr(0, type->find(';'))));
}

std::string HTTPResponse::suggestedFilename() const {
    if (auto disposition = valueForHTTPHeaderField("Content-Disposition")) {
        auto params = headerParameters(*disposition);
        for (const auto& [name, value] : params) {
            if (name != "filename*") continue;
            // charset'language'percent-encoded
            auto first = value.find('\'');
            auto second = first == std::string::npos ? std::string::npos : value.find('\'', first + 1);
            if (second == std::string::npos) continue;
            auto charset = lowerCase(value.substr(0, first));
            // Only UTF-8 and US-ASCII are accepted because the decoded bytes are used as they are;
            // any other charset falls through to the next candidate.
            if (charset != "utf-8" && charset != "us-ascii") continue;
            // Decodes what follows the second quote, so UTF-8''a%20b.txt gives "a b.txt" before
            // sanitising.
            auto name2 = safeFileName(fnd::URL::percentDecode(value.substr(second + 1)));
            if (!name2.empty()) return name2;
        }
        // The plain filename is tried only after every filename* has failed, whatever their order
        // in the header.
        for (const auto& [name, value] : params) {
            if (name != "filename") continue;
            auto name2 = safeFileName(value);
            if (!name2.empty()) return name2;
        }
    }
    // Falls back to the last component of the URL's path; a path ending in '/' gives nothing and
    // falls through.
    if (auto url = fnd::URL::URLWithString(URL)) {
        auto name = safeFileName(url->path());
        if (!name.empty()) return name;
    }
    // A non-empty default, so callers always get a usable name.
    return "Unknown";
}

}  // namespace net
