// The password and token hashes the script sends to the API server.
#include <cstdlib>

#include "BridgeTestSupport.h"
#include "foundation/Dispatch.h"

namespace bridgetest {
namespace {

// Records the last arguments a callback received, the thread and queue it ran on, and how many
// times it ran.
struct Answer {
    fnd::Array args;
    // These defaults stand until the callback runs, so a callback that never runs does not pass
    // the later queue checks.
    bool onMainThread = true;
    bool onGlobalQueue = false;
    int calls = 0;
};

// The answer is captured by reference, so it must outlive every run of the callback. Each test
// keeps it on its stack across runUntilIdle.
script::Callback recorder(Answer& answer) {
    return script::Callback([&answer](fnd::Array args) {
        answer.args = std::move(args);
        answer.onMainThread = fnd::dispatch::isMainThread();
        answer.onGlobalQueue = fnd::dispatch::globalQueue().isCurrent();
        ++answer.calls;
    });
}

class Hashes : public BridgeTest {
protected:
    // Drains the queues before returning, so the answer holds whatever the work queued on the
    // global queue produced.
    Answer login(Text password) {
        Answer answer;
        bridge().getLoginPassAndRand(password, recorder(answer));
        runUntilIdle();
        return answer;
    }
    // The expected login hash is md5(md5(password + password salt) + four rand characters from
    // index 3 + login salt). For rand "0123456789", the four characters are "3456".
    static std::string expectedLoginHash(const std::string& password, const std::string& rand) {
        return opensslMd5(opensslMd5(password + kPasswordSalt) + rand.substr(3, 4) + kLoginSalt);
    }
};

TEST_F(Hashes, LoginHashIsTheSaltedDoubleMd5WithFourRandDigits) {
    for (const char* password : {"secret-1", "密码 with spaces", " x "}) {
        Answer answer;
        bridge().getLoginPassAndRand(password, recorder(answer));
        // Nothing is answered before the queues run, so the hash is not computed synchronously.
        EXPECT_EQ(answer.calls, 0) << "computed on the global queue, not at once";
        runUntilIdle();
        ASSERT_EQ(answer.calls, 1) << password;
        EXPECT_FALSE(answer.onMainThread);
        EXPECT_TRUE(answer.onGlobalQueue) << "called back from the global queue";
        ASSERT_EQ(answer.args.size(), 1u);
        const fnd::Value& result = answer.args[0];
        // The result dictionary has exactly two entries, rand and password.
        EXPECT_EQ(result.count(), 2u);
        const std::string rand = result["rand"].stringValue();
        // rand is ten decimal digits, which guarantees that substr(3, 4) always has four
        // characters to take.
        ASSERT_EQ(rand.size(), 10u);
        EXPECT_EQ(rand.find_first_not_of("0123456789"), std::string::npos) << rand;
        EXPECT_EQ(result["password"].stringValue(), expectedLoginHash(password, rand)) << password;
        // Neither the plain password nor its hash reaches the log.
        EXPECT_TRUE(logHoldsNone({password, result["password"].stringValue()}));
    }
}

TEST_F(Hashes, RandIsTheSameWithinOneSecondAndLeavesTheProcessGeneratorAlone) {
    const double second = dravo::test::PlatformEnvironment::kStartTime + 100;
    // The next rand() value after seed 42 is recorded, then the generator is reseeded to 42. If
    // the bridge neither reseeds nor draws from rand(), the last check will see that same value.
    std::srand(42);
    const int expectedNext = std::rand();
    std::srand(42);

    // 0.1 s and 0.95 s into the same second must share one rand, so only the password can change
    // the hash.
    fnd::VirtualTime::setNow(second + 0.1);
    Answer a = login("secret-1");
    fnd::VirtualTime::setNow(second + 0.95);
    Answer b = login("secret-2");
    Answer c = login("secret-1");
    ASSERT_EQ(a.calls + b.calls + c.calls, 3);
    const std::string rand = a.args[0]["rand"].stringValue();
    EXPECT_EQ(b.args[0]["rand"].stringValue(), rand);
    EXPECT_EQ(c.args[0]["rand"].stringValue(), rand);
    EXPECT_NE(a.args[0]["password"], b.args[0]["password"]) << "only the password differs";
    EXPECT_EQ(a.args[0]["password"], c.args[0]["password"]);

    // The whole-second boundary must give a new rand, and the hash must follow that new rand.
    fnd::VirtualTime::setNow(second + 1);
    Answer next = login("secret-1");
    EXPECT_NE(next.args[0]["rand"].stringValue(), rand) << "the next second draws anew";
    EXPECT_EQ(next.args[0]["password"].stringValue(), expectedLoginHash("secret-1", next.args[0]["rand"].stringValue()));

    EXPECT_EQ(std::rand(), expectedNext) << "the process's rand() was not reseeded or drawn from";
}

TEST_F(Hashes, EmptyPasswordGetsNoLoginHashButAnEmptyRegistrationHash) {
    // Missing, empty, all-space and tab-only passwords are all treated as empty.
    for (Text password : {Text(), Text(""), Text("   "), Text("\t")}) {
        Answer loginAnswer = login(password);
        // An empty login password gets no callback at all.
        EXPECT_EQ(loginAnswer.calls, 0) << password.value_or("(nil)");

        Answer regist;
        bridge().getRegistPassAndRand(password, recorder(regist));
        runUntilIdle();
        ASSERT_EQ(regist.calls, 1) << password.value_or("(nil)");
        EXPECT_TRUE(regist.onGlobalQueue);
        // Registration still answers, with an empty password text.
        EXPECT_EQ(regist.args, (fnd::Array{fnd::Dictionary{{"password", ""}}}));
    }
}

TEST_F(Hashes, RegistrationHashIsTheSaltedMd5FromTheGlobalQueue) {
    for (const char* password : {"secret-1", "密码"}) {
        Answer answer;
        bridge().getRegistPassAndRand(password, recorder(answer));
        // Registration is also answered only after the queues run.
        EXPECT_EQ(answer.calls, 0);
        runUntilIdle();
        ASSERT_EQ(answer.calls, 1);
        EXPECT_FALSE(answer.onMainThread);
        EXPECT_TRUE(answer.onGlobalQueue);
        EXPECT_EQ(answer.args,
                  (fnd::Array{fnd::Dictionary{{"password", opensslMd5(std::string(password) + kPasswordSalt)}}}));
    }
}

TEST_F(Hashes, RenewalHashOrEmptyForABlankToken) {
    struct Case {
        Text token;
        std::string renewToken;
    };
    const Case cases[] = {
        {"tok-1", opensslMd5(std::string("tok-1") + kRenewSalt)},
        {" tok ", opensslMd5(std::string(" tok ") + kRenewSalt)},  // hashed as given
        {"   ", ""},
        {"", ""},
        {std::nullopt, ""},
    };
    for (const auto& c : cases) {
        Answer answer;
        bridge().getRenewTokenWithToken(c.token, recorder(answer));
        // Renewal answers synchronously on the caller's thread, with no runUntilIdle needed.
        ASSERT_EQ(answer.calls, 1) << "on the caller's queue, at once";
        EXPECT_TRUE(answer.onMainThread);
        EXPECT_EQ(answer.args, (fnd::Array{fnd::Dictionary{{"renewToken", c.renewToken}}}))
            << c.token.value_or("(nil)");
    }
}

TEST_F(Hashes, MissingSaltMakesNoHashAndLogsOnlyTheSettingName) {
    struct Case {
        const char* setting;
        // A plain function pointer only accepts capture-free lambdas. They can reach bridge()
        // because it is static.
        void (*call)(script::Callback);
    };
    const Case cases[] = {
        {dravo::config::PasswordSalt, [](script::Callback cb) { bridge().getLoginPassAndRand("pw", cb); }},
        {dravo::config::LoginSalt, [](script::Callback cb) { bridge().getLoginPassAndRand("pw", cb); }},
        {dravo::config::PasswordSalt, [](script::Callback cb) { bridge().getRegistPassAndRand("pw", cb); }},
        {dravo::config::RenewTokenSalt, [](script::Callback cb) { bridge().getRenewTokenWithToken("tok", cb); }},
    };
    for (const auto& c : cases) {
        auto& config = dravo::AppConfig::shared();
        // All three salts are restored on every case before one is emptied. PasswordSalt is
        // emptied twice because both the login and registration hashes use it.
        config.set(dravo::config::PasswordSalt, kPasswordSalt);
        config.set(dravo::config::LoginSalt, kLoginSalt);
        config.set(dravo::config::RenewTokenSalt, kRenewSalt);
        config.set(c.setting, "");
        Answer answer;
        c.call(recorder(answer));
        runUntilIdle();
        EXPECT_EQ(answer.calls, 0) << c.setting;
        // The log must name the empty setting.
        EXPECT_TRUE(fnd::Log::capturedContains(c.setting)) << c.setting;
    }
    // None of the salts, and neither input, reaches the log.
    EXPECT_TRUE(logHoldsNone({kPasswordSalt, kLoginSalt, kRenewSalt, "pw", "tok"}));
}

}  // namespace
}  // namespace bridgetest
