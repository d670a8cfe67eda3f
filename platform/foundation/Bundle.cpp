/*
 * Finds the app's resource folder, the files in a bundle, its Info.json keys and its localised
 * .strings tables. The main path comes from the DRAVO_RESOURCES environment variable when it is
 * set and not empty, else from the built-in default. setMainBundlePath can replace it, and
 * mainLock guards every read and write of it. Localised lookups go through loadTable, which picks
 * the first language folder that holds the table and parses it with parseStringsFile. Nothing is
 * cached, so each lookup reads and parses the file again.
 */
#include "foundation/Bundle.h"

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "foundation/Date.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Utf16.h"

#ifndef DRAVO_RESOURCES_DIR
#define DRAVO_RESOURCES_DIR "resources"
#endif

namespace fnd {

namespace {
std::mutex mainLock;

std::string& mainPath() {
    // Set once, at the first call. After that only setMainBundlePath changes it.
    static std::string path = [] {
        if (const char* env = std::getenv("DRAVO_RESOURCES"); env && *env) return std::string(env);
        return std::string(DRAVO_RESOURCES_DIR);
    }();
    return path;
}

// Returns a copy taken under the lock, so loadTable can read files without holding mainLock.
std::string mainPathCopy() {
    std::lock_guard<std::mutex> lock(mainLock);
    return mainPath();
}

// A cursor over the text of a strings file. `s` is a reference, so the text must outlive the
// parser; parseStringsFile keeps `body` alive for that.
struct StringsParser {
    const std::string& s;
    std::size_t i = 0;

    // An unclosed block comment consumes the rest of the text.
    void skipSpaceAndComments() {
        while (i < s.size()) {
            char c = s[i];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++i;
            } else if (s.compare(i, 2, "//") == 0) {
                while (i < s.size() && s[i] != '\n') ++i;
            } else if (s.compare(i, 2, "/*") == 0) {
                auto end = s.find("*/", i + 2);
                i = end == std::string::npos ? s.size() : end + 2;
            } else {
                break;
            }
        }
    }

    // The one to four hex digits of a \U escape; nothing when there are none.
    std::optional<char32_t> hexUnit() {
        char32_t unit = 0;
        int digits = 0;
        // Stops after four digits, so "\U00e9x" reads 00e9 and leaves "x" as plain text.
        while (digits < 4 && i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i]))) {
            const auto h = static_cast<unsigned char>(s[i]);
            unit = unit * 16 + static_cast<char32_t>(std::isdigit(h) ? h - '0' : std::tolower(h) - 'a' + 10);
            ++i;
            ++digits;
        }
        if (digits == 0) return std::nullopt;
        return unit;
    }

    // A quoted string with escapes; nothing when the text is not a well-formed string.
    std::optional<std::string> quoted() {
        // Expects the cursor on the opening quote and leaves it just past the closing one. Text
        // without a closing quote gives nothing.
        if (i >= s.size() || s[i] != '"') return std::nullopt;
        ++i;
        std::string out;
        while (i < s.size()) {
            char c = s[i++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character gives nothing.
            if (i >= s.size()) return std::nullopt;
            char e = s[i++];
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case 'U':
                case 'u': {
                    auto unit = hexUnit();
                    if (!unit) return std::nullopt;
                    char32_t cp = *unit;
                    // Characters beyond the first plane are escaped as their two
                    // UTF-16 halves, the high one first.
                    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i] == '\\' &&
                        (s[i + 1] == 'U' || s[i + 1] == 'u')) {
                        // Remembered so that a following escape that is not a low half is read
                        // again as its own character. "\UD83D\UDE00" gives 0x10000 + (0x3D << 10)
                        // + 0x200 = 0x1F600.
                        const std::size_t next = i;
                        i += 2;
                        auto low = hexUnit();
                        if (low && *low >= 0xDC00 && *low <= 0xDFFF) cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                        else i = next;
                    }
                    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // half a character is none
                    utf16::appendUtf8(out, cp);
                    break;
                }
                // An unknown escape keeps the character itself: "\q" gives "q".
                default: out += e; break;
            }
        }
        return std::nullopt;
    }

    // Resynchronises after a bad entry by moving just past the next newline or ';'.
    void skipToNextLine() {
        while (i < s.size() && s[i] != '\n' && s[i] != ';') ++i;
        if (i < s.size()) ++i;
    }
};
}  // namespace

Dictionary parseStringsFile(const std::string& text) {
    Dictionary out;
    std::string body = text;
    // A UTF-8 byte order mark at the start is dropped.
    if (body.rfind("\xEF\xBB\xBF", 0) == 0) body.erase(0, 3);
    StringsParser p{body};
    while (true) {
        p.skipSpaceAndComments();
        if (p.i >= body.size()) break;
        auto key = p.quoted();
        // A malformed entry is skipped rather than ending the parse, so one bad line loses only
        // that entry.
        if (!key) {
            p.skipToNextLine();
            continue;
        }
        p.skipSpaceAndComments();
        if (p.i >= body.size() || body[p.i] != '=') {
            p.skipToNextLine();
            continue;
        }
        ++p.i;
        p.skipSpaceAndComments();
        auto value = p.quoted();
        if (!value) {
            p.skipToNextLine();
            continue;
        }
        p.skipSpaceAndComments();
        // An entry counts only when ';' closes it. A repeated key takes the later value.
        if (p.i < body.size() && body[p.i] == ';') {
            ++p.i;
            out[*key] = Value(*value);
        } else {
            p.skipToNextLine();
        }
    }
    return out;
}

