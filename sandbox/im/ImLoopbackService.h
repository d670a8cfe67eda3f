#pragma once
// The hosted IM service on loopback, in one process: it signs users in, routes
// one-to-one, group and chatroom stanzas between the clients' transports,
// confirms each message with a server id ("mid", 128 random bits, so that no
// two runs, processes or restored states give one out twice), keeps messages
// for users whose stream is down and hands them over later with delay stamps,
// and can be told to misbehave (withhold confirmations, answer errors, drop the
// stream, inject raw stanzas) so that tests can watch the client cope.
//
// What it hands to a session that says at sign-in that it answers (the app's
// client) it keeps until that session's receipt or release names it, by its
// conversation and id, and hands over again at the user's next sign-in what
// none answered; a session that does not answer gets each message once and
// nothing is kept for it. What it keeps per user is bounded (a count and an
// age); a message it cannot keep is refused to its sender. A message a sender
// writes again under the same id and with the same content (a resend after a
// lost confirmation) is confirmed again with the same server id and not routed
// a second time, for at least the repeat window; another content under a used
// id is a new message. Nothing is confirmed before it is saved.
//
// Like a hosted service, it can outlive its clients' runs: keepStateIn() makes
// it keep its accounts, groups, the messages it holds for users and the ids it
// remembers in a file, so that a relaunch finds them as they were left.
// Session tokens and chatroom occupants belong to the streams and end with the
// process.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "im/ImCodec.h"
#include "im/ImError.h"
#include "im/ImRecords.h"
#include "im/ImTransport.h"

namespace sandbox {

class ImLoopbackTransport;

class ImLoopbackService : public std::enable_shared_from_this<ImLoopbackService> {
public:
    explicit ImLoopbackService(im::ImAddressing addressing);
    // Writes what it has not written yet to its state file.
    ~ImLoopbackService();
    ImLoopbackService(const ImLoopbackService&) = delete;
    ImLoopbackService& operator=(const ImLoopbackService&) = delete;

    // What a deployment keeps: per user, at most this many messages, none
    // older than this; per sender, each client id with its content's digest
    // for at least the repeat window, and at most this many of them.
    static constexpr std::size_t kDefaultKeptCount = 10000;
    static constexpr double kDefaultKeptAge = 30 * 86400.0;
    static constexpr double kDefaultRepeatWindow = 600;
    static constexpr std::size_t kDefaultRememberedIds = 10000;

    const im::ImAddressing& addressing() const { return addressing_; }

    // ---- accounts and data
    void addUser(const std::string& username, const std::string& password);
    void setBuddies(const std::string& username, std::vector<std::string> buddies);
    void setBlocked(const std::string& username, std::vector<std::string> blocked);
    void createGroup(const std::string& groupId, const std::string& subject, std::vector<std::string> members);
    void createChatroom(const std::string& roomId, const std::string& subject);
    // A new member of a group: the group's history (what postToGroup filed)
    // is kept for them, as for a member offline, so that they read what was
    // said before they came. False when the group is unknown.
    bool addToGroup(const std::string& groupId, const std::string& username);
    // While set (not empty), a user the service does not know who signs in
    // with a password gets an account with that password, as the platform's
    // API makes one when a user first signs up; `welcome` runs for each new
    // one (to put them in their groups) before the sign-in completes.
    using SignUp = std::function<void(ImLoopbackService&, const std::string& username)>;
    void setSignUp(SignUp welcome) { signUp_ = std::move(welcome); }

    // ---- state across runs
    // Loads the state kept in the file at `path`, when there is one, and keeps
    // every later change there (written whole, atomically, readable by its
    // owner only; passwords only as salted hashes), once per turn of the main
    // queue however much changed in it; a message it routes or files, and the
    // id it remembers for it, are written (durably) before it is confirmed.
    // True when a state was loaded: the service is the one of an earlier run,
    // with its history; false when it starts new. A file that is read but is
    // not a state (empty, cut short, other bytes) is moved aside, as it is,
    // under a name of its own beside it (`damagedCopy` gets its path), and
    // the service starts new; one that cannot be read, or moved, is left alone
    // and nothing is kept.
    bool keepStateIn(const std::string& path, std::string* damagedCopy = nullptr);
    // A message stanza a member wrote into a group at `sentAtMs` (ms since 1970),
    // filed as the group's history: the other members get it stamped with that
    // time, at once when signed in, else at their next sign-in. The history is
    // the service's own record, already numbered: it keeps the stanza's id
    // (a new server id only when it has none), so that history filed again by
    // a service that lost its state is the same message to a client that kept
    // it. False when the group or the member is unknown, or when it cannot be
    // kept or saved (then nobody gets it).
    bool postToGroup(const std::string& groupId, const std::string& sender, im::ImStanza stanza, long long sentAtMs);
    // A message stanza a member writes into a group now, as from the member's
    // own client: signed-in members get it live (no delay stamp, so their
    // client takes it as a new message, not as history), the others at their
    // next sign-in stamped with now. False when the group or the member is
    // unknown, or when it cannot be kept or saved (then nobody gets it).
    bool sendToGroup(const std::string& groupId, const std::string& sender, im::ImStanza stanza);

