/*
 * Tells whether a browser is running on a profile. For Firefox it asks whether another process
 * holds a write lock on .parentlock. For Chromium it parses the host and pid from the
 * SingletonLock link and checks that the process exists on this machine.
 */
#include "platform/browsers/running_browsers.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/paths.h"

namespace popsweep {

bool FirefoxProfileInUse(const std::string& profileFolder) {
    const std::string lock = JoinPath(profileFolder, ".parentlock");
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    // F_GETLK reports F_UNLCK only when nothing would block a write lock. A missing lock file
    // counts as not in use.
    const bool held = ::fcntl(fd, F_GETLK, &query) == 0 && query.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

bool ChromiumUserDataInUse(const std::string& userDataFolder) {
    const std::string link = JoinPath(userDataFolder, "SingletonLock");
    char target[512];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return false;
    const std::string text(target, static_cast<std::size_t>(n));
    // "myhost-4242" is split at its last dash into the host "myhost" and the pid 4242.
    const auto dash = text.rfind('-');
    if (dash == std::string::npos || dash + 1 >= text.size()) return false;
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || text.substr(0, dash) != host) return false;
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(text.c_str() + dash + 1, &end, 10);
    if (errno != 0 || *end != '\0' || pid <= 0) return false;
    // Signal 0 sends nothing. EPERM means the process exists but belongs to another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace popsweep
