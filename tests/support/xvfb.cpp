/*
 * Starts processes for tests with posix_spawnp, each given the current environment with selected
 * variables replaced. XvfbServer launches a virtual X server and learns its display name from what
 * the server writes to a pipe. ChildProcess owns a started program, records its exit status once
 * reaped, and kills it on destruction if it still runs. RunAndRead runs a command to completion
 * and returns its standard output.
 */
#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <stdexcept>

extern char** environ;

namespace popsweep::test {

namespace {

// Variables named in extra replace inherited ones of the same name. The rest keep their environ
// order, and the extra ones are appended in the map's sorted order.
std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!extra.count(name)) env.push_back(entry);
    }
    for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
    return env;
}

// The pointers refer to the strings' buffers, so strings must outlive the result and must not
// change; the trailing null is what argv and envp require.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

pid_t Spawn(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
            posix_spawn_file_actions_t* actions) {
    std::vector<std::string> environment = EnvironmentWith(env);
    auto args = Pointers(argv);
    auto envp = Pointers(environment);
    pid_t pid = -1;
    // posix_spawnp searches PATH for args[0]; any failure gives -1.
    if (posix_spawnp(&pid, args[0], actions, nullptr, args.data(), envp.data()) != 0) return -1;
    return pid;
}

}  // namespace

XvfbServer::XvfbServer(int screens) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The display number arrives on fd 3 of the server; its output is not wanted.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // -noreset: a server whose last client leaves would reset and refuse the
    // next connection for a moment; tests connect and disconnect all the time.
    std::vector<std::string> argv = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset"};
    // Each screen gets its own option: with 2 screens, "-screen 0" and "-screen 1", both
    // 1024x768x24.
    for (int screen = 0; screen < screens; ++screen)
        argv.insert(argv.end(), {"-screen", std::to_string(screen), "1024x768x24"});
    pid_ = Spawn(argv, {}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Reads one character at a time until newline, end of file, or 15 seconds without data. If no
    // character arrived, display_ stays empty.
    while (pid_ > 0 && ::poll(&p, 1, 15000) > 0) {
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
    // SIGTERM followed by a blocking wait, so the destructor returns only after the server has
    // exited.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env) {
    pid_ = Spawn(argv, env, nullptr);
    // Unlike XvfbServer, a failed start throws instead of leaving an empty object.
    if (pid_ < 0) throw std::runtime_error("cannot start " + argv.at(0));
}

ChildProcess::~ChildProcess() { kill(); }

std::optional<int> ChildProcess::waitFor(std::chrono::milliseconds timeout) {
    // Once reaped, the stored status is returned without calling waitpid again.
    if (status_) return status_;
    WaitUntil(
        [this] {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                // A normal exit gives its exit code, otherwise 128 plus the signal number: death
                // by SIGKILL (9) gives 137.
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            return status_.has_value();
        },
        timeout);
    return status_;
}

// A zero timeout makes this a single non-blocking check.
bool ChildProcess::running() { return !waitFor(std::chrono::milliseconds(0)).has_value(); }

void ChildProcess::kill() {
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // The recorded status is the value SIGKILL would give; the actual wait status is not read.
        status_ = 128 + SIGKILL;
    }
}

std::string RunAndRead(const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& env) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const pid_t pid = Spawn(argv, env, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's write end was closed above, so end of file arrives once the child's stdout
    // closes; stderr goes to /dev/null.
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    ::close(fds[0]);
    // Waits for the child so it does not stay a zombie; its status is discarded.
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return out;
}

}  // namespace popsweep::test
