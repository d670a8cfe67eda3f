#pragma once
// The IM service's file store on loopback, reached through the client's
// attachment transport: uploads under <base>/<org>/<app>/chatfiles with the
// signed-in user's bearer token, up to im::kMaxAttachmentBytes (larger ones are
// refused with 413), downloads with the token and the file's
// share secret, thumbnails made by the store on request. Other origins stand
// for hosts outside the service: tests put files there and see what the client
// sent them.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "im/ImAttachmentTransport.h"

namespace sandbox {

class ImLoopbackService;

class ImLoopbackFileStore : public im::ImAttachmentTransport,
                            public std::enable_shared_from_this<ImLoopbackFileStore> {
public:
    // `service` answers for the session tokens it issued; without one (the
    // IM service is an XMPP server elsewhere) only accepted tokens count.
    ImLoopbackFileStore(std::shared_ptr<ImLoopbackService> service, std::string baseURL, std::string appKey);

    const std::string& baseURL() const { return base_; }

    // A session token another front of the service (the XMPP server) issued
    // to `user`: its bearer may upload and download from now on.
    void acceptToken(const std::string& token, const std::string& user) { acceptedTokens_[token] = user; }

    void perform(const im::ImHttpRequest& request, Progress progress, Completion completion) override;

    // The thumbnail the store makes of a picture: here a recognisable marker
    // before the bytes.
    static fnd::Data thumbnailOf(const fnd::Data& picture);

    // A file a member's own client put in the store (the service's demo
    // members, who have no client in this process): where it lies, and the
    // share secret a download needs.
    struct Kept {
        std::string url;
        std::string secret;
    };
    Kept keep(fnd::Data bytes, std::string fileName);

    // A file on a host outside the service.
    void putForeign(const std::string& url, fnd::Data bytes) { foreign_[url] = std::move(bytes); }
    // Answers the next upload with this HTTP status.
    void failNextUpload(long status) { failNext_ = status; }

    struct StoredFile {
        fnd::Data bytes;
        std::string secret;
        std::string fileName;
    };
    const std::map<std::string, StoredFile>& files() const { return files_; }
    const std::vector<im::ImHttpRequest>& requests() const { return requests_; }

private:
    im::ImHttpResponse answer(const im::ImHttpRequest& request);
    // Files the upload under a new id; its id and secret.
    std::pair<std::string, std::string> file(fnd::Data bytes, std::string fileName);
    std::shared_ptr<ImLoopbackService> service_;
    std::string base_;
    std::string folder_;
    std::map<std::string, StoredFile> files_;
    std::map<std::string, fnd::Data> foreign_;
    std::vector<im::ImHttpRequest> requests_;
    std::map<std::string, std::string> acceptedTokens_;  // token -> user
    long failNext_ = 0;
};

}  // namespace sandbox
