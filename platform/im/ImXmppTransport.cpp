#include "im/ImXmppTransport.h"

#include <poll.h>
#include <pthread.h>
#include <strophe.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <future>
#include <list>
#include <sstream>
#include <unordered_map>

#include "foundation/Dispatch.h"
#include "foundation/Log.h"

namespace im {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr const char* kMucNamespace = "http://jabber.org/protocol/muc";
constexpr const char* kMucUserNamespace = "http://jabber.org/protocol/muc#user";
constexpr const char* kTokenNamespace = "parle:x:token";
constexpr const char* kGroupsNamespace = "parle:x:groups";
constexpr const char* kRosterNamespace = "jabber:iq:roster";
constexpr const char* kBlockingNamespace = "urn:xmpp:blocking";
constexpr const char* kPrivateNamespace = "jabber:iq:private";
constexpr const char* kPushNamespace = "parle:x:push";
constexpr const char* kDeviceNamespace = "parle:x:device";
constexpr const char* kPingNamespace = "urn:xmpp:ping";

// A message sent but not yet confirmed is written again after a reconnect for
// as long as the session itself would still wait for its confirmation (two
// attempts of 120 s each).
constexpr double kInFlightLifetime = 240;
// A message is written at most this often in its life, reconnects included:
// one the server keeps dropping the stream on without a word must not be
// written at every reconnect.
constexpr int kMaxWrites = 3;
// Seconds a request (an iq or a room join) may wait for its answer.
constexpr double kRequestTimeout = 30;
// While a connection is being made and signed in, libstrophe keeps deadlines
// of its own (the connection's, the server's features, the binding), which it
// sees only when it runs: it runs at least this often then.
constexpr double kHandshakeTick = 0.25;
// One round of libstrophe reads at most one buffer (4 KiB). TLS decrypts a
// whole record (up to 16 KiB) as it reads it from the socket, so after a round
// that read the socket, TLS may hold up to three more buffers that no poll of
// the socket shows.
constexpr int kTlsRecordRounds = 3;
// Rounds of libstrophe run back to back before handed-over work is looked at.
constexpr int kRoundsAtOnce = 64;

SteadyClock::duration steadySeconds(double seconds) {
    return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}

bool readableNow(int socket) {
    pollfd p{socket, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

std::string bareOf(const std::string& jid) { return jid.substr(0, jid.find('/')); }
std::string resourceOf(const std::string& jid) {
    auto slash = jid.find('/');
    return slash == std::string::npos ? std::string() : jid.substr(slash + 1);
}

double secondsSince(SteadyClock::time_point t) {
    return std::chrono::duration<double>(SteadyClock::now() - t).count();
}

std::vector<long> mucStatuses(const ImStanza& presence) {
    std::vector<long> out;
    if (const ImStanza* x = presence.child("x", kMucUserNamespace))
        for (const auto& c : x->children())
            if (c.localName() == "status") out.push_back(std::strtol(c.attrOr("code").c_str(), nullptr, 10));
    return out;
}

// The transport whose thread is the calling one: libstrophe tells of a new
// socket without the connection's user data.
thread_local ImXmppTransport::Impl* tNetworkSide = nullptr;

bool has(const std::vector<long>& v, long code) { return std::find(v.begin(), v.end(), code) != v.end(); }

// A message the session expects the server to confirm: it has a body and an
// id and is not itself a receipt, an acknowledgement or a confirmation.
bool awaitsConfirmation(const ImStanza& s) {
    if (s.localName() != "message" || !s.child("body") || s.attrOr("id").empty()) return false;
    if (s.attrOr("type") == "error") return false;
    for (const auto& c : s.children())
        if (c.attrOr("xmlns") == kReceiptsNamespace) return false;
    return true;
}

// The stream error's condition when it is one about what the server read from
// the client (RFC 6120 4.9.3; Prosody ends a stream whose stanza is over its
// size limit with policy-violation, older servers write xml-not-well-formed);
// empty for any other (a shutdown, a conflict, a time-out).
std::string conditionAboutInput(xmpp_stream_error_t* e) {
    if (!e || !e->stanza) return {};
    static const char* const kAboutInput[] = {
        "bad-format",     "bad-namespace-prefix", "invalid-namespace",      "invalid-xml",
        "not-well-formed", "xml-not-well-formed", "policy-violation",       "restricted-xml",
        "unsupported-encoding", "unsupported-stanza-type",
    };
    for (xmpp_stanza_t* c = xmpp_stanza_get_children(e->stanza); c; c = xmpp_stanza_get_next(c)) {
        const char* name = xmpp_stanza_is_tag(c) ? xmpp_stanza_get_name(c) : nullptr;
        if (!name) continue;
        for (const char* known : kAboutInput)
            if (std::strcmp(name, known) == 0) return name;
    }
    return {};
}

ImError errorOfAnswer(const ImStanza& s, ImErrorCode fallback) {
    const ImStanza* e = s.child("error");
    if (!e) return ImError(fallback);
    for (const auto& c : e->children()) {
        const std::string& n = c.localName();
        if (n == "forbidden" || n == "registration-required" || n == "not-allowed" || n == "item-not-found" ||
            n == "not-authorized")
            return ImError(ImErrorCode::NoPermission, n);
        if (n == "conflict") return ImError(ImErrorCode::ChatroomAlreadyJoined, n);
    }
    return ImError(fallback);
}

}  // namespace

// ---- a stanza libstrophe read

namespace {

// `inherited`: the namespace an "xmlns" attribute of the same value would only
// repeat. False when the element nests too deep.
bool build(xmpp_stanza_t* from, const char* inherited, int depth, ImStanza& to) {
    if (depth > kMaxStanzaDepth) return false;
    const char* name = xmpp_stanza_get_name(from);
    to = ImStanza(name ? name : "");
    // Reading them back from libstrophe costs about what its own read of
    // them did (it keeps them in a small hash table); no more is added here.
    const int count = xmpp_stanza_get_attribute_count(from);
    std::vector<const char*> flat(static_cast<std::size_t>(count) * 2);
    const int got = count > 0 ? xmpp_stanza_get_attributes(from, flat.data(), count * 2) : 0;
    std::vector<std::pair<std::string, std::string>> attrs;
    attrs.reserve(static_cast<std::size_t>(got / 2));
    const char* ns = nullptr;
    for (int i = 0; i + 1 < got; i += 2) {
        if (std::strcmp(flat[i], "xmlns") == 0) {
            ns = flat[i + 1];
            if (inherited && std::strcmp(ns, inherited) == 0) continue;
        }
        attrs.emplace_back(flat[i], flat[i + 1]);
    }
    if (!to.setAttributes(std::move(attrs))) return false;  // libstrophe keeps each key once
    std::string text;
    for (xmpp_stanza_t* c = xmpp_stanza_get_children(from); c; c = xmpp_stanza_get_next(c)) {
        if (xmpp_stanza_is_text(c)) {
            if (const char* t = xmpp_stanza_get_text_ptr(c)) text += t;
        } else if (xmpp_stanza_is_tag(c)) {
            ImStanza child;
            if (!build(c, ns, depth + 1, child)) return false;
            to.add(std::move(child));
        }
    }
    to.text(std::move(text));
    return true;
}

}  // namespace

std::optional<ImStanza> ImXmppTransport::stanzaOf(xmpp_stanza_t* stanza) {
    ImStanza out;
    if (!stanza || !xmpp_stanza_is_tag(stanza) || !build(stanza, XMPP_NS_CLIENT, 0, out)) return std::nullopt;
    return out;
}

// ---- the libstrophe side

struct ImXmppTransport::Impl {
    enum class State { Idle, Connecting, Up, Waiting };

    struct Request {
        std::function<void(Impl&, const ImStanza* answer)> done;  // nullptr: no answer in time or the stream broke
        SteadyClock::time_point sent;
        std::string to;  // where the query went; none: to the user's own account
    };
    struct Room {
        bool group = false;
        std::string name;          // group or chatroom id
        std::string subject;
        bool joined = false;       // the user is an occupant
        bool wanted = false;       // rejoin after a reconnect
        std::function<void(Impl&, std::optional<ImError>)> joinDone;
        SteadyClock::time_point joinSent;
        std::function<void(Impl&)> leaveDone;
    };
    struct InFlight {
        std::string id;
        std::string xml;
        SteadyClock::time_point sent;
        bool awaited = true;  // counts for awaitsAnswers()
    };
    struct Held {
        std::string id;  // the message's, when the server is to confirm it
        std::string xml;
        bool awaited = true;
    };

    explicit Impl(ImXmppTransport& owner) : t(owner) {
        static std::once_flag once;
        std::call_once(once, [] { xmpp_initialize(); });
        ctx = xmpp_ctx_new(nullptr, nullptr);  // no logger: the stream carries the password
    }
    ~Impl() {
        dropConnection();
        releaseDead();
        if (ctx) xmpp_ctx_free(ctx);
    }

    ImXmppTransport& t;
    xmpp_ctx_t* ctx = nullptr;
    xmpp_conn_t* conn = nullptr;
    std::vector<xmpp_conn_t*> dead;  // released outside libstrophe's callbacks
    State state = State::Idle;
    bool everUp = false;  // this sign-in reached the server once
    bool certificateRefused = false;  // the connection's server showed a certificate not trusted
    bool reached = false;  // the current connection got through to the server's port
    bool secured = false;  // the current connection's stream was encrypted once
    ImCredentials credentials;
    SignInCompletion signInDone;
    SteadyClock::time_point signInStarted;
    std::string token;
    SteadyClock::time_point reconnectAt;
    double delay = 0;
    unsigned long long counter = 0;
    unsigned long long generation = 0;  // each sign-in and sign-out starts a new one

    std::deque<Held> outbox;            // held while the stream is down
    std::list<InFlight> inFlight;       // written, not yet confirmed, oldest first
    std::unordered_map<std::string, std::list<InFlight>::iterator> inFlightById;
    // Messages whose confirmation is no longer awaited (stopAwaitingConfirmations),
    // also when written again, until the session forgets them.
    std::set<std::string> released;
    // How often each message not yet ended was written (kMaxWrites).
    std::unordered_map<std::string, int> writes;
    // The messages written on this connection, in order, that the server may
    // not have read yet: its confirmation of one says it read those before.
    std::vector<std::string> unread;
    bool serviceConfirms = false;  // this sign-in's server confirmed a message
    std::map<xmpp_conn_t*, int> sockets;  // each connection's socket, as libstrophe made it
    int tlsRounds = 0;                    // rounds TLS may still have data for
    std::map<std::string, Request> requests;
    std::map<std::string, Room> rooms;  // by room address
    std::map<std::string, ImGroup> groups;
    std::size_t joinsAwaited = 0;       // group joins before the stream counts as up

    const ImAddressing& addressing() const { return t.options_.addressing; }
    std::string myAddress() const { return ImCodec::userAddress(addressing(), credentials.username); }
    std::string nextId(const char* prefix) { return std::string(prefix) + std::to_string(++counter); }

    // ---- connection

    void start(const ImCredentials& c, SignInCompletion done) {
        ++generation;
        dropConnection();
        failRequests();
        credentials = c;
        signInDone = std::move(done);
        signInStarted = SteadyClock::now();
        everUp = false;
        serviceConfirms = false;
        token.clear();
        outbox.clear();
        forgetInFlight();
        rooms.clear();
        groups.clear();
        if (credentials.password.empty() && credentials.token.empty()) {
            finishSignIn(ImError(ImErrorCode::AuthenticationFailed, "a password or a session token is needed"));
            return;
        }
        delay = t.options_.reconnectDelay;
        connect();
    }

    // Log-off: the service ends the session token first. The stream closes
    // once it has answered (or has not in time, or the stream broke); a sign-in
    // started meanwhile is left alone.
    void logOff() {
        if (!conn || state != State::Up) return stop();
        auto ending = generation;
        request(ImStanza("iq").attr("type", "set").attr("to", addressing().chatDomain)
                    .add(ImStanza("query").attr("xmlns", kTokenNamespace).add(ImStanza("revoke"))),
                [ending](Impl& self, const ImStanza*) {
                    if (self.generation == ending) self.stop();
                });
    }

    void stop() {
        ++generation;
        if (conn && state == State::Up) {
            for (auto& [address, room] : rooms)
                if (room.joined) sendRaw("<presence to='" + ImStanza::escape(address + "/" + credentials.username, true) +
                                         "' type='unavailable'/>");
            sendRaw("<presence type='unavailable'/>");
        }
        dropConnection();
        failRequests();
        state = State::Idle;
        signInDone = nullptr;
        credentials = {};
        token.clear();
        outbox.clear();
        forgetInFlight();
        rooms.clear();
        groups.clear();
        t.up_ = false;
    }

    void connect() {
        dropConnection();
        unread.clear();
        tlsRounds = 0;
        conn = xmpp_conn_new(ctx);
        long flags = XMPP_CONN_FLAG_DISABLE_SM;  // held and unconfirmed stanzas are handled here
        if (!t.options_.allowPlaintext) flags |= XMPP_CONN_FLAG_MANDATORY_TLS;
        xmpp_conn_set_flags(conn, flags);
        certificateRefused = false;
        if (!t.options_.trustedCertificateFile.empty())
            xmpp_conn_set_cafile(conn, t.options_.trustedCertificateFile.c_str());
        xmpp_conn_set_certfail_handler(conn, &Impl::onUntrustedCertificate);
        std::string jid = myAddress() + "/" + t.options_.resource;
        xmpp_conn_set_jid(conn, jid.c_str());
        // The service takes its session token where the password would go.
        const std::string& secret = credentials.password.empty() ? credentials.token : credentials.password;
        xmpp_conn_set_pass(conn, secret.c_str());
        xmpp_conn_set_sockopt_callback(conn, &Impl::onSocket);
        xmpp_handler_add(conn, &Impl::onStanza, nullptr, nullptr, nullptr, this);
        state = State::Connecting;
        reached = false;
        secured = false;
        if (xmpp_connect_client(conn, t.options_.host.c_str(), t.options_.port, &Impl::onConnection, this) !=
            XMPP_EOK)
            connectionEnded(-1, nullptr);
    }

    void dropConnection() {
        if (!conn) return;
        xmpp_conn_t* c = conn;
        conn = nullptr;  // the callbacks of the dying connection are ignored
        if (xmpp_conn_is_connected(c) || xmpp_conn_is_connecting(c)) xmpp_disconnect(c);
        dead.push_back(c);
    }

    void releaseDead() {
        // A connection let go in good order first writes what it still holds
        // (the presences that tell the server its user left, the stream's
        // close) and hears the server close the stream: by then the server has
        // let the user go, so a group message said next is kept for them
        // instead of going to a session on its way out. A server that does not
        // answer gets a quarter of a second.
        const auto until = SteadyClock::now() + std::chrono::milliseconds(250);
        auto closing = [this] {
            return std::any_of(dead.begin(), dead.end(), [](xmpp_conn_t* c) { return !xmpp_conn_is_disconnected(c); });
        };
        while (closing() && SteadyClock::now() < until) xmpp_run_once(ctx, 10);
        auto list = std::move(dead);
        dead.clear();
        for (auto* c : list) {
            sockets.erase(c);
            xmpp_conn_release(c);
        }
    }

    // A certificate that does not verify is refused; the sign-in then says why.
    // libstrophe names no connection here: the thread's own is the one
    // negotiating (those let go only close).
    static int onUntrustedCertificate(const xmpp_tlscert_t*, const char* const) {
        if (tNetworkSide) tNetworkSide->certificateRefused = true;
        return 0;
    }

    static int onSocket(xmpp_conn_t* c, void* sock) {
        if (tNetworkSide) tNetworkSide->sockets[c] = *static_cast<int*>(sock);
        return xmpp_sockopt_cb_keepalive(c, sock);
    }

    // The stream's socket and what its poll waits for; -1 when there is none.
    int watchedSocket(short& events) const {
        if (!conn) return -1;
        auto it = sockets.find(conn);
        if (it == sockets.end()) return -1;
        if (xmpp_conn_is_connecting(conn)) {
            events = POLLOUT;  // the connection is being made
            return it->second;
        }
        if (!xmpp_conn_is_connected(conn)) return -1;
        events = POLLIN;
        if (xmpp_conn_send_queue_len(conn) > 0) events |= POLLOUT;
        return it->second;
    }

    // Runs libstrophe without waiting, round after round while it gets on:
    // it writes what the tasks queued and reads what has arrived, one buffer
    // a round, whose stanzas go to the main queue at once (the main thread
    // takes them while the next round reads). `socketReady`: the socket may
    // have data now. True when it stopped with data perhaps left (the next
    // sleep must not wait).
    bool pump(bool socketReady) {
        for (int round = 0; conn; ++round) {
            if (round == kRoundsAtOnce) return true;
            short events = 0;
            const int socket = watchedSocket(events);
            const bool readable =
                socket >= 0 && (events & POLLIN) && (round == 0 ? socketReady : readableNow(socket));
            // The first round also writes and lets a connection being made get on.
            if (round > 0 && !readable && tlsRounds == 0) break;
            xmpp_run_once(ctx, 0);
            // Connected is libstrophe's word for a socket that got through,
            // before the stream and the sign-in on it.
            if (conn && xmpp_conn_is_connected(conn)) reached = true;
            // libstrophe forgets it once the connection has ended.
            if (conn && xmpp_conn_is_secured(conn)) secured = true;
            t.flushReceived();
            if (readable) tlsRounds = conn && xmpp_conn_is_secured(conn) ? kTlsRecordRounds : 0;
            else if (tlsRounds > 0) --tlsRounds;
        }
        return false;
    }

    // When the thread must look again though nothing arrives: the nearest
    // time-out of a request, a room join or the sign-in, the reconnection,
    // libstrophe's own deadlines while it signs in; none while nothing is due.
    std::optional<SteadyClock::time_point> nextDeadline() const {
        std::optional<SteadyClock::time_point> next;
        auto due = [&next](SteadyClock::time_point at) {
            if (!next || at < *next) next = at;
        };
        if (state == State::Waiting) due(reconnectAt);
        if (state == State::Connecting && !everUp && signInDone)
            due(signInStarted + steadySeconds(t.options_.signInTimeout));
        if (state == State::Connecting && conn) due(SteadyClock::now() + steadySeconds(kHandshakeTick));
        for (const auto& [id, r] : requests) due(r.sent + steadySeconds(kRequestTimeout));
        for (const auto& [address, room] : rooms)
            if (room.joinDone) due(room.joinSent + steadySeconds(kRequestTimeout));
        return next;
    }

    static void onConnection(xmpp_conn_t* c, xmpp_conn_event_t status, int error, xmpp_stream_error_t* streamError,
                             void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        if (c != self->conn) return;
        if (status == XMPP_CONN_CONNECT) self->streamOpened();
        else if (status == XMPP_CONN_DISCONNECT || status == XMPP_CONN_FAIL)
            self->connectionEnded(error, streamError);
    }

    static int onStanza(xmpp_conn_t* c, xmpp_stanza_t* stanza, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        if (c != self->conn) return 1;
        if (auto s = stanzaOf(stanza)) self->received(*s);
        return 1;  // keep the handler
    }

    void sendRaw(const std::string& xml) {
        if (conn) xmpp_send_raw(conn, xml.data(), xml.size());
    }

    void streamOpened() {
        delay = t.options_.reconnectDelay;
        if (!everUp) {
            request(ImStanza("iq").attr("type", "get").attr("to", addressing().chatDomain)
                        .add(ImStanza("query").attr("xmlns", kTokenNamespace)),
                    [](Impl& self, const ImStanza* answer) { self.tokenArrived(answer); });
        } else {
            restore();
        }
    }

    // A server without the service's token module signs in with the password
    // all the same; the session then has no token, and no automatic sign-in.
    void tokenArrived(const ImStanza* answer) {
        const ImStanza* q = answer && answer->attrOr("type") == "result" ? answer->child("query", kTokenNamespace) : nullptr;
        const ImStanza* tok = q ? q->child("token") : nullptr;
        token = tok ? tok->text() : std::string();
        restore();
    }

    // After sign-in or a reconnect: a client that answers what it is handed
    // says so first (the service keeps for it only then, and must know before
    // the groups and the initial presence hand anything over; a server without
    // the service answers with an error, and the sign-in goes on all the same),
    // the groups are joined again, then the initial presence (which releases
    // stored offline messages) goes out, and the stream counts as up once
    // every group has answered.
    void restore() {
        if (!credentials.answersStoredMessages) return joinGroups();
        request(ImStanza("iq").attr("type", "set").attr("to", addressing().chatDomain)
                    .add(ImStanza("keeping").attr("xmlns", kKeepingNamespace)),
                [](Impl& self, const ImStanza*) { self.joinGroups(); });
    }

    void joinGroups() {
        request(ImStanza("iq").attr("type", "get").attr("to", addressing().groupDomain)
                    .add(ImStanza("query").attr("xmlns", kGroupsNamespace)),
                [](Impl& self, const ImStanza* answer) {
                    self.groupsArrived(answer);
                    self.rejoin();
                });
    }

    void groupsArrived(const ImStanza* answer) {
        const ImStanza* q = answer && answer->attrOr("type") == "result" ? answer->child("query", kGroupsNamespace) : nullptr;
        if (!q) return;
        groups.clear();
        for (const auto& g : q->children()) {
            if (g.localName() != "group") continue;
            std::string address = g.attrOr("jid");
            ImAddress a = ImCodec::parseAddress(addressing(), address);
            if (!a.isGroup || a.name.empty()) continue;
            groups[address] = ImGroup{a.name, g.attrOr("name")};
            Room& room = rooms[address];
            room.group = true;
            room.name = a.name;
            room.subject = g.attrOr("name");
            room.wanted = true;
        }
    }

    void rejoin() {
        joinsAwaited = 0;
        for (auto& [address, room] : rooms) {
            room.joined = false;
            if (!room.wanted) continue;
            if (room.group) {
                ++joinsAwaited;
                room.joinDone = [](Impl& self, std::optional<ImError>) {
                    if (self.joinsAwaited && --self.joinsAwaited == 0) self.streamUp();
                };
            }
            sendJoin(address, room);
        }
        if (joinsAwaited == 0) streamUp();
    }

    void sendJoin(const std::string& address, Room& room) {
        room.joinSent = SteadyClock::now();
        ImStanza p("presence");
        p.attr("to", address + "/" + credentials.username);
        // Only what is said from now on: the service delivers the rest.
        p.add(ImStanza("x").attr("xmlns", kMucNamespace).add(ImStanza("history").attr("maxstanzas", "0")));
        sendRaw(p.toXML());
    }

    void streamUp() {
        if (state == State::Up || !conn) return;
        sendRaw("<presence/>");
        state = State::Up;
        bool first = !everUp;
        everUp = true;
        // Messages the broken stream may have lost go first, then what was held.
        std::list<InFlight> again;
        again.swap(inFlight);
        inFlightById.clear();
        for (auto& f : again) {
            if (secondsSince(f.sent) > kInFlightLifetime) continue;
            write(f.xml, f.id, f.awaited);
        }
        auto held = std::move(outbox);
        outbox.clear();
        for (auto& h : held) write(h.xml, h.id, h.awaited);
        t.up_ = true;
        if (first) {
            finishSignIn(std::nullopt);
        } else {
            t.toMain([](ImXmppTransport& self) {
                if (auto l = self.listener()) l->transportStreamDidChange(true);
            });
        }
    }

    void finishSignIn(std::optional<ImError> error) {
        auto done = std::move(signInDone);
        signInDone = nullptr;
        if (!done) return;
        std::optional<std::string> tok;
        if (!error && !token.empty()) tok = token;
        t.toMain([done, tok, error](ImXmppTransport& self) {
            if (!error) {
                if (auto l = self.listener()) l->transportStreamDidChange(true);
            }
            done(tok, error);
        });
    }

    void connectionEnded(int error, xmpp_stream_error_t* streamError) {
        bool wasUp = state == State::Up;
        t.up_ = false;
        if (auto condition = conditionAboutInput(streamError); !condition.empty()) rejected(condition);
        failRequests();
        for (auto& [address, room] : rooms) {
            room.joined = false;
            if (room.joinDone && !room.group) {
                auto d = std::move(room.joinDone);
                room.joinDone = nullptr;
                d(*this, ImError(ImErrorCode::ServerNotReachable));
            }
            room.joinDone = nullptr;
            if (room.leaveDone) {
                auto d = std::move(room.leaveDone);
                room.leaveDone = nullptr;
                room.wanted = false;
                d(*this);
            }
        }
        if (streamError && streamError->type == XMPP_SE_CONFLICT) {
            // Another device signed in with this user and resource.
            stop();
            t.toMain([](ImXmppTransport& self) {
                if (auto l = self.listener()) l->transportSignedInElsewhere();
            });
            return;
        }
        if (everUp && streamError && streamError->type == XMPP_SE_NOT_AUTHORIZED) {
            // The account is gone.
            stop();
            t.toMain([](ImXmppTransport& self) {
                if (auto l = self.listener()) l->transportRemovedFromServer();
            });
            return;
        }
        if (!everUp) {
            // The first sign-in: a refused or unreachable server ends it, a
            // stream that opened and closed means the credentials were refused.
            // libstrophe reports a refused connection without an error number,
            // so whether the connection got through tells the two apart. Where
            // encryption is required, libstrophe sends no credentials on a
            // stream it could not encrypt: one that ended so was a server that
            // offers no encryption, not a wrong password.
            const bool unencrypted = !t.options_.allowPlaintext && !secured;
            dropConnection();
            state = State::Idle;
            finishSignIn(certificateRefused      ? ImError(ImErrorCode::ServerNotTrusted, "the server's certificate is not trusted")
                         : error != 0 || !reached ? ImError(ImErrorCode::ServerNotReachable, "the server cannot be reached")
                         : unencrypted            ? ImError(ImErrorCode::ServerNotEncrypted, "the server offers no encryption")
                                                  : ImError(ImErrorCode::AuthenticationFailed, "wrong user name or password"));
            return;
        }
        state = State::Waiting;
        reconnectAt = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                               std::chrono::duration<double>(delay));
        delay = std::min(delay * 2, t.options_.reconnectDelayMax);
        if (wasUp) {
            t.toMain([](ImXmppTransport& self) {
                if (auto l = self.listener()) l->transportStreamDidChange(false);
            });
        }
    }

    void tick() {
        auto now = SteadyClock::now();
        if (state == State::Waiting && now >= reconnectAt) connect();
        if (state == State::Connecting && !everUp && signInDone && secondsSince(signInStarted) >= t.options_.signInTimeout) {
            dropConnection();
            state = State::Idle;
            finishSignIn(ImError(ImErrorCode::ServerNotReachable, "no answer from the server"));
        }
        std::vector<std::string> expired;
        for (auto& [id, r] : requests)
            if (secondsSince(r.sent) >= kRequestTimeout) expired.push_back(id);
        for (auto& id : expired) {
            auto it = requests.find(id);
            if (it == requests.end()) continue;
            auto done = std::move(it->second.done);
            requests.erase(it);
            if (done) done(*this, nullptr);
        }
        for (auto& [address, room] : rooms) {
            if (room.joinDone && secondsSince(room.joinSent) >= kRequestTimeout) {
                auto d = std::move(room.joinDone);
                room.joinDone = nullptr;
                d(*this, ImError(ImErrorCode::ServerTimeout, "the room did not answer"));
            }
        }
    }

    std::string describe() const {
        static const char* const names[] = {"idle", "connecting", "up", "waiting to reconnect"};
        auto age = [](SteadyClock::time_point since) {
            return std::chrono::duration<double>(SteadyClock::now() - since).count();
        };
        std::ostringstream out;
        out << "the stream is " << names[static_cast<int>(state)] << (conn ? " on a connection" : " without a connection")
            << ", " << dead.size() << " connection(s) being let go";
        if (signInDone) out << "; the sign-in started " << age(signInStarted) << " s ago";
        for (const auto& [id, r] : requests) out << "; request " << id << " sent " << age(r.sent) << " s ago";
        for (const auto& m : inFlight)
            out << "; message " << m.id << " written " << age(m.sent) << " s ago, unconfirmed"
                << (m.awaited ? "" : ", no longer awaited");
        if (!outbox.empty()) out << "; " << outbox.size() << " stanza(s) held for the next stream";
        for (const auto& [address, room] : rooms) {
            if (room.joinDone) out << "; the join of " << address << " sent " << age(room.joinSent) << " s ago";
            if (room.leaveDone) out << "; the leave of " << address << " unanswered";
            if (room.joined) out << "; an occupant of " << address;
        }
        return out.str();
    }

    // Whether anything the session started still waits for the server.
    bool awaiting() const {
        if (signInDone || !requests.empty()) return true;
        for (const auto& f : inFlight)
            if (f.awaited) return true;
        for (const auto& h : outbox)
            if (h.awaited) return true;
        for (const auto& [address, room] : rooms)
            if (room.joinDone || room.leaveDone) return true;
        return false;
    }

    void failRequests() {
        auto pending = std::move(requests);
        requests.clear();
        for (auto& [id, r] : pending)
            if (r.done) r.done(*this, nullptr);
    }

    void request(ImStanza iq, std::function<void(Impl&, const ImStanza*)> done) {
        if (state == State::Idle || !conn) {
            if (done) done(*this, nullptr);
            return;
        }
        std::string id = nextId("iq");
        iq.attr("id", id);
        requests[id] = {std::move(done), SteadyClock::now(), iq.attrOr("to")};
        sendRaw(iq.toXML());
    }

    // ---- sending

    // `confirmId`: the id the server confirms the stanza by (none when it confirms nothing).
    void send(std::string xml, const std::string& confirmId) {
        if (state == State::Idle) return;
        // Written again (the session's second attempt): awaited as it was.
        bool awaited = !released.count(confirmId);
        if (state != State::Up || !conn) {
            drop(confirmId);  // held once, whatever the broken stream had taken
            outbox.push_back(Held{confirmId, std::move(xml), awaited});
            return;
        }
        write(xml, confirmId, awaited);
    }

    void write(const std::string& xml, const std::string& confirmId, bool awaited) {
        if (!confirmId.empty()) {
            confirmed(confirmId);  // written again: it goes to the end
            if (++writes[confirmId] > kMaxWrites) {
                failed(confirmId, ImError(ImErrorCode::ServerTimeout, "the server did not confirm the message"));
                return;
            }
            inFlightById[confirmId] =
                inFlight.insert(inFlight.end(), InFlight{confirmId, xml, SteadyClock::now(), awaited});
            std::erase(unread, confirmId);
            unread.push_back(confirmId);
        }
        sendRaw(xml);
    }

    // The server ended the stream over what it read. The service (it issued a
    // session token, or confirmed a message) confirms each message it reads,
    // so it read every one before the first it has not confirmed, which is
    // where it stopped; a server that confirms nothing ends the stream as it
    // reads the message, before the user writes the next: the last written.
    void rejected(const std::string& condition) {
        if (unread.empty()) return;
        const std::string id = serviceConfirms || !token.empty() ? unread.front() : unread.back();
        fnd::log("IM: the server ended the stream (" + condition + ") over a message; it is not written again");
        failed(id, ImError(ImErrorCode::MessageRejected, "the server refused the message (" + condition + ")"));
    }

    // The message is written no more; the session hears that its send failed.
    void failed(const std::string& id, const ImError& error) {
        drop(id);
        released.erase(id);
        writes.erase(id);
        t.toMain([id, error](ImXmppTransport& self) {
            if (auto l = self.listener()) l->transportMessageFailed(id, error);
        });
    }

    // Neither written again after a reconnect nor held for the next stream.
    void drop(const std::string& id) {
        if (id.empty()) return;
        confirmed(id);
        outbox.erase(std::remove_if(outbox.begin(), outbox.end(), [&](const Held& h) { return h.id == id; }),
                     outbox.end());
    }

    void stopAwaitingConfirmations() {
        for (auto& f : inFlight) {
            f.awaited = false;
            released.insert(f.id);
        }
        for (auto& h : outbox) {
            if (h.id.empty()) continue;
            h.awaited = false;
            released.insert(h.id);
        }
    }

    void confirmed(const std::string& id) {
        std::erase(unread, id);
        auto it = inFlightById.find(id);
        if (it == inFlightById.end()) return;
        inFlight.erase(it->second);
        inFlightById.erase(it);
    }

    // The service confirmed or refused the message.
    void answered(const std::string& id) {
        if (auto it = std::find(unread.begin(), unread.end(), id); it != unread.end()) {
            unread.erase(unread.begin(), it);  // read before it
            serviceConfirms = true;
        }
        confirmed(id);
        released.erase(id);
        writes.erase(id);
    }

    void forgetInFlight() {
        inFlight.clear();
        inFlightById.clear();
        released.clear();
        writes.clear();
        unread.clear();
    }

    // ---- receiving

    void received(const ImStanza& s) {
        const std::string name = s.localName();
        if (name == "iq") return receivedIq(s);
        if (name == "presence") return receivedPresence(s);
        if (name != "message") return;

        std::string from = s.attrOr("from");
        std::string fromBare = bareOf(from);
        auto room = rooms.find(fromBare);
        if (room != rooms.end() && s.attrOr("type") == "groupchat") {
            if (s.child("subject") && !s.child("body")) {
                room->second.subject = s.child("subject")->text();
                if (room->second.joinDone) {
                    auto d = std::move(room->second.joinDone);
                    room->second.joinDone = nullptr;
                    d(*this, std::nullopt);
                }
                return;
            }
            // The room's reflection of the user's own message goes on to the
            // session: on a server that confirms nothing, it is the room's
            // word that it took the message.
        }
        // Only the service's answer ends the resend of a lost message here; a
        // peer's stanza that looks like one must not. Whatever else ends a
        // send (the addressee's refusal, the room's reflection) the session
        // reports with forgetMessage.
        if (ImCodec::isServiceAddress(addressing(), from)) {
            if (s.attrOr("type") == "error") answered(ImCodec::idOfErrorAnswer(s.attrOr("id")));
            if (const ImStanza* r = s.child("received", kReceiptsNamespace); r && s.child("body"))
                answered(r->text().empty() ? r->attrOr("id") : r->text());
        }
        t.received(s);
    }

    void receivedIq(const ImStanza& s) {
        std::string type = s.attrOr("type");
        if (type == "result" || type == "error") {
            auto it = requests.find(s.attrOr("id"));
            // Ids are easy to guess: an answer counts only from where the query went.
            if (it == requests.end() || !answersFrom(it->second, s.attrOr("from"))) return;
            auto done = std::move(it->second.done);
            requests.erase(it);
            if (done) done(*this, &s);
            return;
        }
        ImStanza answer("iq");
        answer.attr("id", s.attrOr("id"));
        if (!s.attrOr("from").empty()) answer.attr("to", s.attrOr("from"));
        bool known = s.child("ping", kPingNamespace) || (type == "set" && s.child("query", kRosterNamespace)) ||
                     (type == "set" && s.child("block", kBlockingNamespace)) ||
                     (type == "set" && s.child("unblock", kBlockingNamespace));
        if (known) {
            answer.attr("type", "result");
        } else {
            answer.attr("type", "error");
            answer.add(ImStanza("error").attr("type", "cancel").add(
                ImStanza("service-unavailable").attr("xmlns", "urn:ietf:params:xml:ns:xmpp-stanzas")));
        }
        sendRaw(answer.toXML());
    }

    // Whether `from` is where a query went. One to the user's own account is
    // answered by the server on its behalf: without a sender, or from the
    // account (its bare address, or this very session).
    bool answersFrom(const Request& r, const std::string& from) const {
        auto same = [](const std::string& a, const std::string& b) {
            return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                       return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
                   });
        };
        if (!r.to.empty()) return same(from, r.to);
        if (from.empty() || same(from, myAddress())) return true;
        const char* bound = conn ? xmpp_conn_get_bound_jid(conn) : nullptr;
        return bound && from == bound;
    }

    void receivedPresence(const ImStanza& s) {
        std::string from = s.attrOr("from");
        auto it = rooms.find(bareOf(from));
        if (it == rooms.end()) return;
        Room& room = it->second;
        std::string nick = resourceOf(from);
        std::string type = s.attrOr("type");
        auto statuses = mucStatuses(s);
        bool self = has(statuses, 110) || nick == credentials.username;

        if (type == "error") {
            if (room.joinDone) {
                auto d = std::move(room.joinDone);
                room.joinDone = nullptr;
                room.wanted = false;
                d(*this, errorOfAnswer(s, ImErrorCode::SendFailed));
            }
            return;
        }
        if (!self) {
            if (!room.group && !nick.empty()) {
                bool joined = type != "unavailable";
                ImChatroom chatroom{room.name, room.subject};
                t.toMain([chatroom, nick, joined](ImXmppTransport& t2) {
                    if (auto l = t2.listener()) l->transportOccupantDidChange(chatroom, nick, joined);
                });
            }
            return;
        }
        if (type != "unavailable") {
            room.joined = true;
            return;
        }
        room.joined = false;
        if (room.leaveDone) {
            auto d = std::move(room.leaveDone);
            room.leaveDone = nullptr;
            room.wanted = false;
            d(*this);
            return;
        }
        // Put out by the room: kicked (307), banned (301), or no longer a member (321).
        long reason = has(statuses, 307) ? 307 : has(statuses, 301) ? 301 : has(statuses, 321) ? 321 : 0;
        room.wanted = false;
        if (room.group) {
            ImGroup group{room.name, room.subject};
            groups.erase(it->first);
            t.toMain([group, reason](ImXmppTransport& t2) {
                if (auto l = t2.listener()) l->transportDidLeaveGroup(group, reason);
            });
        } else {
            ImChatroom chatroom{room.name, room.subject};
            t.toMain([chatroom, reason](ImXmppTransport& t2) {
                if (auto l = t2.listener()) l->transportKickedFromChatroom(chatroom, reason);
            });
        }
    }

    // ---- rooms and lists

    void join(const std::string& id, std::function<void(ImChatroom, std::optional<ImError>)> done) {
        std::string address = ImCodec::groupAddress(addressing(), id);
        auto reply = [this, done](ImChatroom room, std::optional<ImError> e) {
            t.toMain([done, room, e](ImXmppTransport&) {
                if (done) done(room, e);
            });
        };
        if (state == State::Idle) return reply(ImChatroom{id, {}}, ImError(ImErrorCode::NotLoggedIn));
        Room& room = rooms[address];
        room.name = id;
        if (room.joined) return reply(ImChatroom{id, room.subject}, ImError(ImErrorCode::ChatroomAlreadyJoined));
        room.wanted = true;
        room.joinDone = [address, reply](Impl& self, std::optional<ImError> e) {
            auto it = self.rooms.find(address);
            ImChatroom r{it != self.rooms.end() ? it->second.name : std::string(),
                         it != self.rooms.end() ? it->second.subject : std::string()};
            if (e && it != self.rooms.end() && !it->second.group) it->second.wanted = false;
            reply(r, e);
        };
        if (state == State::Up) sendJoin(address, room);
        else room.joinSent = SteadyClock::now();  // joined with the others once the stream is back
    }

    void leave(const std::string& id, Done done) {
        std::string address = ImCodec::groupAddress(addressing(), id);
        auto reply = [this, done](std::optional<ImError> e) {
            t.toMain([done, e](ImXmppTransport&) {
                if (done) done(e);
            });
        };
        auto it = rooms.find(address);
        if (it == rooms.end() || !it->second.joined || state != State::Up) {
            if (it != rooms.end()) it->second.wanted = false;
            return reply(std::nullopt);
        }
        it->second.leaveDone = [reply](Impl&) { reply(std::nullopt); };
        sendRaw("<presence to='" + ImStanza::escape(address + "/" + credentials.username, true) +
                "' type='unavailable'/>");
    }

    template <typename T>
    void list(ImStanza iq, std::function<void(Impl&, const ImStanza&, std::vector<T>&)> read,
              std::function<void(std::vector<T>, std::optional<ImError>)> done) {
        if (state == State::Idle) {
            t.toMain([done](ImXmppTransport&) {
                if (done) done({}, ImError(ImErrorCode::NotLoggedIn));
            });
            return;
        }
        request(std::move(iq), [read, done](Impl& self, const ImStanza* answer) {
            std::vector<T> items;
            std::optional<ImError> error;
            if (!answer) error = ImError(ImErrorCode::ServerNotReachable);
            else if (answer->attrOr("type") != "result") error = errorOfAnswer(*answer, ImErrorCode::SendFailed);
            else read(self, *answer, items);
            self.t.toMain([done, items, error](ImXmppTransport&) {
                if (done) done(items, error);
            });
        });
    }

    void store(ImStanza item, Done done) {
        ImStanza iq("iq");
        iq.attr("type", "set").add(ImStanza("query").attr("xmlns", kPrivateNamespace).add(std::move(item)));
        request(std::move(iq), [done](Impl& self, const ImStanza* answer) {
            std::optional<ImError> error;
            if (!answer) error = ImError(ImErrorCode::ServerNotReachable);
            else if (answer->attrOr("type") != "result") error = errorOfAnswer(*answer, ImErrorCode::SendFailed);
            self.t.toMain([done, error](ImXmppTransport&) {
                if (done) done(error);
            });
        });
    }
};

