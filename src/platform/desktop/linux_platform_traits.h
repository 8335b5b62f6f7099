// The Linux desktop as the program sees its platform: not of the NT family,
// and the window manager draws the windows' shadows, so there is nothing to
// set for one.
#pragma once

#include "ports/platform_traits.h"

namespace popsweep {

class LinuxPlatformTraits : public PlatformTraits {
public:
    bool isNtFamily() const override { return false; }
    void applyDropShadow() override {}
};

}  // namespace popsweep
