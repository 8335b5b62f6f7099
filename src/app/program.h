// The program's spine: start-up in its fixed order, the main window's load
// sequence and the shutdown. It owns the core and the main window's commands.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/main_commands.h"
#include "app/main_view.h"
#include "app/scan_core.h"
#include "app/system_integration.h"
#include "base/file_io.h"
#include "base/runtime.h"
#include "ports/autostart.h"
#include "ports/clock.h"
#include "ports/event_pump.h"
#include "ports/hot_keys.h"
#include "ports/instance_lock.h"
#include "ports/message_box.h"
#include "ports/platform_traits.h"
#include "ports/shell.h"
#include "ports/sound.h"
#include "ports/url_cache.h"
#include "ports/window_system.h"

namespace popsweep {

struct ProgramPorts {
    MessageBoxes& messages;
    Autostart& autostart;
    InstanceLock& instanceLock;
    Shell& shell;
    HotKeys& hotKeys;
    WindowSystem& windows;
    EventPump& pump;
    Sound& sound;
    Clock& clock;
    PlatformTraits& platform;
    FileOps& fileOps = FileOps::system();
    // The browsers' cookies and cache for the cookie manager; none: an empty store.
    UrlCache* urlCache = nullptr;
};

class Program {
public:
    enum class StartResult { Running, Ended };

    Program(std::string programFolder, ProgramPorts ports);

    // Runs start-up up to the point where the main window is needed: the
    // command line, the run-time values, the settings.
    // Ended means the process is to end now (the "Del" command line).
    StartResult Begin(const std::vector<std::string>& arguments);

    // The main window's load sequence, then the window is shown (or kept in
    // the tray). Ended means the process is to end now (a second instance).
    StartResult LoadMainWindow(MainView& view);

    // Ends the program. Safe to enter again while it runs (the main window's
    // unload calls it from inside step one).
    void Shutdown();

    // What the main window's controls, the tray icon and the hot keys call.
    // Exists from Begin on.
    MainCommands& commands() { return *commands_; }

    const std::string& programFolder() const { return folder_; }
    RuntimeValues& runtime() { return runtime_; }
    // The settings, texts, rules and engine, from Begin on (the engine from
    // LoadMainWindow on).
    ScanCore& core() { return *core_; }
    // Start with the session, drop shadow, Block IP Spam; from Begin on.
    SystemIntegration& system() { return *system_; }

private:
    void PutLeftoverPersonalTempInPlace();
    std::string path(const char* name) const;

    void RegisterHotKeys();
    void ReleaseHotKeys();
    // What only the NT family has: the Block IP Spam command, re-asserted at
    // every start when it was left on, and the drop shadow.
    void ApplyPlatformOptions(MainView& view);

    std::string folder_;
    ProgramPorts ports_;
    std::vector<std::string> arguments_;
    RuntimeValues runtime_;
    std::unique_ptr<ScanCore> core_;
    std::unique_ptr<SystemIntegration> system_;
    std::unique_ptr<MainCommands> commands_;
    MainView* view_ = nullptr;
    bool closingWindows_ = false;
};

}  // namespace popsweep
