#include "im/ImChatManager.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/URL.h"
#include "im/ImStore.h"

namespace im {

namespace {

std::string lowercased(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

long long nowMs() { return std::llround(fnd::Clock::now() * 1000.0); }

// A file name made from outside text: letters, digits, "-", "_" and "." stay,
// everything else (path separators included) becomes %XX.
std::string safeFileName(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || (c == '.' && !out.empty())) {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out.empty() ? "_" : out;
}

bool isAttachmentKind(ImMessageBodyType t) {
    return t == ImMessageBodyType::Image || t == ImMessageBodyType::Video || t == ImMessageBodyType::Voice ||
           t == ImMessageBodyType::File;
}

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

// The file store's attachment folder, where uploads go: <base>/<org>/<app>/chatfiles.
std::string attachmentFolder(std::string base, const std::string& appKey) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.empty()) return {};
    std::string path = appKey;
    std::replace(path.begin(), path.end(), '#', '/');
    return base + "/" + path + "/chatfiles";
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

bool isMaintenanceCommand(const std::string& action) {
    static const char* kActions[] = {"pk_retrieve_dns", "pk_upload_dns",  "pk_change_appkey", "pk_change_servers",
                                     "pk_start_debug",  "pk_stop_debug", "pk_upload_log",    "pk_print_user"};
    return std::any_of(std::begin(kActions), std::end(kActions), [&](const char* a) { return action == a; });
}

ImChatManager::ImChatManager() = default;

ImChatManager::~ImChatManager() {
    for (auto& [id, p] : pending_)
        if (p.timer) p.timer->invalidate();
    if (store_) store_->commitHeld();  // the store may outlive the session
}

void ImChatManager::setOptions(ImOptions options) {
    std::lock_guard<std::recursive_mutex> g(m_);
    options_ = std::move(options);
}

ImOptions ImChatManager::options() const {
    std::lock_guard<std::recursive_mutex> g(m_);
    return options_;
}

void ImChatManager::setAppKey(std::string appKey) {
    std::lock_guard<std::recursive_mutex> g(m_);
    appKey_ = std::move(appKey);
}

std::string ImChatManager::appKey() const {
    std::lock_guard<std::recursive_mutex> g(m_);
    return appKey_;
}

ImAddressing ImChatManager::addressing() const {
    std::lock_guard<std::recursive_mutex> g(m_);
    return {appKey_, options_.chatDomain, options_.groupDomain};
}

ImCodec::ReadContext ImChatManager::readContext() const {
    std::lock_guard<std::recursive_mutex> g(m_);
    return {addressing(), username_, options_.payloadKey};
}

// ---- delegates

void ImChatManager::addDelegate(const std::weak_ptr<ImChatDelegate>& delegate, fnd::Queue* queue) {
    auto d = delegate.lock();
    if (!d) return;
    std::lock_guard<std::recursive_mutex> g(m_);
    removeDelegate(d.get());
    delegates_.push_back({delegate, d.get(), queue});
}

void ImChatManager::removeDelegate(const ImChatDelegate* delegate) {
    std::lock_guard<std::recursive_mutex> g(m_);
    delegates_.erase(std::remove_if(delegates_.begin(), delegates_.end(),
                                    [&](const Delegate& d) { return d.key == delegate || d.delegate.expired(); }),
                     delegates_.end());
}

void ImChatManager::notify(std::function<void(ImChatDelegate&)> call) {
    std::vector<Delegate> targets;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        if (batchDepth_ > 0) {
            afterCommit_.push_back([this, call = std::move(call)]() mutable { notify(std::move(call)); });
            return;
        }
        targets = delegates_;
    }
    auto shared = std::make_shared<std::function<void(ImChatDelegate&)>>(std::move(call));
    for (const auto& d : targets) {
        fnd::Queue& q = d.queue ? *d.queue : fnd::dispatch::mainQueue();
        q.async([weak = d.delegate, shared] {
            if (auto s = weak.lock()) (*shared)(*s);
        });
    }
}

void ImChatManager::onMain(std::function<void()> task) {
    fnd::dispatch::mainQueue().async([weak = weak_from_this(), task = std::move(task)] {
        if (weak.lock()) task();
    });
}

std::shared_ptr<ImTransport> ImChatManager::signedInTransport(std::function<void()> signedOut) {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (session_ == Session::LoggedOut || !options_.transport) {
        onMain(std::move(signedOut));
        return nullptr;
    }
    return options_.transport;
}

void ImChatManager::notifyUnreadCountChanged() {
    notify([](ImChatDelegate& d) { d.didUnreadMessagesCountChanged(); });
}

// ---- session

bool ImChatManager::isLoggedIn() const {
    std::lock_guard<std::recursive_mutex> g(m_);
    return session_ != Session::LoggedOut && token_;
}

bool ImChatManager::isConnected() const {
    std::lock_guard<std::recursive_mutex> g(m_);
    return session_ == Session::Connected && options_.transport && options_.transport->isStreamUp();
}

fnd::Dictionary ImChatManager::loginInfo() const {
    std::lock_guard<std::recursive_mutex> g(m_);
    // A session that is down (its sign-in failed) is still the user's: their
    // store is open, and their messages there are theirs.
    const bool down = session_ == Session::LoggedOut && store_ && !username_.empty();
    if (!down && (session_ == Session::LoggedOut || !token_)) return {};
    return fnd::Dictionary{{"username", fnd::Value(username_)}};
}

std::string ImChatManager::storeFolder(const std::string& appKey) {
    return fnd::paths::join(fnd::paths::join(fnd::paths::library(), "ImClient"), safeFileName(appKey));
}

std::string ImChatManager::storePath(const std::string& user) const {
    std::string dir = storeFolder(appKey_);
    fnd::files::createDirectory(dir);
    return fnd::paths::join(dir, safeFileName(user) + ".sqlite");
}

std::string ImChatManager::autoLoginPath() const {
    return fnd::paths::join(fnd::paths::join(fnd::paths::library(), "ImClient"), "autologin.json");
}

void ImChatManager::loginWithUsername(const std::string& username, const std::string& password,
                                      LoginCompletion completion) {
    signIn({lowercased(trimmed(username)), password, {}}, false, std::move(completion));
}

void ImChatManager::signIn(const ImCredentials& credentials, bool automatic, LoginCompletion completion) {
    (void)automatic;
    std::shared_ptr<ImTransport> transport;
    unsigned long long generation;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        transport = options_.transport;
        std::optional<ImError> error;
        if (credentials.username.empty()) error = ImError(ImErrorCode::InvalidArgument, "no user name");
        else if (!transport) error = ImError(ImErrorCode::ServerNotReachable, "no connection to the service");
        if (error) {
            onMain([completion, error] {
                if (completion) completion({}, error);
            });
            return;
        }
        if (session_ == Session::Connected && username_ == credentials.username && token_) {
            auto info = loginInfo();
            onMain([completion, info] {
                if (completion) completion(info, std::nullopt);
            });
            return;
        }
        if (session_ != Session::LoggedOut) {
            failAllPending(ImError(ImErrorCode::NotLoggedIn));
            transport->signOut();
        }
        session_ = Session::Connecting;
        username_ = credentials.username;
        token_.reset();
        commitFiled();
        store_.reset();
        generation = ++sessionGeneration_;
        transport->setListener(std::static_pointer_cast<ImTransportListener>(shared_from_this()));
    }
    std::string user = credentials.username;
    transport->signIn(credentials, [weak = weak_from_this(), generation, user, completion](
                                       std::optional<std::string> token, std::optional<ImError> error) {
        auto self = weak.lock();
        if (!self) return;
        SignInObserver observer;
        {
            std::lock_guard<std::recursive_mutex> g(self->m_);
            if (generation != self->sessionGeneration_) return;  // a newer sign-in or a log-off came first
            if (!error) {
                auto store = ImStore::open(self->storePath(user));
                if (!store) {
                    error = ImError(ImErrorCode::DatabaseFailed, "cannot open the local store");
                } else {
                    // What an earlier run left on its way went with it: shown
                    // failed, it can be resent, instead of "delivering" for good.
                    store->failUnfinishedSends();
                    self->store_ = std::move(store);
                }
            }
            if (error) {
                self->session_ = Session::LoggedOut;
                // The user's own store stays open while the session is down:
                // what they write meanwhile is filed there and fails in sight,
                // to be resent once a sign-in succeeds, instead of vanishing.
                if (!self->store_ && !error->is(ImErrorCode::DatabaseFailed)) {
                    self->store_ = ImStore::open(self->storePath(user));
                    if (self->store_) self->store_->failUnfinishedSends();
                }
                if (!self->store_) self->username_.clear();
                self->fileAllPending();
                self->failAllPending(ImError(ImErrorCode::NotLoggedIn));
            } else {
                self->didSignIn(user, token);
                observer = self->signInObserver_;
            }
        }
        if (observer && token && !token->empty()) observer(user, *token);
        if (completion) completion(error ? fnd::Dictionary{} : fnd::Dictionary{{"username", fnd::Value(user)}}, error);
    });
}

