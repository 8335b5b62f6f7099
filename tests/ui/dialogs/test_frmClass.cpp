// The browser class viewer driven with the mouse.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "platform/sim/sim_desktop.h"
#include "support/program_fixture.h"
#include "ui/dialogs/frmClass.h"
#include "ui/mainwindow/frmmain.h"
#include "ui_frmmain.h"

namespace popsweep {
namespace {

// Three windows are open. The one with an empty title is not listed, so the list and its count
// show two. The class table starts with "ieframe".
TEST(FrmClass, ListClickAddAndPages) {
    sim::SimDesktop desktop;
    desktop.open({0, "Editor", "Gedit"});
    desktop.open({0, "Odd Browser", "OddBrowser"});
    desktop.open({0, "", "Untitled"});
    RuntimeValues runtime;
    runtime.BrowserClassTable = {"ieframe"};
    // Created without a parent; the QPointer turns null once the dialog is deleted after Exit.
    auto* dialog = new frmClass(desktop, runtime, QPixmap());
    QPointer<frmClass> alive(dialog);
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), "Class Options");

    auto* list = dialog->findChild<QListWidget*>("lstClass");
    auto* add = dialog->findChild<QPushButton*>("cmdAdd");
    auto* del = dialog->findChild<QPushButton*>("cmdDel");
    auto* current = dialog->findChild<QLabel*>("lblClassName");
    ASSERT_TRUE(list && add && del && current);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(dialog->findChild<QLabel*>("lblClasses")->text(), "2");
    EXPECT_EQ(current->text(), "none");
    EXPECT_FALSE(add->isEnabled());
    EXPECT_FALSE(del->isEnabled());

    // Selecting Odd Browser shows its class and enables Add.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(current->text(), "OddBrowser");
    ASSERT_TRUE(add->isEnabled());
    // Add appends the class in lower case to the runtime table and switches to the browsers page,
    // where only the new class is listed.
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(runtime.BrowserClassTable, (std::vector<std::string>{"ieframe", "oddbrowser"}));
    auto* browsers = dialog->findChild<QListWidget*>("lstBrowsers");
    ASSERT_EQ(browsers->count(), 1);
    EXPECT_EQ(browsers->item(0)->text(), "oddbrowser");
    EXPECT_TRUE(dialog->findChild<QFrame*>("fraBrowsers")->isVisible());
    EXPECT_FALSE(dialog->findChild<QFrame*>("fraClass")->isVisible());
    EXPECT_TRUE(dialog->findChild<QPushButton*>("opWC")->isChecked()) << "the toggles stay";

    QTest::mouseClick(dialog->findChild<QPushButton*>("opWC"), Qt::LeftButton);
    EXPECT_TRUE(dialog->findChild<QFrame*>("fraClass")->isVisible());
    EXPECT_FALSE(del->isEnabled());
    // Refresh drops the selection, so the class reads "none" and Add greys again.
    QTest::mouseClick(dialog->findChild<QPushButton*>("cmdRefresh"), Qt::LeftButton);
    EXPECT_EQ(current->text(), "none");
    EXPECT_FALSE(add->isEnabled());

    QTest::mouseClick(dialog->findChild<QPushButton*>("cmdExit"), Qt::LeftButton);
    // Runs the deferred delete that the dialog queued on Exit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
}

// Modal to the program, yet the scan goes on while it is open, and a class
// added in it is watched at once.
class FrmClassOnTheProgram : public test::ProgramFixture {};

TEST_F(FrmClassOnTheProgram, TheScanGoesOnWhileItIsOpen) {
    dir.write("popsweep.ini", "[Options]\r\nTime=20\r\n");
    dir.write("popsweep.lst", "*casino\r\n");
    program_ = std::make_unique<Program>(dir.path(), ports());
    program_->Begin({});
    frmmain window(program_->commands());
    window.setTrayAvailability([] { return true; });
    program_->LoadMainWindow(window);
    EXPECT_FALSE(window.ui().mnuNewBrow->isEnabled());

    sim.desktop.open({0, "Odd Browser", "OddBrowser"});
    // The dialog opens modally, yet this call returns, so the test drives the dialog's logic
    // directly.
    window.openBrowserClassDialog();
    auto* dialog = qobject_cast<frmClass*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    QPointer<frmClass> alive(dialog);
    // The last listed title is taken to be Odd Browser, opened just above; Add makes its class a
    // browser class.
    dialog->logic().TitleClicked(dialog->logic().listing().titles.size() - 1);
    dialog->logic().Add();

    // A casino pop-up of the newly added class; the scan has five seconds to close it while the
    // dialog stays up.
    const WindowHandle popup = sim.desktop.open({0, "Online casino", "OddBrowser"});
    QElapsedTimer clock;
    clock.start();
    while (sim.desktop.exists(popup) && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(sim.desktop.exists(popup));
    EXPECT_TRUE(alive && alive->isVisible());
    // Deleted here, while the window it was shown over still exists.
    delete alive.data();
}

}  // namespace
}  // namespace popsweep
