// ImChatManager: attachment downloads, and which addresses are the file store's.
#include "im/ImChatManager.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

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

// A download arrives under a name of its own beside where it goes, and takes
// its place only once complete: what a process that ended mid-way left is
// told apart from a file a message points to.
constexpr const char* kUnfinishedSuffix = ".part";

// The unfinished downloads of this process, by file, with the manager that
// waits for each: one whose manager is gone is no longer waited for.
std::mutex unfinishedLock;
std::map<std::string, std::weak_ptr<const ImChatManager>>& unfinishedDownloads() {
    static std::map<std::string, std::weak_ptr<const ImChatManager>> files;
    return files;
}

void beginUnfinished(const std::string& path, std::weak_ptr<const ImChatManager> owner) {
    std::lock_guard<std::mutex> g(unfinishedLock);
    unfinishedDownloads()[path] = std::move(owner);
}

void endUnfinished(const std::string& path) {
    std::lock_guard<std::mutex> g(unfinishedLock);
    unfinishedDownloads().erase(path);
    fnd::files::remove(path);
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

void ImChatManager::removeUnfinishedDownloads() {
    const std::string dir = fnd::paths::join(fnd::paths::library(), "ImAttachments");
    std::lock_guard<std::mutex> g(unfinishedLock);
    auto& running = unfinishedDownloads();
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::string path = it->path().string();
        if (!path.ends_with(kUnfinishedSuffix)) continue;
        auto found = running.find(path);
        if (found != running.end() && !found->second.expired()) continue;
        if (found != running.end()) running.erase(found);
        fnd::files::remove(path);
    }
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
    const std::string finalPath = newDownloadPath(body->displayName());
    request.saveTo = finalPath + kUnfinishedSuffix;
    // The user's token (and the file's secret) go to the file store's attachments
    // only, and nowhere a redirect from there would lead.
    if (ofTheStore) {
        request.followsRedirects = false;
        if (token_ && !token_->empty()) request.headers.emplace_back("Authorization", "Bearer " + *token_);
        if (!secret.empty()) request.headers.emplace_back("share-secret", secret);
        if (thumbnail && f.type == ImMessageBodyType::Image && f.thumbnailRemotePath == f.remotePath)
            request.headers.emplace_back("thumbnail", "true");
    }
    auto setState = [body, thumbnail](ImAttachmentState state) {
        body->update([&](ImMessageBody::Fields& x) { (thumbnail ? x.thumbnailState : x.attachmentState) = state; });
    };
    // The row says "downloading" only while this download runs: a store that
    // cannot say so could not keep its result either.
    const std::string chatter = message->conversationChatter(), id = message->messageId();
    const auto key = std::make_pair(chatter, id);
    setState(ImAttachmentState::Downloading);
    downloads_.insert(key);
    if (store_ && store_->hasMessage(chatter, id) && !store_->updateMessage(*message)) {
        downloads_.erase(downloads_.find(key));
        setState(ImAttachmentState::Failed);
        std::optional<ImError> error = ImError(ImErrorCode::FileDownloadFailed, "the download cannot be stored");
        notify([message, error](ImChatDelegate& d) { d.didMessageAttachmentsStatusChanged(message, error); });
        finish(message, error);
        return;
    }
    beginUnfinished(request.saveTo, weak_from_this());
    bool encrypted = message->requireEncryption();
    fnd::Data payloadKey = options_.payloadKey;
    auto weak = weak_from_this();
    transport->perform(
        request,
        [progress, message, body](double fraction) {
            if (auto p = progress.lock()) p->setProgress(static_cast<float>(fraction), message, body);
        },
        [weak, message, body, thumbnail, encrypted, payloadKey, finish, key, setState, path = finalPath,
         unfinished = request.saveTo](std::optional<ImHttpResponse> response,
                                      std::optional<fnd::Error> failure) mutable {
            auto self = weak.lock();
            if (!self) {
                endUnfinished(unfinished);
                return;
            }
            bool saved = !failure && response && response->status / 100 == 2;
            // A transport that hands the body back instead: the same limit.
            if (saved && !fnd::files::exists(unfinished))
                saved = response->body.size() <= kMaxAttachmentBytes &&
                        fnd::files::write(unfinished, response->body, 0600);
            if (saved && encrypted) {
                auto sealed = fnd::files::read(unfinished);
                auto plain = sealed ? ImCodec::decrypt(ImCodec::base64Encode(*sealed), payloadKey) : std::nullopt;
                saved = plain && fnd::files::write(unfinished, fnd::Data::fromString(*plain), 0600);
            }
            std::error_code ec;
            if (saved) std::filesystem::rename(unfinished, path, ec);
            saved = saved && !ec;
            endUnfinished(unfinished);
            const auto size = saved ? fnd::files::size(path).value_or(0) : 0;
            std::optional<ImError> error;
            if (!saved) error = ImError(ImErrorCode::FileDownloadFailed, "the attachment download failed");
            const auto before = body->fields();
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
                auto& store = self->store_;
                const bool stored = !store || !store->hasMessage(key.first, key.second) || store->updateMessage(*message);
                if (!stored && !error) {
                    // A file no row points to would stay on the disk for good,
                    // and the message would never be fetched again.
                    fnd::files::remove(path);
                    error = ImError(ImErrorCode::FileDownloadFailed, "the download cannot be stored");
                    body->update([&](ImMessageBody::Fields& x) {
                        if (thumbnail) {
                            x.thumbnailLocalPath = before.thumbnailLocalPath;
                        } else {
                            x.localPath = before.localPath;
                            x.fileLength = before.fileLength;
                        }
                    });
                    setState(ImAttachmentState::Failed);
                }
                if (auto running = self->downloads_.find(key); running != self->downloads_.end())
                    self->downloads_.erase(running);
            }
            self->notify([message, error](ImChatDelegate& d) { d.didMessageAttachmentsStatusChanged(message, error); });
            finish(message, error);
        });
}

}  // namespace im
