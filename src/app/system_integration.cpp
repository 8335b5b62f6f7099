/*
 * Carries out three session-wide options through their ports: startup registration through
 * autostart, the drop shadow through the platform, and the IP spam block through a shell command.
 * Shadow and IPs are written to the settings at once.
 */
#include "app/system_integration.h"

namespace popsweep {

namespace {
const char* BoolText(bool value) { return value ? "True" : "False"; }
}  // namespace

bool SystemIntegration::SetRunAtStartUp(bool enable) {
    return enable ? ctx_.autostart.add() : ctx_.autostart.remove();
}

void SystemIntegration::ShadowChecked(bool checked) {
    if (checked) ApplyDropShadow();
    ctx_.settings.values().Shadow = checked;
    ctx_.settings.WriteSetting("Shadow", BoolText(checked));
}

bool SystemIntegration::ToggleIpSpamBlock() {
    const bool wasBlocked = ipSpamBlocked_;
    ipSpamBlocked_ = !wasBlocked;
    // Neither waited for nor judged: the service may already be as asked.
    ctx_.shell.startProgram({"net", wasBlocked ? "start" : "stop", "messenger"});
    ctx_.settings.values().IPs = ipSpamBlocked_;
    ctx_.settings.WriteSetting("IPs", BoolText(ipSpamBlocked_));
    return ipSpamBlocked_;
}

}  // namespace popsweep
