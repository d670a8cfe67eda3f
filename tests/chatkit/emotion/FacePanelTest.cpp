/*
 * Tests the emotion panel (ParleFaceView) built from one or more ParleEmotionManager packages. It
 * checks how many keys each package gets and where the delete keys fall, and how pages are laid
 * out column by column in one horizontally scrolling grid, with a footer closing a partly filled
 * page. It also checks the tab strip and send button, what each kind of key reports to the
 * delegate, and that tapping a tab scrolls to its package. A fixture builds a 180-high panel in a
 * window, and helpers scroll the grid so that the cell for a given key exists before it is read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat-kit/emoji/ParleEmoji.h"
#include "chat-kit/emotion/ParleCollectionViewCell.h"
#include "chat-kit/emotion/ParleEmotion.h"
#include "chat-kit/emotion/ParleEmotionManager.h"
#include "chat-kit/emotion/ParleFaceView.h"
#include "chat-kit/emotion/ParleFacialView.h"
#include "foundation/Log.h"
#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/Window.h"

namespace {

using dravo::ParleEmotion;
using dravo::ParleEmotionManager;
using dravo::ParleEmotionStyle;
using dravo::ParleFaceView;
using Packages = std::vector<std::shared_ptr<ParleEmotionManager>>;

// The panel and the window are both this wide, so one page of the grid is exactly one kWidth of
// content offset.
constexpr double kWidth = 320;

// What the toolbar hears from the panel, as text.
struct Toolbar : dravo::PKFaceDelegate {
    // Keeps every delegate call as a string in the order it arrived, so a whole sequence of taps
    // can be compared against one list.
    std::vector<std::string> heard;
    // A delete key sends no text, so its entry reads "delete:(nil)".
    void selectedFacialView(const std::optional<std::string>& text, bool isDelete) override {
        heard.push_back(std::string(isDelete ? "delete:" : "emoji:") + text.value_or("(nil)"));
    }
    void sendFace() override { heard.push_back("send"); }
    void sendFaceWithEmotion(const std::shared_ptr<ParleEmotion>& e) override {
        heard.push_back("emotion:" + (e ? e->emotionId : std::string("(nil)")));
    }
};

// Fills a Default-style package with the built-in emoji, wrapping round when count exceeds the
// emoji list. A count of zero gives a package with no emotions.
std::shared_ptr<ParleEmotionManager> emojiPackage(std::size_t count, long rows = 3, long cols = 7) {
    fnd::Array texts;
    const auto all = dravo::ParleEmoji::allEmoji();
    for (std::size_t i = 0; i < count; ++i) texts.emplace_back(all[i % all.size()]);
    return std::make_shared<ParleEmotionManager>(ParleEmotionStyle::Default, rows, cols, texts);
}

// Each picture emotion gets the id "pic" plus its index, so a tap can be traced back to its key
// through the delegate's emotionId.
std::shared_ptr<ParleEmotionManager> picturePackage(ParleEmotionStyle type, int count, long rows, long cols) {
    ParleEmotionManager::Emotions emotions;
    for (int i = 0; i < count; ++i) {
        const std::string id = "pic" + std::to_string(i);
        emotions.push_back(std::make_shared<ParleEmotion>("title " + std::to_string(i), id, "loading1", "loading2",
                                                          "http://img.test/" + id + ".gif", type));
    }
    return std::make_shared<ParleEmotionManager>(type, rows, cols, std::move(emotions),
                                                 ui::Image::imageNamed("loading3"));
}

// show() replaces the panel and window on each call, so one test can lay out several sets of
// packages in turn.
class FacePanelTest : public dravo::test::PlatformTest {
protected:
    // The panel as the toolbar holds it: 180 high, shown in a window.
    std::shared_ptr<ParleFaceView> show(const Packages& packages) {
        panel = ParleFaceView::initWithFrame(ui::Rect(0, 0, kWidth, 180));
        panel->setDelegate(toolbar);
        panel->setEmotionManagers(packages);
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, kWidth, 480));
        window->makeKeyAndVisible();
        window->addSubview(panel);
        window->layoutIfNeeded();
        return panel;
    }
    // All packages share this one collection view, each package being one section.
    ui::CollectionView& grid() { return *panel->facialView()->collectionView(); }
    // The key cell at a place of a package, scrolled into view.
    std::shared_ptr<dravo::ParleCollectionViewCell> key(long section, long item) {
        // Returns null when the grid has no item at that place, before anything is scrolled.
        auto attributes = grid().layoutAttributesForItemAtIndexPath(ui::IndexPath::indexPathForItem(item, section));
        if (!attributes) return nullptr;
        // Half a point of slack: the column widths are fractions.
        const double page = static_cast<double>(static_cast<long>((attributes->frame.origin.x + 0.5) / kWidth));
        // Cells exist only for visible items, so the grid is scrolled to the key's page and laid
        // out before the cell is asked for.
        grid().setContentOffset(ui::Point{page * kWidth, 0});
        grid().layoutIfNeeded();
        return std::dynamic_pointer_cast<dravo::ParleCollectionViewCell>(
            grid().cellForItemAtIndexPath(ui::IndexPath::indexPathForItem(item, section)));
    }
    std::vector<std::shared_ptr<ui::Button>> tabs() {
        return dravo::test::findViewsOfType<ui::Button>(panel->tabStrip());
    }

    std::shared_ptr<Toolbar> toolbar = std::make_shared<Toolbar>();
    std::shared_ptr<ParleFaceView> panel;
    std::shared_ptr<ui::Window> window;
};

// Each page of a Default or Png package ends with a delete key, and so does the package's last
// emotion. Gif packages get none. A package with zero rows gets no keys and is logged.
TEST_F(FacePanelTest, DeleteKeysCloseEveryFullPageAndFollowTheLastEmotion) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ParleEmotionManager>()> package;
        long keys;
        std::vector<long> deletes;
    };
    // At 3 x 7 a page holds 21 keys: 20 emoji and a delete. With 35 emoji the first page uses keys
    // 0-20, and the last 15 emoji take 21-35 with a delete at 36. With 41 emoji the second page
    // ends at 41, and the last emoji is followed by a delete at 43. A Png package at 2 x 4 holds 7
    // pictures and a delete per page.
    const Case cases[] = {
        {"35 emoji at 3 x 7", [] { return emojiPackage(35); }, 37, {20, 36}},
        {"exactly one page of emotions", [] { return emojiPackage(20); }, 21, {20}},
        {"41 emoji", [] { return emojiPackage(41); }, 44, {20, 41, 43}},
        {"16 animated at 2 x 4", [] { return picturePackage(ParleEmotionStyle::Gif, 16, 2, 4); }, 16, {}},
        {"still pictures at 2 x 4", [] { return picturePackage(ParleEmotionStyle::Png, 9, 2, 4); }, 11, {7, 10}},
        {"no emoji", [] { return emojiPackage(0); }, 1, {0}},
        {"no rows", [] { return emojiPackage(35, 0, 7); }, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show({c.package()});
        ASSERT_EQ(grid().numberOfItemsInSection(0), c.keys);
        std::vector<long> deletes;
        for (long i = 0; i < c.keys; ++i) {
            auto cell = key(0, i);
            ASSERT_TRUE(cell) << "key " << i;
            // A cell with no emotion is taken to be a delete key.
            if (!cell->emotion()) deletes.push_back(i);
        }
        EXPECT_EQ(deletes, c.deletes);
    }
    // The zero-row package is the only one shown with 0 rows and 7 columns, so the log must name
    // those numbers.
    EXPECT_TRUE(fnd::Log::capturedContains("has 0 rows and 7 columns")) << "the unusable package is reported";
}

// Rows are 50 high because the grid gets 150 of the panel's 180 points. Items fill a page top to
// bottom, then left to right, so item 20 of a 3 x 7 page sits in column 6, row 2. Item 21 opens
// the second page at x = kWidth.
TEST_F(FacePanelTest, PagesRunColumnByColumnAndAPartPageIsClosedByAFooter) {
    show({emojiPackage(35), picturePackage(ParleEmotionStyle::Gif, 16, 2, 4)});
    const double column = kWidth / 7;
    struct Case {
        long item;
        ui::Rect frame;
    };
    // Item 35 is the 15th on page 2: 14 / 3 gives column 4, row 2. Item 36 is its delete key in
    // column 5, row 0.
    for (auto c : {Case{0, {0, 0, column, 50}}, Case{20, {6 * column, 100, column, 50}},
                   Case{21, {kWidth, 0, column, 50}}, Case{35, {kWidth + 4 * column, 100, column, 50}},
                   Case{36, {kWidth + 5 * column, 0, column, 50}}}) {
        auto attributes = grid().layoutAttributesForItemAtIndexPath(ui::IndexPath::indexPathForItem(c.item, 0));
        ASSERT_TRUE(attributes);
        EXPECT_NEAR(attributes->frame.origin.x, c.frame.origin.x, 1e-6) << "key " << c.item;
        EXPECT_NEAR(attributes->frame.origin.y, c.frame.origin.y, 1e-6) << "key " << c.item;
        EXPECT_NEAR(attributes->frame.size.width, c.frame.size.width, 1e-6) << "key " << c.item;
        EXPECT_NEAR(attributes->frame.size.height, c.frame.size.height, 1e-6) << "key " << c.item;
    }
    auto footer = grid().layoutAttributesForSupplementaryElementOfKind(ui::CollectionElementKindSectionFooter,
                                                                      ui::IndexPath::indexPathForItem(0, 0));
    ASSERT_TRUE(footer);
    // The second page's 16 keys fill six columns, so the footer takes the one empty seventh
    // column, the full 150 points high.
    EXPECT_NEAR(footer->frame.size.width, column, 1e-6) << "one empty column";
    EXPECT_NEAR(footer->frame.size.height, 150, 1e-6);
    // The next package opens page 3; full pages need no footer.
    auto next = grid().layoutAttributesForItemAtIndexPath(ui::IndexPath::indexPathForItem(0, 1));
    ASSERT_TRUE(next);
    // The Gif package at 2 x 4 gets columns of kWidth / 4 and rows of 150 / 2 = 75.
    EXPECT_NEAR(next->frame.origin.x, 2 * kWidth, 1e-6);
    EXPECT_NEAR(next->frame.size.width, kWidth / 4, 1e-6);
    EXPECT_NEAR(next->frame.size.height, 75, 1e-6);
    auto lastFooter = grid().layoutAttributesForSupplementaryElementOfKind(ui::CollectionElementKindSectionFooter,
                                                                          ui::IndexPath::indexPathForItem(0, 1));
    EXPECT_TRUE(!lastFooter || lastFooter->frame.size.width == 0);
    // Two pages of emoji and two full pages of 8 Gif keys make four pages of content.
    EXPECT_NEAR(grid().contentSize().width, 4 * kWidth, 1e-6);
}

// The bottom 30 points are shared out: four fifths of the width for the tab strip and one fifth
// for the send button. Each tab is a quarter of the strip wide, so up to four tabs fit without
// scrolling.
TEST_F(FacePanelTest, TabsOnlyForSeveralPackagesAQuarterOfTheStripEach) {
    show({emojiPackage(35)});
    EXPECT_TRUE(tabs().empty()) << "one package, no tabs";

    auto pictures = picturePackage(ParleEmotionStyle::Gif, 16, 2, 4);
    show({emojiPackage(35), pictures});
    const double strip = kWidth * 4 / 5;
    ASSERT_EQ(tabs().size(), 2u);
    EXPECT_EQ(panel->tabStrip()->frame(), ui::Rect(0, 150, strip, 30));
    EXPECT_EQ(panel->sendButton()->frame(), ui::Rect(strip, 150, kWidth / 5, 30));
    for (std::size_t i = 0; i < 2; ++i) {
        // With kWidth 320 the strip is 256 wide, so each tab is 64 wide and tab i starts at 64 *
        // i.
        EXPECT_EQ(tabs()[i]->frame(), ui::Rect(static_cast<double>(i) * strip / 4, 0, strip / 4, 30));
        EXPECT_EQ(tabs()[i]->tag(), 1000 + static_cast<long>(i));
        EXPECT_DOUBLE_EQ(tabs()[i]->layer().borderWidth(), 0.5);
    }
    EXPECT_EQ(tabs()[0]->titleForState(ui::ControlState::Normal), dravo::ParleEmoji::allEmoji()[0]);
    EXPECT_EQ(tabs()[1]->imageForState(ui::ControlState::Normal), pictures->tagImage);
    EXPECT_EQ(tabs()[1]->imageEdgeInsets(), (ui::EdgeInsets{5, 5, 5, 5}));
    // The strip's content is only as wide as its tabs, here 2 x 64.
    EXPECT_EQ(panel->tabStrip()->contentSize(), (ui::Size{2 * strip / 4, 30}));

    // An emoji package without emotions starts with its delete key: its tab has no title.
    show({emojiPackage(0), pictures});
    // The first key of an empty emoji package is its delete key, which has no emoji to lend the
    // tab as its title.
    EXPECT_FALSE(tabs()[0]->titleForState(ui::ControlState::Normal));
}

// Emoji keys send their text and delete keys send a delete. Picture keys of either style send
// their emotion, and the send button sends on its own path. The keys also differ in how they look.
TEST_F(FacePanelTest, EveryKeyReachesTheToolbarByItsOwnPath) {
    auto pictures = picturePackage(ParleEmotionStyle::Png, 3, 2, 4);
    auto animated = picturePackage(ParleEmotionStyle::Gif, 2, 2, 4);
    show({emojiPackage(35), pictures, animated});
    const auto emoji = dravo::ParleEmoji::allEmoji();

    // key() scrolls the grid before each tap, so every tap hits a cell on the visible page.
    ASSERT_TRUE(dravo::test::tap(key(0, 0)->imageButton()));
    ASSERT_TRUE(dravo::test::tap(key(0, 20)->imageButton()));
    ASSERT_TRUE(dravo::test::tap(key(1, 1)->imageButton()));
    ASSERT_TRUE(dravo::test::tap(key(2, 0)->imageButton()));
    ASSERT_TRUE(dravo::test::tap(panel->sendButton()));
    // key(1, 1) is the second Png picture, so it sends pic1, and key(2, 0) is the first Gif, so it
    // sends pic0.
    EXPECT_EQ(toolbar->heard, (std::vector<std::string>{"emoji:" + emoji[0], "delete:(nil)", "emotion:pic1",
                                                        "emotion:pic0", "send"}));

    // How each kind of key looks.
    auto emojiKey = key(0, 0)->imageButton();
    EXPECT_EQ(emojiKey->titleForState(ui::ControlState::Normal), emoji[0]);
    EXPECT_EQ(emojiKey->titleLabel()->font().fontName, "AppleColorEmoji");
    EXPECT_DOUBLE_EQ(emojiKey->titleLabel()->font().pointSize, 29);
    auto deleteKey = key(0, 20)->imageButton();
    // The delete key swaps to its _select image while highlighted.
    EXPECT_EQ(deleteKey->imageForState(ui::ControlState::Normal)->name(), "ParlekitResource.bundle/faceDelete");
    EXPECT_EQ(deleteKey->imageForState(ui::ControlState::Highlighted)->name(),
              "ParlekitResource.bundle/faceDelete_select");
    auto pictureKey = key(1, 1)->imageButton();
    EXPECT_FALSE(pictureKey->titleForState(ui::ControlState::Normal));
    EXPECT_EQ(pictureKey->imageView()->contentMode(), ui::ContentMode::ScaleAspectFit);
    // A big emotion shows its title in a 20-high strip under its image.
    auto bigKey = key(2, 0)->imageButton();
    EXPECT_EQ(bigKey->titleForState(ui::ControlState::Normal), "title 0");
    EXPECT_EQ(bigKey->imageEdgeInsets(), (ui::EdgeInsets{0, 0, 20, 0}));
    const double imageWidth = ui::Image::imageNamed("loading1")->size().width;
    // The title is pushed down to the strip under the image and shifted left by the image's width.
    // The image is that of the thumbnail name "loading1" given to each picture emotion.
    EXPECT_EQ(bigKey->titleEdgeInsets(), (ui::EdgeInsets{bigKey->frame().size.height - 20, -imageWidth, 0, 0}));
    EXPECT_DOUBLE_EQ(bigKey->titleLabel()->font().pointSize, 10);

    // Without a toolbar the panel keeps its keys to itself.
    toolbar->heard.clear();
    // Clearing the delegate stops the panel from sending taps anywhere, while the toolbar object
    // itself stays alive.
    panel->setDelegate({});
    ASSERT_TRUE(dravo::test::tap(key(0, 0)->imageButton()));
    EXPECT_TRUE(toolbar->heard.empty());
}

// A tab's index in currentSelectIndex is its tag, 1000 plus its position. The offset jumps to the
// first page of its section: page 2, since the emoji package fills pages 0 and 1.
TEST_F(FacePanelTest, ATabSelectsItsPackageAndShowsItsFirstPage) {
    show({emojiPackage(35), picturePackage(ParleEmotionStyle::Gif, 16, 2, 4)});
    ASSERT_TRUE(dravo::test::tap(tabs()[1]));
    EXPECT_EQ(panel->currentSelectIndex(), 1001);
    EXPECT_TRUE(tabs()[1]->isSelected());
    EXPECT_FALSE(tabs()[0]->isSelected());
    EXPECT_DOUBLE_EQ(grid().contentOffset().x, 2 * kWidth) << "the animated package's first page";

    ASSERT_TRUE(dravo::test::tap(tabs()[0]));
    EXPECT_EQ(panel->currentSelectIndex(), 1000);
    EXPECT_FALSE(tabs()[1]->isSelected());
    EXPECT_DOUBLE_EQ(grid().contentOffset().x, 0);
}

TEST_F(FacePanelTest, KnowsItsFaces) {
    show({emojiPackage(35)});
    EXPECT_TRUE(panel->stringIsFace(dravo::ParleEmoji::allEmoji()[34]));
    // This emoji is absent from the 35 in the package, so only the package's own emoji count as
    // faces, not every emoji.
    EXPECT_FALSE(panel->stringIsFace("\U0001F600"));
    EXPECT_FALSE(panel->stringIsFace("a"));
}

// Only string items of the text list become emotions: the number and the null value are dropped,
// leaving two.
TEST(ParleEmotionManager, TheTextListMakesEmojiAndDropsTheRest) {
    // The package is Png and has no tag image, yet each text item still becomes a Default-style
    // emotion.
    const ParleEmotionManager package(ParleEmotionStyle::Png, 2, 4, fnd::Array{"\U0001F60A", 7, fnd::Value(), "x"});
    ASSERT_EQ(package.emotions.size(), 2u);
    const auto& e = *package.emotions[0];
    EXPECT_EQ(e.emotionType, ParleEmotionStyle::Default) << "an emoji whatever the package's kind";
    EXPECT_EQ(e.emotionTitle, "");
    EXPECT_EQ(e.emotionId, "\U0001F60A");
    EXPECT_EQ(e.emotionThumbnail, "\U0001F60A");
    EXPECT_EQ(e.emotionOriginal, "\U0001F60A");
    EXPECT_EQ(e.emotionOriginalURL, "");
    EXPECT_EQ(package.emotions[1]->emotionId, "x");
    EXPECT_FALSE(package.tagImage);
}

}  // namespace
