// The program's spine: start-up in its fixed order, the main window's load
// sequence, the closing request, the Exit command and the shutdown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/file_io.h"
#include "app/hot_keys.h"
#include "app/instance_lock.h"
#include "app/localized_text.h"
#include "app/main_view.h"
#include "app/message_box.h"
#include "app/runtime.h"
#include "app/settings.h"
#include "app/shell.h"
#include "engine/clock.h"
#include "engine/closure_record.h"
#include "engine/event_pump.h"
#include "engine/scan_engine.h"
#include "engine/sound.h"
#include "engine/window_system.h"
#include "rules/rule_store.h"
#include "system/autostart.h"

namespace popsweep {

// The project's web site, opened when the default rules are missing.
inline constexpr const char* kWebSiteAddress = "https://popsweep.example.org/";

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
    FileOps& fileOps = FileOps::system();
};

class Program {
public:
    enum class StartResult { Running, Ended };

    Program(std::string programFolder, ProgramPorts ports);

    // Runs start-up up to the point where the main window is needed: the
    // command line, the run-time values, a leftover personal.tmp, the settings.
    // Ended means the process is to end now (the "Del" command line).
    StartResult Begin(const std::vector<std::string>& arguments);

    // The main window's load sequence, then the window is shown (or kept in
    // the tray). Ended means the process is to end now (a second instance).
    StartResult LoadMainWindow(MainView& view);

    // Closing request of the main window: false refuses the close (the window
    // goes to the tray instead).
    bool QueryUnload();
    // The main window is going away: the tray icon goes, then Shutdown.
    void Unload();
    // Exit in the File menu: asks, then ends the program.
    void ExitCommand();
    // Ends the program. Safe to enter again while it runs (the main window's
    // unload calls it from inside step one).
    void Shutdown();

    // Enable and Disable: Status, the saved settings, the scan timer.
    void Enable();
    void Disable();
    // The main window goes to / comes back from the notification area.
    void MinimiseToTray();
    void RestoreFromTray();

    // A tick of the scan timer.
    void ScanCycle() { engine_->ScanCycle(); }
    // Panic (File menu, hot key) and the Safe Mode switches.
    void Panic() { engine_->Panic(); }
    void ToggleSafeMode() { engine_->ToggleSafeModeByMenu(); }
    void SetSafeMode(bool on) { engine_->SetSafeModeFromCheckBox(on); }

    // Hot key `id` was pressed: 0 Enable, 1 Disable, 2 Search, any other Panic.
    void DispatchHotKey(int id);

    // The Language menu: the item at `index` (0 is English) was chosen.
    void ChooseLanguage(int index);

    // Rule commands of the main window. Each returns whether it went ahead.
    bool DeleteRule(int position);     // asks first
    bool ClearList();                  // asks first
    // Takes a snapshot; opens the Search and Add dialog, or warns that no
    // browser window is open.
    bool Search();
    // Opens popsweep.log in the user's text editor.
    void ViewLog();
    // Help, About: the about box with the counter as it stands now.
    void About();
    // A click on the logo, with the Window Title box's text.
    void LogoClicked(const std::string& windowTitleText);

    // Shows "Error when opening Browser!" when no browser could be started.
    void OpenInBrowser(const std::string& address);

    const std::string& programFolder() const { return folder_; }
    RuntimeValues& runtime() { return runtime_; }
    SettingsStore& settings() { return *settings_; }
    RuleStore& rules() { return *rules_; }
    ScanEngine& engine() { return *engine_; }

private:
    void PutLeftoverPersonalTempInPlace();
    std::string path(const char* name) const;

    // Steps of the load sequence that belong to later parts of the program;
    // each is filled in where that part is built.
    void ApplyPlatformOptions() {}
    void RegisterHotKeys();
    void ReleaseHotKeys();
    void SetScanInterval();
    void ApplyMainTexts();
    // False when no language pack was found: the fatal message has been shown.
    bool BuildLanguageMenu();
    void MarkCurrentLanguage();
    void TakeFirstSnapshot() { engine_->TakeWindowSnapshot(); }

    std::string folder_;
    ProgramPorts ports_;
    std::vector<std::string> arguments_;
    RuntimeValues runtime_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<TextLookup> texts_;
    std::unique_ptr<RuleStore> rules_;
    std::unique_ptr<ClosureRecord> closures_;
    std::unique_ptr<ScanEngine> engine_;
    MainView* view_ = nullptr;
    // Captions of the Language menu's items; item 0 is always "English".
    std::vector<std::string> languageItems_{"English"};
    bool closingWindows_ = false;
};

}  // namespace popsweep
