// The Search & Add a Window dialog: the open browser windows' titles, one of
// which becomes a rule or has its window closed. The logic is SearchAddDialog's.
#pragma once

#include <QDialog>
#include <memory>

#include "dialogs/search_add_dialog.h"
#include "ui/dialogs/dialog_support.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace popsweep {

class frmtitulos : public QDialog, public SearchAddView {
    Q_OBJECT

public:
    frmtitulos(RuleDialogPorts ports, CommandRunner runner, QWidget* parent = nullptr);
    ~frmtitulos() override;

    SearchAddDialog& logic() { return *logic_; }

    QListWidget* lstsearch;
    QLineEdit* txtedit;
    PositionToggles toggles;
    QCheckBox* ChkClose;
    QPushButton* cmdAdd;
    QPushButton* cmdClose;
    QPushButton* cmdRefresh;
    QPushButton* cmdCancel;
    QLabel* lblSelect;
    QLabel* lblmodify;
    QLabel* lblPosition;

    // SearchAddView
    void setCaption(const std::string& objectName, const std::string& text) override;
    void showTitles(const std::vector<std::string>& titles) override;
    void removeTitle(int index) override;
    void showText(const std::string& text) override;
    void showPosition(TextPosition position) override;
    void showCloseChecked(bool checked) override;
    void setAddEnabled(bool enabled) override;
    void setCloseEnabled(bool enabled) override;
    void unload() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void run(std::function<void()> command) { RunFor(run_, this, std::move(command)); }

    CommandRunner run_;
    std::unique_ptr<SearchAddDialog> logic_;
    // Set while the logic changes the list, whose own signals are then no click.
    bool filling_ = false;
    bool unloading_ = false;
};

}  // namespace popsweep
