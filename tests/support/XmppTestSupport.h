#pragma once
// Integration pieces for the XMPP transport: a Prosody of the test's own (a
// loopback port of its own, temporary data folder, our service modules), a loopback TCP
// relay that can cut or muffle a client's stream, and a waiter that sleeps
// until a transport thread hands work to the main queue.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace xmpptest {

// Wakes a test that pumps the main queue whenever a transport queued work.
class Waiter {
public:
    std::function<void()> hook() {
        return [this] {
            {
                std::lock_guard<std::mutex> g(m_);
                ++events_;
            }
            cv_.notify_all();
        };
    }
    // Pumps the main queue with `pump` until `done` holds, sleeping between
    // rounds until a transport queues more work; false after `timeout` seconds.
    bool until(const std::function<bool()>& done, const std::function<void()>& pump, double timeout = 20);

private:
    std::mutex m_;
    std::condition_variable cv_;
    unsigned long long events_ = 0;
};

struct Group {
    std::string id, name;
    std::vector<std::string> members;
};

// A loopback port held open (bound, not listening) until this goes: no one
// else draws it meanwhile, neither a bind to port 0 nor an outgoing
// connection, and a connection to it is refused. A server that binds it with
// SO_REUSEADDR, as Prosody does, still can: so a server started later on a
// port chosen now cannot lose it to another one started at the same time.
class ReservedPort {
public:
    ReservedPort();
    ~ReservedPort();
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;
    unsigned short port() const { return port_; }

private:
    int fd_ = -1;
    unsigned short port_ = 0;
};

class ProsodyServer {
public:
    struct Config {
        std::string appKey, chatDomain, groupDomain;
        std::vector<std::pair<std::string, std::string>> users;  // name, password
        std::vector<std::string> forbiddenWords;
        // Non-empty: a second host of the same server, without the service's
        // modules, where `otherHostUsers` (name, password) are registered
        std::string otherHost;
        std::vector<std::pair<std::string, std::string>> otherHostUsers;
        std::vector<Group> groups;
        std::vector<Group> chatrooms;  // members unused
        long tokenLifetime = -1;       // seconds a session token lives; -1: the service's default
        bool sessionTokens = true;     // false: a plain server, without the service's token module
        // false: a standard server without any of the service's modules (no
        // session tokens, no confirmations, no groups), as an outside one is
        bool serviceModules = true;
        // false: the service's modules without the one that confirms messages
        bool confirmations = true;
        // true: the server offers STARTTLS with a self-signed certificate for
        // the chat domain, made for it (certificateFile())
        bool tls = false;
        // false: the server is prepared (its configuration, users and port)
        // but comes up only at start(): until then a connection to its port
        // is refused, as to a server that is down
        bool startNow = true;
        // Bytes of a stanza over which the server ends its sender's stream
        // (Prosody takes no less than 10000); 0: the service's own limit
        std::size_t stanzaSizeLimit = 0;
        // The service's bounds (-1: its defaults): messages kept per user,
        // client ids remembered per sender, seconds each is remembered at least
        long keptMaxMessages = -1;
        long rememberedIdsMax = -1;
        long rememberedIdsSeconds = -1;
        // Prosody's storage: "sql" (on SQLite, as the service runs) or
        // "internal" (its files)
        std::string storage = "sql";
    };
    explicit ProsodyServer(Config config);
    ~ProsodyServer();
    // Starts a server prepared without `startNow` on its port, and waits until
    // it listens; whether it runs (failure() says why not).
    bool start();
    // Stops the server (as an operator would) and starts it again on the same
    // port and data; whether it runs again.
    bool restart();
    bool running() const { return pid_ > 0 && ready_; }
    int pid() const { return pid_; }
    unsigned short port() const { return reserved_.port(); }
    // The SQLite database the server stores in.
    std::string databaseFile() const { return dir_ + "/data/prosody.sqlite"; }
    // The PEM certificate a server with `tls` shows; empty without.
    std::string certificateFile() const;
    const std::string& failure() const { return failure_; }
    // What the server logged so far (the last MiB of it), for a failure message.
    std::string log() const;

private:
    void stop();
    bool runTool(const std::vector<std::string>& args);
    // Reads the console as the server writes it, so that it never waits on a
    // full pipe, whatever its log level.
    void drain();
    Config config_;
    std::string dir_, configPath_;
    bool prepared_ = false;  // configured, its users registered: ready to start
    ReservedPort reserved_;  // held for the server's life: its port is its own
    int pid_ = -1;
    int out_ = -1;  // the server's console
    bool ready_ = false;
    std::string failure_;
    std::thread drain_;
    mutable std::mutex logMutex_;
    std::condition_variable logClosed_;
    std::string log_;
    bool consoleClosed_ = false;
};

// A loopback relay to the server: cut() closes every stream going through it,
// muffle(true) swallows what the server sends to the clients, inject() hands
// them what the server did not send.
class Relay {
public:
    explicit Relay(unsigned short target);
    ~Relay();
    unsigned short port() const { return port_; }
    void cut();
    void muffle(bool on) { muffled_ = on; }
    int connections() const { return accepted_.load(); }
    // What muffle() swallowed so far; `hook` runs (on the relay's thread) each
    // time it swallows more.
    std::string swallowed() const;
    void onSwallow(std::function<void()> hook);
    // Writes `bytes` to every client as if the server had sent them, after
    // what it relayed so far (also while muffled).
    void inject(std::string bytes);

private:
    void run();
    unsigned short target_;
    unsigned short port_ = 0;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false}, cut_{false}, muffled_{false};
    std::atomic<int> accepted_{0};
    mutable std::mutex swallowedLock_;
    std::string swallowed_;
    std::function<void()> swallowHook_;
    std::string injected_;  // guarded by swallowedLock_
    std::thread thread_;
};

// A loopback port that was free a moment ago and is closed again: a client
// that connects there is refused. 0 when none could be had.
unsigned short closedLoopbackPort();

}  // namespace xmpptest
