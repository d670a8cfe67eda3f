// ImChatManager: attachment downloads, and which addresses are the file store's.
#include "im/ImChatManager.h"

#include <atomic>
#include <cstdio>

#include "foundation/Paths.h"
#include "foundation/URL.h"
#include "im/ImChatManagerSupport.h"
#include "im/ImStore.h"

namespace im {

using namespace chat_support;

namespace {

struct Origin {
    std::string scheme, host;
    int port = 0;
    bool operator==(const Origin&) const = default;
};

std::optional<Origin> originOf(const std::string& url) {
    auto u = fnd::URL::URLWithString(url);
    if (!u) return std::nullopt;
    Origin o{lowercased(u->scheme()), lowercased(u->host()), 0};
    if (o.scheme.empty() || o.host.empty()) return std::nullopt;
    o.port = u->port() ? *u->port() : (o.scheme == "https" ? 443 : o.scheme == "http" ? 80 : 0);
    return o;
}

// Where a downloaded attachment is kept: a name of our own, never one a peer chose.
std::string newDownloadPath(const std::string& displayName) {
    static std::atomic<unsigned long long> counter{0};
    std::string dir = fnd::paths::join(fnd::paths::library(), "ImAttachments");
    fnd::files::createDirectory(dir);
    std::string ext = lowercased(fnd::paths::pathExtension(displayName));
    bool extOk = !ext.empty() && ext.size() <= 8 &&
                 std::all_of(ext.begin(), ext.end(), [](unsigned char c) { return std::isalnum(c); });
    char name[96];
    std::snprintf(name, sizeof name, "in-%llx-%llu", static_cast<unsigned long long>(nowMs()), counter.fetch_add(1));
    return fnd::paths::join(dir, std::string(name) + (extOk ? "." + ext : ""));
}

}  // namespace

// ---- attachments

void ImChatManager::autoDownload(const std::shared_ptr<ImMessage>& message) {
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        if (batchDepth_ > 0) {  // a message the store may yet lose is not fetched
            afterCommit_.push_back([this, message] { autoDownload(message); });
            return;
        }
        if (!options_.attachmentTransport) return;
    }
    if (message->bodies().empty() || !message->bodies().front()) return;
    auto type = message->bodies().front()->messageBodyType();
    if (type == ImMessageBodyType::Image || type == ImMessageBodyType::Video) fetch(message, true, {}, {}, nullptr, true);
    else if (type == ImMessageBodyType::Voice) fetch(message, false, {}, {}, nullptr, true);
}

bool ImChatManager::isFileStoreAttachment(const std::string& url) const {
    std::string folderURL;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        folderURL = attachmentFolder(options_.fileStoreBaseURL, appKey_);
    }
    auto target = fnd::URL::URLWithString(url);
    auto folder = fnd::URL::URLWithString(folderURL);
    if (!target || !folder || originOf(url) != originOf(folderURL) || !originOf(url)) return false;
    if (!target->query().empty() || !target->fragment().empty()) return false;
    // One file right inside the folder, by a name of plain characters: no way
    // up or aside to another path on the store's origin.
    const std::string path = target->path(), prefix = folder->path() + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string file = path.substr(prefix.size());
    const bool plain = std::all_of(file.begin(), file.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '.';
    });
    return plain && !file.empty() && file != "." && file != "..";
}

void ImChatManager::fetchMessage(const std::shared_ptr<ImMessage>& message, std::weak_ptr<ImProgressDelegate> progress,
                                 FetchCompletion completion, fnd::Queue* queue) {
    fetch(message, false, std::move(progress), std::move(completion), queue);
}

void ImChatManager::fetchMessageThumbnail(const std::shared_ptr<ImMessage>& message,
                                          std::weak_ptr<ImProgressDelegate> progress, FetchCompletion completion,
                                          fnd::Queue* queue) {
    fetch(message, true, std::move(progress), std::move(completion), queue);
}