Bundle& Bundle::mainBundle() {
    // One per thread: the path is refreshed on every call, and a caller on
    // another thread (a chat's formatting queue) may be reading its own copy.
    thread_local Bundle bundle("");
    std::lock_guard<std::mutex> lock(mainLock);
    // The path is refreshed on every call, so a setMainBundlePath on any thread reaches every
    // thread's bundle at its next call.
    bundle.path_ = mainPath();
    return bundle;
}

void Bundle::setMainBundlePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(mainLock);
    mainPath() = path;
}

std::optional<Bundle> Bundle::bundleWithPath(const std::string& path) {
    bool dir = false;
    // Only an existing directory makes a bundle.
    if (!files::exists(path, &dir) || !dir) return std::nullopt;
    return Bundle(path);
}

Bundle::Bundle(std::string path) : path_(std::move(path)) {}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type,
                                                   const std::string& directory) const {
    if (name.empty()) return std::nullopt;
    std::string file = name;
    // The type is added only when the name does not already end in it: ("icon", "png") and
    // ("icon.png", "png") both give "icon.png". A directory by that name also counts as found
    // below.
    if (!type.empty() && paths::pathExtension(name) != type) file += "." + type;
    std::string base = directory.empty() ? path_ : paths::join(path_, directory);
    std::string full = paths::join(base, file);
    bool dir = false;
    if (files::exists(full, &dir)) return full;
    return std::nullopt;
}

namespace {
std::string developmentRegionOf(const std::string& bundlePath) {
    // A missing or unreadable Info.json gives an empty region.
    auto data = files::read(paths::join(bundlePath, "Info.json"));
    if (!data) return {};
    const Value region = Value::fromJSON(*data)["CFBundleDevelopmentRegion"];
    return region.isString() ? region.stringValue() : std::string();
}

// Localised tables are looked up in the current language's folder first; when
// the bundle is not localised for it, in the development region's folder (the
// bundle's own, else the app's), as a phone set to another language shows the
// app in the language it was made in; then in "Base.lproj", "en.lproj" and
// the bundle's root.
Dictionary loadTable(const std::string& bundlePath, const std::string& table) {
    // An empty table name means Localizable.
    std::string file = (table.empty() ? std::string("Localizable") : table) + ".strings";
    std::string lang = Locale::currentLocale();
    std::vector<std::string> dirs;
    if (!lang.empty()) {
        // A locale "zh_CN" gives the folders zh-CN.lproj, zh-Hans.lproj and zh.lproj, in that
        // order.
        std::string dashed = lang;
        for (auto& c : dashed)
            if (c == '_') c = '-';
        dirs.push_back(dashed + ".lproj");
        auto sep = lang.find_first_of("_-");
        std::string base = lang.substr(0, sep);
        if (base == "zh") {
            dirs.push_back("zh-Hans.lproj");
        }
        dirs.push_back(base + ".lproj");
    }
    std::string region = developmentRegionOf(bundlePath);
    // When the bundle names no region, the app's main folder is asked instead.
    if (region.empty()) region = developmentRegionOf(mainPathCopy());
    // A region read from a file names a folder of the bundle, nothing more.
    if (!region.empty() && region.find('/') == std::string::npos && region != "." && region != "..")
        dirs.push_back(region + ".lproj");
    dirs.push_back("Base.lproj");
    dirs.push_back("en.lproj");
    dirs.push_back("");
    // The first readable file wins even when it lacks the key. Later folders are never merged in.
    for (const auto& d : dirs) {
        std::string path = d.empty() ? paths::join(bundlePath, file) : paths::join(paths::join(bundlePath, d), file);
        if (auto data = files::read(path)) return parseStringsFile(data->toString());
    }
    // When no folder has the table, the result is an empty dictionary.
    return {};
}
}  // namespace

std::string Bundle::localizedStringForKey(const std::string& key, const std::string& value,
                                          const std::string& table) const {
    // The table is read and parsed again on every call.
    Dictionary strings = loadTable(path_, table);
    auto it = strings.find(key);
    if (it != strings.end()) return it->second.stringValue();
    // A missing key gives `value` when it is given, else the key itself.
    return value.empty() ? key : value;
}

std::string Bundle::localizedStringOrEmpty(const std::string& key, const std::string& table) const {
    Dictionary strings = loadTable(path_, table);
    auto it = strings.find(key);
    return it == strings.end() ? std::string() : it->second.stringValue();
}

Dictionary Bundle::localizedStringTable(const std::string& table) const { return loadTable(path_, table); }

std::string Bundle::developmentRegion() const { return developmentRegionOf(path_); }

Value Bundle::objectForInfoDictionaryKey(const std::string& key) const {
    // Info.json is read again on every call. A missing file gives an empty Value.
    auto data = files::read(paths::join(path_, "Info.json"));
    if (!data) return Value();
    Value info = Value::fromJSON(*data);
    return info[key];
}

}  // namespace fnd
