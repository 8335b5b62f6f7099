// The main window: the rule list and the commands; start-up and shutdown run
// through the core's Program, which this window serves as its view.
#pragma once

#include <QMainWindow>
#include <memory>

#include "app/main_view.h"

class QSystemTrayIcon;
class QTimer;

namespace Ui {
class frmmain;
}

namespace popsweep {

class Program;

class frmmain : public QMainWindow, public MainView {
    Q_OBJECT

public:
    explicit frmmain(Program& program, QWidget* parent = nullptr);
    ~frmmain() override;

    Ui::frmmain& ui() { return *ui_; }

    // MainView
    void setCaption(const std::string& caption) override;
    void setViewLogAvailable(bool available) override;
    void setListTabStops() override;
    void showEnabledState(bool enabled) override;
    void setScanInterval(int milliseconds) override;
    void startScanTimer() override;
    void stopScanTimer() override;
    void hideToTray() override;
    void restoreFromTray() override;
    void showAtStart() override;
    void removeTrayIcon() override;
    void closeAllWindows() override;
    void exitProcess(int code) override;

    // RuleListObserver
    void ruleInserted(int position, const std::string& displayEntry) override;
    void ruleRemoved(int position) override;
    void rulesReset() override;
    void ruleCountChanged(const std::string& caption) override;

    // ScanView
    bool isMinimised() const override;
    bool isShown() const override;
    void selectRule(int position) override;
    void showSafeModeChecked(bool checked) override;

    QTimer& scanTimer() { return *TimerBusca_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Program& program_;
    std::unique_ptr<Ui::frmmain> ui_;
    void showTrayOnlyItems(bool shown);

    QSystemTrayIcon* tray_ = nullptr;
    // Runs the scan cycle while scanning is enabled.
    QTimer* TimerBusca_ = nullptr;
    bool scanIntervalUsable_ = true;
    bool inTray_ = false;
    // Whether popsweep.log was there at start; the View Log command is offered only then.
    bool viewLogAvailable_ = true;
};

// The program's icon, drawn for the enabled or the disabled state.
QIcon ProgramIcon(bool enabled);

}  // namespace popsweep