void ImChatManager::didSignIn(const std::string& user, const std::optional<std::string>& token) {
    std::lock_guard<std::recursive_mutex> g(m_);
    username_ = user;
    token_ = token.value_or(std::string());
    session_ = Session::Connected;
    if (token_->empty()) {
        // Without a token there is nothing to sign in with by itself.
        autoLogin_ = false;
        fnd::files::remove(autoLoginPath());
    } else if (autoLogin_) {
        // The automatic sign-in keeps the session token, never the password,
        // readable by the user only.
        fnd::Dictionary record{{"username", fnd::Value(user)}, {"token", fnd::Value(*token_)},
                               {"appKey", fnd::Value(appKey_)}};
        fnd::files::createDirectory(fnd::paths::deletingLastPathComponent(autoLoginPath()));
        fnd::files::write(autoLoginPath(), ImCodec::valueToJSON(fnd::Value(record)), 0600);
    }
    if (deviceToken_ && options_.transport) options_.transport->bindDeviceToken(*deviceToken_, [](auto) {});
    fileAllPending();
    flushHeld();
    if (autoFetchBuddies_) onMain([this] { fetchBuddyList({}); });
}

void ImChatManager::logoffWithUnbindDeviceToken(bool unbind, LoginCompletion completion) {
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        auto transport = options_.transport;
        if (session_ != Session::LoggedOut && transport) {
            if (unbind) transport->unbindDeviceToken([](auto) {});
            transport->logOff();
        }
        failAllPending(ImError(ImErrorCode::NotLoggedIn));
        ++sessionGeneration_;
        session_ = Session::LoggedOut;
        username_.clear();
        token_.reset();
        commitFiled();
        store_.reset();
        held_.clear();
        recentIds_.clear();
        offline_.clear();
        offlineCmd_.clear();
        groups_.clear();
        leftGroups_.clear();
        joinedRooms_.clear();
        leavingRooms_.clear();
        buddies_.clear();
        blocked_.clear();
        fnd::files::remove(autoLoginPath());
    }
    onMain([completion] {
        if (completion) completion({}, std::nullopt);
    });
}

void ImChatManager::setSignInObserver(SignInObserver observer) {
    std::lock_guard<std::recursive_mutex> g(m_);
    signInObserver_ = std::move(observer);
}

bool ImChatManager::isAutoLoginEnabled() const {
    std::lock_guard<std::recursive_mutex> g(m_);
    return autoLogin_ || fnd::files::exists(autoLoginPath());
}

void ImChatManager::setIsAutoLoginEnabled(bool enabled) {
    std::lock_guard<std::recursive_mutex> g(m_);
    autoLogin_ = enabled;
    if (!enabled) {
        fnd::files::remove(autoLoginPath());
    } else if (session_ == Session::Connected && token_) {
        didSignIn(username_, token_);
    }
}

