#pragma once
// Movie export (AVURLAsset and AVAssetExportSession) for the movies the picker
// hands over: ISO base media files (QuickTime .mov or MPEG-4). This system has
// no video encoder, so every preset passes the media through unchanged: the
// export rewrites the container, not the samples. It writes a new file-type
// box for the chosen type ("mp42" for MPEG-4), keeps every other top-level box,
// moves the movie box before the media data when the output is optimised for
// network use, and moves the chunk offsets of every track to match. The
// result is a valid file of the new type holding the same media.
//
// The export runs on a thread of its own, never on a queue the test pumps, so
// a caller may block its thread until the completion runs (the completion runs
// on that export thread). A session waits for its export when it is destroyed.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Object.h"
#include "foundation/URL.h"

namespace media {

inline constexpr const char* AVAssetExportPresetHighestQuality = "AVAssetExportPresetHighestQuality";
inline constexpr const char* AVAssetExportPresetMediumQuality = "AVAssetExportPresetMediumQuality";
inline constexpr const char* AVAssetExportPresetLowQuality = "AVAssetExportPresetLowQuality";
inline constexpr const char* AVAssetExportPresetPassthrough = "AVAssetExportPresetPassthrough";
inline constexpr const char* AVFileTypeMPEG4 = "public.mpeg-4";
inline constexpr const char* AVFileTypeQuickTimeMovie = "com.apple.quicktime-movie";

inline constexpr const char* AVFoundationErrorDomain = "AVFoundationErrorDomain";
inline constexpr long AVErrorUnknown = -11800;
inline constexpr long AVErrorFileAlreadyExists = -11823;
inline constexpr long AVErrorFileFormatNotRecognized = -11828;
inline constexpr long AVErrorInvalidOutputURLPathExtension = -11843;

class URLAsset : public fnd::Object {
public:
    std::string className() const override { return "AVURLAsset"; }
    explicit URLAsset(fnd::URL url) : url_(std::move(url)) {}
    const fnd::URL& URL() const { return url_; }
    // True for a readable ISO base media file with a movie box.
    bool isExportable() const;

private:
    fnd::URL url_;
};

enum class AssetExportSessionStatus { Unknown = 0, Waiting = 1, Exporting = 2, Completed = 3, Failed = 4, Cancelled = 5 };

class AssetExportSession : public fnd::Object {
public:
    std::string className() const override { return "AVAssetExportSession"; }

    // Every preset for an exportable asset, none for anything else.
    static std::vector<std::string> exportPresetsCompatibleWithAsset(const URLAsset& asset);

    AssetExportSession(std::shared_ptr<URLAsset> asset, std::string presetName);
    ~AssetExportSession() override;

    const std::string& presetName() const { return preset_; }
    std::optional<fnd::URL> outputURL() const { return outputURL_; }
    void setOutputURL(fnd::URL url) { outputURL_ = std::move(url); }
    const std::string& outputFileType() const { return fileType_; }
    void setOutputFileType(std::string type) { fileType_ = std::move(type); }
    bool shouldOptimizeForNetworkUse() const { return optimize_; }
    void setShouldOptimizeForNetworkUse(bool o) { optimize_ = o; }

    // Starts the export once; the handler runs on the export thread when it ends.
    void exportAsynchronouslyWithCompletionHandler(std::function<void()> handler);
    AssetExportSessionStatus status() const;
    std::optional<fnd::Error> error() const;

private:
    void run(std::function<void()> handler);

    std::shared_ptr<URLAsset> asset_;
    std::string preset_;
    std::optional<fnd::URL> outputURL_;
    std::string fileType_;
    bool optimize_ = false;
    mutable std::mutex lock_;
    AssetExportSessionStatus status_ = AssetExportSessionStatus::Unknown;
    std::optional<fnd::Error> error_;
    std::thread worker_;
};

// The remux itself, for the session and its tests: rewrites `input` into
// `output` as described above; the error code on failure.
std::optional<fnd::Error> remuxIsoMedia(const std::string& input, const std::string& output, const std::string& majorBrand,
                                        bool movieFirst);

}  // namespace media
