// Tells the program that the desktop's windows changed (one appeared, was
// mapped or reparented, or a window's title or class changed), so that a scan
// can follow at once instead of on the next tick. The event loop watches the
// descriptor; when it is readable it drains what is pending.
#pragma once

namespace popsweep {

class WindowEvents {
public:
    virtual ~WindowEvents() = default;

    // Readable while changes wait to be drained; -1 when the window system has
    // no events to offer (the tick alone then drives the scan).
    virtual int fileDescriptor() const = 0;
    // Takes every pending event without blocking and says whether any of them
    // could change what a scan sees. Some may already have been read off the
    // descriptor by other calls on the same connection: drain after those too.
    virtual bool drainChanges() = 0;
};

}  // namespace popsweep
