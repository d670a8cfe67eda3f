/*
 * Drives the voice pipeline end to end through PKCDDeviceManager on the test platform. Recording
 * writes a WAV under appdata/chatbuffer in the library folder. Stopping converts that WAV to AMR
 * and reports the path, the whole seconds and any error on the main queue. Playing an AMR path
 * plays its WAV sibling, decoding the AMR first when the WAV is missing. The fixture feeds the
 * shared audio input a 440 Hz sine whose amplitude tests can change, and time moves only through
 * advance and runUntilIdle, so each expectation sits at a chosen moment.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat-kit/device/PKCDDeviceManager.h"
#include "chat-kit/voice/PKAudioPlayerUtil.h"
#include "chat-kit/voice/PKAudioRecorderUtil.h"
#include "chat-kit/voice/PKVoiceConverter.h"
#include "chatkit/voice/VoiceFiles.h"
#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "foundation/Singletons.h"
#include "media/AudioRecorder.h"
#include "media/AudioSession.h"
#include "media/WavFile.h"
#include "support/Harness.h"

namespace {

using dravo::AudioSessionMode;
using dravo::PKAudioPlayerUtil;
using dravo::PKAudioRecorderUtil;
using dravo::PKCDDeviceManager;
namespace voice = dravo::test::voice;

// What a completion was called with; `calls` counts the calls.
struct Stopped {
    // Stays 0 when a cancel drops the completion; a value above 1 means the completion ran twice.
    int calls = 0;
    std::optional<std::string> path;
    // Starts at -1 until the completion sets it, so a call that passes 0 can be told apart from no
    // call at all.
    long duration = -1;
    std::optional<fnd::Error> error;
    bool onMain = false;  // the chat screen shows a HUD and sends from the completion
};
// sessionActive starts true, so a completion that finds the session inactive visibly changes it.
struct Ended {
    int calls = 0;
    std::optional<fnd::Error> error;
    std::string sessionCategory;  // as the completion found the session
    bool sessionActive = true;
};

class VoicePipelineTest : public dravo::test::PlatformTest {
protected:
    void SetUp() override {
        // Each sample the shared input asks for is computed from its time in seconds, so a change
        // to amplitude takes effect at the next sample read.
        media::AudioInput::shared().setSampleSource([this](double seconds) {
            return static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * M_PI * 440 * seconds)));
        });
    }
    // A recording still running when the harness resets the recorder reads its
    // last samples then, after this fixture is gone: leave it no way back here.
    void TearDown() override { media::AudioInput::shared().setSampleSource({}); }

    static PKCDDeviceManager& device() { return PKCDDeviceManager::sharedInstance(); }
    static media::AudioSession& session() { return media::AudioSession::sharedInstance(); }
    static std::string chatbuffer(const std::string& name) {
        return fnd::paths::join(fnd::paths::join(fnd::paths::library(), "appdata/chatbuffer"), name);
    }

    std::optional<fnd::Error> start(const std::string& name) {
        // Starts as a placeholder error, so if the completion does not run before start returns,
        // the result reads as a failure rather than success.
        std::optional<fnd::Error> result{fnd::Error("unanswered", 1)};
        // The completion writes result by reference, so only an answer given synchronously is
        // seen.
        device().asyncStartRecordingWithFileName(name, [&](const std::optional<fnd::Error>& e) { result = e; });
        return result;
    }
    void stop(Stopped& out) {
        device().asyncStopRecordingWithCompletion(
            [&out](const std::optional<std::string>& path, long duration, const std::optional<fnd::Error>& e) {
                ++out.calls;
                out.path = path;
                out.duration = duration;
                out.error = e;
                // isCurrent is read inside the completion, so it reports the queue the manager
                // chose to call it on.
                out.onMain = fnd::dispatch::mainQueue().isCurrent();
            });
    }
    // A whole recording of `seconds`, stopped and settled.
    Stopped recordFor(const std::string& name, double seconds) {
        Stopped out;
        // A failed start is reported with the file name, but the sequence still runs; advance
        // moves the simulated clock.
        EXPECT_FALSE(start(name)) << name;
        advance(seconds);
        stop(out);
        // The stop finishes asynchronously, so the returned Stopped is only filled after
        // runUntilIdle drains the queues.
        runUntilIdle();
        return out;
    }
    void play(const std::string& path, Ended& out) {
        device().asyncPlayingWithPath(path, [&out](const std::optional<fnd::Error>& e) {
            ++out.calls;
            out.error = e;
            // Read inside the completion, so the fields show the session as it was when the
            // completion ran, not later.
            out.sessionCategory = session().category();
            out.sessionActive = session().isActive();
        });
    }
    // A WAV file of a 440 Hz tone at 8 kHz, `seconds` long.
    static void writeTone(const std::string& path, double seconds) {
        // The sample count is seconds * 8000, truncated: 2.0 gives 16000 samples, or 32000 data
        // bytes.
        voice::writeBytes(path, voice::wavBytes(voice::sine(static_cast<std::size_t>(seconds * 8000))));
    }
    static void expectAmbientAndInactive() {
        EXPECT_EQ(session().category(), media::AudioSessionCategoryAmbient);
        EXPECT_FALSE(session().isActive());
    }

    double amplitude = 8000;
};

TEST_F(VoicePipelineTest, ARecordingBecomesAnAmrFileOfWholeSeconds) {
    ASSERT_FALSE(start("voice-1.amr"));
    EXPECT_EQ(session().category(), media::AudioSessionCategoryRecord);
    EXPECT_TRUE(session().isActive());
    EXPECT_TRUE(fnd::files::exists(chatbuffer("voice-1.wav")));
    // 3.7 s of audio. The duration is reported in whole seconds, so 3, while the AMR holds about
    // 185 frames (3.7 / 0.02).
    advance(3.7);
    Stopped stopped;
    stop(stopped);
    EXPECT_EQ(stopped.calls, 0) << "the stop is asynchronous";
    runUntilIdle();

    ASSERT_EQ(stopped.calls, 1);
    EXPECT_FALSE(stopped.error);
    EXPECT_EQ(stopped.path, chatbuffer("voice-1.amr"));
    EXPECT_EQ(stopped.duration, 3);
    EXPECT_TRUE(stopped.onMain);
    EXPECT_FALSE(fnd::files::exists(chatbuffer("voice-1.wav"))) << "only the AMR file stays";
    expectAmbientAndInactive();

    const auto amr = voice::readBytes(chatbuffer("voice-1.amr"));
    ASSERT_GT(amr.size(), 6u);
    EXPECT_EQ(std::string(amr.begin(), amr.begin() + 6), "#!AMR\n");
    EXPECT_EQ((amr.size() - 6) % 32, 0u) << "12.2 kbit/s frames of 32 bytes";
    // Frame count times 20 ms must match 3.7 s within 50 ms, which allows 183 to 187 frames.
    EXPECT_NEAR(static_cast<double>((amr.size() - 6) / 32) * 0.02, 3.7, 0.05);
    EXPECT_EQ(amr[6], 0x3C) << "mode 7 frame header";

    // Decoding the file back checks that it is valid AMR; 0 is the converter's success code.
    ASSERT_EQ(dravo::PKVoiceConverter::amrToWav(chatbuffer("voice-1.amr"), chatbuffer("back.wav")), 0);
    auto back = media::wav::read(chatbuffer("back.wav"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sampleRate, 8000u);
    EXPECT_EQ(back->channels, 1);
}

TEST_F(VoicePipelineTest, StartingAndStoppingAnswerWithTheirErrors) {
    // Stopping while nothing records answers synchronously with -103.
    Stopped idle;
    stop(idle);
    ASSERT_EQ(idle.calls, 1);
    EXPECT_EQ(idle.error->code, -103);
    EXPECT_EQ(idle.error->domain, "录音尚未开始");

    // An empty name is refused before any recorder is made.
    auto noName = start("");
    ASSERT_TRUE(noName);
    EXPECT_EQ(noName->code, -1);
    EXPECT_EQ(noName->domain, "文件不存在");

    // Forces the recorder to fail on start. It is cleared afterwards so the later starts in this
    // test work.
    media::AudioInput::shared().injectRecorderFailure(fnd::Error(media::OSStatusErrorDomain, 1718449215));
    auto refused = start("refused.amr");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, -1);
    EXPECT_EQ(refused->domain, "无法录音");
    EXPECT_FALSE(device().isRecording());
    media::AudioInput::shared().injectRecorderFailure(std::nullopt);

    ASSERT_FALSE(start("first.amr"));
    // Keeps the recorder handle so the test can show that the refused second start leaves it in
    // place.
    auto first = PKAudioRecorderUtil::recorder();
    auto second = start("second.amr");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->code, -102);
    EXPECT_EQ(PKAudioRecorderUtil::recorder(), first) << "the first recording goes on";
    EXPECT_TRUE(first->isRecording());
    // An empty completion must be accepted, and the running recording is again left as it was.
    device().asyncStartRecordingWithFileName("third.amr", {});  // no completion: nothing to say
    EXPECT_EQ(PKAudioRecorderUtil::recorder(), first);
    // A refused start creates no WAV file for its name.
    EXPECT_FALSE(fnd::files::exists(chatbuffer("second.wav")));
}

TEST_F(VoicePipelineTest, ATooShortRecordingIsRefusedAndStopsASecondLater) {
    ASSERT_FALSE(start("short.amr"));
    // 0.5 s is under the minimum, so the stop answers at once with -100 and no path.
    advance(0.5);
    Stopped stopped;
    stop(stopped);
    ASSERT_EQ(stopped.calls, 1) << "answered at once";
    EXPECT_EQ(stopped.error->code, -100);
    EXPECT_EQ(stopped.error->domain, "录音时间太短");
    EXPECT_FALSE(stopped.path);

    // The recorder keeps running: it is still on 0.9 s after the refused stop and off by 1.1 s, so
    // its deferred stop falls about a second later.
    advance(0.9);
    EXPECT_TRUE(device().isRecording()) << "the recorder runs on for a moment";
    advance(0.2);
    runUntilIdle();
    EXPECT_FALSE(device().isRecording());
    expectAmbientAndInactive();
    // The short WAV is kept and no AMR is made; the completion is not called a second time.
    EXPECT_TRUE(fnd::files::exists(chatbuffer("short.wav")));
    EXPECT_FALSE(fnd::files::exists(chatbuffer("short.amr")));
    EXPECT_EQ(stopped.calls, 1);
}

TEST_F(VoicePipelineTest, TheDeferredStopLeavesANewerRecordingAlone) {
    ASSERT_FALSE(start("short.amr"));
    advance(0.5);
    Stopped tooShort;
    stop(tooShort);
    // Cancels, then starts a new recording inside the one-second window, so the short recording's
    // deferred stop comes due while next.amr records.
    device().cancelCurrentRecording();
    ASSERT_FALSE(start("next.amr"));
    // 2.6 s runs past the deferred stop's time; a duration of 2 confirms the newer recording ran
    // whole.
    advance(2.6);
    EXPECT_TRUE(device().isRecording()) << "not cut by the earlier recording's stop";
    Stopped next;
    stop(next);
    runUntilIdle();
    ASSERT_EQ(next.calls, 1);
    EXPECT_FALSE(next.error);
    EXPECT_EQ(next.path, chatbuffer("next.amr"));
    EXPECT_EQ(next.duration, 2);
}

TEST_F(VoicePipelineTest, ACancelKeepsThePartialFileAndDropsTheCompletion) {
    ASSERT_FALSE(start("cancelled.amr"));
    advance(2);
    Stopped stopped;
    stop(stopped);
    // Cancels right after the stop, before runUntilIdle lets the stop finish, so the pending
    // completion is dropped.
    device().cancelCurrentRecording();
    runUntilIdle();
    EXPECT_EQ(stopped.calls, 0);
    EXPECT_FALSE(device().isRecording());
    EXPECT_TRUE(fnd::files::exists(chatbuffer("cancelled.wav")));
    EXPECT_FALSE(fnd::files::exists(chatbuffer("cancelled.amr")));
    EXPECT_EQ(session().category(), media::AudioSessionCategoryRecord) << "a cancel leaves the session";
}

TEST_F(VoicePipelineTest, ARecordingWithoutAUsableFileEndsInAnError) {
    struct Case {
        const char* name;
        bool encodeErrorBeforeStop;  // else while the stop is under way
    };
    // Both cases inject the same encode error, once before the stop is requested and once after.
    // Either way the result must be one main-queue error with duration 0.
    for (auto c : {Case{"mid-recording", true}, Case{"during the stop", false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(start("broken.amr"));
        advance(1.5);
        if (c.encodeErrorBeforeStop) {
            media::AudioInput::shared().injectEncodeError(fnd::Error(media::OSStatusErrorDomain, -50));
            // The error alone stops the recorder, without any stop being requested.
            runUntilIdle();
            EXPECT_FALSE(device().isRecording());
        }
        Stopped stopped;
        stop(stopped);
        if (!c.encodeErrorBeforeStop)
            media::AudioInput::shared().injectEncodeError(fnd::Error(media::OSStatusErrorDomain, -50));
        runUntilIdle();
        ASSERT_EQ(stopped.calls, 1);
        ASSERT_TRUE(stopped.error);
        EXPECT_EQ(stopped.error->code, -1);
        EXPECT_FALSE(stopped.path);
        EXPECT_EQ(stopped.duration, 0);
        EXPECT_TRUE(stopped.onMain);
        expectAmbientAndInactive();

        // The next recording works.
        Stopped after = recordFor("after.amr", 2.2);
        ASSERT_EQ(after.calls, 1);
        EXPECT_FALSE(after.error);
        EXPECT_EQ(after.duration, 2);
        EXPECT_TRUE(fnd::files::exists(chatbuffer("after.amr")));
    }
}

TEST_F(VoicePipelineTest, AFailedConversionIsARecordFailureThatLeavesNoFile) {
    ASSERT_FALSE(start("stuck.amr"));
    // A directory at the AMR path makes the conversion fail even though the recording was long
    // enough.
    fnd::files::createDirectory(chatbuffer("stuck.amr"));  // nothing can be written there
    advance(2);
    Stopped stopped;
    stop(stopped);
    runUntilIdle();
    ASSERT_EQ(stopped.calls, 1);
    ASSERT_TRUE(stopped.error);
    EXPECT_EQ(stopped.error->code, -1);
    EXPECT_EQ(stopped.error->domain, "录音失败") << "not too short: the recording was long enough";
    EXPECT_FALSE(stopped.path);
    EXPECT_EQ(stopped.duration, 0);
    EXPECT_FALSE(fnd::files::exists(chatbuffer("stuck.wav"))) << "a recording that is never sent is not kept";
    bool isDirectory = false;
    // exists fills isDirectory, so both conditions must hold: the directory was neither replaced
    // nor removed.
    EXPECT_TRUE(fnd::files::exists(chatbuffer("stuck.amr"), &isDirectory) && isDirectory) << "what was there stays";
    expectAmbientAndInactive();
}

// A user's home may be named in any language: recording, sending and playing
// work from a home folder named in Chinese.
TEST_F(VoicePipelineTest, RecordsAndPlaysUnderAHomeNamedInChinese) {
    const std::string home = fnd::paths::join(environment().homeRoot(), "家目录");
    // Every chatbuffer path now lies under a home with a non-ASCII name, and the rfind check
    // confirms each joined path starts with it.
    fnd::paths::setHomeRoot(home);
    ASSERT_EQ(chatbuffer("").rfind(home, 0), 0u) << chatbuffer("");

    Stopped stopped = recordFor("语音.amr", 3);
    ASSERT_EQ(stopped.calls, 1);
    EXPECT_FALSE(stopped.error) << stopped.error->domain;
    ASSERT_EQ(stopped.path, chatbuffer("语音.amr"));
    EXPECT_EQ(stopped.duration, 3);
    EXPECT_FALSE(fnd::files::exists(chatbuffer("语音.wav")));
    const auto amr = voice::readBytes(chatbuffer("语音.amr"));
    // 3 s at 20 ms per frame is 150 frames of 32 bytes, plus the 6-byte header: 4806 bytes in all.
    ASSERT_EQ(amr.size(), 6u + 150u * 32u) << "three seconds of 20 ms frames";
    EXPECT_EQ(std::string(amr.begin(), amr.begin() + 6), "#!AMR\n");

    // A received voice file, played: its WAV copy is made beside it.
    voice::writeBytes(chatbuffer("收到.amr"), amr);
    Ended ended;
    play(chatbuffer("收到.amr"), ended);
    EXPECT_TRUE(device().isPlaying());
    // The player is handed the WAV path beside the AMR, which is made by decoding at play time.
    EXPECT_EQ(PKAudioPlayerUtil::playingFilePath(), chatbuffer("收到.wav"));
    // 3.1 s is enough for the 3 s file to end.
    advance(3.1);
    ASSERT_EQ(ended.calls, 1);
    EXPECT_FALSE(ended.error) << ended.error->domain;
    auto copy = media::wav::read(chatbuffer("收到.wav"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->sampleRate, 8000u);
}

TEST_F(VoicePipelineTest, PlaysTheWavCopyAndEndsAfterItsLength) {
    struct Case {
        const char* name;
        bool copyExists;
    };
    // In one case a ready WAV copy sits beside bogus AMR bytes, so play must use the copy without
    // decoding. In the other only a real AMR exists, so play must decode it first.
    for (auto c : {Case{"copy there", true}, Case{"copy made", false}}) {
        SCOPED_TRACE(c.name);
        const std::string amr = chatbuffer(std::string(c.name) + ".amr");
        const std::string wav = chatbuffer(std::string(c.name) + ".wav");
        fnd::files::createDirectory(fnd::paths::deletingLastPathComponent(amr));
        writeTone(wav, 2.0);
        if (c.copyExists) {
            voice::writeBytes(amr, voice::Bytes{'n', 'o', 't', ' ', 'a', 'm', 'r'});  // never read
        } else {
            ASSERT_EQ(dravo::PKVoiceConverter::wavToAmr(wav, amr), 0);
            // Removed so that the WAV which plays must be the freshly decoded one.
            fnd::files::remove(wav);
        }
        Ended ended;
        play(amr, ended);
        EXPECT_TRUE(device().isPlaying());
        EXPECT_EQ(PKAudioPlayerUtil::playingFilePath(), wav);
        EXPECT_EQ(session().category(), media::AudioSessionCategoryPlayback);
        EXPECT_TRUE(session().isActive());
        // The 2 s tone has not ended at 1.9 s but has ended by 2.1 s.
        advance(1.9);
        EXPECT_EQ(ended.calls, 0);
        advance(0.2);
        ASSERT_EQ(ended.calls, 1);
        EXPECT_FALSE(ended.error);
        EXPECT_EQ(ended.sessionCategory, media::AudioSessionCategoryAmbient) << "the session is returned first";
        EXPECT_FALSE(ended.sessionActive);
        EXPECT_FALSE(device().isPlaying());
        EXPECT_FALSE(PKAudioPlayerUtil::playingFilePath());
        EXPECT_TRUE(fnd::files::exists(wav)) << "the copy stays for the next play";
    }
}

TEST_F(VoicePipelineTest, PlaybackFailuresComeBackAsErrors) {
    fnd::files::createDirectory(chatbuffer(""));
    // Not an AMR file, and no WAV copy.
    voice::writeBytes(chatbuffer("junk.amr"), voice::Bytes(64, 'x'));
    Ended junk;
    play(chatbuffer("junk.amr"), junk);
    ASSERT_EQ(junk.calls, 1);
    EXPECT_EQ(junk.error->code, -101);
    EXPECT_FALSE(fnd::files::exists(chatbuffer("junk.wav")));
    expectAmbientAndInactive();

    // A copy whose header promises more samples than it holds.
    const auto whole = voice::wavBytes(voice::sine(8000));
    // Dropping the last 8000 bytes leaves the header claiming 16000 data bytes while only 8000
    // remain. That is 4000 samples, or 0.5 s at 8 kHz, so playback ends between 0.45 s and 0.55 s.
    voice::writeBytes(chatbuffer("cut.wav"), voice::Bytes(whole.begin(), whole.end() - 8000));
    Ended cut;
    // cut.amr does not exist, so the WAV copy beside it is what plays.
    play(chatbuffer("cut.amr"), cut);
    advance(0.45);
    EXPECT_EQ(cut.calls, 0);
    advance(0.1);
    ASSERT_EQ(cut.calls, 1);
    EXPECT_EQ(cut.error->code, -1);
    EXPECT_EQ(cut.error->domain, "播放失败");
    EXPECT_FALSE(device().isPlaying());

    // The player itself, handed a file that is not there.
    std::optional<fnd::Error> missing;
    int calls = 0;
    // Calling the player directly skips the manager's AMR-to-WAV step, and the error comes back
    // synchronously.
    PKAudioPlayerUtil::asyncPlayingWithPath(chatbuffer("gone.wav"), [&](const std::optional<fnd::Error>& e) {
        ++calls;
        missing = e;
    });
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(missing->code, -1);
    EXPECT_EQ(missing->domain, "文件不存在");
}

TEST_F(VoicePipelineTest, ANewPlayReplacesTheOldWithoutItsCompletion) {
    fnd::files::createDirectory(chatbuffer(""));
    writeTone(chatbuffer("a.wav"), 1.0);
    writeTone(chatbuffer("b.wav"), 1.0);
    Ended a, b;
    play(chatbuffer("a.amr"), a);
    advance(0.5);
    // Started halfway through a, so a's completion must never run; b is 1 s long and ends within
    // the next 2 s.
    play(chatbuffer("b.amr"), b);
    EXPECT_EQ(PKAudioPlayerUtil::playingFilePath(), chatbuffer("b.wav"));
    advance(2);
    EXPECT_EQ(a.calls, 0);
    EXPECT_EQ(b.calls, 1);

    // Stopping keeps the session unless asked to change it; no completion either way.
    Ended c;
    play(chatbuffer("a.amr"), c);
    device().stopPlayingWithChangeCategory(false);
    EXPECT_FALSE(device().isPlaying());
    EXPECT_EQ(session().category(), media::AudioSessionCategoryPlayback);
    EXPECT_TRUE(session().isActive());
    play(chatbuffer("a.amr"), c);
    // stopPlaying with no argument returns the session to Ambient and makes it inactive.
    device().stopPlaying();
    expectAmbientAndInactive();
    advance(2);
    EXPECT_EQ(c.calls, 0);
}

TEST_F(VoicePipelineTest, TheSessionChangesOnlyWhatDiffers) {
    using Kind = media::AudioSession::Change::Kind;
    struct Step {
        AudioSessionMode mode;
        bool active;
        std::vector<Kind> changes;
    };
    // Each step lists only the changes the session should log. A repeated Playback logs nothing, a
    // switch to Record logs only the category, and deactivating logs only Active. Mode 7 changes
    // the category, and the Ambient step after it needs no change.
    const Step steps[] = {
        {AudioSessionMode::Playback, true, {Kind::Category, Kind::Active}},
        {AudioSessionMode::Playback, true, {}},
        {AudioSessionMode::Record, true, {Kind::Category}},
        {AudioSessionMode::Record, false, {Kind::Active}},
        {static_cast<AudioSessionMode>(7), false, {Kind::Category}},
        {AudioSessionMode::Ambient, false, {}},
    };
    for (const auto& s : steps) {
        // before marks where this step's entries start in the session's change log.
        const auto before = session().changes().size();
        EXPECT_FALSE(device().setupAudioSessionCategory(s.mode, s.active));
        const auto all = session().changes();
        std::vector<Kind> made;
        for (auto i = before; i < all.size(); ++i) made.push_back(all[i].kind);
        EXPECT_EQ(made, s.changes) << "mode " << static_cast<long>(s.mode) << " active " << s.active;
    }
    EXPECT_EQ(device().currCategory, media::AudioSessionCategoryAmbient);
    const auto all = session().changes();
    // all[1] is the second logged change; when the log starts empty, that is the Active change
    // from the first step.
    EXPECT_EQ(all[1].options, media::AudioSessionSetActiveOptionNotifyOthersOnDeactivation);

    // With activation failing, setup returns -1 and currCategory keeps its last value.
    session().injectActivationFailure(fnd::Error(media::OSStatusErrorDomain, 560030580));
    auto failed = device().setupAudioSessionCategory(AudioSessionMode::Playback, true);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code, -1);
    EXPECT_EQ(failed->domain, "无法播放");
    EXPECT_EQ(device().currCategory, media::AudioSessionCategoryAmbient) << "left as it was";
}

TEST_F(VoicePipelineTest, TheMeterFollowsThePeakOfWhatIsHeard) {
    EXPECT_EQ(device().pkPeekRecorderVoiceMeter(), 0) << "nothing records";
    // Starts silent so the meter's first reading reflects only the first case.
    amplitude = 0;
    ASSERT_FALSE(start("meter.amr"));
    struct Case {
        double amplitude;
        double level;
    };
    // Levels are peaks relative to full scale, so 16384 out of 32767 gives about 0.5. Each case
    // allows 0.1 s for the meter to follow.
    for (auto c : {Case{16384, 0.5}, Case{32767, 1.0}, Case{0, 0.0}}) {
        amplitude = c.amplitude;
        advance(0.1);
        EXPECT_NEAR(device().pkPeekRecorderVoiceMeter(), c.level, 1e-3) << "amplitude " << c.amplitude;
    }
}

TEST(VoiceUtilities, ReleasedUtilitiesStopWhatTheyHold) {
    // Uses the platform environment directly instead of the fixture, and moves time with
    // env.advance.
    dravo::test::PlatformEnvironment env;
    ASSERT_TRUE(fnd::files::createDirectory(fnd::paths::join(fnd::paths::library(), "x")));
    const std::string path = fnd::paths::join(fnd::paths::library(), "x/held.amr");
    std::optional<fnd::Error> started{fnd::Error("unanswered", 1)};
    // Driven through the utility rather than the device manager; the recording's WAV is written
    // beside the given path as held.wav.
    PKAudioRecorderUtil::asyncStartRecordingWithPreparePath(path, [&](const std::optional<fnd::Error>& e) { started = e; });
    ASSERT_FALSE(started);
    const std::string wav = fnd::paths::join(fnd::paths::library(), "x/held.wav");
    env.advance(1);
    ASSERT_TRUE(fnd::files::exists(wav));

    voice::writeBytes(fnd::paths::join(fnd::paths::library(), "x/tone.wav"), voice::wavBytes(voice::sine(8000)));
    int ended = 0;
    PKAudioPlayerUtil::asyncPlayingWithPath(fnd::paths::join(fnd::paths::library(), "x/tone.wav"),
                                            [&](const std::optional<fnd::Error>&) { ++ended; });
    // Resetting every singleton releases both utilities while a recording and a play are still
    // running.
    fnd::Singletons::resetAll();
    // Advancing past the 1 s tone shows that its completion never fires after the reset.
    env.advance(2);
    EXPECT_FALSE(fnd::files::exists(wav)) << "the recording is deleted with its utility";
    EXPECT_EQ(ended, 0) << "the player stops with its utility";
}

}  // namespace