void ImChatManager::startAutoLoginIfEnabled() {
    std::string path;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        if (session_ != Session::LoggedOut) return;
        path = autoLoginPath();
    }
    if (!fnd::files::exists(path)) return;
    auto data = fnd::files::read(path);
    fnd::Value record = data ? ImCodec::valueFromJSON(data->toString()) : fnd::Value();
    std::string user = record["username"].stringValue();
    std::string token = record["token"].stringValue();
    if (user.empty() || token.empty()) {
        fnd::files::remove(path);
        notify([](ImChatDelegate& d) { d.willAutoLoginWithInfo({}, ImError(ImErrorCode::AuthenticationFailed)); });
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        autoLogin_ = true;
    }
    fnd::Dictionary info{{"username", fnd::Value(user)}};
    notify([info](ImChatDelegate& d) { d.willAutoLoginWithInfo(info, std::nullopt); });
    signIn({user, {}, token}, true, [weak = weak_from_this()](const fnd::Dictionary& info, const std::optional<ImError>& e) {
        auto self = weak.lock();
        if (!self) return;
        if (e) {
            std::lock_guard<std::recursive_mutex> g(self->m_);
            self->autoLogin_ = false;
            fnd::files::remove(self->autoLoginPath());
        }
        self->notify([info, e](ImChatDelegate& d) { d.didAutoLoginWithInfo(info, e); });
    });
}

std::optional<ImError> ImChatManager::importDataToNewDatabase() {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!store_) return ImError(ImErrorCode::NotLoggedIn);
    return std::nullopt;
}

bool ImChatManager::loadDataFromDatabase() {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!store_) return false;
    ++databaseLoads_;
    return true;
}

int ImChatManager::databaseLoadCount() const {
    std::lock_guard<std::recursive_mutex> g(m_);
    return databaseLoads_;
}

void ImChatManager::setIsAutoFetchBuddyList(bool on) {
    std::lock_guard<std::recursive_mutex> g(m_);
    autoFetchBuddies_ = on;
}

bool ImChatManager::isAutoFetchBuddyList() const {
    std::lock_guard<std::recursive_mutex> g(m_);
    return autoFetchBuddies_;
}

void ImChatManager::bindDeviceToken(const fnd::Data& token) {
    std::lock_guard<std::recursive_mutex> g(m_);
    deviceToken_ = token;
    if (session_ != Session::LoggedOut && options_.transport && token_)
        options_.transport->bindDeviceToken(token, [](auto) {});
}

// ---- conversations

ImConversationType ImChatManager::conversationTypeFromMessageType(ImMessageType type) {
    switch (type) {
    case ImMessageType::GroupChat: return ImConversationType::GroupChat;
    case ImMessageType::ChatRoom: return ImConversationType::ChatRoom;
    default: return ImConversationType::Chat;
    }
}

std::shared_ptr<ImConversation> ImChatManager::conversationForChatter(const std::string& chatter,
                                                                      ImConversationType type) {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!store_) return std::make_shared<ImConversation>(chatter, type, nullptr, weak_from_this());
    store_->ensureConversation(chatter, type);
    auto row = store_->conversation(chatter);
    return std::make_shared<ImConversation>(chatter, row ? row->type : type, store_, weak_from_this(),
                                            row ? row->ext : std::nullopt);
}

std::vector<std::shared_ptr<ImConversation>> ImChatManager::conversations() {
    std::lock_guard<std::recursive_mutex> g(m_);
    std::vector<std::shared_ptr<ImConversation>> out;
    if (!store_) return out;
    for (auto& row : store_->conversations())
        out.push_back(std::make_shared<ImConversation>(row.chatter, row.type, store_, weak_from_this(), row.ext));
    return out;
}

bool ImChatManager::removeConversationByChatter(const std::string& chatter, bool deleteMessages, bool) {
    bool changed;
    bool ok;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        if (!store_) return false;
        changed = store_->unreadCount(chatter) > 0;
        ok = store_->removeConversation(chatter, deleteMessages);
    }
    if (ok && changed) notifyUnreadCountChanged();
    return ok;
}

bool ImChatManager::insertMessage(const std::shared_ptr<ImMessage>& message, bool) {
    if (!message) return false;
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!store_) return false;
    std::string chatter = message->conversationChatter();
    if (chatter.empty()) return false;
    store_->ensureConversation(chatter, conversationTypeFromMessageType(message->messageType()));
    if (store_->hasMessage(chatter, message->messageId())) return store_->updateMessage(*message);
    return store_->insertMessage(*message);
}

bool ImChatManager::updateMessageExtToDB(const ImMessage& message) {
    std::lock_guard<std::recursive_mutex> g(m_);
    return store_ && store_->updateExt(message.conversationChatter(), message.messageId(), message.ext());
}

long ImChatManager::totalUnreadMessagesCount() {
    std::lock_guard<std::recursive_mutex> g(m_);
    return store_ ? store_->totalUnreadCount() : 0;
}

// ---- sending

bool ImChatManager::file(const ImMessage& message) {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!store_) return true;  // filed once the store is open
    // The messages of a burst are filed in one transaction instead of one
    // commit each. It commits before any of them goes out (transmit,
    // flushHeld) and at the latest in a task queued ahead of their sends, so
    // every message the server can confirm is on disk before it is written
    // to the stream; a crash before the commit loses only messages that never
    // left.
    std::string chatter = message.conversationChatter();
    bool filed = store_->holdCommit([&] {
        if (!store_->ensureConversation(chatter, conversationTypeFromMessageType(message.messageType()))) return false;
        if (store_->hasMessage(chatter, message.messageId())) return store_->updateMessage(message);
        return store_->insertMessage(message);
    });
    if (!filed) return false;
    if (filed_.empty()) onMain([this] { commitFiled(); });
    filed_.push_back(message.messageId());
    return true;
}

void ImChatManager::fileAllPending() {
    std::lock_guard<std::recursive_mutex> g(m_);
    std::vector<std::string> unstored;
    for (auto& [id, p] : pending_) {
        const auto& bodies = p.message->bodies();
        bool command = !bodies.empty() && bodies.front() && bodies.front()->messageBodyType() == ImMessageBodyType::Command;
        if (!command && !file(*p.message)) unstored.push_back(id);
    }
    for (const auto& id : unstored)
        finishSend(id, ImError(ImErrorCode::DatabaseFailed, "the message cannot be stored"), false);
}

void ImChatManager::commitFiled() {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (filed_.empty()) return;
    auto ids = std::move(filed_);
    filed_.clear();
    if (!store_ || store_->commitHeld()) return;
    for (const auto& id : ids)
        finishSend(id, ImError(ImErrorCode::DatabaseFailed, "the message cannot be stored"), false);
}

