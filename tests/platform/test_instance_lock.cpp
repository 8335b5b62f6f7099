/*
 * Tests FlockInstanceLock, which lets one holder per folder pass acquire and refuses the others. A
 * repeat acquire by the holder succeeds. The lock frees when its holder is destroyed or its
 * process is killed. A folder that cannot be opened does not block the start. A program started
 * with exec does not inherit the lock's descriptor.
 */
#include "platform/desktop/flock_instance_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace popsweep {
namespace {

using test::TempDir;

TEST(FlockInstanceLock, SecondHolderOfOneFolderIsRefusedUntilTheFirstIsGone) {
    TempDir folder;
    auto first = std::make_unique<FlockInstanceLock>(folder.path());
    ASSERT_TRUE(first->acquire());
    EXPECT_TRUE(first->acquire()) << "acquiring again while holding must not fail";

    FlockInstanceLock second(folder.path());
    EXPECT_FALSE(second.acquire());

    // Destroying the first holder is what frees the folder for the third.
    first.reset();
    FlockInstanceLock third(folder.path());
    EXPECT_TRUE(third.acquire());
}

TEST(FlockInstanceLock, DifferentFoldersDoNotConflict) {
    TempDir a;
    TempDir b;
    FlockInstanceLock lockA(a.path());
    FlockInstanceLock lockB(b.path());
    EXPECT_TRUE(lockA.acquire());
    EXPECT_TRUE(lockB.acquire());
}

// Both a missing path and a plain file give true, so the program still starts when the lock cannot
// be taken.
TEST(FlockInstanceLock, FolderThatCannotBeOpenedLetsTheProgramStart) {
    TempDir root;
    root.write("plain-file", "x");
    for (const std::string& path : {root.file("missing"), root.file("plain-file")}) {
        FlockInstanceLock lock(path);
        EXPECT_TRUE(lock.acquire()) << path;
    }
}

// The child takes the lock, reports through the pipe, and then waits for signals forever, so only
// SIGKILL ends it, without any destructor running.
TEST(FlockInstanceLock, LockOfAKilledProcessIsReleased) {
    TempDir folder;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        FlockInstanceLock lock(folder.path());
        const char answer = lock.acquire() ? '1' : '0';
        (void)!::write(ready[1], &answer, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    // Blocks until the child has reported, so the checks below never run before the child holds
    // the lock.
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(answer, '1');

    {
        // While the child lives, the lock really is taken.
        FlockInstanceLock whileAlive(folder.path());
        EXPECT_FALSE(whileAlive.acquire());
    }

    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Confirms the child died from the signal and was reaped before the lock is tried again.
    ASSERT_TRUE(WIFSIGNALED(status));

    FlockInstanceLock afterDeath(folder.path());
    EXPECT_TRUE(afterDeath.acquire());
}

// Lists the targets of the descriptors a freshly exec'd program owns.
std::string DescriptorsOfExecedChild() {
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl("/bin/ls", "ls", "-l", "/proc/self/fd", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string listing;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) listing.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return listing;
}

// Matches the " -> path" ending of a line, so a longer path that only starts with path does not
// count.
bool ListsTarget(const std::string& listing, const std::string& path) {
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        const std::string suffix = " -> " + path;
        if (line.size() >= suffix.size() &&
            line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    }
    return false;
}

TEST(FlockInstanceLock, StartedProgramsDoNotInheritTheLock) {
    TempDir locked;
    TempDir control;
    FlockInstanceLock lock(locked.path());
    ASSERT_TRUE(lock.acquire());

    // A descriptor opened without O_CLOEXEC shows that the listing does see
    // inherited descriptors, so the absence of the lock's one means something.
    const int inherited = ::open(control.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(inherited, 0);
    const std::string listing = DescriptorsOfExecedChild();
    ::close(inherited);

    EXPECT_TRUE(ListsTarget(listing, control.path())) << listing;
    EXPECT_FALSE(ListsTarget(listing, locked.path())) << listing;
}

}  // namespace
}  // namespace popsweep
