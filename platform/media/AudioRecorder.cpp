/*
 * Creates recorders after checking injected failures and settings, registers each with the shared
 * AudioInput, and writes a WAV file lazily. record() fixes a clock origin, and catchUp() writes
 * every frame due since then whenever currentTime, updateMeters, stop, failEncoding or the
 * destructor runs. All recorder state sits behind one mutex, which catchUp and the file helpers
 * expect held. The same frames feed running meter sums that updateMeters turns into decibels.
 * Stopping or an encoding failure closes the file with its final header, then reports on the main
 * queue.
 */
#include "media/AudioRecorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "foundation/Singletons.h"
#include "media/WavFile.h"

namespace media {

namespace {
constexpr long kUnsupportedFormat = 0x666d743f;  // 'fmt?'
constexpr long kCannotCreateFile = 0x7065726d;   // 'perm'

// Maps a linear amplitude (1.0 is full scale) to decibels in [-160, 0]: 0.5 gives about -6.02,
// zero or less gives -160, and anything above 1 clamps to 0.
double toDb(double linear) {
    if (linear <= 0) return -160;
    return std::clamp(20 * std::log10(linear), -160.0, 0.0);
}
}  // namespace

std::shared_ptr<AudioRecorder> AudioRecorder::create(const fnd::URL& url, const fnd::Dictionary& settings,
                                                     fnd::Error* error) {
    auto fail = [&](long code) -> std::shared_ptr<AudioRecorder> {
        if (error) *error = fnd::Error(OSStatusErrorDomain, code);
        return nullptr;
    };
    // An injected failure is checked before everything else, so even a valid URL and valid
    // settings are refused while one is set.
    if (auto injected = AudioInput::shared().recorderFailure()) {
        if (error) *error = *injected;
        return nullptr;
    }
    if (!url.isFileURL() || url.path().empty()) return fail(kCannotCreateFile);
    auto get = [&](const char* key) -> const fnd::Value* {
        auto it = settings.find(key);
        return it == settings.end() ? nullptr : &it->second;
    };
    // Missing keys take defaults: 44100 Hz, linear PCM, 16 bits, 2 channels.
    double rate = get(AVSampleRateKey) ? get(AVSampleRateKey)->doubleValue() : 44100.0;
    long long format = get(AVFormatIDKey) ? get(AVFormatIDKey)->integerValue() : AudioFormatLinearPCM;
    long long bits = get(AVLinearPCMBitDepthKey) ? get(AVLinearPCMBitDepthKey)->integerValue() : 16;
    long long channels = get(AVNumberOfChannelsKey) ? get(AVNumberOfChannelsKey)->integerValue() : 2;
    // The rate test is negated so that a NaN rate is refused too.
    if (format != AudioFormatLinearPCM || bits != 16 || channels < 1 || channels > 2 || !(rate >= 1 && rate <= 192000))
        return fail(kUnsupportedFormat);
    auto recorder = std::make_shared<AudioRecorder>(url, settings, rate, static_cast<int>(channels));
    AudioInput::shared().add(recorder);
    return recorder;
}

AudioRecorder::AudioRecorder(const fnd::URL& url, fnd::Dictionary settings, double rate, int channels)
    : url_(url), settings_(std::move(settings)), rate_(rate), channels_(channels) {}

AudioRecorder::~AudioRecorder() {
    std::lock_guard<std::mutex> g(lock_);
    // A recorder dropped mid-recording still writes its due frames and a final header, but sends
    // no report.
    if (recording_) catchUp();
    closeFile();
}

bool AudioRecorder::openFile() {
    if (file_) return true;
    file_ = fnd::files::openForWriting(url_.path(), "wb+");
    if (!file_) return false;
    framesWritten_ = 0;
    // The header is first written with a zero data size, and closeFile rewrites it with the real
    // one. If that first write fails, the file is closed and left null so a later call can try
    // again.
    if (!wav::writeHeader(file_, static_cast<std::uint32_t>(rate_), static_cast<std::uint16_t>(channels_), 16, 0)) {
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
    return true;
}

bool AudioRecorder::prepareToRecord() {
    std::lock_guard<std::mutex> g(lock_);
    return openFile();
}

bool AudioRecorder::record() {
    std::lock_guard<std::mutex> g(lock_);
    if (recording_) return true;
    if (!openFile()) return false;
    recording_ = true;
    // Frames already written keep their place: the clock goes on from them.
    start_ = fnd::Clock::now() - static_cast<double>(framesWritten_) / rate_;
    return true;
}

void AudioRecorder::catchUp() {
    if (!file_ || !recording_) return;
    // The clock reads seconds since 1970 in a double, a fraction of a microsecond
    // apart; a tenth of a frame of slack keeps whole spans whole.
    double elapsed = std::max(0.0, fnd::Clock::now() - start_);
    // At 44100 Hz, 0.5 s gives 22050 frames, and a reading just under 0.5 s still gives 22050
    // because 22049.9996 + 0.1 floors to 22050.
    auto due = static_cast<std::uint64_t>(std::floor(elapsed * rate_ + 0.1));
    auto source = AudioInput::shared().sampleSource();
    std::vector<unsigned char> buffer;
    while (framesWritten_ < due) {
        // Frames go out in chunks of at most 4096, so 22050 due frames make five full chunks and
        // one of 1570.
        std::uint64_t n = std::min<std::uint64_t>(due - framesWritten_, 4096);
        buffer.clear();
        for (std::uint64_t i = 0; i < n; ++i) {
            // Each frame's sample comes from that frame's own time since recording began, so the
            // result depends only on the frame index, not on when catchUp runs. With no source
            // set, every frame is silence.
            std::int16_t s = source ? source(static_cast<double>(framesWritten_ + i) / rate_) : 0;
            // Meter sums grow whether or not metering is on. A sample of -32768 has magnitude
            // 32768, which toDb later clamps to 0 dB.
            int magnitude = std::abs(static_cast<int>(s));
            meterPeak_ = std::max(meterPeak_, magnitude);
            meterSumSquares_ += static_cast<double>(s) * s;
            ++meterFrames_;
            // The single mono sample is written to every channel as little-endian 16-bit bytes.
            for (int c = 0; c < channels_; ++c) {
                buffer.push_back(static_cast<unsigned char>(s & 0xff));
                buffer.push_back(static_cast<unsigned char>((s >> 8) & 0xff));
            }
        }
        // Seeking to the end before each chunk keeps frames appended after the header and earlier
        // chunks.
        std::fseek(file_, 0, SEEK_END);
        // On a short write the loop stops without counting the chunk, so those frames are due
        // again on the next catch-up.
        if (std::fwrite(buffer.data(), 1, buffer.size(), file_) != buffer.size()) break;
        framesWritten_ += n;
    }
}

void AudioRecorder::closeFile() {
    if (!file_) return;
    // The data size is frames x channels x 2 bytes, capped before it is narrowed to the header's
    // 32-bit field.
    auto bytes = framesWritten_ * static_cast<std::uint64_t>(channels_) * 2;
    wav::writeHeader(file_, static_cast<std::uint32_t>(rate_), static_cast<std::uint16_t>(channels_), 16,
                     static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, 0xffffffd0u)));
    std::fclose(file_);
    file_ = nullptr;
}

