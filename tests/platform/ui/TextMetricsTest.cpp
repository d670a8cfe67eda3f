#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Date.h"
#include "support/Harness.h"
#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/TextMetrics.h"

namespace {

using ui::Font;
using ui::TextLayoutLimits;
using ui::TextMetrics;

// With a 10 pt font: ASCII 5 wide, CJK 10, emoji 12.5, line height 12.
const Font kFont = Font::systemFontOfSize(10);

TEST(TextMetrics, AdvancesFollowTheDocumentedModel) {
    struct Case { const char* text; double width; };
    const Case cases[] = {
        {"abc", 15},
        {"你好", 20},
        {"\xF0\x9F\x98\x80", 12.5},               // one emoji
        {"\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3", 12.5}, // a flag: two code points, one character
        {"e\xCC\x81", 5},                          // e + combining accent: one ASCII-led cluster
        {"\xC3\xA9", 6},                           // precomposed e-acute: other
        {"a\tb", 30},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(TextMetrics::sizeWithFont(c.text, kFont).width, c.width) << c.text;
    EXPECT_DOUBLE_EQ(TextMetrics::lineHeight(kFont), 12);
    EXPECT_EQ(TextMetrics::sizeWithFont("", kFont), (ui::Size{0, 0}));
}

TEST(TextMetrics, WrapsAtSpacesAroundWideCharactersAndInsideLongWords) {
    struct Case {
        const char* text;
        double width;
        std::vector<std::string> lines;
        ui::Size size;
    };
    const Case cases[] = {
        {"hello world", 30, {"hello", "world"}, {25, 24}},
        {"hello world", 60, {"hello world"}, {55, 12}},
        {"abcdefgh", 20, {"abcd", "efgh"}, {20, 24}},
        {"你好世界", 25, {"你好", "世界"}, {20, 24}},
        {"ab你", 15, {"ab", "你"}, {10, 24}},
        {"a\nb", 100, {"a", "b"}, {5, 24}},
        {"a\n", 100, {"a"}, {5, 12}},
        {"a\n\nb", 100, {"a", "", "b"}, {5, 36}},
        {"hi  there", 20, {"hi", "ther", "e"}, {20, 36}},
    };
    for (const auto& c : cases) {
        TextLayoutLimits limits;
        limits.width = c.width;
        auto l = TextMetrics::layout(c.text, kFont, limits);
        EXPECT_EQ(l.lines, c.lines) << c.text << " in " << c.width;
        EXPECT_EQ(l.size, c.size) << c.text << " in " << c.width;
        EXPECT_FALSE(l.truncated);
    }
}

TEST(TextMetrics, LineLimitsCutAndTruncateTheLastLine) {
    TextLayoutLimits oneLine;
    oneLine.width = 40;
    oneLine.maxLines = 1;
    oneLine.truncateTail = true;
    auto l = TextMetrics::layout("hello world again", kFont, oneLine);
    ASSERT_EQ(l.lines.size(), 1u);
    EXPECT_EQ(l.lines[0], "hello\xE2\x80\xA6");  // the space before the ellipsis is dropped
    EXPECT_DOUBLE_EQ(l.lineWidths[0], 35);
    EXPECT_TRUE(l.truncated);

    // The truncated line is refilled from its paragraph, past where it wrapped.
    TextLayoutLimits twoLines;
    twoLines.width = 50;
    twoLines.maxLines = 2;
    twoLines.truncateTail = true;
    l = TextMetrics::layout("aaaa bbbbbbbbbbbb cc", kFont, twoLines);
    ASSERT_EQ(l.lines.size(), 2u);
    EXPECT_EQ(l.lines[0], "aaaa");
    EXPECT_EQ(l.lines[1], "bbbbbbbb\xE2\x80\xA6");

    // Without truncation the lines are only cut.
    TextLayoutLimits cut = twoLines;
    cut.truncateTail = false;
    l = TextMetrics::layout("aaaa bbbbbbbbbbbb cc", kFont, cut);
    EXPECT_EQ(l.lines, (std::vector<std::string>{"aaaa", "bbbbbbbbbb"}));
    EXPECT_TRUE(l.truncated);

    // A height limit keeps the lines that fit, at least one.
    TextLayoutLimits height;
    height.width = 5;
    height.maxHeight = 25;
    l = TextMetrics::layout("a b c", kFont, height);
    EXPECT_EQ(l.lines, (std::vector<std::string>{"a", "b"}));
    height.maxHeight = 3;
    EXPECT_EQ(TextMetrics::layout("a b c", kFont, height).lines.size(), 1u);
}

// Layouts on one thread share what finds their characters: each text laid out
// after another, longer or shorter, under any locale, still gets its own
// characters, whichever text came before it.
TEST(TextMetrics, EachTextGetsItsOwnCharactersWhateverCameBefore) {
    struct Case {
        const char* locale;
        std::string text;
        double width;
        std::size_t lines;
    };
    const std::vector<Case> cases = {
        {"zh_CN", "您好，合同的第三条需要再看一下", 150, 1},
        {"en_US", "e\xCC\x81x", 10, 1},                                               // e + accent, x
        {"th_TH", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 12.5, 1},  // one family
        {"ar_EG", "a\r\nb", 5, 2},                                                    // CR LF: one break
        {"ja_JP", "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3", 25, 1},  // two flags
        {"de_DE", std::string(300, 'w'), 1500, 1},
        {"zh_CN", "\xE1\x84\x80\xE1\x85\xA1", 10, 1},                               // one Hangul syllable of jamo
        {"", "x", 5, 1},
    };
    const std::string before = fnd::Locale::currentLocale();
    auto check = [](const Case& c) {
        fnd::Locale::setCurrentLocale(c.locale);
        const auto l = TextMetrics::layout(c.text, kFont, {});
        EXPECT_DOUBLE_EQ(l.size.width, c.width) << c.locale << " " << c.text;
        EXPECT_EQ(l.lines.size(), c.lines) << c.locale << " " << c.text;
    };
    for (const auto& c : cases) check(c);
    for (auto it = cases.rbegin(); it != cases.rend(); ++it) check(*it);
    fnd::Locale::setCurrentLocale(before);
}

TEST(TextMetrics, BoundingRectIsSingleLineWithoutLineFragmentOrigin) {
    auto multi = TextMetrics::boundingRect("hello world", {30, 1000}, ui::StringDrawing::UsesLineFragmentOrigin, kFont);
    EXPECT_EQ(multi.size, (ui::Size{25, 24}));
    auto single = TextMetrics::boundingRect("hello world", {30, 1000}, 0, kFont);
    EXPECT_EQ(single.size, (ui::Size{55, 12}));
}

TEST(TextMetrics, AttributedRunsMeasureWithTheirFontsAndAttachments) {
    ui::AttributedString s("ab", {Font::systemFontOfSize(20), std::nullopt, std::nullopt});
    s.append(ui::AttributedString("cd"));
    auto att = std::make_shared<ui::TextAttachment>();
    att->bounds = ui::Rect(0, 0, 30, 40);
    s.append(ui::AttributedString::attributedStringWithAttachment(att));
    auto l = TextMetrics::layout(s, kFont, {});
    // 2 x 10 (20 pt) + 2 x 5 (10 pt) + 30 (attachment); the attachment is the tallest thing.
    EXPECT_DOUBLE_EQ(l.size.width, 60);
    EXPECT_DOUBLE_EQ(l.size.height, 40);
    EXPECT_EQ(s.length(), 5u);
}

TEST(Label, SizesToItsTextAndShowsTruncatedLines) {
    dravo::test::PlatformEnvironment env;
    auto label = std::make_shared<ui::Label>(ui::Rect(0, 0, 40, 12));
    label->setFont(kFont);
    label->setText("hello world again");
    EXPECT_EQ(label->displayedLines(), (std::vector<std::string>{"hello\xE2\x80\xA6"}));

    label->setNumberOfLines(0);
    EXPECT_EQ(label->sizeThatFits({40, 0}), (ui::Size{25, 36}));
    label->setFrame(ui::Rect(0, 0, 40, 100));
    EXPECT_EQ(label->displayedLines(), (std::vector<std::string>{"hello", "world", "again"}));
    label->setFont(Font::systemFontOfSize(7));
    label->sizeToFit();
    // "hello world" is 38.5 wide at 3.5 per character, two lines are 16.8 high: rounded up.
    EXPECT_EQ(label->frame().size, (ui::Size{39, 17}));
    EXPECT_EQ(label->displayedLines(), (std::vector<std::string>{"hello world", "again"}));
}

// A label keeps its text laid out per width: asking again, in any order and
// for more widths than it keeps, gives what a fresh layout gives, and every
// change of what it lays out is seen at once.
TEST(Label, KeptLayoutsAnswerAsFreshOnesAndGiveWayToEveryChange) {
    dravo::test::PlatformEnvironment env;
    auto label = std::make_shared<ui::Label>(ui::Rect(0, 0, 40, 100));
    label->setFont(kFont);
    label->setNumberOfLines(0);
    label->setText("hello world again");
    auto fresh = [&](double width) {
        TextLayoutLimits limits;
        limits.width = width;
        limits.maxLines = label->numberOfLines();
        limits.truncateTail = label->lineBreakMode() == ui::LineBreakMode::TruncatingTail;
        const auto size = label->attributedText() ? TextMetrics::layout(*label->attributedText(), label->font(), limits).size
                                                  : TextMetrics::layout(label->text(), label->font(), limits).size;
        return ui::Size{std::ceil(size.width - 1e-9), std::ceil(size.height - 1e-9)};
    };
    auto everyWidth = [&](const char* what) {
        for (int round = 0; round < 2; ++round)
            for (double width : {25.0, 40.0, 60.0, 0.0, 30.0, 90.0, 40.0})
                EXPECT_EQ(label->sizeThatFits({width, 0}), fresh(width)) << what << " at " << width;
    };
    everyWidth("text");
    EXPECT_EQ(label->sizeThatFits({40, 0}), (ui::Size{25, 36}));
    label->setText("hi");
    EXPECT_EQ(label->sizeThatFits({40, 0}), (ui::Size{10, 12}));
    everyWidth("a new text");
    label->setAttributedText(ui::AttributedString("hello world again hello"));
    EXPECT_EQ(label->sizeThatFits({40, 0}), (ui::Size{25, 48}));
    everyWidth("attributed text");
    label->setFont(Font::systemFontOfSize(20));
    EXPECT_EQ(label->sizeThatFits({0, 0}), fresh(0));
    everyWidth("a new font");
    label->setNumberOfLines(2);
    EXPECT_EQ(label->sizeThatFits({60, 0}).height, 48);
    everyWidth("two lines");
    label->setLineBreakMode(ui::LineBreakMode::Clipping);
    everyWidth("clipping");
    label->setFrame(ui::Rect(0, 0, 60, 100));
    EXPECT_EQ(label->displayedLayout().lines.size(), 2u);
}

TEST(Geometry, TransformsConcatenateAndInvert) {
    using ui::AffineTransform;
    auto t = AffineTransform::makeScale(2, 3).rotate(M_PI / 2).translate(10, 0);
    auto p = t.apply(ui::Point{1, 1});
    auto back = t.invert().apply(p);
    EXPECT_NEAR(back.x, 1, 1e-9);
    EXPECT_NEAR(back.y, 1, 1e-9);
    EXPECT_TRUE(t.concat(t.invert()).nearlyEquals(AffineTransform::identity()));
    // Applied before the existing scale: translate 10 then scale x2 moves x by 20.
    auto moved = AffineTransform::makeScale(2, 2).translate(10, 0).apply(ui::Point{0, 0});
    EXPECT_DOUBLE_EQ(moved.x, 20);
    // A transform that cannot be inverted comes back unchanged.
    auto flat = AffineTransform::makeScale(0, 1);
    EXPECT_EQ(flat.invert(), flat);
    // Rects: a 90 degree turn swaps the bounding box's sides.
    auto r = AffineTransform::makeRotation(M_PI / 2).apply(ui::Rect(-10, -5, 20, 10));
    EXPECT_NEAR(r.size.width, 10, 1e-9);
    EXPECT_NEAR(r.size.height, 20, 1e-9);
}

TEST(Geometry, RectRulesMatchThePlatform) {
    ui::Rect r(10, 10, 20, 20);
    EXPECT_TRUE(r.contains(ui::Point{10, 10}));
    EXPECT_FALSE(r.contains(ui::Point{30, 30}));  // far edges are outside
    EXPECT_TRUE(r.intersection(ui::Rect(40, 40, 5, 5)).isNull());
    EXPECT_EQ(ui::Rect(30, 30, -20, -20).standardized(), r);
    EXPECT_EQ(r.inset({1, 2, 3, 4}), ui::Rect(12, 11, 14, 16));
    EXPECT_TRUE(r.insetBy(15, 0).isNull());
}

TEST(Color, HexComponentsAreBytesOver255) {
    auto c = ui::Color::fromHex(0x23C0B1, 0.5);
    EXPECT_DOUBLE_EQ(c.red, 35 / 255.0);
    EXPECT_DOUBLE_EQ(c.green, 192 / 255.0);
    EXPECT_DOUBLE_EQ(c.blue, 177 / 255.0);
    EXPECT_DOUBLE_EQ(c.alpha, 0.5);
    EXPECT_EQ(c.hex(), 0x23C0B1u);
}

}  // namespace
