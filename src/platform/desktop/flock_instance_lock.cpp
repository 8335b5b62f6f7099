#include "platform/desktop/flock_instance_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

namespace popsweep {

FlockInstanceLock::FlockInstanceLock(std::string programFolder)
    : folder_(std::move(programFolder)) {}

FlockInstanceLock::~FlockInstanceLock() {
    // Closing the last descriptor of the open description releases the flock.
    if (fd_ >= 0) ::close(fd_);
}

bool FlockInstanceLock::acquire() {
    if (fd_ >= 0) return true;

    // The folder itself is locked rather than a lock file inside it: nothing is
    // left behind, and a lock of a process that died goes with its descriptors,
    // so it can never be stale. O_CLOEXEC keeps the programs we start (the
    // browser) from inheriting the lock and holding it after we exit.
    const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;

    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);

    if (rc == 0) {
        fd_ = fd;
        return true;
    }
    const int error = errno;
    ::close(fd);
    // Any other failure (a file system without flock support) tells us nothing
    // about another copy, so it does not stop the start either.
    return error != EWOULDBLOCK;
}

}  // namespace popsweep
