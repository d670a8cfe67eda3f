/*
 * Exercises the script runtime's bridge between bundles and native modules. It covers bundle
 * loading, argument conversion for exported methods, the registry's naming and instance rules,
 * callbacks, app events and the logging of script errors. Most tests load a bundle through load(),
 * which also fetches the runtime's Probe. They then call runUntilIdle, because module calls,
 * callbacks and events are delivered on queues, not during the call that made them. Results are
 * read from Probe's recorded calls and from the captured log; tests needing their own script write
 * it into the test home with writeBundle().
 */
#include <gtest/gtest.h>

#include <thread>

#include "ScriptTestSupport.h"
#include "foundation/Log.h"

using namespace scripttest;

namespace {

class ScriptRuntimeTest : public dravo::test::PlatformTest {
protected:
    // create() returns a runtime even when the bundle is missing or fails, and isLoaded() tells
    // whether the whole bundle ran. probe is replaced on each load, so it always belongs to the
    // latest runtime.
    std::shared_ptr<script::ScriptRuntime> load(const std::string& path) {
        auto runtime = script::ScriptRuntime::create(fileURL(path));
        probe = std::dynamic_pointer_cast<Probe>(runtime->moduleForName("Probe"));
        return runtime;
    }
    // A bundle written for one test.
    std::string writeBundle(const std::string& name, const std::string& source) {
        std::string path = fnd::paths::join(environment().homeRoot(), name);
        // A failed write is reported as a test failure, but the path is still returned, so the
        // load that follows logs a missing bundle.
        EXPECT_TRUE(fnd::files::write(path, source));
        return path;
    }
    static bool logged(const std::string& fragment) { return fnd::Log::capturedContains(fragment); }

