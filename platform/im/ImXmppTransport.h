#pragma once
// The connection to the IM service over XMPP (libstrophe). libstrophe runs on a
// thread of its own; every stanza, completion and listener call is handed to
// the main queue. Users, groups and chatrooms are addressed as the wire format
// writes them: users at the chat domain, groups and chatrooms as multi-user
// chat rooms at the group domain, a member inside a room as "room/nickname".
//
// A sign-in takes the password, or the session token the service gave an
// earlier sign-in with the password (the automatic sign-in at launch).
//
// While the stream is down (a cut, a server restart) the transport reconnects
// by itself; stanzas handed to it meanwhile are held and sent once the stream
// is back. Messages written to a stream that broke before the server confirmed
// them are written again on the next one (the service answers a repeated id
// with the same confirmation and routes it only once), until the session
// gives them up (forgetMessage). A message is written three times at most,
// reconnects included: past that it fails as unconfirmed. One the server ended
// the stream over (it names what it read: not well formed, too big, against
// its policy) fails at once and is not written again; the others go on the
// next stream.
//
// The thread sleeps in a poll of the stream's socket and of a wake-up event
// until data arrives, work is handed over from another thread, or the nearest
// deadline (a request's time-out, the next reconnection attempt) is due; idle,
// it does not wake at all. What one round read from the stream goes to the
// listener as one batch.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "im/ImCodec.h"
#include "im/ImTransport.h"

namespace fnd {
class Queue;
}
struct _xmpp_stanza_t;  // libstrophe's xmpp_stanza_t

namespace im {

class ImXmppTransport : public ImTransport, public std::enable_shared_from_this<ImXmppTransport> {
public:
    struct Options {
        ImAddressing addressing;      // app key, chat domain, group domain
        std::string host = "127.0.0.1";
        unsigned short port = 5222;
        std::string resource = "phone";
        // The stream is encrypted unless this is set; only a server on loopback
        // without a certificate (tests) should be reached in the clear.
        bool allowPlaintext = false;
        // A PEM file of certificates trusted besides the system's: a server
        // whose certificate the system does not trust (its own authority, a
        // self-signed one) is reached once its certificate or issuer is here.
        // Without it, such a server fails the sign-in as not trusted.
        std::string trustedCertificateFile;
        // Seconds between reconnection attempts (doubled up to the maximum).
        double reconnectDelay = 0.2;
        double reconnectDelayMax = 5;
        // Seconds a sign-in may take before it fails with "server not reachable".
        double signInTimeout = 30;
        // Called on the transport's thread each time it hands work to the main
        // queue: lets a caller that pumps the main queue itself sleep until then.
        std::function<void()> didQueueWork;
        // Where the transport hands its results: the main queue, unless a test
        // stands a queue of its own in front of it (which must run them there).
        fnd::Queue* resultQueue = nullptr;
    };

    explicit ImXmppTransport(Options options);
    ~ImXmppTransport() override;

    void signIn(const ImCredentials& credentials, SignInCompletion completion) override;
    void signOut() override;
    // Ends the session token with the service before the stream closes.
    void logOff() override;
    bool isStreamUp() const override { return up_.load(); }
    bool send(const ImStanza& stanza) override;
    void forgetMessage(const std::string& messageId) override;
    void stopAwaitingConfirmations() override;
    bool sendSerialized(const ImStanza& stanza, std::string xml) override;
    void joinChatroom(const std::string& id, std::function<void(ImChatroom, std::optional<ImError>)> done) override;
    void leaveChatroom(const std::string& id, Done done) override;
    void fetchGroups(std::function<void(std::vector<ImGroup>, std::optional<ImError>)> done) override;
    void fetchBuddies(std::function<void(std::vector<ImBuddy>, std::optional<ImError>)> done) override;
    void fetchBlockedList(std::function<void(std::vector<std::string>, std::optional<ImError>)> done) override;
    void updatePushOptions(const ImPushOptions& options, const std::vector<std::string>& ignoredGroupIds,
                           Done done) override;
    void bindDeviceToken(const fnd::Data& token, Done done) override;
    void unbindDeviceToken(Done done) override;

    // Awaited: tasks not yet taken by the transport's thread, a sign-in under
    // way, requests and room joins or leaves without an answer, messages the
    // server has not confirmed (also those held while the stream is down)
    // unless stopAwaitingConfirmations() let them go, and results handed to
    // the main queue that have not run.
    bool awaitsAnswers() const override;
    unsigned long long answerEvents() const override;
    bool waitForAnswerEvent(unsigned long long seen, double seconds) override;
    // What is awaited now and for how long (never a stanza's content), for a
    // test that waited in vain; says so when the transport's thread does not answer.
    std::string describeAwaited();

    const Options& options() const { return options_; }

    // The tree of a stanza libstrophe read from the stream, built from it
    // directly: attributes in libstrophe's order, each element's text
    // children joined, and an element's namespace as an "xmlns" attribute
    // only where it differs from its parent's (the stream's own, on the
    // stanza). Nothing for one nested past what the client reads.
    static std::optional<ImStanza> stanzaOf(_xmpp_stanza_t* stanza);

    struct Impl;  // the libstrophe side, confined to the transport's thread

private:
    friend struct Impl;
    // Runs a task on the transport's thread (starting it when needed).
    void post(std::function<void(Impl&)> task);
    // Runs a task on the main queue while the transport lives; stanzas read
    // before it are handed over first, so that the order stays.
    void toMain(std::function<void(ImXmppTransport&)> task);
    void queueMain(std::function<void(ImXmppTransport&)> task);
    // Keeps a received stanza for the round's batch (the transport's thread).
    void received(ImStanza stanza);
    void flushReceived();
    void threadMain();
    // Sleeps until a task arrives, the stream's socket is ready, or `timeoutMs`
    // passed (-1: no time limit); false when it slept and the socket had no data.
    bool sleepUntilWork(int socket, short events, int timeoutMs);
    // The thread tells what it still awaits after each round.
    void publishAwaiting(bool awaiting);

    Options options_;
    std::atomic<bool> up_{false};
    mutable std::mutex m_;
    std::deque<std::function<void(Impl&)>> tasks_;
    bool stopping_ = false;
    bool sleeping_ = false;  // guarded by m_: the thread polls and needs a wake-up
    int wakeFd_ = -1;        // an event the thread's poll watches
    std::thread thread_;
    std::vector<ImStanza> inbox_;  // the transport's thread only
    // Guarded by m_: what the thread awaits (as of its last round, or tasks
    // taken and not yet run), results on the main queue not yet run, and a
    // count of changes to either that answered_ signals.
    bool awaiting_ = false;
    unsigned long long mainPending_ = 0;
    unsigned long long answerEvents_ = 0;
    std::condition_variable answered_;
};

}  // namespace im
