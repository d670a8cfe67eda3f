#pragma once
// One body of an IM message: text, image, video, location, voice, file or
// command. Fields the library changes after creation (paths, states) are
// guarded, so a body can be read on a serial queue while a transfer updates it
// on the main queue.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Data.h"
#include "foundation/Value.h"

namespace im {

enum class ImMessageBodyType : long { Text = 1, Image = 2, Video = 3, Location = 4, Voice = 5, File = 6, Command = 7 };

// Attachment and thumbnail transfer states.
enum class ImAttachmentState : long { Downloading = 0, Succeeded = 1, Failed = 2, NotStarted = 3 };

struct ImSize {
    double width = 0;
    double height = 0;
    bool operator==(const ImSize&) const = default;
};

class ImMessageBody {
public:
    // Every field of a body; which ones matter depends on the kind.
    struct Fields {
        ImMessageBodyType type = ImMessageBodyType::Text;
        std::string text;                 // text
        double latitude = 0, longitude = 0;
        std::string address;              // location
        std::string displayName;
        std::string localPath;
        std::string remotePath;
        std::string secret;
        ImSize size;
        std::string thumbnailLocalPath;
        std::string thumbnailRemotePath;
        std::string thumbnailSecret;
        ImSize thumbnailSize;
        long duration = 0;                // whole seconds
        long long fileLength = 0;
        ImAttachmentState attachmentState = ImAttachmentState::Succeeded;
        ImAttachmentState thumbnailState = ImAttachmentState::Succeeded;
        std::string action;               // command
        fnd::Array params;
        double compressionQuality = 0.6;  // image sent from a picture
    };

    // Peers write sizes and durations: what no picture or recording can be is
    // kept as unknown (size) or clamped (duration), so every reader gets values
    // it can lay out and print.
    explicit ImMessageBody(Fields f) : f_(std::move(f)) { keepSane(f_); }

    // The longest a voice or video message is taken to last, in seconds.
    static constexpr long kMaxVoiceDuration = 60 * 60;
    static constexpr long kMaxVideoDuration = 24 * 60 * 60;
    // The longest side a picture is taken to have; beyond it the size is unknown.
    static constexpr double kMaxPictureSide = 100000;

    static std::shared_ptr<ImMessageBody> text(std::string text);
    static std::shared_ptr<ImMessageBody> location(double latitude, double longitude, std::string address);
    // An image from an encoded picture (JPEG or PNG bytes) of the given pixel size;
    // the bytes are kept in a file of the app's Library folder. `quality` is the
    // compression quality the picture was encoded with (0 to 1).
    static std::shared_ptr<ImMessageBody> image(const fnd::Data& picture, ImSize size, std::string displayName,
                                                double quality = 0.6);
    // An image, voice, video or file body for an existing local file.
    static std::shared_ptr<ImMessageBody> imageFile(std::string localPath, ImSize size, std::string displayName);
    static std::shared_ptr<ImMessageBody> voice(std::string localPath, std::string displayName, long duration);
    static std::shared_ptr<ImMessageBody> video(std::string localPath, std::string displayName, long duration = 0,
                                                ImSize size = {});
    static std::shared_ptr<ImMessageBody> file(std::string localPath, std::string displayName);
    static std::shared_ptr<ImMessageBody> command(std::string action, fnd::Array params = {});

    Fields fields() const;
    void update(const std::function<void(Fields&)>& change);

    ImMessageBodyType messageBodyType() const { return fields().type; }
    std::string text() const { return fields().text; }
    double latitude() const { return fields().latitude; }
    double longitude() const { return fields().longitude; }
    std::string address() const { return fields().address; }
    std::string displayName() const { return fields().displayName; }
    std::string localPath() const { return fields().localPath; }
    std::string remotePath() const { return fields().remotePath; }
    std::string secret() const { return fields().secret; }
    ImSize size() const { return fields().size; }
    std::string thumbnailLocalPath() const { return fields().thumbnailLocalPath; }
    std::string thumbnailRemotePath() const { return fields().thumbnailRemotePath; }
    std::string thumbnailSecret() const { return fields().thumbnailSecret; }
    ImSize thumbnailSize() const { return fields().thumbnailSize; }
    long duration() const { return fields().duration; }
    long long fileLength() const { return fields().fileLength; }
    ImAttachmentState attachmentDownloadStatus() const { return fields().attachmentState; }
    ImAttachmentState thumbnailDownloadStatus() const { return fields().thumbnailState; }
    std::string action() const { return fields().action; }
    fnd::Array params() const { return fields().params; }

    void setLocalPath(std::string p) { update([&](Fields& f) { f.localPath = std::move(p); }); }
    void setDuration(long d) { update([&](Fields& f) { f.duration = d; }); }

    // The image scaled down to fit within 120 x 90, never enlarged.
    static ImSize thumbnailSizeFor(ImSize image);
    // The size itself when both sides are finite, positive and at most
    // kMaxPictureSide; else the unknown size {0, 0}.
    static ImSize knownSize(ImSize size);

private:
    static void keepSane(Fields& f);

    mutable std::mutex lock_;
    Fields f_;
};

}  // namespace im