    std::shared_ptr<Probe> probe;
};

TEST_F(ScriptRuntimeTest, BundleCallsModuleMethodsWithConvertedArguments) {
    auto runtime = load(fixture("probe.jsbundle"));
    ASSERT_TRUE(runtime->isLoaded());
    ASSERT_TRUE(probe);
    // Calls return to the script at once and run later on the method queue.
    EXPECT_TRUE(probe->calls.empty());
    // Draining the queue runs every module call the bundle made while loading.
    runUntilIdle();

    struct Case {
        const char* method;
        fnd::Array args;
    };
    // Each expected array is what Probe stored, not what the script passed: the number 12 arrives
    // as text, the integer as a long, and a null for an optional text as an empty Value.
    const Case cases[] = {
        {"echoText", {"héllo 😀", "12"}},  // a number for a text parameter arrives as its text
        {"numbers", {1.5, 42L}},
        {"flags", {true, false}},
        {"maybeText", {fnd::Value()}},  // null for an optional text: nothing
        {"withCallback", {"first", true}},
    };
    // find() returns the first call with that name, so these arguments must belong to each
    // method's first call.
    for (const auto& c : cases) {
        const Probe::Call* call = probe->find(c.method);
        ASSERT_NE(call, nullptr) << c.method;
        EXPECT_EQ(call->args, c.args) << c.method;
    }

    auto records = probe->recorded();
    ASSERT_FALSE(records.empty());
    // The first record is the object the bundle built: a name, a tags array whose null element
    // survives as null, and a nested object.
    const fnd::Value& object = records.front();
    EXPECT_EQ(object["name"], fnd::Value("li"));
    EXPECT_EQ(object["tags"], fnd::Value(fnd::Array{"a", 1, fnd::Value::null()}));
    EXPECT_EQ(object["nested"]["ok"], fnd::Value(true));
    EXPECT_EQ(object.count(), 3u) << "an undefined member is left out";

    // In the order the script made them.
    std::vector<std::string> order;
    for (const auto& c : probe->calls) order.push_back(c.method);
    EXPECT_EQ(order, (std::vector<std::string>{"echoText", "numbers", "flags", "record", "maybeText", "withCallback"}));
}

TEST_F(ScriptRuntimeTest, ModulesAreNamedAndMadeAsTheirClassesSay) {
    // clearPings runs after the first ping, so only later pings remain; pingAgain is the export
    // registered under a script name of its own. typeof on broken tells the script whether the
    // export with the mismatched signature was offered.
    auto runtime = load(writeBundle("shared.jsbundle",
                                    "NativeModules.SharedProbe.ping('zero');\n"
                                    "NativeModules.SharedProbe.clearPings();\n"
                                    "NativeModules.SharedProbe.ping('one');\n"
                                    "NativeModules.SharedProbe.pingAgain('two');\n"
                                    "NativeModules.Probe.record(typeof NativeModules.SharedProbe.broken);\n"));
    runUntilIdle();
    // An empty module name is the class name; the class's shared instance is used.
    EXPECT_EQ(runtime->moduleForName("SharedProbe"), SharedProbe::shared());
    EXPECT_EQ(SharedProbe::shared()->pings, (std::vector<std::string>{"one", "two"}));
    // The shared instance's bridge() points at the runtime that loaded this bundle.
    EXPECT_EQ(SharedProbe::shared()->bridge(), runtime);
    // An export whose signature does not fit the method is not offered.
    ASSERT_EQ(probe->recorded().size(), 1u);
    EXPECT_EQ(probe->recorded()[0], fnd::Value("undefined"));

    // Each runtime makes its own instance of a class without a shared one.
    auto other = script::ScriptRuntime::create(fileURL(writeBundle("empty.jsbundle", "")));
    EXPECT_NE(other->moduleForName("Probe"), runtime->moduleForName("Probe"));
    // Both runtimes get the same SharedProbe object from its class.
    EXPECT_EQ(other->moduleForName("SharedProbe"), SharedProbe::shared());
}

// name() is the selector's first word, with surrounding spaces trimmed, unless scriptName is set.
// The argument count matches the number of colon-ended parts: 0 for loginoutCall, 4 for the login
// selector, and still 2 for the padded renew selector.
TEST(ScriptExportRecord, ScriptNameIsTheSelectorsFirstPartUnlessGiven) {
    struct Case {
        const char* scriptName;
        const char* signature;
        const char* name;
        std::size_t arguments;
    };
    const Case cases[] = {
        {"", "loginoutCall", "loginoutCall", 0},
        {"", "changeUserNickName:(NSString *)nickName", "changeUserNickName", 1},
        {"", "loginCallWithUserName:(NSString *)userName andHeadUrl:(NSString *)headUrl "
             "andToken:(NSString *)token andParleId:(NSString *)parleId",
         "loginCallWithUserName", 4},
        {"", "  getRenewTokenWithToken : (NSString *)token callback:(ScriptCallback)callback",
         "getRenewTokenWithToken", 2},
        {"renew", "getRenewTokenWithToken:(NSString *)token callback:(ScriptCallback)callback", "renew", 2},
    };
    for (const auto& c : cases) {
        script::ExportRecord record;
        record.scriptName = c.scriptName;
        record.signature = c.signature;
        EXPECT_EQ(record.name(), c.name) << c.signature;
        EXPECT_EQ(record.signatureArgumentCount(), c.arguments) << c.signature;
    }
}

TEST_F(ScriptRuntimeTest, RegistryRefusesNamelessAndDuplicateModules) {
    // Empty names are refused. So is a second class under the name Probe, because the test modules
    // registered Probe when they were loaded.
    EXPECT_FALSE(script::ModuleRegistry::registerModule(script::moduleClass<Probe>("", "", {})));
    EXPECT_FALSE(script::ModuleRegistry::registerModule(script::moduleClass<Probe>("Other", "Probe", {})));
    EXPECT_TRUE(logged("already registered"));
}

TEST_F(ScriptRuntimeTest, WrongArgumentCountIsAScriptErrorAndCallsNothing) {
    // flags takes two arguments but the script passes one. The thrown TypeError is caught in the
    // script and recorded, so the error is seen without ending the load.
    auto runtime = load(writeBundle("count.jsbundle",
                                    "try { NativeModules.Probe.flags(true); } catch (e) {\n"
                                    "  NativeModules.Probe.record(e.name + ': ' + e.message);\n"
                                    "}\n"));
    runUntilIdle();
    // The native method must not run at all when the count is wrong.
    EXPECT_EQ(probe->find("flags"), nullptr);
    ASSERT_EQ(probe->recorded().size(), 1u);
    EXPECT_EQ(probe->recorded()[0], fnd::Value("TypeError: Probe.flags was called with 1 arguments but takes 2"));
}

TEST_F(ScriptRuntimeTest, CyclicArgumentArrivesWithoutItsCycle) {
    // o refers to itself both directly and through list. Each reference back to o arrives as null,
    // and the other members and elements are kept.
    auto runtime = load(writeBundle("cycle.jsbundle",
                                    "var o = { name: 'loop', list: [] };\n"
                                    "o.self = o; o.list.push(o, 2);\n"
                                    "NativeModules.Probe.record(o);\n"));
    runUntilIdle();
    ASSERT_EQ(probe->recorded().size(), 1u);
    const fnd::Value v = probe->recorded()[0];
    EXPECT_EQ(v["name"], fnd::Value("loop"));
    EXPECT_TRUE(v["self"].isNull());
    EXPECT_EQ(v["list"], fnd::Value(fnd::Array{fnd::Value::null(), 2}));
}

TEST_F(ScriptRuntimeTest, CallbackDeliversItsArrayOnceAsArguments) {
    auto runtime = load(fixture("probe.jsbundle"));
    runUntilIdle();
    ASSERT_EQ(probe->callbacks.size(), 1u);
    // callback and copy come from one script callback; only the first invocation through either
    // reaches the script, and later ones are dropped.
    script::Callback callback = probe->callbacks[0];
    script::Callback copy = callback;

    // The array becomes the script function's arguments: the dictionary is the first and the
    // string the second.
    callback({fnd::Dictionary{{"status", "0"}, {"amt", 0.01}}, "extra"});
    copy({"second"});
    callback({"third"});
    EXPECT_TRUE(copy.called());
    runUntilIdle();

    std::vector<fnd::Value> fromCallback;
    for (const auto& r : probe->recorded())
        if (r["callback"] == fnd::Value("first")) fromCallback.push_back(r);
    // Only the first invocation reached the script, which records one value tagged with the tag
    // given to withCallback.
    ASSERT_EQ(fromCallback.size(), 1u);
    EXPECT_EQ(fromCallback[0]["result"], fnd::Value(fnd::Dictionary{{"status", "0"}, {"amt", 0.01}}));
    EXPECT_EQ(fromCallback[0]["extra"], fnd::Value("extra"));
}

TEST_F(ScriptRuntimeTest, CallbackCalledFromAnotherThreadArrivesOnTheMainQueue) {
    auto runtime = load(fixture("probe.jsbundle"));
    runUntilIdle();
    ASSERT_EQ(probe->callbacks.size(), 1u);
    script::Callback callback = probe->callbacks[0];
    std::size_t before = probe->recorded().size();
    // The worker is joined before any check, so the invocation has finished off the main thread
    // before the record count is compared.
    std::thread worker([callback] { callback({"from a worker"}); });
    worker.join();
    EXPECT_EQ(probe->recorded().size(), before) << "the script is entered on the main queue only";
    runUntilIdle();
    auto records = probe->recorded();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back()["result"], fnd::Value("from a worker"));
}

