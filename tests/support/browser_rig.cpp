/*
 * Puts the test process into a network namespace where only loopback is up, and starts Firefox ESR
 * or Chromium as children that inherit it. EnterLoopbackOnlyNetwork first tries a network
 * namespace alone, then falls back to a user namespace that maps the caller's own ids, brings lo
 * up and checks that no other interface exists. The command builders make the profile folder and
 * return argv plus extra environment. BrowserProcess merges that environment over the inherited
 * one, forks into a new process group and execs; quit and the destructor send SIGTERM to the
 * browser, then SIGKILL to its whole group.
 */
#include "support/browser_rig.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "support/temp_dir.h"
#include "support/xvfb.h"

// Read by BrowserProcess to copy the inherited environment.
extern char** environ;

namespace popsweep::test {

namespace fs = std::filesystem;

namespace {

// Opens without O_CREAT, so the file must already exist (the /proc files written here do); true
// only when the whole text went in with one write.
bool WriteSmallFile(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// Reads lo's flags and sets them back with IFF_UP and IFF_RUNNING added; a datagram socket serves
// only as the handle for the interface ioctls. On failure *why names the step and errno.
bool BringLoopbackUp(std::string* why) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        *why = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    ifreq request{};
    // The value-initialised request leaves the last byte zero, so the copied name stays
    // terminated.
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
        // "deny" must be in setgroups before an unprivileged process may write gid_map; the result
        // of this write is not checked.
        WriteSmallFile("/proc/self/setgroups", "deny");
        // Each map line is "inside outside count": uid 1000 maps to 1000 for one id, so the caller
        // keeps its own identity and file ownership.
        if (!WriteSmallFile("/proc/self/uid_map",
                            std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !WriteSmallFile("/proc/self/gid_map",
                            std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
            *why = "cannot map the user into the new user namespace";
            return false;
        }
    }
    // A fresh network namespace starts with lo down.
    if (!BringLoopbackUp(why)) return false;
    // Nothing but loopback, or the promise above does not hold.
    bool onlyLoopback = true;
    // The list ends at an entry with index 0; if the listing itself fails, onlyLoopback stays
    // true.
    if (struct if_nameindex* names = ::if_nameindex()) {
        for (const struct if_nameindex* n = names; n->if_index != 0; ++n)
            if (std::strcmp(n->if_name, "lo") != 0) onlyLoopback = false;
        ::if_freenameindex(names);
    }
    if (!onlyLoopback) *why = "the new network namespace has more than loopback";
    return onlyLoopback;
}

// Any value other than FirefoxEsr gives "chromium".
const char* BrowserName(Browser browser) {
    return browser == Browser::FirefoxEsr ? "firefox-esr" : "chromium";
}

// Only the fixed /usr/bin path is checked, with no PATH search; empty when this process cannot
// execute it.
std::string FindBrowser(Browser browser) {
    const std::string path = std::string("/usr/bin/") + BrowserName(browser);
    return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

BrowserCommand FirefoxCommand(const std::string& profile, const std::string& url) {
    // user.js is written whole on each call, replacing any earlier one.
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
    // When the browser is not installed argv[0] is empty and BrowserProcess starts nothing; the
    // crash reporter is turned off through the environment.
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
    // Chromium refuses to run as root with its sandbox on.
    if (::geteuid() == 0) argv.push_back("--no-sandbox");
    argv.push_back(url);
    return {argv, {}};
}

BrowserProcess::BrowserProcess(const BrowserCommand& command, const std::string& display,
                               const std::string& logFile) {
    // Nothing is forked here, so pid_ stays -1 and started() is false.
    if (command.argv.empty() || command.argv.front().empty()) return;
    std::map<std::string, std::string> env = command.env;
    env["DISPLAY"] = display;
    std::vector<std::string> environment;
    // Inherited variables are kept unless the command's env (DISPLAY included) names them; those
    // are appended afterwards, so each name appears once. Inherited DISPLAY=:0 is dropped and
    // DISPLAY=:99 added.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!env.count(entry.substr(0, entry.find('=')))) environment.push_back(entry);
    }
    for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
    // The pointer arrays point into the local copies, which stay alive until execve; they are
    // built before fork so the child does nothing but setpgid, dup2, execve and _exit.
    std::vector<char*> args, envp;
    std::vector<std::string> argv = command.argv;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    // O_CLOEXEC closes this descriptor in the new image while the dup2 copies on 1 and 2 stay
    // open; if open fails the child keeps the parent's output.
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

// Up to ten seconds for the browser to end on its own before its group is killed.
BrowserProcess::~BrowserProcess() { quit(std::chrono::seconds(10)); }

bool BrowserProcess::running() {
    if (pid_ <= 0 || ended_) return false;
    // Once reaped, ended_ stays set, so waitpid is never asked again about a pid that may have
    // been reused.
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) ended_ = true;
    return !ended_;
}

bool BrowserProcess::quit(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return false;
    // Already ended counts as a success.
    if (!running()) {
        ::kill(-pid_, SIGKILL);  // helpers it left behind
        return true;
    }
    ::kill(pid_, SIGTERM);
    // running() also reaps the child when it has exited.
    const bool ended = WaitUntil([this] { return !running(); }, timeout);
    ::kill(-pid_, SIGKILL);
    // Still not reaped: after SIGKILL a blocking waitpid collects it so no zombie is left.
    if (!ended) {
        ::waitpid(pid_, nullptr, 0);
        ended_ = true;
    }
    return ended;
}

}  // namespace popsweep::test
