/*
 * Exercises the contact list screen and its user row against the loopback IM service. A
 * `UsersListPartner` serves as both the list's delegate and its data source, and each test sets
 * its answers. The fixture connects the service and hands back loaded lists, signing in only when
 * a test asks. Tests drive refreshes by a pull on the header or a direct trigger, then read the
 * contact rows from section 1 and the data source's rows from section 0. A second fixture builds a
 * lone cell in a window to check its layout, its naming and its long press.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "chat-kit/models/ParleUserModel.h"
#include "chat-screens/avatar/ParleImageView.h"
#include "chat-screens/contactlist/PKUserListViewControllerDataSource.h"
#include "chat-screens/contactlist/PKUserListViewControllerDelegate.h"
#include "chat-screens/contactlist/ParleUserCell.h"
#include "chat-screens/contactlist/ParleUserCellDelegate.h"
#include "chat-screens/contactlist/ParleUsersListViewController.h"
#include "chatscreens/support/ScreenTestNames.h"
#include "im/ImClient.h"
#include "support/Harness.h"
#include "support/LoopbackIm.h"
#include "support/UiHarness.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/LayoutConstraint.h"
#include "ui/RefreshControl.h"
#include "ui/Window.h"

namespace dravo {
namespace {

using screentest::kUser;

// The list's delegate and data source, with answers a test can set.
class UsersListPartner : public PKUserListViewControllerDelegate, public PKUserListViewControllerDataSource {
public:
    // Records the user name of each selected model in order, so tests can compare the whole
    // sequence of taps.
    void didSelectUserModel(ParleUsersListViewController&, const std::shared_ptr<IUserModel>& model) override {
        selected.push_back(model->buddy().username);
    }
    // `topRows` starts empty, meaning the data source gives no answer. The list then has 0 rows in
    // section 0.
    std::optional<long> numberOfRowInUserListViewController(ParleUsersListViewController&) override {
        return topRows;
    }
    // Only paths put into `rowModels` answer. A stored empty pointer is an answer of "no model"
    // and differs from `nullopt`, as ARowWithoutAModelShowsNobodyOnAReusedCell shows.
    std::optional<std::shared_ptr<IUserModel>> userModelForIndexPath(ParleUsersListViewController&,
                                                                     ui::IndexPath path) override {
        if (auto it = rowModels.find(path); it != rowModels.end()) return it->second;
        return std::nullopt;
    }
    // Gives three kinds of answer. A left-out name gets an empty pointer, which drops that buddy
    // from the rows. A name with a nickname gets a fresh model carrying the nickname. Any other
    // name gets `nullopt`, so the list builds its own model.
    std::optional<std::shared_ptr<IUserModel>> modelForBuddy(ParleUsersListViewController&,
                                                             const im::ImBuddy& buddy) override {
        if (leftOut.count(buddy.username)) return std::shared_ptr<IUserModel>();
        if (auto it = nicknames.find(buddy.username); it != nicknames.end()) {
            auto model = std::make_shared<ParleUserModel>(buddy);
            model->setNickname(it->second);
            return model;
        }
        return std::nullopt;
    }

    std::vector<std::string> selected;
    std::optional<long> topRows;
    std::map<ui::IndexPath, std::shared_ptr<IUserModel>> rowModels;
    std::set<std::string> leftOut;
    std::map<std::string, std::string> nicknames;
};

class ContactListTest : public test::PlatformTest {
protected:
    void SetUp() override {
        // Sets a 320x568 screen and connects a loopback service that knows `kUser`, without
        // signing in. Tests that need a session call `signIn`.
        test::setScreenSize(320, 568);
        service = test::connectLoopbackIm({kUser});
    }

    void signIn() { ASSERT_TRUE(test::signInLoopbackIm(kUser)); }

    // The delegate and data source are set before `view()` forces the load, so the first load
    // already sees them.
    std::shared_ptr<ParleUsersListViewController> loaded() {
        auto list = ParleUsersListViewController::initWithNibName();
        list->setDelegate(partner);
        list->setDataSource(partner);
        list->view();
        return list;
    }

    // The user names of the contact rows.
    static std::vector<std::string> contacts(const ParleUsersListViewController& list) {
        std::vector<std::string> out;
        // A row that is not an `IUserModel` shows up as "?" in the comparison instead of being
        // skipped.
        for (const auto& row : list.dataArray()) {
            auto model = std::dynamic_pointer_cast<IUserModel>(row.asObject());
            out.push_back(model ? model->buddy().username : "?");
        }
        return out;
    }
    // Contacts live in section 1, so `row` indexes the contact rows only.
    static std::shared_ptr<ParleUserCell> cellAt(ParleUsersListViewController& list, long row) {
        return std::dynamic_pointer_cast<ParleUserCell>(list.tableView()->cellForRowAtIndexPath({1, row}));
    }

    std::shared_ptr<sandbox::ImLoopbackService> service;
    std::shared_ptr<UsersListPartner> partner = std::make_shared<UsersListPartner>();
};

// The steps run in order on one list, and a step's expected rows can come from the step before.
// The failing fetch expects {"c","b","a"} because that is what "nobody blocked" left. The rows are
// the buddies last first, minus blocked and left-out names: a, b, c with b blocked gives c, a.
TEST_F(ContactListTest, ListsTheBuddiesLastFirstWithoutTheBlockedOnesAndKeepsThemWhenAFetchFails) {
    struct Step {
        const char* what;
        std::vector<std::string> buddies, blocked, leftOut;
        bool fails;
        std::vector<std::string> rows;
    };
    const Step steps[] = {
        {"b blocked", {"a", "b", "c"}, {"b"}, {}, false, {"c", "a"}},
        {"nobody blocked", {"a", "b", "c"}, {}, {}, false, {"c", "b", "a"}},
        {"the fetch fails: the rows stay", {"x"}, {}, {}, true, {"c", "b", "a"}},
        {"left out by the data source", {"a", "b", "c"}, {}, {"a"}, false, {"c", "b"}},
        {"everybody blocked", {"a", "b"}, {"a", "b"}, {}, false, {}},
    };
    signIn();
    auto list = loaded();
    auto table = list->tableView();
    list->setShowRefreshHeader(true);
    // The header exists only because `setShowRefreshHeader(true)` was called just before.
    auto header = ui::refreshHeader(*table);
    ASSERT_TRUE(header);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        service->setBuddies(kUser, s.buddies);
        service->setBlocked(kUser, s.blocked);
        service->setBuddyFetchError(s.fails ? std::optional<im::ImError>(im::ImError(im::ImErrorCode::ServerNotReachable))
                                            : std::nullopt);
        partner->leftOut = std::set<std::string>(s.leftOut.begin(), s.leftOut.end());
        // The reload count is taken before each pull, so the check below proves that every
        // refresh, failed ones included, reloads the table.
        const long reloads = table->reloadDataCount();
        header->pullToRefresh();
        ASSERT_TRUE(header->isRefreshing());
        runUntilIdle();
        EXPECT_EQ(contacts(*list), s.rows);
        EXPECT_EQ(table->numberOfRowsInSection(1), static_cast<long>(s.rows.size()));
        EXPECT_FALSE(header->isRefreshing()) << "the refresh ends either way";
        EXPECT_GT(table->reloadDataCount(), reloads);
    }
}

// With no sign-in, the fetch fails and the row seeded by hand must survive. First the test shows
// that a pending fetch keeps the released list alive until its answer arrives.
TEST_F(ContactListTest, SignedOutTheRowsStayAndTheRefreshStillEnds) {
    auto list = loaded();
    list->dataArray().push_back(fnd::Value(std::static_pointer_cast<fnd::Object>(
        std::make_shared<ParleUserModel>(im::ImBuddy{"kept"}))));
    list->tableViewDidTriggerHeaderRefresh();
    std::weak_ptr<ParleUsersListViewController> weak = list;
    list.reset();
    EXPECT_FALSE(weak.expired()) << "a pending fetch keeps the list";
    runUntilIdle();
    EXPECT_TRUE(weak.expired()) << "and lets go once it has answered";

    list = loaded();
    list->dataArray().push_back(fnd::Value(std::static_pointer_cast<fnd::Object>(
        std::make_shared<ParleUserModel>(im::ImBuddy{"kept"}))));
    list->tableViewDidTriggerHeaderRefresh();
    runUntilIdle();
    EXPECT_EQ(contacts(*list), (std::vector<std::string>{"kept"})) << "1002: not signed in";
}

// Section 0 belongs to the data source and section 1 to the contacts. `topRows` is set after the
// trigger but before the answer, so the reload after the fetch picks up 2 rows. The contacts come
// last first (b, a), and b shows its nickname.
TEST_F(ContactListTest, TheDataSourceOwnsSectionZeroAndMayNameTheContacts) {
    signIn();
    service->setBuddies(kUser, {"a", "b"});
    partner->nicknames = {{"b", "王律师"}};
    auto list = loaded();
    auto table = list->tableView();
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(0), 0) << "the data source does not answer yet";
    list->tableViewDidTriggerHeaderRefresh();
    partner->topRows = 2;
    runUntilIdle();
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_EQ(table->numberOfRowsInSection(1), 2);
    // Contact rows are 50 pt tall, the same as `cellHeightWithModel(nullptr)`.
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}).height(), 50);
    EXPECT_EQ(cellAt(*list, 0)->titleLabel()->text(), "王律师");
    EXPECT_EQ(cellAt(*list, 1)->titleLabel()->text(), "a");

    // Without a subclass the rows above the contacts are empty, and a tap there names nobody.
    auto top = table->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(top);
    EXPECT_FALSE(std::dynamic_pointer_cast<ParleUserCell>(top));
    // A tap on a section-0 row with no model selects nobody. In particular it does not select the
    // contact at the same row index.
    ASSERT_TRUE(test::tapRow(table, {0, 1}));
    EXPECT_TRUE(partner->selected.empty()) << "not the contact at row 1";

    ASSERT_TRUE(test::tapRow(table, {1, 1}));
    EXPECT_EQ(partner->selected, (std::vector<std::string>{"a"}));
    // The tapped row is deselected at once, so no row stays selected.
    EXPECT_FALSE(table->indexPathForSelectedRow()) << "deselected at once";

    // A data source's model for a row is what the row shows and what a tap hands over.
    partner->rowModels[{0, 0}] = std::make_shared<ParleUserModel>(im::ImBuddy{"entry"});
    partner->rowModels[{1, 0}] = std::make_shared<ParleUserModel>(im::ImBuddy{"z"});
    table->reloadData();
    EXPECT_EQ(cellAt(*list, 0)->titleLabel()->text(), "z");
    ASSERT_TRUE(test::tapRow(table, {0, 0}));
    ASSERT_TRUE(test::tapRow(table, {1, 0}));
    EXPECT_EQ(partner->selected, (std::vector<std::string>{"a", "entry", "z"}));
}

// A reused cell first shows "b" with the kit's default picture. After the data source answers "no
// model" for that row, the cell must clear its title, image and model.
TEST_F(ContactListTest, ARowWithoutAModelShowsNobodyOnAReusedCell) {
    signIn();
    service->setBuddies(kUser, {"a", "b"});
    auto list = loaded();
    list->tableViewDidTriggerHeaderRefresh();
    runUntilIdle();
    auto cell = cellAt(*list, 0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->titleLabel()->text(), "b");
    EXPECT_TRUE(cell->avatarView()->imageView()->image()) << "the kit's person picture";

    // An empty pointer, not `nullopt`, so the data source's answer overrides the fetched contact.
    partner->rowModels[{1, 0}] = std::shared_ptr<IUserModel>();
    list->tableView()->reloadData();
    auto reused = cellAt(*list, 0);
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->titleLabel()->text(), "");
    EXPECT_FALSE(reused->avatarView()->imageView()->image());
    EXPECT_FALSE(reused->model());
}

// --- The row.

class UserCellTest : public test::PlatformTest {
protected:
    // Makes a 320x50 cell in a visible 320x568 window and lays it out so its frames are final.
    // Each call replaces `window`, which drops the previous cell's window.
    std::shared_ptr<ParleUserCell> shown() {
        auto cell = ParleUserCell::initWithStyle(ui::TableViewCellStyle::Default, "ParleUserCell");
        cell->setFrame(ui::Rect(0, 0, 320, 50));
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 568));
        window->makeKeyAndVisible();
        window->addSubview(cell);
        cell->layoutIfNeeded();
        return cell;
    }
    std::shared_ptr<ui::Window> window;
};

class Presses : public ParleUserCellDelegate {
public:
    void cellLongPressAtIndexPath(ui::IndexPath path) override { paths.push_back(path); }
    std::vector<ui::IndexPath> paths;
};

// A press is reported only when both a delegate and an index path are set. A 2-second press
// reports once, and the lift does not report again.
TEST_F(UserCellTest, ALongPressReportsTheOwnersIndexPathOncePerPress) {
    struct Case {
        const char* what;
        bool delegate;
        std::optional<ui::IndexPath> path;
        std::vector<ui::IndexPath> reported;
    };
    const Case cases[] = {
        {"neither", false, std::nullopt, {}},
        {"no index path", true, std::nullopt, {}},
        {"no delegate", false, ui::IndexPath{1, 3}, {}},
        {"both", true, ui::IndexPath{1, 3}, {{1, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto cell = shown();
        auto presses = std::make_shared<Presses>();
        if (c.delegate) cell->setDelegate(presses);
        cell->setIndexPath(c.path);
        ASSERT_TRUE(cell->longPressRecognizer());
        // The long-press recognizer is the cell's only recognizer.
        EXPECT_EQ(cell->gestureRecognizers().size(), 1u);
        test::longPress(cell->longPressRecognizer(), {100, 25}, 2.0);
        EXPECT_EQ(presses->paths, c.reported) << "not again when the finger lifts";
    }
}

// The avatar sits at 10,10 with size 30x30. The title starts at 10 without it and at 50 with it
// (10 + 30 + 10). The repeated `false` step checks that switching to the same value keeps the
// constraints consistent.
TEST_F(UserCellTest, TheAvatarSwitchMovesTheNameAndTheNameFallsBackToTheUserName) {
    auto cell = shown();
    EXPECT_TRUE(cell->showAvatar()) << "a new row shows its avatar";
    EXPECT_EQ(ParleUserCell::cellIdentifierWithModel(nullptr), "ParleUserCell");
    EXPECT_EQ(ParleUserCell::cellHeightWithModel(nullptr), 50);
    EXPECT_EQ(cell->avatarView()->frame(), ui::Rect(10, 10, 30, 30));
    struct Step {
        bool show;
        double nameLeft;
    };
    for (const auto& s : {Step{false, 10}, Step{false, 10}, Step{true, 50}}) {
        cell->setShowAvatar(s.show);
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->titleLabel()->frame().minX(), s.nameLeft) << s.show << "\n" << test::describeTree(cell);
        EXPECT_EQ(cell->avatarView()->isHidden(), !s.show);
        EXPECT_EQ(cell->titleWithAvatarLeftConstraint()->isActive(), s.show);
        EXPECT_EQ(cell->titleWithoutAvatarLeftConstraint()->isActive(), !s.show);
    }
    // The title's width of 260 is 320 minus its left of 50 minus a right margin of 10.
    EXPECT_EQ(cell->titleLabel()->frame(), ui::Rect(50, 10, 260, 30));
    EXPECT_EQ(cell->titleLabel()->numberOfLines(), 2);
    EXPECT_EQ(cell->titleLabel()->font(), ui::Font::systemFontOfSize(18));

    auto model = std::make_shared<ParleUserModel>(im::ImBuddy{"zhang"});
    auto picture = ui::Image::imageWithColor(ui::Color::greenColor(), {1, 1});
    model->setAvatarImage(picture);
    // The model goes in while the avatar is hidden, and its image is set anyway. The title falls
    // back to the user name, and a second `setModel` picks up the nickname added in between.
    cell->setShowAvatar(false);
    cell->setModel(model);
    EXPECT_EQ(cell->titleLabel()->text(), "zhang") << "no nickname";
    EXPECT_EQ(cell->avatarView()->imageView()->image(), picture) << "the avatar is set while hidden too";
    model->setNickname("张三");
    cell->setModel(model);
    EXPECT_EQ(cell->titleLabel()->text(), "张三");
}

}  // namespace
}  // namespace dravo