TEST_F(ScriptRuntimeTest, CallbackAfterTheRuntimeIsGoneIsDropped) {
    auto runtime = load(fixture("probe.jsbundle"));
    runUntilIdle();
    ASSERT_EQ(probe->callbacks.size(), 1u);
    script::Callback callback = probe->callbacks[0];
    std::size_t before = probe->calls.size();
    callback({"late"});  // queued for the main queue...
    runtime.reset();     // ...which finds the runtime gone
    runUntilIdle();
    // No new call reached the probe, so the queued callback never entered a script after its
    // runtime was destroyed.
    EXPECT_EQ(probe->calls.size(), before);
}

TEST_F(ScriptRuntimeTest, EmptyAndNativeCallbacks) {
    script::Callback empty;
    EXPECT_FALSE(empty);
    empty({"ignored"});  // never called, never fails
    EXPECT_FALSE(empty.called());

    int calls = 0;
    fnd::Array got;
    // A Callback can wrap a native function and keeps the same once-only rule: the second
    // invocation is dropped, so got holds the first array.
    script::Callback native([&](fnd::Array args) {
        ++calls;
        got = std::move(args);
    });
    native({"a"});
    native({"b"});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, fnd::Array{"a"});
}

TEST_F(ScriptRuntimeTest, EventsReachTheListenersTheScriptAdded) {
    auto runtime = load(fixture("probe.jsbundle"));
    runUntilIdle();
    std::size_t before = probe->recorded().size();
    auto& events = runtime->eventDispatcher();
    // didRecvAuthResponse and text have listeners in the bundle; nobodyListens has none and must
    // be dropped without a record.
    events.sendAppEventWithName("didRecvAuthResponse", fnd::Dictionary{{"code", "c1"}, {"errCode", "0"}});
    events.sendAppEventWithName("nobodyListens", fnd::Dictionary{{"x", 1}});
    events.sendAppEventWithName("text", fnd::Dictionary{{"name", "messageFormNative"}});
    events.sendAppEventWithName("text", fnd::Dictionary{{"name", "again"}});  // that listener removed itself
    runUntilIdle();

    auto records = probe->recorded();
    // Only records made after before are compared, which leaves out what the bundle recorded while
    // loading.
    std::vector<fnd::Value> got(records.begin() + static_cast<long>(before), records.end());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0]["event"], fnd::Value("didRecvAuthResponse"));
    EXPECT_EQ(got[0]["body"], fnd::Value(fnd::Dictionary{{"code", "c1"}, {"errCode", "0"}}));
    EXPECT_EQ(got[1]["event"], fnd::Value("text"));
    EXPECT_EQ(got[1]["body"]["name"], fnd::Value("messageFormNative"));
}

