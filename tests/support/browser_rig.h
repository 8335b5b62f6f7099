// Real browsers for end-to-end tests: a loopback-only network for the test
// process and everything it starts, a small web server on 127.0.0.1, and
// Firefox ESR or Chromium started on a test's X display with a profile of the
// test's own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace popsweep::test {

// Moves the calling process into a network namespace of its own in which only
// the loopback interface exists (and is up). Children started afterwards share
// it: a browser can reach a server of the test on 127.0.0.1 and nothing else.
// X clients still reach an X server started afterwards through its socket file.
// Call it before starting threads. Returns false and says why when the system
// refuses (no privileges, no namespaces).
bool EnterLoopbackOnlyNetwork(std::string* why);

struct HttpRequest {
    std::string method;
    std::string target;                          // path and query, as sent
    std::map<std::string, std::string> headers;  // names in lower case
    std::string header(const std::string& lowerName) const {
        const auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct HttpReply {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    // Further header lines ("Set-Cookie: a=b", "Cache-Control: max-age=600").
    std::vector<std::string> headers;
    std::string body;
};

// An HTTP/1.1 server on 127.0.0.1 at a free port, answering one request per
// connection from a thread of its own until it is destroyed.
class LocalHttpServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;
    // Paths not in `pages` and not answered by `handler` get 404.
    explicit LocalHttpServer(std::map<std::string, HttpReply> pages, Handler handler = {});
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool listening() const { return port_ > 0; }
    int port() const { return port_; }
    std::string url(const std::string& path) const;
    // Every request served so far, oldest first.
    std::vector<HttpRequest> requests() const;
    // Whether a request for `path` (the target up to any '?') arrived within
    // `timeout`.
    bool awaitRequest(const std::string& path, std::chrono::milliseconds timeout) const;

private:
    void serve();
    void answer(int connection);

    std::map<std::string, HttpReply> pages_;
    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
    std::thread thread_;
};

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