std::shared_ptr<ImMessage> ImChatManager::sendMessage(const std::shared_ptr<ImMessage>& message,
                                                      std::weak_ptr<ImProgressDelegate> progress) {
    if (!message) return nullptr;
    std::lock_guard<std::recursive_mutex> g(m_);
    std::string id = message->messageId();
    if (pending_.count(id)) return message;  // already on its way
    message->setDeliveryState(ImDeliveryState::Pending);
    std::string to = lowercased(message->to());
    message->setFrom(lowercased(username_));
    message->setTo(to);
    message->setConversationChatter(to);
    message->setTimestamp(nowMs());
    message->setIsRead(true);
    if (message->messageType() != ImMessageType::Chat) message->setGroupSenderName(username_);
    bool command = !message->bodies().empty() && message->bodies().front() &&
                   message->bodies().front()->messageBodyType() == ImMessageBodyType::Command;
    // While the first sign-in is still under way the message waits for it like
    // any send during a reconnection; it is filed once the store is open.
    bool loggedIn = session_ != Session::LoggedOut;
    message->setDeliveryState(ImDeliveryState::Delivering);
    bool stored = command || file(*message);
    Pending p;
    p.message = message;
    p.progress = std::move(progress);
    pending_[id] = std::move(p);
    std::optional<ImError> early;
    if (!stored) early = ImError(ImErrorCode::DatabaseFailed, "the message cannot be stored");
    else if (!loggedIn) early = ImError(ImErrorCode::NotLoggedIn, "not signed in");
    else if (message->bodies().empty()) early = ImError(ImErrorCode::MessageEmpty, "the message is empty");
    onMain([this, id, early] {
        if (early) finishSend(id, early, false);
        else startSend(id);
    });
    return message;
}

std::shared_ptr<ImMessage> ImChatManager::resendMessage(const std::shared_ptr<ImMessage>& message,
                                                        std::weak_ptr<ImProgressDelegate> progress) {
    return sendMessage(message, std::move(progress));
}

void ImChatManager::startSend(const std::string& id) {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!pending_.count(id)) return;
    if (session_ == Session::LoggedOut) {
        finishSend(id, ImError(ImErrorCode::NotLoggedIn), false);
        return;
    }
    uploadNext(id);
}

void ImChatManager::uploadNext(const std::string& id) {
    std::lock_guard<std::recursive_mutex> g(m_);
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    auto message = it->second.message;
    bool encrypted = message->requireEncryption();
    // The next file still to upload: a body's file, then (encrypted images, and
    // videos) its thumbnail.
    std::shared_ptr<ImMessageBody> body;
    bool thumbnail = false;
    for (const auto& b : message->bodies()) {
        if (!b) continue;
        auto f = b->fields();
        if (!isAttachmentKind(f.type)) continue;
        if (!f.localPath.empty() && f.remotePath.empty()) {
            body = b;
            break;
        }
        bool wantsThumb = f.type == ImMessageBodyType::Video || (f.type == ImMessageBodyType::Image && encrypted);
        if (wantsThumb && !f.thumbnailLocalPath.empty() && f.thumbnailRemotePath.empty()) {
            body = b;
            thumbnail = true;
            break;
        }
    }
    if (!body) {
        deliver(id);
        return;
    }
    auto transport = options_.attachmentTransport;
    std::string base = options_.fileStoreBaseURL;
    auto f = body->fields();
    auto bytes = fnd::files::read(thumbnail ? f.thumbnailLocalPath : f.localPath);
    if (!transport || base.empty() || !bytes) {
        finishSend(id, ImError(ImErrorCode::SendFailed, "the attachment cannot be uploaded"), false);
        return;
    }
    if (encrypted) {
        auto sealed = ImCodec::encrypt(bytes->toString(), options_.payloadKey);
        auto raw = sealed ? ImCodec::base64Decode(*sealed) : std::nullopt;
        if (!raw) {
            finishSend(id, ImError(ImErrorCode::SendFailed, "the attachment cannot be encrypted"), false);
            return;
        }
        bytes = std::move(raw);
    }
    ImHttpRequest request;
    request.method = "POST";
    request.url = attachmentFolder(base, appKey_);
    if (token_ && !token_->empty()) request.headers = {{"Authorization", "Bearer " + *token_}};
    request.body = std::move(*bytes);
    request.fileName = fnd::paths::lastPathComponent(thumbnail ? f.thumbnailLocalPath : f.localPath);
    auto weak = weak_from_this();
    auto progress = it->second.progress;
    transport->perform(
        request,
        [progress, message, body](double fraction) {
            if (auto p = progress.lock()) p->setProgress(static_cast<float>(fraction), message, body);
        },
        [weak, id, body, thumbnail](std::optional<ImHttpResponse> response, std::optional<fnd::Error>) {
            auto self = weak.lock();
            if (!self) return;
            std::lock_guard<std::recursive_mutex> g(self->m_);
            if (!self->pending_.count(id)) return;
            fnd::Value answer = response && response->status / 100 == 2
                                    ? ImCodec::valueFromJSON(response->body.toString())
                                    : fnd::Value();
            std::string uri = answer["uri"].stringValue();
            const fnd::Value& entities = answer["entities"];
            const fnd::Value& entity = entities.count() ? entities[entities.count() - 1] : entities;
            std::string uuid = entity["uuid"].stringValue();
            if (uri.empty() || uuid.empty()) {
                self->finishSend(id, ImError(ImErrorCode::SendFailed, "the attachment upload failed"), false);
                return;
            }
            std::string secret = entity["share-secret"].stringValue();
            body->update([&](ImMessageBody::Fields& f) {
                if (thumbnail) {
                    f.thumbnailRemotePath = uri + "/" + uuid;
                    f.thumbnailSecret = secret;
                } else {
                    f.remotePath = uri + "/" + uuid;
                    f.secret = secret;
                }
            });
            self->pending_[id].uploaded = true;
            self->uploadNext(id);
        });
}

void ImChatManager::deliver(const std::string& id) {
    std::lock_guard<std::recursive_mutex> g(m_);
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    auto& p = it->second;
    // The uploads' addresses are stored with the message; a message that
    // uploaded nothing is stored as it was filed.
    if (p.uploaded && store_ && store_->hasMessage(p.message->conversationChatter(), id) &&
        !store_->updateMessage(*p.message)) {
        finishSend(id, ImError(ImErrorCode::DatabaseFailed, "the message cannot be stored"), false);
        return;
    }
    std::string payload = ImCodec::payload(*p.message);
    p.stanza = ImCodec::messageStanza(addressing(), *p.message, payload, options_.payloadKey);
    if (!p.stanza) {
        finishSend(id, ImError(ImErrorCode::SendFailed, "the message cannot be encoded"), false);
        return;
    }
    // The service would close the stream on it, and every later message with it.
    p.xml = p.stanza->toXML();
    if (p.xml.size() > kMaxStanzaBytes) {
        finishSend(id, ImError(ImErrorCode::SendFailed, "the message is larger than the service carries"), false);
        return;
    }
    transmit(id);
}

