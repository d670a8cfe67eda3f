#pragma once
// The hosted IM service on loopback, in one process: it signs users in, routes
// one-to-one, group and chatroom stanzas between the clients' transports,
// confirms each message with a server id ("mid", 128 random bits, so that no
// two runs, processes or restored states give one out twice), keeps messages
// for users whose stream is down and hands them over later with delay stamps,
// and can be told to misbehave (withhold confirmations, answer errors, drop the
// stream, inject raw stanzas) so that tests can watch the client cope.
//
// What it hands to a client it keeps until that client's receipt says the
// client stored it (the receipt goes out only after the client's commit), and
// hands over again at the user's next sign-in what no receipt answered. A
// message a sender writes again under the same id (a resend after a lost
// confirmation) is confirmed again with the same server id and not routed a
// second time, as long as the id is among the sender's last 200.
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

    // The client ids of each sender the service remembers, to know a resend.
    static constexpr std::size_t kRememberedIds = 200;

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
    // queue however much changed in it, and before any answer the change
    // sends reaches a client (it was queued first). True when a state was
    // loaded: the service is the one of an earlier run, with its history;
    // false when it starts new, or when the file cannot be read as a state
    // (then it is left alone and nothing is kept).
    bool keepStateIn(const std::string& path);
    // A message stanza a member wrote into a group at `sentAtMs` (ms since 1970),
    // filed as the group's history: the other members get it stamped with that
    // time, at once when signed in, else at their next sign-in. The history is
    // the service's own record, already numbered: it keeps the stanza's id
    // (a new server id only when it has none), so that history filed again by
    // a service that lost its state is the same message to a client that kept
    // it. False when the group or the member is unknown.
    bool postToGroup(const std::string& groupId, const std::string& sender, im::ImStanza stanza, long long sentAtMs);
    // A message stanza a member writes into a group now, as from the member's
    // own client: signed-in members get it live (no delay stamp, so their
    // client takes it as a new message, not as history), the others at their
    // next sign-in stamped with now. False when the group or the member is unknown.
    bool sendToGroup(const std::string& groupId, const std::string& sender, im::ImStanza stanza);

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
    // and those handed over that no receipt answered.
    std::size_t offlineCount(const std::string& username) const;
    bool isOnline(const std::string& username) const;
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
    };
    // A message handed to the user's client, stamped for its next handing
    // over, until the client's receipt names its id.
    struct Unacknowledged {
        std::string id, xml;
    };
    struct User {
        std::string salt, passwordHash;  // hex; no password is kept in the clear
        std::vector<std::string> buddies;
        std::vector<std::string> blocked;
        std::deque<std::string> offline;  // not handed over yet, stamped
        std::deque<Unacknowledged> unacknowledged;
        std::optional<std::string> deviceToken;
        std::optional<im::ImPushOptions> push;
        std::vector<std::string> ignoredGroups;
    };
    // The server ids given to a sender's last client ids, oldest first.
    struct SenderIds {
        std::map<std::string, std::string> ids;  // client id -> server id
        std::deque<std::string> order;
    };
    struct Group {
        std::string subject;
        std::set<std::string> members;
        std::vector<std::string> history;  // what postToGroup filed, oldest first
    };

    Session* sessionOf(const ImLoopbackTransport* transport);
    const Session* sessionOf(const ImLoopbackTransport* transport) const;
    std::vector<std::shared_ptr<ImLoopbackTransport>> openTransports(const std::string& username,
                                                                     const ImLoopbackTransport* except = nullptr);
    // Delivers to the user's open sessions, or keeps it for later with a delay stamp.
    void deliverOrKeep(const std::string& username, const im::ImStanza& stanza, const ImLoopbackTransport* except);
    void deliver(const std::shared_ptr<ImLoopbackTransport>& t, const std::string& xml);
    // Hands `xml` to the open sessions and, when the client answers it with a
    // receipt naming `receiptId`, keeps it (as `stampedXml`, for a later
    // handing over) until that receipt comes.
    void handOver(const std::string& username, const std::vector<std::shared_ptr<ImLoopbackTransport>>& open,
                  const std::string& xml, const std::string& stampedXml, const std::optional<std::string>& receiptId);
    // Hands over what waits for the user; with `to`, also what the user's
    // clients were handed before without a receipt, to that session alone.
    void flushOffline(const std::string& username, const std::shared_ptr<ImLoopbackTransport>& to = nullptr);
    // A receipt from the user's client: the message it names is stored there.
    void acknowledged(const std::string& username, const std::string& id);
    std::string stamped(im::ImStanza stanza, long long atMs) const;
    // The server id the sender's client id was given, if the service still remembers it.
    std::optional<std::string> knownServerId(const std::string& sender, const std::string& clientId) const;
    void rememberServerId(const std::string& sender, const std::string& clientId, const std::string& mid);
    std::string serverId(const std::string& sender, const std::string& clientId);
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
    void save();
    std::string stateJSON() const;
    bool loadState(const std::string& json);

    im::ImAddressing addressing_;
    std::map<std::string, User> users_;
    std::map<std::string, std::string> tokens_;
    std::vector<Session> sessions_;
    std::map<std::string, Group> groups_;
    std::map<std::string, Group> rooms_;
    std::map<std::string, SenderIds> serverIds_;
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
