// The read manager against the real pieces around it: voice messages in the
// IM client's SQLite store (signed in on the loopback IM service), the device
// manager's player on a tone file, and the photo browser presented over the
// key window, its URL photos loaded from the sandbox server.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat-kit/device/PKCDDeviceManager.h"
#include "chat-kit/models/ParleMessageModel.h"
#include "chat-screens/readmanager/ParleMessageReadManager.h"
#include "chatkit/support/KitTestSupport.h"
#include "chatkit/voice/VoiceFiles.h"
#include "foundation/Paths.h"
#include "im/ImConversation.h"
#include "media/AudioSession.h"
#include "net/HttpClient.h"
#include "net/RemoteImageCache.h"
#include "sandbox/ApiServer.h"
#include "support/UiHarness.h"
#include "ui/BarItem.h"
#include "ui/Image.h"
#include "ui/NavigationController.h"

namespace dravo {
namespace {

using Model = std::shared_ptr<IMessageModel>;

// Builds a dictionary from literal pairs so that ext values can be written inline in cases.
fnd::Dictionary dict(std::initializer_list<std::pair<const std::string, fnd::Value>> entries) {
    return fnd::Dictionary(entries);
}

// What the manager's completion was given, call by call.
struct Updates {
    // Each call is stored as (previous, current), with null meaning no model on that side. A play
    // after nothing was held gives (null, m); a stop by tap gives (m, null).
    std::vector<std::pair<Model, Model>> calls;
    // The completion captures `this`, so the Updates object must outlive every call the manager
    // makes to it.
    ParleMessageReadManager::UpdateViewCompletion block() {
        return [this](const Model& previous, const Model& current) { calls.emplace_back(previous, current); };
    }
};

class ReadManagerTest : public kittest::KitTest {
protected:
    // Signs in before anything else, because storedVoice files messages through the signed-in
    // client's chat manager. The navigation root is what the photo browser is presented over.
    void SetUp() override {
        KitTest::SetUp();
        signInAs(kittest::kUser);
        window = std::make_shared<ui::Window>();
        root = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        runUntilIdle();
    }
    void TearDown() override {
        // Stops the shared player and the sandbox server, then waits for HTTP traffic to end, so
        // no playback or photo load runs into the next test.
        PKCDDeviceManager::sharedInstance().stopPlaying();
        server.stop();
        EXPECT_TRUE(net::HttpClient::waitForIdle());
    }

    // A shared instance: its held model and browser carry over between cases, which is why cases
    // stop playback before moving on.
    static ParleMessageReadManager& manager() { return ParleMessageReadManager::defaultManager(); }
    static im::ImChatManager& chat() { return im::ImClient::sharedClient().chatManager(); }

