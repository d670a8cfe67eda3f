/*
 * Declares a conversation screen that answers its own delegate and data-source calls from public
 * fields and records what it is told, and a fixture that signs both parties in on the loopback
 * service before each test. A test sets the answer fields, calls open() to show the screen and
 * load its first page, then drives traffic, for example with peerWrites(). It then checks told,
 * measured, loads and ackAskedWith together with rows(), modelOf() and hint().
 */
#pragma once
// A conversation screen on the loopback IM service: the screen's user "alice"
// signed in on the shared client, the peer "bob" on a client of his own, the
// service's file store, and a window with the screen in a navigation
// controller, so hints, pushes and presented screens show as a user sees them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/hud/Wispbox.h"
#include "chat-kit/models/IMessageModel.h"
#include "chat-screens/conversation/ParleMessageViewController.h"
#include "chat-screens/conversation/ParleMessageViewControllerDataSource.h"
#include "chat-screens/conversation/ParleMessageViewControllerDelegate.h"
#include "im/support/ImTestSupport.h"
#include "support/UiHarness.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace dravo::test {

// A screen that is its own delegate and data source: every answer is "does not
// answer" until a test sets it, and what it was told is kept.
class AnsweringScreen : public ParleMessageViewController,
                        public ParleMessageViewControllerDelegate,
                        public ParleMessageViewControllerDataSource {
public:
    using ParleMessageViewController::ParleMessageViewController;

    // sharedSelf needs the screen to be owned by a shared_ptr already, so this runs only after
    // make_shared, as open() does; the screen is handed to itself through weak pointers, so these
    // two slots do not keep it alive.
    void becomePartners() {
        auto self = sharedSelf<AnsweringScreen>();
        setDelegate(std::weak_ptr<ParleMessageViewControllerDelegate>(self));
        setDataSource(std::weak_ptr<ParleMessageViewControllerDataSource>(self));
    }

    // --- Delegate.
    bool didSendMessageModel(ParleMessageViewController&, const std::shared_ptr<IMessageModel>& model) override {
        // Entries read like "sent m1"; the answer is takeNotices, false until a test sets it.
        told.push_back("sent " + model->messageId());
        return takeNotices;
    }
    bool didFailSendingMessageModel(ParleMessageViewController&, const std::shared_ptr<IMessageModel>& model,
                                    const im::ImError& error) override {
        // The error code is appended, so code 3 on message m1 reads "failed m1 3".
        told.push_back("failed " + model->messageId() + " " + std::to_string(error.code));
        return takeNotices;
    }
    bool didReceiveHasReadAckForModel(ParleMessageViewController&, const std::shared_ptr<IMessageModel>& model) override {
        told.push_back("read " + model->messageId());
        return takeNotices;
    }
    std::optional<bool> didSelectMessageModel(ParleMessageViewController&,
                                              const std::shared_ptr<IMessageModel>& model) override {
        // selectAnswer starts unset, so by default the screen gives no answer here.
        told.push_back("selected " + model->messageId());
        return selectAnswer;
    }
    bool didSelectAvatarMessageModel(ParleMessageViewController&, const std::shared_ptr<IMessageModel>& model) override {
        told.push_back("avatar " + model->messageId());
        return takeNotices;
    }
    // Every message row measured, in order; the kit's height is kept.
    std::optional<double> heightForMessageModel(ParleMessageViewController&, const std::shared_ptr<IMessageModel>& model,
                                                double) override {
        // Only the order of measuring is kept; returning nullopt leaves every height to the kit.
        measured.push_back(model->messageId());
        return std::nullopt;
    }

    // --- Data source.
    void updateProgress(ParleMessageViewController&, float progress, const std::shared_ptr<IMessageModel>& model,
                        const im::ImMessageBody&) override {
        // The fraction becomes a whole percent by truncation: 0.5 gives "progress m1 50", 0.999
        // gives 99.
        told.push_back("progress " + model->messageId() + " " + std::to_string(static_cast<int>(progress * 100)));
    }
    std::optional<std::string> stringForDate(ParleMessageViewController&, const fnd::Date& date) override {
        // Whole seconds since 1970 behind a "t", so 1690000000.7 shows as "t1690000000" and a test
        // can tell each time row by its text.
        return "t" + std::to_string(static_cast<long long>(date.timeIntervalSince1970()));
    }
    std::optional<std::vector<std::shared_ptr<im::ImMessage>>> loadMessageFromTimestamp(ParleMessageViewController&,
                                                                                         long long timestamp,
                                                                                         long count) override {
        // Each page request is recorded as asked, and the screen supplies no messages of its own.
        loads.push_back({timestamp, count});
        return std::nullopt;
    }
    std::optional<bool> canLongPressRowAtIndexPath(ParleMessageViewController&, ui::IndexPath) override {
        return canLongPress;
    }
    std::optional<bool> didLongPressRowAtIndexPath(ParleMessageViewController&, ui::IndexPath indexPath) override {
        // Unless takeLongPress is set, the press is neither answered nor recorded.
        if (!takeLongPress) return std::nullopt;
        told.push_back("long press " + std::to_string(indexPath.row));
        return true;
    }
    std::optional<bool> messageViewControllerShouldMarkMessagesAsRead(ParleMessageViewController&) override {
        return markAsRead;
    }
    std::optional<bool> shouldSendHasReadAckForMessage(ParleMessageViewController&, const im::ImMessage&,
                                                       bool read) override {
        // Records the read flag each time the kit asks, in order.
        ackAskedWith.push_back(read);
        return ackAnswer;
    }

    bool takeNotices = false;
    std::optional<bool> selectAnswer;
    std::optional<bool> canLongPress;
    bool takeLongPress = false;
    std::optional<bool> markAsRead;
    std::optional<bool> ackAnswer;
    std::vector<std::string> told;
    std::vector<std::string> measured;
    // One page request, with the timestamp argument kept as `before`.
    struct Load {
        long long before;
        long count;
    };
    std::vector<Load> loads;
    std::vector<bool> ackAskedWith;
};

