// The kit's texts: looked up in the kit bundle's table for the current
// locale, the table read once and read again when the locale or the main
// bundle changes.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "chat-kit/bundle/ParleKitBundle.h"
#include "foundation/Bundle.h"
#include "foundation/Date.h"
#include "foundation/Paths.h"
#include "support/Harness.h"

namespace dravo {
namespace {

class KitTexts : public test::PlatformTest {
protected:
    // A main bundle of the test's own whose kit bundle speaks English and Chinese.
    std::string mainBundle(const std::string& name, const std::string& english, const std::string& chinese) {
        const std::string root = fnd::paths::join(environment().homeRoot(), name);
        const std::string kit = fnd::paths::join(root, "ParlekitResource.bundle");
        fnd::files::write(fnd::paths::join(kit, "en.lproj/Localizable.strings"), "\"greeting\" = \"" + english + "\";");
        fnd::files::write(fnd::paths::join(kit, "zh-Hans.lproj/Localizable.strings"), "\"greeting\" = \"" + chinese + "\";");
        return root;
    }
};

TEST_F(KitTexts, FollowTheLocaleAndTheMainBundle) {
    const std::string first = mainBundle("First", "Hello", "你好");
    const std::string second = mainBundle("Second", "Welcome", "欢迎");
    struct Step {
        const std::string* bundle;
        const char* locale;
        const char* expected;
    };
    const Step steps[] = {
        {&first, "zh_CN", "你好"}, {&first, "en_US", "Hello"},   {&first, "zh_CN", "你好"},
        {&second, "zh_CN", "欢迎"}, {&second, "en_GB", "Welcome"}, {&first, "en_GB", "Hello"},
    };
    for (const auto& step : steps) {
        fnd::Bundle::setMainBundlePath(*step.bundle);
        fnd::Locale::setCurrentLocale(step.locale);
        EXPECT_EQ(ParleKitBundle::localizedString("greeting"), step.expected) << *step.bundle << " " << step.locale;
        EXPECT_EQ(ParleKitBundle::localizedString("missing"), "") << "a key the table lacks";
    }
    fnd::Bundle::setMainBundlePath(fnd::paths::join(environment().homeRoot(), "NoKit"));
    EXPECT_EQ(ParleKitBundle::localizedString("greeting"), "") << "no kit bundle";
}

TEST_F(KitTexts, TheTableIsReadOnceForALocale) {
    const std::string root = mainBundle("Main", "Hello", "你好");
    fnd::Bundle::setMainBundlePath(root);
    fnd::Locale::setCurrentLocale("zh_CN");
    ASSERT_EQ(ParleKitBundle::localizedString("greeting"), "你好");
    // The file is not read again while the locale and the bundle stay.
    fnd::files::write(fnd::paths::join(root, "ParlekitResource.bundle/zh-Hans.lproj/Localizable.strings"),
                      std::string("\"greeting\" = \"改了\";"));
    EXPECT_EQ(ParleKitBundle::localizedString("greeting"), "你好");

    // Screens ask from their own queues while the main thread asks too.
    std::vector<std::string> seen(200);
    std::thread other([&] {
        for (auto& text : seen) text = ParleKitBundle::localizedString("greeting");
    });
    for (int i = 0; i < 200; ++i) EXPECT_EQ(ParleKitBundle::localizedString("greeting"), "你好");
    other.join();
    for (const auto& text : seen) EXPECT_EQ(text, "你好");
}

}  // namespace
}  // namespace dravo
