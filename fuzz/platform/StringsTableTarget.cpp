// String tables: a table read, written out again, reads back the same, and a
// table of UTF-8 text holds only UTF-8 text.
#include "FuzzTarget.h"
#include "foundation/Bundle.h"

namespace dravo::fuzz {

namespace {
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out + "\"";
}
}  // namespace

int stringsTable(const std::uint8_t* data, std::size_t size) {
    const std::string input(text(data, size));
    const fnd::Dictionary table = fnd::parseStringsFile(input);
    const bool utf8 = isValidUtf8(input);
    std::string written;
    for (const auto& [key, value] : table) {
        check(value.isString(), "every entry is text");
        if (utf8) check(isValidUtf8(key) && isValidUtf8(value.stringValue()), "escapes decode to whole characters");
        written += quoted(key) + " = " + quoted(value.stringValue()) + ";\n";
    }
    check(fnd::parseStringsFile(written) == table, "a table written out again reads back the same");
    return 0;
}

}  // namespace dravo::fuzz
