// The browser class viewer: the desktop's titled windows with their classes on
// one page, the classes added to the browser class table on the other. Its
// logic is ClassViewer's.
#pragma once

#include <QDialog>
#include <memory>

#include "dialogs/class_viewer.h"

class QFrame;
class QLabel;
class QListWidget;
class QPushButton;

namespace popsweep {

class frmClass : public QDialog, public ClassViewerView {
    Q_OBJECT

public:
    // Lists the windows at once; `logo` is the main window's picture.
    frmClass(WindowSystem& windows, RuntimeValues& runtime, const QPixmap& logo,
             QWidget* parent = nullptr);
    ~frmClass() override;

    ClassViewer& logic() { return *logic_; }

    // ClassViewerView
    void showTitles(const std::vector<std::string>& titles, const std::string& count) override;
    void showCurrentClass(const std::string& className) override;
    void showAddedClasses(const std::vector<std::string>& classes) override;
    void setAddEnabled(bool enabled) override;
    void setDeleteEnabled(bool enabled) override;
    void showPage(ClassViewerPage page) override;

private:
    QFrame* fraClass_ = nullptr;
    QFrame* fraBrowsers_ = nullptr;
    QListWidget* lstClass_ = nullptr;
    QListWidget* lstBrowsers_ = nullptr;
    QLabel* lblClasses_ = nullptr;
    QLabel* lblClassName_ = nullptr;
    QPushButton* cmdAdd_ = nullptr;
    QPushButton* cmdDel_ = nullptr;
    std::unique_ptr<ClassViewer> logic_;
};

}  // namespace popsweep
