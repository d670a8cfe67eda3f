// ImChatManager: the session with the service: sign-in, automatic sign-in,
// log-off and the local store of the signed-in user.
#include "im/ImChatManager.h"

#include <cctype>
#include <cstdio>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "im/ImChatManagerSupport.h"
#include "im/ImStore.h"

namespace im {

using namespace chat_support;

namespace {

std::string trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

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

}  // namespace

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
    // A session that is down (its sign-in failed) is still the user's: what
    // they write is theirs, shown as theirs and failed in sight, whether their
    // store is open or cannot be.
    const bool down = session_ == Session::LoggedOut && !username_.empty();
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
    std::shared_ptr<ImStore> store;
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
        // The store opens before the stream signs in, never after: a signed-in
        // stream tells the server the user is here, and the server hands over
        // at once what it kept while they were away (a standard server then
        // forgets it). A client without a store must not say so; the server
        // keeps it for a sign-in that can store it.
        store = openStore(credentials.username);
        if (!store) {
            session_ = Session::LoggedOut;
            failAllPending(ImError(ImErrorCode::NotLoggedIn));
            onMain([completion] {
                if (completion) completion({}, ImError(ImErrorCode::DatabaseFailed, "cannot open the local store"));
            });
            return;
        }
    }
    std::string user = credentials.username;
    // This client answers all it is handed (see the receiving part).
    ImCredentials declared = credentials;
    declared.answersStoredMessages = true;
    transport->signIn(declared, [weak = weak_from_this(), generation, user, completion, store](
                                       std::optional<std::string> token, std::optional<ImError> error) {
        auto self = weak.lock();
        if (!self) return;
        SignInObserver observer;
        {
            std::lock_guard<std::recursive_mutex> g(self->m_);
            if (generation != self->sessionGeneration_) return;  // a newer sign-in or a log-off came first
            // The user's own store stays open also while the session is down
            // (the sign-in failed): what they write meanwhile is filed there
            // and fails in sight, to be resent once a sign-in succeeds,
            // instead of vanishing.
            self->store_ = store;
            if (error) {
                self->session_ = Session::LoggedOut;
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

std::shared_ptr<ImStore> ImChatManager::openStore(const std::string& user) {
    auto store = ImStore::open(storePath(user));
    if (!store) return nullptr;
    store->setOnItsWay([weak = weak_from_this()](const std::string& chatter, const std::string& id) {
        auto self = weak.lock();
        return self && self->isOnItsWay(chatter, id);
    });
    // What an earlier run left on its way went with it. Should the store not
    // take the change now, its rows still read as failed sends and downloads
    // not done, as nothing of this manager's is on its way.
    if (!store->failUnfinishedSends()) fnd::log("ImChatManager: cannot mark the unfinished sends failed");
    // The ids this device made before a relaunch are not made again.
    ImMessage::noteUsedMessageId(store->lastMessageIdFrom(lowercased(user)));
    removeUnfinishedDownloads();
    return store;
}

bool ImChatManager::isOnItsWay(const std::string& chatter, const std::string& messageId) const {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (auto it = pending_.find(messageId); it != pending_.end() && it->second.message->conversationChatter() == chatter)
        return true;
    return downloads_.count({chatter, messageId}) > 0;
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
        refusedArrivals_.clear();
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

// ---- transport events

void ImChatManager::transportStreamDidChange(bool up) {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (session_ == Session::LoggedOut || !token_) return;
    session_ = up ? Session::Connected : Session::Connecting;
    if (up) flushHeld();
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
