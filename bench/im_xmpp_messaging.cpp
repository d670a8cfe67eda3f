// Messages over a real XMPP server: the round trip of one message (sent until
// the server's confirmation is reported) and bursts of 1,000 and 3,000
// messages sent at once until the last is confirmed. The IM client (session,
// local store, XMPP transport) runs side by side with a bare libstrophe client
// that writes the same stanza and waits for the same confirmations, against
// one Prosody started here with the service's modules (as the tests start it).
// A third user stays online and takes every message, so the server routes
// each one as it would to a peer. Both sides wait for the same confirmation of
// every message; the work only the IM client does is its own: encoding each
// message, and storing it (committed before it goes out, its confirmation
// committed before it is reported). Each measured run starts the IM client
// signed in afresh on an empty local store, so that runs do not pile up
// history for the next one.
//
// Then what the service's module costs a client that is not ours: bare
// libstrophe bursts of 3,000 to the online peer, who never answers, through
// the module, beside the same bursts through a server without it. Both
// servers run on the same processor, which the bench's clients leave to them.
//
// Then the quiet: two IM clients signed in and nothing said for ten seconds,
// while the main thread waits on the main queue as the app would. Each thread
// of the process counts how often it woke (the kernel's count of the times it
// went to sleep of its own accord), beside a bare libstrophe client left in
// libstrophe's own loop for the same time.
#include <benchmark/benchmark.h>
#include <strophe.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Paths.h"
#include "im/ImChatManager.h"
#include "im/ImCodec.h"
#include "im/ImXmppTransport.h"
#include "support/XmppTestSupport.h"

namespace {

using Steady = std::chrono::steady_clock;

const im::ImAddressing kAddressing{"parle#client", "im.test", "conference.im.test"};
const fnd::Data kKey = fnd::Data::fromString("bench-key-0123456789abcdef-01234");
constexpr const char* kText = "您好，请问合同第三条的违约金怎么计算？ Is the penalty of clause 3 counted per day?";
constexpr const char* kReceipts = "urn:xmpp:receipts";
constexpr double kPatience = 60;  // seconds a round may take before the bench gives up

double secondsSince(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

long threadId() { return static_cast<long>(::syscall(SYS_gettid)); }

// The servers of the bench run on one processor of their own, and the bench's
// clients on the others: so the server with the module and the one without it
// are compared on the same processor, whatever else this shared machine runs,
// and neither meets a client of the bench on its processor. Nothing is pinned
// with a single processor.
int serverProcessor() {
    static const int chosen = [] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) return -1;
        int last = -1;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &allowed)) last = c;
        CPU_CLR(last, &allowed);
        if (::sched_setaffinity(0, sizeof allowed, &allowed) != 0) return -1;  // this thread, and those it starts
        return last;
    }();
    return chosen;
}

void pinServer(const xmpptest::ProsodyServer& server) {
    const int processor = serverProcessor();
    if (processor < 0 || server.pid() <= 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    if (::sched_setaffinity(server.pid(), sizeof one, &one) != 0)
        std::fprintf(stderr, "the server cannot be kept to processor %d\n", processor);
}

// Each thread of the process: its name and how often it has gone to sleep.
struct ThreadSleeps {
    std::string name;
    unsigned long long sleeps = 0;
};
std::map<long, ThreadSleeps> threadSleeps() {
    std::map<long, ThreadSleeps> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        const long tid = std::strtol(entry.path().filename().c_str(), nullptr, 10);
        ThreadSleeps t;
        std::ifstream comm(entry.path() / "comm");
        std::getline(comm, t.name);
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                t.sleeps = std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
        out[tid] = t;
    }
    return out;
}

// A plain libstrophe client: connects, counts the service's confirmations,
// and writes raw stanzas.
class BareClient {
public:
    BareClient() {
        xmpp_initialize();
        ctx_ = xmpp_ctx_new(nullptr, nullptr);
        conn_ = xmpp_conn_new(ctx_);
    }
    ~BareClient() {
        if (xmpp_conn_is_connected(conn_)) {
            xmpp_disconnect(conn_);
            for (int i = 0; i < 20 && !xmpp_conn_is_disconnected(conn_); ++i) xmpp_run_once(ctx_, 10);
        }
        xmpp_conn_release(conn_);
        xmpp_ctx_free(ctx_);
    }

