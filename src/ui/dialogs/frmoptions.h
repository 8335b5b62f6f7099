// The Options dialog: four page toggles, the page shown below them, and Save
// or Close Without Saving. Modeless, so the scan goes on while it is open; the
// logic is OptionsDialog's, the pages are OptionsPageWidget's.
#pragma once

#include <QDialog>
#include <array>
#include <memory>

#include "dialogs/options_dialog.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace popsweep {

class OptionsPageWidget;

class frmoptions : public QDialog, public OptionsView {
    Q_OBJECT

public:
    // Runs the opening at once; `icon` is the main window's.
    frmoptions(OptionsDialogContext context, const QIcon& icon, QWidget* parent = nullptr);
    ~frmoptions() override;

    OptionsDialog& logic() { return *logic_; }
    OptionsPageWidget* page(OptionsPage page) const;
    QPushButton* pageToggle(OptionsPage page) const;

    // OptionsView
    void applyCaptions(const std::vector<std::pair<std::string, std::string>>& captions) override;
    std::string caption(const std::string& objectName) const override;
    void setChecked(std::string_view control, bool checked) override;
    void setText(std::string_view control, const std::string& text) override;
    void setEnabled(std::string_view control, bool enabled) override;
    void showPage(OptionsPage page) override;
    void setPageAvailable(OptionsPage page, bool available) override;
    void setTimeWarning(const std::string& text) override;
    void setSaveError(const std::string& text) override;
    void selectTimeBox() override;
    void closeDialog() override;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::array<OptionsPageWidget*, 4> pages_{};
    std::array<QPushButton*, 4> toggles_{};
    QStackedWidget* frames_ = nullptr;
    QLabel* lblSaveError_ = nullptr;
    std::unique_ptr<OptionsDialog> logic_;
};

}  // namespace popsweep
