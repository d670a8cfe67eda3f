// The conversation screen's delegate and data source: for each hook, what the
// screen does when nobody answers it (no partner, a partner that answers
// nothing, a partner that went), and what it does with an answer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat-kit/cells/ParleBaseMessageCell.h"
#include "chat-kit/cells/ParleCustomMessageCell.h"
#include "chat-kit/cells/ParleMessageTimeCell.h"
#include "chat-kit/emotion/ParleEmotion.h"
#include "chat-kit/emotion/ParleEmotionManager.h"
#include "chat-kit/emotion/ParleFaceView.h"
#include "chat-kit/panels/ParleChatBarMoreView.h"
#include "chat-kit/toolbar/ParleChatToolbar.h"
#include "chat-kit/models/ParleMessageModel.h"
#include "chat-screens/categories/NSDateCategory.h"
#include "chat-screens/conversation/ParleMessageViewController.h"
#include "chat-screens/conversation/ParleMessageViewControllerDataSource.h"
#include "chat-screens/conversation/ParleMessageViewControllerDelegate.h"
#include "chatscreens/support/ScreenTestNames.h"
#include "im/ImClient.h"
#include "im/ImConversation.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"
#include "sandbox/im/ImLoopbackService.h"
#include "support/Harness.h"
#include "support/LoopbackIm.h"
#include "support/UiHarness.h"
#include "ui/Image.h"

namespace dravo {
namespace {

using screentest::kUser;
using screentest::kPeer;
using screentest::kNowMs;
// A data source's own message, shown in place of the stored one.
constexpr const char* kAnsweredId = "answered";

// Builds a delivered chat message from kPeer to kUser in the given conversation, carrying a single
// body that defaults to a text. Timestamps are in milliseconds: the stored message uses kNowMs -
// 1000 and the data source's kNowMs - 500, so the answered one is the newer of the two.
std::shared_ptr<im::ImMessage> textMessage(const std::string& id, const std::string& chatter, long long ms,
                                           std::shared_ptr<im::ImMessageBody> body = im::ImMessageBody::text("您好")) {
    im::ImMessage::Record r;
    r.messageId = id;
    r.from = kPeer;
    r.to = kUser;
    r.conversationChatter = chatter;
    r.messageType = im::ImMessageType::Chat;
    r.timestamp = ms;
    r.deliveryState = im::ImDeliveryState::Delivered;
    return std::make_shared<im::ImMessage>(r, im::ImMessage::Bodies{std::move(body)});
}

// A delegate and data source that answers the one hook it is told to, and nothing else.
class Partner : public ParleMessageViewControllerDelegate, public ParleMessageViewControllerDataSource {
public:
    // An empty name answers no query hook and takes no notice.
    explicit Partner(std::string answering) : answering(std::move(answering)) {}
    // Exact match on the hook name; notices are matched by prefix in tell instead.
    bool answers(const char* hook) const { return answering == hook; }