class ConversationOnLoopback : public imtest::ImTest {
protected:
    static constexpr const char* kMe = "alice";
    static constexpr const char* kPeer = "bob";
    static constexpr const char* kGroup = "g1";

    // Order matters here: the group exists before anyone signs in, and the shared manager gets the
    // app key and a loopback transport before alice signs in. A failed sign-in returns from SetUp
    // at once.
    void SetUp() override {
        ImTest::SetUp();
        setScreenSize(320, 568);
        service->createGroup(kGroup, "咨询室", {kMe, kPeer});
        auto& me = manager();
        me.setAppKey(imtest::kAppKey);
        me.setOptions(optionsFor(std::make_shared<sandbox::ImLoopbackTransport>(service)));
        ASSERT_TRUE(test::signInLoopbackIm(kMe, me, std::string(kMe) + "-pw"));
        // bob is signed in on a client of his own, so what he sends travels through the service to
        // alice.
        peer = signedIn(kPeer);

        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 568));
        appDelegate = std::make_shared<test::WindowDelegate>();
        appDelegate->appWindow = window;
        // The application's delegate hands out this window, so screens the kit presents land on
        // the same window the tests read.
        ui::Application::sharedApplication().setDelegate(appDelegate);
    }

    static im::ImChatManager& manager() { return im::ImClient::sharedClient().chatManager(); }

    // The screen on the window, shown, with its first page loaded.
    std::shared_ptr<AnsweringScreen> open(const std::string& chatter = kPeer,
                                          im::ImConversationType type = im::ImConversationType::Chat) {
        // Each call builds a fresh screen and navigation controller and makes them the window's
        // root, replacing any earlier screen. The header refresh asks for the first page, and
        // runUntilIdle lets it finish before the screen is returned.
        auto screen = std::make_shared<AnsweringScreen>(chatter, type);
        screen->becomePartners();
        navigation = std::make_shared<ui::NavigationController>(screen);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        screen->tableViewDidTriggerHeaderRefresh();
        runUntilIdle();
        return screen;
    }

    // The text hint on the window, or "" when none shows.
    std::string hint() const {
        // The hint is looked up on the window, not on the screen's view, so a hint shown by any
        // screen on it counts.
        auto hud = Wispbox::HUDForView(window);
        return hud ? hud->labelText() : std::string();
    }

    // The ids of the message rows, "|" for a time row.
    static std::vector<std::string> rows(const ParleMessageViewController& screen) {
        std::vector<std::string> out;
        // Time rows are stored as strings and show as "|"; object rows that are not message models
        // are skipped, so a page might read {"|", "m1", "m2"}.
        for (const auto& row : screen.dataArray()) {
            if (row.isString()) out.push_back("|");
            else if (auto m = std::dynamic_pointer_cast<IMessageModel>(row.asObject())) out.push_back(m->messageId());
        }
        return out;
    }
    static std::shared_ptr<IMessageModel> modelOf(const ParleMessageViewController& screen, const std::string& id) {
        // Returns the first row with that id, or nullptr when no row has it.
        for (const auto& row : screen.dataArray())
            if (auto m = std::dynamic_pointer_cast<IMessageModel>(row.asObject()); m && m->messageId() == id) return m;
        return nullptr;
    }

    // The peer writes to the screen's user; the message as it arrived.
    std::shared_ptr<im::ImMessage> peerWrites(std::shared_ptr<im::ImMessageBody> body) {
        // The count is taken before sending so arrival can be checked. If nothing arrives, the
        // expectation fails, and what is returned is whatever latestMessage still gives.
        const std::size_t before = peerMessagesSeen();
        auto m = im::ImMessage::create(kMe, {std::move(body)});
        peer->sendMessage(m);
        runUntilIdle();
        auto latest = manager().conversationForChatter(kPeer, im::ImConversationType::Chat)->latestMessage();
        EXPECT_GT(peerMessagesSeen(), before);
        return latest;
    }
    std::size_t peerMessagesSeen() {
        // Counts at most 1000 of alice's messages with bob that are older than 4e12, so beyond
        // 1000 the count stops growing.
        return manager().conversationForChatter(kPeer, im::ImConversationType::Chat)->loadNumbersOfMessages(1000, 4e12).size();
    }

    imtest::Client peer;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<test::WindowDelegate> appDelegate;
    std::shared_ptr<ui::NavigationController> navigation;
};

}  // namespace dravo::test
