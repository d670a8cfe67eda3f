/*
 * Tests the device manager singleton against simulated platform services. It covers
 * proximity-sensor detection and its notification observer, the enable and disable calls and the
 * delegate callbacks they allow. It also covers the new-message sound and vibration through the
 * system sound server, and the microphone-permission check. The free helpers reach the shared
 * simulated device, sound server and notification centre. The plain TESTs build a new
 * PlatformEnvironment for each case before the manager is first reached, so each case starts from
 * reset platform state.
 */
#include "chat-kit/device/PKCDDeviceManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Bundle.h"
#include "foundation/NotificationCenter.h"
#include "media/AudioSession.h"
#include "media/Device.h"
#include "media/SystemSound.h"
#include "support/Harness.h"

namespace {

using dravo::PKCDDeviceManager;

media::Device& device() { return media::Device::currentDevice(); }
media::SystemSoundServer& sounds() { return media::SystemSoundServer::shared(); }
// Counts observers of the proximity notification. This shows whether the manager registered once,
// or not at all, for each kind of device.
std::size_t sensorObservers() {
    return fnd::NotificationCenter::defaultCenter().observerCount(media::DeviceProximityStateDidChangeNotification);
}

class PKCDDeviceManagerTest : public dravo::test::PlatformTest {};

// Keeps every proximity callback in arrival order, so the test can compare the whole sequence.
struct RecordingDelegate : dravo::PKCDDeviceManagerDelegate {
    std::vector<bool> changes;
    void proximitySensorChanged(bool isCloseToUser) override { changes.push_back(isCloseToUser); }
};

TEST(PKCDDeviceManagerProbe, FindsTheSensorAndLeavesItOff) {
    struct Case {
        bool hasSensor;
        std::size_t observers;
    };
    for (auto c : {Case{true, 1}, Case{false, 0}}) {
        SCOPED_TRACE(c.hasSensor ? "with a sensor" : "without a sensor");
        dravo::test::PlatformEnvironment fresh;
        // The sensor flag is set before sharedInstance is reached, so the manager's probe sees
        // this case's device. With a sensor one observer is expected, and without one none.
        device().setHasProximitySensor(c.hasSensor);
        auto& manager = PKCDDeviceManager::sharedInstance();
        EXPECT_EQ(manager.isSupportProximitySensor(), c.hasSensor);
        EXPECT_FALSE(device().isProximityMonitoringEnabled()) << "off until a voice message plays";
        EXPECT_EQ(sensorObservers(), c.observers);
        manager.registerNotifications();
        EXPECT_EQ(sensorObservers(), c.observers) << "registering again does not double the observer";

        // Enabling and disabling return whether a sensor exists, so both return false on a device
        // without one.
        EXPECT_EQ(manager.enableProximitySensor(), c.hasSensor);
        EXPECT_EQ(manager.isProximitySensorEnabled(), c.hasSensor);
        EXPECT_EQ(device().isProximityMonitoringEnabled(), c.hasSensor);
        EXPECT_EQ(manager.disableProximitySensor(), c.hasSensor);
        EXPECT_FALSE(manager.isProximitySensorEnabled());

        // After unregistering, the count is 0 in both cases.
        manager.unregisterNotifications();
        EXPECT_EQ(sensorObservers(), 0u);
    }
}

TEST_F(PKCDDeviceManagerTest, TheDelegateFollowsTheEarAndDisablingForgetsIt) {
    auto& manager = PKCDDeviceManager::sharedInstance();
    auto delegate = std::make_shared<RecordingDelegate>();
    manager.setDelegate(delegate);
    // ASSERT is used because every later check depends on the sensor being on.
    ASSERT_TRUE(manager.enableProximitySensor());

    device().simulateProximity(true);
    EXPECT_TRUE(manager.isCloseToUser());
    device().simulateProximity(false);
    EXPECT_FALSE(manager.isCloseToUser());
    device().simulateProximity(true);
    // Three simulated readings give three callbacks, in the same order: near, far, near.
    EXPECT_EQ(delegate->changes, (std::vector<bool>{true, false, true}));

    // Still at the ear when playback stops: the state must not stay "near".
    EXPECT_TRUE(manager.disableProximitySensor());
    // Disabling while the last reading was near must reset the state to not near.
    EXPECT_FALSE(manager.isCloseToUser());
    device().simulateProximity(false);
    EXPECT_EQ(delegate->changes.size(), 3u) << "nothing is heard once the sensor is off";

    // Without a delegate the state still follows the sensor.
    delegate.reset();
    // This runs after the test has dropped its delegate, so isCloseToUser must track the sensor
    // with no callback target.
    manager.enableProximitySensor();
    device().simulateProximity(true);
    EXPECT_TRUE(manager.isCloseToUser());
}

// The first sound starts at t = 0 and the second at t = 0.1, and each is disposed
// kNominalSoundSeconds after its own start. At t = nominal only the second is still registered,
// and at t = nominal + 0.1 neither is.
TEST_F(PKCDDeviceManagerTest, TwoQuickSoundsBothPlayAndEachIsDisposedAfterItsLength) {
    auto& manager = PKCDDeviceManager::sharedInstance();
    const auto first = manager.playNewMessageSound();
    advance(0.1);
    const auto second = manager.playNewMessageSound();
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);