    std::shared_ptr<ui::TableViewCell> cellForMessageModel(ui::TableView&, const std::shared_ptr<IMessageModel>&) override {
        // The same cell on every call; nullptr is the not-answered signal.
        return answers("cellForMessageModel") ? cell : nullptr;
    }
    std::optional<double> heightForMessageModel(ParleMessageViewController&, const std::shared_ptr<IMessageModel>&,
                                                double) override {
        if (!answers("heightForMessageModel")) return std::nullopt;
        // A fixed height the check can tell from the kit's own.
        return 123.0;
    }
    std::optional<std::string> stringForDate(ParleMessageViewController&, const fnd::Date&) override {
        if (!answers("stringForDate")) return std::nullopt;
        return std::string("很久以前");
    }
    std::optional<std::vector<std::shared_ptr<im::ImMessage>>> loadMessageFromTimestamp(ParleMessageViewController& screen,
                                                                                         long long, long) override {
        if (!answers("loadMessageFromTimestamp")) return std::nullopt;
        // One message in place of whatever the store holds, in the screen's own conversation so
        // that it belongs there.
        return std::vector<std::shared_ptr<im::ImMessage>>{
            textMessage(kAnsweredId, screen.conversation()->chatter(), kNowMs - 500)};
    }
    std::optional<std::shared_ptr<IMessageModel>> modelForMessage(ParleMessageViewController&,
                                                                  const std::shared_ptr<im::ImMessage>& m) override {
        if (!answers("modelForMessage")) return std::nullopt;
        // Wraps the message in a kit model with a nickname set, so the check can tell this model
        // from one the screen builds.
        auto own = std::make_shared<ParleMessageModel>(m);
        own->setNickname("律师");
        return std::shared_ptr<IMessageModel>(own);
    }
    std::optional<bool> shouldSendHasReadAckForMessage(ParleMessageViewController&, const im::ImMessage&, bool) override {
        if (!answers("shouldSendHasReadAckForMessage")) return std::nullopt;
        // false declines the read ack; it is the only answer that changes the screen's default.
        return false;
    }
    std::optional<bool> isEmotionMessageFormessageViewController(ParleMessageViewController&,
                                                                 const std::shared_ptr<IMessageModel>&) override {
        if (!answers("isEmotionMessageFormessageViewController")) return std::nullopt;
        return true;
    }

    bool didSendMessageModel(ParleMessageViewController&, const std::shared_ptr<IMessageModel>&) override {
        // Returning true means the notice was taken, and the check then expects no row reload from
        // the screen.
        return tell("didSendMessageModel");
    }
    bool didFailSendingMessageModel(ParleMessageViewController&, const std::shared_ptr<IMessageModel>&,
                                    const im::ImError& error) override {
        // The notice carries the error's code, so the check sees which error arrived.
        return tell("didFailSendingMessageModel " + std::to_string(error.code));
    }
    bool didReceiveHasReadAckForModel(ParleMessageViewController&, const std::shared_ptr<IMessageModel>&) override {
        return tell("didReceiveHasReadAckForModel");
    }
    std::optional<bool> didSelectMessageModel(ParleMessageViewController&, const std::shared_ptr<IMessageModel>&) override {
        // nullopt when the notice is not taken, true otherwise.
        if (!tell("didSelectMessageModel")) return std::nullopt;
        return true;
    }
    bool didSelectAvatarMessageModel(ParleMessageViewController&, const std::shared_ptr<IMessageModel>&) override {
        return tell("didSelectAvatarMessageModel");
    }
    void didSelectMoreView(ParleMessageViewController&, ParleChatBarMoreView&, long index) override {
        tell("didSelectMoreView " + std::to_string(index));
    }
    void updateProgress(ParleMessageViewController&, float progress, const std::shared_ptr<IMessageModel>& model,
                        const im::ImMessageBody&) override {
        // Carries both the progress passed and the model's stored progress, each formatted by
        // std::to_string, so 0.5 appears as "0.500000".
        tell("updateProgress " + std::to_string(progress) + " " + std::to_string(model->progress()));
    }
    std::optional<bool> messageViewControllerShouldMarkMessagesAsRead(ParleMessageViewController&) override {
        if (!answers("messageViewControllerShouldMarkMessagesAsRead")) return std::nullopt;
        return true;
    }
    std::optional<std::vector<std::shared_ptr<ParleEmotionManager>>> emotionFormessageViewController(
        ParleMessageViewController&) override {
        if (!answers("emotionFormessageViewController")) return std::nullopt;
        // The single Gif package defined below, compared by pointer in the check.
        return std::vector<std::shared_ptr<ParleEmotionManager>>{packages};
    }
    std::optional<fnd::Dictionary> emotionExtFormessageViewController(ParleMessageViewController&,
                                                                      const ParleEmotion&) override {
        if (!answers("emotionExtFormessageViewController")) return std::nullopt;
        return fnd::Dictionary{{"package", "律师表情"}};
    }

