/*
 * Tests FileLock's take-or-refuse behaviour on a lock file in the library folder. While one holder
 * lives, any later taker in the same or another process is refused with Busy, without disturbing
 * the holder. A path in a missing folder fails with ENOENT instead, and a lock whose holder
 * process is killed is freed by the system.
 */
#include "foundation/FileLock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/Paths.h"
#include "support/Harness.h"

namespace {

using dravo::test::PlatformTest;

class FileLockTest : public PlatformTest {
protected:
    std::string lockPath() const { return fnd::paths::join(fnd::paths::library(), "test.lock"); }
};

// Both refused tries happen while first is held. The third is still Busy, which shows the second's
// refusal did not release first's lock.
TEST_F(FileLockTest, OneHolderAtATimeAndTheNextOnceItIsGone) {
    {
        fnd::FileLock first(lockPath());
        ASSERT_TRUE(first.held());
        fnd::FileLock second(lockPath());
        EXPECT_EQ(second.state(), fnd::FileLock::State::Busy);
        EXPECT_FALSE(second.held());
        EXPECT_TRUE(first.held()) << "a refused try leaves the holder holding";
        fnd::FileLock third(lockPath());
        EXPECT_EQ(third.state(), fnd::FileLock::State::Busy) << "the refused try let go of nothing";
    }
    // first and the refused locks have been destroyed here, so a new taker gets the lock.
    fnd::FileLock next(lockPath());
    EXPECT_TRUE(next.held());
}

TEST_F(FileLockTest, AFileThatCannotBeMadeIsAFailureNotABusyLock) {
    fnd::FileLock lock(fnd::paths::join(fnd::paths::library(), "no-such-folder/test.lock"));
    EXPECT_EQ(lock.state(), fnd::FileLock::State::Failed);
    EXPECT_EQ(lock.error(), ENOENT);
}

// The holder is another process, killed without a chance to clean up: the
// system lets go of its lock, and nothing stale is left to refuse the next.
TEST_F(FileLockTest, AHolderKilledOutrightLetsGo) {
    // The ready pipe carries the child's 'y' or 'n' result to the parent. The hold pipe is never
    // written, so the child blocks reading it and holds the lock until it is killed.
    int ready[2], hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const std::string path = lockPath();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        fnd::FileLock lock(path);
        const char taken = lock.held() ? 'y' : 'n';
        if (::write(ready[1], &taken, 1) != 1) ::_exit(2);
        char never;
        // Retries a read cut short by a signal, so only the kill ends the child.
        while (::read(hold[0], &never, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char taken = 0;
    // Blocks until the child has tried the lock, so the Busy check below cannot run before the
    // child holds it.
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, 'y');
    {
        fnd::FileLock meanwhile(path);
        EXPECT_EQ(meanwhile.state(), fnd::FileLock::State::Busy);
    }
    // SIGKILL gives the child no chance to run destructors. Only the system can let go of the
    // lock, and WIFSIGNALED confirms the child died from the signal.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    fnd::FileLock after(path);
    EXPECT_TRUE(after.held());
    ::close(ready[0]);
    ::close(hold[1]);
}

}  // namespace
