/*
 * Tests how ParleEmotionEscape turns chat text into attributed strings. With no usable pattern the
 * text comes back unchanged. Each match of the escape pattern is replaced by an image attachment,
 * by the bracketed word from EmotionTextMapList.plist in the documents folder, or by the
 * placeholder [表情]. Each test first sets what it needs on the shared instance: the map file, the
 * pattern, the dictionary and, for images, the main bundle path. Later tests also check that the
 * map file is read again on every lookup and how PKTextAttachment sizes itself against a line.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chat-kit/emoji/PKTextAttachment.h"
#include "chat-kit/emoji/ParleEmotionEscape.h"
#include "foundation/Bundle.h"
#include "foundation/Paths.h"
#include "support/Harness.h"
#include "ui/Image.h"

namespace dravo {
namespace {

// Matches an opening bracket, one or more characters that are neither bracket, then a closing
// bracket, so "[):]" and "[../secret]" match but "[[x]]" does not match as a whole.
const char* const kAnyCode = R"(\[[^\[\]]+\])";  // a bracket code

// Every test goes through the one shared ParleEmotionEscape, so each test sets the pattern, map
// file or dictionary it relies on before converting.
class EmotionEscapeTest : public test::PlatformTest {
protected:
    ParleEmotionEscape& escape() { return ParleEmotionEscape::sharedInstance(); }
    // The file is written to the documents folder under the name the escape reads its words from;
    // a failed write aborts the calling test.
    void writeMapFile(const std::string& xml) {
        ASSERT_TRUE(fnd::files::write(fnd::paths::join(fnd::paths::documents(), "EmotionTextMapList.plist"), xml));
    }
    // Wraps raw key/value XML in a plist document whose root is a dict, so each test supplies only
    // the entries, entity escapes included.
    static std::string plist(const std::string& entries) {
        return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
)" + entries + "\n</dict>\n</plist>\n";
    }
    // Counts the runs that carry an attachment; a run whose attachment pointer is null adds zero.
    static std::size_t attachmentCount(const ui::AttributedString& s) {
        std::size_t n = 0;
        for (const auto& run : s.runs()) n += run.attachment != nullptr;
        return n;
    }
};

// No pattern has been set yet, so both converters must hand back the exact text with no
// attachments. Each run takes the given font, or no font when std::nullopt is passed.
TEST_F(EmotionEscapeTest, WithoutAPatternTextComesBackUnchangedWithTheFont) {
    const std::string text = "看这个[):] \U0001F60A [(S)]";
    const ui::Font font = ui::Font::systemFontOfSize(15);
    // Member-function pointers let the same checks run against the chatting and the input-view
    // converters in turn.
    for (auto convert : {&ParleEmotionEscape::attStringFromTextForChatting, &ParleEmotionEscape::attStringFromTextForInputView}) {
        ui::AttributedString withFont = (escape().*convert)(text, font);
        EXPECT_EQ(withFont.string(), text);
        EXPECT_EQ(attachmentCount(withFont), 0u);
        ASSERT_FALSE(withFont.runs().empty());
        for (const auto& run : withFont.runs()) EXPECT_EQ(run.attributes.font, font);

        ui::AttributedString plain = (escape().*convert)(text, std::nullopt);
        EXPECT_EQ(plain.string(), text);
        for (const auto& run : plain.runs()) EXPECT_FALSE(run.attributes.font);
    }
    // An empty pattern behaves like no pattern at all, and an empty input gives an empty
    // attributed string.
    escape().setParleEmotionEscapePattern("");
    EXPECT_EQ(escape().attributtedStringFromText(text).string(), text);
    EXPECT_TRUE(escape().attributtedStringFromText("").empty());
}

// The Class:: forms return nothing even for a code that would otherwise be converted. With no
// dictionary set, looking up an image name for a code also returns nothing.
TEST_F(EmotionEscapeTest, ClassVariantsAnswerNil) {
    EXPECT_FALSE(ParleEmotionEscape::Class::attributtedStringFromText("[):]"));
    EXPECT_FALSE(ParleEmotionEscape::Class::attStringFromTextForChatting("[):]"));
    EXPECT_FALSE(ParleEmotionEscape::Class::attStringFromTextForInputView("[):]"));
    EXPECT_FALSE(escape().getEmojiImageNameByKey("[):]"));
}

// Codes the map file names become their word in brackets, and codes it does not name become [表情].
// The font given to the converter reaches every run, the replaced ones included.
TEST_F(EmotionEscapeTest, CodesWithoutAnImageBecomeTheirWordOrAPlaceholder) {
    // The XML entities in the second entry are decoded when the file is read, so its key is
    // "[<o)]" and its word contains a plain "&".
    writeMapFile(plist("<key>[:D]</key><string>大笑</string>\n<key>[&lt;o)]</key><string>圣诞 &amp; 老人</string>"));
    escape().setParleEmotionEscapePattern(kAnyCode);
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"[):]", "[表情]"},
        {"[:D]", "[大笑]"},
        {"中\U0001F60A[):]x[:D]!", "中\U0001F60A[表情]x[大笑]!"},  // positions after a surrogate pair
        {"[<o)][<o)]", "[圣诞 & 老人][圣诞 & 老人]"},
        {"no codes", "no codes"},
    };
    for (const auto& c : cases) {
        ui::AttributedString out = escape().attStringFromTextForChatting(c.text, ui::Font::systemFontOfSize(12));
        EXPECT_EQ(out.string(), c.shown) << c.text;
        for (const auto& run : out.runs()) EXPECT_EQ(run.attributes.font, ui::Font::systemFontOfSize(12));
    }
}

TEST_F(EmotionEscapeTest, PatternsMatchIgnoringCaseAndABadPatternFindsNothing) {
    // The pattern is written with a lower-case s, yet "[(S)]" is replaced too, so matching ignores
    // case.
    escape().setParleEmotionEscapePattern(R"(\[\(s\)\])");
    EXPECT_EQ(escape().attributtedStringFromText("a[(S)]b[(s)]").string(), "a[表情]b[表情]");
    // "[unclosed" is not a valid regular expression. Conversion then matches nothing, and the
    // text, including the code that would otherwise match, is returned unchanged.
    escape().setParleEmotionEscapePattern("[unclosed");
    EXPECT_EQ(escape().attributtedStringFromText("a[(S)]b").string(), "a[(S)]b");
}

// Images are looked up in the main bundle folder. A code is found either through the dictionary's
// image name or, with no entry, under its own text as the file name. Each image found becomes an
// attachment in the string.
TEST_F(EmotionEscapeTest, ACodeWithAnImageBecomesAnAttachment) {
    const std::string images = fnd::paths::join(environment().homeRoot(), "images");
    ASSERT_TRUE(fnd::files::createDirectory(images));
    auto png = [](const ui::Color& color) {
        auto image = ui::Image::imageWithColor(color, ui::Size{4, 4});
        return image ? ui::ImagePNGRepresentation(*image) : std::nullopt;
    };
    auto red = png(ui::Color::redColor()), blue = png(ui::Color::blueColor());
    ASSERT_TRUE(red && blue);
    ASSERT_TRUE(fnd::files::write(fnd::paths::join(images, "ee_1.png"), *red));
    // There is no dictionary entry for "[:D]", so this file can only be found by using the code
    // itself as the image name.
    ASSERT_TRUE(fnd::files::write(fnd::paths::join(images, "[:D].png"), *blue));
    // The picture sits one folder above the bundle path, where "[../secret]" would lead if a code
    // were used as a relative path; the expected [表情] shows it is not loaded.
    ASSERT_TRUE(fnd::files::write(fnd::paths::join(environment().homeRoot(), "secret.png"), *red));
    fnd::Bundle::setMainBundlePath(images);

    escape().setParleEmotionEscapePattern(kAnyCode);
    // "[;)]" maps to an empty name and "[(H)]" to a file that does not exist, so both must end as
    // placeholders rather than attachments.
    escape().setParleEmotionEscapeDictionary(fnd::Dictionary{
        {"[):]", fnd::Value("ee_1")}, {"[;)]", fnd::Value("")}, {"[(H)]", fnd::Value("missing")}});
    ui::AttributedString out = escape().attStringFromTextForInputView("a[):]b[:D]c[;)]d[(H)]e[../secret]", std::nullopt);

    // Placeholders: an empty entry falls back to the code, which has no image;
    // an entry naming a missing image; a code that is a path.
    EXPECT_EQ(out.string(), "a\uFFFCb\uFFFCc[表情]d[表情]e[表情]");
    ASSERT_EQ(attachmentCount(out), 2u);
    // Runs are scanned in order, so found[0] belongs to the first code in the text and found[1] to
    // the second.
    std::vector<std::shared_ptr<PKTextAttachment>> found;
    for (const auto& run : out.runs()) {
        if (run.attachment) found.push_back(std::static_pointer_cast<PKTextAttachment>(run.attachment));
    }
    EXPECT_EQ(found[0]->imageName(), "[):]");  // the code it stands for
    ASSERT_TRUE(found[0]->image);
    // The red and blue pixels prove which file each attachment loaded, not just that some image
    // was loaded.
    EXPECT_EQ(found[0]->image->pixelAt(0, 0), ui::Color::redColor());
    EXPECT_EQ(found[1]->imageName(), "[:D]");  // no dictionary entry: the code names the image
    ASSERT_TRUE(found[1]->image);
    EXPECT_EQ(found[1]->image->pixelAt(0, 0), ui::Color::blueColor());
}

// Word lookups read the map file again on each call. Only string values directly under the root
// dict count: integers, nested dicts and keys that only appear inside nested dicts give nothing.
TEST_F(EmotionEscapeTest, MapFileIsReadAnewAndOnlyItsTopLevelStringsCount) {
    EXPECT_FALSE(escape().getEmojiTextByKey("[):]"));  // no file yet
    // The comment, the line break between key and string, and the character references are all
    // ordinary XML. The reference &#x28; decodes to "(", which makes the last key "[(H)]".
    writeMapFile(plist(R"(<!-- words for codes -->
<key>nested</key><dict><key>[:D]</key><string>wrong</string></dict>
<key>[:p]</key><integer>3</integer>
<key>[;)]</key><string/>
<key>[:D]</key>
<string>大笑</string>
<key>[&#x28;H)]</key><string>&#37239;</string>)"));
    struct Case {
        const char* key;
        std::optional<std::string> word;
    };
    // An empty <string/> gives an empty word rather than no word, and this differs from the
    // integer entry, which gives nothing.
    const Case cases[] = {
        {"[:D]", "大笑"}, {"[:p]", std::nullopt}, {"[;)]", ""}, {"[(H)]", "酷"}, {"[):]", std::nullopt}, {"nested", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(escape().getEmojiTextByKey(c.key), c.word) << c.key;

    // Rewriting the file changes the next answer at once, which shows that the earlier read was
    // not cached.
    writeMapFile(plist("<key>[:D]</key><string>哈哈</string>"));
    EXPECT_EQ(escape().getEmojiTextByKey("[:D]"), "哈哈");
    // An empty file, non-XML, a truncated plist and a plist whose root is an array all leave the
    // lookup empty instead of keeping the previous word.
    for (const char* broken : {"", "not xml", "<plist><dict><key>[:D]</key><string>x", "<plist><array/></plist>"}) {
        writeMapFile(broken);
        EXPECT_FALSE(escape().getEmojiTextByKey("[:D]")) << broken;
    }
}

// The bounds ignore the line's origin and width: the attachment is a square whose side is the line
// height, placed 3 points below the baseline.
TEST(PKTextAttachment, IsASquareAsHighAsTheLineLoweredByThreePoints) {
    PKTextAttachment attachment;
    EXPECT_EQ(attachment.attachmentBoundsForTextContainer(ui::Rect(10, 40, 280, 18)), ui::Rect(0, -3, 18, 18));
    // A zero-height line gives a zero-sized square that is still shifted down by 3.
    EXPECT_EQ(attachment.attachmentBoundsForTextContainer(ui::Rect(0, 0, 100, 0)), ui::Rect(0, -3, 0, 0));
}

}  // namespace
}  // namespace dravo
