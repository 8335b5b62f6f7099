// Runs a check as the unprivileged user nobody, in a child process when we are root.
#include "support/unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

namespace popsweep::test {
namespace {

// Used as both the user id and the group id.
constexpr uid_t kNobody = 65534;

bool LeaveRoot() {
    // Supplementary groups and the group go first: once setuid drops root, the process may no
    // longer change them.
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

// Loops over partial writes and retries on EINTR; a zero-length or failed write gives false.
bool WriteAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The child's whole life: it never returns into the test runner, which would
// otherwise go on running the rest of the suite a second time.
[[noreturn]] void RunChild(int out, const std::function<std::string()>& observe) {
    std::string result;
    if (!LeaveRoot()) {
        result = std::string("could not leave root: ") + std::strerror(errno);
    } else {
        try {
            result = observe();
        } catch (const std::exception& e) {
            result = std::string("the unprivileged check threw: ") + e.what();
        } catch (...) {
            result = "the unprivileged check threw";
        }
    }
    ::_exit(WriteAll(out, result) ? 0 : 1);
}

}  // namespace

std::string RunWithoutRoot(const std::function<std::string()>& observe) {
    // Without root, observe runs here and its answer is returned unchanged, even when empty.
    if (::geteuid() != 0) return observe();

    int out[2];
    if (::pipe(out) != 0) return std::string("pipe failed: ") + std::strerror(errno);
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(out[0]);
        ::close(out[1]);
        return std::string("fork failed: ") + std::strerror(error);
    }
    if (child == 0) {
        ::close(out[0]);
        RunChild(out[1], observe);
    }

    ::close(out[1]);
    std::string result;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);

    int status = 0;
    pid_t waited;
    // Retries while a signal interrupts the wait.
    do waited = ::waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited != child) return std::string("waitpid failed: ") + std::strerror(errno);
    if (WIFSIGNALED(status)) {
        return "the unprivileged check crashed: " + std::string(::strsignal(WTERMSIG(status)));
    }
    // Exit status 1 from RunChild lands here, and whatever text did arrive is dropped.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "the unprivileged check could not report its result";
    }
    // Reached only on exit status 0, with everything the child wrote.
    return result;
}

}  // namespace popsweep::test