    // Notes a notice of the hook this partner answers; whether it took it.
    bool tell(const std::string& notice) {
        // rfind at position 0 is a prefix test, so "didFailSendingMessageModel 1040" is taken by a
        // partner answering "didFailSendingMessageModel". An empty answering string would be a
        // prefix of every notice, hence the separate empty check.
        if (notice.rfind(answering, 0) != 0 || answering.empty()) return false;
        told.push_back(notice);
        return true;
    }

    std::string answering;
    std::vector<std::string> told;
    // A Gif package with no emotions, returned by the emotion hook and compared by identity.
    std::shared_ptr<ParleEmotionManager> packages = std::make_shared<ParleEmotionManager>(
        ParleEmotionStyle::Gif, 2, 4, ParleEmotionManager::Emotions{}, nullptr);
    // The reuse identifier "partner's" is what lets the check tell this cell from the kit's cells.
    std::shared_ptr<ui::TableViewCell> cell =
        std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "partner's");
};

class ParleMessageViewControllerPartnersTest : public test::PlatformTest {
protected:
    void SetUp() override {
        // The screen size is fixed, loopback IM connected for both users and the user signed in
        // before any screen is built.
        test::setScreenSize(320, 568);
        service = test::connectLoopbackIm({kUser, kPeer});
        ASSERT_TRUE(test::signInLoopbackIm(kUser));
    }
    // The shared client's chat manager, where each case stores its message.
    static im::ImChatManager& manager() { return im::ImClient::sharedClient().chatManager(); }

