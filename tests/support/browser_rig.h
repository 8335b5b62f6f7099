// Real browsers for end-to-end tests: a loopback-only network for the test
// process and everything it starts (the web server of local_http_server.h
// listens in it), and Firefox ESR or Chromium started on a test's X display
// with a profile of the test's own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/local_http_server.h"

namespace popsweep::test {

// Moves the calling process into a network namespace of its own in which only
// the loopback interface exists (and is up). Children started afterwards share
// it: a browser can reach a server of the test on 127.0.0.1 and nothing else.
// X clients still reach an X server started afterwards through its socket file.
// Call it before starting threads. Returns false and says why when the system
// refuses (no privileges, no namespaces).
bool EnterLoopbackOnlyNetwork(std::string* why);

enum class Browser { FirefoxEsr, Chromium };

const char* BrowserName(Browser browser);
// The installed executable (/usr/bin/firefox-esr, /usr/bin/chromium), or empty.
std::string FindBrowser(Browser browser);

struct BrowserCommand {
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;
};

// Firefox ESR with the profile folder `profile` (made and given preferences
// that keep it quiet: no first-run pages, no update or telemetry traffic, no
// default browser question, pages may open windows without a click), opening
// `url`.
BrowserCommand FirefoxCommand(const std::string& profile, const std::string& url);
// Chromium with the user-data folder `userData`, opening `url`; as root it has
// to run without its sandbox. Pop-ups are not blocked.
BrowserCommand ChromiumCommand(const std::string& userData, const std::string& url);

// A browser started on `display` in a process group of its own, its output
// kept in `logFile`. The destructor ends the whole group.
class BrowserProcess {
public:
    BrowserProcess(const BrowserCommand& command, const std::string& display,
                   const std::string& logFile);
    ~BrowserProcess();
    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    bool running();
    // Asks the browser to quit as a desktop session does at log-out (SIGTERM),
    // which lets it write its stores; waits up to `timeout`, then kills the
    // group. True when it ended by itself in time.
    bool quit(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

}  // namespace popsweep::test
