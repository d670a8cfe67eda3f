// The emotion word map (an XML property list in Documents): a word written into
// a map reads back as it was, and any file reads as a word or nothing.
#include "FuzzTarget.h"
#include "chat-kit/emoji/ParleEmotionEscape.h"
#include "foundation/Paths.h"

namespace dravo::fuzz {

namespace {
std::string escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            default: out += c;
        }
    }
    return out;
}
}  // namespace

int emotionMap(const std::uint8_t* data, std::size_t size) {
    const std::string path = fnd::paths::join(fnd::paths::documents(), "EmotionTextMapList.plist");
    const std::string input(text(data, size));
    auto& escape = ParleEmotionEscape::sharedInstance();

    // The bytes as the map file itself.
    check(fnd::files::write(path, input), "the test writes the map");
    for (const char* key : {"[):]", "smile", ""}) (void)escape.getEmojiTextByKey(key);

    // The bytes as a key and a word (split at the first NUL) in a well-formed map.
    const auto nul = input.find('\0');
    const std::string key = input.substr(0, nul);
    const std::string word = nul == std::string::npos ? std::string() : input.substr(nul + 1);
    const std::string map = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                            "\t<key>other</key>\n\t<array><string>x</string></array>\n"
                            "\t<key>" + escaped(key) + "</key>\n\t<string>" + escaped(word) + "</string>\n</dict>\n</plist>\n";
    check(fnd::files::write(path, map), "the test writes the map");
    auto read = escape.getEmojiTextByKey(key);
    if (key != "other") check(read == word, "a word written into the map reads back as it was");
    return 0;
}

}  // namespace dravo::fuzz
