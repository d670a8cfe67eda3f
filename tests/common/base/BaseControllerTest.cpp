/*
 * Tests BaseController through FormScreen, a subclass that builds the custom bar in viewDidLoad,
 * records each alert answer as a tag and index pair, and counts back actions before handing them
 * to the base. The fixture puts a root screen in a navigation controller inside a key, visible
 * window and pushes the form on top of it. The tests cover the bar's layout at two screen widths,
 * hit-testing and popping through the back button, where alert answers go for each form of
 * showAlert, and what the bar accessors return before and after a bar is made. OtherDelegate
 * records answers in the same form, so the two recipients' lists can be compared directly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/base/BaseController.h"
#include "common/util/ETColor.h"
#include "support/Harness.h"
#include "ui/AlertView.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace dravo {
namespace {

// A screen as the app's forms write them: the bar from viewDidLoad, alert
// answers routed by tag, and a back action that saves a draft first.
class FormScreen : public BaseController {
public:
    UI_CLASS("FormScreen", BaseController)

    void viewDidLoad() override {
        // The base call runs first. The plain-controller test shows that the white view background
        // these tests expect comes from BaseController itself.
        BaseController::viewDidLoad();
        showCoustomNaviWithNaviTitle("合同修改");
    }
    void clickedButtonAtIndex(ui::AlertView& alert, long buttonIndex) override {
        // Answers are appended in arrival order, and the tests compare the whole vector, so both
        // the order and the count of answers matter.
        answers.push_back({alert.tag(), buttonIndex});
    }
    void backClick() override {
        // The count goes up before the base pops the screen, so the test can tell that the
        // override ran on the button's tap.
        draftsSaved++;
        BaseController::backClick();
    }

    struct Answer {
        long tag;
        long index;
        // The defaulted equality lets EXPECT_EQ compare whole vectors of answers.
        bool operator==(const Answer&) const = default;
    };
    std::vector<Answer> answers;
    int draftsSaved = 0;
};

// A second recipient, used to show that a delegate passed to showAlert hears the answer instead of
// the controller.
class OtherDelegate : public ui::AlertViewDelegate {
public:
    void clickedButtonAtIndex(ui::AlertView& alert, long buttonIndex) override {
        answers.push_back({alert.tag(), buttonIndex});
    }
    std::vector<FormScreen::Answer> answers;
};

class BaseControllerTest : public dravo::test::PlatformTest {
protected:
    // The screen pushed over a root screen in a visible window.
    std::shared_ptr<FormScreen> pushForm() {
        root = std::make_shared<ui::ViewController>();
        navigation = std::make_shared<ui::NavigationController>(root);
        navigation->setNavigationBarHidden(true);  // the app's screens draw their own bar
        window = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        auto form = std::make_shared<FormScreen>();
        // The push is animated; runUntilIdle lets it finish, so the form is the top controller
        // when it is returned.
        navigation->pushViewController(form, true);
        runUntilIdle();
        return form;
    }

    static std::shared_ptr<ui::AlertView> onlyVisibleAlert() {
        auto alerts = ui::AlertView::visibleAlerts();
        // Gives null when no alert or more than one alert is up, so an ASSERT_TRUE on the result
        // also proves that the earlier alerts were dismissed.
        return alerts.size() == 1 ? alerts.front() : nullptr;
    }

    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

TEST_F(BaseControllerTest, TitleBarSpansTheScreenWithTheTitleCentred) {
    struct Case {
        double width, height;
        double titleLeft, titleRight;
    };
    // The title is 200 wide and centred: on 320 it runs from (320 - 200) / 2 = 60 to 260, and on
    // 375 from 87.5 to 287.5.
    for (const auto& c : {Case{320, 568, 60, 260}, Case{375, 667, 87.5, 287.5}}) {
        // The size is set before view() first loads the view, so the bar built in viewDidLoad
        // takes this width.
        ui::Screen::mainScreen().setBoundsSize({c.width, c.height});
        auto form = std::make_shared<FormScreen>();
        auto view = form->view();
        SCOPED_TRACE(c.width);

        EXPECT_EQ(view->backgroundColor(), ui::Color::whiteColor());
        auto bar = form->naviView();
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->superview(), view);
        // The height of 64 is the 20 above the back button plus the button's own 44.
        EXPECT_EQ(bar->frame(), ui::Rect(0, 0, c.width, 64));
        EXPECT_EQ(bar->backgroundColor(), ETColor::colorWithHex(0x23C0B1, 1));

        // Bottom to top: arrow, back button, title.
        ASSERT_EQ(bar->subviews().size(), 3u);
        auto arrow = std::dynamic_pointer_cast<ui::ImageView>(bar->subviews()[0]);
        ASSERT_TRUE(arrow);
        EXPECT_EQ(arrow->frame(), ui::Rect(16, 34, 12, 18));
        EXPECT_EQ(bar->subviews()[1], form->backButton());
        EXPECT_EQ(bar->subviews()[2], form->titleLabel());

        auto back = form->backButton();
        EXPECT_EQ(back->frame(), ui::Rect(0, 20, 50, 44));
        EXPECT_EQ(back->buttonType(), ui::ButtonType::Custom);
        // The button carries no image; the arrow is a separate image view beneath it.
        EXPECT_EQ(back->imageForState(ui::ControlState::Normal), nullptr);

        auto title = form->titleLabel();
        EXPECT_EQ(title->frame().minX(), c.titleLeft);
        EXPECT_EQ(title->frame().maxX(), c.titleRight);
        EXPECT_EQ(title->frame().minY(), 22);
        EXPECT_EQ(title->frame().height(), 40);
        EXPECT_EQ(title->text(), "合同修改");
        EXPECT_EQ(title->font(), ui::Font::systemFontOfSize(18));
        EXPECT_EQ(title->textAlignment(), ui::TextAlignment::Center);
        EXPECT_EQ(title->textColor(), ui::Color::whiteColor());
        // No right button is made, because the form only passes a title.
        EXPECT_EQ(form->rightButton(), nullptr);
    }
}

TEST_F(BaseControllerTest, BackButtonTakesTouchesInItsAreaAndPopsTheScreen) {
    ui::Screen::mainScreen().setBoundsSize({320, 568});
    auto form = pushForm();
    ASSERT_EQ(navigation->topViewController(), form);

    struct Touch {
        ui::Point point;
        bool onBack;
    };
    // The back button covers (0, 20, 50, 44). Its top-left corner counts as a hit, but x = 50 and
    // y = 64 do not, so the hit test treats the right and bottom edges as outside the button.
    const Touch touches[] = {
        {{0, 20}, true}, {{49.5, 63.5}, true}, {{25, 40}, true},
        {{25, 19}, false}, {{50, 40}, false}, {{25, 64}, false},
    };
    for (const auto& t : touches) {
        auto hit = window->hitTest(t.point);
        // Buttons are compared by pointer. The failure message names the class of whatever the
        // touch did reach.
        EXPECT_EQ(hit == form->backButton(), t.onBack) << ui::toString(t.point) << " " << (hit ? hit->className() : "none");
    }

    // tap() has to report that the touch reached the button before the pop is checked.
    ASSERT_TRUE(form->backButton()->tap());
    runUntilIdle();
    EXPECT_EQ(form->draftsSaved, 1);  // a subclass's own back action runs
    EXPECT_EQ(navigation->topViewController(), root);
    ASSERT_FALSE(navigation->records().empty());
    // The last navigation record shows that the base back action pops with animation.
    EXPECT_EQ(navigation->records().back().kind, ui::NavigationController::Record::Kind::Pop);
    EXPECT_TRUE(navigation->records().back().animated);
}

TEST_F(BaseControllerTest, TaggedAlertAnswersTheControllerWithIndexZeroAndItsTag) {
    auto form = pushForm();
    form->showAlert("合同名称不能为空", 8003);

    auto alert = onlyVisibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_FALSE(alert->title().has_value());
    EXPECT_EQ(alert->message(), "合同名称不能为空");
    EXPECT_EQ(alert->tag(), 8003);
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "我知道了");
    // The only button is the cancel button at index 0, which is why every answer below carries
    // index 0.
    EXPECT_EQ(alert->cancelButtonIndex(), 0);

    ASSERT_TRUE(alert->pressButtonWithTitle("我知道了"));
    EXPECT_EQ(form->answers, (std::vector<FormScreen::Answer>{{8003, 0}}));
    // Pressing the button also takes the alert off the screen.
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
}

TEST_F(BaseControllerTest, AlertsGoToTheGivenDelegateOrTheController) {
    auto form = pushForm();
    auto other = std::make_shared<OtherDelegate>();

    // With no delegate and no tag, the controller hears the answer with tag 0.
    form->showAlert("提交成功");
    ASSERT_TRUE(onlyVisibleAlert());
    EXPECT_EQ(onlyVisibleAlert()->tag(), 0);
    onlyVisibleAlert()->pressButtonAtIndex(0);

    // A delegate given without a tag hears the answer with tag 0, and the controller hears
    // nothing.
    form->showAlert("已发送", other);
    onlyVisibleAlert()->pressButtonAtIndex(0);

    form->showAlert("邮箱错误", other, 8888);
    onlyVisibleAlert()->pressButtonAtIndex(0);

    // No message: the alert holds only its button.
    form->showAlert(std::nullopt, 5);
    auto bare = onlyVisibleAlert();
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->message().has_value());
    EXPECT_EQ(bare->numberOfButtons(), 1);
    bare->pressButtonAtIndex(0);

    // Each list holds only its own answers, in the order they were shown: the controller has
    // (0,0),(5,0) and OtherDelegate has (0,0),(8888,0).
    EXPECT_EQ(form->answers, (std::vector<FormScreen::Answer>{{0, 0}, {5, 0}}));
    EXPECT_EQ(other->answers, (std::vector<FormScreen::Answer>{{0, 0}, {8888, 0}}));

    // A delegate that has gone is not answered.
    form->showAlert("无人接收", std::weak_ptr<ui::AlertViewDelegate>(other), 1);
    other.reset();
    EXPECT_TRUE(onlyVisibleAlert()->pressButtonAtIndex(0));
}

TEST_F(BaseControllerTest, BarPropertiesAreEmptyUntilTheBarIsMadeAndFollowTheLatestBar) {
    auto plain = std::make_shared<BaseController>();
    // Loading the view of a plain BaseController makes no bar, so every bar accessor stays null.
    auto view = plain->view();
    EXPECT_EQ(view->backgroundColor(), ui::Color::whiteColor());
    EXPECT_EQ(plain->naviView(), nullptr);
    EXPECT_EQ(plain->backButton(), nullptr);
    EXPECT_EQ(plain->titleLabel(), nullptr);
    EXPECT_EQ(plain->rightButton(), nullptr);

    // A null title still makes a bar, with an empty title text.
    plain->showCoustomNaviWithNaviTitle(std::nullopt);
    auto firstBar = plain->naviView();
    EXPECT_EQ(plain->titleLabel()->text(), "");
    plain->showCoustomNaviWithNaviTitle("服务详情");
    EXPECT_NE(plain->naviView(), firstBar);
    // The first bar stays in the view beside the second one; the accessors point only to the
    // latest bar.
    EXPECT_EQ(view->subviews().size(), 2u);
    EXPECT_EQ(plain->titleLabel()->text(), "服务详情");
    EXPECT_EQ(plain->titleLabel()->superview(), plain->naviView());

    // Off any navigation stack, going back does nothing.
    EXPECT_TRUE(plain->backButton()->tap());
}

}  // namespace
}  // namespace dravo
