#pragma once
// A plain XMPP session over libstrophe, as any other client writes one: it
// sends what it is given as it is, says nothing of keeping unless told to,
// never answers what it is handed, and notes every stanza it gets. Tests use
// it for what our client never does: a peer that is not this app, a stranger's
// costly stanza, a room nickname of its own choice.
#include <strophe.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "im/ImCodec.h"
#include "im/ImStanza.h"

namespace imtest {

class PlainXmppSession {
public:
    struct Seen {
        std::string name, type, id, from, body;
        std::string errorCondition;  // the first element inside <error>, if any
        bool confirmation = false;   // holds a <received/> of the receipts namespace
        std::string mid;             // that receipt's server id, if any
        std::size_t elements = 0;    // the stanza's and all inside it
    };

    PlainXmppSession() {
        xmpp_initialize();
        ctx_ = xmpp_ctx_new(nullptr, nullptr);
        conn_ = xmpp_conn_new(ctx_);
        live().push_back(this);
    }
    ~PlainXmppSession() {
        close();
        live().erase(std::find(live().begin(), live().end(), this));
    }
    PlainXmppSession(const PlainXmppSession&) = delete;
    PlainXmppSession& operator=(const PlainXmppSession&) = delete;

    // Signs in as `jid`, says it answers what it is handed when `declares`,
    // and sends its initial presence; true once the server has taken all that
    // (what was kept for the account while it was away has come by then).
    bool connect(const std::string& jid, const std::string& password, unsigned short port, bool declares = false) {
        xmpp_conn_set_flags(conn_, XMPP_CONN_FLAG_DISABLE_SM | XMPP_CONN_FLAG_TRUST_TLS);
        xmpp_conn_set_jid(conn_, jid.c_str());
        xmpp_conn_set_pass(conn_, password.c_str());
        xmpp_handler_add(conn_, &PlainXmppSession::onStanza, nullptr, nullptr, nullptr, this);
        if (xmpp_connect_client(conn_, "127.0.0.1", port, &PlainXmppSession::onConnection, this) != XMPP_EOK)
            return false;
        if (!runUntil([this] { return up_ || failed_; }) || !up_) return false;
        if (declares)
            send("<iq type='set' id='keeping1' to='" + im::ImStanza::escape(addressing_.chatDomain, true) + "'><keeping xmlns='" +
                 im::kKeepingNamespace + "'/></iq>");
        send("<presence/>");
        return ping();
    }
    // The account of `user` under the addressing's app key, with the tests' password.
    bool open(const im::ImAddressing& addressing, const std::string& user, unsigned short port,
              const std::string& resource = "plain", bool declares = false) {
        addressing_ = addressing;
        return connect(im::ImCodec::userAddress(addressing, user) + "/" + resource, user + "-pw", port, declares);
    }
    void close() {
        if (!conn_) return;
        if (xmpp_conn_is_connected(conn_)) {
            xmpp_disconnect(conn_);
            for (int i = 0; i < 100 && !xmpp_conn_is_disconnected(conn_); ++i) xmpp_run_once(ctx_, 10);
        }
        xmpp_conn_release(conn_);
        xmpp_ctx_free(ctx_);
        conn_ = nullptr;
        ctx_ = nullptr;
    }

    void send(const std::string& xml) { xmpp_send_raw(conn_, xml.data(), xml.size()); }
    void sendChat(const std::string& toUser, const std::string& id, const std::string& body) {
        send("<message type='chat' to='" + im::ImStanza::escape(im::ImCodec::userAddress(addressing_, toUser), true) +
             "' id='" + im::ImStanza::escape(id, true) + "'><body>" + im::ImStanza::escape(body, false) +
             "</body></message>");
    }
    // Asks the server something and waits for its answer: what was written
    // before has been read by then.
    bool ping() {
        const std::string id = "ping-" + std::to_string(++pings_);
        send("<iq type='get' id='" + id + "'><ping xmlns='urn:xmpp:ping'/></iq>");
        return runUntil([&] { return find([&](const Seen& s) { return s.name == "iq" && s.id == id; }); });
    }

