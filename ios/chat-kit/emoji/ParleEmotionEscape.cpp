/*
 * Turns emotion codes, found by a configurable regular expression, into attributed text. Each
 * match becomes an inline image attachment, a bracketed word from a property-list map file, or the
 * placeholder. The shared instance holds the pattern and a code-to-image-name dictionary, both set
 * through its setters. attributtedStringFromText compiles the pattern, collects every match, then
 * rebuilds the text piece by piece, and the chatting and input-view forms lay an optional font
 * over the result. Words come from getEmojiTextByKey, which reads the map file and runs a small
 * forward-only scanner that knows just enough XML to find one string in the root dictionary.
 */
#include "chat-kit/emoji/ParleEmotionEscape.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "chat-kit/emoji/PKTextAttachment.h"
#include "chat-kit/emoji/ParleEmoji.h"
#include "foundation/Paths.h"
#include "foundation/Singletons.h"
#include "foundation/Utf16.h"
#include "ui/Image.h"

namespace dravo {

namespace {

constexpr const char* kMapFileName = "EmotionTextMapList.plist";
// Placeholder appended for a code that has neither an image nor a word in the map file.
constexpr const char* kUnknownEmotion = "[表情]";

// --- The map file: an XML property list whose root is a dictionary of strings.

void decodeEntities(std::string_view in, std::string& out) {
    // Copies text through, turning the five named XML entities and numeric character references
    // into characters, e.g. "&amp;" gives "&" and "&#x1F600;" gives the character U+1F600 by way
    // of ParleEmoji::emojiWithCode.
    for (std::size_t i = 0; i < in.size();) {
        if (in[i] != '&') {
            out += in[i++];
            continue;
        }
        std::size_t semi = in.find(';', i);
        // An ampersand with no semicolon after it ends decoding: the rest is copied verbatim.
        if (semi == std::string_view::npos) {
            out.append(in.substr(i));
            return;
        }
        std::string_view name = in.substr(i + 1, semi - i - 1);
        if (name == "lt") out += '<';
        else if (name == "gt") out += '>';
        else if (name == "amp") out += '&';
        else if (name == "quot") out += '"';
        else if (name == "apos") out += '\'';
        else if (name.size() > 1 && name[0] == '#') {
            bool hex = name[1] == 'x' || name[1] == 'X';
            std::string digits(name.substr(hex ? 2 : 1));
            char* end = nullptr;
            // An empty digit string, as in "&#x;", gives -1 and leaves end null, so the reference
            // is kept as written.
            long cp = digits.empty() ? -1 : std::strtol(digits.c_str(), &end, hex ? 16 : 10);
            // The reference is replaced only when strtol consumed every digit and the value lies
            // in 1..0x10FFFF; "&#12a;" or "&#0;" is kept verbatim.
            if (end && *end == '\0' && cp > 0 && cp <= 0x10FFFF) out += ParleEmoji::emojiWithCode(static_cast<int>(cp));
            else out.append(in.substr(i, semi - i + 1));
        } else {
            // Unknown named entities such as "&nbsp;" pass through unchanged.
            out.append(in.substr(i, semi - i + 1));
        }
        // Decoding resumes after the semicolon, so a reference is never read twice.
        i = semi + 1;
    }
}

// A forward-only reader over plist XML: pos_ only advances, so each scanner serves one lookup, and
// getEmojiTextByKey makes a fresh one per call.
class PlistScanner {
public:
    explicit PlistScanner(std::string_view xml) : xml_(xml) {}

    // The string the root dictionary holds for key; nothing when it holds none
    // or another kind of value.
    std::optional<std::string> stringForKey(std::string_view key) {
        if (!enterRootDictionary()) return std::nullopt;
        for (;;) {
            std::string tag = nextTag();
            // A key must come first in each pair; any other tag ends the search without a value.
            if (tag != "key") return std::nullopt;  // "/dict", the end or a malformed file
            // Keys are entity-decoded before comparison, so "a&amp;b" in the file matches the key
            // "a&b".
            std::optional<std::string> k = textUntil("</key>");
            if (!k) return std::nullopt;
            std::string valueTag = nextTag();
            // A closing tag or the end right after a key means the pair has no value, so the
            // search stops.
            if (valueTag.empty() || valueTag[0] == '/') return std::nullopt;
            std::optional<std::string> value;
            if (valueTag == "string") value = textUntil("</string>");
            else if (valueTag == "string/") value = std::string();
            else if (!skipElement(valueTag)) return std::nullopt;
            // The first matching key wins. When its value was skipped as another kind, value is
            // still empty, so the answer is nothing.
            if (*k == key) return value;
        }
    }

private:
    // Accepts an optional <plist> wrapper before the root <dict>; any other first element means
    // the file has no usable root dictionary.
    bool enterRootDictionary() {
        for (;;) {
            std::string tag = nextTag();
            if (tag.empty()) return false;
            if (tag == "dict") return true;
            if (tag != "plist") return false;
        }
    }

