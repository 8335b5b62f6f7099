/*
 * Drives the Search & Add dialog, opened by the main window's Search button. The dialog lists
 * browser window titles with the browser name cut off and lets the user add a title as a rule or
 * ask that window to close. F5 with no modifier refreshes the list, and the Close on Add box is
 * saved as soon as it is clicked. One test checks that the scan keeps closing pop-ups while this
 * application-modal dialog is up. A standalone test checks that QtMessageBoxes puts a box over the
 * active topmost dialog.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "base/profile_file.h"
#include "ui/dialogs/dialog_fixture.h"
#include "ui/dialogs/frmtitulos.h"
#include "ui/qt_message_boxes.h"

#include <QMessageBox>
#include <QTimer>

namespace popsweep {
namespace {

using test::RunEventsUntil;

class FrmtitulosTest : public test::DialogFixture {
protected:
    void SetUp() override { dir.write("popsweep.lst", "*casino\r\n"); }
    frmtitulos* dialog() { return window->searchAndAddDialog(); }
    frmtitulos* search() {
        QTest::mouseClick(window->ui().cmdSearch, Qt::LeftButton);
        return dialog();
    }
    // A 640 by 480 window whose class defaults to IEFrame.
    WindowHandle browser(const std::string& title, const std::string& className = "IEFrame") {
        return sim.desktop.open({0, title, className, {0, 0, 640, 480}});
    }
    // Reads Options/Close from the ini, giving "<absent>" when it was never saved.
    std::string savedClose() const {
        return ProfileFile::Read(dir.file("popsweep.ini"), "Options", "Close", "<absent>");
    }
};

TEST_F(FrmtitulosTest, SearchListsThePagesAndAddKeepsTheDialogOpen) {
    start();
    // Three browser titles lose their " - Microsoft Internet Explorer", " - Chromium" and " —
    // Mozilla Firefox" endings, and the Gedit window is not listed.
    const WindowHandle news = browser("News - Microsoft Internet Explorer");
    browser("Hot deals for you - Chromium", "Chromium");
    const WindowHandle bank = browser("My bank \u2014 Mozilla Firefox", "firefox");
    sim.desktop.open({0, "Notes", "Gedit", {0, 0, 300, 200}});
    frmtitulos* d = search();
    ASSERT_NE(d, nullptr);
    // Application-modal, unlike the non-modal search rule dialog.
    EXPECT_EQ(d->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(d->windowTitle(), "Search & Add a Window");
    EXPECT_EQ(d->cmdClose->toolTip(), "Closes the selected Window");
    EXPECT_EQ(Entries(d->lstsearch), (QStringList{"News", "Hot deals for you", "My bank"}));
    EXPECT_FALSE(d->cmdAdd->isEnabled());
    EXPECT_FALSE(d->cmdClose->isEnabled());
    EXPECT_TRUE(d->toggles.chkMiddle->isChecked());

    // Row 1 puts its title in the edit box and enables Add and Close.
    ClickRow(d->lstsearch, 1);
    EXPECT_EQ(d->txtedit->text(), "Hot deals for you");
    EXPECT_TRUE(d->cmdAdd->isEnabled() && d->cmdClose->isEnabled());
    // The edited text, not the listed title, becomes the rule, stored as text, tab and marker.
    d->txtedit->selectAll();
    QTest::keyClicks(d->txtedit, "Hot deals");
    QTest::keyClick(d->txtedit, Qt::Key_Return);
    EXPECT_EQ(rules().front(), "Hot deals\t*");
    // The added row leaves the list, and the dialog stays open because Close on Add is off.
    EXPECT_EQ(Entries(d->lstsearch), (QStringList{"News", "My bank"}));
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->txtedit->text(), "Hot deals");

    // Close asks the window of the title clicked, not its old neighbour's.
    ClickRow(d->lstsearch, 1);
    QTest::mouseClick(d->cmdClose, Qt::LeftButton);
    // After the removal, row 1 is My bank, so only that handle was asked to close.
    EXPECT_EQ(sim.desktop.closeRequests(), std::vector<WindowHandle>{bank});
    EXPECT_FALSE(d->cmdClose->isEnabled());
    // The list is rebuilt from the desktop: My bank is gone, and Hot deals for you, which left the
    // list when it was added, is back.
    EXPECT_EQ(Entries(d->lstsearch), (QStringList{"News", "Hot deals for you"}));
    EXPECT_TRUE(sim.desktop.exists(news));

    QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
    Settle();
    EXPECT_EQ(dialog(), nullptr);
    // Two rules: casino and the one added.
    EXPECT_EQ(window->ui().lblTRules->text(), "Total Rules: 2");
}

TEST_F(FrmtitulosTest, F5AloneRefreshesTheList) {
    start();
    browser("Morning news");
    frmtitulos* d = search();
    ASSERT_NE(d, nullptr);
    d->activateWindow();
    // The dialog must be active for the key clicks to reach it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    browser("Late pop-up");
    for (const auto modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
        QTest::keyClick(d->lstsearch, Qt::Key_F5, modifier);
        // Shift, Ctrl or Alt with F5 leaves the list at one entry.
        EXPECT_EQ(d->lstsearch->count(), 1) << modifier;
    }
    QTest::keyClick(d->txtedit, Qt::Key_F5);
    EXPECT_EQ(Entries(d->lstsearch), (QStringList{"Morning news", "Late pop-up"}));
    d->close();
    Settle();
}

TEST_F(FrmtitulosTest, CloseOnAddIsSavedAtOnceAndMakesAddCloseTheDialog) {
    start();
    browser("Morning news");
    frmtitulos* d = search();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->ChkClose->isChecked());
    // The click writes Close=1 to the ini at once.
    QTest::mouseClick(d->ChkClose, Qt::LeftButton);
    EXPECT_EQ(savedClose(), "1");
    // Esc on the list cancels the dialog.
    QTest::keyClick(d->lstsearch, Qt::Key_Escape);
    Settle();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(savedClose(), "1") << "cancelling keeps it";

    d = search();
    ASSERT_NE(d, nullptr);
    // The reopened dialog reads the saved setting.
    EXPECT_TRUE(d->ChkClose->isChecked());
    DoubleClickRow(d->lstsearch, 0);  // selects and adds
    Settle();
    // With Close on Add ticked, the add also closed the dialog.
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(rules().front(), "Morning news\t*");
}

TEST_F(FrmtitulosTest, TheScanClosesARuledPopUpWhileTheDialogIsOpen) {
    dir.write("popsweep.ini", "[Options]\r\nTime=20\r\n");
    start();
    const WindowHandle popup = browser("Cheap pills");
    frmtitulos* d = search();
    ASSERT_NE(d, nullptr);
    // Adds "Cheap pills" as a rule while the dialog stays up.
    ClickRow(d->lstsearch, 0);
    QTest::mouseClick(d->cmdAdd, Qt::LeftButton);
    // In force from the next tick, with the dialog still up.
    EXPECT_TRUE(RunEventsUntil([&] { return !sim.desktop.exists(popup); }));
    EXPECT_TRUE(d->isVisible());
    // The older casino rule still applies with the dialog open.
    const WindowHandle another = browser("Online casino");
    EXPECT_TRUE(RunEventsUntil([&] { return !sim.desktop.exists(another); }));
    d->close();
    Settle();
}

// The dialogs stay on top: a box of the rule store's (the duplicate message)
// must come up over the dialog the user works in, not under it behind the
// main window, where it would hold the program's windows unseen.
TEST(QtMessageBoxesOverDialogs, ABoxComesUpOverTheActiveTopmostDialog) {
    QWidget main;
    main.show();
    // An on-top dialog owned by the main widget, made active before the box is shown.
    QDialog dialog(&main, Qt::Dialog | Qt::WindowStaysOnTopHint);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // Boxes owned by the main widget, as the program's rule store would use them.
    QtMessageBoxes boxes(&main);
    QWidget* owner = nullptr;
    bool onTop = false;
    // Every 10 ms this looks for a visible message box, records its parent and on-top flag, and
    // answers Ok, which lets show() return.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (!box || !box->isVisible()) continue;
            owner = box->parentWidget();
            onTop = box->windowFlags() & Qt::WindowStaysOnTopHint;
            box->done(QMessageBox::Ok);
        }
    });
    answer.start();
    boxes.show({"The text you want to add is already in the database!", "T", MessageIcon::Error,
                MessageButtons::Ok});
    // The box went to the active dialog, not to the owner it was made with.
    EXPECT_EQ(owner, &dialog);
    EXPECT_TRUE(onTop);
}

}  // namespace
}  // namespace popsweep
