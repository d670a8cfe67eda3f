/*
 * Checks ParleMessageCell: reuse identifiers from the side and the body kind, static row heights
 * kept in the model, and how each kind fills its bubble from the model. That covers pictures with
 * their fail image and URL loads, and the voice duration, dot and animation. Further cases cover
 * setters that replace kept constraints or restyle existing labels, the choice of bubble margin by
 * side, and taps passed to a delegate. Models are built from an ImMessage with a single body; the
 * row helper creates the cell under the identifier worked out for its model, shows it in a window
 * and gives it the model. Appearance-proxy values and the system version are static, so cases that
 * depend on them set them before measuring.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "chat-kit/bubbles/ParleBubbleView.h"
#include "chat-kit/cells/ParleMessageCell.h"
#include "chat-kit/cells/ParleMessageCellDelegate.h"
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

using dravo::ParleMessageCell;
using dravo::ParleMessageModel;
using im::ImMessageBody;
using im::ImMessageBodyType;

// `from` and isSender both come from one flag, so they always agree.
std::shared_ptr<ParleMessageModel> model(ImMessageBody::Fields f, bool isSender, std::optional<fnd::Dictionary> ext = {}) {
    im::ImMessage::Record r;
    r.messageId = "m1";
    r.from = isSender ? "li01" : "lawyer";
    r.ext = std::move(ext);
    auto m = std::make_shared<ParleMessageModel>(
        std::make_shared<im::ImMessage>(r, im::ImMessage::Bodies{std::make_shared<ImMessageBody>(std::move(f))}));
    m->setIsSender(isSender);
    return m;
}
// A body of the given kind with nothing else filled in.
std::shared_ptr<ParleMessageModel> model(ImMessageBodyType type, bool isSender = false) {
    ImMessageBody::Fields f;
    f.type = type;
    return model(f, isSender);
}
std::shared_ptr<ParleMessageModel> textModel(const std::string& text, bool isSender = false) {
    ImMessageBody::Fields f;
    f.text = text;
    return model(f, isSender);
}

// Records the delegate calls by name and in order, so a case can compare the whole sequence.
struct Taps : dravo::ParleMessageCellDelegate {
    std::vector<std::string> heard;
    void messageCellSelected(const std::shared_ptr<dravo::IMessageModel>&) override { heard.push_back("selected"); }
    void statusButtonSelcted(const std::shared_ptr<dravo::IMessageModel>&, ParleMessageCell&) override {
        heard.push_back("resend");
    }
    void avatarViewSelcted(const std::shared_ptr<dravo::IMessageModel>&) override { heard.push_back("avatar"); }
};

class MessageCellTest : public dravo::test::SandboxTest {
protected:
    // A row for the model, shown in a window (so its appearance values are in), filled.
    std::shared_ptr<ParleMessageCell> row(const std::shared_ptr<ParleMessageModel>& m) {
        // Kinds without an identifier of their own still get a row, under "other".
        auto id = ParleMessageCell::cellIdentifierWithModel(*m).value_or("other");
        auto cell = ParleMessageCell::create(ui::TableViewCellStyle::Default, id, m);
        cell->setFrame(ui::Rect(0, 0, 320, 100));
        // Each row gets a new window, so the previous row is gone.
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        window->addSubview(cell);
        // Here layout runs before the model is given.
        window->layoutIfNeeded();
        cell->setModel(m);
        return cell;
    }
    std::shared_ptr<ui::Window> window;
};

TEST_F(MessageCellTest, ReuseIdentifiersNameTheSideAndTheKind) {
    const char* kinds[] = {"Text", "Image", "Video", "Location", "Voice", "File"};
    // Kinds 1 to 6 line up with the name list, so kind k uses kinds[k - 1]; kind 3 on an own row
    // gives "ParleMessageCellSendVideo".
    for (long kind = 1; kind <= 6; ++kind) {
        for (bool own : {true, false}) {
            auto m = model(static_cast<ImMessageBodyType>(kind), own);
            EXPECT_EQ(ParleMessageCell::cellIdentifierWithModel(*m),
                      std::string("ParleMessageCell") + (own ? "Send" : "Recv") + kinds[kind - 1]);
        }
    }
    // No identifier for a command body, nor for a message with no body at all.
    EXPECT_FALSE(ParleMessageCell::cellIdentifierWithModel(*model(ImMessageBodyType::Command)));
    auto none = std::make_shared<ParleMessageModel>(std::make_shared<im::ImMessage>(im::ImMessage::Record{}, im::ImMessage::Bodies{}));
    EXPECT_FALSE(ParleMessageCell::cellIdentifierWithModel(*none));
}

TEST_F(MessageCellTest, RowHeightsAreMeasuredOnceWithTheAppearanceDefaults) {
    auto picture = [](double w, double h) {
        ImMessageBody::Fields f;
        f.type = ImMessageBodyType::Image;
        f.thumbnailSize = {w, h};
        return model(f, false);
    };
    ImMessageBody::Fields file;
    file.type = ImMessageBodyType::File;
    file.displayName = "contract.pdf";
    file.fileLength = 2048;
    auto cached = textModel("hi");
    // A preset height is returned as it is, not measured.
    cached->setCellHeight(80);
    struct Case {
        const char* what;
        std::shared_ptr<ParleMessageModel> model;
        double height;
    };
    // A portrait picture and every unusable size share the same 156.
    const Case cases[] = {
        {"a cached height", cached, 80},
        {"voice", model(ImMessageBodyType::Voice), 59},
        {"location", model(ImMessageBodyType::Location), 131},
        {"200 x 100 picture", picture(200, 100), 96},
        {"100 x 200 picture", picture(100, 200), 156},
        {"0 x 50 picture", picture(0, 50), 156},
        {"50 x 0 picture", picture(50, 0), 156},
        // Sizes no picture can have count as unknown.
        {"-1 x -1e308 picture", picture(-1, -1e308), 156},
        {"1e308 x -1e308 picture", picture(1e308, -1e308), 156},
        {"one line of text", textModel("hi"), 66},
        // 175 points of 15 pt text hold 23 letters a line: 60 letters take 3 lines of 18.
        {"wrapped text", textModel(std::string(60, 'a')), 26 + 54 + 10 + 10},
        // The name's 16 points and the size's 13 are raised to 20 and 15.
        {"file", model(file, false), 26 + 20 + 15 + 10},
        {"command", model(ImMessageBodyType::Command), 36},
    };
    // Measuring also writes the height into the model, which is what the second check reads.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ParleMessageCell::cellHeightWithModel(*c.model), c.height) << c.what;
        EXPECT_DOUBLE_EQ(c.model->cellHeight(), c.height) << c.what;
    }
    // Kept in the model: a later change of its text changes nothing.
    auto text = textModel("hi");
    ParleMessageCell::cellHeightWithModel(*text);
    text->setText(std::string(200, 'a'));
    // The kept 66 comes back even though the text now holds 200 letters.
    EXPECT_DOUBLE_EQ(ParleMessageCell::cellHeightWithModel(*text), 66);
}

TEST_F(MessageCellTest, SystemVersion7MeasuresTextAt200WhateverTheMaximumWidth) {
    struct Case {
        const char* version;
        double maxWidth;
        double height;
    };
    // 60 letters of 15 pt: at 175 points 3 lines, at 75 points (100 less the margins) 6 lines.
    for (const auto& c : {Case{"7.0", 100, 100}, Case{"7.0", 400, 100}, Case{"10.3", 100, 154}, Case{"7.1", 100, 154}}) {
        ParleMessageCell::initialize();
        // The bound is set on the proxy before each measurement, so every case starts from its own
        // value.
        ui::Appearance::of<ParleMessageCell>().set("bubbleMaxWidth", c.maxWidth, &ParleMessageCell::setBubbleMaxWidth);
        media::Device::currentDevice().setSystemVersion(c.version);
        EXPECT_DOUBLE_EQ(ParleMessageCell::cellHeightWithModel(*textModel(std::string(60, 'a'))), c.height)
            << c.version << " " << c.maxWidth;
    }
}

TEST_F(MessageCellTest, PicturesFallBackToTheFailImageWhileTheirURLLoads) {
    auto red = ui::Image::imageWithColor(ui::Color::redColor(), {4, 3});
    auto green = ui::Image::imageWithColor(ui::Color::greenColor(), {4, 3});
    // The same name is given to each model as its fail image, so the two can be compared by
    // pointer.
    auto fail = ui::Image::imageNamed("ParlekitResource.bundle/imageDownloadFail");
    ASSERT_TRUE(fail);
    struct Case {
        const char* what;
        bool own;
        std::shared_ptr<ui::Image> image, thumbnail, shown;
    };
    for (auto kind : {ImMessageBodyType::Image, ImMessageBodyType::Video}) {
        // Own rows show their image. Received rows prefer the thumbnail and fall back to the
        // image. With no local image the fail image shows.
        for (const auto& c : {Case{"own shows its image", true, red, green, red},
                              Case{"received shows its thumbnail", false, red, green, green},
                              Case{"received without thumbnail shows the image", false, red, nullptr, red},
                              Case{"own without image loads its URL behind the fail image", true, nullptr, green, nullptr}}) {
            auto m = model(kind, c.own);
            m->setImage(c.image);
            m->setThumbnailImage(c.thumbnail);
            m->setFailImageName("ParlekitResource.bundle/imageDownloadFail");
            auto cell = row(m);
            auto view = kind == ImMessageBodyType::Image ? cell->bubbleView()->imageView() : cell->bubbleView()->videoImageView();
            ASSERT_TRUE(view);
            // A null expected image means the fail image.
            EXPECT_EQ(view->image(), c.shown ? c.shown : fail) << c.what;
        }
    }

    // A received picture with nothing local loads its URL from the server, the fail image meanwhile.
    auto hold = std::make_shared<sandbox::Hold>();
    // 6 x 5 pixels, so the width tells the loaded picture apart from the fail image.
    auto reply = sandbox::Reply::text(ui::ImagePNGRepresentation(*ui::Image::imageWithColor(ui::Color::blueColor(), {6, 5}))->toString(),
                                      200, "image/png");
    reply.hold = hold;
    server.answer("/im/files/pic.png", reply);
    auto m = model(ImMessageBodyType::Image, false);
    m->setFileURLPath(server.origin() + "/im/files/pic.png");
    m->setFailImageName("ParlekitResource.bundle/imageDownloadFail");
    auto cell = row(m);
    auto view = cell->bubbleView()->imageView();
    // The request has arrived but is held, so the fail image must still show.
    ASSERT_TRUE(hold->waitUntilArrived());
    EXPECT_EQ(view->image(), fail);
    hold->release();
    // Waits for the download and then drains the main queue, where the loaded image is put into
    // the view.
    ASSERT_TRUE(net::HttpClient::waitForIdle());
    runUntilIdle();
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->pixelWidth(), 6);
    EXPECT_EQ(view->image()->pixelAt(1, 1), ui::Color::blueColor());
}

TEST_F(MessageCellTest, VoiceRowsShowDurationPlayedDotAndFramesOnlyWhilePlaying) {
    const std::vector<std::shared_ptr<ui::Image>> frames{ui::Image::imageWithColor(ui::Color::redColor(), {20, 20}),
                                                         ui::Image::imageWithColor(ui::Color::blueColor(), {20, 20})};
    // The received frames go on the proxy before any row is made, so each new received row picks
    // them up.
    ParleMessageCell::initialize();
    ui::Appearance::of<ParleMessageCell>().set("recvMessageVoiceAnimationImages", frames,
                                               &ParleMessageCell::setRecvMessageVoiceAnimationImages);
    struct Case {
        bool own, played, playing;
    };
    for (const auto& c : {Case{false, false, false}, Case{false, true, false}, Case{false, true, true}, Case{true, false, true}}) {
        auto m = model(ImMessageBodyType::Voice, c.own);
        m->setMediaDuration(3.9);
        m->setIsMediaPlayed(c.played);
        m->setIsMediaPlaying(c.playing);
        auto cell = row(m);
        auto& bubble = *cell->bubbleView();
        const std::string what = std::string(c.own ? "own" : "received") + (c.played ? " played" : "") + (c.playing ? " playing" : "");
        // 3.9 seconds shows as 3: whole seconds, cut rather than rounded.
        EXPECT_EQ(bubble.voiceDurationLabel()->text(), "3''") << what;
        // The unplayed dot shows only on received rows not yet played.
        EXPECT_EQ(bubble.isReadView()->isHidden(), c.own || c.played) << what;
        EXPECT_EQ(bubble.voiceImageView()->isAnimating(), c.playing && !(c.own)) << what;  // own rows have no frames here
        // The still image is the side's "playing_full" one, even while the frames run.
        EXPECT_EQ(bubble.voiceImageView()->image(),
                  ui::Image::imageNamed(c.own ? "chat_sender_audio_playing_full" : "chat_receiver_audio_playing_full"));
        if (!c.own) {
            EXPECT_EQ(bubble.voiceImageView()->animationImages(), frames);
        }
        // Stops once the model says it no longer plays.
        m->setIsMediaPlaying(false);
        // Giving the same model again applies its new playing state.
        cell->setModel(m);
        EXPECT_FALSE(bubble.voiceImageView()->isAnimating()) << what;
    }
}

// A model may also be given any size or duration by hand: rows stay finite
// and the duration shows a number a voice message can last.
TEST_F(MessageCellTest, SizesAndDurationsNoMediaCanHaveGiveFiniteRows) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (auto kind : {ImMessageBodyType::Image, ImMessageBodyType::Video}) {
        for (const ui::Size s : {ui::Size{-1, -1e308}, ui::Size{1e308, -1e308}, ui::Size{nan, nan}, ui::Size{-inf, -1},
                                 ui::Size{1e300, 1e-300}}) {
            auto m = model(kind);
            m->setThumbnailImageSize(s);
            // Negative, huge, NaN and infinite sizes all measure like an unknown shape.
            EXPECT_DOUBLE_EQ(ParleMessageCell::cellHeightWithModel(*m), 156) << s.width << " x " << s.height;
        }
    }
    struct Case {
        double seconds;
        const char* shown;
    };
    // Seconds are held to 0 through 3600 and cut to whole ones: 2^31 and 1e300 show 3600;
    // negatives, NaN and -inf show 0; 59.5 shows 59.
    for (const auto& c : {Case{2147483648.0, "3600''"}, Case{1e300, "3600''"}, Case{-2147483649.0, "0''"},
                          Case{nan, "0''"}, Case{-inf, "0''"}, Case{59.5, "59''"}}) {
        auto m = model(ImMessageBodyType::Voice);
        m->setMediaDuration(c.seconds);
        EXPECT_EQ(row(m)->bubbleView()->voiceDurationLabel()->text(), c.shown) << c.seconds;
    }
}

TEST_F(MessageCellTest, SizeSettersReplaceTheirKeptConstraintAndLookSettersReachExistingLabels) {
    // An own text row; it carries all three kept constraints the loop reads.
    auto cell = row(textModel("hi", true));
    using Getter = std::shared_ptr<ui::LayoutConstraint> (ParleMessageCell::*)() const;
    using Setter = void (ParleMessageCell::*)(double);
    struct Case {
        const char* what;
        Getter kept;
        Setter set;
        ui::LayoutRelation relation;
        double defaultValue;
    };
    // The defaults are 20 for both sizes and an upper bound of 200 on the bubble's width.
    const Case cases[] = {
        {"statusSize", &ParleMessageCell::statusWidthConstraint, &ParleMessageCell::setStatusSize, ui::LayoutRelation::Equal, 20},
        {"activitySize", &ParleMessageCell::activtiyWidthConstraint, &ParleMessageCell::setActivitySize, ui::LayoutRelation::Equal, 20},
        {"bubbleMaxWidth", &ParleMessageCell::bubbleMaxWidthConstraint, &ParleMessageCell::setBubbleMaxWidth,
         ui::LayoutRelation::LessThanOrEqual, 200},
    };
    for (const auto& c : cases) {
        // Called through member pointers, so one loop covers all three setters.
        auto before = ((*cell).*c.kept)();
        ASSERT_TRUE(before) << c.what;
        EXPECT_DOUBLE_EQ(before->constant(), c.defaultValue) << c.what;
        ((*cell).*c.set)(33);
        auto after = ((*cell).*c.kept)();
        // Each setter swaps in a new constraint instead of changing the old one.
        EXPECT_NE(after, before) << c.what;
        EXPECT_FALSE(before->isActive()) << c.what;
        // The new constraint is held by the content view and is a width constraint of the same
        // relation.
        EXPECT_EQ(after->holder(), cell->contentView()) << c.what;
        EXPECT_DOUBLE_EQ(after->constant(), 33) << c.what;
        EXPECT_EQ(after->relation(), c.relation) << c.what;
        EXPECT_EQ(after->firstAttribute(), ui::LayoutAttribute::Width) << c.what;
    }
    cell->layoutIfNeeded();
    // Both controls come out 33 x 33, though only their width constraint is kept.
    EXPECT_EQ(cell->statusButton()->frame().size, ui::Size(33, 33));
    EXPECT_EQ(cell->activity()->frame().size, ui::Size(33, 33));

    EXPECT_EQ(cell->bubbleView()->textLabel()->font(), ui::Font::systemFontOfSize(15));
    // The setters restyle the label the bubble already has.
    cell->setMessageTextFont(ui::Font::boldSystemFontOfSize(18));
    cell->setMessageTextColor(ui::Color::redColor());
    EXPECT_EQ(cell->bubbleView()->textLabel()->font(), ui::Font::boldSystemFontOfSize(18));
    EXPECT_EQ(cell->bubbleView()->textLabel()->textColor(), ui::Color::redColor());

    auto location = row(model(ImMessageBodyType::Location));
    // Location text is white by default.
    EXPECT_EQ(location->bubbleView()->locationLabel()->textColor(), ui::Color::whiteColor());
    location->setMessageLocationFont(ui::Font::systemFontOfSize(9));
    EXPECT_EQ(location->bubbleView()->locationLabel()->font(), ui::Font::systemFontOfSize(9));

    auto voice = row(model(ImMessageBodyType::Voice));
    // Voice durations are gray by default.
    EXPECT_EQ(voice->bubbleView()->voiceDurationLabel()->textColor(), ui::Color::grayColor());
    voice->setMessageVoiceDurationFont(ui::Font::systemFontOfSize(20));
    EXPECT_EQ(voice->bubbleView()->voiceDurationLabel()->font(), ui::Font::systemFontOfSize(20));

    auto file = row(model(ImMessageBodyType::File));
    // File sizes are 11 pt gray by default.
    EXPECT_EQ(file->bubbleView()->fileSizeLabel()->font(), ui::Font::systemFontOfSize(11));
    EXPECT_EQ(file->bubbleView()->fileSizeLabel()->textColor(), ui::Color::grayColor());
    file->setMessageFileNameColor(ui::Color::blueColor());
    file->setMessageFileSizeFont(ui::Font::systemFontOfSize(8));
    EXPECT_EQ(file->bubbleView()->fileNameLabel()->textColor(), ui::Color::blueColor());
    EXPECT_EQ(file->bubbleView()->fileSizeLabel()->font(), ui::Font::systemFontOfSize(8));
    // A kind without such a label takes the value and shows nothing.
    file->setMessageTextFont(ui::Font::systemFontOfSize(30));
    // The value is kept even though a file bubble has no text label to apply it to.
    EXPECT_EQ(file->messageTextFont(), ui::Font::systemFontOfSize(30));
}

TEST_F(MessageCellTest, AnyBubbleMarginGivesTheRowItsSidesMargin) {
    for (bool own : {true, false}) {
        auto cell = row(textModel("hi", own));
        // Own rows use the right margin and received rows the left one.
        const ui::EdgeInsets side = own ? ui::EdgeInsets{8, 10, 8, 15} : ui::EdgeInsets{8, 15, 8, 10};
        EXPECT_EQ(cell->bubbleView()->margin(), side) << own;
        // The value passed is ignored; the side's margin is used instead.
        cell->setBubbleMargin(ui::EdgeInsets{1, 2, 3, 4});
        EXPECT_EQ(cell->bubbleMargin(), side) << own;
        EXPECT_EQ(cell->bubbleView()->margin(), side) << own;
        // A changed side margin reaches the bubble with the next bubbleMargin.
        cell->setRightBubbleMargin(ui::EdgeInsets{2, 2, 2, 2});
        cell->setLeftBubbleMargin(ui::EdgeInsets{3, 3, 3, 3});
        // Side margins changed earlier reach the bubble only through this call, whatever value it
        // is given.
        cell->setBubbleMargin({});
        const ui::EdgeInsets changed = own ? ui::EdgeInsets{2, 2, 2, 2} : ui::EdgeInsets{3, 3, 3, 3};
        EXPECT_EQ(cell->bubbleView()->margin(), changed) << own;
    }
}

// A row that draws its own bubble for every model.
class CustomRow : public ParleMessageCell {
public:
    using ParleMessageCell::ParleMessageCell;
    // Every model counts as custom, so the kind of message is never consulted.
    std::optional<bool> isCustomBubbleView(const std::shared_ptr<dravo::IMessageModel>&) override { return true; }
    // The gif setup, so the bubble has an image view and no text label.
    void setCustomBubbleView(const std::shared_ptr<dravo::IMessageModel>&) override { bubbleView()->setupGifBubbleView(); }
    // Collects each model the row hands over, so a case can count the calls.
    void setCustomModel(const std::shared_ptr<dravo::IMessageModel>& m) override { customModels.push_back(m); }
    std::vector<std::shared_ptr<dravo::IMessageModel>> customModels;
};

TEST_F(MessageCellTest, TapsReachTheDelegateByKind) {
    struct Case {
        const char* what;
        std::shared_ptr<ParleMessageModel> model;
        std::vector<std::string> bubbleTap;
    };
    const Case cases[] = {
        {"text", textModel("hi"), {}},
        {"image", model(ImMessageBodyType::Image), {"selected"}},
        {"video", model(ImMessageBodyType::Video), {"selected"}},
        {"location", model(ImMessageBodyType::Location), {"selected"}},
        {"voice", model(ImMessageBodyType::Voice), {"selected"}},
        {"file", model(ImMessageBodyType::File), {"selected"}},
    };
    for (const auto& c : cases) {
        auto cell = row(c.model);
        // No delegate, and one that answers nothing: nothing happens.
        EXPECT_TRUE(dravo::test::tapGesture(cell->bubbleView())) << c.what;
        // The base delegate can be made as it is, so its methods have empty default bodies.
        auto silent = std::make_shared<dravo::ParleMessageCellDelegate>();
        cell->setDelegate(silent);
        EXPECT_TRUE(dravo::test::tapGesture(cell->bubbleView())) << c.what;
        EXPECT_TRUE(dravo::test::tapGesture(cell->avatarView())) << c.what;

        auto taps = std::make_shared<Taps>();
        cell->setDelegate(taps);
        dravo::test::tapGesture(cell->bubbleView());
        // A text bubble reports nothing when tapped; every other kind reports "selected".
        EXPECT_EQ(taps->heard, c.bubbleTap) << c.what;
        taps->heard.clear();
        // The avatar tap reports before the resend press, so the two land in that order.
        dravo::test::tapGesture(cell->avatarView());
        // Where the resend button sits is the avatar row's layout; here it is pressed as such.
        cell->statusButton()->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
        EXPECT_EQ(taps->heard, (std::vector<std::string>{"avatar", "resend"})) << c.what;
        // Rows can always take first responder, whatever the kind.
        EXPECT_TRUE(cell->canBecomeFirstResponder());
    }

    // A custom bubble reports its taps whatever the kind, and is filled by the row itself.
    auto m = textModel("[big]");
    // The identifier is given directly rather than worked out from the model.
    auto cell = ParleMessageCell::create<CustomRow>(ui::TableViewCellStyle::Default, "ParleMessageCellRecvGif", m);
    cell->setModel(m);
    // setModel hands the model to setCustomModel exactly once.
    EXPECT_EQ(cell->customModels.size(), 1u);
    EXPECT_FALSE(cell->bubbleView()->textLabel());
    EXPECT_TRUE(cell->bubbleView()->imageView());
    auto taps = std::make_shared<Taps>();
    cell->setDelegate(taps);
    dravo::test::tapGesture(cell->bubbleView());
    // A text model, yet the custom bubble reports the tap as "selected".
    EXPECT_EQ(taps->heard, std::vector<std::string>{"selected"});
}

}  // namespace
