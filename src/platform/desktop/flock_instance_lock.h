// Single-instance lock: an advisory flock on the program folder itself, so that
// two copies of the program never work on the same rule lists at once.
#pragma once

#include <string>

#include "ports/instance_lock.h"

namespace popsweep {

class FlockInstanceLock : public InstanceLock {
public:
    explicit FlockInstanceLock(std::string programFolder);
    ~FlockInstanceLock() override;
    FlockInstanceLock(const FlockInstanceLock&) = delete;
    FlockInstanceLock& operator=(const FlockInstanceLock&) = delete;

    // True when this object now holds the lock (or already held it), and also
    // when the folder cannot be opened: not knowing must not keep the program
    // from starting. False only when another open description holds it.
    bool acquire() override;

private:
    std::string folder_;
    int fd_ = -1;
};

}  // namespace popsweep
