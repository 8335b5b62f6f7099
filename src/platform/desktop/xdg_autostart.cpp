#include "platform/desktop/xdg_autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

#include "base/file_io.h"
#include "base/paths.h"
#include "platform/desktop/default_browser.h"
#include "platform/desktop/program_folder.h"

namespace popsweep {

namespace {
// One entry, named after the registration's value name.
constexpr const char* kEntryName = "PopSweep.desktop";
// The name earlier builds of the program wrote. It goes whenever the entry is
// written or removed: left beside the entry it would start a second copy at
// login, and left alone it could never be taken back.
constexpr const char* kEarlierEntryName = "popsweep-zavere.desktop";
}  // namespace

XdgAutostart::XdgAutostart(std::string configHome, std::string executablePath)
    : configHome_(std::move(configHome)), executablePath_(std::move(executablePath)) {}

std::string XdgAutostart::entryPath() const {
    return JoinPath(JoinPath(configHome_, "autostart"), kEntryName);
}

std::string XdgAutostart::earlierEntryPath() const {
    return JoinPath(JoinPath(configHome_, "autostart"), kEarlierEntryName);
}

bool XdgAutostart::isRegistered() const {
    struct stat st {};
    return ::lstat(entryPath().c_str(), &st) == 0;
}

bool XdgAutostart::add() {
    // Without the program's own path there is nothing the session could start.
    if (executablePath_.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(JoinPath(configHome_, "autostart"), ec);
    if (ec) return false;

    const std::string content =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=PopSweep Zavere\n"
        "Comment=Closes pop-up browser windows whose titles match your rules\n"
        "Icon=popsweep-zavere\n"
        "Exec=" + QuoteDesktopExecArgument(executablePath_) + " /StartUp\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    if (!WriteFileAtomically(entryPath(), content)) return false;
    ::unlink(earlierEntryPath().c_str());
    return true;
}

bool XdgAutostart::remove() {
    ::unlink(earlierEntryPath().c_str());
    const std::string path = entryPath();
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    return !isRegistered();
}

std::string XdgAutostart::DefaultConfigHome() {
    return XdgBaseFolder("XDG_CONFIG_HOME", ".config");
}

}  // namespace popsweep