    // ---- bounds
    void setKeptCount(std::size_t count) { keptCount_ = count; }
    void setKeptAge(double seconds) { keptAge_ = seconds; }
    void setRepeatWindow(double seconds) { repeatWindow_ = seconds; }
    void setRememberedIds(std::size_t count) { rememberedIds_ = count; }

    // ---- behaviour
    void setWithholdConfirmations(bool withhold) { withhold_ = withhold; }
    // While set, every buddy-list fetch is answered with this error and no
    // buddies; the block list still answers. Nothing: fetches succeed again.
    void setBuddyFetchError(std::optional<im::ImError> error) { buddyFetchError_ = std::move(error); }
    const std::optional<im::ImError>& buddyFetchError() const { return buddyFetchError_; }
    // The next message from a client is refused with this XMPP error code; the
    // answer's id gets `idSuffix` appended (the service may add "_<n>").
    void refuseNextMessage(long xmppCode, std::string idSuffix = {});
    void dropStream(const std::string& username);
    void restoreStream(const std::string& username);
    // Raw XML to every open session of the user (parsed by their transport).
    void inject(const std::string& username, const std::string& xml);
    void kick(const std::string& roomId, const std::string& username, long long reason);
    void removeFromGroup(const std::string& groupId, const std::string& username, long long reason);
    void signInElsewhere(const std::string& username);
    void removeFromServer(const std::string& username);

    // ---- what the service saw
    // Every stanza a client sent, as the XML text it arrived in, in order.
    const std::vector<std::string>& received() const { return received_; }
    std::vector<std::string> receivedFrom(const std::string& username) const;
    // The messages the service holds for a user: those not handed over yet
    // and those handed over that no receipt or release answered.
    std::size_t offlineCount(const std::string& username) const;
    bool isOnline(const std::string& username) const;
    // Why the last message the service was given could not be kept or saved
    // (empty when it was).
    const std::string& lastRefusal() const { return lastRefusal_; }
    std::optional<std::string> tokenOwner(const std::string& token) const;
    std::optional<std::string> deviceToken(const std::string& username) const;
    std::optional<im::ImPushOptions> pushOptions(const std::string& username) const;
    std::vector<std::string> ignoredGroups(const std::string& username) const;
    std::set<std::string> occupants(const std::string& roomId) const;

    // ---- called by the transports
    void signIn(const std::shared_ptr<ImLoopbackTransport>& transport, const im::ImCredentials& credentials,
                im::ImTransport::SignInCompletion completion);
    void signOut(const ImLoopbackTransport* transport);
    // Signs out and ends the session token the sign-in was given.
    void logOff(const ImLoopbackTransport* transport);
    void receive(const ImLoopbackTransport* transport, const std::string& xml);
    std::optional<im::ImError> joinChatroom(const ImLoopbackTransport* transport, const std::string& roomId,
                                            im::ImChatroom& room);
    std::optional<im::ImError> leaveChatroom(const ImLoopbackTransport* transport, const std::string& roomId);
    std::vector<im::ImGroup> groupsOf(const ImLoopbackTransport* transport) const;
    std::vector<im::ImBuddy> buddiesOf(const ImLoopbackTransport* transport) const;
    std::vector<std::string> blockedOf(const ImLoopbackTransport* transport) const;
    void setPushOptions(const ImLoopbackTransport* transport, const im::ImPushOptions& options,
                        std::vector<std::string> ignored);
    void setDeviceToken(const ImLoopbackTransport* transport, std::optional<std::string> token);

private:
    struct Session {
        std::weak_ptr<ImLoopbackTransport> transport;
        std::string username;
        std::string token;  // the session token this sign-in was given
        bool up = true;
        bool answers = false;  // it answers each message it is handed
    };
    // A message kept for a user, stamped for a later handing over, under the
    // conversation and id a receipt or release names (no id: nothing names
    // it, it is only handed over once).
    struct Kept {
        std::string conversation, id, xml;
        long long atMs = 0;  // when it was kept
    };
    struct User {
        std::string salt, passwordHash;  // hex; no password is kept in the clear
        std::vector<std::string> buddies;
        std::vector<std::string> blocked;
        std::deque<Kept> offline;         // not handed over yet
        std::deque<Kept> unacknowledged;  // handed to an answering session, not answered yet
        std::optional<std::string> deviceToken;
        std::optional<im::ImPushOptions> push;
        std::vector<std::string> ignoredGroups;
    };
    // A client id a sender used, the server id it was given and the digest of
    // what it carried (empty for one an earlier version remembered: it then
    // stands for any content), oldest first.
    struct SentId {
        std::string clientId, digest, mid;
        long long atMs = 0;
    };
    using SenderIds = std::deque<SentId>;
    struct Group {
        std::string subject;
        std::set<std::string> members;
        std::vector<std::string> history;  // what postToGroup filed, oldest first
    };
    // A change that is saved before anyone hears of it: what it changes is
    // noted first so that a change that cannot be kept or saved is undone,
    // and what it hands over waits until it is saved.
    struct Change {
        std::map<std::string, std::pair<std::deque<Kept>, std::deque<Kept>>> users;  // as they were
        std::map<std::string, SenderIds> ids;                                     // as they were
        std::vector<std::pair<std::shared_ptr<ImLoopbackTransport>, std::string>> outbox;
        bool refused = false;  // something could not be kept, or saved
        std::string why;
    };