void ImChatManager::transmit(const std::string& id) {
    std::lock_guard<std::recursive_mutex> g(m_);
    commitFiled();
    auto it = pending_.find(id);
    if (it == pending_.end() || !it->second.stanza) return;
    auto& p = it->second;
    p.attempts = 1;
    if (isConnected()) {
        options_.transport->sendSerialized(*p.stanza, p.xml);
        armConfirmationTimer(id);
        return;
    }
    // Signed in but the stream is down: hold the stanza and wait for the connection.
    held_.emplace_back(id, *p.stanza);
    p.waitingForConnection = true;
    if (p.timer) p.timer->invalidate();
    auto weak = weak_from_this();
    p.timer = fnd::Timer::scheduledTimer(kConnectionWait, false, [weak, id](fnd::Timer&) {
        if (auto self = weak.lock()) self->connectionWaitEnded(id);
    });
}

void ImChatManager::sendOrHold(const ImStanza& stanza, const std::string& messageId) {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (batchDepth_ > 0) {  // a receipt or acknowledgement says "stored": it waits for the commit
        afterCommit_.push_back([this, stanza, messageId] { sendOrHold(stanza, messageId); });
        return;
    }
    if (isConnected()) sendNow(stanza, messageId);
    else if (session_ != Session::LoggedOut) held_.emplace_back(messageId, stanza);
}

void ImChatManager::sendNow(const ImStanza& stanza, const std::string& messageId) {
    auto it = messageId.empty() ? pending_.end() : pending_.find(messageId);
    if (it != pending_.end() && it->second.stanza) options_.transport->sendSerialized(*it->second.stanza, it->second.xml);
    else options_.transport->send(stanza);
}

void ImChatManager::flushHeld() {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!isConnected()) return;
    commitFiled();
    auto held = std::move(held_);
    held_.clear();
    for (auto& [id, stanza] : held) {
        if (!id.empty()) {
            auto it = pending_.find(id);
            // A message that has ended (failed or confirmed) is never sent from here.
            if (it == pending_.end()) continue;
            sendNow(stanza, id);
            if (it->second.waitingForConnection) {
                it->second.waitingForConnection = false;
                armConfirmationTimer(id);
            }
        } else {
            sendNow(stanza, id);
        }
    }
}

void ImChatManager::armConfirmationTimer(const std::string& id) {
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    if (it->second.timer) it->second.timer->invalidate();
    auto weak = weak_from_this();
    it->second.timer = fnd::Timer::scheduledTimer(kConfirmationWait, false, [weak, id](fnd::Timer&) {
        if (auto self = weak.lock()) self->confirmationTimedOut(id);
    });
}

void ImChatManager::confirmationTimedOut(const std::string& id) {
    std::lock_guard<std::recursive_mutex> g(m_);
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    if (it->second.attempts >= 2) {
        finishSend(id, ImError(ImErrorCode::ServerTimeout, "the server did not confirm the message"), false);
        return;
    }
    it->second.attempts = 2;
    sendOrHold(*it->second.stanza, id);
    armConfirmationTimer(id);
}

void ImChatManager::connectionWaitEnded(const std::string& id) {
    std::lock_guard<std::recursive_mutex> g(m_);
    auto it = pending_.find(id);
    if (it == pending_.end() || !it->second.waitingForConnection) return;
    finishSend(id, ImError(ImErrorCode::ServerNotReachable, "the server cannot be reached"), false);
}

// Ends a send's wait: its timer stops and the stanza leaves the held queue, so
// nothing sends it again. The caller holds the lock. Inside a batch of
// arrivals the wait is kept aside, its timer running, until the batch is
// committed.
std::shared_ptr<ImMessage> ImChatManager::takePending(const std::string& id) {
    auto it = pending_.find(id);
    if (it == pending_.end()) return nullptr;
    auto message = it->second.message;
    if (batchDepth_ > 0) {
        Taken taken{id, std::move(it->second), {}};
        for (const auto& [heldId, stanza] : held_)
            if (heldId == id) taken.held.push_back(stanza);
        batchTaken_.push_back(std::move(taken));
    } else if (it->second.timer) {
        it->second.timer->invalidate();
    }
    pending_.erase(it);
    held_.erase(std::remove_if(held_.begin(), held_.end(), [&](const auto& h) { return h.first == id; }),
                held_.end());
    return message;
}

void ImChatManager::settleTaken(bool stored) {
    auto taken = std::move(batchTaken_);
    batchTaken_.clear();
    if (stored) {
        for (auto& t : taken)
            if (t.pending.timer) t.pending.timer->invalidate();
        return;
    }
    for (auto& t : taken) {
        t.pending.message->setMessageId(t.id);
        t.pending.message->setDeliveryState(ImDeliveryState::Delivering);
        for (auto& stanza : t.held) held_.emplace_back(t.id, std::move(stanza));
        pending_.emplace(t.id, std::move(t.pending));
    }
}

void ImChatManager::finishSend(const std::string& id, const std::optional<ImError>& error, bool refused) {
    std::shared_ptr<ImMessage> message;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        message = takePending(id);
        if (!message) return;
        auto state = error ? ImDeliveryState::Failed : ImDeliveryState::Delivered;
        message->setDeliveryState(state);
        if (store_) store_->setDeliveryState(message->conversationChatter(), message->messageId(), state);
        // Reported failed, it goes out again only when the user resends it.
        if (error && options_.transport) options_.transport->forgetMessage(id);
    }
    if (refused) {
        std::string mid = message->messageId(), chatter = message->conversationChatter();
        notify([mid, chatter, error](ImChatDelegate& d) { d.didReceiveMessageId(mid, chatter, error); });
    } else {
        notify([message, error](ImChatDelegate& d) { d.didSendMessage(message, error); });
    }
}

