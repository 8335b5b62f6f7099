// What kind of system the program runs on, and the window decoration that only
// one kind of system offers. The desktop backend answers for Linux; the
// simulated platform can say otherwise, so that those paths are tested.
#pragma once

namespace popsweep {

class PlatformTraits {
public:
    virtual ~PlatformTraits() = default;
    // The Windows NT family: the Graphics options and the Block IP Spam
    // command exist only there. Never on Linux.
    virtual bool isNtFamily() const = 0;
    // Gives the program's windows a drop shadow until the program ends; it
    // cannot be taken back. Nothing to do where the desktop draws its own.
    virtual void applyDropShadow() = 0;
};

}  // namespace popsweep
