/*
 * Checks device-level services: proximity notifications that the shared Device posts through the
 * default NotificationCenter, version comparison, system sounds and vibration recorded by the
 * shared SystemSoundServer, and the image picker and movie player controllers. Device state
 * changes only through test-side simulate and set calls, and observers registered in an
 * ObserverSet record what is posted. Sound completions wait for the main queue and for virtual
 * time to pass, while picker reports reach the delegate synchronously.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "foundation/Paths.h"
#include "media/Device.h"
#include "media/ImagePickerController.h"
#include "media/MoviePlayerViewController.h"
#include "media/SystemSound.h"
#include "support/Harness.h"
#include "ui/Window.h"

namespace {

using media::Device;

class DeviceTest : public dravo::test::PlatformTest {};

TEST_F(DeviceTest, ProximityChangesReachObserversOnlyWhileMonitoring) {
    auto& device = Device::currentDevice();
    std::vector<bool> seen;
    fnd::ObserverSet observers;
    observers.add(fnd::NotificationCenter::defaultCenter(), media::DeviceProximityStateDidChangeNotification,
                  [&](const fnd::Notification& n) {
                      // Each notification carries the device as its object, and the new state is
                      // already readable when the notification is posted.
                      EXPECT_EQ(n.object.get(), &device);
                      seen.push_back(device.proximityState());
                  });

    // Before monitoring is enabled, a simulated change is ignored and the state stays far.
    device.simulateProximity(true);
    EXPECT_TRUE(seen.empty()) << "the sensor is off until monitoring is on";
    EXPECT_FALSE(device.proximityState());

    device.setProximityMonitoringEnabled(true);
    device.simulateProximity(true);
    device.simulateProximity(true);  // no change, no notification
    device.simulateProximity(false);
    device.simulateProximity(true);
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));

    // Turning the sensor off while near reads as far, quietly.
    device.setProximityMonitoringEnabled(false);
    EXPECT_FALSE(device.proximityState());
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(DeviceTest, ADeviceWithoutASensorCannotMonitor) {
    auto& device = Device::currentDevice();
    // Without a sensor, enabling monitoring is refused, so the flag reads false and simulated
    // changes post nothing.
    device.setHasProximitySensor(false);
    int notes = 0;
    fnd::ObserverSet observers;
    observers.add(fnd::NotificationCenter::defaultCenter(), media::DeviceProximityStateDidChangeNotification,
                  [&](const fnd::Notification&) { ++notes; });
    device.setProximityMonitoringEnabled(true);
    EXPECT_FALSE(device.isProximityMonitoringEnabled());
    device.simulateProximity(true);
    EXPECT_EQ(notes, 0);
}

TEST_F(DeviceTest, KindAndSystemVersion) {
    auto& device = Device::currentDevice();
    EXPECT_EQ(device.userInterfaceIdiom(), media::UserInterfaceIdiom::Phone);
    // compareVersions returns 1, 0 or −1 by comparing numeric components, reading missing
    // components as zero.
    EXPECT_GE(media::compareVersions(device.systemVersion(), "8.0"), 0);
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // 10.0 beats 9.3 numerically though it sorts lower as text; 7.0 equals 7 and 8 equals 8.0.0 by
    // zero padding; 7.0.1 is below 7.1 on the second component, 0 against 1.
    for (auto c : {Case{"10.0", "9.3", 1}, Case{"7.0", "7", 0}, Case{"7.0.1", "7.1", -1}, Case{"8", "8.0.0", 0}})
        EXPECT_EQ(media::compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST_F(DeviceTest, SystemSoundsAndVibrationAreRecordedAndCompleteOnTheMainQueue) {
    auto file = fnd::paths::join(fnd::paths::tmp(), "in.caf");
    fnd::files::write(file, std::string("caff"));
    media::SystemSoundID first = 0, second = 0;
    // Each create returns 0 and a new id, even for the same file.
    ASSERT_EQ(media::AudioServicesCreateSystemSoundID(fnd::URL::fileURLWithPath(file), &first), 0);
    ASSERT_EQ(media::AudioServicesCreateSystemSoundID(fnd::URL::fileURLWithPath(file), &second), 0);
    EXPECT_NE(first, second);
    // As the device manager does: each sound disposes itself once played.
    std::vector<media::SystemSoundID> completed;
    for (auto id : {first, second})
        media::AudioServicesAddSystemSoundCompletion(id, [&](media::SystemSoundID done) {
            completed.push_back(done);
            media::AudioServicesDisposeSystemSoundID(done);
        });
    media::AudioServicesPlaySystemSound(first);
    media::AudioServicesPlaySystemSound(second);
    media::AudioServicesPlaySystemSound(media::kSystemSoundID_Vibrate);
    media::AudioServicesPlaySystemSound(424242);  // never registered

    auto& server = media::SystemSoundServer::shared();
    // Plays are recorded at call time, before the queue is drained, and the vibration is also
    // counted on its own.
    ASSERT_EQ(server.played().size(), 3u);
    EXPECT_EQ(server.played()[0].path, file);
    EXPECT_EQ(server.vibrations(), 1);
    runUntilIdle();
    EXPECT_TRUE(completed.empty()) << "a sound completes once it has played";
    // Completions fire only after the nominal sound length of virtual time has passed, in play
    // order.
    advance(media::kNominalSoundSeconds);
    EXPECT_EQ(completed, (std::vector<media::SystemSoundID>{first, second}));
    EXPECT_TRUE(server.registered().empty());

    media::SystemSoundID none = 0;
    // A file that does not exist gives a nonzero status.
    EXPECT_NE(media::AudioServicesCreateSystemSoundID(fnd::URL::fileURLWithPath(file + ".gone"), &none), 0);
}

struct PickerEvents : media::ImagePickerControllerDelegate {
    std::vector<fnd::Dictionary> picked;
    int cancels = 0;
    void didFinishPickingMediaWithInfo(media::ImagePickerController&, const fnd::Dictionary& info) override {
        picked.push_back(info);
    }
    void imagePickerControllerDidCancel(media::ImagePickerController&) override { ++cancels; }
};

TEST_F(DeviceTest, ImagePickerReportsWhatTheUserPicksWithinItsMediaTypes) {
    auto picker = std::make_shared<media::ImagePickerController>();
    auto events = std::make_shared<PickerEvents>();
    picker->setDelegate(events);
    auto image = ui::Image::imageWithColor(ui::Color::redColor(), {4, 4});
    auto movie = fnd::URL::fileURLWithPath("/tmp/capture.MOV");

    EXPECT_FALSE(picker->pickMovie(movie)) << "a photo library picker offers images only";
    // Picks reach the delegate synchronously, with the media type and the original image object in
    // the info dictionary.
    ASSERT_TRUE(picker->pickImage(image));
    ASSERT_EQ(events->picked.size(), 1u);
    EXPECT_EQ(events->picked[0][media::ImagePickerControllerMediaType], fnd::Value(media::kUTTypeImage));
    EXPECT_EQ(events->picked[0][media::ImagePickerControllerOriginalImage].asObject(), image);

    // Switching to the camera and allowing movies lets a movie pick through, and its info carries
    // the URL as an absolute string.
    picker->setSourceType(media::ImagePickerControllerSourceType::Camera);
    picker->setMediaTypes({media::kUTTypeImage, media::kUTTypeMovie});
    // Video capture is started and stopped before the pick; after the stop the picker no longer
    // reports capturing.
    EXPECT_TRUE(picker->startVideoCapture());
    picker->stopVideoCapture();
    EXPECT_FALSE(picker->isCapturingVideo());
    ASSERT_TRUE(picker->pickMovie(movie));
    EXPECT_EQ(events->picked[1][media::ImagePickerControllerMediaURL], fnd::Value(movie.absoluteString()));
    // cancel reports once to the delegate.
    picker->cancel();
    EXPECT_EQ(events->cancels, 1);
}

TEST_F(DeviceTest, MoviePlayerPlaysWhileShown) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 375, 667));
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto movie = std::make_shared<media::MoviePlayerViewController>(fnd::URL::fileURLWithPath("/tmp/m.mp4"));
    movie->moviePlayer()->setMovieSourceType(media::MovieSourceType::File);
    movie->moviePlayer()->prepareToPlay();
    // Presenting on the root starts playback of the prepared file movie once the queue drains, and
    // dismissing it stops playback.
    media::MediaPlayer::presentMoviePlayerViewControllerAnimated(*root, movie);
    runUntilIdle();
    EXPECT_EQ(root->presentedViewController(), movie);
    EXPECT_EQ(movie->moviePlayer()->playbackState(), media::MoviePlaybackState::Playing);
    media::MediaPlayer::dismissMoviePlayerViewControllerAnimated(*root);
    runUntilIdle();
    EXPECT_EQ(movie->moviePlayer()->playbackState(), media::MoviePlaybackState::Stopped);
}

}  // namespace