    // A received voice message, filed in the store with `ext`, and its row model.
    std::shared_ptr<ParleMessageModel> storedVoice(const std::string& id, std::optional<fnd::Dictionary> ext = {}) {
        auto message = KitTest::message(im::ImMessageBody::voice(voicePath(), "voice.amr", 2), kittest::kPeer,
                                        im::ImMessageType::Chat, std::move(ext));
        message->setMessageId(id);
        // Each message takes the next clockMs value, so no two stored messages share a timestamp.
        message->setTimestamp(++clockMs);
        EXPECT_TRUE(chat().insertMessage(message));
        return std::make_shared<ParleMessageModel>(message);
    }
    // Overwrites the stored copy's ext behind the model's back, so that any
    // later write of the model's message shows.
    void markStoredCopy(const std::string& id) {
        // A bodiless message with the same id is enough to overwrite the stored ext through
        // updateMessageExtToDB.
        auto copy = KitTest::message(nullptr);
        copy->setMessageId(id);
        copy->setExt(dict({{"written", fnd::Value("elsewhere")}}));
        ASSERT_TRUE(copy->updateMessageExtToDB());
    }
    std::optional<fnd::Dictionary> storedExt(const std::string& id) {
        auto conversation = chat().conversationForChatter(kittest::kPeer, im::ImConversationType::Chat);
        // Loads up to 100 messages older than the largest timestamp and returns the ext of the one
        // with this id. A missing id fails the test and returns nullopt.
        for (auto& m : conversation->loadNumbersOfMessages(100, std::numeric_limits<long long>::max()))
            if (m->messageId() == id) return m->ext();
        ADD_FAILURE() << id << " is not in the store";
        return std::nullopt;
    }
    static std::string voicePath() {
        return fnd::paths::join(fnd::paths::join(fnd::paths::library(), "appdata/chatbuffer"), "voice.wav");
    }
    // Plays a one-second tone as the conversation screen would after a YES.
    static void startPlayback() {
        // Creates the buffer directory, writes a tone to voicePath and starts the shared player on
        // it. A later tap-to-stop then has real playback to end.
        fnd::files::createDirectory(fnd::paths::deletingLastPathComponent(voicePath()), true);
        test::voice::writeBytes(voicePath(), test::voice::wavBytes(test::voice::sine(8000)));
        PKCDDeviceManager::sharedInstance().asyncPlayingWithPath(voicePath(), nullptr);
        ASSERT_TRUE(PKCDDeviceManager::sharedInstance().isPlaying());
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> root;
    sandbox::ApiServer server;
    long long clockMs = 1'700'000'000'000;
};

// A first play writes isPlayed true into the message ext and the store, keeping other keys. When
// the ext already says played, or the model is already marked played, nothing is written and the
// marker survives.
TEST_F(ReadManagerTest, TheFirstPlayMarksTheStoredMessagePlayed) {
    const fnd::Dictionary marker = dict({{"written", fnd::Value("elsewhere")}});
    struct Case {
        const char* name;
        std::optional<fnd::Dictionary> ext;
        bool modelMarkedPlayed;
        std::optional<fnd::Dictionary> storedAfter;  // nothing: the stored copy is not written
    };
    const Case cases[] = {
        {"no ext", std::nullopt, false, dict({{"isPlayed", fnd::Value(true)}})},
        {"ext of the sender", dict({{"PLNICK", fnd::Value("张律师")}}), false,
         dict({{"PLNICK", fnd::Value("张律师")}, {"isPlayed", fnd::Value(true)}})},
        {"ext saying unplayed", dict({{"isPlayed", fnd::Value(false)}}), false, dict({{"isPlayed", fnd::Value(true)}})},
        {"ext already played, model not marked", dict({{"isPlayed", fnd::Value(true)}}), false, std::nullopt},
        {"model already played", std::nullopt, true, std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "v" + std::to_string(++n);
        auto model = storedVoice(id, c.ext);
        model->setIsMediaPlayed(c.modelMarkedPlayed);
        // The marker is written after the insert, so any later store write by the manager would
        // replace it. Finding the marker afterwards proves nothing was written.
        markStoredCopy(id);
        Updates updates;

        EXPECT_TRUE(manager().prepareMessageAudioModel(model, updates.block())) << c.name;

        EXPECT_TRUE(model->isMediaPlaying()) << c.name;
        EXPECT_TRUE(model->isMediaPlayed()) << c.name;
        EXPECT_EQ(manager().audioMessageModel(), model) << c.name;
        ASSERT_EQ(updates.calls.size(), 1u) << c.name;
        // Previous is null because the prior case stopped playback and the manager held nothing.
        EXPECT_EQ(updates.calls[0].first, nullptr) << c.name;
        EXPECT_EQ(updates.calls[0].second, model) << c.name;
        EXPECT_EQ(storedExt(id), c.storedAfter ? c.storedAfter : marker) << c.name;
        if (c.storedAfter) {
            EXPECT_EQ(model->message()->ext(), c.storedAfter) << c.name;
            // A new row model of the message keeps the mark.
            EXPECT_TRUE(ParleMessageModel(model->message()).isMediaPlayed()) << c.name;
        }
        manager().stopMessageAudioModel();
    }
}

TEST_F(ReadManagerTest, VoiceMessagesSwitchBetweenPlayingAndStopped) {
    auto first = storedVoice("a");
    auto second = storedVoice("b");
    Updates updates;

    ASSERT_TRUE(manager().prepareMessageAudioModel(first, updates.block()));
    startPlayback();

    // Another message while one plays: the caller's new play replaces the old one.
    EXPECT_TRUE(manager().prepareMessageAudioModel(second, updates.block()));
    EXPECT_FALSE(first->isMediaPlaying());
    EXPECT_TRUE(second->isMediaPlaying());
    EXPECT_EQ(manager().audioMessageModel(), second);
    ASSERT_EQ(updates.calls.size(), 2u);
    // A switch reports (old, new) and clears the old model's playing flag.
    EXPECT_EQ(updates.calls[1], std::make_pair(Model(first), Model(second)));

    // Playback ends: the screen lets go of the model.
    EXPECT_EQ(manager().stopMessageAudioModel(), second);
    EXPECT_FALSE(second->isMediaPlaying());
    EXPECT_EQ(manager().audioMessageModel(), nullptr);
    // A second stop returns null because the first one already released the model.
    EXPECT_EQ(manager().stopMessageAudioModel(), nullptr) << "nothing is held any more";

    // The second play of a message writes nothing.
    markStoredCopy("b");
    EXPECT_TRUE(manager().prepareMessageAudioModel(second, updates.block()));
    EXPECT_EQ(storedExt("b"), dict({{"written", fnd::Value("elsewhere")}}));
    // Previous is null again after the stop, and the marker stays because the model was already
    // marked played.
    EXPECT_EQ(updates.calls.back(), std::make_pair(Model(), Model(second)));
    startPlayback();

    // Its row was rebuilt while it played: tapped again, it starts again and
    // stays marked playing.
    second->setIsMediaPlaying(false);
    // The held model with its playing flag cleared counts as a fresh start, not a stop. It reports
    // (second, second) and sets playing again.
    EXPECT_TRUE(manager().prepareMessageAudioModel(second, updates.block()));
    EXPECT_TRUE(second->isMediaPlaying());
    EXPECT_EQ(updates.calls.back(), std::make_pair(Model(second), Model(second)));

    // Tapping the playing message stops it.
    const auto callsBefore = updates.calls.size();
    // Tapping the held, playing model returns false, stops the player, sets the audio session to
    // ambient, and reports (second, null).
    EXPECT_FALSE(manager().prepareMessageAudioModel(second, updates.block()));
    EXPECT_FALSE(second->isMediaPlaying());
    EXPECT_EQ(manager().audioMessageModel(), nullptr);
    EXPECT_FALSE(PKCDDeviceManager::sharedInstance().isPlaying());
    EXPECT_EQ(media::AudioSession::sharedInstance().category(), media::AudioSessionCategoryAmbient);
    ASSERT_EQ(updates.calls.size(), callsBefore + 1);
    EXPECT_EQ(updates.calls.back(), std::make_pair(Model(second), Model()));
    EXPECT_EQ(manager().stopMessageAudioModel(), nullptr);
}

// Non-voice models and null are refused with false. The held voice model, both playing flags and
// the completion are left untouched.
TEST_F(ReadManagerTest, OnlyVoiceMessagesAreSwitched) {
    auto voice = storedVoice("a");
    // A null completion is accepted.
    ASSERT_TRUE(manager().prepareMessageAudioModel(voice, nullptr));
    struct Case {
        const char* name;
        Model model;
    };
    const Case cases[] = {
        {"text", std::make_shared<ParleMessageModel>(KitTest::message(im::ImMessageBody::text("你好")))},
        {"location", std::make_shared<ParleMessageModel>(KitTest::message(im::ImMessageBody::location(39.9, 116.4, "北京")))},
        {"no body", std::make_shared<ParleMessageModel>(KitTest::message(nullptr))},
        {"nothing", nullptr},
    };
    for (const auto& c : cases) {
        Updates updates;
        // Setting playing first shows that a refused call does not clear the flag.
        if (c.model) c.model->setIsMediaPlaying(true);
        EXPECT_FALSE(manager().prepareMessageAudioModel(c.model, updates.block())) << c.name;
        EXPECT_TRUE(updates.calls.empty()) << c.name;
        EXPECT_EQ(manager().audioMessageModel(), voice) << c.name;
        EXPECT_TRUE(voice->isMediaPlaying()) << c.name;
        if (c.model) {
            EXPECT_TRUE(c.model->isMediaPlaying()) << c.name << ": left as it was";
        }
    }
}

// Each showing is presented over the window's root in the browser's own navigation controller,
// starts at page 0, and is dismissed by its right bar item. After the loop, a URL page is loaded
// from the sandbox server.
TEST_F(ReadManagerTest, TheBrowserShowsPicturesAndUrlsOverTheKeyWindow) {
    ASSERT_TRUE(server.start());
    net::connectUiLoaders();
    auto blue = ui::Image::imageWithColor(ui::Color::blueColor(), {2, 2});
    // Serves a blue 2 by 2 PNG, so the loaded page's first pixel can be checked.
    server.answer("/files/p.png", sandbox::Reply::text(ui::ImagePNGRepresentation(*blue)->toString(), 200, "image/png"));
    const auto url = *fnd::URL::URLWithString(server.origin() + "/files/p.png");
    auto red = ui::Image::imageWithColor(ui::Color::redColor(), {3, 3});
    auto green = ui::Image::imageWithColor(ui::Color::greenColor(), {3, 3});

    struct Expected {
        std::shared_ptr<ui::Image> image;
        std::optional<fnd::URL> url;
    };
    struct Showing {
        const char* name;
        std::vector<ParleMessageReadManager::BrowserImage> images;
        std::vector<Expected> photos;
    };
    // A null image is dropped rather than becoming an empty photo. An empty list keeps the
    // previous showing's photos and shows them again.
    const Showing showings[] = {
        {"a picture and a URL", {red, url}, {{red, std::nullopt}, {nullptr, url}}},
        {"a missing picture is skipped", {std::shared_ptr<ui::Image>(), green}, {{green, std::nullopt}}},
        {"an empty list shows the last photos again", {}, {{green, std::nullopt}}},
    };
    for (const auto& s : showings) {
        manager().showBrowserWithImages(s.images);
        runUntilIdle();

        auto browser = manager().photoBrowser();
        auto navigation = manager().photoNavigationController();
        ASSERT_EQ(root->presentedViewController(), navigation) << s.name;
        EXPECT_EQ(navigation->topViewController(), browser) << s.name;
        ASSERT_EQ(manager().photos().size(), s.photos.size()) << s.name;
        for (std::size_t i = 0; i < s.photos.size(); ++i) {
            EXPECT_EQ(manager().photos()[i]->image(), s.photos[i].image) << s.name << " " << i;
            EXPECT_EQ(manager().photos()[i]->photoURL(), s.photos[i].url) << s.name << " " << i;
        }
        EXPECT_EQ(browser->numberOfPhotos(), s.photos.size()) << s.name;
        EXPECT_EQ(browser->currentIndex(), 0u) << s.name;
        EXPECT_EQ(browser->pageImageView()->image(), s.photos[0].image) << s.name << ": starts at the first";
        // An index equal to the photo count is past the end and gives null.
        EXPECT_EQ(manager().photoAtIndex(*browser, s.photos.size()), nullptr) << s.name << ": past the list";
        EXPECT_FALSE(browser->isShowingGrid()) << s.name;

        // The user leaves through the browser's own button.
        auto done = browser->navigationItem()->rightBarButtonItem();
        ASSERT_TRUE(done) << s.name;
        done->press();
        runUntilIdle();
        EXPECT_EQ(root->presentedViewController(), nullptr) << s.name;
    }

    // The URL photo of the first showing loads into its page.
    manager().showBrowserWithImages({red, url});
    runUntilIdle();
    auto browser = manager().photoBrowser();
    // Moving to page 2 starts the URL load. Waiting for HTTP idle and then the run loop lets the
    // image reach the page view.
    browser->showNextPhotoAnimated(true);
    ASSERT_TRUE(net::HttpClient::waitForIdle());
    runUntilIdle();
    ASSERT_TRUE(browser->pageImageView()->image());
    EXPECT_EQ(browser->pageImageView()->image()->pixelAt(0, 0), ui::Color::blueColor());
    // The title is the 1-based current page over the photo count.
    EXPECT_EQ(browser->title(), "2 / 2");

    // One browser for the whole run, presented with its settings.
    EXPECT_EQ(manager().photoBrowser(), browser);
    EXPECT_TRUE(browser->displayActionButton);
    EXPECT_TRUE(browser->displayNavArrows);
    EXPECT_FALSE(browser->displaySelectionButtons);
    EXPECT_FALSE(browser->alwaysShowControls);
    EXPECT_TRUE(browser->zoomPhotosToFill);
    EXPECT_FALSE(browser->enableGrid);
    EXPECT_EQ(manager().keyWindow(), window);
    // The last presentation record belongs to the showing just above.
    const auto& records = root->presentationRecords();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().style, ui::ModalTransitionStyle::CrossDissolve);
    EXPECT_TRUE(records.back().animated);
}

}  // namespace
}  // namespace dravo
