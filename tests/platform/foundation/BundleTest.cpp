// Bundles: resources, string tables and Info values, on a bundle made in the test.
#include <gtest/gtest.h>

#include "foundation/Bundle.h"
#include "foundation/Date.h"
#include "foundation/Paths.h"
#include "support/Harness.h"

namespace {

using dravo::test::PlatformTest;

// Each test runs against an app folder written under the temporary directory. It holds a main
// resource, a nested Kit.bundle with an image and a zh-Hans string table, and an Info.json with
// two version keys. SetUp then makes that folder the main bundle.
class Bundles : public PlatformTest {
protected:
    void SetUp() override {
        root_ = fnd::paths::join(fnd::paths::tmp(), "App");
        fnd::files::write(fnd::paths::join(root_, "dravoIndex.jsbundle"), std::string("x"));
        fnd::files::write(fnd::paths::join(root_, "Kit.bundle/images/send.png"), std::string("png"));
        fnd::files::write(fnd::paths::join(root_, "Info.json"),
                          std::string(R"({"CFBundleShortVersionString": "1.2.0", "CFBundleVersion": 12})"));
        // The table mixes a block comment, a line comment, escaped quotes and newline, a \U
        // escape, a line that is no pair, and a pair without spaces around '='. The test below
        // expects every real pair to be read, the one after the broken line included.
        fnd::files::write(fnd::paths::join(root_, "Kit.bundle/zh-Hans.lproj/Localizable.strings"),
                          std::string("/* kit strings */\n\"send\" = \"发送\";\n// a comment\n\"quote\" = \"a \\\"b\\\"\\n\";\n"
                                      "\"uni\" = \"\\U4F60\";\nbroken line\n\"ok\"=\"好\";"));
        fnd::Bundle::setMainBundlePath(root_);
    }
    std::string root_;
};

TEST_F(Bundles, FindsResourcesInTheMainAndNamedBundles) {
    auto& main = fnd::Bundle::mainBundle();
    EXPECT_EQ(main.bundlePath(), root_);
    EXPECT_EQ(main.pathForResource("dravoIndex", "jsbundle"), root_ + "/dravoIndex.jsbundle");
    EXPECT_FALSE(main.pathForResource("dravoIndex", "js").has_value());
    // An empty resource name finds nothing, even though a file of that type exists.
    EXPECT_FALSE(main.pathForResource("", "jsbundle").has_value());

    auto kitPath = main.pathForResource("Kit", "bundle");
    ASSERT_TRUE(kitPath);
    auto kit = fnd::Bundle::bundleWithPath(*kitPath);
    ASSERT_TRUE(kit);
    EXPECT_EQ(kit->pathForResource("send", "png", "images"), *kitPath + "/images/send.png");
    // The extension may be given in the name with an empty type, giving the same path.
    EXPECT_EQ(kit->pathForResource("send.png", "", "images"), *kitPath + "/images/send.png");
    // A path with no bundle behind it gives no value rather than an empty bundle.
    EXPECT_FALSE(fnd::Bundle::bundleWithPath(root_ + "/Nope.bundle").has_value());
}

TEST_F(Bundles, StringTablesWithEscapesCommentsAndMissingKeys) {
    // With the zh_CN locale the kit reads its zh-Hans.lproj table.
    fnd::Locale::setCurrentLocale("zh_CN");
    auto kit = fnd::Bundle::bundleWithPath(root_ + "/Kit.bundle");
    ASSERT_TRUE(kit);
    struct Case { const char* key; const char* expected; };
    for (const auto& c : {Case{"send", "发送"}, Case{"quote", "a \"b\"\n"}, Case{"uni", "你"}, Case{"ok", "好"},
                          Case{"missing", ""}}) {
        EXPECT_EQ(kit->localizedStringOrEmpty(c.key), c.expected) << c.key;
    }
    // Unlike localizedStringOrEmpty, localizedStringForKey gives the key itself for a missing key,
    // or the value passed as its second argument.
    EXPECT_EQ(kit->localizedStringForKey("missing"), "missing");
    EXPECT_EQ(kit->localizedStringForKey("missing", "fallback"), "fallback");
}

TEST_F(Bundles, AnotherLanguageReadsTheDevelopmentRegionsTable) {
    // The kit is localised for Chinese only; a phone set to French still shows its texts.
    fnd::Locale::setCurrentLocale("fr_FR");
    auto kit = fnd::Bundle::bundleWithPath(root_ + "/Kit.bundle");
    ASSERT_TRUE(kit);
    // Neither the kit nor the app names a development region yet, and the kit has no fr table.
    EXPECT_EQ(kit->localizedStringOrEmpty("send"), "") << "no region named: nothing to fall back on";

    // The app's region stands for a bundle that names none.
    fnd::files::write(fnd::paths::join(root_, "Info.json"), std::string(R"({"CFBundleDevelopmentRegion": "zh-Hans"})"));
    // The kit made before Info.json was rewritten still sees the new region, so the app's region
    // is not fixed when the kit is made.
    EXPECT_EQ(kit->localizedStringOrEmpty("send"), "发送");

    // A bundle's own region comes first; a region that is not a plain folder name is ignored.
    fnd::files::write(fnd::paths::join(root_, "Kit.bundle/fr.lproj/Localizable.strings"), std::string("\"send\" = \"envoyer\";"));
    // Once a fr table exists, the fr_FR locale reads it ahead of any development region.
    EXPECT_EQ(kit->localizedStringOrEmpty("send"), "envoyer") << "the current language's own table";
    fnd::Locale::setCurrentLocale("de_DE");
    fnd::files::write(fnd::paths::join(root_, "Kit.bundle/Info.json"), std::string(R"({"CFBundleDevelopmentRegion": "fr"})"));
    // With de_DE and no de table, the kit's own region fr is used ahead of the app's zh-Hans.
    EXPECT_EQ(kit->localizedStringOrEmpty("send"), "envoyer");
    fnd::files::write(fnd::paths::join(root_, "Kit.bundle/Info.json"),
                      std::string(R"({"CFBundleDevelopmentRegion": "../App/Kit.bundle/fr"})"));
    // A region holding path separators is not used as a folder, and the app's region is not taken
    // in its place either, so the result is empty.
    EXPECT_EQ(kit->localizedStringOrEmpty("send"), "");
}

TEST_F(Bundles, InfoValues) {
    auto& main = fnd::Bundle::mainBundle();
    EXPECT_EQ(main.objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue(), "1.2.0");
    // CFBundleVersion is a JSON number here, read back through integerValue.
    EXPECT_EQ(main.objectForInfoDictionaryKey("CFBundleVersion").integerValue(), 12);
    EXPECT_TRUE(main.objectForInfoDictionaryKey("Nope").isAbsent());
}

TEST(StringsFormat, ParsesThePairsAndSkipsWhatIsMalformed) {
    // The text starts with a UTF-8 byte order mark, which must not spoil the first key. "d" lacks
    // its '=' and "e" its ';', so neither is kept.
    auto table = fnd::parseStringsFile("\xEF\xBB\xBF\"a\" = \"1\";\n\"b\" = \"unterminated;\n\"c\" = \"3\";\n\"d\" \"4\";\n\"e\"=\"5\"");
    EXPECT_EQ(table["a"].stringValue(), "1");
    EXPECT_EQ(table.count("d"), 0u);
    EXPECT_EQ(table.count("e"), 0u) << "no closing semicolon";
}

TEST(StringsFormat, JoinsTheEscapedHalvesOfACharacter) {
    struct Case {
        const char* escaped;
        const char* text;
    };
    // A surrogate pair written as two \U escapes, in either letter case, joins into one character.
    // A lone or reversed half, or a high half followed by anything but a low one, becomes U+FFFD,
    // and the character after it is kept.
    for (const auto& c : {Case{R"(\UD83D\UDE00)", "\U0001F600"}, Case{R"(\ud83d\ude00!)", "\U0001F600!"},
                          Case{R"(a\UD83D\UDE00\UD83D\UDC4D)", "a\U0001F600\U0001F44D"},
                          Case{R"(\UD83D)", "\uFFFD"}, Case{R"(\UDE00\UD83D)", "\uFFFD\uFFFD"},
                          Case{R"(\UD83D\U4F60)", "\uFFFD你"}, Case{R"(\UD83Dx)", "\uFFFDx"}, Case{R"(\U4F60)", "你"}}) {
        auto table = fnd::parseStringsFile(std::string("\"k\" = \"") + c.escaped + "\";");
        EXPECT_EQ(table["k"].stringValue(), c.text) << c.escaped;
    }
}

}  // namespace