void ImChatManager::failAllPending(const ImError& error) {
    std::vector<std::string> ids;
    for (auto& [id, p] : pending_) ids.push_back(id);
    for (auto& id : ids) finishSend(id, error, false);
}

void ImChatManager::sendReadAckForMessage(const std::shared_ptr<ImMessage>& message) {
    if (!message) return;
    std::lock_guard<std::recursive_mutex> g(m_);
    if (session_ == Session::LoggedOut || message->messageType() != ImMessageType::Chat) return;
    std::string from = message->from();
    if (from.empty() || lowercased(from) == lowercased(username_)) return;
    sendOrHold(ImCodec::readAck(ImCodec::userAddress(addressing(), from), message->messageId()), {});
    message->setIsReadAcked(true);
    if (store_) store_->setReadAcked(message->conversationChatter(), message->messageId());
}

// ---- receiving

void ImChatManager::transportDidReceiveStanza(const ImStanza& stanza) { transportDidReceiveStanzas({stanza}); }

void ImChatManager::receiveStanza(const ImStanza& stanza) {
    if (stanza.localName() != "message") return;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        if (session_ == Session::LoggedOut) return;
    }
    // Any peer can write a stanza that looks like the service's answer; only
    // the service's own are taken, and a peer's look-alike is dropped.
    const bool fromService = ImCodec::isServiceAddress(addressing(), stanza.attrOr("from"));
    if (stanza.attrOr("type") == "error") {
        handleErrorAnswer(stanza, fromService);
        return;
    }
    const ImStanza* body = stanza.child("body");
    if (const ImStanza* received = stanza.child("received", kReceiptsNamespace)) {
        if (body && fromService) {
            std::string id = received->text();
            if (id.empty()) id = received->attrOr("id", stanza.attrOr("id"));
            handleConfirmation(id, received->attrOr("mid"));
        }
        return;  // a peer's receipt for one of our stanzas needs nothing more
    }
    const ImStanza* acked = stanza.child("acked", kReceiptsNamespace);
    const ImStanza* delivered = stanza.child("delivery", kReceiptsNamespace);
    if (acked || delivered) {
        const ImStanza* r = acked ? acked : delivered;
        std::string id = r->attrOr("id", body ? body->text() : stanza.attrOr("id"));
        std::string me;
        std::shared_ptr<ImMessage> original;
        std::string sender = ImCodec::parseAddress(addressing(), stanza.attrOr("from")).name;
        // The message it acknowledges is one the user sent to that peer: filed
        // under the peer's name, whatever another conversation holds with the same id.
        const std::string chatter = lowercased(sender);
        {
            std::lock_guard<std::recursive_mutex> g(m_);
            me = username_;
            if (store_) original = store_->messageById(chatter, id);
        }
        // Only the peer a message went to can acknowledge it.
        if (!original || lowercased(original->from()) != lowercased(me) || lowercased(original->to()) != chatter) return;
        ImReceipt receipt{id, sender, me};
        if (acked) {
            {
                std::lock_guard<std::recursive_mutex> g(m_);
                if (store_) store_->setReadAcked(chatter, id);
            }
            notify([receipt](ImChatDelegate& d) { d.didReceiveHasReadResponse(receipt); });
        } else {
            notify([receipt](ImChatDelegate& d) { d.didReceiveHasDeliveredResponse(receipt); });
        }
        return;
    }
    if (!body) {
        // A group's message and the service's own are answered even without a
        // body, so that the service stops offering them again.
        const std::string fromAddress = stanza.attrOr("from");
        if ((stanza.attrOr("type") == "groupchat" || fromService) && !fromAddress.empty())
            sendOrHold(ImCodec::receivedReceipt(fromAddress, stanza.attrOr("id")), {});
        return;
    }
    handleIncoming(stanza, fromService);
}

void ImChatManager::transportDidReceiveStanzas(const std::vector<ImStanza>& stanzas) {
    std::vector<std::function<void()>> after;
    {
        // The session's lock before the store's, as everywhere else.
        std::lock_guard<std::recursive_mutex> g(m_);
        commitFiled();
        auto store = store_;
        if (!store) {
            // Nothing to store them in: one by one.
            for (const auto& s : stanzas) receiveStanza(s);
        } else {
            // What the batch changes here besides the store, should its commit fail.
            const auto recentIds = recentIds_;
            const long long lastRawTimestamp = lastRawTimestamp_, timestampSpread = timestampSpread_;
            const std::size_t offline = offline_.size(), offlineCmd = offlineCmd_.size(),
                              reports = afterCommit_.size();
            ++batchDepth_;
            bool stored = store->transaction([&] {
                for (const auto& s : stanzas) receiveStanza(s);
                return true;
            });
            --batchDepth_;
            settleTaken(stored);
            if (!stored) {
                afterCommit_.erase(afterCommit_.begin() + static_cast<std::ptrdiff_t>(reports), afterCommit_.end());
                recentIds_ = recentIds;
                lastRawTimestamp_ = lastRawTimestamp;
                timestampSpread_ = timestampSpread;
                offline_.resize(offline);
                offlineCmd_.resize(offlineCmd);
                fnd::log("ImChatManager: arrivals cannot be stored; left for the service to offer again");
            }
        }
        if (batchDepth_ == 0) after.swap(afterCommit_);
    }
    for (auto& f : after) f();
}

void ImChatManager::handleConfirmation(const std::string& id, const std::string& mid) {
    std::shared_ptr<ImMessage> message;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        message = takePending(id);
        if (!message) return;
        message->setDeliveryState(ImDeliveryState::Delivered);
        const std::string chatter = message->conversationChatter();
        if (!mid.empty() && mid != id) {
            if (store_) store_->replaceMessageId(chatter, id, mid);
            message->setMessageId(mid);
        }
        if (store_) store_->setDeliveryState(chatter, message->messageId(), ImDeliveryState::Delivered);
    }
    notify([message](ImChatDelegate& d) { d.didSendMessage(message, std::nullopt); });
}

