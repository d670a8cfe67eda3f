/*
 * Records and plays WAV files in virtual time through AudioRecorder and AudioPlayer. The recorder
 * is fed from a sample function installed on the shared AudioInput, and the written files are
 * checked with sox, with file permissions and with the player itself. The fixture's record helper
 * creates a recorder with the 8 kHz 16-bit mono settings, advances virtual time, stops and drains
 * the main queue, so a complete file exists when it returns. Recorder and player delegates collect
 * reports for the assertions, and injected failures on AudioInput and AudioSession exercise the
 * error paths. The shared AudioSession is also checked for the category and activation changes it
 * keeps and for its one-prompt record permission flow.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "media/AudioPlayer.h"
#include "media/AudioRecorder.h"
#include "media/AudioSession.h"
#include "support/Harness.h"

namespace {

using media::AudioInput;
using media::AudioRecorder;

// These are the settings every recorder here uses unless a case overrides one key; the soxi checks
// below expect exactly these values.
fnd::Dictionary voiceSettings() {
    return {{media::AVSampleRateKey, 8000.0},
            {media::AVFormatIDKey, media::AudioFormatLinearPCM},
            {media::AVLinearPCMBitDepthKey, 16},
            {media::AVNumberOfChannelsKey, 1}};
}

// Runs a command and returns what it printed.
std::string run(const std::string& command) {
    std::string out;
    // If the pipe cannot be opened the result is an empty string; callers append 2>&1 so error
    // text is captured too.
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

struct RecorderEvents : media::AudioRecorderDelegate {
    std::vector<bool> finished;
    std::vector<fnd::Error> errors;
    // Starts true and is ANDed with each finish report, so a single report off the main thread
    // leaves it false.
    bool onMain = true;
    void audioRecorderDidFinishRecording(AudioRecorder&, bool ok) override {
        finished.push_back(ok);
        onMain = onMain && fnd::dispatch::isMainThread();
    }
    void audioRecorderEncodeErrorDidOccur(AudioRecorder&, const fnd::Error& e) override { errors.push_back(e); }
};

struct PlayerEvents : media::AudioPlayerDelegate {
    std::vector<bool> finished;
    std::vector<fnd::Error> errors;
    void audioPlayerDidFinishPlaying(media::AudioPlayer&, bool ok) override { finished.push_back(ok); }
    void audioPlayerDecodeErrorDidOccur(media::AudioPlayer&, const fnd::Error& e) override { errors.push_back(e); }
};

class AudioTest : public dravo::test::PlatformTest {
protected:
    std::string path(const std::string& name) { return fnd::paths::join(fnd::paths::tmp(), name); }

    // Records `seconds` of virtual time into a new file and returns its path.
    std::string record(const std::string& name, double seconds) {
        auto file = path(name);
        auto recorder = AudioRecorder::create(fnd::URL::fileURLWithPath(file), voiceSettings());
        EXPECT_TRUE(recorder && recorder->record());
        // advance moves virtual time, so at the 8 kHz rate the file holds seconds × 8000 samples.
        advance(seconds);
        recorder->stop();
        // Draining the queue delivers the finish report before the caller inspects the file.
        runUntilIdle();
        return file;
    }
};

TEST_F(AudioTest, RecorderWritesAnEightKilohertzMonoWavThatSoxReads) {
    // A 440 Hz tone at half scale, heard for 3.7 s of virtual time.
    AudioInput::shared().setSampleSource(
        [](double t) { return static_cast<std::int16_t>(16384 * std::sin(2 * M_PI * 440 * t)); });
    auto file = path("voice.wav");
    auto events = std::make_shared<RecorderEvents>();
    auto recorder = AudioRecorder::create(fnd::URL::fileURLWithPath(file), voiceSettings());
    ASSERT_TRUE(recorder);
    recorder->setDelegate(events);
    ASSERT_TRUE(recorder->record());
    advance(3.7);
    EXPECT_NEAR(recorder->currentTime(), 3.7, 1e-6);

    // The app stops from a global queue; the report still arrives on the main queue.
    fnd::dispatch::globalQueue().async([recorder] { recorder->stop(); });
    runUntilIdle();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(events->finished, std::vector<bool>{true});
    EXPECT_TRUE(events->onMain);

    auto info = run("soxi '" + file + "' 2>&1");
    EXPECT_NE(info.find("Channels       : 1"), std::string::npos) << info;
    EXPECT_NE(info.find("Sample Rate    : 8000"), std::string::npos) << info;
    EXPECT_NE(info.find("Precision      : 16-bit"), std::string::npos) << info;
    // At 8000 samples per second, 3.7 s gives 3.7 × 8000 = 29600 samples.
    EXPECT_NE(info.find("29600 samples"), std::string::npos) << info;
    EXPECT_NE(info.find("Signed Integer PCM"), std::string::npos) << info;
    // sox itself finds the tone's level in the samples.
    auto stats = run("sox '" + file + "' -n stat 2>&1");
    auto at = stats.find("Maximum amplitude:");
    ASSERT_NE(at, std::string::npos) << stats;
    // 18 is the length of Maximum amplitude:, and stod skips the spaces before the number; 16384
    // out of a 32768 full scale gives 0.5.
    EXPECT_NEAR(std::stod(stats.substr(at + 18)), 0.5, 0.01) << stats;
}

// A recording is the user's voice: no other local user may read it, even when
// it replaces a file an earlier version left readable.
TEST_F(AudioTest, ARecordingIsTheUsersAlone) {
    for (bool leftBefore : {false, true}) {
        SCOPED_TRACE(leftBefore);
        const std::string file = path("mine.wav");
        if (leftBefore) {
            ASSERT_TRUE(fnd::files::write(file, std::string("old")));
            // The old file is made world-readable, so the check below shows that the recorder
            // resets the mode instead of keeping it.
            ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
        }
        record("mine.wav", 1.0);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // Only the owner's read and write bits may be set, whether or not a file was there before.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // A size above the 44-byte WAV header means samples were written over the old contents.
        EXPECT_GT(st.st_size, 44);
    }
}

TEST_F(AudioTest, MetersFollowTheLevelHeardSinceTheLastUpdate) {
    struct Case {
        std::int16_t amplitude;
        double peakDb;
    };
    // Peak is 20·log10(|amplitude| / 32767): 3277 gives about −20 dB, −16384 gives about −6.02 dB
    // by its magnitude, full scale gives 0, and silence is floored at −160.
    for (auto c : {Case{0, -160}, Case{32767, 0}, Case{3277, -20}, Case{-16384, -6.02}}) {
        AudioInput::shared().setSampleSource([c](double) { return c.amplitude; });
        auto recorder = AudioRecorder::create(fnd::URL::fileURLWithPath(path("m.wav")), voiceSettings());
        ASSERT_TRUE(recorder);
        recorder->setMeteringEnabled(true);
        EXPECT_EQ(recorder->peakPowerForChannel(0), -160) << "nothing heard before recording";
        ASSERT_TRUE(recorder->record());
        advance(0.05);
        recorder->updateMeters();
        EXPECT_NEAR(recorder->peakPowerForChannel(0), c.peakDb, 0.01) << c.amplitude;
        // With a constant sample, the average over the interval equals the peak.
        EXPECT_NEAR(recorder->averagePowerForChannel(0), c.peakDb, 0.01) << "a constant level";
        recorder->stop();
    }
    // A loud start then silence: the next update only sees the silence.
    AudioInput::shared().setSampleSource([](double t) { return static_cast<std::int16_t>(t < 0.05 ? 32767 : 0); });
    auto recorder = AudioRecorder::create(fnd::URL::fileURLWithPath(path("m.wav")), voiceSettings());
    recorder->setMeteringEnabled(true);
    recorder->record();
    advance(0.05);
    recorder->updateMeters();
    EXPECT_NEAR(recorder->peakPowerForChannel(0), 0, 0.01);
    advance(0.05);
    recorder->updateMeters();
    // Each updateMeters measures only the samples since the previous update, so the loud start no
    // longer counts and the silence reads as the −160 floor.
    EXPECT_EQ(recorder->peakPowerForChannel(0), -160);
}

TEST_F(AudioTest, RecorderRefusesWhatItCannotRecord) {
    struct Case {
        const char* what;
        fnd::Dictionary settings;
        std::string file;
    };
    auto withSetting = [](const char* key, fnd::Value v) {
        auto s = voiceSettings();
        s[key] = std::move(v);
        return s;
    };
    // Each case changes one key of the working settings, so each refusal is due to that key alone.
    std::vector<Case> cases = {
        {"compressed format", withSetting(media::AVFormatIDKey, 0x61616320L), "/x.wav"},
        {"8-bit samples", withSetting(media::AVLinearPCMBitDepthKey, 8), "/x.wav"},
        {"six channels", withSetting(media::AVNumberOfChannelsKey, 6), "/x.wav"},
        {"no rate", withSetting(media::AVSampleRateKey, 0.0), "/x.wav"},
    };
    for (auto& c : cases) {
        fnd::Error error;
        // For each unsupported setting, create returns nothing and fills the error with the
        // OSStatus domain.
        EXPECT_FALSE(AudioRecorder::create(fnd::URL::fileURLWithPath(path("x.wav")), c.settings, &error)) << c.what;
        EXPECT_EQ(error.domain, media::OSStatusErrorDomain) << c.what;
    }
    fnd::Error error;
    // A non-file URL is refused too.
    EXPECT_FALSE(AudioRecorder::create(*fnd::URL::URLWithString("http://host/x.wav"), voiceSettings(), &error));

    // A folder that does not exist: made, but cannot record.
    auto lost = AudioRecorder::create(fnd::URL::fileURLWithPath(path("missing/x.wav")), voiceSettings());
    ASSERT_TRUE(lost);
    EXPECT_FALSE(lost->record());
    EXPECT_FALSE(lost->isRecording());

    // The injected failure makes the next create fail and hands back its error code.
    AudioInput::shared().injectRecorderFailure(fnd::Error("test", 7));
    EXPECT_FALSE(AudioRecorder::create(fnd::URL::fileURLWithPath(path("x.wav")), voiceSettings(), &error));
    EXPECT_EQ(error.code, 7);
}

TEST_F(AudioTest, AnEncodingErrorEndsTheRecordingWithoutAFinishReport) {
    auto events = std::make_shared<RecorderEvents>();
    auto recorder = AudioRecorder::create(fnd::URL::fileURLWithPath(path("e.wav")), voiceSettings());
    recorder->setDelegate(events);
    recorder->record();
    advance(1);
    // The encode error stops recording at once, before the queue is drained; only its error report
    // waits for the main queue.
    AudioInput::shared().injectEncodeError(fnd::Error(media::OSStatusErrorDomain, 1));
    EXPECT_FALSE(recorder->isRecording());
    runUntilIdle();
    ASSERT_EQ(events->errors.size(), 1u);
    EXPECT_TRUE(events->finished.empty());
    recorder->stop();  // already over: nothing more
    runUntilIdle();
    EXPECT_TRUE(events->finished.empty());
    // What was heard before the failure is a complete file.
    auto info = media::AudioPlayer::create(fnd::URL::fileURLWithPath(path("e.wav")));
    ASSERT_TRUE(info);
    EXPECT_DOUBLE_EQ(info->duration(), 1.0);
}

TEST_F(AudioTest, PlayerReportsTheEndAfterTheFilesLength) {
    auto file = record("p.wav", 2.5);
    auto events = std::make_shared<PlayerEvents>();
    auto player = media::AudioPlayer::create(fnd::URL::fileURLWithPath(file));
    ASSERT_TRUE(player);
    EXPECT_DOUBLE_EQ(player->duration(), 2.5);
    player->setDelegate(events);
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(player->isPlaying());
    // The finish report is due only when playback reaches the 2.5 s length, not 0.01 s before it.
    advance(2.49);
    EXPECT_TRUE(events->finished.empty());
    EXPECT_NEAR(player->currentTime(), 2.49, 1e-6);
    advance(0.01);
    EXPECT_EQ(events->finished, std::vector<bool>{true});
    EXPECT_FALSE(player->isPlaying());

    // Stopped players say nothing, and a stop keeps the position for the next play.
    ASSERT_TRUE(player->play());
    advance(1);
    player->stop();
    advance(5);
    EXPECT_EQ(events->finished.size(), 1u);
    player->play();
    advance(1.5);
    EXPECT_EQ(events->finished.size(), 2u);

    // A player that is gone reports nothing.
    player->play();
    // The player is released while playing, and the next 5 s of virtual time bring no report.
    player.reset();
    advance(5);
    EXPECT_EQ(events->finished.size(), 2u);
}

TEST_F(AudioTest, PlayerRefusesOtherFilesAndReportsTruncatedData) {
    fnd::files::write(path("text.wav"), std::string("not a wave file at all, just text"));
    fnd::Error error;
    // Text that is not a WAV file is refused with an OSStatus-domain error; a missing file is
    // refused as well.
    EXPECT_FALSE(media::AudioPlayer::create(fnd::URL::fileURLWithPath(path("text.wav")), &error));
    EXPECT_EQ(error.domain, media::OSStatusErrorDomain);
    EXPECT_FALSE(media::AudioPlayer::create(fnd::URL::fileURLWithPath(path("none.wav")), &error));

    // A WAV whose data chunk promises 2 s but holds 1 s.
    auto file = record("t.wav", 2);
    auto bytes = *fnd::files::read(file);
    // 2 s of 8 kHz 16-bit mono is 32000 data bytes; keeping the 44-byte header plus 16000 bytes
    // leaves 1 s of samples while the header still promises 2 s.
    bytes.bytes.resize(44 + 16000);
    fnd::files::write(file, bytes);
    auto events = std::make_shared<PlayerEvents>();
    auto player = media::AudioPlayer::create(fnd::URL::fileURLWithPath(file));
    ASSERT_TRUE(player);
    player->setDelegate(events);
    player->play();
    advance(1);
    // Running out of data after 1 s is a decode error that stops playback, not a finish.
    EXPECT_TRUE(events->finished.empty());
    ASSERT_EQ(events->errors.size(), 1u);
    EXPECT_FALSE(player->isPlaying());
}

TEST_F(AudioTest, SessionRecordsChangesAndInjectedFailures) {
    auto& session = media::AudioSession::sharedInstance();
    EXPECT_TRUE(session.setCategory(media::AudioSessionCategoryRecord));
    EXPECT_TRUE(session.setActive(true, media::AudioSessionSetActiveOptionNotifyOthersOnDeactivation));
    fnd::Error error;
    // An unknown category is refused and leaves the current category in place.
    EXPECT_FALSE(session.setCategory("NoSuchCategory", &error));
    EXPECT_EQ(session.category(), media::AudioSessionCategoryRecord);

    session.injectActivationFailure(fnd::Error("NSOSStatusErrorDomain", 560030580));
    // The injected failure makes this deactivation fail with its code, and the session stays
    // active.
    EXPECT_FALSE(session.setActive(false, 1, &error));
    EXPECT_EQ(error.code, 560030580);
    EXPECT_TRUE(session.isActive());
    session.injectCategoryFailure(fnd::Error("x", 1));
    EXPECT_FALSE(session.setCategory(media::AudioSessionCategoryAmbient));
    // nullopt clears each injected failure so the calls that follow succeed.
    session.injectActivationFailure(std::nullopt);
    session.injectCategoryFailure(std::nullopt);
    EXPECT_TRUE(session.setCategory(media::AudioSessionCategoryAmbient));
    EXPECT_TRUE(session.setActive(false, 1));

    auto changes = session.changes();
    // Only the four successful calls are kept; refused calls and calls with an injected failure
    // leave no entry.
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[0].category, media::AudioSessionCategoryRecord);
    EXPECT_TRUE(changes[1].active);
    // The notify-on-deactivation option is recorded as the value 1, the same value passed as a
    // plain number later.
    EXPECT_EQ(changes[1].options, 1u);
    EXPECT_EQ(changes[2].category, media::AudioSessionCategoryAmbient);
    EXPECT_FALSE(changes[3].active);
}

TEST_F(AudioTest, RecordPermissionIsAskedOnceAndAnsweredLater) {
    auto& session = media::AudioSession::sharedInstance();
    std::vector<bool> answers;
    session.requestRecordPermission([&](bool g) { answers.push_back(g); });
    // A second request while the prompt is up adds no prompt; both callbacks wait for the one
    // answer.
    session.requestRecordPermission([&](bool g) { answers.push_back(g); });
    runUntilIdle();
    EXPECT_TRUE(answers.empty()) << "the user has not answered the prompt yet";
    EXPECT_EQ(session.recordPermissionPrompts(), 1);
    // Answering returns true only while a prompt is shown; the denial then goes to every waiting
    // callback.
    ASSERT_TRUE(session.answerRecordPermission(false));
    EXPECT_TRUE(answers.empty()) << "answers come on the main queue";
    runUntilIdle();
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
    EXPECT_FALSE(session.answerRecordPermission(true)) << "no prompt is up";

    // Once decided, the answer comes before the request returns.
    bool now = true;
    // The permission is now decided as denied, so the callback runs synchronously with false and
    // no prompt appears.
    session.requestRecordPermission([&](bool g) { now = g; });
    EXPECT_FALSE(now);
    // Setting the permission directly also counts as decided, so the next request answers true at
    // once.
    session.setRecordPermission(media::RecordPermission::Granted);
    session.requestRecordPermission([&](bool g) { now = g; });
    EXPECT_TRUE(now);
    EXPECT_EQ(session.recordPermissionPrompts(), 1);
}

}  // namespace
