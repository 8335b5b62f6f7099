// Tells whether another copy of the program runs on the same program folder.
#pragma once

namespace popsweep {

class InstanceLock {
public:
    virtual ~InstanceLock() = default;
    // Takes the lock for the life of this object's owner. False when another
    // running program holds it. Called once, early in start-up.
    virtual bool acquire() = 0;
};

}  // namespace popsweep
