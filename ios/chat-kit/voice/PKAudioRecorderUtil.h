#pragma once
// The voice recorder: records 8 kHz mono 16-bit PCM into a WAV file, with
// level metering. One shared instance; it counts as recording exactly while
// it holds a recorder.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Date.h"
#include "foundation/Error.h"
#include "foundation/Object.h"
#include "foundation/Value.h"
#include "media/AudioRecorder.h"

namespace dravo {

class PKAudioRecorderUtil : public fnd::Object, public media::AudioRecorderDelegate {
public:
    using StartCompletion = std::function<void(const std::optional<fnd::Error>&)>;
    // The recorded WAV file's path, or nothing when the recording did not end well.
    using StopCompletion = std::function<void(const std::optional<std::string>& recordPath)>;

    static PKAudioRecorderUtil& sharedInstance();
    ~PKAudioRecorderUtil() override;
    std::string className() const override { return "PKAudioRecorderUtil"; }

    // --- The class methods, on the shared instance.
    static bool isRecording();
    // Records to `path` with its extension replaced by "wav".
    static void asyncStartRecordingWithPreparePath(const std::string& path, StartCompletion completion);
    static void asyncStopRecordingWithCompletion(StopCompletion completion);
    static void cancelCurrentRecording();
    static std::shared_ptr<media::AudioRecorder> recorder();
    // A recording that broke off (an encoding error) and whose end no stop has
    // heard yet: the next stop reports it as failed.
    static bool hasFailedRecording();

    const fnd::Dictionary& recordSetting();
    std::optional<fnd::Date> startDate() const { return startDate_; }

    void audioRecorderDidFinishRecording(media::AudioRecorder& recorder, bool successfully) override;
    void audioRecorderEncodeErrorDidOccur(media::AudioRecorder& recorder, const fnd::Error& error) override;

private:
    void start(const std::string& path, StartCompletion completion);
    void stop(StopCompletion completion);
    void cancel();

    std::shared_ptr<media::AudioRecorder> recorder_;
    std::optional<fnd::Dictionary> recordSetting_;
    StopCompletion recordFinish_;
    std::optional<fnd::Date> startDate_;
    bool failedRecording_ = false;
};

}  // namespace dravo
