// The Options dialog driven as a user drives it, opened from the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <chrono>
#include <functional>

#include "support/program_fixture.h"
#include "support/qt_events.h"
#include "ui/dialogs/frmoptions.h"
#include "ui/dialogs/options_pages.h"
#include "ui/mainwindow/frmmain.h"
#include "ui_frmmain.h"

namespace popsweep {
namespace {

using test::RunEventsUntil;

// Builds the Program and main window itself, so a test can write the ini first or start the window
// only when the dialog is first needed.
class FrmoptionsTest : public test::ProgramFixture {
protected:
    void SetUp() override { dir.write("popsweep.lst", "*casino\r\n"); }
    // Runs pending deferred deletes first, so a dialog closed in the test is already gone and its
    // QPointer is null. Deleting that null does nothing; a dialog still open is deleted here, and
    // the window goes last.
    void TearDown() override {
        // Dialogs closed in the test wait for the event loop to delete them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete dialog.data();
        window.reset();
    }
    // Order used: Begin, then a frmmain built on the commands, with a tray always reported
    // available, then LoadMainWindow.
    frmmain& startWindow() {
        program_ = std::make_unique<Program>(dir.path(), ports());
        program_->Begin({});
        window = std::make_unique<frmmain>(program_->commands());
        window->setTrayAvailability([] { return true; });
        program_->LoadMainWindow(*window);
        return *window;
    }
    frmoptions& openFromTheButton() {
        if (!window) startWindow();
        // A click on Options opens the dialog, or brings forward the one already open; the window
        // is started on first use.
        QTest::mouseClick(window->ui().cmdOptions, Qt::LeftButton);
        dialog = qobject_cast<frmoptions*>(window->optionsDialog());
        EXPECT_TRUE(dialog);
        return *dialog;
    }
    template <typename T>
    T* control(const char* name) {
        // Looks a child up by object name and reports the name if it is missing.
        T* found = dialog->findChild<T*>(name);
        EXPECT_TRUE(found) << name;
        return found;
    }
    // A click on the box itself: a wide check box only takes clicks on its
    // box and caption.
    void tick(const char* name) {
        auto* box = control<QCheckBox>(name);
        // At x = 6, vertically centred, the click lands on the box at the check box's left edge.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }
    // Closed, and gone once the event loop deletes it.
    bool closedAndGone() {
        // True only if the dialog was hidden and then deleted once deferred deletes ran, so
        // closing also deletes it.
        const bool closed = RunEventsUntil([&] { return !dialog || !dialog->isVisible(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return closed && !dialog;
    }
    QWidget* shownPage() { return dialog->findChild<QStackedWidget*>()->currentWidget(); }
    // Empties the box, then types key by key, so each keystroke meets the box's own checks.
    void retype(const char* box, const QString& text) {
        auto* edit = control<QLineEdit>(box);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // The settings held in memory. setting() can differ from them: after Esc, Log is "1" here but
    // "0" there.
    Settings& values() { return program_->core().settings().values(); }

    std::unique_ptr<frmmain> window;
    // Becomes null once Qt deletes the dialog.
    QPointer<frmoptions> dialog;
};

TEST_F(FrmoptionsTest, OpensModelessOnTheGeneralPageAsDesigned) {
    frmmain& w = startWindow();
    EXPECT_TRUE(w.ui().cmdOptions->isEnabled());
    EXPECT_TRUE(w.ui().mnuFile_options->isEnabled());
    EXPECT_FALSE(w.ui().mnuNewBrow->isEnabled()) << "the class viewer stays out of reach";
    EXPECT_FALSE(w.ui().mnuFile_W2K->isEnabled()) << "not the NT family";
    frmoptions& d = openFromTheButton();
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(d.isModal());
    EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(d.windowTitle(), "Options");
    EXPECT_EQ(control<QLabel>("lblOptions")->text(), "Options:");
    EXPECT_EQ(shownPage()->objectName(), "frameop1");
    EXPECT_TRUE(control<QPushButton>("op1")->isChecked());
    // The graphics page stays off here; the NT-family test below enables it.
    EXPECT_FALSE(control<QPushButton>("op4")->isEnabled());
    EXPECT_FALSE(control<QLabel>("lblaviso")->isVisibleTo(&d));
    // These controls stay disabled until their check box is ticked; the next test enables the
    // width box with chkCloseHW.
    EXPECT_FALSE(control<QLineEdit>("txtCloseHW_Width")->isEnabled());
    EXPECT_FALSE(control<QRadioButton>("opCloseHW_OR")->isEnabled());
    EXPECT_FALSE(control<QPushButton>("cmdplay")->isEnabled());
    EXPECT_EQ(control<QPushButton>("cmddefaulttime")->text(), "&Default");

    // A second opening brings the same dialog forward.
    QTest::mouseClick(w.ui().cmdOptions, Qt::LeftButton);
    // Same pointer, so no second dialog was made.
    EXPECT_EQ(w.optionsDialog(), dialog.data());

    // The page toggles show their frames.
    QTest::mouseClick(control<QPushButton>("op3"), Qt::LeftButton);
    EXPECT_EQ(shownPage()->objectName(), "frameop3");
    QTest::mouseClick(control<QPushButton>("op2"), Qt::LeftButton);
    EXPECT_EQ(shownPage()->objectName(), "frameop2");
}

TEST_F(FrmoptionsTest, TypingAndTickingChangeTheSettingsAtOnce) {
    openFromTheButton();
    QTest::mouseClick(control<QPushButton>("op2"), Qt::LeftButton);
    tick("chkCloseHW");
    EXPECT_TRUE(control<QLineEdit>("txtCloseHW_Width")->isEnabled());
    // The letters don't reach the setting: CloseW ends as 250.
    retype("txtCloseHW_Width", "250abc");
    retype("txtCloseHW_Height", "120");
    // The OR radio sets CloseMode to "0".
    QTest::mouseClick(control<QRadioButton>("opCloseHW_OR"), Qt::LeftButton);
    EXPECT_EQ(values().CloseHW, "1");
    EXPECT_EQ(values().CloseW, 250);
    EXPECT_EQ(values().CloseH, 120);
    EXPECT_EQ(values().CloseMode, "0");

    // A keystroke that would leave the 16-bit range is refused.
    retype("txttime", "99999");
    // The fifth 9 would make 99999, which fits no 16-bit value, so the box stops at 9999.
    EXPECT_EQ(control<QLineEdit>("txttime")->text(), "9999");
    EXPECT_EQ(values().Time, 9999);

    // Default puts the page's values back, so CloseW returns to 300 in memory.
    QTest::mouseClick(control<QPushButton>("cmddefault"), Qt::LeftButton);
    EXPECT_EQ(control<QLineEdit>("txtCloseHW_Width")->text(), "300");
    EXPECT_EQ(values().CloseW, 300);
    EXPECT_EQ(setting("CloseW"), "300") << "not saved: the file had the default already";
}

TEST_F(FrmoptionsTest, SaveWithAnInvalidTimeWarnsAndSelectsTheTimeBox) {
    frmoptions& d = openFromTheButton();
    d.activateWindow();
    QTest::mouseClick(control<QPushButton>("op2"), Qt::LeftButton);
    // A refresh time of 0 is refused when saving.
    retype("txttime", "0");
    // Moving to another page shows that the failed save brings page 2 back.
    QTest::mouseClick(control<QPushButton>("op3"), Qt::LeftButton);
    // A snapshot of the file, used to prove that the refused save wrote nothing.
    const std::string before = dir.read("popsweep.ini");
    QTest::mouseClick(control<QPushButton>("cmdSave"), Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(shownPage()->objectName(), "frameop2");
    auto* warning = control<QLabel>("lblaviso");
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->text(), "The Search Refresh Time value is not valid!");
    auto* time = control<QLineEdit>("txttime");
    // The whole bad value is selected, ready to be typed over.
    EXPECT_EQ(time->selectedText(), "0");
    EXPECT_EQ(dir.read("popsweep.ini"), before);

    retype("txttime", "750");
    QTest::mouseClick(control<QPushButton>("cmdSave"), Qt::LeftButton);
    // A valid save closes and deletes the dialog and writes Time.
    EXPECT_TRUE(closedAndGone());
    EXPECT_EQ(setting("Time"), "750");
}

TEST_F(FrmoptionsTest, EscAndTheCloseBoxCloseWithoutSaving) {
    frmoptions& d = openFromTheButton();
    tick("chkLog");
    // Esc closes without saving: the ticked Log holds in memory but is not written.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(closedAndGone());
    EXPECT_EQ(values().Log, "1");
    EXPECT_EQ(setting("Log"), "0");

    openFromTheButton().close();  // as the window's close box asks
    EXPECT_TRUE(closedAndGone());
    EXPECT_EQ(setting("Log"), "0");
}

TEST_F(FrmoptionsTest, StartUpTickedAndSavedRegisters) {
    // The fake autostart starts out unregistered.
    autostart.registered = false;
    openFromTheButton();
    QTest::mouseClick(control<QPushButton>("op3"), Qt::LeftButton);
    tick("chkStartUp");
    QTest::mouseClick(control<QPushButton>("cmdSave"), Qt::LeftButton);
    EXPECT_TRUE(autostart.registered);
    EXPECT_EQ(setting("StartUp"), "1");
    // Default, then Save: the registration goes.
    openFromTheButton();
    // The reopened dialog reads the saved StartUp.
    EXPECT_TRUE(control<QCheckBox>("chkStartUp")->isChecked());
    QTest::mouseClick(control<QPushButton>("op3"), Qt::LeftButton);
    // Default unticks StartUp, and the next Save removes the registration.
    QTest::mouseClick(control<QPushButton>("cmdDefaultStartUp"), Qt::LeftButton);
    EXPECT_FALSE(control<QCheckBox>("chkStartUp")->isChecked());
    QTest::mouseClick(control<QPushButton>("cmdSave"), Qt::LeftButton);
    EXPECT_FALSE(autostart.registered);
}

TEST_F(FrmoptionsTest, GraphicsPageOnTheNtFamily) {
    // The NT family enables the W2K menu item and the graphics page; Shadow=True in the ini shows
    // as ticked.
    sim.platform.ntFamily = true;
    dir.write("popsweep.ini", "[Options]\r\nShadow=True\r\n");
    frmmain& w = startWindow();
    EXPECT_TRUE(w.ui().mnuFile_W2K->isEnabled());
    openFromTheButton();
    auto* graphics = control<QPushButton>("op4");
    ASSERT_TRUE(graphics->isEnabled());
    QTest::mouseClick(graphics, Qt::LeftButton);
    EXPECT_EQ(shownPage()->objectName(), "frameop4");
    auto* shadow = control<QCheckBox>("chkShadow");
    EXPECT_TRUE(shadow->isChecked());
    EXPECT_FALSE(control<QCheckBox>("chkTransparency")->isEnabled());
    tick("chkShadow");
    // Shadow is written at once as "False", while Log and StartUp wait for Save.
    EXPECT_EQ(setting("Shadow"), "False");

    // The menu command switches its check mark.
    w.ui().mnuFile_W2K->trigger();
    EXPECT_TRUE(w.ui().mnuFile_W2K->isChecked());
    // The fake shell records the command that was started.
    EXPECT_EQ(shell.started.back(), (std::vector<std::string>{"net", "stop", "messenger"}));
}

// The dialog is open and the user works in it: the scan goes on closing
// pop-ups at every tick, and the options the user ticks apply at once.
TEST_F(FrmoptionsTest, TheScanGoesOnWhileTheDialogIsOpen) {
    // Time=20 makes the scan tick quickly.
    dir.write("popsweep.ini", "[Options]\r\nTime=20\r\n");
    openFromTheButton();
    tick("chkLog");
    // Matches the only rule, "*casino".
    const WindowHandle popup = sim.desktop.open({0, "Online casino", "IEFrame"});
    EXPECT_TRUE(RunEventsUntil([&] { return !sim.desktop.exists(popup); }));
    EXPECT_TRUE(dialog && dialog->isVisible());
    EXPECT_TRUE(dir.exists("popsweep.log")) << "the ticked Log applied at once";

    // The small-window option too, on a window no rule matches.
    QTest::mouseClick(control<QPushButton>("op2"), Qt::LeftButton);
    tick("chkCloseHW");
    // The 200-wide window, below the default width of 300, is closed although no rule matches it;
    // the 900 by 700 one stays.
    const WindowHandle small = sim.desktop.open({0, "Tiny ad", "IEFrame", {0, 0, 200, 150}});
    const WindowHandle large = sim.desktop.open({0, "My bank", "IEFrame", {0, 0, 900, 700}});
    EXPECT_TRUE(RunEventsUntil([&] { return !sim.desktop.exists(small); }));
    EXPECT_TRUE(sim.desktop.exists(large));
}

// A click on Options that lands while a cycle yields opens the dialog once the
// cycle is over, and the scan goes on with it open.
TEST_F(FrmoptionsTest, OpenedInTheMiddleOfACycleTheDialogWaitsForItsEnd) {
    dir.write("popsweep.ini", "[Options]\r\nTime=20\r\n");
    frmmain& w = startWindow();
    w.selectRule(0);
    bool clicked = false;
    bool openedInsideACycle = false;
    // Runs once, at the first yield inside a cycle; openedInsideACycle records whether the dialog
    // already existed right after the click.
    sim.pump.onYield = [&] {
        if (clicked) return;
        clicked = true;
        QTest::mouseClick(w.ui().cmdOptions, Qt::LeftButton);
        openedInsideACycle = w.optionsDialog() != nullptr;
    };
    // A new window on the desktop; the cycle that handles it yields and so sets off the click.
    sim.desktop.open({0, "Morning news", "IEFrame"});
    ASSERT_TRUE(RunEventsUntil([&] { return w.optionsDialog() != nullptr; }));
    dialog = qobject_cast<frmoptions*>(w.optionsDialog());
    EXPECT_TRUE(clicked);
    // False: the click was held until the cycle ended.
    EXPECT_FALSE(openedInsideACycle);
    const WindowHandle popup = sim.desktop.open({0, "casino", "IEFrame"});
    EXPECT_TRUE(RunEventsUntil([&] { return !sim.desktop.exists(popup); }));
    EXPECT_TRUE(dialog->isVisible());
}

}  // namespace
}  // namespace popsweep
