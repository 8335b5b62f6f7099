// The Add New Title dialog: a rule typed by hand, or the selected rule
// modified. The logic is AddTitleDialog's; this form shows it.
#pragma once

#include <QDialog>
#include <memory>

#include "dialogs/add_title_dialog.h"
#include "ui/dialogs/dialog_support.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace popsweep {

class frmaddurl : public QDialog, public AddTitleView {
    Q_OBJECT

public:
    // `logo`: the main window's icon, shown in imglogo.
    frmaddurl(RuleDialogPorts ports, MainRuleSelection& mainList, CommandRunner runner,
              const QPixmap& logo, QWidget* parent = nullptr);
    ~frmaddurl() override;

    AddTitleDialog& logic() { return *logic_; }

    QLineEdit* Texto;
    PositionToggles toggles;
    QPushButton* cmdAdd;
    QPushButton* cmdCancel;
    QGroupBox* frametitle;
    QLabel* lblPosition;
    QLabel* Etiqueta;
    QLabel* imglogo;

    // AddTitleView
    void setCaption(const std::string& objectName, const std::string& text) override;
    void showText(const std::string& text) override;
    void showPosition(TextPosition position) override;
    void setAddEnabled(bool enabled) override;
    void unload() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    CommandRunner run_;
    std::unique_ptr<AddTitleDialog> logic_;
    bool unloading_ = false;
};

}  // namespace popsweep