    std::shared_ptr<sandbox::ImLoopbackService> service;
};

// The screen as one of its users sees it: the rows of the first page, the
// cell and height of the message row, and whether the sender heard it was read.
struct Shown {
    std::shared_ptr<ParleMessageViewController> screen;
    std::shared_ptr<im::ImMessage> message;  // the message of the message row
    std::shared_ptr<IMessageModel> model;
    std::string timeRow;
    std::shared_ptr<ui::TableViewCell> cell;
    double height = 0;
    // Drains the run loop, for checks whose effect is queued.
    std::function<void()> settle;  // runs what the screen queued
    std::string storedId;          // the message the conversation holds
    // Set only in Answers mode; null in every other mode, even when a partner exists.
    Partner* partner = nullptr;    // the answering one, when there is one
    // What the table reloaded: whole reloads and single rows.
    long reloads() const {
        // The sum of whole reloads and single reloaded rows, so a check can compare before and
        // after one call and expect a difference of 0 or 1.
        return screen->tableView()->reloadDataCount() + static_cast<long>(screen->tableView()->reloadedRows().size());
    }
};

// Runs every hook in four modes: with no partner, with a partner that answers nothing, with a
// partner that is gone, and with one that answers. Only the last may show the answered behaviour;
// the other three must all show the screen's default.
TEST_F(ParleMessageViewControllerPartnersTest, EveryHookHasItsDefaultAndTakesAnAnswer) {
    enum class Mode { NoPartner, AnswersNothing, PartnerGone, Answers };
    struct Case {
        const char* hook;
        // What the screen shows; `answered` tells which behaviour to expect.
        std::function<void(const Shown&, bool answered)> check;
        // The body of the stored message; the selection case swaps in a file.
        std::function<std::shared_ptr<im::ImMessageBody>()> body = [] { return im::ImMessageBody::text("您好"); };
    };
    // The notices taken, or an empty list when no partner answers, so checks in other modes
    // compare against empty.
    const auto told = [](const Shown& s) { return s.partner ? s.partner->told : std::vector<std::string>{}; };
    // The kit cell's own height for the model, the default for the height and emotion hooks.
    const auto kitHeight = [](const Shown& s) { return ParleBaseMessageCell::cellHeightWithModel(*s.model); };
    const Case cases[] = {
        {"cellForMessageModel",
         [&](const Shown& s, bool answered) {
             if (answered) {
                 EXPECT_EQ(s.cell->reuseIdentifier(), "partner's");
             } else {
                 auto kit = std::dynamic_pointer_cast<ParleBaseMessageCell>(s.cell);
                 ASSERT_TRUE(kit) << "the kit's message cell";
                 // The kit's cell for a received text, bound to the row's model.
                 EXPECT_EQ(kit->reuseIdentifier(), "ParleMessageCellRecvText");
                 EXPECT_EQ(kit->model(), s.model);
             }
         }},
        {"heightForMessageModel",
         [&](const Shown& s, bool answered) { EXPECT_EQ(s.height, answered ? 123 : kitHeight(s)); }},
        {"stringForDate",
         [&](const Shown& s, bool answered) {
             const fnd::Date date =
                 NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(static_cast<double>(s.message->timestamp()));
             // The default time row is the message's millisecond timestamp, converted to a date
             // and formatted.
             EXPECT_EQ(s.timeRow, answered ? "很久以前" : NSDateCategory::formattedTime(date));
         }},
        {"loadMessageFromTimestamp",
         [&](const Shown& s, bool answered) {
             EXPECT_EQ(s.message->messageId(), answered ? kAnsweredId : s.storedId);
             // One message either way: an answered list replaces the stored messages rather than
             // adding to them.
             EXPECT_EQ(s.screen->messsagesSource().size(), 1u);
         }},
        {"modelForMessage",
         [&](const Shown& s, bool answered) {
             if (answered) {
                 EXPECT_EQ(s.model->nickname(), "律师") << "the data source's model";
             } else {
                 ASSERT_TRUE(s.model->avatarImage());
                 EXPECT_EQ(s.model->avatarImage()->name(), "ParlekitResource.bundle/user");
                 EXPECT_EQ(s.model->failImageName(), "imageDownloadFail");
             }
         }},
        {"shouldSendHasReadAckForMessage",
         [&](const Shown& s, bool answered) {
             // On screen, a text is owed its read ack unless the data source says no.
             s.screen->setIsViewDidAppear(true);
             s.settle();
             // The ack goes out unless the data source says false.
             EXPECT_EQ(s.message->isReadAcked(), !answered);
         }},
        {"isEmotionMessageFormessageViewController",
         [&](const Shown& s, bool answered) {
             EXPECT_EQ(std::dynamic_pointer_cast<ParleCustomMessageCell>(s.cell) != nullptr, answered);
             // An emotion yes picks the custom cell and that cell's height.
             EXPECT_EQ(s.height, answered ? ParleCustomMessageCell::cellHeightWithModel(*s.model) : kitHeight(s));
         }},
        {"didSendMessageModel",
         [&](const Shown& s, bool answered) {
             const long before = s.reloads();
             s.screen->didSendMessage(s.message, std::nullopt);
             EXPECT_EQ(s.reloads() - before, answered ? 0 : 1) << "not taken: the chat table reloads the row";
             EXPECT_EQ(told(s), answered ? std::vector<std::string>{"didSendMessageModel"} : std::vector<std::string>{});
         }},
        {"didFailSendingMessageModel",
         [&](const Shown& s, bool answered) {
             const long before = s.reloads();
             s.screen->didSendMessage(s.message, im::ImError(im::ImErrorCode::SendFailed));
             EXPECT_EQ(s.reloads() - before, answered ? 0 : 1);
             EXPECT_EQ(told(s),
                       answered ? std::vector<std::string>{"didFailSendingMessageModel 1040"} : std::vector<std::string>{});
         }},
        {"didReceiveHasReadAckForModel",
         [&](const Shown& s, bool answered) {
             const long before = s.reloads();
             // The receipt names the message, the conversation's chatter and the user. The message
             // is marked acked either way; only the reload depends on the answer.
             s.screen->didReceiveHasReadResponse(im::ImReceipt{s.message->messageId(), s.screen->conversation()->chatter(), kUser});
             EXPECT_TRUE(s.message->isReadAcked());
             EXPECT_EQ(s.reloads() - before, answered ? 0 : 1);
         }},
        {"didSelectMessageModel",
         [&](const Shown& s, bool answered) {
             // A file: the screen's own handling keeps the chat where it is on return.
             s.screen->messageCellSelected(s.model);
             EXPECT_EQ(s.screen->scrollToBottomWhenAppear(), answered);
             // Only Answers mode records a notice, and the screen's own handling is skipped then.
             EXPECT_EQ(told(s), answered ? std::vector<std::string>{"didSelectMessageModel"} : std::vector<std::string>{});
         },
         [] { return im::ImMessageBody::file("/nowhere/合同.pdf", "合同.pdf"); }},
        {"didSelectAvatarMessageModel",
         [&](const Shown& s, bool answered) {
             s.screen->avatarViewSelcted(s.model);
             // Same rule as message selection: only a taken avatar tap leaves scroll-to-bottom on.
             EXPECT_EQ(s.screen->scrollToBottomWhenAppear(), answered);
         }},
        {"didSelectMoreView",
         [&](const Shown& s, bool answered) {
             auto more = std::dynamic_pointer_cast<ParleChatBarMoreView>(s.screen->chatBarMoreView());
             ASSERT_TRUE(more);
             // Index 4 is passed as given and echoed in the notice.
             s.screen->didItemInMoreViewAtIndex(*more, 4);
             s.settle();
             EXPECT_EQ(told(s), answered ? std::vector<std::string>{"didSelectMoreView 4"} : std::vector<std::string>{});
             EXPECT_EQ(s.screen->presentedViewController(), nullptr) << "nothing of the screen's own";
         }},
        {"updateProgress",
         [&](const Shown& s, bool answered) {
             s.screen->setProgress(0.5f, s.message, s.message->bodies().front());
             EXPECT_EQ(s.model->progress(), 0.5f) << "the model keeps the figure either way";
             EXPECT_EQ(told(s), answered ? std::vector<std::string>{"updateProgress 0.500000 0.500000"}
                                         : std::vector<std::string>{});
         }},
        {"messageViewControllerShouldMarkMessagesAsRead",
         [&](const Shown& s, bool answered) {
             // Not shown: only the data source's yes counts the message read.
             EXPECT_EQ(s.screen->shouldMarkMessageAsRead(), answered);
         }},
        {"emotionFormessageViewController",
         [&](const Shown& s, bool answered) {
             auto face = std::dynamic_pointer_cast<ParleFaceView>(s.screen->faceView());
             ASSERT_TRUE(face);
             ASSERT_EQ(face->emotionManagers().size(), 1u);
             if (answered) {
                 EXPECT_EQ(face->emotionManagers()[0], s.partner->packages);
             } else {
                 EXPECT_EQ(face->emotionManagers()[0]->emotionType, ParleEmotionStyle::Default) << "the kit's emoji";
                 // The kit's own package is the default and is never empty.
                 EXPECT_FALSE(face->emotionManagers()[0]->emotions.empty());
             }
         }},
        {"emotionExtFormessageViewController",
         [&](const Shown& s, bool answered) {
             // A Gif emotion with id pk-7 rides in the toolbar's ext key on a text send. By
             // default the screen turns it into pk_expression_id and pk_is_big_expression, but a
             // data source's dictionary replaces that whole ext.
             auto emotion = std::make_shared<ParleEmotion>("[握手]", "pk-7", "", "", "", ParleEmotionStyle::Gif);
             s.screen->didSendText("[握手]", fnd::Dictionary{{ParleChatToolbar::kEmotionExtKey,
                                                              fnd::Value(std::shared_ptr<fnd::Object>(emotion))}});
             s.settle();
             // Two messages: the stored one, plus the one just sent at the end.
             ASSERT_EQ(s.screen->messsagesSource().size(), 2u);
             const auto ext = s.screen->messsagesSource().back()->ext();
             ASSERT_TRUE(ext);
             const fnd::Dictionary expected = answered ? fnd::Dictionary{{"package", "律师表情"}}
                                                       : fnd::Dictionary{{"pk_expression_id", "pk-7"},
                                                                         {"pk_is_big_expression", true}};
             EXPECT_EQ(fnd::Value(*ext), fnd::Value(expected));
         }},
    };
    // Numbers every case and mode, so each gets its own conversation and stored id, e.g. run 1
    // gives kPeer + "1" and "stored-1".
    int run = 0;
    for (const auto& c : cases) {
        for (Mode mode : {Mode::NoPartner, Mode::AnswersNothing, Mode::PartnerGone, Mode::Answers}) {
            SCOPED_TRACE(std::string(c.hook) + ", mode " + std::to_string(static_cast<int>(mode)));
            // A conversation of its own each time: a read ack sent once stays in the store.
            const std::string chatter = kPeer + std::to_string(++run);
            const std::string storedId = "stored-" + std::to_string(run);
            // Stored before the screen exists, so the first page load finds it.
            ASSERT_TRUE(manager().insertMessage(textMessage(storedId, chatter, kNowMs - 1000, c.body())));
            auto screen = std::make_shared<ParleMessageViewController>(chatter, im::ImConversationType::Chat);
            // Loads the view before the partner is set and the first page is fetched.
            screen->view();
            // In AnswersNothing mode the partner is alive but answers nothing, because its name is
            // empty.
            auto partner = std::make_shared<Partner>(mode == Mode::AnswersNothing ? "" : c.hook);
            std::weak_ptr<Partner> set = partner;
            // PartnerGone drops the only strong reference, so the screen gets an expired pointer;
            // NoPartner empties the weak pointer instead.
            if (mode == Mode::PartnerGone) partner.reset();
            if (mode == Mode::NoPartner) set.reset();
            screen->setDelegate(std::weak_ptr<ParleMessageViewControllerDelegate>(set));
            screen->setDataSource(std::weak_ptr<ParleMessageViewControllerDataSource>(set));
            // Loads the first page; the loading, model and time-row hooks take effect through this
            // load.
            screen->tableViewDidTriggerHeaderRefresh();
            runUntilIdle();

            const fnd::Array& rows = screen->dataArray();
            ASSERT_EQ(rows.size(), 2u) << "a time row and the message row";
            Shown shown;
            shown.screen = screen;
            shown.storedId = storedId;
            shown.partner = mode == Mode::Answers ? partner.get() : nullptr;
            shown.settle = [this] { runUntilIdle(); };
            // The time row is held as a string and the message row as an object cast to
            // IMessageModel.
            ASSERT_TRUE(rows[0].asString());
            shown.timeRow = *rows[0].asString();
            shown.model = std::dynamic_pointer_cast<IMessageModel>(rows[1].asObject());
            ASSERT_TRUE(shown.model);
            shown.message = shown.model->message();
            auto table = screen->tableView();
            const auto messageRow = ui::IndexPath::indexPathForRow(1, 0);
            // The cell and height are asked through the screen's own table callbacks, as the table
            // would ask them.
            shown.cell = screen->cellForRowAtIndexPath(*table, messageRow);
            ASSERT_TRUE(shown.cell);
            // -1 when the screen gives no height, which fails any height check.
            shown.height = screen->heightForRowAtIndexPath(*table, messageRow).value_or(-1);
            c.check(shown, mode == Mode::Answers);
            // Drains work this case queued, so it cannot reach the next case's screen.
            runUntilIdle();
        }
    }
}

}  // namespace
}  // namespace dravo