    bool connect(const std::string& user, unsigned short port, const char* resource) {
        std::string jid = im::ImCodec::userAddress(kAddressing, user) + "/" + resource;
        std::string password = user + "-pw";
        xmpp_conn_set_flags(conn_, XMPP_CONN_FLAG_DISABLE_SM);
        xmpp_conn_set_jid(conn_, jid.c_str());
        xmpp_conn_set_pass(conn_, password.c_str());
        xmpp_handler_add(conn_, &BareClient::onMessage, nullptr, "message", nullptr, this);
        if (xmpp_connect_client(conn_, "127.0.0.1", port, &BareClient::onConnection, this) != XMPP_EOK) return false;
        return runUntil([this] { return up_ || failed_; }) && up_;
    }

    void sendRaw(const std::string& xml) { xmpp_send_raw(conn_, xml.data(), xml.size()); }
    long confirmed() const { return confirmed_; }
    // Messages of others it was handed (read from any thread).
    long received() const { return received_.load(); }

    // `waitMs` bounds how long one turn waits for the server: what `done`
    // awaits may come to another client, and then nothing wakes this one.
    bool runUntil(const std::function<bool()>& done, unsigned long waitMs = 50) {
        auto start = Steady::now();
        while (!done()) {
            if (secondsSince(start) > kPatience) return false;
            xmpp_run_once(ctx_, waitMs);
        }
        return true;
    }
    // Runs until `stop` is set (the online peer's thread).
    void drain(const std::atomic<bool>& stop) {
        while (!stop.load()) xmpp_run_once(ctx_, 10);
    }
    // libstrophe's own loop (xmpp_run) with its default timeout, until `stop` is set.
    void idle(const std::atomic<bool>& stop) {
        while (!stop.load()) xmpp_run_once(ctx_, 1000);
    }

private:
    static void onConnection(xmpp_conn_t*, xmpp_conn_event_t status, int, xmpp_stream_error_t*, void* userdata) {
        auto* self = static_cast<BareClient*>(userdata);
        if (status == XMPP_CONN_CONNECT) {
            self->up_ = true;
            self->sendRaw("<presence/>");
        } else {
            self->failed_ = true;
        }
    }
    static int onMessage(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata) {
        auto* self = static_cast<BareClient*>(userdata);
        if (xmpp_stanza_get_child_by_name_and_ns(stanza, "received", kReceipts)) ++self->confirmed_;
        else if (xmpp_stanza_get_child_by_name(stanza, "body")) ++self->received_;
        return 1;
    }

    xmpp_ctx_t* ctx_ = nullptr;
    xmpp_conn_t* conn_ = nullptr;
    bool up_ = false, failed_ = false;
    long confirmed_ = 0;
    std::atomic<long> received_{0};
};

struct Counter : im::ImChatDelegate {
    long sent = 0, failed = 0;
    void didSendMessage(const im::ImMessagePtr&, const std::optional<im::ImError>& e) override {
        ++sent;
        if (e) ++failed;
    }
};

std::shared_ptr<im::ImMessage> textTo(const std::string& user) {
    return im::ImMessage::create(user, {im::ImMessageBody::text(kText)});
}

// The server, the online peer, the IM client and the bare client, set up once.
struct World {
    std::string home;
    std::unique_ptr<xmpptest::ProsodyServer> server;
    std::unique_ptr<BareClient> peer;
    std::thread peerThread;
    std::atomic<bool> stopPeer{false};
    std::atomic<long> peerTid{0};
    std::shared_ptr<im::ImXmppTransport> transport;
    std::shared_ptr<im::ImChatManager> manager;
    std::shared_ptr<Counter> counter = std::make_shared<Counter>();
    std::unique_ptr<BareClient> bare;
    std::string barePrefix, bareSuffix;  // the client's own stanza, cut at its id
    long bareSent = 0;
    std::string failure;