    // The next element tag as "key", "/dict" (closing) or "true/" (empty),
    // skipping the declaration, the document type, comments and text between
    // tags; "" at the end.
    std::string nextTag() {
        for (;;) {
            std::size_t open = xml_.find('<', pos_);
            if (open == std::string_view::npos) return {};
            // Comments are handled before the general '>' search because their text may itself
            // contain '>'.
            if (xml_.compare(open, 4, "<!--") == 0) {
                std::size_t close = xml_.find("-->", open + 4);
                if (close == std::string_view::npos) return {};
                pos_ = close + 3;
                continue;
            }
            std::size_t close = xml_.find('>', open);
            if (close == std::string_view::npos) return {};
            pos_ = close + 1;
            std::string_view inner = xml_.substr(open + 1, close - open - 1);
            // "<?xml ...?>", "<!DOCTYPE ...>" and an empty "<>" are skipped.
            if (inner.empty() || inner[0] == '?' || inner[0] == '!') continue;
            bool closing = inner[0] == '/';
            bool empty = inner.back() == '/';
            std::size_t nameStart = closing ? 1 : 0;
            // The name ends at whitespace or a slash, so attributes are dropped: "<key id='1'>"
            // yields "key" and "<true />" yields "true/".
            std::size_t nameEnd = inner.find_first_of(" \t\r\n/", nameStart);
            if (nameEnd == std::string_view::npos) nameEnd = inner.size();
            std::string name(inner.substr(nameStart, nameEnd - nameStart));
            // A tag without a name, such as "</>", reads as the end of input to every caller.
            if (name.empty()) return {};
            return (closing ? "/" : "") + name + (empty && !closing ? "/" : "");
        }
    }

    // Returns the decoded text between the current position and the next occurrence of end, then
    // moves past end; nested tags in between are not interpreted.
    std::optional<std::string> textUntil(std::string_view end) {
        std::size_t at = xml_.find(end, pos_);
        if (at == std::string_view::npos) return std::nullopt;
        std::string out;
        decodeEntities(xml_.substr(pos_, at - pos_), out);
        pos_ = at + end.size();
        return out;
    }

    // Skips a value of another kind (number, date, array, nested dictionary).
    bool skipElement(const std::string& name) {
        if (name.back() == '/') return true;
        // Only tags with the same name are counted, which is enough for nested arrays or
        // dictionaries, e.g. <array><array/></array> closes at depth 0 after one "/array".
        int depth = 1;
        while (depth > 0) {
            std::string t = nextTag();
            if (t.empty()) return false;
            if (t == name) ++depth;
            else if (t == "/" + name) --depth;
        }
        return true;
    }

