#include "support/browser_rig.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "support/temp_dir.h"
#include "support/xvfb.h"

extern char** environ;

namespace popsweep::test {

namespace fs = std::filesystem;

namespace {

bool WriteSmallFile(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

bool BringLoopbackUp(std::string* why) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        *why = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(s, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        request.ifr_flags |= IFF_UP | IFF_RUNNING;
        ok = ::ioctl(s, SIOCSIFFLAGS, &request) == 0;
    }
    if (!ok) *why = std::string("bringing lo up: ") + std::strerror(errno);
    ::close(s);
    return ok;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

const char* ReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        default:
            return "Status";
    }
}

bool SendAll(int fd, const std::string& data) {
    for (std::size_t sent = 0; sent < data.size();) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool EnterLoopbackOnlyNetwork(std::string* why) {
    if (::unshare(CLONE_NEWNET) != 0) {
        // Without the privilege, a user namespace of our own grants it.
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
            *why = std::string("unshare: ") + std::strerror(errno);
            return false;
        }
        WriteSmallFile("/proc/self/setgroups", "deny");
        if (!WriteSmallFile("/proc/self/uid_map",
                            std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !WriteSmallFile("/proc/self/gid_map",
                            std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
            *why = "cannot map the user into the new user namespace";
            return false;
        }
    }
    if (!BringLoopbackUp(why)) return false;
    // Nothing but loopback, or the promise above does not hold.
    bool onlyLoopback = true;
    if (struct if_nameindex* names = ::if_nameindex()) {
        for (const struct if_nameindex* n = names; n->if_index != 0; ++n)
            if (std::strcmp(n->if_name, "lo") != 0) onlyLoopback = false;
        ::if_freenameindex(names);
    }
    if (!onlyLoopback) *why = "the new network namespace has more than loopback";
    return onlyLoopback;
}

LocalHttpServer::LocalHttpServer(std::map<std::string, HttpReply> pages, Handler handler)
    : pages_(std::move(pages)), handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0) return;
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
    if (thread_.joinable()) {
        const char stop = 's';
        [[maybe_unused]] const auto n = ::write(wake_[1], &stop, 1);
        thread_.join();
    }
    for (const int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0) ::close(fd);
}

std::string LocalHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<HttpRequest> LocalHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool LocalHttpServer::awaitRequest(const std::string& path,
                                   std::chrono::milliseconds timeout) const {
    return WaitUntil(
        [&] {
            for (const auto& request : requests())
                if (request.target.substr(0, request.target.find('?')) == path) return true;
            return false;
        },
        timeout);
}

void LocalHttpServer::serve() {
    // Browsers open spare connections and may send nothing on them: each
    // connection is answered on a thread of its own so none holds up the rest.
    std::vector<std::thread> connections;
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        if (fds[1].revents) break;
        if (!(fds[0].revents & POLLIN)) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        connections.emplace_back([this, connection] {
            answer(connection);
            ::close(connection);
        });
    }
    for (auto& connection : connections) connection.join();
}

void LocalHttpServer::answer(int connection) {
    std::string data;
    char buffer[4096];
    while (data.find("\r\n\r\n") == std::string::npos && data.size() < 65536) {
        pollfd p{connection, POLLIN, 0};
        if (::poll(&p, 1, 3000) <= 0) return;  // an idle spare connection
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    HttpRequest request;
    std::size_t lineEnd = data.find("\r\n");
    const std::string requestLine = data.substr(0, lineEnd);
    const auto firstBlank = requestLine.find(' ');
    const auto secondBlank = requestLine.find(' ', firstBlank + 1);
    if (firstBlank == std::string::npos) return;
    request.method = requestLine.substr(0, firstBlank);
    request.target = requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);
    for (std::size_t begin = lineEnd + 2;
         (lineEnd = data.find("\r\n", begin)) != std::string::npos && lineEnd > begin;
         begin = lineEnd + 2) {
        const std::string line = data.substr(begin, lineEnd - begin);
        const auto colon = line.find(':');
        if (colon != std::string::npos)
            request.headers[Lower(line.substr(0, colon))] = Trim(line.substr(colon + 1));
    }
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }

    const std::string path = request.target.substr(0, request.target.find('?'));
    HttpReply reply;
    if (const auto page = pages_.find(path); page != pages_.end()) {
        reply = page->second;
    } else if (handler_) {
        reply = handler_(request);
    } else {
        reply = {404, "text/plain", {}, "not here\n"};
    }
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                       ReasonPhrase(reply.status) + "\r\nContent-Type: " + reply.contentType +
                       "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                       "\r\nConnection: close\r\n";
    for (const auto& header : reply.headers) head += header + "\r\n";
    SendAll(connection, head + "\r\n" + (request.method == "HEAD" ? std::string() : reply.body));
    ::shutdown(connection, SHUT_WR);
}

