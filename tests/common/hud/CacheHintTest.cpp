// The settings screen's cache clearing confirms through the HUD.
#include <filesystem>
#include <fstream>

#include "common/util/MyMethod.h"
#include "common/hud/HudTestSupport.h"
#include "ui/ImageView.h"

namespace dravo::test {
namespace {

class CacheHintTest : public HudTest {};

TEST_F(CacheHintTest, ClearingTheCacheShowsTheSuccessHudOnTheKeyWindow) {
    auto& method = MyMethod::getShareInsetence();
    const std::filesystem::path caches = method.getCachesPath();
    // A file is put under caches/images so that deleteCache has something to remove.
    std::filesystem::create_directories(caches / "images");
    std::ofstream(caches / "images" / "a.png") << "x";

    // A successful delete puts the HUD on the key window, which is the fixture's window, and not
    // on any host view.
    ASSERT_TRUE(method.deleteCache());
    auto hud = Wispbox::HUDForView(window);
    ASSERT_TRUE(hud);
    runUntilIdle();
    EXPECT_EQ(hud->label()->text(), "清理完成!");
    auto icon = std::dynamic_pointer_cast<ui::ImageView>(hud->indicator());
    ASSERT_TRUE(icon && icon->image());
    EXPECT_NE(icon->image()->name().find("success.png"), std::string::npos);
    // The success HUD hides itself within one second of virtual time.
    advance(1.0);
    EXPECT_EQ(Wispbox::HUDForView(window), nullptr);
}

}  // namespace
}  // namespace dravo::test
