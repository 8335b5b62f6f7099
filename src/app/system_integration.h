// The program's ties to the desktop session: starting with the session, the
// drop shadow, and the Block IP Spam command (a Windows NT service switch, so
// only there). Each keeps its own setting.
#pragma once

#include "base/runtime.h"
#include "base/settings.h"
#include "ports/autostart.h"
#include "ports/platform_traits.h"
#include "ports/shell.h"

namespace popsweep {

struct SystemIntegrationContext {
    Autostart& autostart;
    PlatformTraits& platform;
    Shell& shell;
    SettingsStore& settings;
};

class SystemIntegration {
public:
    explicit SystemIntegration(SystemIntegrationContext context) : ctx_(context) {}

    // Registers the program to start with the desktop session, or removes the
    // registration. True when the registration is now as asked.
    bool SetRunAtStartUp(bool enable);

    // The drop shadow on the program's windows; it stays until the program ends.
    void ApplyDropShadow() { ctx_.platform.applyDropShadow(); }
    // The shadow check box of the Options dialog: Shadow follows it and is
    // written at once; unticking it leaves the shadow as it is.
    void ShadowChecked(bool checked);

    // The Block IP Spam command: switches the block and starts the service
    // command for it, without waiting; IPs follows and is written at once.
    // Returns whether the block is now set (the menu item's check mark).
    bool ToggleIpSpamBlock();
    bool ipSpamBlocked() const { return ipSpamBlocked_; }

private:
    SystemIntegrationContext ctx_;
    bool ipSpamBlocked_ = false;
};

}  // namespace popsweep
