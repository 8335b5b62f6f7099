// The main window's commands: what its buttons, menus, tray icon and hot keys
// do, and the texts and Language menu it shows. The form turns clicks into
// these calls and shows what they tell its view; it holds no rule of its own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_view.h"
#include "app/scan_core.h"
#include "app/scan_scheduler.h"
#include "app/system_integration.h"
#include "base/runtime.h"
#include "cookies/cookie_manager.h"
#include "dialogs/class_viewer.h"
#include "dialogs/options_dialog.h"
#include "dialogs/rule_dialogs.h"
#include "net/news_download.h"
#include "net/updater.h"
#include "ports/clock.h"
#include "ports/message_box.h"
#include "ports/shell.h"
#include "ports/sockets.h"
#include "ports/url_cache.h"

namespace popsweep {

// The project's web site, opened when the default rules are missing.
inline constexpr const char* kWebSiteAddress = "https://popsweep.example.org/";

struct MainCommandsContext {
    std::string programFolder;
    ScanCore& core;
    RuntimeValues& runtime;
    MessageBoxes& messages;
    Shell& shell;
    // Times the cycles that changes of the desktop start.
    Clock& clock;
    // Ends the program (the shutdown sequence); does not return in the program.
    std::function<void()> shutdown;
    // The ties to the desktop session, and the windows the class viewer lists.
    SystemIntegration* system = nullptr;
    WindowSystem* windows = nullptr;
    // What the cookie manager lists and deletes from, and turns the event loop
    // with; none: an empty store, no turns.
    UrlCache* urlCache = nullptr;
    EventPump* pump = nullptr;
    FileOps* fileOps = nullptr;
};

// What the Help menu's network commands need beyond the main window's ports.
struct NetPorts {
    Sockets& sockets;
    EventPump& pump;
    // Times the downloads' waits.
    Clock& clock;
    // The running executable's file name, for the updater's command line.
    std::string executableName;
    // Limits of each news download and of the updater's download.
    ExchangeLimits limits{};
};

class MainCommands {
public:
    explicit MainCommands(MainCommandsContext context);

    // The window the commands show their results in; until then they only
    // change the core's state.
    void attach(MainView& view) { view_ = &view; }

    // Pieces of the load sequence.
    void ApplyScanInterval();
    void ApplyMainTexts();
    // False when no language pack was found: the fatal message has been shown.
    bool BuildLanguageMenu();
    void MarkCurrentLanguage();

    // Enable and Disable: Status, the saved settings, the scan timer.
    void Enable();
    void Disable();
    // The main window goes to / comes back from the notification area.
    void MinimiseToTray();
    void RestoreFromTray();

    // A tick of the scan timer.
    void ScanCycle() { scheduler_->tick(); }
    // The desktop's windows changed: a cycle follows soon (see ScanScheduler)
    // while closing is on.
    void WindowsChanged() { scheduler_->windowsChanged(); }
    // The wake-up the view was asked for (MainView::wakeScanAfter) came.
    void ScanWakeUp() { scheduler_->wake(); }
    // Whether a change of the desktop waits for its cycle.
    bool ScanRequested() const { return scheduler_->requested(); }
    // Whether a scan cycle is under way (it yields to the event loop).
    bool ScanRunning() { return core().engineStarted() && core().engine().cycleRunning(); }
    // Panic (File menu, hot key) and the Safe Mode switches.
    void Panic() { core().engine().Panic(); }
    void ToggleSafeMode() { core().engine().ToggleSafeModeByMenu(); }
    void SetSafeMode(bool on) { core().engine().SetSafeModeFromCheckBox(on); }

    // Hot key `id` was pressed: 0 Enable, 1 Disable, 2 Search, any other Panic.
    void DispatchHotKey(int id);

    // The Language menu: the item at `index` (0 is English) was chosen.
    void ChooseLanguage(int index);

    // Rule commands. Each returns whether it went ahead.
    bool DeleteRule(int position);  // asks first
    bool ClearList();               // asks first
    // Takes a snapshot; opens the Search and Add dialog, or warns that no
    // browser window is open.
    bool Search();
    // Add, Add Title, a double click in the rule list, Modify: the Add New
    // Title dialog. The right mouse button on the rule list and Search
    // Duplicated: the Search Rule dialog.
    void AddTitle(AddTitleOpening how) {
        if (view_) view_->openAddTitleDialog(how);
    }
    void SearchRule() {
        if (view_) view_->openSearchRuleDialog();
    }
    // What the rule dialogs work on.
    RuleDialogPorts dialogPorts();
    // File, Cookie Manager: opens the cookie and cache manager.
    void CookieManagerCommand();
    // The logic of one opening of the cookie manager.
    std::unique_ptr<CookieManager> MakeCookieManager();
    // Opens popsweep.log in the user's text editor.
    void ViewLog();
    // Help, About: the about box with the counter as it stands now.
    void About();
    // A click on the logo, with the Window Title box's text.
    void LogoClicked(const std::string& windowTitleText);

    // File, Options: the Options dialog; what it works on.
    void Options();
    OptionsDialogContext OptionsContext();
    // The browser class viewer works on the desktop's windows and the class table.
    WindowSystem& Windows() { return *ctx_.windows; }
    RuntimeValues& Runtime() { return ctx_.runtime; }
    // File, Block IP Spam (NT family only): switches the block.
    void BlockIpSpam();
    // The network commands work once these are given (the news window, the
    // updater's download).
    void attachNet(NetPorts ports) { net_.emplace(std::move(ports)); }
    // Help, Read News: the news window.
    void ReadNews() {
        if (view_) view_->openNewsWindow();
    }
    // A download for one opening of the news window, from the [News] settings
    // as the file holds them now; nothing before attachNet.
    std::unique_ptr<NewsDownload> MakeNewsDownload();
    // Help: the web site and the e-mail link, in the browser.
    void VisitWebSite() { OpenInBrowser(kWebSiteAddress); }
    void SendMail();
    // Help, Updates: "Check for Updates" and the start of the updater.
    void CheckForUpdates();
    bool LlamarActualizador();

    // Shows "Error when opening Browser!" when no browser could be started.
    void OpenInBrowser(const std::string& address);

    // Closing request of the main window: false refuses the close (the window
    // goes to the tray instead).
    bool QueryUnload();
    // The main window is going away: the tray icon goes, then the program ends.
    void Unload();
    // Exit in the File menu: asks, then ends the program.
    void ExitCommand();

private:
    ScanCore& core() { return ctx_.core; }
    Settings& values() { return ctx_.core.settings().values(); }
    std::string path(const char* name) const;
    Updater MakeUpdater();

    MainCommandsContext ctx_;
    MainView* view_ = nullptr;
    std::unique_ptr<ScanScheduler> scheduler_;
    std::optional<NetPorts> net_;
    // Captions of the Language menu's items; item 0 is always "English".
    std::vector<std::string> languageItems_{"English"};
    std::unique_ptr<UrlCache> emptyCache_;
    std::unique_ptr<EventPump> noTurns_;
};

}  // namespace popsweep
