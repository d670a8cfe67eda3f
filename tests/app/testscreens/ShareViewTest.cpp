/*
 * Tests the share panel built for a 400 by 700 screen. The panel has a half-transparent black
 * button covering the whole screen and a white strip at the bottom that holds four target buttons,
 * each followed by its title label. Tapping a target posts a "分享" notification carrying the
 * button's tag and leaves the panel in place. Tapping the dimmed button removes the panel without
 * posting. The fixture listens for that notification and records each tag as text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/testscreens/ShareView.h"
#include "foundation/NotificationCenter.h"
#include "support/Harness.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Screen.h"

namespace dravo {
namespace {

class ShareViewTest : public test::PlatformTest {
protected:
    void SetUp() override {
        // Records each post's "tag" entry from userInfo as its description, or "<no tag>", so a
        // post without a tag still shows up.
        token_ = fnd::NotificationCenter::defaultCenter().addObserver("分享", nullptr, [this](const fnd::Notification& n) {
            const auto it = n.userInfo.find("tag");
            posted.push_back(it == n.userInfo.end() ? "<no tag>" : it->second.description());
        });
        // The panel needs a superview so that its removal can be seen.
        host->addSubview(panel);
    }
    // Removing the observer keeps later posts from calling into this fixture after it is
    // destroyed.
    void TearDown() override { fnd::NotificationCenter::defaultCenter().removeObserver(token_); }

    // Scans the strip's subviews for the button with this tag; labels are skipped, and nullptr
    // means nothing matched.
    std::shared_ptr<ui::Button> targetButton(long tag) {
        for (const auto& v : panel->shareBackView()->subviews())
            if (auto b = std::dynamic_pointer_cast<ui::Button>(v); b && b->tag() == tag) return b;
        return nullptr;
    }

    // Before the panel below is built from it.
    bool screenSized_ = (ui::Screen::mainScreen().setBoundsSize({400, 700}), true);
    // The owner is passed in as the panel's delegate and checked against it.
    std::shared_ptr<fnd::Object> owner = std::make_shared<fnd::Object>();
    std::shared_ptr<ui::View> host = std::make_shared<ui::View>(ui::Rect(0, 0, 400, 700));
    // Members initialise in declaration order, so the screen is already 400 by 700 when the panel
    // is built.
    std::shared_ptr<ShareView> panel = ShareView::initWithDelegate(owner);
    std::vector<std::string> posted;

private:
    // Holds the observer registration from SetUp so that TearDown can remove exactly that one.
    fnd::ObserverToken token_ = 0;
};

TEST_F(ShareViewTest, FourTargetsOnAWhitePanelOverADimmedScreen) {
    EXPECT_EQ(panel->frame(), ui::Rect(0, 0, 400, 700));
    EXPECT_EQ(panel->delegate(), owner);
    ASSERT_TRUE(panel->backButton());
    EXPECT_EQ(panel->backButton()->frame(), ui::Rect(0, 0, 400, 700));
    EXPECT_EQ(panel->backButton()->backgroundColor(), ui::Color::blackColor());
    EXPECT_DOUBLE_EQ(panel->backButton()->alpha(), 0.5);
    ASSERT_TRUE(panel->shareBackView());
    // The strip is 104 pt tall and sits on the bottom edge: 700 - 104 = 596.
    EXPECT_EQ(panel->shareBackView()->frame(), ui::Rect(0, 596, 400, 104));
    EXPECT_EQ(panel->shareBackView()->backgroundColor(), ui::Color::whiteColor());
    // The panel lies above the dimmed area.
    EXPECT_EQ(panel->subviews(), (std::vector<std::shared_ptr<ui::View>>{panel->backButton(), panel->shareBackView()}));

    const std::vector<std::string> titles = {"微信", "朋友圈", "QQ好友", "微博"};
    std::vector<std::string> shown;
    for (const auto& v : panel->shareBackView()->subviews()) {
        auto label = std::dynamic_pointer_cast<ui::Label>(v);
        if (!label) continue;
        shown.push_back(label->text());
        EXPECT_EQ(label->textAlignment(), ui::TextAlignment::Center) << label->text();
        EXPECT_EQ(label->font(), ui::Font::systemFontOfSize(14));
        EXPECT_EQ(label->textColor(), ui::Color::colorWithRed(0.49, 0.49, 0.49, 1));
        EXPECT_EQ(label->backgroundColor(), ui::Color::clearColor());
    }
    EXPECT_EQ(shown, titles);
    for (long tag = 0; tag < 4; ++tag) {
        auto button = targetButton(tag);
        ASSERT_TRUE(button) << tag;
        // The buttons are 100 pt squares side by side, so tag 3 starts at x 300 and the four fill
        // the 400 pt width.
        EXPECT_EQ(button->frame(), ui::Rect(100.0 * static_cast<double>(tag), 0, 100, 100));
        // The title sits under its button, overlapping its lower 15 pt.
        auto label = std::dynamic_pointer_cast<ui::Label>(
            panel->shareBackView()->subviews().at(static_cast<std::size_t>(2 * tag + 1)));
        // Subviews alternate button then label, so the label for tag t is at index 2t + 1; tag 2,
        // for example, is at index 5.
        ASSERT_TRUE(label);
        EXPECT_EQ(label->frame(), ui::Rect(100.0 * static_cast<double>(tag), 85, 100, 20));
    }
}

TEST_F(ShareViewTest, TappingATargetPostsItsTagAndLeavesThePanelToTheListener) {
    // Tapping out of order shows that each post carries the tapped button's tag, not a running
    // count.
    for (long tag : {2L, 0L, 3L, 1L}) {
        auto button = targetButton(tag);
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->tap());
    }
    EXPECT_EQ(posted, (std::vector<std::string>{"2", "0", "3", "1"}));
    // Posting does not take the panel down; closing it is left to whoever listens.
    EXPECT_EQ(panel->superview(), host);
}

TEST_F(ShareViewTest, TappingTheDimmedAreaRemovesThePanelSilently) {
    EXPECT_TRUE(panel->backButton()->tap());
    // The dimmed button takes the panel out of its host and posts nothing.
    EXPECT_EQ(panel->superview(), nullptr);
    EXPECT_TRUE(posted.empty());
}

}  // namespace
}  // namespace dravo