TEST_F(ScriptRuntimeTest, EventsAreDroppedWhileNoRuntimeIsAttached) {
    auto shared = SharedProbe::shared();
    EXPECT_FALSE(shared->raise("text", fnd::Dictionary{{"name", "before"}})) << "no runtime yet";

    auto runtime = load(writeBundle("events.jsbundle",
                                    "NativeAppEventEmitter.addListener('text', function (body) {\n"
                                    "  NativeModules.Probe.record(body.name);\n"
                                    "});\n"));
    auto firstProbe = probe;
    // Loading made this runtime the shared module's bridge, so this time the event is sent.
    EXPECT_TRUE(shared->raise("text", fnd::Dictionary{{"name", "attached"}}));
    runUntilIdle();
    EXPECT_EQ(firstProbe->recorded(), (std::vector<fnd::Value>{"attached"}));

    // Queued while attached, delivered after the runtime went: dropped.
    EXPECT_TRUE(shared->raise("text", fnd::Dictionary{{"name", "in flight"}}));
    runtime.reset();
    EXPECT_FALSE(shared->bridge()) << "the module's bridge is weak";
    EXPECT_FALSE(shared->raise("text", fnd::Dictionary{{"name", "after"}}));
    runUntilIdle();
    // Neither the in-flight event nor the one raised after the runtime went reached the script.
    EXPECT_EQ(firstProbe->recorded(), (std::vector<fnd::Value>{"attached"}));
}

