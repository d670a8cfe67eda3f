// Reading the stanza a peer once sent to stall its receiver: a message whose
// one child holds 37,922 short attributes, within the 256 KiB the service
// carries. Measured on the same bytes:
//  - bare: expat alone, as libstrophe drives it (namespaces split), touching
//    every attribute;
//  - the client's own parser (ImStanza::parse), against bare expat;
//  - libstrophe's read of it, which the client cannot avoid, and the
//    client's tree built from what libstrophe read, against that read alone.
//    libstrophe keeps an element's attributes in a small hash table, so its
//    read grows with the square of their number, and so does reading them
//    back from it (each value is looked up by its key): the tree may cost
//    up to as much again as the read, and no more;
//  - for comparison, the tree as it was built before: libstrophe's text of
//    the stanza parsed again.
// The service refuses such an element before it reaches a client; these
// figures are what a client still pays where no service stands in between.
// Goals: the client's parser within 5 times bare expat, the read and the
// tree within 2.5 times the read alone.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <strophe.h>

#include <cstdio>
#include <string>

#include "BenchRatio.h"
#include "im/ImStanza.h"
#include "im/ImXmppTransport.h"
#include "im/support/ImCostlyStanza.h"

namespace {

const std::string& costly() {
    static const std::string xml =
        "<message xmlns='jabber:client' type='chat' to='alice@im.test' id='m1'><body>x</body>" +
        imtest::manyAttributesElement(imtest::kCostlyAttributes) + "</message>";
    return xml;
}

xmpp_ctx_t* strophe() {
    static xmpp_ctx_t* ctx = [] {
        xmpp_initialize();
        return xmpp_ctx_new(nullptr, nullptr);
    }();
    return ctx;
}

struct Counts {
    long elements = 0, attributes = 0, bytes = 0;
};

void XMLCALL onStart(void* data, const XML_Char*, const XML_Char** attrs) {
    auto* c = static_cast<Counts*>(data);
    ++c->elements;
    for (int i = 0; attrs[i]; i += 2) {
        ++c->attributes;
        c->bytes += static_cast<long>(std::char_traits<char>::length(attrs[i + 1]));
    }
}

void BareExpat(benchmark::State& state) {
    benchratio::Sample sample(state, "bare-expat");
    for (auto _ : state) {
        Counts counts;
        XML_Parser p = XML_ParserCreateNS(nullptr, '\xa1');
        XML_SetUserData(p, &counts);
        XML_SetStartElementHandler(p, &onStart);
        const bool ok = XML_Parse(p, costly().data(), static_cast<int>(costly().size()), 1) == XML_STATUS_OK;
        XML_ParserFree(p);
        if (!ok || counts.attributes < static_cast<long>(imtest::kCostlyAttributes)) {
            state.SkipWithError("expat did not read the stanza");
            break;
        }
        benchmark::DoNotOptimize(counts);
    }
}
BENCHMARK(BareExpat)->Unit(benchmark::kMillisecond);

void ImStanzaParse(benchmark::State& state) {
    benchratio::Sample sample(state, "parse", "bare-expat");
    for (auto _ : state) {
        auto s = im::ImStanza::parse(costly());
        if (!s || !s->child("x") || s->child("x")->attributes().size() != imtest::kCostlyAttributes) {
            state.SkipWithError("the stanza was not read whole");
            break;
        }
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(ImStanzaParse)->Unit(benchmark::kMillisecond);

void StropheRead(benchmark::State& state) {
    benchratio::Sample sample(state, "strophe-read");
    for (auto _ : state) {
        xmpp_stanza_t* s = xmpp_stanza_new_from_string(strophe(), costly().c_str());
        if (!s) {
            state.SkipWithError("libstrophe did not read the stanza");
            break;
        }
        xmpp_stanza_release(s);
    }
}
BENCHMARK(StropheRead)->Unit(benchmark::kMillisecond);

// Each run reads with libstrophe, then builds the tree `how`.
template <typename Build>
void readAndBuild(benchmark::State& state, const char* key, Build how) {
    benchratio::Sample sample(state, key, "strophe-read");
    for (auto _ : state) {
        xmpp_stanza_t* s = xmpp_stanza_new_from_string(strophe(), costly().c_str());
        auto tree = s ? how(s) : std::nullopt;
        if (s) xmpp_stanza_release(s);
        if (!tree || !tree->child("x") || tree->child("x")->attributes().size() != imtest::kCostlyAttributes) {
            state.SkipWithError("the stanza was not read whole");
            break;
        }
        benchmark::DoNotOptimize(tree);
    }
}

void StropheReadThenTree(benchmark::State& state) {
    readAndBuild(state, "tree", [](xmpp_stanza_t* s) { return im::ImXmppTransport::stanzaOf(s); });
}
BENCHMARK(StropheReadThenTree)->Unit(benchmark::kMillisecond);

void StropheReadThenTextParsedAgain(benchmark::State& state) {
    readAndBuild(state, "text-again", [](xmpp_stanza_t* s) {
        char* buf = nullptr;
        size_t len = 0;
        std::optional<im::ImStanza> tree;
        if (xmpp_stanza_to_text(s, &buf, &len) == XMPP_EOK && buf) {
            tree = im::ImStanza::parse(std::string_view(buf, len));
            xmpp_free(strophe(), buf);
        }
        return tree;
    });
}
BENCHMARK(StropheReadThenTextParsedAgain)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!benchratio::runBenchmarks(argc, argv)) return 1;
    std::printf("one element of %zu attributes, %zu bytes\n", imtest::kCostlyAttributes, costly().size());
    benchratio::report("libstrophe's read and the text parsed again", "text-again", "strophe-read", 0, "ms");
    const bool parse = benchratio::report("ImStanza::parse vs bare expat", "parse", "bare-expat", 5, "ms");
    const bool tree = benchratio::report("libstrophe's read and the tree vs the read alone", "tree", "strophe-read", 2.5, "ms");
    return parse && tree ? 0 : 1;
}