void ImChatManager::handleErrorAnswer(const ImStanza& stanza, bool fromService) {
    if (fromService) {
        long code = ImCodec::serverErrorCode(stanza);
        if (code == 0) code = ImCodec::conditionErrorCode(stanza);
        finishSend(ImCodec::idOfErrorAnswer(stanza.attrOr("id")), ImError(ImCodec::errorCodeForServerError(code)), true);
        return;
    }
    // The address a message went to may refuse it too: a server answers for a
    // user it cannot reach, a room for someone not in it. Only that address,
    // and only with a condition XMPP defines: the service's own codes (such
    // as forbidden words) are the service's to give.
    const std::string id = stanza.attrOr("id");
    const long code = ImCodec::conditionErrorCode(stanza);
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        auto it = pending_.find(id);
        if (code == 0 || it == pending_.end() || !it->second.stanza) return;
        const ImStanza& sent = *it->second.stanza;
        const std::string from = lowercased(stanza.attrOr("from"));
        const std::string to = lowercased(sent.attrOr("to"));
        // A room answers as itself; a user's server or client may add a resource.
        const bool addressee = sent.attrOr("type") == "groupchat" ? from == to : from.substr(0, from.find('/')) == to;
        if (to.empty() || !addressee) return;
    }
    finishSend(id, ImError(ImCodec::errorCodeForServerError(code), "refused by the addressee"), true);
}

long long ImChatManager::arrivalTimestamp(long long raw) {
    if (raw == lastRawTimestamp_) {
        ++timestampSpread_;
    } else {
        lastRawTimestamp_ = raw;
        timestampSpread_ = 0;
    }
    return raw + timestampSpread_;
}

void ImChatManager::handleIncoming(const ImStanza& stanza, bool fromService) {
    std::shared_ptr<ImMessage> message;
    bool offline = false;
    bool notifyApp = true;
    bool command = false;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        std::string type = stanza.attrOr("type");
        std::string id = stanza.attrOr("id");
        std::string fromAddress = stanza.attrOr("from");
        auto acknowledge = [&] {
            if ((type == "chat" || type == "groupchat" || fromService) && !fromAddress.empty())
                sendOrHold(ImCodec::receivedReceipt(fromAddress, id), {});
        };
        // A copy comes again from where the first came from (a peer, a group):
        // the same id from elsewhere is another message, never dropped for it.
        std::string copyKey = lowercased(fromAddress.substr(0, fromAddress.find('/'))) + '\n' + id;
        if (std::find(recentIds_.begin(), recentIds_.end(), copyKey) != recentIds_.end()) {
            acknowledge();  // kept when it first came
            return;
        }

        auto stamp = ImCodec::delayStampMilliseconds(addressing(), stanza);
        offline = stamp.has_value();
        long long ts = arrivalTimestamp(stamp ? *stamp : nowMs());
        message = ImCodec::readMessage(stanza, readContext(), ts);
        if (!message) {
            // The service's own state messages are answered whatever they hold.
            // A peer's that cannot be read (not this service's payload, such
            // as another client's plain text) is dropped, so its sender is
            // told nothing arrived.
            if (fromService) acknowledge();
            else fnd::log("IM: a received message is dropped unacknowledged: its payload cannot be read");
            return;
        }
        acknowledge();
        recentIds_.push_back(std::move(copyKey));
        while (recentIds_.size() > 10) recentIds_.pop_front();

        std::string chatter = message->conversationChatter();
        auto kind = message->messageType();
        if (kind == ImMessageType::ChatRoom) {
            if (!joinedRooms_.count(chatter) || leavingRooms_.count(chatter)) return;
            if (store_ && store_->hasMessage(chatter, id)) return;
        }
        if (kind == ImMessageType::GroupChat && leftGroups_.count(chatter)) notifyApp = false;

        for (const auto& b : message->bodies()) {
            if (b && b->messageBodyType() == ImMessageBodyType::Command) {
                command = true;
                // The service's maintenance commands are consumed here; nothing acts on them.
                if (isMaintenanceCommand(b->action())) return;
            }
        }
        if (!command && store_) {
            store_->ensureConversation(chatter, conversationTypeFromMessageType(kind));
            store_->insertMessage(*message);
        }
        if (options_.enableDeliveryNotification && kind == ImMessageType::Chat && !message->isRead())
            sendOrHold(ImCodec::deliveryAck(ImCodec::userAddress(addressing(), message->from()), id), {});
        if (!notifyApp) return;
        if (offline) {
            (command ? offlineCmd_ : offline_).push_back(message);
            if (!offlineFlushScheduled_) {
                offlineFlushScheduled_ = true;
                onMain([this] { flushOffline(); });
            }
        }
    }
    if (!command) autoDownload(message);
    if (offline) return;
    if (command) {
        notify([message](ImChatDelegate& d) { d.didReceiveCmdMessage(message); });
        return;
    }
    notify([message](ImChatDelegate& d) { d.didReceiveMessage(message); });
    if (!message->isRead()) notifyUnreadCountChanged();
}

void ImChatManager::flushOffline() {
    std::vector<std::shared_ptr<ImMessage>> batch, cmds;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        offlineFlushScheduled_ = false;
        batch.swap(offline_);
        cmds.swap(offlineCmd_);
    }
    if (!cmds.empty()) notify([cmds](ImChatDelegate& d) { d.didReceiveOfflineCmdMessages(cmds); });
    if (!batch.empty()) {
        notify([batch](ImChatDelegate& d) { d.didReceiveOfflineMessages(batch); });
        notifyUnreadCountChanged();
    }
}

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

// ---- chatrooms, groups, contacts

void ImChatManager::joinChatroom(const std::string& chatroomId,
                                 std::function<void(const ImChatroom&, const std::optional<ImError>&)> completion) {
    std::shared_ptr<ImTransport> transport;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        transport = signedInTransport([completion, chatroomId] {
            if (completion) completion(ImChatroom{chatroomId, {}}, ImError(ImErrorCode::NotLoggedIn));
        });
        if (!transport) return;
        leavingRooms_.erase(chatroomId);
    }
    transport->joinChatroom(chatroomId, [weak = weak_from_this(), chatroomId, completion](
                                            ImChatroom room, std::optional<ImError> error) {
        auto self = weak.lock();
        if (!self) return;
        if (room.chatroomId.empty()) room.chatroomId = chatroomId;
        if (!error || error->is(ImErrorCode::ChatroomAlreadyJoined)) {
            std::lock_guard<std::recursive_mutex> g(self->m_);
            self->joinedRooms_.insert(chatroomId);
        }
        if (completion) completion(room, error);
    });
}

