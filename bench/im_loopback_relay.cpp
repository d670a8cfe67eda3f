// The loopback IM service relaying one message from alice to bob, whose client
// answers it with a receipt, with the service keeping its state in a file:
// after 100 and after 2,000 messages relayed before. Each message is a turn of
// the main queue of its own, and so is the receipt: each costs the service two
// writes of its state (the message kept, then let go). Beside it, the bare
// work a relay with a kept state must do at least: parse the message and the
// receipt, write each out again, and write a file of the size the service's
// state has then, atomically, with the same library, once for each.
//
// Goal: a relay costs about the same after 2,000 messages as after 100
// (ratio <= 1.5: what the service remembers per message is bounded). The
// ratios to the bare work are shown.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchRatio.h"
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Singletons.h"
#include "im/ImCodec.h"
#include "im/ImStanza.h"
#include "sandbox/im/ImLoopbackService.h"
#include "sandbox/im/ImLoopbackTransport.h"

namespace {

const im::ImAddressing kRelayAddressing{"parle#client", "im.test", "conference.im.test"};

// Bob's client as far as the service can tell: it answers each message with its receipt.
struct Receiver : im::ImTransportListener {
    std::weak_ptr<sandbox::ImLoopbackTransport> transport;
    void transportDidReceiveStanza(const im::ImStanza& s) override {
        auto t = transport.lock();
        if (t && s.child("body") && !s.child("received", im::kReceiptsNamespace))
            t->send(im::ImCodec::receivedReceipt(s.attrOr("from"), s.attrOr("id")));
    }
    void transportStreamDidChange(bool) override {}
    void transportOccupantDidChange(const im::ImChatroom&, const std::string&, bool) override {}
    void transportKickedFromChatroom(const im::ImChatroom&, long long) override {}
    void transportDidLeaveGroup(const im::ImGroup&, long long) override {}
    void transportSignedInElsewhere() override {}
    void transportRemovedFromServer() override {}
};

im::ImStanza relayed(long n) {
    const std::string payload =
        R"({"from":"alice","to":"bob","bodies":[{"type":"txt","msg":"您好，合同的第三条需要再看一下"}],"n":)" +
        std::to_string(n) + "}";
    return im::ImStanza("message")
        .attr("type", "chat")
        .attr("id", "c" + std::to_string(n))
        .attr("to", im::ImCodec::userAddress(kRelayAddressing, "bob"))
        .add(im::ImStanza("body").text(payload));
}

// The service with alice and bob signed in and `prior` messages relayed.
class Relay {
public:
    explicit Relay(long prior) : prior_(prior) {
        fnd::VirtualTime::enable(1'700'000'000.0);
        fnd::Singletons::resetAll();
        std::string pattern = (std::filesystem::temp_directory_path() / "dravo-bench-relay-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        home_ = pattern;
        fnd::paths::setHomeRoot(home_);
        fnd::Log::startCapture();
        service_ = std::make_shared<sandbox::ImLoopbackService>(kRelayAddressing);
        service_->keepStateIn(statePath());
        for (const char* u : {"alice", "bob"}) service_->addUser(u, std::string(u) + "-pw");
        alice_ = std::make_shared<sandbox::ImLoopbackTransport>(service_);
        bob_ = std::make_shared<sandbox::ImLoopbackTransport>(service_);
        receiver_->transport = bob_;
        bob_->setListener(receiver_);
        alice_->signIn({"alice", "alice-pw", {}}, nullptr);
        bob_->signIn({"bob", "bob-pw", {}}, nullptr);
        fnd::VirtualTime::runUntilIdle();
        for (long i = 0; i < prior; ++i) relayOne();
        ready_ = bob_->isStreamUp() && alice_->isStreamUp();
    }
    ~Relay() {
        alice_.reset();
        bob_.reset();
        service_.reset();
        std::error_code ec;
        if (!home_.empty()) std::filesystem::remove_all(home_, ec);
    }
    bool ready() const { return ready_; }
    long prior() const { return prior_; }
    std::string statePath() const { return fnd::paths::join(fnd::paths::library(), "sandbox-im/relay.json"); }
    std::string barePath() const { return fnd::paths::join(fnd::paths::library(), "bare/state.json"); }
    void relayOne() {
        alice_->send(relayed(++sent_));
        fnd::VirtualTime::runUntilIdle();
    }

private:
    long prior_;
    std::string home_;
    std::shared_ptr<sandbox::ImLoopbackService> service_;
    std::shared_ptr<sandbox::ImLoopbackTransport> alice_, bob_;
    std::shared_ptr<Receiver> receiver_ = std::make_shared<Receiver>();
    long sent_ = 0;
    bool ready_ = false;
};

std::unique_ptr<Relay> current;

Relay* relay(long prior) {
    if (!current || current->prior() != prior) {
        current.reset();
        current = std::make_unique<Relay>(prior);
    }
    return current->ready() ? current.get() : nullptr;
}

std::string key(const char* what, long prior) { return std::string(what) + "/" + std::to_string(prior); }

void BareParseAndWrite(benchmark::State& state) {
    Relay* r = relay(state.range(0));
    auto kept = r ? fnd::files::read(r->statePath()) : std::nullopt;
    if (!kept) {
        state.SkipWithError("no state");
        return;
    }
    const std::string xml = relayed(1).toXML();
    const std::string receipt = im::ImCodec::receivedReceipt(im::ImCodec::userAddress(kRelayAddressing, "alice"),
                                                             "0123456789abcdef0123456789abcdef")
                                    .toXML();
    bool ok = true;
    {
        benchratio::Sample sample(state, key("bare", state.range(0)));
        for (auto _ : state) {
            for (const std::string* x : {&xml, &receipt}) {
                auto parsed = im::ImStanza::parse(*x);
                ok = ok && parsed && !parsed->toXML().empty() && fnd::files::write(r->barePath(), *kept, 0600);
            }
        }
    }
    if (!ok) state.SkipWithError("the bare parse or write failed");
    state.SetLabel(std::to_string(kept->size()) + " bytes of state");
}

void RelayOneMessage(benchmark::State& state) {
    Relay* r = relay(state.range(0));
    if (!r) {
        state.SkipWithError("no service");
        return;
    }
    {
        benchratio::Sample sample(state, key("relay", state.range(0)), key("bare", state.range(0)));
        for (auto _ : state) r->relayOne();
    }
    state.SetLabel(std::to_string(state.range(0)) + " relayed before");
}

}  // namespace

BENCHMARK(BareParseAndWrite)->Arg(100)->Arg(2000)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(RelayOneMessage)->Arg(100)->Arg(2000)->Repetitions(5)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (!benchratio::runBenchmarks(argc, argv)) return 1;
    bool met = true;
    met &= benchratio::report("relay after 100 messages vs bare", key("relay", 100), key("bare", 100), 0);
    met &= benchratio::report("relay after 2,000 messages vs bare", key("relay", 2000), key("bare", 2000), 0);
    met &= benchratio::report("relay after 2,000 vs after 100 messages", key("relay", 2000), key("relay", 100), 1.5);
    current.reset();
    return met ? 0 : 1;
}