const char* BrowserName(Browser browser) {
    return browser == Browser::FirefoxEsr ? "firefox-esr" : "chromium";
}

std::string FindBrowser(Browser browser) {
    const std::string path = std::string("/usr/bin/") + BrowserName(browser);
    return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

BrowserCommand FirefoxCommand(const std::string& profile, const std::string& url) {
    fs::create_directories(profile);
    // Quiet at start, nothing sent anywhere, and window.open honoured without
    // a click (a page's pop-ups are what the tests are about).
    WriteFile(profile + "/user.js",
              R"(user_pref("dom.disable_open_during_load", false);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("startup.homepage_welcome_url", "");
user_pref("startup.homepage_welcome_url.additional", "");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("trailhead.firstrun.didSeeAboutWelcome", true);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.enabled", false);
user_pref("app.normandy.enabled", false);
user_pref("extensions.update.enabled", false);
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("browser.safebrowsing.downloads.enabled", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("browser.newtabpage.enabled", false);
user_pref("browser.sessionstore.resume_from_crash", false);
user_pref("toolkit.startup.max_resumed_crashes", -1);
user_pref("browser.tabs.warnOnClose", false);
user_pref("browser.warnOnQuit", false);
)");
    return {{FindBrowser(Browser::FirefoxEsr), "--no-remote", "--new-instance", "--profile",
             profile, url},
            {{"MOZ_CRASHREPORTER_DISABLE", "1"}}};
}

BrowserCommand ChromiumCommand(const std::string& userData, const std::string& url) {
    fs::create_directories(userData);
    std::vector<std::string> argv{FindBrowser(Browser::Chromium),
                                  "--user-data-dir=" + userData,
                                  "--no-first-run",
                                  "--no-default-browser-check",
                                  "--disable-background-networking",
                                  "--disable-component-update",
                                  "--disable-sync",
                                  "--disable-gpu",
                                  "--disable-popup-blocking",
                                  "--password-store=basic"};
    if (::geteuid() == 0) argv.push_back("--no-sandbox");
    argv.push_back(url);
    return {argv, {}};
}

BrowserProcess::BrowserProcess(const BrowserCommand& command, const std::string& display,
                               const std::string& logFile) {
    if (command.argv.empty() || command.argv.front().empty()) return;
    std::map<std::string, std::string> env = command.env;
    env["DISPLAY"] = display;
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!env.count(entry.substr(0, entry.find('=')))) environment.push_back(entry);
    }
    for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
    std::vector<char*> args, envp;
    std::vector<std::string> argv = command.argv;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setpgid(0, 0);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    if (pid_ > 0) ::setpgid(pid_, pid_);  // both sides, whichever runs first
    if (log >= 0) ::close(log);
}

BrowserProcess::~BrowserProcess() { quit(std::chrono::seconds(10)); }

bool BrowserProcess::running() {
    if (pid_ <= 0 || ended_) return false;
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) ended_ = true;
    return !ended_;
}

bool BrowserProcess::quit(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return false;
    if (!running()) {
        ::kill(-pid_, SIGKILL);  // helpers it left behind
        return true;
    }
    ::kill(pid_, SIGTERM);
    const bool ended = WaitUntil([this] { return !running(); }, timeout);
    ::kill(-pid_, SIGKILL);
    if (!ended) {
        ::waitpid(pid_, nullptr, 0);
        ended_ = true;
    }
    return ended;
}

}  // namespace popsweep::test
