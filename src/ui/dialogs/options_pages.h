// The Options dialog's four pages, one widget each. A page lays out its
// controls under the design's names and binds them to the settings table
// through OptionBindings(): it shows what the logic loads into them, and every
// edit of a bound control is reported (stored) at once. The dialog around the
// pages only routes.
#pragma once

#include <QFrame>
#include <QString>
#include <string_view>

#include "dialogs/options_dialog.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace popsweep {

class OptionsPageWidget : public QFrame {
    Q_OBJECT

public:
    OptionsPage page() const { return page_; }

    // Loading: values set here are not reported back as edits.
    bool setChecked(std::string_view control, bool checked);
    bool setText(std::string_view control, const QString& text);
    bool setEnabled(std::string_view control, bool enabled);

    // The page for one of the four; null for none.
    static OptionsPageWidget* Create(OptionsPage page, QWidget* parent);

signals:
    // Storing: the user's edits of the page's controls.
    void checkClicked(const QString& control, bool checked);
    void textEdited(const QString& control, const QString& text);
    void closeModeClicked(bool andMode);
    void buttonClicked(const QString& control);

protected:
    OptionsPageWidget(OptionsPage page, const char* objectName, QWidget* parent);

    QCheckBox* addCheck(const char* name, const QString& caption);
    QLabel* addLabel(const char* name, const QString& caption, bool explanation = false);
    QLineEdit* addNumberBox(const char* name);
    QPushButton* addButton(const char* name, const QString& caption);
    // Connects every bound control of this page to the edit signals.
    void bindControls();

    QVBoxLayout* layout_;

private:
    OptionsPage page_;
};

}  // namespace popsweep
