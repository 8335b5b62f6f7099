/*
 * Runs the test client as a child process that talks over one end of a Unix socket pair, and turns
 * its newline-ended output into a queue of answer lines. Commands go out through send().
 * readSome() fills buffer_, moves complete lines to lines_, and copies the name from each "closed
 * <name>" line into closed_. await() takes the first queued line that matches a prefix, reading
 * more until its deadline, so answers may arrive in any order and unmatched ones wait for later
 * calls. open, openAll, list and awaitClosed are built from send() and await().
 */
#include "support/x_test_client_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern char** environ;

namespace popsweep::test {

namespace {

using Clock = std::chrono::steady_clock;

// True for an exact match, or when expected is followed by a space: with expected "opened A",
// "opened A 7" matches but "opened AB 7" does not, since the character after the prefix is 'B'.
bool Matches(const std::string& line, const std::string& expected) {
    return line == expected ||
           (line.size() > expected.size() && line.compare(0, expected.size(), expected) == 0 &&
            line[expected.size()] == ' ');
}

}  // namespace

XTestClient::XTestClient(const std::string& program, const std::string& display) {
    // A socket rather than pipes: writing to a client that died then fails with
    // EPIPE instead of killing the test with SIGPIPE.
    int pair[2];
    // On failure pid_ and socket_ stay -1, so every later call returns false, empty or nullopt.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    // The environment is copied with any DISPLAY entry dropped and the requested one appended, so
    // the child sees exactly one DISPLAY.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
    env.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both stdin and stdout of the child are the same socket end; stderr is inherited unchanged.
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
    // posix_spawn uses path as given, with no PATH search.
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    // The parent keeps only pair[0]; pair[1] now lives only in the child, so the child's exit
    // shows up here as end of file.
    if (pid_ > 0) {
        socket_ = pair[0];
    } else {
        ::close(pair[0]);
    }
}

XTestClient::~XTestClient() {
    if (pid_ > 0) {
        // Closing the write side gives the client end of file on its input as well; its exit is
        // then polled every 10 ms for up to 3 seconds before SIGKILL.
        send("quit");
        ::shutdown(socket_, SHUT_WR);
        const auto end = Clock::now() + std::chrono::seconds(3);
        int status = 0;
        pid_t done = 0;
        while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < end) {
            ::usleep(10'000);
        }
        if (done == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    if (socket_ >= 0) ::close(socket_);
}

bool XTestClient::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    // Reaping here clears pid_, so the destructor then neither sends quit nor waits on a pid that
    // may have been reused.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

bool XTestClient::send(const std::string& line) {
    if (socket_ < 0) return false;
    const std::string data = line + "\n";
    std::size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL turns a write to a dead peer into an error. A partial send loops on the
        // remainder, and any error or zero result returns false.
        const ssize_t n = ::send(socket_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool XTestClient::readSome(std::chrono::milliseconds timeout) {
    if (socket_ < 0 || eof_) return false;
    pollfd p{socket_, POLLIN, 0};
    // A time-out or poll error returns false without setting eof_, so a later call may still read.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char chunk[65536];
    const ssize_t n = ::recv(socket_, chunk, sizeof chunk, 0);
    if (n <= 0) {
        eof_ = true;  // the client has gone: no answer will come any more
        return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    // Only complete lines move to lines_; a trailing partial line stays in buffer_ until its
    // newline arrives.
    for (std::size_t nl; (nl = buffer_.find('\n')) != std::string::npos;) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        // The name after "closed " goes to closed_, and the whole line also stays in lines_ so
        // awaitClosed can match it.
        if (line.rfind("closed ", 0) == 0) closed_.push_back(line.substr(7));
        lines_.push_back(std::move(line));
    }
    return true;
}

std::optional<std::string> XTestClient::await(const std::string& expected,
                                              std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    for (;;) {
        // A matched line is removed, so a second await for the same prefix needs a new answer.
        for (auto it = lines_.begin(); it != lines_.end(); ++it) {
            if (Matches(*it, expected)) {
                std::string line = std::move(*it);
                lines_.erase(it);
                return line;
            }
        }
        // Once the client has gone and nothing queued matched, waiting longer cannot help.
        if (eof_) return std::nullopt;
        // left is clamped at zero because poll treats a negative time-out as waiting forever.
        const auto left = std::max(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()),
            std::chrono::milliseconds(0));
        // Even with no time left, what has already arrived is looked at.
        if (!readSome(left) && left.count() == 0) return std::nullopt;
    }
}

std::optional<std::string> XTestClient::command(const std::string& line,
                                                const std::string& expected,
                                                std::chrono::milliseconds timeout) {
    if (!send(line)) return std::nullopt;
    return await(expected, timeout);
}

std::uint32_t XTestClient::open(const std::string& name, const std::string& options,
                                std::chrono::milliseconds timeout) {
    const auto ids = openAll({{name, options}}, timeout);
    // 0 stands for failure, matching an empty result from openAll.
    return ids.empty() ? 0 : ids.front();
}

std::vector<std::uint32_t> XTestClient::openAll(
    const std::vector<std::pair<std::string, std::string>>& windows,
    std::chrono::milliseconds timeout) {
    // All commands are sent before any answer is awaited; a failed send returns empty without
    // awaiting anything.
    for (const auto& [name, options] : windows)
        if (!send("open " + name + " " + options)) return {};
    std::vector<std::uint32_t> ids;
    const auto end = Clock::now() + timeout;
    for (const auto& window : windows) {
        // One deadline covers every window, so timeout bounds the whole batch rather than each
        // answer.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        const auto line = await("opened " + window.first, std::max(left, std::chrono::milliseconds(0)));
        if (!line) return {};
        // The id is the last space-separated word: "opened A 42" gives 42.
        ids.push_back(static_cast<std::uint32_t>(
            std::strtoul(line->substr(line->rfind(' ') + 1).c_str(), nullptr, 10)));
    }
    return ids;
}

bool XTestClient::awaitClosed(const std::string& name, std::chrono::milliseconds timeout) {
    return await("closed " + name, timeout).has_value();
}

std::vector<std::string> XTestClient::closed() {
    // Drains whatever has already arrived without blocking, so closed_ includes every close
    // reported so far.
    while (readSome(std::chrono::milliseconds(0))) {}
    return closed_;
}

std::map<std::string, std::uint32_t> XTestClient::list(std::chrono::milliseconds timeout) {
    std::map<std::string, std::uint32_t> windows;
    if (!command("list", "listed", timeout)) return windows;
    // The "window" lines came before "listed"; one list is asked for at a time.
    for (auto it = lines_.begin(); it != lines_.end();) {
        // Each "window <name> <id>" line is parsed and removed, while other lines stay queued; a
        // repeated name keeps the last id.
        if (!Matches(*it, "window")) {
            ++it;
            continue;
        }
        std::istringstream words(*it);
        std::string word, name;
        std::uint32_t id = 0;
        words >> word >> name >> id;
        windows[name] = id;
        it = lines_.erase(it);
    }
    return windows;
}

}  // namespace popsweep::test