// ---- the public side

ImXmppTransport::ImXmppTransport(Options options)
    : options_(std::move(options)), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wakeFd_ < 0) fnd::log("IM: no wake-up event for the XMPP thread; it polls instead");
}

ImXmppTransport::~ImXmppTransport() {
    {
        std::lock_guard<std::mutex> g(m_);
        stopping_ = true;
        tasks_.push_back([](Impl& impl) { impl.stop(); });
    }
    if (wakeFd_ >= 0) ::eventfd_write(wakeFd_, 1);
    if (thread_.joinable()) thread_.join();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void ImXmppTransport::post(std::function<void(Impl&)> task) {
    bool wake;
    {
        std::lock_guard<std::mutex> g(m_);
        if (stopping_) return;
        tasks_.push_back(std::move(task));
        if (!thread_.joinable()) thread_ = std::thread([this] { threadMain(); });
        // Only a sleeping thread needs the event: a busy one takes the task
        // before it sleeps again.
        wake = sleeping_;
        sleeping_ = false;
    }
    if (wake && wakeFd_ >= 0) ::eventfd_write(wakeFd_, 1);
}

void ImXmppTransport::received(ImStanza stanza) { inbox_.push_back(std::move(stanza)); }

void ImXmppTransport::flushReceived() {
    if (inbox_.empty()) return;
    auto batch = std::make_shared<std::vector<ImStanza>>(std::move(inbox_));
    inbox_.clear();
    queueMain([batch](ImXmppTransport& self) {
        if (auto l = self.listener()) l->transportDidReceiveStanzas(*batch);
    });
}

void ImXmppTransport::toMain(std::function<void(ImXmppTransport&)> task) {
    flushReceived();
    queueMain(std::move(task));
}

void ImXmppTransport::queueMain(std::function<void(ImXmppTransport&)> task) {
    {
        std::lock_guard<std::mutex> g(m_);
        ++mainPending_;
    }
    fnd::Queue& results = options_.resultQueue ? *options_.resultQueue : fnd::dispatch::mainQueue();
    results.async([weak = weak_from_this(), task = std::move(task)] {
        auto self = weak.lock();
        if (!self) return;
        task(*self);
        // Counted as run only now: what the task started (the next request) is queued by then.
        std::lock_guard<std::mutex> g(self->m_);
        --self->mainPending_;
    });
    {
        // The event counts only once the work is queued: a waiter who read the
        // count before would otherwise pump an empty queue, then sleep through
        // the work, having already seen the event that announced it.
        std::lock_guard<std::mutex> g(m_);
        ++answerEvents_;
    }
    answered_.notify_all();
    if (options_.didQueueWork) options_.didQueueWork();
}

void ImXmppTransport::publishAwaiting(bool awaiting) {
    bool wake;
    {
        std::lock_guard<std::mutex> g(m_);
        if (awaiting_ == awaiting) return;
        awaiting_ = awaiting;
        ++answerEvents_;
        // A main thread waiting until the transport awaits nothing sleeps until
        // told; with results queued, it looks again once they ran anyway.
        wake = mainPending_ == 0;
    }
    answered_.notify_all();
    if (wake) fnd::RunLoop::main().wakeUp();
}

bool ImXmppTransport::awaitsAnswers() const {
    std::lock_guard<std::mutex> g(m_);
    return !tasks_.empty() || awaiting_ || mainPending_ > 0;
}

std::string ImXmppTransport::describeAwaited() {
    auto report = std::make_shared<std::promise<std::string>>();
    auto answer = report->get_future();
    // The thread runs every task it took before it ends, and takes none once
    // the transport is being destroyed, when no one can ask any more.
    post([report](Impl& impl) { report->set_value(impl.describe()); });
    const std::string network = answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready
                                    ? answer.get()
                                    : "the transport's thread did not answer within 5 s";
    std::lock_guard<std::mutex> g(m_);
    return network + "; " + std::to_string(mainPending_) + " result(s) queued on the main queue, not yet run";
}

unsigned long long ImXmppTransport::answerEvents() const {
    std::lock_guard<std::mutex> g(m_);
    return answerEvents_;
}

bool ImXmppTransport::waitForAnswerEvent(unsigned long long seen, double seconds) {
    std::unique_lock<std::mutex> g(m_);
    return answered_.wait_for(g, std::chrono::duration<double>(seconds), [&] { return answerEvents_ != seen; });
}

void ImXmppTransport::threadMain() {
    ::pthread_setname_np(::pthread_self(), "im-xmpp");  // as a thread list shows it
    Impl impl(*this);
    tNetworkSide = &impl;
    bool socketReady = true;
    for (;;) {
        std::deque<std::function<void(Impl&)>> tasks;
        bool stop;
        {
            std::lock_guard<std::mutex> g(m_);
            tasks.swap(tasks_);
            if (!tasks.empty()) awaiting_ = true;  // taken from the queue, not yet run
            stop = stopping_;
        }
        for (auto& task : tasks) task(impl);
        if (stop) break;
        impl.tick();
        // libstrophe writes what the tasks queued and reads what has arrived,
        // without waiting: the wait is the poll below, which work wakes.
        const bool more = impl.pump(socketReady);
        impl.releaseDead();
        flushReceived();
        publishAwaiting(impl.awaiting());
        short events = 0;
        int socket = impl.watchedSocket(events);
        int timeoutMs = -1;  // nothing is due: only the socket or handed-over work wakes the thread
        if (more) {
            timeoutMs = 0;
        } else if (auto at = impl.nextDeadline()) {
            // Rounded up: a thread woken before the time would find nothing due and sleep again.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*at - SteadyClock::now()).count();
            timeoutMs = static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
        }
        socketReady = sleepUntilWork(socket, events, timeoutMs);
    }
    tNetworkSide = nullptr;
}

bool ImXmppTransport::sleepUntilWork(int socket, short events, int timeoutMs) {
    {
        std::lock_guard<std::mutex> g(m_);
        if (!tasks_.empty() || stopping_) return true;
        sleeping_ = true;
    }
    pollfd fds[2];
    nfds_t n = 0;
    if (wakeFd_ < 0 && (timeoutMs < 0 || timeoutMs > 10)) timeoutMs = 10;  // nothing else would wake it
    if (wakeFd_ >= 0) fds[n++] = {wakeFd_, POLLIN, 0};
    if (socket >= 0) fds[n++] = {socket, events, 0};
    int rc = ::poll(fds, n, timeoutMs);
    {
        std::lock_guard<std::mutex> g(m_);
        sleeping_ = false;
    }
    if (rc > 0 && wakeFd_ >= 0 && (fds[0].revents & POLLIN)) {
        eventfd_t ignored;
        ::eventfd_read(wakeFd_, &ignored);
    }
    // Not known (the poll failed) counts as ready.
    return rc < 0 || socket < 0 || (fds[n - 1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void ImXmppTransport::signIn(const ImCredentials& credentials, SignInCompletion completion) {
    post([credentials, completion](Impl& impl) { impl.start(credentials, completion); });
}

void ImXmppTransport::signOut() {
    up_ = false;
    post([](Impl& impl) { impl.stop(); });
}

void ImXmppTransport::logOff() {
    up_ = false;
    post([](Impl& impl) { impl.logOff(); });
}

bool ImXmppTransport::send(const ImStanza& stanza) { return sendSerialized(stanza, stanza.toXML()); }

bool ImXmppTransport::sendSerialized(const ImStanza& stanza, std::string xml) {
    std::string confirmId = awaitsConfirmation(stanza) ? stanza.attrOr("id") : std::string();
    post([xml = std::move(xml), confirmId](Impl& impl) mutable { impl.send(std::move(xml), confirmId); });
    return up_.load();
}

void ImXmppTransport::forgetMessage(const std::string& messageId) {
    post([messageId](Impl& impl) {
        impl.drop(messageId);
        impl.released.erase(messageId);
        impl.writes.erase(messageId);
    });
}

void ImXmppTransport::stopAwaitingConfirmations() {
    post([](Impl& impl) { impl.stopAwaitingConfirmations(); });
}

void ImXmppTransport::joinChatroom(const std::string& id, std::function<void(ImChatroom, std::optional<ImError>)> done) {
    post([id, done](Impl& impl) { impl.join(id, done); });
}

void ImXmppTransport::leaveChatroom(const std::string& id, Done done) {
    post([id, done](Impl& impl) { impl.leave(id, done); });
}

void ImXmppTransport::fetchGroups(std::function<void(std::vector<ImGroup>, std::optional<ImError>)> done) {
    post([done](Impl& impl) {
        ImStanza iq("iq");
        iq.attr("type", "get").attr("to", impl.addressing().groupDomain);
        iq.add(ImStanza("query").attr("xmlns", kGroupsNamespace));
        impl.list<ImGroup>(
            std::move(iq),
            [](Impl& self, const ImStanza& answer, std::vector<ImGroup>& out) {
                self.groupsArrived(&answer);
                // Groups the user was added to since the last sign-in are joined now.
                for (auto& [address, room] : self.rooms)
                    if (room.group && room.wanted && !room.joined && !room.joinDone && self.state == Impl::State::Up)
                        self.sendJoin(address, room);
                for (auto& [address, g] : self.groups) out.push_back(g);
            },
            done);
    });
}

void ImXmppTransport::fetchBuddies(std::function<void(std::vector<ImBuddy>, std::optional<ImError>)> done) {
    post([done](Impl& impl) {
        ImStanza iq("iq");
        iq.attr("type", "get").add(ImStanza("query").attr("xmlns", kRosterNamespace));
        impl.list<ImBuddy>(
            std::move(iq),
            [](Impl& self, const ImStanza& answer, std::vector<ImBuddy>& out) {
                const ImStanza* q = answer.child("query", kRosterNamespace);
                if (!q) return;
                for (const auto& item : q->children()) {
                    if (item.localName() != "item" || item.attrOr("subscription") == "remove") continue;
                    ImAddress a = ImCodec::parseAddress(self.addressing(), item.attrOr("jid"));
                    if (!a.isGroup && !a.name.empty()) out.push_back(ImBuddy{a.name});
                }
            },
            done);
    });
}

void ImXmppTransport::fetchBlockedList(std::function<void(std::vector<std::string>, std::optional<ImError>)> done) {
    post([done](Impl& impl) {
        ImStanza iq("iq");
        iq.attr("type", "get").add(ImStanza("blocklist").attr("xmlns", kBlockingNamespace));
        impl.list<std::string>(
            std::move(iq),
            [](Impl& self, const ImStanza& answer, std::vector<std::string>& out) {
                const ImStanza* b = answer.child("blocklist", kBlockingNamespace);
                if (!b) return;
                for (const auto& item : b->children()) {
                    if (item.localName() != "item") continue;
                    ImAddress a = ImCodec::parseAddress(self.addressing(), item.attrOr("jid"));
                    if (!a.isGroup && !a.name.empty()) out.push_back(a.name);
                }
            },
            done);
    });
}

void ImXmppTransport::updatePushOptions(const ImPushOptions& options, const std::vector<std::string>& ignoredGroupIds,
                                        Done done) {
    ImStanza push("push");
    push.attr("xmlns", kPushNamespace)
        .attr("style", std::to_string(static_cast<long>(options.displayStyle)))
        .attr("nickname", options.nickname);
    for (const auto& g : ignoredGroupIds) push.add(ImStanza("ignore").attr("group", g));
    post([push, done](Impl& impl) { impl.store(push, done); });
}

void ImXmppTransport::bindDeviceToken(const fnd::Data& token, Done done) {
    ImStanza device("device");
    device.attr("xmlns", kDeviceNamespace).text(ImCodec::base64Encode(token));
    post([device, done](Impl& impl) { impl.store(device, done); });
}

void ImXmppTransport::unbindDeviceToken(Done done) {
    ImStanza device("device");
    device.attr("xmlns", kDeviceNamespace);
    post([device, done](Impl& impl) { impl.store(device, done); });
}

}  // namespace im
