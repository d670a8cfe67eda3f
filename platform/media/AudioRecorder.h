#pragma once
// The audio recorder (AVAudioRecorder) on a headless system: the microphone is
// a sample source that tests inject (silence by default), heard at the clock's
// speed. Recording writes a 16-bit linear PCM WAV file; the samples for a span
// of time are written when the recorder next looks at the clock (current
// time, meters, stop), so a recording of 3.7 s of virtual time holds
// 3.7 x rate frames.
//
// - stop() may come from any thread; the finish report reaches the delegate on
//   the main queue.
// - Metering covers the samples heard since the previous updateMeters().
// - AudioInput (below) holds the injected source and failures for every
//   recorder, as the app makes its recorders itself.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Object.h"
#include "foundation/URL.h"
#include "foundation/Value.h"

namespace media {

// Settings keys and values.
inline constexpr const char* AVSampleRateKey = "AVSampleRateKey";
inline constexpr const char* AVFormatIDKey = "AVFormatIDKey";
inline constexpr const char* AVLinearPCMBitDepthKey = "AVLinearPCMBitDepthKey";
inline constexpr const char* AVNumberOfChannelsKey = "AVNumberOfChannelsKey";
inline constexpr long AudioFormatLinearPCM = 0x6C70636D;  // 'lpcm'

inline constexpr const char* OSStatusErrorDomain = "NSOSStatusErrorDomain";

class AudioRecorder;

class AudioRecorderDelegate {
public:
    virtual ~AudioRecorderDelegate() = default;
    virtual void audioRecorderDidFinishRecording(AudioRecorder&, bool successfully) { (void)successfully; }
    virtual void audioRecorderEncodeErrorDidOccur(AudioRecorder&, const fnd::Error&) {}
};

class AudioRecorder : public fnd::Object {
public:
    std::string className() const override { return "AVAudioRecorder"; }

    // Nothing (and the error) for a URL that is not a file URL, settings other
    // than linear PCM of 16 bits with one or two channels and a positive rate,
    // or an injected failure. Rate and channels default to 44100 and 2.
    static std::shared_ptr<AudioRecorder> create(const fnd::URL& url, const fnd::Dictionary& settings,
                                                 fnd::Error* error = nullptr);
    ~AudioRecorder() override;

    // Creates the file (replacing one there); false when it cannot be written.
    bool prepareToRecord();
    // Starts (or goes on) hearing the source; false when the file cannot be made.
    bool record();
    // Ends the recording, completes the file and reports to the delegate.
    void stop();
    bool isRecording() const;
    // Seconds recorded; 0 once stopped.
    double currentTime();
    // Deletes the file; only when not recording.
    bool deleteRecording();

    const fnd::URL& url() const { return url_; }
    const fnd::Dictionary& settings() const { return settings_; }
    double sampleRate() const { return rate_; }
    int numberOfChannels() const { return channels_; }

    void setDelegate(std::weak_ptr<AudioRecorderDelegate> d);
    bool isMeteringEnabled() const;
    void setMeteringEnabled(bool enabled);
    void updateMeters();
    // Decibels relative to full scale, -160 for silence; 0 at full scale.
    double peakPowerForChannel(unsigned long channel) const;
    double averagePowerForChannel(unsigned long channel) const;

    // Called by AudioInput: the encoder failed; the recording ends without a finish report.
    void failEncoding(const fnd::Error& error);

    AudioRecorder(const fnd::URL& url, fnd::Dictionary settings, double rate, int channels);

private:
    bool openFile();
    void catchUp();  // writes the frames heard up to now; lock held
    void closeFile();

    fnd::URL url_;
    fnd::Dictionary settings_;
    double rate_;
    int channels_;
    mutable std::mutex lock_;
    std::weak_ptr<AudioRecorderDelegate> delegate_;
    std::FILE* file_ = nullptr;
    bool recording_ = false;
    double start_ = 0;               // clock time of frame 0
    std::uint64_t framesWritten_ = 0;
    bool metering_ = false;
    int meterPeak_ = 0;              // since the last updateMeters
    double meterSumSquares_ = 0;
    std::uint64_t meterFrames_ = 0;
    double peakDb_ = -160, averageDb_ = -160;
};

// The microphone of this system, shared by every recorder.
class AudioInput {
public:
    // The sample heard at `seconds` after the recording began, for one channel.
    using SampleSource = std::function<std::int16_t(double seconds)>;

    static AudioInput& shared();

    void setSampleSource(SampleSource source);
    SampleSource sampleSource() const;
    // Recorders made while a failure is set are refused with it.
    void injectRecorderFailure(std::optional<fnd::Error> error);
    std::optional<fnd::Error> recorderFailure() const;
    // Every recorder now recording hits an encoding error.
    void injectEncodeError(const fnd::Error& error);

    void add(const std::shared_ptr<AudioRecorder>& recorder);

private:
    mutable std::mutex lock_;
    SampleSource source_;
    std::optional<fnd::Error> failure_;
    std::vector<std::weak_ptr<AudioRecorder>> recorders_;
};

}  // namespace media