void AudioRecorder::stop() {
    bool wasRecording;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Only a running recording gets a finish report; stopping after prepareToRecord alone just
        // closes the file.
        wasRecording = recording_;
        catchUp();
        recording_ = false;
        closeFile();
    }
    if (!wasRecording) return;
    // The report holds the recorder until it is delivered, as the platform does.
    auto self = sharedSelf<AudioRecorder>();
    fnd::dispatch::mainQueue().async([self] {
        std::shared_ptr<AudioRecorderDelegate> d;
        {
            std::lock_guard<std::mutex> g(self->lock_);
            d = self->delegate_.lock();
        }
        if (d) d->audioRecorderDidFinishRecording(*self, true);
    });
}

void AudioRecorder::failEncoding(const fnd::Error& error) {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!recording_) return;
        catchUp();
        recording_ = false;
        closeFile();
    }
    auto self = sharedSelf<AudioRecorder>();
    fnd::dispatch::mainQueue().async([self, error] {
        std::shared_ptr<AudioRecorderDelegate> d;
        {
            std::lock_guard<std::mutex> g(self->lock_);
            d = self->delegate_.lock();
        }
        if (d) d->audioRecorderEncodeErrorDidOccur(*self, error);
    });
}

bool AudioRecorder::isRecording() const {
    std::lock_guard<std::mutex> g(lock_);
    return recording_;
}

