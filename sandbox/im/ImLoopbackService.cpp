/*
 * Runs an in-process chat service for clients on ImLoopbackTransport: it signs users in, routes
 * message stanzas to peers, groups and chatrooms, keeps messages per user, and saves its state as
 * JSON. Each user has two queues: offline, for messages waiting for an open session, and
 * unacknowledged, for messages handed to a session that answers and held until its receipt or
 * release. Routing runs inside a change: begin() opens change_, touch and touchIds take snapshots
 * before anything is altered, deliver() holds outgoing XML in the change's outbox, and commit()
 * saves before sending that outbox, or restores the snapshots and refuses. serverIds_ remembers
 * each sender's client ids and content digests, so a resend gets its earlier server id instead of
 * going out twice.
 */
#include "sandbox/im/ImLoopbackService.h"

#include <fcntl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Value.h"
#include "sandbox/im/ImLoopbackTransport.h"
#include "sandbox/im/ImRandom.h"

namespace sandbox {

using im::ImCodec;
using im::ImStanza;

namespace {

// A receipt or an acknowledgement: an answer to a message, which a client
// takes without a word.
bool isAnswer(const ImStanza& stanza) {
    // An answer is any stanza carrying a received, acked or delivery child in the receipts
    // namespace.
    for (const char* answer : {"received", "acked", "delivery"})
        if (stanza.child(answer, im::kReceiptsNamespace)) return true;
    return false;
}

// Drops the resource: "li@host/phone" becomes "li@host", and an address without '/' stays whole.
std::string bareAddress(const std::string& address) { return address.substr(0, address.find('/')); }

// The conversation and id a client's receipt or release will name once it
// handled this stanza: a chat message with a body, and a group's message, are
// answered; nothing else is. The conversation is where it comes from, as the
// client reads its `from`: the peer, or the group.
std::optional<std::pair<std::string, std::string>> awaitedAnswer(const ImStanza& stanza) {
    // A stanza without an id can never be named by a receipt or a release, so nothing is awaited
    // for it.
    if (stanza.name() != "message" || stanza.attrOr("id").empty() || isAnswer(stanza)) return std::nullopt;
    const std::string type = stanza.attrOr("type");
    if (type != "groupchat" && !(type == "chat" && stanza.child("body"))) return std::nullopt;
    return std::make_pair(bareAddress(stanza.attrOr("from")), stanza.attrOr("id"));
}

// Returns the digest as 64 lowercase hex digits, or an empty string if the digest fails;
// passwordMatches treats an empty hash as no match.
std::string sha256Hex(const std::string& input) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", digest[i]);
        hex += b;
    }
    return hex;
}

// What the service answers a message it cannot keep or remember: the
// sender's client shows it failed, to be sent again later.
ImStanza refusal(const std::string& to, const std::string& id) {
    // The error uses type "wait" with code 500 and resource-constraint, and carries the sender's
    // own id, so its client can tie the refusal to the message.
    ImStanza s("message");
    s.attr("to", to).attr("id", id).attr("type", "error");
    s.add(ImStanza("error").attr("code", "500").attr("type", "wait")
              .add(ImStanza("resource-constraint").attr("xmlns", "urn:ietf:params:xml:ns:xmpp-stanzas")));
    return s;
}

