// The main window: the rule list and the commands; start-up and shutdown run
// through the core's Program, which this window serves as its view.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <vector>

#include "app/main_view.h"
#include "dialogs/rule_dialogs.h"

class QTimer;
class QAction;
class QSocketNotifier;

namespace Ui {
class frmmain;
}

namespace popsweep {

class MainCommands;
class WindowEvents;
class frmCookies;
class frmaddurl;
class frmbusca;
class frmnews;
class frmtitulos;

class frmmain : public QMainWindow, public MainView, public MainRuleSelection {
    Q_OBJECT

public:
    explicit frmmain(MainCommands& commands, QWidget* parent = nullptr);
    ~frmmain() override;

    Ui::frmmain& ui() { return *ui_; }
    // The Language menu's items, English first.
    QList<QAction*> languageActions() const { return languageActions_; }

    // The news window while it is open.
    frmnews* newsWindow() const;
    // A global hot key was pressed.
    void hotKeyPressed(int id);
    // Whether a notification area is there to hold the window's icon; the
    // desktop's answer unless a test says otherwise.
    void setTrayAvailability(std::function<bool()> available);
    // Follows the desktop's changes: each asks for a scan cycle (see
    // MainCommands::WindowsChanged). Without this the tick alone scans.
    void watchWindowEvents(WindowEvents& events);

    // MainView
    void setCaption(const std::string& caption) override;
    void setViewLogAvailable(bool available) override;
    void setListTabStops() override;
    void showEnabledState(bool enabled) override;
    void setScanInterval(int milliseconds) override;
    void startScanTimer() override;
    void stopScanTimer() override;
    void wakeScanAfter(std::int64_t milliseconds) override;
    void hideToTray() override;
    void restoreFromTray() override;
    void showAtStart() override;
    void applyCaptions(const std::vector<std::pair<std::string, std::string>>& captions) override;
    std::string caption(const std::string& objectName) const override;
    void setLanguageItems(const std::vector<std::string>& names) override;
    void checkLanguageItem(int index, bool checked) override;
    void openSearchAndAddDialog() override;
    void openCookieManager() override;
    // The cookie manager while it is open (for tests), else null.
    frmCookies* cookieManager() const { return cookieManager_; }
    void openOptionsDialog() override;
    void showIpSpamItem(bool available, bool checked) override;
    // The browser class viewer (its menu item stays unavailable).
    void openBrowserClassDialog();
    QDialog* optionsDialog() const { return options_; }
    void openAddTitleDialog(AddTitleOpening how) override;
    void openSearchRuleDialog() override;
    void openNewsWindow() override;
    void removeTrayIcon() override;
    void closeAllWindows() override;
    void exitProcess(int code) override;

    // RuleListObserver
    void ruleInserted(int position, const std::string& displayEntry) override;
    void ruleRemoved(int position) override;
    void rulesReset(const std::vector<std::string>& displayEntries) override;
    void ruleCountChanged(const std::string& caption) override;

    // ScanView
    bool isMinimised() const override;
    bool isShown() const override;
    void selectRule(int position) override;
    void showSafeModeChecked(bool checked) override;

    // MainRuleSelection
    int selectedRule() const override;
    void showRule(int position) override;
    void clearWindowTitleBox() override;

    // The rule dialogs while they are open.
    frmaddurl* addTitleDialog() const;
    frmtitulos* searchAndAddDialog() const;
    frmbusca* searchRuleDialog() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void wireCommands();
    void ruleSelected(int row);
    void windowTitleTextChanged(const QString& text);
    void deleteSelectedRule();
    void refreshTrayIcon();
    void showTrayOnlyItems(bool shown);
    void placeBottomRight();
    void markDefaultMenuItems();
    void showLogo(bool resting);

    // Runs a command of the user's now, or, while the scan cycle yields to the
    // event loop, once the cycle is over: a box or dialog the command opens
    // would otherwise run its own event loop inside the cycle and hold it (and
    // every later tick) until it closed.
    void runCommand(std::function<void()> command);
    // runCommand, for the dialogs' commands.
    std::function<void(std::function<void()>)> commandRunner();
    void runDeferredCommands();
    // What follows every cycle: the commands it deferred, and the changes the
    // cycle's own calls on the connection read off the descriptor.
    void afterCycle();
    // Drains the desktop's pending changes and passes them on.
    void takeWindowEvents();

    MainCommands& commands_;
    std::unique_ptr<Ui::frmmain> ui_;
    QSystemTrayIcon* tray_ = nullptr;
    // Runs the scan cycle while scanning is enabled.
    QTimer* TimerBusca_ = nullptr;
    // Puts the icon of the current state back in the tray every 10 s.
    QTimer* tmrrefresh_ = nullptr;
    // Calls the scheduler back for the cycle a change asked for.
    QTimer* scanWake_ = nullptr;
    WindowEvents* windowEvents_ = nullptr;
    QSocketNotifier* windowEventsNotifier_ = nullptr;
    QList<QAction*> languageActions_;
    std::string windowTitle_;
    bool scanIntervalUsable_ = true;
    // Whether closing is on, as the tray icon shows it.
    bool enabled_ = false;
    bool inTray_ = false;
    // Set while the scan cycle selects a rule, so its selection leaves the
    // user's clipboard alone.
    bool selectingForScan_ = false;
    bool logoResting_ = false;
    std::vector<std::function<void()>> deferred_;
    frmCookies* cookieManager_ = nullptr;
    // The open Options dialog, if any: a second opening brings it to the front.
    QPointer<QDialog> options_;
    QPointer<frmaddurl> addTitle_;
    QPointer<frmtitulos> searchAdd_;
    QPointer<frmbusca> searchRule_;
    QPointer<frmnews> news_;
    std::function<bool()> trayAvailable_ = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
};

}  // namespace popsweep
