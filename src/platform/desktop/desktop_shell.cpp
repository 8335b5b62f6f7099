#include "platform/desktop/desktop_shell.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/desktop/default_browser.h"

extern char** environ;

namespace popsweep {

namespace {

// Starts the command detached: in a session of its own, with the signal
// dispositions and mask a freshly started program expects, and never waited
// for here. False when it could not be started (no such program, not
// executable).
bool StartDetached(const std::optional<std::vector<std::string>>& command) {
    if (!command || command->empty()) return false;
    std::vector<char*> argv;
    argv.reserve(command->size() + 1);
    for (const auto& argument : *command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return false;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv.front(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return false;
    // Reaped whenever it ends, so that it never lingers as a zombie.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

}  // namespace

bool DesktopShell::openInBrowser(const std::string& address) {
    return StartDetached(DefaultBrowserCommand(address, XdgEnvironment::FromProcess()));
}

bool DesktopShell::openTextFile(const std::string& path) {
    return StartDetached(DefaultTextEditorCommand(path, XdgEnvironment::FromProcess()));
}

bool DesktopShell::startProgram(const std::vector<std::string>& arguments) {
    return StartDetached(arguments);
}

}  // namespace popsweep
