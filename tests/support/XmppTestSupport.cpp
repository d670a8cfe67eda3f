/*
 * Gives integration tests a private Prosody XMPP server, a TCP relay that can break or silence its
 * streams, and a way to sleep until transport threads queue work. The server is configured from a
 * Config: a Lua config file, an optional self-signed certificate and registered users all go into
 * a temporary folder, and the whole setup is done before start() spawns the process. After
 * start(), a drain thread is the only reader of the server's console, and stop() relies on that
 * thread seeing the console close. The relay runs a single poll thread that shuttles bytes between
 * each accepted client and its own server connection.
 */
#include "XmppTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "im/ImStanza.h"

// Passed to posix_spawnp so the spawned tools inherit this process's environment, including PATH
// and the DRAVO_* variables.
extern char** environ;

namespace xmpptest {

namespace {

using Clock = std::chrono::steady_clock;

// An empty DRAVO_SOURCE_DIR counts as unset, so the build-time folder is used instead.
std::string sourceDir() {
    if (const char* d = std::getenv("DRAVO_SOURCE_DIR"); d && *d) return d;
    return DRAVO_TEST_SOURCE_DIR;
}

// Quotes `s` as a Lua string literal by escaping only quotes and backslashes: `a"b` becomes
// `"a\"b"`.
std::string lua(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// With `listening`, binds and listens (backlog 16), and port 0 lets the kernel pick; otherwise
// makes a blocking connect to that loopback port. On any failure the socket is closed and -1 is
// returned.
int loopbackSocket(unsigned short port, bool listening) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int rc = listening ? ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a)
                       : ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (rc != 0 || (listening && ::listen(fd, 16) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// If getsockname fails, `a` stays zeroed and the result is 0.
unsigned short portOf(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// Reads `fd` (the server's console, or a stream to it) until what came holds
// `needle`, it closes, or the time is up.
bool readUntil(int fd, const std::string& needle, double seconds, std::string& seen) {
    // An empty needle means "wait for the stream to end": only end-of-file or a read error returns
    // true then.
    auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    char buf[4096];
    while (Clock::now() < end) {
        // Checked before each read, so text left in `seen` by an earlier call also counts.
        if (!needle.empty() && seen.find(needle) != std::string::npos) return true;
        pollfd p{fd, POLLIN, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        // At least 1 ms, so a deadline under a millisecond away still waits instead of polling
        // without blocking.
        if (::poll(&p, 1, static_cast<int>(std::max<long long>(left, 1))) <= 0) continue;
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return needle.empty();
        seen.append(buf, static_cast<std::size_t>(n));
        // Past 1 MiB, only the last 64 KiB are kept, which still leaves room for a needle that
        // straddles two reads.
        if (seen.size() > 1 << 20) seen.erase(0, seen.size() - (1 << 16));
    }
    return false;
}

// What the servers log: "info" unless DRAVO_PROSODY_LOG names another level
// ("debug" shows every stanza, to follow a test that fails now and then).
std::string logLevel() {
    const char* level = std::getenv("DRAVO_PROSODY_LOG");
    const std::string wanted = level ? level : "";
    for (const char* known : {"debug", "info", "warn", "error"})
        if (wanted == known) return wanted;
    return "info";
}

// Whether an executable of that name lies on the PATH.
bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // Using `<=` also visits the segment after a trailing colon; empty segments, as in "/a::/b",
    // are skipped instead of being read as the current folder.
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

// Leaves port_ at 0 when either socket or bind fails, and callers treat 0 as "no port".
ReservedPort::ReservedPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Bound without SO_REUSEADDR, so the kernel picks a port nobody holds and
    // hands it to no one else; the option set afterwards lets our server share it.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    port_ = portOf(fd_);
}

ReservedPort::~ReservedPort() {
    if (fd_ >= 0) ::close(fd_);
}

// Events are counted before pump() runs, so a hook that fires during pump() or done() makes the
// wait return at once rather than being lost. Returns false only when the deadline passes with no
// new event; done() is checked again only after an event.
bool Waiter::until(const std::function<bool()>& done, const std::function<void()>& pump, double timeout) {
    auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
    for (;;) {
        unsigned long long seen;
        {
            std::lock_guard<std::mutex> g(m_);
            seen = events_;
        }
        pump();
        if (done()) return true;
        std::unique_lock<std::mutex> g(m_);
        if (!cv_.wait_until(g, end, [&] { return events_ != seen; })) return false;
    }
}

// ---- Prosody

ProsodyServer::ProsodyServer(Config config) : config_(std::move(config)) {
    // Each step below sets failure_ and returns early, leaving prepared_ false, so that start()
    // then does nothing but report not running.
    for (const char* tool : {"prosody", "prosodyctl"}) {
        if (!onPath(tool)) {
            failure_ = std::string(tool) + " is not installed: these tests need a real Prosody (scripts/setup installs it)";
            return;
        }
    }
    // mkdtemp replaces the XXXXXX in place, so tmpl then holds the folder's real name.
    char tmpl[] = "/tmp/dravo-prosody-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        failure_ = "no temporary folder";
        return;
    }
    dir_ = tmpl;
    std::filesystem::create_directories(dir_ + "/data");
    std::filesystem::create_directories(dir_ + "/certs");
    // reserved_ is a member, so it was bound before this body ran.
    if (reserved_.port() == 0) {
        failure_ = "no loopback port could be reserved";
        return;
    }
    const unsigned short port = reserved_.port();
    auto jidOf = [&](const std::string& name, const std::string& domain) {
        return config_.appKey + "_" + name + "@" + domain;
    };
    configPath_ = dir_ + "/prosody.cfg.lua";
    {
        // Written inside its own scope so the file is flushed and closed before prosodyctl reads
        // it.
        std::ofstream cfg(configPath_);
        cfg << "run_as_root = true\n"
            << "pidfile = " << lua(dir_ + "/prosody.pid") << "\n"
            << "data_path = " << lua(dir_ + "/data") << "\n"
            << "certificates = " << lua(dir_ + "/certs") << "\n"
            << "plugin_paths = { " << lua(sourceDir() + "/sandbox/prosody") << " }\n"
            << "interfaces = { \"127.0.0.1\" }\n"
            << "c2s_ports = { " << port << " }\n"
            << "c2s_interfaces = { \"127.0.0.1\" }\n"
            << "s2s_ports = { }\nhttp_ports = { }\nhttps_ports = { }\ncomponent_ports = { }\n"
            << "c2s_require_encryption = false\n"
            << "c2s_stanza_size_limit = "
            << (config_.stanzaSizeLimit ? config_.stanzaSizeLimit : im::kMaxStanzaBytes) << "\n"
            << "authentication = "
            << (config_.sessionTokens && config_.serviceModules ? "\"parle_token\"" : "\"internal_hashed\"")
            // SQL on SQLite, as the service runs: the service's module keeps
            // one row per message there (the internal store rewrites a user's
            // whole archive at each change).
            << "\nstorage = " << lua(config_.storage) << "\n"
            << "sql = { driver = \"SQLite3\", database = \"prosody.sqlite\" }\n"
            // PLAIN carries the password or the token: over loopback only may it go unencrypted.
            << "allow_unencrypted_plain_auth = true\n"
            << "log = { { levels = { min = " << lua(logLevel()) << " }, to = \"console\" } }\n"
            << "modules_enabled = { \"roster\", \"saslauth\", \"disco\", \"private\", \"blocklist\", \"offline\", \"ping\""
            << (config_.tls ? ", \"tls\"" : "") << " }\n"
            << "modules_disabled = { \"s2s\" }\n"
            << "muc_room_locking = false\n"
            << "VirtualHost " << lua(config_.chatDomain) << "\n";
        // Options written after the VirtualHost line apply to the chat host until the next
        // Component or VirtualHost line, so the parle_* settings land on the chat domain.
        if (!config_.serviceModules) {
            cfg << "Component " << lua(config_.groupDomain) << " \"muc\"\n";
        } else {
            cfg << (config_.confirmations ? "  modules_enabled = { \"parle_service\" }\n" : "")
                << (config_.tokenLifetime >= 0 ? "  parle_token_lifetime = " + std::to_string(config_.tokenLifetime) + "\n"
                                               : std::string())
                << "  parle_forbidden_words = {";
            // Each word ends with a comma, which a Lua table allows even after the last item.
            for (const auto& w : config_.forbiddenWords) cfg << " " << lua(w) << ",";
            cfg << " }\n";
            // A -1 bound is left out of the file, so the module falls back to its own default.
            for (const auto& [name, value] : {std::pair<const char*, long>{"parle_kept_max_messages", config_.keptMaxMessages},
                                              {"parle_remembered_ids_max", config_.rememberedIdsMax},
                                              {"parle_remembered_ids_seconds", config_.rememberedIdsSeconds}})
                if (value >= 0) cfg << "  " << name << " = " << value << "\n";
            cfg << "Component " << lua(config_.groupDomain) << " \"muc\"\n"
                << "  modules_enabled = { \"parle_rooms\" }\n"
                << "  parle_app_key = " << lua(config_.appKey) << "\n"
                << "  parle_chat_domain = " << lua(config_.chatDomain) << "\n"
                << "  parle_groups = {\n";
            for (const auto& g : config_.groups) {
                // Groups are keyed by their full JID on the group domain, and members are listed
                // as JIDs on the chat domain.
                cfg << "    [" << lua(jidOf(g.id, config_.groupDomain)) << "] = { name = " << lua(g.name) << ", members = {";
                for (const auto& m : g.members) cfg << " " << lua(jidOf(m, config_.chatDomain)) << ",";
                cfg << " } },\n";
            }
            cfg << "  }\n  parle_chatrooms = {\n";
            for (const auto& r : config_.chatrooms)
                cfg << "    [" << lua(jidOf(r.id, config_.groupDomain)) << "] = { name = " << lua(r.name) << " },\n";
            cfg << "  }\n";
        }
        // Written last, so none of the parle_* options above apply to it.
        if (!config_.otherHost.empty()) cfg << "VirtualHost " << lua(config_.otherHost) << "\n";
    }
    if (config_.tls) {
        // Prosody finds a host's certificate by the host's name in its folder.
        const std::string base = dir_ + "/certs/" + config_.chatDomain;
        // Writes <domain>.key and <domain>.crt, the names Prosody looks for; the certificate is
        // valid for 2 days.
        if (!runTool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                      "-keyout", base + ".key", "-out", base + ".crt", "-days", "2", "-subj", "/CN=" + config_.chatDomain,
                      "-addext", "subjectAltName=DNS:" + config_.chatDomain})) {
            failure_ = "cannot make the server's certificate";
            return;
        }
    }
    // Leaves the config readable and writable by its owner only.
    std::filesystem::permissions(configPath_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    for (const auto& [users, host] : {std::pair{&config_.users, &config_.chatDomain},
                                      std::pair{&config_.otherHostUsers, &config_.otherHost}}) {
        for (const auto& [name, password] : *users) {
            // Names are registered with the appKey_ prefix, matching the JIDs written into the
            // config.
            if (!runTool({"prosodyctl", "--config", configPath_, "register", config_.appKey + "_" + name, *host,
                          password})) {
                failure_ = "cannot register " + name + " on " + *host;
                return;
            }
        }
    }
    prepared_ = true;
    if (config_.startNow) start();
}

bool ProsodyServer::start() {
    // out_ is set even when the spawn fails, so a failed start is not retried until stop(), which
    // restart() calls first, resets it.
    if (!prepared_ || out_ >= 0) return running();  // started already, or tried to
    const unsigned short port = reserved_.port();
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        failure_ = "no pipe";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copies, so only fds 1 and 2 reach the child, both pointing
    // at the pipe.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    // -F keeps Prosody in the foreground, so pid is the server itself and the target of kill and
    // waitpid.
    std::vector<std::string> args{"prosody", "--config", configPath_, "-F"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, "prosody", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    out_ = pipeFds[0];
    if (rc != 0) {
        failure_ = "cannot start prosody";
        return false;
    }
    pid_ = pid;
    std::string console;
    const std::string awaited = "Activated service 'c2s' on [127.0.0.1]:" + std::to_string(port);
    // Up to 30 s for the log line that shows the client port is open.
    const bool activated = readUntil(out_, awaited, 30, console);
    {
        std::lock_guard<std::mutex> g(logMutex_);
        // Saved before the drain thread starts, so the log stays in console order.
        log_ += console;
    }
    // From here on, the drain thread is the only reader of out_.
    drain_ = std::thread([this] { drain(); });
    // The port opens while the hosts' modules still load and open the
    // database, which a test may write to as soon as this returns: the server
    // answers a stream once all is loaded and its loop runs.
    bool answers = false;
    if (activated) {
        const int probe = loopbackSocket(port, false);
        const std::string open = "<?xml version='1.0'?><stream:stream to='" + config_.chatDomain +
                                 "' xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>";
        std::string answer;
        // The server is ready once it answers a stream header with its features; MSG_NOSIGNAL
        // stops a reset probe from raising SIGPIPE.
        answers = probe >= 0 && ::send(probe, open.data(), open.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(open.size()) &&
                  readUntil(probe, "<stream:features", 30, answer);
        if (probe >= 0) ::close(probe);
    }
    // Only the startup console is searched: an "error" log line means failure even when the stream
    // was answered.
    ready_ = answers && console.find("error\t") == std::string::npos;
    if (!ready_)
        failure_ = std::string("prosody did not start: ") +
                   (!activated ? "no \"" + awaited + "\" within 30 s"
                               : answers ? "it logged an error" : "it did not answer a stream within 30 s") +
                   "; its console:\n" + log();
    return ready_;
}

// Runs until end-of-file or a read error, then sets consoleClosed_ and wakes stop(). Past 2 MiB,
// the log is cut to its last 1 MiB.
void ProsodyServer::drain() {
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(out_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        std::lock_guard<std::mutex> g(logMutex_);
        if (n <= 0) {
            consoleClosed_ = true;
            break;
        }
        log_.append(buf, static_cast<std::size_t>(n));
        if (log_.size() > (2u << 20)) log_.erase(0, log_.size() - (1u << 20));
    }
    logClosed_.notify_all();
}

std::string ProsodyServer::certificateFile() const {
    return config_.tls && !dir_.empty() ? dir_ + "/certs/" + config_.chatDomain + ".crt" : std::string();
}

// Returns at most the last 1 MiB, even when log_ holds more before drain trims it.
std::string ProsodyServer::log() const {
    std::lock_guard<std::mutex> g(logMutex_);
    return log_.size() > (1u << 20) ? log_.substr(log_.size() - (1u << 20)) : log_;
}

ProsodyServer::~ProsodyServer() {
    stop();
    if (!dir_.empty()) {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(dir_, ec);
    }
}

bool ProsodyServer::restart() {
    stop();
    return start();
}

// SIGTERM first; the console closing within 20 s means the server exited, and otherwise SIGKILL
// follows. waitpid then reaps the process in either case.
void ProsodyServer::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // Prosody notices the signal when its loop wakes: give it a connection.
        int fd = loopbackSocket(reserved_.port(), false);
        bool closed;
        {
            // The drain runs from the moment the server was started.
            std::unique_lock<std::mutex> g(logMutex_);
            closed = logClosed_.wait_for(g, std::chrono::seconds(20), [&] { return consoleClosed_; });
        }
        if (fd >= 0) ::close(fd);
        if (!closed) ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    // The console has closed by now (on exit or after SIGKILL), so drain has ended or is about to.
    if (drain_.joinable()) drain_.join();  // the console closed with the server
    if (out_ >= 0) ::close(out_);
    out_ = -1;
    pid_ = -1;
    ready_ = false;
    // Reset so that a later start() waits on a fresh close.
    consoleClosed_ = false;
}

// Both output streams go to /dev/null; true only on a normal exit with status 0. The arguments are
// copied because argv needs non-const char*.
bool ProsodyServer::runTool(const std::vector<std::string>& args) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- relay

Relay::Relay(unsigned short target) : target_(target) {
    // port_ stays 0 when the listening socket cannot be made.
    listen_ = loopbackSocket(0, true);
    if (listen_ >= 0) port_ = portOf(listen_);
    // run() polls the read end, and writing one byte to the write end wakes it; if the pipe fails,
    // both ends are -1 and no wake is sent.
    if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { run(); });
}

// stop_ is set before the wake byte, so the woken loop sees it and closes every pair before the
// join.
Relay::~Relay() {
    stop_ = true;
    if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) ::close(listen_);
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

// The flag is consumed at the start of run()'s next round, which the wake byte triggers.
void Relay::cut() {
    cut_ = true;
    if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
}

std::string Relay::swallowed() const {
    std::lock_guard<std::mutex> g(swallowedLock_);
    return swallowed_;
}

void Relay::onSwallow(std::function<void()> hook) {
    std::lock_guard<std::mutex> g(swallowedLock_);
    swallowHook_ = std::move(hook);
}

void Relay::inject(std::string bytes) {
    {
        std::lock_guard<std::mutex> g(swallowedLock_);
        injected_ += bytes;
    }
    if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
}

// Each round: handle a pending cut, poll, hand out injected bytes, accept one client, then move
// data for the pairs that were polled.
void Relay::run() {
    struct Pair {
        int client, server;
    };
    std::vector<Pair> pairs;
    auto closeAll = [&] {
        for (auto& p : pairs) {
            ::shutdown(p.client, SHUT_RDWR);
            ::close(p.client);
            ::close(p.server);
        }
        pairs.clear();
    };
    char buf[16384];
    while (!stop_) {
        if (cut_.exchange(false)) closeAll();
        // Layout: 0 is the listener and 1 the wake pipe; pair i uses 2+2i for its client and 3+2i
        // for its server.
        std::vector<pollfd> fds{{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        for (auto& p : pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) <= 0) continue;
        if (fds[1].revents) (void)!::read(wake_[0], buf, sizeof buf);
        std::string injected;
        {
            std::lock_guard<std::mutex> g(swallowedLock_);
            // Taken under the lock and sent to the clients of current pairs before this round's
            // server bytes; with no pair connected they are dropped.
            injected.swap(injected_);
        }
        for (auto& p : pairs)
            if (!injected.empty()) (void)!::write(p.client, injected.data(), injected.size());
        if (fds[0].revents & POLLIN) {
            // Each client gets its own connection to the target; if that connection is refused,
            // the client is closed at once.
            int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                int s = loopbackSocket(target_, false);
                if (s < 0) ::close(c);
                else {
                    pairs.push_back({c, s});
                    ++accepted_;
                }
            }
        }
        std::vector<Pair> alive;
        // A pair accepted this round has no pollfd entries yet, so the bound stops short of it.
        for (std::size_t i = 0; i < pairs.size() && 2 + 2 * i + 1 < fds.size(); ++i) {
            auto& p = pairs[i];
            bool ok = true;
            if (fds[2 + 2 * i].revents) {
                ssize_t n = ::read(p.client, buf, sizeof buf);
                // Client-to-server bytes are always forwarded, even while muffled.
                ok = n > 0 && ::write(p.server, buf, static_cast<std::size_t>(n)) == n;
            }
            if (ok && fds[3 + 2 * i].revents) {
                ssize_t n = ::read(p.server, buf, sizeof buf);
                if (n > 0 && muffled_) {
                    std::function<void()> hook;
                    {
                        std::lock_guard<std::mutex> g(swallowedLock_);
                        swallowed_.append(buf, static_cast<std::size_t>(n));
                        hook = swallowHook_;
                    }
                    // The hook runs outside the lock, so it may call swallowed() without
                    // deadlocking.
                    if (hook) hook();
                }
                ok = n > 0 && (muffled_ || ::write(p.client, buf, static_cast<std::size_t>(n)) == n);
            }
            if (ok) alive.push_back(p);
            else {
                // A server that ends the stream over what it read may close
                // while the client still writes: what it said before (its
                // stream error) still reaches the client, as it would direct.
                ssize_t n;
                // Reads without blocking whatever the server sent before closing, so the client
                // still gets it.
                while (!muffled_ && (n = ::recv(p.server, buf, sizeof buf, MSG_DONTWAIT)) > 0)
                    if (::write(p.client, buf, static_cast<std::size_t>(n)) != n) break;
                ::close(p.client);
                ::close(p.server);
            }
        }
        // Pairs accepted in this round were not polled yet.
        for (std::size_t i = (fds.size() - 2) / 2; i < pairs.size(); ++i) alive.push_back(pairs[i]);
        // Pairs that failed are already closed and are not carried into the next round.
        pairs.swap(alive);
    }
    // Reached once stop_ is set; every remaining pair is shut down and closed.
    closeAll();
}

// Binds port 0 to learn a free port, then closes it, so right afterwards nothing listens there; 0
// if no socket could be made.
unsigned short closedLoopbackPort() {
    const int fd = loopbackSocket(0, true);
    if (fd < 0) return 0;
    const unsigned short port = portOf(fd);
    ::close(fd);
    return port;
}

}  // namespace xmpptest