TEST_F(ScriptRuntimeTest, ScriptErrorsAreLoggedWithTheirLineAndTheAppGoesOn) {
    // Each case writes its source to its own numbered file, so the file name in the logged
    // location identifies the case; loaded says whether the whole bundle ran.
    struct Case {
        const char* what;
        const char* source;
        const char* message;
        const char* where;
        bool loaded;
        std::vector<fnd::Value> records;  // what the script still did
    };
    const Case cases[] = {
        {"syntax error", "NativeModules.Probe.record('never');\nvar broken = ;\n", "SyntaxError",
         "(bad-0.jsbundle line 2)", false, {}},
        {"throw at load", "NativeModules.Probe.record('before');\n\nmissingFunction();\n",
         "ReferenceError: Can't find variable: missingFunction", "(bad-1.jsbundle line 3)", false, {"before"}},
        {"throw in a listener",
         "NativeAppEventEmitter.addListener('go', function () {\n  throw new Error('listener broke');\n});\n"
         "NativeAppEventEmitter.addListener('go', function () { NativeModules.Probe.record('next listener'); });\n",
         "Error: listener broke", "(bad-2.jsbundle line 2)", true, {"next listener"}},
        {"throw in a callback",
         "NativeModules.Probe.withCallback('t', function () {\n\n  throw new TypeError('callback broke');\n});\n"
         "NativeAppEventEmitter.addListener('go', function () { NativeModules.Probe.record('later event'); });\n",
         "TypeError: callback broke", "(bad-3.jsbundle line 3)", true, {"later event"}},
        {"throw of an odd value",
         "NativeModules.Probe.record('ran');\nthrow { line: Infinity, toString: function () { return 'odd thing'; } };\n",
         "Script error: odd thing", "", false, {"ran"}},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Restarting the capture drops the log of earlier cases, so a message found here belongs
        // to this case.
        fnd::Log::stopCapture();
        fnd::Log::startCapture();
        auto runtime = load(writeBundle("bad-" + std::to_string(index++) + ".jsbundle", c.source));
        runUntilIdle();
        // Every stored callback is invoked, which reaches the throwing callback; cases without
        // withCallback have none. A go event is then sent to reach any listeners.
        for (auto& cb : probe->callbacks) cb({});
        runUntilIdle();
        runtime->eventDispatcher().sendAppEventWithName("go", fnd::Dictionary{});
        runUntilIdle();

        EXPECT_EQ(runtime->isLoaded(), c.loaded);
        bool found = false;
        // The message and the file-and-line location must appear in the same logged script error
        // line, not merely somewhere in the log.
        for (const auto& line : fnd::Log::captured())
            if (line.find("Script error") != std::string::npos && line.find(c.message) != std::string::npos &&
                line.find(c.where) != std::string::npos)
                found = true;
        EXPECT_TRUE(found) << "expected a logged " << c.message << " " << c.where;
        EXPECT_EQ(probe->recorded(), c.records);
    }
}

TEST_F(ScriptRuntimeTest, ScriptStillRunsAfterAnError) {
    // Statements before a failing one have run; the runtime keeps serving.
    auto runtime = load(writeBundle("partial.jsbundle",
                                    "NativeModules.Probe.record('before');\n"
                                    "NativeAppEventEmitter.addListener('go', function (b) {\n"
                                    "  NativeModules.Probe.record(b);\n});\n"
                                    "missingFunction();\n"
                                    "NativeModules.Probe.record('after');\n"));
    runUntilIdle();
    // The error stops the bundle, so record('after') never runs and isLoaded() is false, yet the
    // listener added before the error still receives events.
    EXPECT_FALSE(runtime->isLoaded());
    runtime->eventDispatcher().sendAppEventWithName("go", fnd::Value("still here"));
    runUntilIdle();
    EXPECT_EQ(probe->recorded(), (std::vector<fnd::Value>{"before", "still here"}));
}

TEST_F(ScriptRuntimeTest, MissingBundleIsLoggedAndLeavesAnEmptyRuntime) {
    // No file exists at this path in the test home.
    auto runtime = load(fnd::paths::join(environment().homeRoot(), "no-such.jsbundle"));
    EXPECT_FALSE(runtime->isLoaded());
    EXPECT_TRUE(logged("cannot read the bundle"));
    // Sending an event to a runtime without a bundle must not fail; the drain finishing is the
    // whole check.
    runtime->eventDispatcher().sendAppEventWithName("text", fnd::Dictionary{});
    runUntilIdle();
}

}  // namespace
