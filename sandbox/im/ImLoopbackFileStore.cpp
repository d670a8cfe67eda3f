/*
 * Stands in for the chat service's file store inside the process. perform records each request,
 * answer decides its status and body, and perform then applies the client's own rules (body-size
 * limit, saving to a file) and completes on the main queue. Uploads and keep both go through
 * file(), which picks a fresh UUID and share secret and stores the bytes in files_. Requests under
 * base_ need a bearer token, either one the service issued or one passed to acceptToken. URLs
 * outside base_ are answered from foreign_ without authorization.
 */
#include "sandbox/im/ImLoopbackFileStore.h"

#include <algorithm>

#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "foundation/Value.h"
#include "sandbox/im/ImLoopbackService.h"
#include "sandbox/im/ImRandom.h"

namespace sandbox {

namespace {
// Returns the first header with exactly this name (the match is case-sensitive), or an empty
// string, so a missing header and an empty one look the same.
std::string header(const im::ImHttpRequest& r, const std::string& name) {
    for (const auto& [k, v] : r.headers)
        if (k == name) return v;
    return {};
}
}  // namespace

ImLoopbackFileStore::ImLoopbackFileStore(std::shared_ptr<ImLoopbackService> service, std::string baseURL,
                                         std::string appKey)
    : service_(std::move(service)), base_(std::move(baseURL)) {
    // Each '#' in the app key becomes '/', so a key "org#app" gives the folder
    // <base>/org/app/chatfiles.
    std::replace(appKey.begin(), appKey.end(), '#', '/');
    folder_ = base_ + "/" + appKey + "/chatfiles";
}

// A test can compare a download asked for as a thumbnail with thumbnailOf(original).
fnd::Data ImLoopbackFileStore::thumbnailOf(const fnd::Data& picture) {
    fnd::Data out = fnd::Data::fromString("thumbnail:");
    out.bytes.insert(out.bytes.end(), picture.bytes.begin(), picture.bytes.end());
    return out;
}

std::pair<std::string, std::string> ImLoopbackFileStore::file(fnd::Data bytes, std::string fileName) {
    // Drawn at random, not counted: the messages of an earlier run, kept by
    // the service and the clients, hold the addresses that run gave out, and
    // a new file under one of them would stand in for the old one. A version 4
    // UUID of 122 random bits, and a secret of 128.
    std::string uuid;
    do {
        std::string hex = randomHex(16);
        // The 32 hex digits are shaped as a version 4 UUID: the digit at index 12 becomes '4', and
        // the digit at 16 becomes one of 8, 9, a or b, chosen by its character code mod 4.
        hex[12] = '4';
        hex[16] = "89ab"[hex[16] % 4];
        // The id is laid out as 8-4-4-4-12 digits.
        uuid = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
               hex.substr(20);
    } while (files_.count(uuid));
    // The secret starts with "s" and is never empty, so every stored file needs the share-secret
    // header to be downloaded.
    const std::string secret = "s" + randomHex(16);
    files_[uuid] = {std::move(bytes), secret, std::move(fileName)};
    return {uuid, secret};
}

ImLoopbackFileStore::Kept ImLoopbackFileStore::keep(fnd::Data bytes, std::string fileName) {
    auto [uuid, secret] = file(std::move(bytes), std::move(fileName));
    // The returned URL is the full download address, folder_/uuid, which answer splits again to
    // find the file.
    return {folder_ + "/" + uuid, secret};
}

// Checks run in a fixed order: foreign URLs, then authorization (401), then uploads (404 outside
// the folder, 413 when too large, an injected failure, or storage), then downloads (404 for an
// unknown id, 401 for a wrong secret, otherwise the bytes or their thumbnail).
im::ImHttpResponse ImLoopbackFileStore::answer(const im::ImHttpRequest& r) {
    // Only URLs that begin with base_ followed by "/" belong to the store; base_ itself or
    // "baseX/..." are treated as foreign, and only GET reaches them.
    if (r.url.compare(0, base_.size() + 1, base_ + "/") != 0) {
        auto it = foreign_.find(r.url);
        if (it == foreign_.end() || r.method != "GET") return {404, {}};
        return {200, it->second};
    }
    std::string auth = header(r, "Authorization");
    const std::string bearer = "Bearer ";
    // The token is read only after an exact "Bearer " prefix; any other scheme leaves it empty,
    // which gives 401.
    const std::string token = auth.compare(0, bearer.size(), bearer) == 0 ? auth.substr(bearer.size()) : std::string();
    const bool authorised =
        !token.empty() && (acceptedTokens_.count(token) > 0 || (service_ && service_->tokenOwner(token)));
    if (!authorised) return {401, {}};
    if (r.method == "POST") {
        if (r.url != folder_) return {404, {}};
        if (r.body.size() > im::kMaxAttachmentBytes) return {413, {}};
        // The injected status is used up only by an upload that passed authorization, path and
        // size, so a 401 or 413 leaves it set for the next one.
        if (failNext_) {
            long status = failNext_;
            failNext_ = 0;
            return {status, {}};
        }
        auto [uuid, secret] = file(r.body, r.fileName);
        fnd::Dictionary entity{{"uuid", fnd::Value(uuid)}, {"share-secret", fnd::Value(secret)}};
        // The upload answer has the form {"uri": folder, "entities": [{"uuid": ...,
        // "share-secret": ...}]}; a client joins uri and uuid to address the file.
        fnd::Dictionary body{{"uri", fnd::Value(folder_)}, {"entities", fnd::Value(fnd::Array{fnd::Value(entity)})}};
        return {200, fnd::Data::fromString(fnd::Value(body).toJSON())};
    }
    if (r.url.compare(0, folder_.size() + 1, folder_ + "/") != 0) return {404, {}};
    // The id is everything after folder_/, so a nested path such as folder_/a/b looks up "a/b" and
    // gets 404.
    auto it = files_.find(r.url.substr(folder_.size() + 1));
    if (it == files_.end()) return {404, {}};
    if (!it->second.secret.empty() && header(r, "share-secret") != it->second.secret) return {401, {}};
    // The thumbnail is made when it is asked for; nothing else is stored.
    if (header(r, "thumbnail") == "true") return {200, thumbnailOf(it->second.bytes)};
    return {200, it->second.bytes};
}

void ImLoopbackFileStore::perform(const im::ImHttpRequest& request, Progress progress, Completion completion) {
    requests_.push_back(request);
    auto response = answer(request);
    std::optional<fnd::Error> error;
    // Any status outside 2xx becomes an error, but the response, with its body, still reaches the
    // completion.
    if (response.status / 100 != 2) error = fnd::Error("HTTP", response.status, "HTTP error");
    // As the HTTP client does: a body past the request's limit fails, and a
    // download asked for a file goes to it.
    if (request.maxBodyBytes > 0 && response.body.size() > request.maxBodyBytes) {
        // The size limit is checked even for an error status, and it replaces that error.
        error = fnd::Error("NSURLErrorDomain", -1103, "The resource exceeds the maximum size.");
        response.body = {};
    } else if (!error && !request.saveTo.empty()) {
        // A file is written only for a successful answer, with mode 0600. The body is then
        // cleared, so the caller reads the file, and a failed write turns into an error.
        if (!fnd::files::write(request.saveTo, response.body, 0600))
            error = fnd::Error("NSURLErrorDomain", -3003, "The file could not be written.");
        response.body = {};
    }
    // The completion is always posted to the main queue, never called from inside perform, and
    // progress is reported once, at 1.0, just before it.
    fnd::dispatch::mainQueue().async([response, error, progress, completion] {
        if (progress) progress(1.0);
        if (completion) completion(response, error);
    });
}

}  // namespace sandbox
