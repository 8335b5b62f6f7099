// The browser class viewer driven with the mouse.
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "platform/sim/sim_desktop.h"
#include "ui/dialogs/frmClass.h"

namespace popsweep {
namespace {

TEST(FrmClass, ListClickAddAndPages) {
    sim::SimDesktop desktop;
    desktop.open({0, "Editor", "Gedit"});
    desktop.open({0, "Odd Browser", "OddBrowser"});
    desktop.open({0, "", "Untitled"});
    RuntimeValues runtime;
    runtime.BrowserClassTable = {"ieframe"};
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

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(current->text(), "OddBrowser");
    ASSERT_TRUE(add->isEnabled());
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
    QTest::mouseClick(dialog->findChild<QPushButton*>("cmdRefresh"), Qt::LeftButton);
    EXPECT_EQ(current->text(), "none");
    EXPECT_FALSE(add->isEnabled());

    QTest::mouseClick(dialog->findChild<QPushButton*>("cmdExit"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
}

}  // namespace
}  // namespace popsweep