// Moves a file aside under a name beside it that says what it is and that no
// earlier file has: `<name>.damaged-<UTC time>[-n]<extension>`. Its path, or
// nothing when it cannot.
std::optional<std::string> moveAsideDamaged(const std::string& path) {
    // With the UTC stamp <t>, "state.json" becomes "state.damaged-<t>.json", then
    // "state.damaged-<t>-2.json" and so on. RENAME_NOREPLACE fails with EEXIST rather than
    // overwrite, so the next n is tried; any other error, or 999 names all taken, gives nothing.
    const std::string extension = fnd::paths::pathExtension(path);
    const std::string stem = fnd::paths::deletingPathExtension(path);
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    for (int n = 1; n < 1000; ++n) {
        std::string aside = stem + ".damaged-" + stamp + (n > 1 ? "-" + std::to_string(n) : std::string()) +
                            (extension.empty() ? std::string() : "." + extension);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

ImLoopbackService::ImLoopbackService(im::ImAddressing addressing) : addressing_(std::move(addressing)) {}

// Saves a change whose queued save has not run yet, so nothing changed is lost when the service
// goes away first.
ImLoopbackService::~ImLoopbackService() {
    if (dirty_) save();
}

// SHA-256 of the salt followed by the password, as hex.
std::string ImLoopbackService::passwordHash(const std::string& salt, const std::string& password) {
    return sha256Hex(salt + password);
}

// Hashes the type, the bare recipient and the body text, joined by newlines. The same client id
// with another body or another recipient therefore gives another digest and counts as a new
// message.
std::string ImLoopbackService::digestOf(const ImStanza& stanza) const {
    const ImStanza* body = stanza.child("body");
    return sha256Hex(stanza.attrOr("type") + "\n" + bareAddress(stanza.attrOr("to")) + "\n" +
                     (body ? body->text() : std::string()));
}

// fnd::Clock::now() is in seconds; it is scaled to milliseconds and rounded.
long long ImLoopbackService::nowMs() const { return std::llround(fnd::Clock::now() * 1000.0); }

bool ImLoopbackService::passwordMatches(const User& user, const std::string& password) const {
    const std::string hash = passwordHash(user.salt, password);
    // An empty password never matches, even when the stored hash is that of the salt alone.
    return !password.empty() && !hash.empty() && hash == user.passwordHash;
}

// Each call draws a new salt, so adding an existing user replaces their password; the user record
// is created if it is missing.
void ImLoopbackService::addUser(const std::string& username, const std::string& password) {
    User& user = users_[username];
    user.salt = randomHex(16);
    user.passwordHash = passwordHash(user.salt, password);
    changed();
}

void ImLoopbackService::setBuddies(const std::string& username, std::vector<std::string> buddies) {
    // operator[] creates the user if needed, so this can give buddies to a user who has no
    // password yet.
    users_[username].buddies = std::move(buddies);
    changed();
}

void ImLoopbackService::setBlocked(const std::string& username, std::vector<std::string> blocked) {
    users_[username].blocked = std::move(blocked);
    changed();
}

void ImLoopbackService::createGroup(const std::string& groupId, const std::string& subject,
                                    std::vector<std::string> members) {
    // Replaces any group of that id, history included; duplicate members collapse in the set.
    groups_[groupId] = Group{subject, std::set<std::string>(members.begin(), members.end()), {}};
    changed();
}

void ImLoopbackService::createChatroom(const std::string& roomId, const std::string& subject) {
    // A chatroom starts with no occupants; they join through joinChatroom and are not saved.
    rooms_[roomId] = Group{subject, {}, {}};
    changed();
}

// Returns false only for an unknown group. A user who was already a member gets nothing queued,
// but a save is still scheduled.
bool ImLoopbackService::addToGroup(const std::string& groupId, const std::string& username) {
    auto group = groups_.find(groupId);
    if (group == groups_.end()) return false;
    // A new member gets the group's whole history queued offline, each entry keyed as its client
    // will answer it, and then handed to any open sessions. Outside a change, keep logs and drops
    // whatever exceeds the cap.
    if (group->second.members.insert(username).second) {
        for (const auto& xml : group->second.history) {
            const auto stanza = ImStanza::parse(xml);
            const auto key = stanza ? awaitedAnswer(*stanza) : std::nullopt;
            keep(username, users_[username].offline,
                 {key ? key->first : std::string(), key ? key->second : std::string(), xml, nowMs()});
        }
        flushOffline(username);  // what the user's clients hold already is not offered again here
    }
    changed();
    return true;
}

void ImLoopbackService::refuseNextMessage(long xmppCode, std::string idSuffix) {
    // Only the next body-carrying message is refused, with this code and with the suffix appended
    // to its client id; the message is not stored.
    refuseNext_ = std::make_pair(xmppCode, std::move(idSuffix));
}

ImLoopbackService::Session* ImLoopbackService::sessionOf(const ImLoopbackTransport* transport) {
    // Sessions are matched by their live transport; an expired one locks to null and so never
    // matches a real transport.
    for (auto& s : sessions_)
        if (s.transport.lock().get() == transport) return &s;
    return nullptr;
}

const ImLoopbackService::Session* ImLoopbackService::sessionOf(const ImLoopbackTransport* transport) const {
    for (const auto& s : sessions_)
        if (s.transport.lock().get() == transport) return &s;
    return nullptr;
}

std::vector<std::shared_ptr<ImLoopbackTransport>> ImLoopbackService::openTransports(const std::string& username,
                                                                                    const ImLoopbackTransport* except) {
    std::vector<std::shared_ptr<ImLoopbackTransport>> out;
    // Expired sessions are pruned here, so every lookup of open transports also tidies sessions_.
    sessions_.erase(std::remove_if(sessions_.begin(), sessions_.end(),
                                   [](const Session& s) { return s.transport.expired(); }),
                    sessions_.end());
    for (auto& s : sessions_) {
        auto t = s.transport.lock();
        // Only sessions of this user whose stream is up count, and except leaves out the sender's
        // own transport.
        if (t && s.username == username && s.up && t.get() != except) out.push_back(t);
    }
    return out;
}

void ImLoopbackService::deliver(const std::shared_ptr<ImLoopbackTransport>& t, const std::string& xml) {
    // Within a change, nothing is handed over before it is saved.
    if (change_) change_->outbox.emplace_back(t, xml);
    else t->deliverXML(xml);
}

void ImLoopbackService::deliverOrKeep(const std::string& username, const ImStanza& stanza,
                                      const ImLoopbackTransport* except) {
    // Open sessions get the plain XML; the copy kept offline carries a delay stamp of now, so a
    // later delivery shows when the service received it.
    auto open = openTransports(username, except);
    const std::string later = stamped(stanza, nowMs());
    const auto key = awaitedAnswer(stanza);
    if (!open.empty()) {
        handOver(username, open, stanza.toXML(), later, key);
        return;
    }
    keep(username, users_[username].offline,
         {key ? key->first : std::string(), key ? key->second : std::string(), later, nowMs()});
}

// Returns true when the message was kept or was already kept, and false when the cap stops it.
// touch comes first so a rollback restores the queues as they were before this change.
bool ImLoopbackService::keep(const std::string& username, std::deque<Kept>& where, Kept kept) {
    touch(username);
    User& user = users_[username];
    dropExpired(user);
    // Duplicates are matched on id and conversation across both queues, so a redelivery is not
    // kept twice; an entry with an empty id is never treated as a duplicate.
    if (!kept.id.empty())
        for (const auto* queue : {&user.offline, &user.unacknowledged})
            for (const auto& k : *queue)
                if (k.id == kept.id && k.conversation == kept.conversation) return true;  // kept already
    // The cap counts both queues together. Inside a change, reaching it refuses the whole change,
    // so commit rolls back and the sender is refused; outside a change the message is logged and
    // dropped.
    if (user.offline.size() + user.unacknowledged.size() >= keptCount_) {
        if (change_) {
            change_->refused = true;
            change_->why = "the IM service keeps as many messages as it may for " + username;
        } else {
            fnd::log("ImLoopbackService: keeps as many messages as it may for " + username + ", drops one");
        }
        return false;
    }
    where.push_back(std::move(kept));
    changed();
    return true;
}

void ImLoopbackService::dropExpired(User& user) {
    // Entries older than keptAge_ seconds go; atMs is the time each one was first kept, so handing
    // one on to unacknowledged does not reset its age.
    const long long oldest = nowMs() - std::llround(keptAge_ * 1000.0);
    bool dropped = false;
    for (auto* queue : {&user.offline, &user.unacknowledged}) {
        const auto before = queue->size();
        queue->erase(std::remove_if(queue->begin(), queue->end(), [&](const Kept& k) { return k.atMs < oldest; }),
                     queue->end());
        dropped = dropped || queue->size() != before;
    }
    if (dropped) changed();
}

// The stanza is taken by value, so the caller's copy gets no delay child.
std::string ImLoopbackService::stamped(ImStanza stanza, long long atMs) const {
    stanza.add(ImStanza("delay").attr("xmlns", im::kDelayNamespace).attr("from", addressing_.chatDomain)
                   .attr("stamp", ImCodec::formatStamp(atMs)));
    return stanza.toXML();
}

bool ImLoopbackService::answers(const std::shared_ptr<ImLoopbackTransport>& t) const {
    const Session* s = sessionOf(t.get());
    return s && s->answers;
}

void ImLoopbackService::handOver(const std::string& username,
                                 const std::vector<std::shared_ptr<ImLoopbackTransport>>& open, const std::string& xml,
                                 const std::string& stampedXml,
                                 const std::optional<std::pair<std::string, std::string>>& key) {
    if (open.empty()) return;
    // Kept only for a session that will say what became of it; one that
    // never answers gets it once, as XMPP promises.
    if (key && std::any_of(open.begin(), open.end(), [&](const auto& t) { return answers(t); }))
        keep(username, users_[username].unacknowledged, {key->first, key->second, stampedXml, nowMs()});
    for (auto& t : open) deliver(t, xml);
}

// Removes every entry with this id and conversation from both queues. An empty id or an unknown
// user does nothing, and a save is scheduled only when something went.
void ImLoopbackService::released(const std::string& username, const std::string& conversation,
                                 const std::string& id) {
    auto user = users_.find(username);
    if (user == users_.end() || id.empty()) return;
    bool released = false;
    for (auto* queue : {&user->second.unacknowledged, &user->second.offline}) {
        const auto before = queue->size();
        queue->erase(std::remove_if(queue->begin(), queue->end(),
                                    [&](const Kept& k) { return k.id == id && k.conversation == conversation; }),
                     queue->end());
        released = released || queue->size() != before;
    }
    if (released) changed();
}

// Posts for a member whose client is not in this process, at the given sent time. With keepId, the
// sender's own id stays when it has one. Offline members get the message kept; online ones get it
// through handOver, which returns at once when no session is open.
bool ImLoopbackService::postToGroup(const std::string& groupId, const std::string& sender, ImStanza stanza,
                                    long long sentAtMs) {
    begin();
    const Group* group = addressAsMember(groupId, sender, stanza, true);
    if (!group) {
        change_.reset();
        return false;
    }
    const std::string xml = stamped(stanza, sentAtMs);
    const auto key = awaitedAnswer(stanza);
    // History is pushed before commit and is not covered by the snapshots, so a failed commit pops
    // it by hand below.
    auto& history = groups_[groupId].history;
    history.push_back(xml);
    for (const auto& member : group->members) {
        if (member == sender) continue;
        auto open = openTransports(member, nullptr);
        if (open.empty())
            keep(member, users_[member].offline,
                 {key ? key->first : std::string(), key ? key->second : std::string(), xml, nowMs()});
        handOver(member, open, xml, xml, key);
    }
    changed();
    if (commit()) return true;
    history.pop_back();
    return false;
}

// Unlike postToGroup, the id is always replaced through serverId, each member goes through
// deliverOrKeep, and nothing is added to the history.
bool ImLoopbackService::sendToGroup(const std::string& groupId, const std::string& sender, ImStanza stanza) {
    begin();
    const Group* group = addressAsMember(groupId, sender, stanza);
    if (!group) {
        change_.reset();
        return false;
    }
    for (const auto& member : group->members)
        if (member != sender) deliverOrKeep(member, stanza, nullptr);
    return commit();
}

// Returns null when the group is unknown or the sender is not a member. The type is set before
// digestOf runs, so the digest includes "groupchat", and the same client id with the same content
// gets the same server id again.
const ImLoopbackService::Group* ImLoopbackService::addressAsMember(const std::string& groupId,
                                                                  const std::string& sender, ImStanza& stanza,
                                                                  bool keepId) {
    auto group = groups_.find(groupId);
    if (group == groups_.end() || !group->second.members.count(sender)) return nullptr;
    stanza.attr("type", "groupchat");
    if (!keepId || stanza.attrOr("id").empty())
        stanza.attr("id", serverId(sender, stanza.attrOr("id"), digestOf(stanza)));
    stanza.attr("from", ImCodec::memberAddress(addressing_, groupId, sender));
    return &group->second;
}

// to names the session that just started: only it gets the unacknowledged entries again. The
// offline entries go to every open session.
void ImLoopbackService::flushOffline(const std::string& username, const std::shared_ptr<ImLoopbackTransport>& to) {
    auto open = openTransports(username);
    if (open.empty()) return;
    auto& user = users_[username];
    dropExpired(user);
    if (to && answers(to)) {
        // Handed over before and never answered: the client may have lost it
        // (its commit failed, or it ended first). It may also hold it, and
        // then answers the repeat without storing it again.
        for (const auto& u : user.unacknowledged) deliver(to, u.xml);
    }
    if (user.offline.empty()) return;
    auto waiting = std::move(user.offline);
    // A moved-from deque is left in an unspecified state, so it is cleared to be sure the queue
    // starts empty before keep adds to the other one.
    user.offline.clear();
    const bool answering = std::any_of(open.begin(), open.end(), [&](const auto& t) { return answers(t); });
    for (auto& kept : waiting) {
        for (auto& t : open) deliver(t, kept.xml);
        // Kept on (from when it was first kept) for a session that answers;
        // written once and let go when none does.
        if (answering && !kept.id.empty()) keep(username, user.unacknowledged, std::move(kept));
    }
    changed();
}

// Searches newest first. Only an entry with the same client id counts: a matching digest returns
// its server id at any age, and an entry without a digest matches only inside repeatWindow_.
std::optional<std::string> ImLoopbackService::knownServerId(const std::string& sender, const std::string& clientId,
                                                            const std::string& digest) const {
    auto it = serverIds_.find(sender);
    if (it == serverIds_.end()) return std::nullopt;
    const long long windowStart = nowMs() - std::llround(repeatWindow_ * 1000.0);
    for (auto id = it->second.rbegin(); id != it->second.rend(); ++id) {
        if (id->clientId != clientId) continue;
        if (id->digest == digest) return id->mid;
        // Remembered by an earlier version, without its content: taken for
        // a resend while it may still be one.
        if (id->digest.empty() && id->atMs >= windowStart) return id->mid;
    }
    return std::nullopt;
}

// Below rememberedIds_ entries there is always room. When full, there is room only if the oldest
// entry is outside the window, because rememberServerId drops only entries like that.
bool ImLoopbackService::canRemember(const std::string& sender) {
    auto it = serverIds_.find(sender);
    if (it == serverIds_.end() || it->second.size() < rememberedIds_) return true;
    // Full: the oldest may go only once no client may still resend it.
    return it->second.front().atMs < nowMs() - std::llround(repeatWindow_ * 1000.0);
}

// The list is trimmed from the front only while it is over the limit and its oldest entry is
// outside the window, so inside the window it can grow past rememberedIds_.
void ImLoopbackService::rememberServerId(const std::string& sender, const std::string& clientId,
                                         const std::string& digest, const std::string& mid, long long atMs) {
    touchIds(sender);
    SenderIds& ids = serverIds_[sender];
    ids.push_back({clientId, digest, mid, atMs});
    const long long windowStart = nowMs() - std::llround(repeatWindow_ * 1000.0);
    while (ids.size() > rememberedIds_ && ids.front().atMs < windowStart) ids.pop_front();
    changed();
}

std::string ImLoopbackService::serverId(const std::string& sender, const std::string& clientId,
                                        const std::string& digest) {
    // An empty client id always gets a fresh id that is not remembered, since a resend of it could
    // not be recognised.
    if (auto known = clientId.empty() ? std::nullopt : knownServerId(sender, clientId, digest)) return *known;
    // 128 random bits in hexadecimal: no "_", which clients read as a
    // separator in the ids of error answers.
    std::string mid = randomHex(16);
    if (!clientId.empty()) rememberServerId(sender, clientId, digest, mid, nowMs());
    return mid;
}

// ---- changes saved before they are told

void ImLoopbackService::begin() {
    // Starts a new change, replacing any open one, and forgets the last refusal.
    change_.emplace();
    lastRefusal_.clear();
}

void ImLoopbackService::touch(const std::string& username) {
    // Only the first touch of a user in a change takes a snapshot, so a rollback goes back to the
    // state before the change, not to some point during it.
    if (!change_ || change_->users.count(username)) return;
    const User& user = users_[username];
    change_->users.emplace(username, std::make_pair(user.offline, user.unacknowledged));
}

void ImLoopbackService::touchIds(const std::string& sender) {
    // An absent sender is snapshotted as an empty list, so a rollback clears ids first remembered
    // during the change.
    if (!change_ || change_->ids.count(sender)) return;
    auto it = serverIds_.find(sender);
    change_->ids.emplace(sender, it == serverIds_.end() ? SenderIds{} : it->second);
}

bool ImLoopbackService::commit() {
    // With no open change there is nothing to save or hold back, so this counts as success.
    if (!change_) return true;
    Change change = std::move(*change_);
    change_.reset();
    // A change already refused is not saved. A failed save refuses the change, so nothing unsaved
    // is ever told to clients.
    if (!change.refused && !save()) {
        change.refused = true;
        change.why = "the IM service cannot save its state in " + statePath_;
    }
    if (change.refused) {
        // Undone: nobody was told of it, and it may be sent again.
        for (auto& [name, queues] : change.users) {
            auto user = users_.find(name);
            // A user removed while the change was open is not recreated by the rollback.
            if (user == users_.end()) continue;
            user->second.offline = std::move(queues.first);
            user->second.unacknowledged = std::move(queues.second);
        }
        for (auto& [sender, ids] : change.ids) serverIds_[sender] = std::move(ids);
        lastRefusal_ = change.why;
        return false;
    }
    lastRefusal_.clear();
    // Only after the save succeeds are the held deliveries sent, in the order they were made.
    for (auto& [t, xml] : change.outbox) t->deliverXML(xml);
    return true;
}

// ---- sessions

void ImLoopbackService::signIn(const std::shared_ptr<ImLoopbackTransport>& transport,
                               const im::ImCredentials& credentials, im::ImTransport::SignInCompletion completion) {
    auto user = users_.find(credentials.username);
    // Sign-up runs only when signUp_ is set, the user is unknown, and the credentials carry a
    // username and a password but no token.
    if (user == users_.end() && signUp_ && credentials.token.empty() && !credentials.password.empty() &&
        !credentials.username.empty()) {
        addUser(credentials.username, credentials.password);
        // The callback is copied before it runs, so one that reassigns signUp_ does not destroy
        // the function while it is running; the user is looked up again afterwards because the
        // callback may change users_.
        auto welcome = signUp_;
        welcome(*this, credentials.username);
        user = users_.find(credentials.username);
    }
    bool ok = false;
    if (user != users_.end()) {
        if (!credentials.token.empty()) {
            auto t = tokens_.find(credentials.token);
            // A token sign-in needs a token that was issued to this same username; otherwise the
            // password is checked.
            ok = t != tokens_.end() && t->second == credentials.username;
        } else {
            ok = passwordMatches(user->second, credentials.password);
        }
    }
    if (!ok) {
        if (completion) completion(std::nullopt, im::ImError(im::ImErrorCode::AuthenticationFailed, "wrong user name or password"));
        return;
    }
    // A token sign-in keeps its token, and a password sign-in gets a new random one; either way
    // the token is recorded for this user.
    std::string token = credentials.token.empty() ? randomHex(16) : credentials.token;
    tokens_[token] = credentials.username;
    // A transport that signs in again reuses its session, which takes the new user, token and
    // answering flag.
    if (Session* s = sessionOf(transport.get())) {
        s->username = credentials.username;
        s->token = token;
        s->up = true;
        s->answers = credentials.answersStoredMessages;
    } else {
        sessions_.push_back({transport, credentials.username, token, true, credentials.answersStoredMessages});
    }
    // The stream is up and the client has its token before flushOffline hands over anything kept.
    transport->setStream(true);
    if (completion) completion(token, std::nullopt);
    flushOffline(credentials.username, transport);
}

// Also prunes expired sessions; the token stays valid, unlike with logOff.
void ImLoopbackService::signOut(const ImLoopbackTransport* transport) {
    sessions_.erase(std::remove_if(sessions_.begin(), sessions_.end(),
                                   [&](const Session& s) {
                                       return s.transport.expired() || s.transport.lock().get() == transport;
                                   }),
                    sessions_.end());
}

void ImLoopbackService::logOff(const ImLoopbackTransport* transport) {
    // Revoking the token also ends the file store's acceptance of it, since the store asks
    // tokenOwner.
    if (const Session* s = sessionOf(transport)) tokens_.erase(s->token);
    signOut(transport);
}

// Sessions and tokens stay; while the stream is down, messages for the user are kept offline.
void ImLoopbackService::dropStream(const std::string& username) {
    for (auto& s : sessions_)
        if (s.username == username && s.up)
            if (auto t = s.transport.lock()) {
                s.up = false;
                t->setStream(false);
            }
}

void ImLoopbackService::restoreStream(const std::string& username) {
    std::vector<std::shared_ptr<ImLoopbackTransport>> restored;
    for (auto& s : sessions_)
        if (s.username == username && !s.up)
            if (auto t = s.transport.lock()) {
                s.up = true;
                t->setStream(true);
                restored.push_back(t);
            }
    // A stream that comes back is a new session: what its client was handed
    // before and never answered comes again.
    for (const auto& t : restored) flushOffline(username, t);
    // With no session restored, anything kept is still offered to whatever sessions are open.
    if (restored.empty()) flushOffline(username);
}

void ImLoopbackService::inject(const std::string& username, const std::string& xml) {
    // The raw XML goes straight to the user's open sessions; it is not parsed, kept or routed.
    for (auto& t : openTransports(username)) deliver(t, xml);
}

void ImLoopbackService::signInElsewhere(const std::string& username) {
    // The transports are told first, while their sessions still count as open; then every session
    // of the user goes down, expired ones included.
    for (auto& t : openTransports(username)) t->signedInElsewhere();
    for (auto& s : sessions_)
        if (s.username == username) s.up = false;
}

void ImLoopbackService::removeFromServer(const std::string& username) {
    for (auto& t : openTransports(username)) t->removedFromServer();
    for (auto& s : sessions_)
        if (s.username == username) s.up = false;
    // Erasing the user drops their password and both message queues; their sessions are marked
    // down just before.
    users_.erase(username);
    changed();
}

// ---- routing

void ImLoopbackService::receive(const ImLoopbackTransport* transport, const std::string& xml) {
    // Every stanza is recorded with its sender, or with an empty name for an unknown session,
    // before any check, so receivedFrom also sees stanzas that are dropped.
    const Session* session = sessionOf(transport);
    received_.push_back(xml);
    senders_.push_back(session ? session->username : std::string());
    if (!session || !session->up) return;
    if (xml.size() > im::kMaxStanzaBytes) {
        // As Prosody does: the stream that sent it is closed.
        for (auto& s : sessions_)
            if (&s == session)
                if (auto t = s.transport.lock()) {
                    // Only the session that sent the oversized stanza goes down; the user's other
                    // sessions stay up.
                    s.up = false;
                    t->streamEnded();
                }
        return;
    }
    std::string sender = session->username;
    auto parsed = ImStanza::parse(xml);
    // Stanzas that do not parse, or are not messages, are dropped after being recorded.
    if (!parsed || parsed->name() != "message") return;
    ImStanza stanza = *parsed;
    // Only the service and its rooms date what they relay: clients take a
    // delay stamp in their names, so one a sender wrote goes no further.
    stanza.removeChildren("delay", im::kDelayNamespace);
    std::string senderAddress = ImCodec::userAddress(addressing_, sender);
    std::string fullSender = senderAddress + "/" + transport->resource();
    auto target = ImCodec::parseAddress(addressing_, stanza.attrOr("to"));
    // from is overwritten with the session's own full address, so a client cannot send as anyone
    // else.
    stanza.attr("from", fullSender);

    if (const ImStanza* release = stanza.child("release", im::kKeepingNamespace)) {
        // The client leaves it unstored on purpose: the service lets go of
        // it, and the release is its own, for nobody else.
        released(sender, bareAddress(release->attrOr("from")), release->attrOr("id"));
        return;
    }
    if (isAnswer(stanza)) {
        // The client's receipt goes out after its commit: what it names is
        // stored there, and the service lets go of it.
        if (const ImStanza* received = stanza.child("received", im::kReceiptsNamespace)) {
            // The id comes from the receipt's id attribute, else from its text, else from the
            // stanza's own id.
            std::string id = received->attrOr("id", received->text());
            // The conversation is the bare to of the receipt, meaning the peer whose message is
            // acknowledged; that matches the from that awaitedAnswer keyed the kept entry by.
            released(sender, bareAddress(stanza.attrOr("to")), id.empty() ? stanza.attrOr("id") : id);
        }
        // Receipts to a known user are passed on; receipts to groups are not. awaitedAnswer gives
        // no key for an answer, so a receipt kept offline is never held unacknowledged.
        if (!target.isGroup && users_.count(target.name)) deliverOrKeep(target.name, stanza, nullptr);
        return;
    }
    // A message without a body, such as a chat state, goes no further.
    if (!stanza.child("body")) return;
    const std::string clientId = stanza.attrOr("id");
    // The service answers from its own address, the only one clients take
    // confirmations and refusals from.
    auto answer = [&](ImStanza s) {
        s.attr("from", addressing_.chatDomain);
        // Only the transport that sent the message gets the answer, and only while its stream is
        // still up.
        for (auto& t : openTransports(sender)) {
            if (t.get() == transport) deliver(t, s.toXML());
        }
    };
    if (refuseNext_) {
        auto [code, suffix] = *refuseNext_;
        refuseNext_.reset();
        answer(ImCodec::errorAnswer(fullSender, clientId + suffix, code));
        return;
    }
    // A resend after a lost confirmation: the first went its way, and only
    // the confirmation is given again. The same id with another content is
    // another message (another device of the user may count ids alike).
    const std::string digest = digestOf(stanza);
    if (auto known = clientId.empty() ? std::nullopt : knownServerId(sender, clientId, digest)) {
        // withhold_ drops confirmations but not delivery, so a test can make a client resend a
        // message the service already has.
        if (!withhold_) answer(ImCodec::serverConfirmation(fullSender, clientId, *known));
        return;
    }
    const bool isGroupMessage = stanza.attrOr("type") == "groupchat";
    // A groupchat message with a roomtype child goes to a chatroom; any other groupchat goes to a
    // group.
    const bool chatroom = isGroupMessage && stanza.child("roomtype") != nullptr;
    auto& table = chatroom ? rooms_ : groups_;
    auto group = table.find(target.name);
    if (isGroupMessage) {
        if (group == table.end() || !group->second.members.count(sender)) {
            // The error codes are 406 for an unknown group or a sender who is not a member, 404
            // for an unknown peer, and 506 when the peer has blocked the sender.
            answer(ImCodec::errorAnswer(fullSender, clientId, 406));
            return;
        }
    } else {
        auto peer = users_.find(target.name);
        if (peer == users_.end()) {
            answer(ImCodec::errorAnswer(fullSender, clientId, 404));
            return;
        }
        const auto& blocked = peer->second.blocked;
        if (std::find(blocked.begin(), blocked.end(), sender) != blocked.end()) {
            answer(ImCodec::errorAnswer(fullSender, clientId, 506));
            return;
        }
    }
    // A resend the service could not tell from a new message would reach the
    // peer twice: rather refused while every id remembered may still come again.
    if (!clientId.empty() && !canRemember(sender)) {
        answer(refusal(fullSender, clientId));
        return;
    }
    // Kept, remembered and saved before anyone hears of it; undone, and
    // refused to the sender, when it cannot be.
    begin();
    // A new message gets a fresh random id; resends were already answered above with their
    // remembered one.
    const std::string mid = randomHex(16);
    stanza.attr("id", mid);
    if (isGroupMessage) {
        stanza.attr("from", ImCodec::memberAddress(addressing_, target.name, sender));
        for (const auto& member : group->second.members) {
            if (member == sender) continue;
            if (chatroom) {
                // Chatroom occupants who are not online get nothing kept, since handOver returns
                // when no session is open; live occupants get the plain XML, and a kept copy is
                // stamped.
                handOver(member, openTransports(member), stanza.toXML(), stamped(stanza, nowMs()),
                         awaitedAnswer(stanza));
            } else {
                deliverOrKeep(member, stanza, nullptr);
            }
        }
    } else {
        deliverOrKeep(target.name, stanza, nullptr);
        // The sender's other devices get a copy too.
        if (target.name != sender) {
            std::string copy = stanza.toXML();
            for (auto& t : openTransports(sender, transport)) deliver(t, copy);
        }
    }
    // Remembered inside the change, so a rollback forgets the id and a resend after the refusal is
    // tried as a new message.
    if (!clientId.empty()) rememberServerId(sender, clientId, digest, mid, nowMs());
    // On refusal the outbox was dropped, so no recipient heard of the message; the sender's client
    // gets the 500 wait error and may send again.
    if (!commit()) {
        fnd::log("ImLoopbackService: refuses a message of " + sender + ": " + lastRefusal_);
        answer(refusal(fullSender, clientId));
        return;
    }
    if (clientId.empty()) return;  // nothing to confirm it by
    if (!withhold_) answer(ImCodec::serverConfirmation(fullSender, clientId, mid));
}

// ---- chatrooms, groups, contacts, push

std::optional<im::ImError> ImLoopbackService::joinChatroom(const ImLoopbackTransport* transport,
                                                           const std::string& roomId, im::ImChatroom& room) {
    // room is filled in even when the user already occupies it. Joining notifies the other
    // occupants, not the one who joins.
    const Session* s = sessionOf(transport);
    if (!s) return im::ImError(im::ImErrorCode::NotLoggedIn);
    auto it = rooms_.find(roomId);
    if (it == rooms_.end()) return im::ImError(im::ImErrorCode::NoPermission, "no such chatroom");
    room = {roomId, it->second.subject};
    std::string user = s->username;
    if (it->second.members.count(user)) return im::ImError(im::ImErrorCode::ChatroomAlreadyJoined);
    it->second.members.insert(user);
    for (const auto& other : it->second.members)
        if (other != user)
            for (auto& t : openTransports(other)) t->occupantChanged(room, user, true);
    return std::nullopt;
}

// Leaving a room one was not in still tells the remaining occupants.
std::optional<im::ImError> ImLoopbackService::leaveChatroom(const ImLoopbackTransport* transport,
                                                            const std::string& roomId) {
    const Session* s = sessionOf(transport);
    if (!s) return im::ImError(im::ImErrorCode::NotLoggedIn);
    auto it = rooms_.find(roomId);
    if (it == rooms_.end()) return im::ImError(im::ImErrorCode::NoPermission, "no such chatroom");
    std::string user = s->username;
    it->second.members.erase(user);
    im::ImChatroom room{roomId, it->second.subject};
    for (const auto& other : it->second.members)
        for (auto& t : openTransports(other)) t->occupantChanged(room, user, false);
    return std::nullopt;
}

// Does nothing unless the user was an occupant. The kicked user's sessions hear of it first, then
// the others; rooms are not saved with occupants, so no save is scheduled.
void ImLoopbackService::kick(const std::string& roomId, const std::string& username, long long reason) {
    auto it = rooms_.find(roomId);
    if (it == rooms_.end() || !it->second.members.erase(username)) return;
    im::ImChatroom room{roomId, it->second.subject};
    for (auto& t : openTransports(username)) t->kicked(room, reason);
    for (const auto& other : it->second.members)
        for (auto& t : openTransports(other)) t->occupantChanged(room, username, false);
}

// Only membership changes: the group's history and anything already kept for the user stay.
void ImLoopbackService::removeFromGroup(const std::string& groupId, const std::string& username, long long reason) {
    auto it = groups_.find(groupId);
    if (it == groups_.end() || !it->second.members.erase(username)) return;
    changed();
    for (auto& t : openTransports(username)) t->leftGroup({groupId, it->second.subject}, reason);
}

// An unknown session gets an empty list here and in the two lookups below.
std::vector<im::ImGroup> ImLoopbackService::groupsOf(const ImLoopbackTransport* transport) const {
    std::vector<im::ImGroup> out;
    const Session* s = sessionOf(transport);
    if (!s) return out;
    for (const auto& [id, g] : groups_)
        if (g.members.count(s->username)) out.push_back({id, g.subject});
    return out;
}

std::vector<im::ImBuddy> ImLoopbackService::buddiesOf(const ImLoopbackTransport* transport) const {
    std::vector<im::ImBuddy> out;
    const Session* s = sessionOf(transport);
    if (!s) return out;
    auto it = users_.find(s->username);
    if (it != users_.end())
        for (const auto& b : it->second.buddies) out.push_back({b});
    return out;
}

std::vector<std::string> ImLoopbackService::blockedOf(const ImLoopbackTransport* transport) const {
    const Session* s = sessionOf(transport);
    if (!s) return {};
    auto it = users_.find(s->username);
    return it != users_.end() ? it->second.blocked : std::vector<std::string>{};
}

// The options are stored per user, not per session, so the user's last session to set them wins.
void ImLoopbackService::setPushOptions(const ImLoopbackTransport* transport, const im::ImPushOptions& options,
                                       std::vector<std::string> ignored) {
    const Session* s = sessionOf(transport);
    if (!s) return;
    users_[s->username].push = options;
    users_[s->username].ignoredGroups = std::move(ignored);
    changed();
}

void ImLoopbackService::setDeviceToken(const ImLoopbackTransport* transport, std::optional<std::string> token) {
    const Session* s = sessionOf(transport);
    if (!s) return;
    users_[s->username].deviceToken = std::move(token);
    changed();
}

// ---- observation

std::vector<std::string> ImLoopbackService::receivedFrom(const std::string& username) const {
    std::vector<std::string> out;
    // received_ and senders_ are appended together in receive, so the same index names a stanza
    // and its sender.
    for (std::size_t i = 0; i < received_.size(); ++i)
        if (senders_[i] == username) out.push_back(received_[i]);
    return out;
}

std::size_t ImLoopbackService::offlineCount(const std::string& username) const {
    auto it = users_.find(username);
    // Counts both queues, the same total that keep checks against keptCount_.
    return it == users_.end() ? 0 : it->second.offline.size() + it->second.unacknowledged.size();
}

bool ImLoopbackService::isOnline(const std::string& username) const {
    for (const auto& s : sessions_)
        if (s.username == username && s.up && !s.transport.expired()) return true;
    return false;
}

std::optional<std::string> ImLoopbackService::tokenOwner(const std::string& token) const {
    auto it = tokens_.find(token);
    if (it == tokens_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> ImLoopbackService::deviceToken(const std::string& username) const {
    auto it = users_.find(username);
    return it == users_.end() ? std::nullopt : it->second.deviceToken;
}

std::optional<im::ImPushOptions> ImLoopbackService::pushOptions(const std::string& username) const {
    auto it = users_.find(username);
    return it == users_.end() ? std::nullopt : it->second.push;
}

std::vector<std::string> ImLoopbackService::ignoredGroups(const std::string& username) const {
    auto it = users_.find(username);
    return it == users_.end() ? std::vector<std::string>{} : it->second.ignoredGroups;
}

std::set<std::string> ImLoopbackService::occupants(const std::string& roomId) const {
    auto it = rooms_.find(roomId);
    return it == rooms_.end() ? std::set<std::string>{} : it->second.members;
}

// ---- state across runs

namespace {

fnd::Value textList(const std::vector<std::string>& texts) {
    fnd::Array out;
    for (const auto& t : texts) out.emplace_back(t);
    return fnd::Value(std::move(out));
}

// Items that are not strings are skipped, and a value that is not an array gives an empty list.
std::vector<std::string> textsOf(const fnd::Value& list) {
    std::vector<std::string> out;
    if (const auto* items = list.asArray())
        for (const auto& item : *items)
            if (item.isString()) out.push_back(item.stringValue());
    return out;
}

}  // namespace

// Writes users with their hashes, lists and both queues; groups with members and history;
// chatrooms by subject alone; sentIds; and counter. Sessions and tokens are not written, so tokens
// do not outlast the process.
std::string ImLoopbackService::stateJSON() const {
    auto keptList = [](const std::deque<Kept>& held) {
        fnd::Array out;
        for (const auto& h : held)
            out.emplace_back(fnd::Dictionary{{"conversation", fnd::Value(h.conversation)},
                                             {"id", fnd::Value(h.id)},
                                             {"xml", fnd::Value(h.xml)},
                                             {"at", fnd::Value(h.atMs)}});
        return fnd::Value(std::move(out));
    };
    fnd::Dictionary users;
    for (const auto& [name, u] : users_) {
        fnd::Dictionary user{{"salt", fnd::Value(u.salt)},
                             {"passwordHash", fnd::Value(u.passwordHash)},
                             {"buddies", textList(u.buddies)},
                             {"blocked", textList(u.blocked)},
                             {"offline", keptList(u.offline)},
                             {"unacknowledged", keptList(u.unacknowledged)},
                             {"ignoredGroups", textList(u.ignoredGroups)}};
        if (u.deviceToken) user["deviceToken"] = fnd::Value(*u.deviceToken);
        if (u.push)
            user["push"] = fnd::Value(fnd::Dictionary{
                {"displayStyle", fnd::Value(static_cast<long long>(u.push->displayStyle))},
                {"nickname", fnd::Value(u.push->nickname)}});
        users[name] = fnd::Value(std::move(user));
    }
    auto groupsOf = [](const std::map<std::string, Group>& table, bool withMembers) {
        fnd::Dictionary out;
        for (const auto& [id, g] : table) {
            fnd::Dictionary group{{"subject", fnd::Value(g.subject)}};
            if (withMembers) {
                // The member set becomes a sorted list.
                group["members"] = textList({g.members.begin(), g.members.end()});
                group["history"] = textList(g.history);
            }
            out[id] = fnd::Value(std::move(group));
        }
        return fnd::Value(std::move(out));
    };
    // Each sender's remembered ids with their content's digest, oldest
    // first, for the window to go on from there after a restart.
    fnd::Dictionary sentIds;
    for (const auto& [sender, ids] : serverIds_) {
        fnd::Array list;
        for (const auto& id : ids)
            list.emplace_back(fnd::Dictionary{{"id", fnd::Value(id.clientId)},
                                              {"digest", fnd::Value(id.digest)},
                                              {"mid", fnd::Value(id.mid)},
                                              {"at", fnd::Value(id.atMs)}});
        sentIds[sender] = fnd::Value(std::move(list));
    }
    fnd::Dictionary state{{"users", fnd::Value(std::move(users))},
                          {"groups", groupsOf(groups_, true)},
                          // Chatroom occupants are live sessions: only the rooms stay.
                          {"chatrooms", groupsOf(rooms_, false)},
                          {"sentIds", fnd::Value(std::move(sentIds))},
                          // Ids are random now; the counter stays for a build that still counts.
                          {"counter", fnd::Value(legacyCounter_)}};
    return fnd::Value(std::move(state)).toJSON();
}

// Returns false without changing anything unless users, groups and chatrooms are dictionaries and
// serverIds or sentIds is one. Otherwise it merges into the current maps rather than clearing
// them.
bool ImLoopbackService::loadState(const std::string& json) {
    const fnd::Value state = fnd::Value::fromJSON(json);
    const auto* users = state["users"].asDictionary();
    const auto* groups = state["groups"].asDictionary();
    const auto* rooms = state["chatrooms"].asDictionary();
    const auto* ids = state["serverIds"].asDictionary();     // an earlier version's, by id alone
    const auto* sentIds = state["sentIds"].asDictionary();  // with their content's digest
    if (!users || !groups || !rooms || (!ids && !sentIds)) return false;
    const long long now = nowMs();
    // A kept message as an earlier version wrote it (its text alone, or its
    // text and id) is named by where it comes from; its age counts from now.
    auto keptOf = [now](const fnd::Value& item) -> std::optional<Kept> {
        // A bare string is parsed to find its conversation and id; a stanza with nothing awaited
        // keeps empty keys.
        if (item.isString()) {
            const auto stanza = ImStanza::parse(item.stringValue());
            const auto key = stanza ? awaitedAnswer(*stanza) : std::nullopt;
            return Kept{key ? key->first : std::string(), key ? key->second : std::string(), item.stringValue(), now};
        }
        // A kept entry without an xml string is skipped; a missing at counts from now.
        if (!item["xml"].isString()) return std::nullopt;
        Kept kept{item["conversation"].stringValue(), item["id"].stringValue(), item["xml"].stringValue(),
                  item["at"].isNull() ? now : item["at"].integerValue()};
        if (!item["conversation"].isString())
            if (const auto stanza = ImStanza::parse(kept.xml)) kept.conversation = bareAddress(stanza->attrOr("from"));
        return kept;
    };
    auto keptListOf = [&](const fnd::Value& list) {
        std::deque<Kept> out;
        if (const auto* items = list.asArray())
            for (const auto& item : *items)
                if (auto kept = keptOf(item)) out.push_back(std::move(*kept));
        return out;
    };
    for (const auto& [name, u] : *users) {
        User& user = users_[name];
        user.salt = u["salt"].stringValue();
        user.passwordHash = u["passwordHash"].stringValue();
        user.buddies = textsOf(u["buddies"]);
        user.blocked = textsOf(u["blocked"]);
        user.offline = keptListOf(u["offline"]);
        user.unacknowledged = keptListOf(u["unacknowledged"]);
        user.ignoredGroups = textsOf(u["ignoredGroups"]);
        if (u["deviceToken"].isString()) user.deviceToken = u["deviceToken"].stringValue();
        // displayStyle is read back from the integer stateJSON wrote.
        if (u["push"].asDictionary())
            user.push = im::ImPushOptions{static_cast<im::ImPushDisplayStyle>(u["push"]["displayStyle"].integerValue()),
                                          u["push"]["nickname"].stringValue()};
    }
    for (const auto& [id, g] : *groups) {
        const auto members = textsOf(g["members"]);
        groups_[id] = Group{g["subject"].stringValue(), {members.begin(), members.end()}, textsOf(g["history"])};
    }
    for (const auto& [id, g] : *rooms) rooms_[id] = Group{g["subject"].stringValue(), {}, {}};
    // Entries without a string id and mid are skipped; a missing digest stays empty, so the entry
    // is matched only by time.
    if (sentIds)
        for (const auto& [sender, list] : *sentIds)
            if (const auto* items = list.asArray())
                for (const auto& id : *items)
                    if (id["id"].isString() && id["mid"].isString())
                        serverIds_[sender].push_back({id["id"].stringValue(), id["digest"].stringValue(),
                                                      id["mid"].stringValue(), id["at"].integerValue()});
    // An earlier version's ids, without their content, count from now. The
    // window's order as kept; a state of a counting build has none, and its
    // ids ("srv000123") count up in the order they were given.
    std::vector<std::string> order = textsOf(state["serverIdOrder"]);
    // Without a saved order, the ids are sorted by length and then by text, so "srv99" comes
    // before "srv100" as the counter gave them.
    if (ids && !state["serverIdOrder"].asArray()) {
        std::vector<std::pair<std::string, std::string>> byId;
        for (const auto& [key, id] : *ids)
            if (id.isString()) byId.emplace_back(id.stringValue(), key);
        std::sort(byId.begin(), byId.end(), [](const auto& a, const auto& b) {
            return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
        });
        for (auto& [id, key] : byId) order.push_back(std::move(key));
    }
    for (const auto& key : order) {
        const fnd::Value& id = ids && ids->count(key) ? ids->at(key) : fnd::Value();
        const auto newline = key.find('\n');
        // Keys take the form sender, newline, client id; a key without a newline, or without a
        // string id, is skipped.
        if (!id.isString() || newline == std::string::npos) continue;
        serverIds_[key.substr(0, newline)].push_back({key.substr(newline + 1), {}, id.stringValue(), now});
    }
    // A negative or missing counter becomes 0.
    legacyCounter_ = std::max<long long>(0, state["counter"].integerValue());
    return true;
}

// Returns whether a saved state was loaded. An unreadable file gives false and sets no path. A
// file that cannot be parsed is moved aside, and the current in-memory state is saved in its
// place.
bool ImLoopbackService::keepStateIn(const std::string& path, std::string* damagedCopy) {
    bool loaded = false;
    if (fnd::files::exists(path)) {
        auto data = fnd::files::read(path);
        if (!data) return false;  // not ours to overwrite
        loaded = loadState(data->toString());
        if (!loaded) {
            // Not a state (a write cut short, other bytes): kept as it is for
            // whoever wants to look, and the service starts new, as one whose
            // state is gone.
            auto aside = moveAsideDamaged(path);
            if (!aside) return false;
            fnd::log("ImLoopbackService: the state in " + path + " cannot be read; moved to " + *aside);
            if (damagedCopy) *damagedCopy = *aside;
        }
    }
    statePath_ = path;
    // The parent directory is created before the first save so it has somewhere to write.
    fnd::files::createDirectory(fnd::paths::deletingLastPathComponent(path));
    save();
    return loaded;
}

void ImLoopbackService::changed() {
    // Without a state path nothing is ever saved, so changes are not marked dirty.
    if (statePath_.empty()) return;
    dirty_ = true;
    if (saveQueued_) return;
    // One write for all that changes until the main queue comes round to it;
    // an answer a change sends to a client is queued after it, so nothing is
    // told before it is kept.
    saveQueued_ = true;
    // The task holds only a weak reference, so a service destroyed before the queue runs is
    // skipped, and its destructor saves instead.
    fnd::dispatch::mainQueue().async([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->saveQueued_ = false;
            if (self->dirty_) self->save();
        }
    });
}

bool ImLoopbackService::save() {
    if (statePath_.empty()) return true;
    // dirty_ stays set when the write fails, so the next change or the destructor tries again;
    // commit reads the return value to refuse.
    dirty_ = !fnd::files::writeDurably(statePath_, stateJSON(), 0600);
    if (dirty_) fnd::log("ImLoopbackService: cannot keep the service's state in " + statePath_);
    return !dirty_;
}

}  // namespace sandbox