    World() {
        home = (std::filesystem::temp_directory_path() / ("dravo-bench-xmpp-" + std::to_string(::getpid()))).string();
        fnd::paths::setHomeRoot(home);
        xmpptest::ProsodyServer::Config c;
        c.appKey = kAddressing.appKey;
        c.chatDomain = kAddressing.chatDomain;
        c.groupDomain = kAddressing.groupDomain;
        for (const char* u : {"alice", "bob", "carol", "dave"}) c.users.emplace_back(u, std::string(u) + "-pw");
        // Each sender here says far more than the service's 10,000 messages
        // in ten minutes, past which it refuses what it cannot remember.
        c.rememberedIdsMax = 1000000;
        server = std::make_unique<xmpptest::ProsodyServer>(c);
        if (!server->running()) {
            failure = server->failure();
            return;
        }
        pinServer(*server);
        peer = std::make_unique<BareClient>();
        if (!peer->connect("bob", server->port(), "phone")) {
            failure = "the online peer cannot sign in";
            return;
        }
        peerThread = std::thread([this] {
            peerTid = threadId();
            peer->drain(stopPeer);
        });
        if (!freshClient()) return;

        bare = std::make_unique<BareClient>();
        if (!bare->connect("carol", server->port(), "bare")) {
            failure = "the bare client cannot sign in";
            return;
        }
        // The bare client writes the very stanza the IM client writes for the same text.
        auto m = textTo("bob");
        m->setFrom("carol");
        auto stanza = im::ImCodec::messageStanza(kAddressing, *m, im::ImCodec::payload(*m), kKey);
        if (!stanza) {
            failure = "no stanza";
            return;
        }
        stanza->attr("id", "@ID@");
        std::string xml = stanza->toXML();
        auto at = xml.find("@ID@");
        barePrefix = xml.substr(0, at);
        bareSuffix = xml.substr(at + 4);
    }
    ~World() {
        bare.reset();
        manager.reset();
        transport.reset();
        stopPeer = true;
        if (peerThread.joinable()) peerThread.join();
        peer.reset();
        server.reset();
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }

    // Signs the IM client in anew on an empty local store.
    bool freshClient() {
        manager.reset();
        transport.reset();
        std::error_code ec;
        std::filesystem::remove_all(im::ImChatManager::storeFolder(kAddressing.appKey), ec);
        if (!signIn("alice", transport, manager)) {
            failure = "the IM client cannot sign in";
            return false;
        }
        counter->sent = counter->failed = 0;
        return true;
    }

    // An IM client (session, store, XMPP transport) signed in as `user`.
    bool signIn(const std::string& user, std::shared_ptr<im::ImXmppTransport>& t,
                std::shared_ptr<im::ImChatManager>& m) {
        im::ImXmppTransport::Options o;
        o.addressing = kAddressing;
        o.port = server->port();
        o.allowPlaintext = true;  // a loopback server without a certificate
        t = std::make_shared<im::ImXmppTransport>(o);
        m = std::make_shared<im::ImChatManager>();
        m->setAppKey(kAddressing.appKey);
        im::ImOptions options;
        options.chatDomain = kAddressing.chatDomain;
        options.groupDomain = kAddressing.groupDomain;
        options.payloadKey = kKey;
        options.transport = t;
        m->setOptions(options);
        m->addDelegate(counter);
        bool signedIn = false;
        std::optional<im::ImError> error;
        m->loginWithUsername(user, user + "-pw", [&](const fnd::Dictionary&, const std::optional<im::ImError>& e) {
            error = e;
            signedIn = true;
        });
        return t->runUntil([&] { return signedIn; }, kPatience) && !error;
    }

    // ---- the IM client
    bool clientSend(long n) {
        long before = counter->sent;
        for (long i = 0; i < n; ++i) manager->sendMessage(textTo("bob"));
        bool ok = transport->runUntil([&] { return counter->sent >= before + n; }, kPatience);
        return ok && counter->failed == 0;
    }
    // ---- the bare client
    bool bareSend(long n) {
        long before = bare->confirmed();
        for (long i = 0; i < n; ++i) bare->sendRaw(barePrefix + "bare" + std::to_string(++bareSent) + bareSuffix);
        return bare->runUntil([&] { return bare->confirmed() >= before + n; });
    }
};

// A server without the service's module, with the same users: the online
// peer on a thread of its own and the bare sender, as the World has them.
struct PlainWorld {
    std::unique_ptr<xmpptest::ProsodyServer> server;
    std::unique_ptr<BareClient> peer, bare;
    std::thread peerThread;
    std::atomic<bool> stopPeer{false};
    bool up = false;

    PlainWorld() {
        xmpptest::ProsodyServer::Config c;
        c.appKey = kAddressing.appKey;
        c.chatDomain = kAddressing.chatDomain;
        c.groupDomain = kAddressing.groupDomain;
        c.confirmations = false;
        for (const char* u : {"bob", "carol"}) c.users.emplace_back(u, std::string(u) + "-pw");
        server = std::make_unique<xmpptest::ProsodyServer>(c);
        if (!server->running()) return;
        pinServer(*server);
        peer = std::make_unique<BareClient>();
        bare = std::make_unique<BareClient>();
        if (!peer->connect("bob", server->port(), "phone") || !bare->connect("carol", server->port(), "bare")) return;
        peerThread = std::thread([this] { peer->drain(stopPeer); });
        up = true;
    }
    ~PlainWorld() {
        bare.reset();
        stopPeer = true;
        if (peerThread.joinable()) peerThread.join();
        peer.reset();
    }
};

