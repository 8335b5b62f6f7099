// What start-up, shutdown and the window commands ask of the main window.
// frmmain implements it; tests use a recording fake.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/scan_view.h"
#include "rules/rule_list_observer.h"

namespace popsweep {

// How the Add New Title dialog is opened: the Add button (modeless), the Add
// Title menu item and a double click in the rule list (modal), or Modify
// (modeless, filled with the selected rule).
enum class AddTitleOpening { Button, Menu, ListDoubleClick, Modify };

// The main window shows the rule list, so it follows the rule store too, and
// it shows what the scanning engine does.
class MainView : public RuleListObserver, public ScanView {
public:

    // Window caption; the title label under the logo shows the same text.
    virtual void setCaption(const std::string& caption) = 0;
    virtual void setViewLogAvailable(bool available) = 0;
    // Puts the rule's marker in a column of its own.
    virtual void setListTabStops() = 0;
    // Enable and Disable change which of the two commands is available.
    virtual void showEnabledState(bool enabled) = 0;
    // The scan timer: its interval in milliseconds (no ticks when not
    // positive), started by Enable and stopped by Disable.
    virtual void setScanInterval(int milliseconds) = 0;
    virtual void startScanTimer() = 0;
    virtual void stopScanTimer() = 0;
    // Calls MainCommands::ScanWakeUp from the event loop after `milliseconds`
    // (0: as soon as it is idle), replacing a wake-up still waiting.
    virtual void wakeScanAfter(std::int64_t milliseconds) = 0;

    // Hides the window to the notification area / brings it back.
    virtual void hideToTray() = 0;
    virtual void restoreFromTray() = 0;
    // Shows the window at the end of start-up unless it was hidden to the tray.
    virtual void showAtStart() = 0;

    // Captions by the object name of the control, menu or item they belong to.
    virtual void applyCaptions(const std::vector<std::pair<std::string, std::string>>& captions) = 0;
    virtual std::string caption(const std::string& objectName) const = 0;
    // The Language menu: "English" and then these, each after the one before.
    virtual void setLanguageItems(const std::vector<std::string>& names) = 0;
    virtual void checkLanguageItem(int index, bool checked) = 0;

    // Entry points of the dialogs the commands open.
    virtual void openSearchAndAddDialog() = 0;
    virtual void openCookieManager() = 0;
    // Modeless: the scan goes on while it is open.
    virtual void openOptionsDialog() = 0;
    // The Block IP Spam menu item (there only on the NT family) and its check mark.
    virtual void showIpSpamItem(bool available, bool checked) = 0;
    virtual void openAddTitleDialog(AddTitleOpening how) = 0;
    virtual void openSearchRuleDialog() = 0;
    // The news window, modal; it downloads once it is shown.
    virtual void openNewsWindow() = 0;

    virtual void removeTrayIcon() = 0;
    // Asks every open window of the program to close (each runs its own close handling).
    virtual void closeAllWindows() = 0;
    // Ends the process at once, without returning to the event loop.
    virtual void exitProcess(int code) = 0;
};

}  // namespace popsweep