double AudioRecorder::currentTime() {
    std::lock_guard<std::mutex> g(lock_);
    // Catching up first makes the answer exact in frames: 3.7 s at 44100 Hz writes 163170 frames,
    // which reads back as 3.7.
    if (!recording_) return 0;
    catchUp();
    return static_cast<double>(framesWritten_) / rate_;
}

bool AudioRecorder::deleteRecording() {
    std::lock_guard<std::mutex> g(lock_);
    // A file left open by prepareToRecord is closed before it is removed.
    if (recording_) return false;
    closeFile();
    return fnd::files::remove(url_.path());
}

void AudioRecorder::setDelegate(std::weak_ptr<AudioRecorderDelegate> d) {
    std::lock_guard<std::mutex> g(lock_);
    delegate_ = std::move(d);
}

bool AudioRecorder::isMeteringEnabled() const {
    std::lock_guard<std::mutex> g(lock_);
    return metering_;
}

void AudioRecorder::setMeteringEnabled(bool enabled) {
    std::lock_guard<std::mutex> g(lock_);
    metering_ = enabled;
}

void AudioRecorder::updateMeters() {
    std::lock_guard<std::mutex> g(lock_);
    if (!metering_) return;
    catchUp();
    if (meterFrames_ == 0) return;  // nothing heard since the last update
    // Peak and RMS are both measured against 32767, and the sums reset after each update, so each
    // update covers only the frames since the previous one.
    peakDb_ = toDb(meterPeak_ / 32767.0);
    averageDb_ = toDb(std::sqrt(meterSumSquares_ / static_cast<double>(meterFrames_)) / 32767.0);
    meterPeak_ = 0;
    meterSumSquares_ = 0;
    meterFrames_ = 0;
}

double AudioRecorder::peakPowerForChannel(unsigned long channel) const {
    std::lock_guard<std::mutex> g(lock_);
    // Every channel carries the same samples, so each valid channel gets the same value; the
    // result is -160 when metering is off or the channel is out of range.
    return metering_ && channel < static_cast<unsigned long>(channels_) ? peakDb_ : -160;
}

double AudioRecorder::averagePowerForChannel(unsigned long channel) const {
    std::lock_guard<std::mutex> g(lock_);
    return metering_ && channel < static_cast<unsigned long>(channels_) ? averageDb_ : -160;
}

AudioInput& AudioInput::shared() {
    static fnd::Shared<AudioInput> instance;
    return instance.get();
}

void AudioInput::setSampleSource(SampleSource source) {
    std::lock_guard<std::mutex> g(lock_);
    source_ = std::move(source);
}

AudioInput::SampleSource AudioInput::sampleSource() const {
    std::lock_guard<std::mutex> g(lock_);
    return source_;
}

void AudioInput::injectRecorderFailure(std::optional<fnd::Error> error) {
    std::lock_guard<std::mutex> g(lock_);
    failure_ = std::move(error);
}

std::optional<fnd::Error> AudioInput::recorderFailure() const {
    std::lock_guard<std::mutex> g(lock_);
    return failure_;
}

void AudioInput::injectEncodeError(const fnd::Error& error) {
    // Live recorders are collected under the input's lock and failed after it is released, so
    // failEncoding takes each recorder's lock without the input's lock held.
    std::vector<std::shared_ptr<AudioRecorder>> live;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (auto& w : recorders_)
            if (auto r = w.lock()) live.push_back(r);
    }
    for (auto& r : live) r->failEncoding(error);
}

void AudioInput::add(const std::shared_ptr<AudioRecorder>& recorder) {
    std::lock_guard<std::mutex> g(lock_);
    // Expired entries are pruned on each add, so dead recorders do not pile up.
    std::erase_if(recorders_, [](const std::weak_ptr<AudioRecorder>& w) { return w.expired(); });
    recorders_.push_back(recorder);
}

}  // namespace media