// Seconds a burst of `n` of the bare client's stanzas takes until the peer
// holds them all (and, through the module, until all are confirmed).
double burstToPeer(BareClient& sender, const BareClient& peer, const std::string& prefix, const std::string& suffix,
                   long n, bool confirmed, long& serial, bool& ok) {
    const long heldBefore = peer.received(), confirmedBefore = sender.confirmed();
    const auto t0 = Steady::now();
    for (long i = 0; i < n; ++i) sender.sendRaw(prefix + "keep" + std::to_string(++serial) + suffix);
    // The peer counts on a thread of its own: the sender looks every
    // millisecond, or a burst without confirmations would end up to a turn late.
    ok = sender.runUntil([&] {
        return peer.received() >= heldBefore + n && (!confirmed || sender.confirmed() >= confirmedBefore + n);
    }, 1) && ok;
    return secondsSince(t0);
}

std::unique_ptr<World>& worldSlot() {
    static std::unique_ptr<World> w;
    return w;
}

World* world() {
    auto& w = worldSlot();
    if (!w) w = std::make_unique<World>();
    return w->failure.empty() ? w.get() : nullptr;
}

// Seconds one call of `work` takes.
double timed(const std::function<bool()>& work, bool& ok) {
    auto t0 = Steady::now();
    ok = work() && ok;
    return secondsSince(t0);
}

void RoundTrip(benchmark::State& state) {
    World* w = world();
    if (!w) return state.SkipWithError(worldSlot()->failure.c_str());
    bool client = state.range(0) == 0;
    if (client && !w->freshClient()) return state.SkipWithError(w->failure.c_str());
    for (auto _ : state) {
        if (!(client ? w->clientSend(1) : w->bareSend(1))) return state.SkipWithError("a message was not confirmed");
    }
    state.SetLabel(client ? "IM client" : "bare libstrophe");
}

