/*
 * Checks ParleBaseMessageCell, the row around a bubble with avatar, name label and sending-state
 * views, and ParleCustomMessageCell for big emotion rows. Models come from an ImMessage record:
 * its `from` is the fallback name, and its optional ext dictionary carries PLNICK and PLHEAD for
 * received rows. StateModel lets a case force any delivery status. The row helper puts a new cell
 * in a fresh key window, gives it the model and lays it out, and cases then read frames,
 * visibility, the name, and avatars loaded from the sandbox server. Login, appearance-proxy values
 * and the device's system version are set through static calls, so cases set or clear them again
 * before each reading.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "common/store/LoginModel.h"
#include "common/util/ETUIUtil.h"
#include "chat-kit/bubbles/ParleBubbleView.h"
#include "chat-kit/cells/ParleBaseMessageCell.h"
#include "chat-kit/cells/ParleCustomMessageCell.h"
#include "chat-kit/models/ParleMessageModel.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"
#include "media/Device.h"
#include "net/HttpClient.h"
#include "platform/net/NetTestSupport.h"
#include "support/UiHarness.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Window.h"

namespace {

using dravo::ParleBaseMessageCell;
using dravo::ParleCustomMessageCell;
using dravo::ParleMessageCell;
using im::ImMessageBody;
using im::ImMessageBodyType;

// A message model whose delivery state can be any number, as a screen's own model could be.
class StateModel : public dravo::ParleMessageModel {
public:
    using ParleMessageModel::ParleMessageModel;
    // Overriding the status lets a case feed numbers outside the usual ones, such as 7 below, into
    // the cell.
    long messageStatus() const override { return status; }
    long status = 0;
};

// `from` and the nickname are both set from the side flag. Received rows show `from` when ext
// gives no usable PLNICK.
std::shared_ptr<StateModel> stateModel(ImMessageBody::Fields f, bool own, std::optional<fnd::Dictionary> ext = {}) {
    im::ImMessage::Record r;
    r.messageId = "m1";
    r.from = own ? "li01" : "lawyer";
    r.ext = std::move(ext);
    auto m = std::make_shared<StateModel>(
        std::make_shared<im::ImMessage>(r, im::ImMessage::Bodies{std::make_shared<ImMessageBody>(std::move(f))}));
    m->setIsSender(own);
    m->setNickname(r.from);
    return m;
}
// The text is put both into the message body and into the model.
std::shared_ptr<StateModel> text(const std::string& t, bool own, std::optional<fnd::Dictionary> ext = {}) {
    ImMessageBody::Fields f;
    f.text = t;
    auto m = stateModel(f, own, std::move(ext));
    m->setText(t);
    return m;
}
// A received picture whose thumbnail size is set on both the body and the model; the picture
// bubble's width limit depends on this shape.
std::shared_ptr<StateModel> picture(double w, double h) {
    ImMessageBody::Fields f;
    f.type = ImMessageBodyType::Image;
    f.thumbnailSize = {w, h};
    auto m = stateModel(f, false);
    m->setThumbnailImageSize({w, h});
    return m;
}

class BaseMessageCellTest : public dravo::test::SandboxTest {
protected:
    // A template, so the same setup also builds ParleCustomMessageCell rows.
    template <class Cell = ParleBaseMessageCell>
    std::shared_ptr<Cell> row(const std::shared_ptr<StateModel>& m, double height = 71) {
        auto cell = ParleMessageCell::create<Cell>(ui::TableViewCellStyle::Default, "row", m);
        cell->setFrame(ui::Rect(0, 0, 320, height));
        // Each row gets a new window, so the row from the previous case is no longer on screen.
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        window->addSubview(cell);
        // The model is given once the cell is in a window.
        cell->setModel(m);
        window->layoutIfNeeded();
        window->layoutIfNeeded();
        return cell;
    }
    // An empty optional stands for a login that lacks a user name or a head URL.
    static void storeLogin(std::optional<std::string> name, std::optional<std::string> head) {
        auto login = std::make_shared<dravo::LoginModel>();
        login->userName = std::move(name);
        login->userHead = std::move(head);
        dravo::ETUIUtil::setLoginModel(login);
    }
    std::string avatarPNG(const ui::Color& color) {
        // An 8 x 8 PNG of one color, so a loaded avatar can be told apart by the color of a single
        // pixel.
        return ui::ImagePNGRepresentation(*ui::Image::imageWithColor(color, {8, 8}))->toString();
    }
    std::shared_ptr<ui::Window> window;
};

TEST_F(BaseMessageCellTest, OwnRowsShowTheSendingState) {
    struct Case {
        long status;
        bool read;
        bool resend, spinning, readMark;
    };
    // Resend shows for 0 and 3, read or not, and the spinner only for 1. The read mark shows only
    // for 2 when read. Status 7 shows none of the three.
    const Case cases[] = {
        {0, false, true, false, false}, {1, false, false, true, false}, {2, false, false, false, false},
        {2, true, false, false, true},  {3, false, true, false, false}, {3, true, true, false, false},
        {7, true, false, false, false},
    };
    for (const auto& c : cases) {
        auto m = text("hi", true);
        m->status = c.status;
        m->setIsMessageRead(c.read);
        auto cell = row(m);
        const std::string what = std::to_string(c.status) + (c.read ? " read" : "");
        EXPECT_EQ(!cell->statusButton()->isHidden(), c.resend) << what;
        EXPECT_EQ(cell->activity()->isAnimating(), c.spinning) << what;
        EXPECT_EQ(!cell->activity()->isHidden(), c.spinning) << what;
        EXPECT_EQ(!cell->hasRead()->isHidden(), c.readMark) << what;
        // The read mark keeps the same text whatever the state.
        EXPECT_EQ(cell->hasRead()->text(), "已读");
    }
    // Received rows keep every status view hidden.
    auto m = text("hi", false);
    m->status = 3;
    auto cell = row(m);
    EXPECT_TRUE(cell->statusButton()->isHidden() && cell->activity()->isHidden() && cell->hasRead()->isHidden());
}

TEST_F(BaseMessageCellTest, NamesAndAvatarsComeFromTheLoginOrTheSendersExt) {
    // The default-avatar comparisons below compare image pointers, so they rely on imageNamed
    // giving back the same image object each time.
    auto defaultAvatar = ui::Image::imageNamed("Default_Avatar");
    ASSERT_TRUE(defaultAvatar);
    // Own heads are served red and received heads blue, so the pixel tells which URL was loaded.
    server.answer("/heads/li01.png", sandbox::Reply::text(avatarPNG(ui::Color::redColor()), 200, "image/png"));
    server.answer("/heads/lawyer.png", sandbox::Reply::text(avatarPNG(ui::Color::blueColor()), 200, "image/png"));
    const std::string ownHead = server.origin() + "/heads/li01.png";
    const std::string peerHead = server.origin() + "/heads/lawyer.png";
    struct Case {
        const char* what;
        bool own;
        bool login;
        std::optional<std::string> userName, userHead;
        std::optional<fnd::Dictionary> ext;
        std::string name;
        std::optional<ui::Color> avatar;  // nothing: Default_Avatar
    };
    // For own rows the login's name and head win unless blank, and the name otherwise falls back
    // to `from`. Received rows take PLNICK and PLHEAD only when they are non-blank strings, so
    // numbers are ignored. A head alone still loads while the name falls back.
    const Case cases[] = {
        {"own without login", true, false, {}, {}, {}, "li01", {}},
        {"own with a login", true, true, std::string("李四"), ownHead, {}, "李四", ui::Color::redColor()},
        {"own with a blank user name", true, true, std::string(" \t"), ownHead, {}, "li01", ui::Color::redColor()},
        {"own with a blank head", true, true, std::string("李四"), std::string(" "), {}, "李四", {}},
        {"received without ext", false, false, {}, {}, {}, "lawyer", {}},
        {"received with both", false, false, {}, {}, fnd::Dictionary{{"PLNICK", "王律师"}, {"PLHEAD", peerHead}}, "王律师",
         ui::Color::blueColor()},
        {"received with blank values", false, false, {}, {}, fnd::Dictionary{{"PLNICK", "  "}, {"PLHEAD", " "}}, "lawyer", {}},
        {"received with numbers", false, false, {}, {}, fnd::Dictionary{{"PLNICK", 12}, {"PLHEAD", 5}}, "lawyer", {}},
        {"received with the head only", false, false, {}, {}, fnd::Dictionary{{"PLHEAD", peerHead}}, "lawyer",
         ui::Color::blueColor()},
    };
    for (const auto& c : cases) {
        // Cleared for every case, so a login stored for one case does not leak into the next.
        dravo::ETUIUtil::removeLoginModel();
        if (c.login) storeLogin(c.userName, c.userHead);
        auto cell = row(text("hi", c.own, c.ext));
        // Waits first for the downloads and then for the main queue, where a loaded image is put
        // into the view.
        ASSERT_TRUE(net::HttpClient::waitForIdle());
        runUntilIdle();
        EXPECT_EQ(cell->nameLabel()->text(), c.name) << c.what;
        auto shown = cell->avatarView()->image();
        ASSERT_TRUE(shown) << c.what;
        if (c.avatar) {
            EXPECT_EQ(shown->pixelAt(1, 1), *c.avatar) << c.what;
        } else {
            EXPECT_EQ(shown, defaultAvatar) << c.what;
        }
    }

    // A reused row given another model drops the earlier avatar, even one still loading.
    auto hold = std::make_shared<sandbox::Hold>();
    auto slow = sandbox::Reply::text(avatarPNG(ui::Color::greenColor()), 200, "image/png");
    slow.hold = hold;
    server.answer("/heads/slow.png", slow);
    dravo::ETUIUtil::removeLoginModel();
    auto cell = row(text("hi", false, fnd::Dictionary{{"PLNICK", "王律师"}, {"PLHEAD", server.origin() + "/heads/slow.png"}}));
    // The request has reached the server but gets no answer yet.
    ASSERT_TRUE(hold->waitUntilArrived());
    // The row is reused while the first avatar is still loading.
    cell->setModel(text("again", false));
    hold->release();
    ASSERT_TRUE(net::HttpClient::waitForIdle());
    runUntilIdle();
    // After the held reply is let through, the row still shows the second model's fallback name
    // and the default avatar, not the late green head.
    EXPECT_EQ(cell->nameLabel()->text(), "lawyer");
    EXPECT_EQ(cell->avatarView()->image(), defaultAvatar);
}

TEST_F(BaseMessageCellTest, OwnRowsSitOnTheRightAndReceivedOnesOnTheLeft) {
    // "hi" in 15 pt is 15 wide; the bubble adds its side margins (25).
    auto own = row(text("hi", true));
    // 320 - 10 - 30 = 280, and 10 from the top.
    EXPECT_EQ(own->avatarView()->frame(), ui::Rect(280, 10, 30, 30)) << dravo::test::describeTree(own);
    // The name ends 10 short of the avatar.
    EXPECT_EQ(own->nameLabel()->frame().maxX(), 270);
    EXPECT_EQ(own->nameLabel()->frame().minY(), 0);
    EXPECT_EQ(own->nameLabel()->frame().height(), 15);
    // The bubble is 15 + 25 = 40 wide and ends at 270 under the 15-high name, so it starts at 230.
    // Being 46 high, it leaves 10 below it in the 71 row.
    EXPECT_EQ(own->bubbleView()->frame(), ui::Rect(230, 15, 40, 46));
    // The resend button sits 10 left of the bubble: 230 - 10 - 20 = 200. The spinner takes the
    // same spot.
    EXPECT_EQ(own->statusButton()->frame(), ui::Rect(200, 25.5, 20, 20));
    EXPECT_EQ(own->activity()->frame(), ui::Rect(200, 25.5, 20, 20));
    // The read mark is 40 wide and shares the button's right edge at 220.
    EXPECT_EQ(own->hasRead()->frame(), ui::Rect(180, 25.5, 40, 20));

    auto received = row(text("hi", false));
    EXPECT_EQ(received->avatarView()->frame(), ui::Rect(10, 10, 30, 30));
    EXPECT_EQ(received->nameLabel()->frame().minX(), 50);
    // Mirrored: the avatar is at 10, and the name and bubble start 10 after it, at 10 + 30 + 10 =
    // 50.
    EXPECT_EQ(received->bubbleView()->frame(), ui::Rect(50, 15, 40, 46));
}

// The expected heights follow max(part + name - 10, avatar + 20), with the name counted as 15 on
// 7.0. For example, text gives 66 + 15 - 10 = 71; a command gives 36 + 5 = 41, which is under 40 +
// 20 = 60; and an 80 avatar gives 100.
TEST_F(BaseMessageCellTest, HeightsMakeRoomForAvatarAndName) {
    ImMessageBody::Fields voice, location, command;
    voice.type = ImMessageBodyType::Voice;
    location.type = ImMessageBodyType::Location;
    command.type = ImMessageBodyType::Command;
    struct Case {
        const char* what;
        double avatar, name;
        const char* version;
        std::shared_ptr<StateModel> model;
        double height;
    };
    // The message part alone: text 66, voice 59, location 131, command 36.
    const Case cases[] = {
        {"text, avatar 30", 30, 15, "10.3", text("hi", true), 71},
        {"text, avatar 40", 40, 15, "10.3", text("hi", true), 71},
        {"voice, avatar 40", 40, 15, "10.3", stateModel(voice, false), 64},
        {"location, avatar 40", 40, 15, "10.3", stateModel(location, false), 136},
        {"a short row is at least the avatar's", 40, 15, "10.3", stateModel(command, false), 60},
        {"a big avatar wins", 80, 15, "10.3", text("hi", true), 100},
        {"a taller name", 40, 30, "10.3", text("hi", true), 86},
        {"7.0 takes a name of 15", 40, 30, "7.0", text("hi", true), 71},
    };
    for (const auto& c : cases) {
        ParleBaseMessageCell::initialize();
        auto& proxy = ui::Appearance::of<ParleBaseMessageCell>();
        proxy.set("avatarSize", c.avatar, &ParleBaseMessageCell::setAvatarSize);
        proxy.set("messageNameHeight", c.name, &ParleBaseMessageCell::setMessageNameHeight);
        // Only the "7.0" case shows the version changing the result: there a name height of 30 is
        // counted as 15.
        media::Device::currentDevice().setSystemVersion(c.version);
        EXPECT_DOUBLE_EQ(ParleBaseMessageCell::cellHeightWithModel(*c.model), c.height) << c.what;
    }
}

TEST_F(BaseMessageCellTest, PictureBubblesAreLimitedByThePicturesShape) {
    struct Case {
        double w, h, limit;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Sizes no picture can have count as unknown: the landscape width.
    for (const auto& c : {Case{90, 120, 110}, Case{200, 100, 140}, Case{0, 0, 140}, Case{120, 120, 140},
                          Case{-1e308, -1, 140}, Case{nan, 90, 140}, Case{1e308, 1e308, 140}}) {
        auto m = picture(c.w, c.h);
        // A 300 x 300 picture is wider than either limit, so the bubble reaches the limit exactly.
        m->setImage(ui::Image::imageWithColor(ui::Color::redColor(), {300, 300}));
        auto cell = row(m, 200);
        auto limit = cell->bubbleWithImageConstraint();
        ASSERT_TRUE(limit) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(limit->constant(), c.limit);
        // The limit is an upper bound, so smaller pictures can still be narrower.
        EXPECT_EQ(limit->relation(), ui::LayoutRelation::LessThanOrEqual);
        EXPECT_EQ(cell->bubbleView()->frame().width(), c.limit) << c.w << "x" << c.h;
        // Another pass keeps the same constraint: nothing asks for layout again.
        cell->setNeedsLayout();
        cell->layoutIfNeeded();
        // The same pointer comes back, so a later layout pass does not replace the constraint.
        EXPECT_EQ(cell->bubbleWithImageConstraint(), limit);
    }
}

TEST_F(BaseMessageCellTest, BigEmotionRowsShowTheirPictureWithTheRowsNameAndAvatar) {
    for (bool own : {true, false}) {
        // The "[big]" text alone picks the Gif identifier on either side.
        auto m = text("[big]", own, fnd::Dictionary{{"PLNICK", "王律师"}});
        EXPECT_EQ(ParleCustomMessageCell::cellIdentifierWithModel(*m), own ? "ParleMessageCellSendGif" : "ParleMessageCellRecvGif");
        // Big emotion rows have a fixed height of 100, whatever the picture.
        EXPECT_DOUBLE_EQ(ParleCustomMessageCell::cellHeightWithModel(*m), 100);
        auto gif = ui::Image::imageWithColor(ui::Color::redColor(), {150, 150});
        m->setImage(gif);
        auto cell = row<ParleCustomMessageCell>(m, 100);
        EXPECT_EQ(cell->bubbleView()->imageView()->image(), gif);
        EXPECT_TRUE(cell->bubbleView()->backgroundImageView()->isHidden());
        EXPECT_LE(cell->bubbleView()->frame().width(), 100);
        EXPECT_FALSE(cell->bubbleView()->textLabel());
        // Own rows ignore PLNICK and show `from`; received rows take it.
        EXPECT_EQ(cell->nameLabel()->text(), own ? "li01" : "王律师");
        EXPECT_EQ(cell->avatarView()->image(), ui::Image::imageNamed("Default_Avatar"));
    }
    // Without a picture it loads the URL, the fail image meanwhile.
    server.answer("/emotions/e1.gif", sandbox::Reply::text(avatarPNG(ui::Color::blueColor()), 200, "image/gif"));
    auto m = text("[big]", false);
    m->setFileURLPath(server.origin() + "/emotions/e1.gif");
    m->setFailImageName("imageDownloadFail");
    auto cell = row<ParleCustomMessageCell>(m, 100);
    // The fail image is there right after the row is filled, before the URL answers.
    EXPECT_EQ(cell->bubbleView()->imageView()->image(), ui::Image::imageNamed("imageDownloadFail"));
    ASSERT_TRUE(net::HttpClient::waitForIdle());
    runUntilIdle();
    ASSERT_TRUE(cell->bubbleView()->imageView()->image());
    // The served bytes are a PNG labeled as a gif; the blue pixel shows they replaced the fail
    // image.
    EXPECT_EQ(cell->bubbleView()->imageView()->image()->pixelAt(1, 1), ui::Color::blueColor());
}

TEST_F(BaseMessageCellTest, LookSettersReachTheExistingViews) {
    auto cell = row(text("hi", false));
    // The name's default look is 10 pt gray.
    EXPECT_EQ(cell->nameLabel()->font(), ui::Font::systemFontOfSize(10));
    EXPECT_EQ(cell->nameLabel()->textColor(), ui::Color::grayColor());
    // Kept to check that the setters replace these constraints rather than change them in place.
    auto avatarWidth = cell->avatarWidthConstraint(), nameHeight = cell->nameHeightConstraint();
    cell->setAvatarSize(44);
    cell->setMessageNameHeight(22);
    cell->setAvatarCornerRadius(22);
    cell->setMessageNameIsHidden(true);
    EXPECT_NE(cell->avatarWidthConstraint(), avatarWidth);
    EXPECT_NE(cell->nameHeightConstraint(), nameHeight);
    // The replaced constraints are turned off, so they no longer fight the new ones.
    EXPECT_FALSE(avatarWidth->isActive() || nameHeight->isActive());
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->avatarView()->frame(), ui::Rect(10, 10, 44, 44));
    EXPECT_EQ(cell->nameLabel()->frame().height(), 22);
    // 10 + 44 + 10 = 64.
    EXPECT_EQ(cell->nameLabel()->frame().minX(), 64);
    // The bubble starts below the 22-high name even though the name is hidden, so a hidden name
    // still takes its height.
    EXPECT_EQ(cell->bubbleView()->frame().minY(), 22);
    EXPECT_DOUBLE_EQ(cell->avatarView()->layer().cornerRadius(), 22);
    EXPECT_TRUE(cell->nameLabel()->isHidden());
    cell->setMessageNameFont(ui::Font::boldSystemFontOfSize(12));
    cell->setMessageNameColor(ui::Color::redColor());
    EXPECT_EQ(cell->nameLabel()->font(), ui::Font::boldSystemFontOfSize(12));
    EXPECT_EQ(cell->nameLabel()->textColor(), ui::Color::redColor());

    // The consultation room's values on the proxy reach every new row.
    auto& proxy = ui::Appearance::of<ParleBaseMessageCell>();
    // Values set on the proxy apply to rows made afterwards; a radius of 20 on a 40 avatar makes
    // it round.
    proxy.set("avatarSize", 40.0, &ParleBaseMessageCell::setAvatarSize);
    proxy.set("avatarCornerRadius", 20.0, &ParleBaseMessageCell::setAvatarCornerRadius);
    auto themed = row(text("hi", true));
    // 320 - 10 - 40 = 270 on an own row.
    EXPECT_EQ(themed->avatarView()->frame(), ui::Rect(270, 10, 40, 40));
    EXPECT_DOUBLE_EQ(themed->avatarView()->layer().cornerRadius(), 20);
    // The hidden name belonged to the earlier cell and does not carry over to a new row.
    EXPECT_FALSE(themed->nameLabel()->isHidden());
}

}  // namespace
