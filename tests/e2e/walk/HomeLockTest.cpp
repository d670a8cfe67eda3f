// One app at a time on a home folder: a second dravo on a home a running one
// holds refuses at once, and the hold ends with the holder's process, however
// it ends. The runs are real processes of the program, since the hold is the
// process's: a steps file plays one run and cannot start a second beside it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "WalkTestSupport.h"
#include "foundation/FileLock.h"
#include "foundation/Paths.h"

extern char** environ;

namespace walktest {
namespace {

// The program's environment with `home` as its home folder and the default settings.
std::vector<std::string> environmentWithHome(const std::string& home) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!entry.starts_with("DRAVO_HOME=") && !entry.starts_with("DRAVO_SETTINGS=")) env.push_back(entry);
    }
    env.push_back("DRAVO_HOME=" + home);
    return env;
}

// A dravo process; its standard error goes to `errPath`, its output to
// `outPath`, or, without one, to a pipe the test reads (outFd).
struct DravoProcess {
    pid_t pid = -1;
    int outFd = -1;

    DravoProcess(std::vector<std::string> args, const std::string& home, const std::string& errPath,
                 const std::string& outPath = {}) {
        args.insert(args.begin(), DRAVO_PROGRAM);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        auto env = environmentWithHome(home);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        int pipeFds[2] = {-1, -1};
        if (outPath.empty() && ::pipe2(pipeFds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (outPath.empty()) {
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (pipeFds[1] >= 0) ::close(pipeFds[1]);
        outFd = pipeFds[0];
    }
    ~DravoProcess() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (outFd >= 0) ::close(outFd);
    }
    DravoProcess(const DravoProcess&) = delete;
    DravoProcess& operator=(const DravoProcess&) = delete;

    // Reads the output until the whole line `line` came; false at its end
    // without it. What was read is in `seen`.
    bool readUntilLine(const std::string& line, std::string& seen) {
        char buf[4096];
        for (;;) {
            if (("\n" + seen).find("\n" + line + "\n") != std::string::npos) return true;
            const ssize_t n = ::read(outFd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            seen.append(buf, static_cast<std::size_t>(n));
        }
    }
    // Waits for the end; the exit code, or -signal.
    int wait() {
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid) return -1000;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    bool running() const {
        int status = 0;
        return pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0;
    }
};

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::string kRefusal = "dravo: another dravo is running on the home folder ";

class HomeLock : public dravo::test::PlatformTest {
protected:
    std::string file(const std::string& name) { return fnd::paths::join(environment().homeRoot(), name); }
};

TEST_F(HomeLock, ASecondAppOnAHeldHomeRefusesAndTheHoldEndsWithTheHoldersProcess) {
    const std::string home = file("shared-home");
    const std::string steps = fixture("home-held.steps");

    DravoProcess first({"--steps", steps, "--stay"}, home, file("first.err"));
    ASSERT_GT(first.pid, 0);
    std::string firstOut;
    ASSERT_TRUE(first.readUntilLine("> tap 登录", firstOut)) << firstOut << fileText(file("first.err"));

    DravoProcess second({"--steps", steps}, home, file("second.err"), file("second.out"));
    ASSERT_GT(second.pid, 0);
    EXPECT_EQ(second.wait(), 1);
    const std::string refused = fileText(file("second.err"));
    EXPECT_EQ(refused, kRefusal + home + "; stop it first, or give this one a home of its own (DRAVO_HOME)\n");
    EXPECT_TRUE(fileText(file("second.out")).empty()) << "refused before the app started";
    EXPECT_TRUE(first.running()) << fileText(file("first.err"));

    ASSERT_EQ(::kill(first.pid, SIGKILL), 0);
    EXPECT_EQ(first.wait(), -SIGKILL);

    DravoProcess third({"--steps", steps}, home, file("third.err"), file("third.out"));
    ASSERT_GT(third.pid, 0);
    EXPECT_EQ(third.wait(), 0) << fileText(file("third.err"));
    EXPECT_NE(("\n" + fileText(file("third.out"))).find("\n> tap 登录\n"), std::string::npos)
        << fileText(file("third.out"));
}

// Every run on a home takes the hold, whichever IM service it talks to and
// whatever it plays: a run in this process stands back from a holder too.
TEST_F(HomeLock, EachKindOfRunStandsBackFromAHeldHome) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const std::string outside = file("outside.json");
    {
        fnd::Dictionary settings = dravo::console::generateSandboxSettings();
        settings[dravo::console::sandboxSetting::ImHost] = std::string("127.0.0.1");
        settings[dravo::console::sandboxSetting::ImChatDomain] = std::string("im.outside.test");
        settings[dravo::console::sandboxSetting::ImGroupDomain] = std::string("conference.im.outside.test");
        std::ofstream(outside) << fnd::Value(settings).toJSON();
    }
    fnd::FileLock holder(dravo::console::homeLockPath());
    ASSERT_TRUE(holder.held());
    for (const Case& c : {Case{"the demo walk", {}}, Case{"a steps file", {"--steps", fixture("home-held.steps")}},
                          Case{"an outside IM server", {"--steps", fixture("home-held.steps"), "--settings", outside}}}) {
        SCOPED_TRACE(c.what);
        const auto run = runDravo(c.args);
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(run.err.starts_with(kRefusal)) << run.err;
        EXPECT_TRUE(run.out.empty()) << "refused before the app started";
    }
}

}  // namespace
}  // namespace walktest