void Burst(benchmark::State& state) {
    World* w = world();
    if (!w) return state.SkipWithError(worldSlot()->failure.c_str());
    bool client = state.range(0) == 0;
    long n = state.range(1);
    for (auto _ : state) {
        state.PauseTiming();
        bool fresh = !client || w->freshClient();
        state.ResumeTiming();
        if (!fresh) return state.SkipWithError(w->failure.c_str());
        if (!(client ? w->clientSend(n) : w->bareSend(n))) return state.SkipWithError("a message was not confirmed");
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetLabel(std::string(client ? "IM client, " : "bare libstrophe, ") + std::to_string(n) + " messages");
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Two IM clients signed in, nothing said: how often each thread wakes, beside
// a bare libstrophe client in libstrophe's own loop. False when a thread of
// the IM clients wakes more than once a second.
bool quiet(World& w) {
    constexpr double kQuiet = 10;
    std::shared_ptr<im::ImXmppTransport> daveTransport;
    std::shared_ptr<im::ImChatManager> dave;
    if (!w.freshClient() || !w.signIn("dave", daveTransport, dave)) {
        std::printf("\nthe quiet: the IM clients cannot sign in\n");
        return false;
    }
    // What the sign-ins started is answered before the quiet begins.
    bool settled = w.transport->waitForAnswers(kPatience) && daveTransport->waitForAnswers(kPatience);
    std::atomic<bool> stop{false};
    std::atomic<long> bareTid{0};
    std::thread bareLoop([&] {
        bareTid = threadId();
        w.bare->idle(stop);
    });
    while (!bareTid.load()) std::this_thread::yield();

    const auto before = threadSleeps();
    const auto start = Steady::now();
    w.transport->runUntil([] { return false; }, kQuiet);  // the main thread waits on the main queue
    const double seconds = secondsSince(start);
    const auto after = threadSleeps();
    stop = true;
    bareLoop.join();

    auto rate = [&](long tid) {
        auto a = after.find(tid), b = before.find(tid);
        if (a == after.end() || b == before.end()) return 0.0;
        return static_cast<double>(a->second.sleeps - b->second.sleeps) / seconds;
    };
    const long mainTid = static_cast<long>(::getpid());
    std::printf("\nthe quiet: two IM clients signed in, nothing said for %.1f s; wake-ups per second\n", seconds);
    double worst = 0, total = 0;
    int still = 0;
    for (const auto& [tid, t] : after) {
        if (tid == bareTid.load() || tid == w.peerTid.load() || !before.count(tid)) continue;
        const double r = rate(tid);
        total += r;
        worst = std::max(worst, r);
        if (r < 0.05 && tid != mainTid) {
            ++still;
            continue;
        }
        std::printf("  %-40s %7.1f\n", (tid == mainTid ? "main thread, waiting on the main queue" : t.name + " (" +
                                                                                                   std::to_string(tid) + ")")
                                            .c_str(),
                    r);
    }
    const double bare = rate(bareTid.load());
    std::printf("  %d other thread(s) of the IM clients did not wake\n", still);
    std::printf("  %-40s %7.1f\n", "all threads of the IM clients", total);
    std::printf("  %-40s %7.1f\n", "bare libstrophe, in its own loop", bare);
    std::printf("  the IM clients' busiest thread against it: ratio %.2f (goal: at most 1 a second per thread)\n",
                bare > 0 ? worst / bare : 0.0);
    dave.reset();
    daveTransport.reset();
    if (!settled) std::printf("  the sign-ins were still awaiting answers when the quiet began\n");
    return settled && worst <= 1.0;
}

}  // namespace

BENCHMARK(RoundTrip)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Burst)->Args({0, 1000})->Args({1, 1000})->Args({0, 3000})->Args({1, 3000})->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    serverProcessor();  // before any thread starts
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    World* w = world();
    if (!w) {
        std::fprintf(stderr, "%s\n", worldSlot()->failure.c_str());
        return 1;
    }
    // The side-by-side comparison: five runs of each side, taken in turns so
    // that both meet the same load of this shared machine; medians compared.
    constexpr int kRuns = 5;
    constexpr long kTrips = 200;
    bool ok = true;
    std::vector<double> clientTrip, bareTrip;
    for (int r = 0; r < kRuns; ++r) {
        ok = w->freshClient() && ok;
        clientTrip.push_back(timed([&] {
            for (long i = 0; i < kTrips; ++i)
                if (!w->clientSend(1)) return false;
            return true;
        }, ok) / kTrips * 1e6);
        bareTrip.push_back(timed([&] {
            for (long i = 0; i < kTrips; ++i)
                if (!w->bareSend(1)) return false;
            return true;
        }, ok) / kTrips * 1e6);
    }
    double tripRatio = median(clientTrip) / median(bareTrip);
    std::printf("\none message's round trip (median of %d runs of %ld)\n", kRuns, kTrips);
    std::printf("  IM client %9.1f us   bare libstrophe %9.1f us   ratio %.2f (goal: at most 3)\n", median(clientTrip),
                median(bareTrip), tripRatio);

    bool met = tripRatio <= 3;
    std::printf("\nbursts (median of %d runs)\n", kRuns);
    for (long n : {1000L, 3000L}) {
        std::vector<double> clientRate, bareRate;
        for (int r = 0; r < kRuns; ++r) {
            ok = w->freshClient() && ok;
            clientRate.push_back(n / timed([&] { return w->clientSend(n); }, ok));
            bareRate.push_back(n / timed([&] { return w->bareSend(n); }, ok));
        }
        double ratio = median(bareRate) / median(clientRate);
        std::printf("  %5ld messages: IM client %8.0f msg/s   bare libstrophe %8.0f msg/s   ratio %.2f (goal: at most 1.5)\n",
                    n, median(clientRate), median(bareRate), ratio);
        met = met && ratio <= 1.5;
    }
    // What the module costs a client that is not ours: bursts of 3,000 from
    // bare libstrophe to a peer online that never answers, through the module
    // and through a server without it, in turns.
    {
        PlainWorld plain;
        if (!plain.up) {
            std::printf("\nservice keeping: the server without the module cannot be set up\n");
            ok = false;
        } else {
            constexpr long kKeepingBurst = 3000;
            std::vector<double> moduleRate, plainRate;
            long serial = 0;
            for (int r = 0; r < kRuns; ++r) {
                moduleRate.push_back(kKeepingBurst / burstToPeer(*w->bare, *w->peer, w->barePrefix, w->bareSuffix,
                                                                 kKeepingBurst, true, serial, ok));
                plainRate.push_back(kKeepingBurst / burstToPeer(*plain.bare, *plain.peer, w->barePrefix, w->bareSuffix,
                                                                kKeepingBurst, false, serial, ok));
            }
            const double ratio = median(plainRate) / median(moduleRate);
            std::printf("\nservice keeping: bare libstrophe through the module %.0f msg/s, through a server without it "
                        "%.0f msg/s, ratio %.2f (goal: at most 1.5)\n",
                        median(moduleRate), median(plainRate), ratio);
            met = met && ratio <= 1.5;
        }
    }
    if (!ok) std::printf("a message was not confirmed in time\n");
    met = quiet(*w) && met;
    worldSlot().reset();
    return ok && met ? 0 : 1;
}