    Session* sessionOf(const ImLoopbackTransport* transport);
    const Session* sessionOf(const ImLoopbackTransport* transport) const;
    std::vector<std::shared_ptr<ImLoopbackTransport>> openTransports(const std::string& username,
                                                                     const ImLoopbackTransport* except = nullptr);
    // Delivers to the user's open sessions, or keeps it for later with a delay stamp.
    void deliverOrKeep(const std::string& username, const im::ImStanza& stanza, const ImLoopbackTransport* except);
    void deliver(const std::shared_ptr<ImLoopbackTransport>& t, const std::string& xml);
    // Hands `xml` to the open sessions and, when one of them answers and
    // the stanza is answered by `key` (conversation, id), keeps it (as
    // `stampedXml`, for a later handing over) until that answer comes.
    void handOver(const std::string& username, const std::vector<std::shared_ptr<ImLoopbackTransport>>& open,
                  const std::string& xml, const std::string& stampedXml,
                  const std::optional<std::pair<std::string, std::string>>& key);
    bool answers(const std::shared_ptr<ImLoopbackTransport>& t) const;
    // Hands over what waits for the user; with `to` (when it answers), also
    // what the user's clients were handed before without an answer, to that
    // session alone.
    void flushOffline(const std::string& username, const std::shared_ptr<ImLoopbackTransport>& to = nullptr);
    // A receipt or release from the user's client: it names a message it
    // stored, or leaves unstored on purpose; the service lets go of it.
    void released(const std::string& username, const std::string& conversation, const std::string& id);
    // Keeps a message for the user, within the bounds; false (and the change
    // refused) when it cannot.
    bool keep(const std::string& username, std::deque<Kept>& where, Kept kept);
    // Drops what the user keeps past the age bound.
    void dropExpired(User& user);
    std::string stamped(im::ImStanza stanza, long long atMs) const;
    // The server id the sender's client id was given for this content, if the
    // service still remembers it.
    std::optional<std::string> knownServerId(const std::string& sender, const std::string& clientId,
                                             const std::string& digest) const;
    // False when the sender's memory is full of ids still in the window.
    bool canRemember(const std::string& sender);
    void rememberServerId(const std::string& sender, const std::string& clientId, const std::string& digest,
                          const std::string& mid, long long atMs);
    std::string serverId(const std::string& sender, const std::string& clientId, const std::string& digest);
    // What tells a resend from another message under the same id.
    std::string digestOf(const im::ImStanza& stanza) const;
    // Begins a change saved before it is told (see Change); commit() saves it
    // and hands over what waited, or undoes it: false then.
    void begin();
    void touch(const std::string& username);
    void touchIds(const std::string& sender);
    bool commit();
    long long nowMs() const;
    // Addresses a member's stanza as the group relays it (type, server id
    // unless `keepId` and it has one, the member's address in the group); null
    // when the group or the member is unknown.
    const Group* addressAsMember(const std::string& groupId, const std::string& sender, im::ImStanza& stanza,
                                 bool keepId = false);
    static std::string passwordHash(const std::string& salt, const std::string& password);
    bool passwordMatches(const User& user, const std::string& password) const;
    // Marks the state to be written to the file it is kept in, when it is
    // kept, on the next turn of the main queue.
    void changed();
    bool save();
    std::string stateJSON() const;
    bool loadState(const std::string& json);

    im::ImAddressing addressing_;
    std::map<std::string, User> users_;
    std::map<std::string, std::string> tokens_;
    std::vector<Session> sessions_;
    std::map<std::string, Group> groups_;
    std::map<std::string, Group> rooms_;
    std::map<std::string, SenderIds> serverIds_;
    std::optional<Change> change_;
    std::string lastRefusal_;
    std::size_t keptCount_ = kDefaultKeptCount;
    double keptAge_ = kDefaultKeptAge;
    double repeatWindow_ = kDefaultRepeatWindow;
    std::size_t rememberedIds_ = kDefaultRememberedIds;
    std::vector<std::string> received_;
    std::vector<std::string> senders_;
    bool withhold_ = false;
    std::optional<im::ImError> buddyFetchError_;
    std::optional<std::pair<long, std::string>> refuseNext_;
    // The id counter of an earlier version's state, kept in the file for it.
    long long legacyCounter_ = 0;
    SignUp signUp_;
    std::string statePath_;
    bool dirty_ = false, saveQueued_ = false;
};

}  // namespace sandbox