    // Runs the streams of every open session (each writes what it was given
    // only as its loop runs) until `done` holds, or a bounded number of rounds passed.
    static bool runUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 4000 && !done(); ++i)
            for (PlainXmppSession* s : live())
                if (s->ctx_) xmpp_run_once(s->ctx_, 5);
        return done();
    }

    const std::vector<Seen>& seen() const { return seen_; }
    const Seen* find(const std::function<bool(const Seen&)>& match) const {
        for (const auto& s : seen_)
            if (match(s)) return &s;
        return nullptr;
    }
    // The messages with a body from anyone but the service.
    std::vector<Seen> messages() const {
        std::vector<Seen> out;
        for (const auto& s : seen_)
            if (s.name == "message" && !fromService(s) && !s.body.empty()) out.push_back(s);
        return out;
    }
    std::size_t carrying(const std::string& body) const {
        const auto all = messages();
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const Seen& s) { return s.body == body; }));
    }
    // The service's answers to what this session sent, by client id: the
    // server id each was confirmed with, the condition each was refused with,
    // and how often each was confirmed.
    std::map<std::string, std::string> confirmed() const {
        std::map<std::string, std::string> out;
        for (const auto& s : seen_)
            if (s.name == "message" && fromService(s) && s.type != "error" && s.confirmation) out[s.id] = s.mid;
        return out;
    }
    std::map<std::string, std::string> refused() const {
        std::map<std::string, std::string> out;
        for (const auto& s : seen_)
            if (s.name == "message" && fromService(s) && s.type == "error") out[s.id] = s.errorCondition;
        return out;
    }
    int confirmations(const std::string& id) const {
        return static_cast<int>(std::count_if(seen_.begin(), seen_.end(), [&](const Seen& s) {
            return s.name == "message" && fromService(s) && s.type != "error" && s.confirmation && s.id == id;
        }));
    }

private:
    static std::vector<PlainXmppSession*>& live() {
        static std::vector<PlainXmppSession*> sessions;
        return sessions;
    }
    bool fromService(const Seen& s) const { return !addressing_.chatDomain.empty() && s.from == addressing_.chatDomain; }
    static void onConnection(xmpp_conn_t*, xmpp_conn_event_t status, int, xmpp_stream_error_t*, void* userdata) {
        auto* self = static_cast<PlainXmppSession*>(userdata);
        (status == XMPP_CONN_CONNECT ? self->up_ : self->failed_) = true;
    }
    static std::string attribute(xmpp_stanza_t* s, const char* name) {
        const char* v = xmpp_stanza_get_attribute(s, name);
        return v ? v : "";
    }
    // Walked without recursion: a stanza can nest deep.
    static std::size_t elementsIn(xmpp_stanza_t* stanza) {
        std::size_t count = 0;
        std::vector<xmpp_stanza_t*> pending{stanza};
        while (!pending.empty()) {
            xmpp_stanza_t* s = pending.back();
            pending.pop_back();
            ++count;
            for (xmpp_stanza_t* c = xmpp_stanza_get_children(s); c; c = xmpp_stanza_get_next(c))
                if (xmpp_stanza_is_tag(c)) pending.push_back(c);
        }
        return count;
    }
    static int onStanza(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata) {
        auto* self = static_cast<PlainXmppSession*>(userdata);
        Seen s;
        const char* name = xmpp_stanza_get_name(stanza);
        s.name = name ? name : "";
        s.type = attribute(stanza, "type");
        s.id = attribute(stanza, "id");
        s.from = attribute(stanza, "from");
        if (xmpp_stanza_t* body = xmpp_stanza_get_child_by_name(stanza, "body")) {
            if (char* text = xmpp_stanza_get_text(body)) {
                s.body = text;
                xmpp_free(self->ctx_, text);
            }
        }
        if (xmpp_stanza_t* error = xmpp_stanza_get_child_by_name(stanza, "error")) {
            for (xmpp_stanza_t* c = xmpp_stanza_get_children(error); c; c = xmpp_stanza_get_next(c)) {
                if (xmpp_stanza_is_tag(c)) {
                    s.errorCondition = xmpp_stanza_get_name(c);
                    break;
                }
            }
        }
        if (xmpp_stanza_t* r = xmpp_stanza_get_child_by_name_and_ns(stanza, "received", im::kReceiptsNamespace)) {
            s.confirmation = true;
            s.mid = attribute(r, "mid");
        }
        s.elements = elementsIn(stanza);
        self->seen_.push_back(std::move(s));
        return 1;
    }

    xmpp_ctx_t* ctx_ = nullptr;
    xmpp_conn_t* conn_ = nullptr;
    im::ImAddressing addressing_;
    bool up_ = false, failed_ = false;
    int pings_ = 0;
    std::vector<Seen> seen_;
};

}  // namespace imtest
