#pragma once
// HTTP transfers of attachments to and from the service's file store. The
// net-based implementation fills it in the app; tests use the sandbox store.
// Completions and progress come on the main queue.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Data.h"
#include "foundation/Error.h"

namespace im {

struct ImHttpRequest {
    std::string method = "GET";  // "GET", or "POST" for an upload
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // An upload: the file's bytes and name, sent as the form part "file".
    fnd::Data body;
    std::string fileName;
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
