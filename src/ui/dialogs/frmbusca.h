// The Search Rule dialog: rules found by a piece of their text, and the
// duplicate check with its progress. The logic is SearchRuleDialog's.
#pragma once

#include <QDialog>
#include <memory>

#include "dialogs/search_rule_dialog.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/qt_event_pump.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace popsweep {

class frmbusca : public QDialog, public SearchRuleView {
    Q_OBJECT

public:
    // `logo`: the picture the main window's logo shows now.
    frmbusca(RuleDialogPorts ports, MainRuleSelection& mainList, CommandRunner runner,
             const QPixmap& logo, QWidget* parent = nullptr);
    ~frmbusca() override;

    SearchRuleDialog& logic() { return *logic_; }

    QGroupBox* frametitle;
    QLineEdit* txtbusca;
    QPushButton* cmdSearch;
    QPushButton* cmdCancel;
    QGroupBox* frasearch;
    QListWidget* lstfinded;
    QPushButton* cmdGo;
    QPushButton* cmdDuplicated;
    QLabel* lblstat;
    QLabel* imglogozavere;

    // SearchRuleView
    void setCaption(const std::string& objectName, const std::string& text) override;
    void setSearchEnabled(bool enabled) override;
    void setGoEnabled(bool enabled) override;
    void setDuplicatedEnabled(bool enabled) override;
    void clearFound() override;
    void appendFound(const std::string& entry, int times) override;
    void showProgress(const std::string& text) override;
    void showBusy(bool busy) override;
    void unload() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void run(std::function<void()> command) { RunFor(run_, this, std::move(command)); }
    void checkDuplicates();

    CommandRunner run_;
    QtEventPump pump_;
    std::unique_ptr<SearchRuleDialog> logic_;
    bool unloading_ = false;
    // From the duplicate check's question to its end.
    bool checkRunning_ = false;
};

}  // namespace popsweep