void ImChatManager::fetch(const std::shared_ptr<ImMessage>& message, bool thumbnail,
                          std::weak_ptr<ImProgressDelegate> progress, FetchCompletion completion, fnd::Queue* queue,
                          bool automatic) {
    auto finish = [completion, queue](const std::shared_ptr<ImMessage>& m, const std::optional<ImError>& e) {
        if (!completion) return;
        (queue ? *queue : fnd::dispatch::mainQueue()).async([completion, m, e] { completion(m, e); });
    };
    if (!message) return;
    std::shared_ptr<ImMessageBody> body;
    for (const auto& b : message->bodies())
        if (b && isAttachmentKind(b->messageBodyType())) {
            body = b;
            break;
        }
    std::lock_guard<std::recursive_mutex> g(m_);
    auto transport = options_.attachmentTransport;
    if (!body || !transport || session_ == Session::LoggedOut) {
        finish(message, ImError(ImErrorCode::FileDownloadFailed, "nothing to download"));
        return;
    }
    auto f = body->fields();
    bool hasThumb = f.type == ImMessageBodyType::Image || f.type == ImMessageBodyType::Video;
    thumbnail = thumbnail && hasThumb;
    std::string url = thumbnail ? f.thumbnailRemotePath : f.remotePath;
    std::string secret = thumbnail ? f.thumbnailSecret : f.secret;
    if (url.empty()) {
        finish(message, ImError(ImErrorCode::FileDownloadFailed, "the attachment has no address"));
        return;
    }
    const bool ofTheStore = isFileStoreAttachment(url);
    // A peer's message names the URL: nothing is fetched from elsewhere (another
    // host, the local network) unless the user asks for it.
    if (automatic && !ofTheStore) return;
    ImHttpRequest request;
    request.url = url;
    // Nothing the store holds is larger; the body goes to disk as it arrives.
    request.maxBodyBytes = kMaxAttachmentBytes;
    request.saveTo = newDownloadPath(body->displayName());
    // The user's token (and the file's secret) go to the file store's attachments
    // only, and nowhere a redirect from there would lead.
    if (ofTheStore) {
        request.followsRedirects = false;
        if (token_ && !token_->empty()) request.headers.emplace_back("Authorization", "Bearer " + *token_);
        if (!secret.empty()) request.headers.emplace_back("share-secret", secret);
        if (thumbnail && f.type == ImMessageBodyType::Image && f.thumbnailRemotePath == f.remotePath)
            request.headers.emplace_back("thumbnail", "true");
    }
    body->update([&](ImMessageBody::Fields& x) {
        (thumbnail ? x.thumbnailState : x.attachmentState) = ImAttachmentState::Downloading;
    });
    if (store_) store_->updateMessage(*message);
    bool encrypted = message->requireEncryption();
    fnd::Data key = options_.payloadKey;
    auto weak = weak_from_this();
    transport->perform(
        request,
        [progress, message, body](double fraction) {
            if (auto p = progress.lock()) p->setProgress(static_cast<float>(fraction), message, body);
        },
        [weak, message, body, thumbnail, encrypted, key, finish, path = request.saveTo](
            std::optional<ImHttpResponse> response, std::optional<fnd::Error> failure) mutable {
            auto self = weak.lock();
            if (!self) {
                fnd::files::remove(path);
                return;
            }
            bool saved = !failure && response && response->status / 100 == 2;
            // A transport that hands the body back instead: the same limit.
            if (saved && !fnd::files::exists(path))
                saved = response->body.size() <= kMaxAttachmentBytes && fnd::files::write(path, response->body, 0600);
            if (saved && encrypted) {
                auto sealed = fnd::files::read(path);
                auto plain = sealed ? ImCodec::decrypt(ImCodec::base64Encode(*sealed), key) : std::nullopt;
                saved = plain && fnd::files::write(path, fnd::Data::fromString(*plain), 0600);
            }
            if (!saved) {
                fnd::files::remove(path);
                path.clear();
            }
            const auto size = saved ? fnd::files::size(path).value_or(0) : 0;
            std::optional<ImError> error;
            if (path.empty()) error = ImError(ImErrorCode::FileDownloadFailed, "the attachment download failed");
            body->update([&](ImMessageBody::Fields& x) {
                auto state = error ? ImAttachmentState::Failed : ImAttachmentState::Succeeded;
                if (thumbnail) {
                    x.thumbnailState = state;
                    if (!error) x.thumbnailLocalPath = path;
                } else {
                    x.attachmentState = state;
                    if (!error) {
                        x.localPath = path;
                        if (x.fileLength == 0) x.fileLength = static_cast<long long>(size);
                    }
                }
            });
            {
                std::lock_guard<std::recursive_mutex> g(self->m_);
                if (self->store_) self->store_->updateMessage(*message);
            }
            self->notify([message, error](ImChatDelegate& d) { d.didMessageAttachmentsStatusChanged(message, error); });
            finish(message, error);
        });
}

}  // namespace im
