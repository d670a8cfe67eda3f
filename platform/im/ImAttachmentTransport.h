#pragma once
// HTTP transfers of attachments to and from the service's file store. The
// net-based implementation fills it in the app; tests use the sandbox store.
// Completions and progress come on the main queue.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Data.h"
#include "foundation/Error.h"

namespace im {

// The largest file the service's file store accepts on upload. Nothing the
// service holds is larger, so a download past it is stopped: a peer's URL must
// not fill the device's memory or disk.
inline constexpr std::uint64_t kMaxAttachmentBytes = 10ull * 1024 * 1024;

struct ImHttpRequest {
    std::string method = "GET";  // "GET", or "POST" for an upload
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // An upload: the file's bytes and name, sent as the form part "file".
    fnd::Data body;
    std::string fileName;
    // A download: the most bytes its answer's body may bring (a longer answer
    // fails as soon as it is announced or reached; 0: no limit), and the file
    // the body is written to as it arrives (empty: the body comes back in
    // memory). A transport that cannot write to the file leaves it absent and
    // hands the body back.
    std::uint64_t maxBodyBytes = 0;
    std::string saveTo;
    // Whether a download follows a redirect. Off for one whose headers carry
    // credentials, which a redirect would take to whatever host it names; the
    // redirect's answer then fails the download.
    bool followsRedirects = true;
};

struct ImHttpResponse {
    long status = 0;
    fnd::Data body;
};

class ImAttachmentTransport {
public:
    virtual ~ImAttachmentTransport() = default;
    using Progress = std::function<void(double fraction)>;
    using Completion = std::function<void(std::optional<ImHttpResponse>, std::optional<fnd::Error>)>;
    virtual void perform(const ImHttpRequest& request, Progress progress, Completion completion) = 0;
};

}  // namespace im