void ImChatManager::leaveChatroom(const std::string& chatroomId,
                                  std::function<void(const ImChatroom&, const std::optional<ImError>&)> completion) {
    std::shared_ptr<ImTransport> transport;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        transport = signedInTransport([completion, chatroomId] {
            if (completion) completion(ImChatroom{chatroomId, {}}, ImError(ImErrorCode::NotLoggedIn));
        });
        if (!transport) return;
        leavingRooms_.insert(chatroomId);
    }
    transport->leaveChatroom(chatroomId, [weak = weak_from_this(), chatroomId, completion](std::optional<ImError> error) {
        auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard<std::recursive_mutex> g(self->m_);
            self->leavingRooms_.erase(chatroomId);
            self->joinedRooms_.erase(chatroomId);
        }
        if (completion) completion(ImChatroom{chatroomId, {}}, error);
    });
}

void ImChatManager::fetchMyGroupsList(
    std::function<void(const std::vector<ImGroup>&, const std::optional<ImError>&)> completion) {
    auto transport = signedInTransport([completion] {
        if (completion) completion({}, ImError(ImErrorCode::NotLoggedIn));
    });
    if (!transport) return;
    transport->fetchGroups([weak = weak_from_this(), completion](std::vector<ImGroup> groups, std::optional<ImError> error) {
        auto self = weak.lock();
        if (!self) return;
        if (!error) {
            std::lock_guard<std::recursive_mutex> g(self->m_);
            self->groups_ = groups;
            for (const auto& gr : groups) self->leftGroups_.erase(gr.groupId);
        }
        self->notify([groups, error](ImChatDelegate& d) { d.didUpdateGroupList(groups, error); });
        if (completion) completion(groups, error);
    });
}

std::vector<ImGroup> ImChatManager::groupList() const {
    std::lock_guard<std::recursive_mutex> g(m_);
    return groups_;
}

void ImChatManager::fetchBuddyList(
    std::function<void(const std::vector<ImBuddy>&, const std::optional<ImError>&)> completion) {
    auto transport = signedInTransport([completion] {
        if (completion) completion({}, ImError(ImErrorCode::NotLoggedIn));
    });
    if (!transport) return;
    // The block list first, so that it is current when the buddies arrive.
    transport->fetchBlockedList([weak = weak_from_this(), transport, completion](std::vector<std::string> blocked,
                                                                                 std::optional<ImError> error) {
        auto self = weak.lock();
        if (!self) return;
        if (!error) {
            std::lock_guard<std::recursive_mutex> g(self->m_);
            self->blocked_ = blocked;
        }
        transport->fetchBuddies([weak, completion](std::vector<ImBuddy> buddies, std::optional<ImError> error) {
            auto self = weak.lock();
            if (!self) return;
            if (!error) {
                std::lock_guard<std::recursive_mutex> g(self->m_);
                self->buddies_ = buddies;
            }
            if (completion) completion(buddies, error);
        });
    });
}

std::vector<ImBuddy> ImChatManager::buddyList() const {
    std::lock_guard<std::recursive_mutex> g(m_);
    return buddies_;
}

std::vector<std::string> ImChatManager::blockedList() const {
    std::lock_guard<std::recursive_mutex> g(m_);
    return blocked_;
}

// ---- push

ImPushOptions ImChatManager::pushNotificationOptions() const {
    std::lock_guard<std::recursive_mutex> g(m_);
    return pushOptions_;
}

void ImChatManager::updatePushOptions(const ImPushOptions& options,
                                      std::function<void(const std::optional<ImError>&)> completion) {
    std::lock_guard<std::recursive_mutex> g(m_);
    pushOptions_ = options;
    if (session_ != Session::LoggedOut && options_.transport) {
        options_.transport->updatePushOptions(options, ignoredGroupIds_, [completion](std::optional<ImError> e) {
            if (completion) completion(e);
        });
    } else {
        onMain([completion] {
            if (completion) completion(std::nullopt);
        });
    }
}

std::vector<std::string> ImChatManager::ignoredGroupIds() const {
    std::lock_guard<std::recursive_mutex> g(m_);
    return ignoredGroupIds_;
}

void ImChatManager::ignoreGroupPushNotification(const std::string& groupId, bool ignore) {
    std::lock_guard<std::recursive_mutex> g(m_);
    auto it = std::find(ignoredGroupIds_.begin(), ignoredGroupIds_.end(), groupId);
    if (ignore && it == ignoredGroupIds_.end()) ignoredGroupIds_.push_back(groupId);
    if (!ignore && it != ignoredGroupIds_.end()) ignoredGroupIds_.erase(it);
    if (session_ != Session::LoggedOut && options_.transport)
        options_.transport->updatePushOptions(pushOptions_, ignoredGroupIds_, [](auto) {});
}

// ---- transport events

void ImChatManager::transportStreamDidChange(bool up) {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (session_ == Session::LoggedOut || !token_) return;
    session_ = up ? Session::Connected : Session::Connecting;
    if (up) flushHeld();
}

void ImChatManager::transportOccupantDidChange(const ImChatroom& room, const std::string& username, bool joined) {
    notify([room, username, joined](ImChatDelegate& d) {
        if (joined) d.occupantDidJoin(room, username);
        else d.occupantDidLeave(room, username);
    });
}

void ImChatManager::transportKickedFromChatroom(const ImChatroom& room, long long reason) {
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        joinedRooms_.erase(room.chatroomId);
    }
    notify([room, reason](ImChatDelegate& d) { d.beKickedOutFromChatroom(room, reason); });
}

void ImChatManager::transportDidLeaveGroup(const ImGroup& group, long long reason) {
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        leftGroups_.insert(group.groupId);
        groups_.erase(std::remove_if(groups_.begin(), groups_.end(),
                                     [&](const ImGroup& x) { return x.groupId == group.groupId; }),
                      groups_.end());
    }
    notify([group, reason](ImChatDelegate& d) { d.didLeave(group, reason, std::nullopt); });
}

void ImChatManager::transportSignedInElsewhere() {
    logoffWithUnbindDeviceToken(false, {});
    notify([](ImChatDelegate& d) { d.didLoginFromOtherDevice(); });
}

void ImChatManager::transportRemovedFromServer() {
    logoffWithUnbindDeviceToken(false, {});
    notify([](ImChatDelegate& d) { d.didRemovedFromServer(); });
}

}  // namespace im
