// A private X server (Xvfb) for one test, and child processes run against it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace popsweep::test {

class XvfbServer {
public:
    // Starts Xvfb on a free display (it picks one and reports it with -displayfd)
    // with `screens` screens of 1024x768.
    explicit XvfbServer(int screens = 1);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return pid_ > 0 && !display_.empty(); }
    const std::string& display() const { return display_; }  // ":N"

private:
    pid_t pid_ = -1;
    std::string display_;
};

class ChildProcess {
public:
    // Starts argv[0] (looked up in PATH) with the current environment plus `env`.
    ChildProcess(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env = {});
    ~ChildProcess();  // kills the process if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The exit status once the process ended within `timeout`; nullopt while it runs.
    std::optional<int> waitFor(std::chrono::milliseconds timeout);
    bool running();
    void kill();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Runs a command to its end and returns what it printed on standard output.
std::string RunAndRead(const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& env = {});

// Polls `condition` every 20 ms until it holds or `timeout` passes.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        struct timespec ts {0, 20'000'000};
        nanosleep(&ts, nullptr);
    }
    return true;
}

}  // namespace popsweep::test