    std::string_view xml_;
    std::size_t pos_ = 0;
};

// A code from received text names an image only as a plain name, so that it
// cannot point the lookup at a file outside the app's images.
bool isPlainImageName(const std::string& name) {
    // Rejects empty names, any path separator, and the two directory references.
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

}  // namespace

ParleEmotionEscape& ParleEmotionEscape::sharedInstance() {
    // Created on first call; C++ runs a function-local static's initialization once, even with
    // concurrent callers.
    static fnd::Shared<ParleEmotionEscape> instance;
    return instance.get();
}

std::optional<ui::AttributedString> ParleEmotionEscape::Class::attributtedStringFromText(const std::string&) {
    return std::nullopt;
}

std::optional<ui::AttributedString> ParleEmotionEscape::Class::attStringFromTextForChatting(const std::string&) {
    return std::nullopt;
}

std::optional<ui::AttributedString> ParleEmotionEscape::Class::attStringFromTextForInputView(const std::string&) {
    return std::nullopt;
}

ui::AttributedString ParleEmotionEscape::attributtedStringFromText(const std::string& text) const {
    // With no pattern, or an empty one, the text is returned as plain attributed text.
    if (!pattern_ || pattern_->empty()) return ui::AttributedString(text);

    UErrorCode status = U_ZERO_ERROR;
    const std::u16string pattern16 = fnd::utf16::fromUtf8(*pattern_);
    icu::UnicodeString pattern(pattern16.data(), static_cast<int32_t>(pattern16.size()));
    // The pattern is compiled anew on every call and matches case-insensitively; a pattern ICU
    // rejects leaves the text unchanged.
    std::unique_ptr<icu::RegexPattern> regex(icu::RegexPattern::compile(pattern, UREGEX_CASE_INSENSITIVE, status));
    if (U_FAILURE(status) || !regex) return ui::AttributedString(text);  // finds nothing

    // Match offsets from ICU count UTF-16 units, so the pieces are cut from this UTF-16 copy and
    // converted back, never from the UTF-8 input.
    const std::u16string units = fnd::utf16::fromUtf8(text);
    icu::UnicodeString subject(units.data(), static_cast<int32_t>(units.size()));
    std::unique_ptr<icu::RegexMatcher> matcher(regex->matcher(subject, status));
    if (U_FAILURE(status) || !matcher) return ui::AttributedString(text);
    std::vector<std::pair<std::size_t, std::size_t>> matches;
    while (matcher->find(status) && U_SUCCESS(status)) {
        auto start = matcher->start(status);
        auto end = matcher->end(status);
        // If ICU reports an error midway, the matches gathered so far are still used.
        if (U_FAILURE(status)) break;
        matches.emplace_back(static_cast<std::size_t>(start), static_cast<std::size_t>(end));
    }

    // Matches neither overlap nor move each other, so the pieces can be laid end to end.
    auto piece = [&](std::size_t from, std::size_t to) {
        return fnd::utf16::toUtf8(std::u16string_view(units).substr(from, to - from));
    };
    // Example: with pattern "\[[a-z]+\]" and text "hi[smile]!", the match is 2..9, giving "hi", a
    // conversion of "[smile]", then "!".
    ui::AttributedString result;
    std::size_t done = 0;
    for (auto [start, end] : matches) {
        result.append(ui::AttributedString(piece(done, start)));
        const std::string code = piece(start, end);

        auto attachment = std::make_shared<PKTextAttachment>();
        // The attachment records the code itself, not the resolved image name, and is discarded
        // when no image is found.
        attachment->setImageName(code);
        std::shared_ptr<ui::Image> image;
        std::string imageName;
        if (dictionary_) {
            // An entry whose value yields an empty string is treated as absent, so lookup falls
            // through to the code as an image name.
            if (auto it = dictionary_->find(code); it != dictionary_->end()) imageName = it->second.stringValue();
        }
        // Lookup order: the dictionary's image name, then the code itself as an image name when it
        // is a plain name, then the map file's word, then the placeholder.
        if (!imageName.empty()) image = ui::Image::imageNamed(imageName);
        else if (isPlainImageName(code)) image = ui::Image::imageNamed(code);
        if (image) {
            attachment->image = image;
            result.append(ui::AttributedString::attributedStringWithAttachment(attachment));
        } else if (auto word = getEmojiTextByKey(code)) {
            result.append(ui::AttributedString("[" + *word + "]"));
        } else {
            result.append(ui::AttributedString(kUnknownEmotion));
        }
        // The next plain piece starts where this match ended.
        done = end;
    }
    // The text after the last match, or the whole text when nothing matched.
    result.append(ui::AttributedString(piece(done, units.size())));
    return result;
}

ui::AttributedString ParleEmotionEscape::attStringFromTextForChatting(const std::string& text,
                                                                      const std::optional<ui::Font>& textFont) const {
    ui::AttributedString result = attributtedStringFromText(text);
    // Without a font the converted text is returned as is; with one, the font covers every
    // character, attachments included.
    if (textFont) {
        ui::TextAttributes attributes;
        attributes.font = textFont;
        result.addAttributes(attributes);
    }
    return result;
}

ui::AttributedString ParleEmotionEscape::attStringFromTextForInputView(const std::string& text,
                                                                       const std::optional<ui::Font>& textFont) const {
    // The input view uses exactly the chatting conversion.
    return attStringFromTextForChatting(text, textFont);
}

std::optional<std::string> ParleEmotionEscape::getEmojiTextByKey(const std::string& key) const {
    auto data = fnd::files::read(fnd::paths::join(fnd::paths::documents(), kMapFileName));
    if (!data) return std::nullopt;
    const std::string xml = data->toString();
    // The scanner views xml, which outlives it because both live only in this statement.
    return PlistScanner(xml).stringForKey(key);
}

std::optional<std::string> ParleEmotionEscape::getEmojiImageNameByKey(const std::string&) const { return std::nullopt; }

void ParleEmotionEscape::setParleEmotionEscapePattern(std::optional<std::string> pattern) { pattern_ = std::move(pattern); }

void ParleEmotionEscape::setParleEmotionEscapeDictionary(std::optional<fnd::Dictionary> dictionary) {
    dictionary_ = std::move(dictionary);
}

}  // namespace dravo