    const auto played = sounds().played();
    ASSERT_EQ(played.size(), 2u);
    // Both plays must use the in.caf file from the resource bundle, whatever the bundle's full
    // path.
    for (const auto& p : played) EXPECT_TRUE(p.path.ends_with("/ImClientResource.bundle/in.caf")) << p.path;
    EXPECT_EQ(sounds().registered(), (std::vector<media::SystemSoundID>{first, second}));

    advance(media::kNominalSoundSeconds - 0.1);
    EXPECT_EQ(sounds().registered(), (std::vector<media::SystemSoundID>{second})) << "the first has played";
    advance(0.1);
    EXPECT_TRUE(sounds().registered().empty());
}

TEST_F(PKCDDeviceManagerTest, VibratesEachTimeItIsAsked) {
    auto& manager = PKCDDeviceManager::sharedInstance();
    manager.playVibration();
    manager.playVibration();
    runUntilIdle();
    EXPECT_EQ(sounds().vibrations(), 2);
    manager.playVibration();
    EXPECT_EQ(sounds().vibrations(), 3) << "the disposing completion leaves the vibration usable";
    // Vibrating leaves no sound ID registered, so nothing is left waiting for disposal.
    EXPECT_TRUE(sounds().registered().empty());
}

TEST_F(PKCDDeviceManagerTest, AMissingSoundFileRegistersAndPlaysNothing) {
    // The main bundle points at the home root, where the sound file is missing. The manager
    // returns ID 0 and registers and plays nothing.
    fnd::Bundle::setMainBundlePath(environment().homeRoot());
    EXPECT_EQ(PKCDDeviceManager::sharedInstance().playNewMessageSound(), 0u);
    EXPECT_TRUE(sounds().played().empty());
    EXPECT_TRUE(sounds().registered().empty());
}

TEST(PKCDDeviceManagerMicrophone, AnswersWhatIsKnownWhenTheCheckReturns) {
    enum class Ask { Granted, Denied, Undecided, CannotAsk };
    struct Case {
        const char* name;
        Ask ask;
        bool available;
        int prompts;
    };
    // Granted gives true with no prompt and denied gives false. Undecided gives false and shows
    // one prompt. When the session cannot ask, the check gives true with no prompt.
    const Case cases[] = {
        {"granted", Ask::Granted, true, 0},
        {"denied", Ask::Denied, false, 0},
        {"undecided", Ask::Undecided, false, 1},
        {"unable to ask", Ask::CannotAsk, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dravo::test::PlatformEnvironment fresh;
        auto& session = media::AudioSession::sharedInstance();
        if (c.ask == Ask::Granted) session.setRecordPermission(media::RecordPermission::Granted);
        if (c.ask == Ask::Denied) session.setRecordPermission(media::RecordPermission::Denied);
        if (c.ask == Ask::CannotAsk) session.setRespondsToRequestRecordPermission(false);

        // The check answers at once from the current permission and does not wait for the prompt.
        EXPECT_EQ(PKCDDeviceManager::sharedInstance().pkCheckMicrophoneAvailability(), c.available);
        EXPECT_EQ(session.recordPermissionPrompts(), c.prompts);
        if (c.ask != Ask::Undecided) continue;

        // The user answers after the check has long returned.
        EXPECT_TRUE(session.isRecordPermissionPromptShown());
        EXPECT_TRUE(session.answerRecordPermission(true));
        fresh.runUntilIdle();
        EXPECT_TRUE(PKCDDeviceManager::sharedInstance().pkCheckMicrophoneAvailability()) << "decided now";
        // Checking again after the answer shows no second prompt, so the count stays at 1.
        EXPECT_EQ(session.recordPermissionPrompts(), 1);
    }
}

}  // namespace
