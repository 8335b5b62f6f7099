/*
 * Drives the main window over a Program built on the fixture's fakes. The rule list and its count
 * follow the rule store, and buttons and menu items are enabled by the selection and the program's
 * state. The close box and Esc hide the window to the tray, or minimise it when there is no tray,
 * and the logo and caption react to some stored words. The language menu retranslates the window.
 * Commands that arrive while a scan cycle yields wait for the cycle to end, and a box they open
 * does not stop the scan. The last test checks that QtMessageBoxes keeps a transcript when its
 * environment variables are set.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QListWidget>
#include <QElapsedTimer>
#include <QTest>
#include <chrono>
#include <functional>
#include <filesystem>

#include "app/program.h"
#include "app/scramble.h"
#include "support/program_fixture.h"
#include "support/qt_events.h"
#include "ui/mainwindow/frmmain.h"
#include "ui/mainwindow/rule_list_delegate.h"
#include "ui/qt_message_boxes.h"
#include "ui_frmmain.h"

namespace popsweep {
namespace {

using test::RunEventsUntil;

class FrmmainTest : public test::ProgramFixture {
protected:
    void SetUp() override {
        // Rules from both files are shown, with personal.lst's rules first.
        dir.write("popsweep.lst", "*casino\r\n#Free prize\r\n");
        dir.write("personal.lst", "%- Sponsored\r\n");
    }
    // trayAvailable goes to the window as a callable; false makes hiding minimise the window.
    frmmain& start(bool trayAvailable = true) {
        program = std::make_unique<Program>(dir.path(), ports());
        program->Begin({});
        window = std::make_unique<frmmain>(program->commands());
        window->setTrayAvailability([trayAvailable] { return trayAvailable; });
        program->LoadMainWindow(*window);
        return *window;
    }
    // Each row's display text, as text, tab and marker.
    QStringList shownEntries() {
        QStringList entries;
        for (int i = 0; i < window->ui().lsttoclose->count(); ++i)
            entries << window->ui().lsttoclose->item(i)->text();
        return entries;
    }

    // An alias for the base fixture's program_.
    std::unique_ptr<Program>& program = program_;
    std::unique_ptr<frmmain> window;
};

TEST_F(FrmmainTest, ShowsTheRulesAndTheirCount) {
    frmmain& w = start();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), "PopSweep Zavere v.1.0.16 BETA");
    EXPECT_EQ(w.ui().lbltitulo->text(), "PopSweep Zavere v.1.0.16 BETA");
    // "%- Sponsored" shows as "- Sponsored\t%": the first character is the marker.
    EXPECT_EQ(shownEntries(), (QStringList{"- Sponsored\t%", "casino\t*", "Free prize\t#"}));
    EXPECT_EQ(w.ui().lblTRules->text(), "Total Rules: 3");
    EXPECT_EQ(w.width(), 393);
    EXPECT_FALSE(w.ui().cmdDelete->isEnabled());
    EXPECT_FALSE(w.ui().cmdModify->isEnabled());

    // Later changes of the store reach the list.
    program->core().rules().AddRule("*win big", 1);
    program->core().rules().RemoveRuleAt(2);
    program->core().rules().RefrescarNumReglas();
    EXPECT_EQ(shownEntries(), (QStringList{"win big\t*", "- Sponsored\t%", "Free prize\t#"}));
    EXPECT_EQ(w.ui().lblTRules->text(), "Total Rules: 3");
}

TEST_F(FrmmainTest, MarkerColumnStaysInsideTheList) {
    frmmain& w = start();
    const QFontMetrics metrics(w.ui().lsttoclose->font());
    const int width = w.ui().lsttoclose->viewport()->width();
    // The marker column lies past half the viewport, and the '%' drawn there still ends inside it.
    const int column = RuleListDelegate::markerColumn(metrics, width);
    EXPECT_GT(column, width / 2);
    EXPECT_LT(column + metrics.horizontalAdvance('%'), width);
    // In a list wide enough the column is the tab stop itself.
    EXPECT_EQ(RuleListDelegate::markerColumn(metrics, 5000), 283 * metrics.averageCharWidth() / 4);
}

TEST_F(FrmmainTest, EnableAndDisableButtons) {
    frmmain& w = start();
    EXPECT_FALSE(w.ui().cmdEnable->isEnabled());
    EXPECT_TRUE(w.ui().cmdDisable->isEnabled());
    QTest::mouseClick(w.ui().cmdDisable, Qt::LeftButton);
    EXPECT_TRUE(w.ui().cmdEnable->isEnabled());
    EXPECT_FALSE(w.ui().cmdDisable->isEnabled());
    // Disable writes Status=0, and Enable writes 1 back.
    EXPECT_EQ(program->core().settings().ReadSetting("Options", "Status", "?"), "0");
    QTest::mouseClick(w.ui().cmdEnable, Qt::LeftButton);
    EXPECT_EQ(program->core().settings().ReadSetting("Options", "Status", "?"), "1");
}

TEST_F(FrmmainTest, CloseBoxHidesTheWindowToTheTray) {
    frmmain& w = start();
    QCloseEvent event;
    QApplication::sendEvent(&w, &event);
    // The close event is refused, so the window lives on hidden and Window=1 is saved; restoring
    // saves 0.
    EXPECT_FALSE(event.isAccepted());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(program->core().settings().ReadSetting("Options", "Window", "?"), "1");
    program->commands().RestoreFromTray();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(program->core().settings().ReadSetting("Options", "Window", "?"), "0");
}

TEST_F(FrmmainTest, MenusInTheirOrderWithShortcutsAndBoldDefaults) {
    frmmain& w = start();
    QStringList file;
    // Separators are listed as "-".
    for (QAction* a : w.ui().mnuFile->actions()) file << (a->isSeparator() ? "-" : a->objectName());
    EXPECT_EQ(file, (QStringList{"mnuFile_add", "mnuFile_del", "mnuFile_modify", "mnuclear",
                                 "mnupanic", "-", "mnuViewLog", "mnuNewBrow", "mnuFile_Cookie",
                                 "mnuFile_W2K", "-", "mnuFile_search", "mnuFile_duplicated",
                                 "mnuFile_options", "", "-", "mnuFile_enable", "mnuFile_disable",
                                 "-", "mnuFile_show", "mnuFile_safe", "-", "mnuFile_Exit"}));
    // The "" entry is the language submenu's action, which has no object name; counting from 0, it
    // sits at index 14.
    EXPECT_EQ(w.ui().mnuFile_language->menuAction(), w.ui().mnuFile->actions()[14]);
    EXPECT_EQ(w.ui().mnuFile_disable->shortcut(), QKeySequence("Ctrl+F12"));
    EXPECT_EQ(w.ui().mnupanic->shortcut(), QKeySequence("Ctrl+P"));
    EXPECT_EQ(w.ui().mnuHelp_about->shortcut(), QKeySequence("F2"));
    EXPECT_TRUE(w.ui().mnuFile_Exit->font().bold());
    EXPECT_TRUE(w.ui().mnuHelp_about->font().bold());
    EXPECT_FALSE(w.ui().mnuFile_del->isEnabled());
    EXPECT_FALSE(w.ui().mnuNewBrow->isEnabled());
    // The tray-only items come with hiding and go with restoring.
    EXPECT_FALSE(w.ui().mnuFile_safe->isVisible());
    program->commands().MinimiseToTray();
    EXPECT_TRUE(w.ui().mnuFile_show->isVisible() && w.ui().mnuFile_safe->isVisible());
    // Show restores the window and hides its own item again.
    w.ui().mnuFile_show->trigger();
    EXPECT_FALSE(w.ui().mnuFile_show->isVisible());
    EXPECT_TRUE(w.isVisible());
}

TEST_F(FrmmainTest, UserSelectionShowsTheRuleAndFillsTheClipboardScanSelectionDoesNot) {
    frmmain& w = start();
    QGuiApplication::clipboard()->setText("copied by the user");
    program->core().engine().TakeWindowSnapshot();
    w.selectRule(1);  // as a closure does
    EXPECT_EQ(w.ui().txtbusca->text(), "casino");
    EXPECT_TRUE(w.ui().cmdDelete->isEnabled() && w.ui().mnuFile_del->isEnabled());
    EXPECT_TRUE(w.ui().cmdModify->isEnabled() && w.ui().mnuFile_modify->isEnabled());
    // Selecting from code leaves the clipboard alone.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "copied by the user");

    QListWidget* list = w.ui().lsttoclose;
    // A user click on row 2 puts the ScrambleText form of its text on the clipboard.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(2)).center());
    EXPECT_EQ(w.ui().txtbusca->text(), "Free prize");
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QString::fromLatin1(ScrambleText("Free prize")));
}

TEST_F(FrmmainTest, DeleteAnsweredYesEmptiesTheTitleBox) {
    frmmain& w = start();
    w.selectRule(1);
    messages.answers = {MessageAnswer::No};
    QTest::mouseClick(w.ui().cmdDelete, Qt::LeftButton);
    EXPECT_EQ(shownEntries().size(), 3);
    messages.answers = {MessageAnswer::Yes};
    QTest::mouseClick(w.ui().cmdDelete, Qt::LeftButton);
    EXPECT_EQ(shownEntries(), (QStringList{"- Sponsored\t%", "Free prize\t#"}));
    EXPECT_EQ(w.ui().txtbusca->text(), "");
    EXPECT_EQ(w.windowTitle(), "PopSweep Zavere v.1.0.16 BETA");
    EXPECT_FALSE(w.ui().cmdDelete->isEnabled());
    EXPECT_FALSE(w.ui().cmdModify->isEnabled());
    EXPECT_FALSE(w.ui().mnuFile_del->isEnabled());
    EXPECT_TRUE(w.ui().mnuFile_modify->isEnabled()) << "the menu item stays";
    EXPECT_EQ(w.ui().lblTRules->text(), "Total Rules: 2");
}

TEST_F(FrmmainTest, StoredWordsChangeTheCaptionAndRestTheLogo) {
    dir.write("personal.lst", "*Hello World\r\n#PopSweep\r\n");  // shown last line first
    frmmain& w = start();
    const QImage awake = w.ui().logo->pixmap().toImage();
    w.selectRule(1);
    // The expected caption for row 0 is looked up from the lower-case "popsweep", while the rule
    // reads "PopSweep"; only that row changes the logo.
    EXPECT_EQ(w.windowTitle().toStdString(), CaptionForText(ScrambleText("Hello World"))->caption);
    EXPECT_EQ(w.ui().logo->pixmap().toImage(), awake);
    w.selectRule(0);
    EXPECT_EQ(w.windowTitle().toStdString(), CaptionForText(ScrambleText("popsweep"))->caption);
    EXPECT_NE(w.ui().logo->pixmap().toImage(), awake);
    w.selectRule(2);
    // Row 2 is casino, which brings back the normal title.
    EXPECT_EQ(w.windowTitle(), "PopSweep Zavere v.1.0.16 BETA");
}

TEST_F(FrmmainTest, LogoShowsTheEyesWhileHeld) {
    frmmain& w = start();
    const QImage normal = w.ui().logo->pixmap().toImage();
    // The image changes while the button is held and comes back on release.
    QTest::mousePress(w.ui().logo, Qt::LeftButton);
    EXPECT_NE(w.ui().logo->pixmap().toImage(), normal);
    QTest::mouseRelease(w.ui().logo, Qt::LeftButton);
    EXPECT_EQ(w.ui().logo->pixmap().toImage(), normal);
}

TEST_F(FrmmainTest, OneClickOnTheLogoIsOneClick) {
    frmmain& w = start();
    w.ui().txtbusca->setText("popcorn");
    // With text in the title box, one click shows exactly one box.
    QTest::mouseClick(w.ui().logo, Qt::LeftButton);
    EXPECT_EQ(messages.shown.size(), 1u);
}

TEST_F(FrmmainTest, WithoutANotificationAreaTheWindowWaitsMinimisedInTheTaskList) {
    frmmain& w = start(/*trayAvailable=*/false);
    // With no tray, Esc minimises the window; it stays visible and Window=1 is saved.
    QTest::keyClick(w.ui().lsttoclose, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isMinimized());
    EXPECT_EQ(program->core().settings().ReadSetting("Options", "Window", "?"), "1");
    // Brought back from the task list: as from the tray.
    w.showNormal();
    EXPECT_EQ(program->core().settings().ReadSetting("Options", "Window", "?"), "0");
    EXPECT_FALSE(w.ui().mnuFile_show->isVisible());

    // A start in the tray starts minimised the same way.
    window.reset();
    dir.write("popsweep.ini", "[Options]\r\nWindow=1\r\n");
    frmmain& again = start(/*trayAvailable=*/false);
    EXPECT_TRUE(again.isVisible());
    EXPECT_TRUE(again.isMinimized());
}

TEST_F(FrmmainTest, OtherWindowsOfTheProgramCloseWithIt) {
    frmmain& w = start();
    QWidget other;
    other.show();
    // closeAllWindows also closes the other top-level widget; the main window goes to the tray
    // through its own close handling.
    w.closeAllWindows();
    EXPECT_FALSE(other.isVisible());
    EXPECT_FALSE(w.isVisible()) << "the main window's own close handling ran: to the tray";
}

// A box opened by a command that arrives while the scan cycle yields runs its
// own event loop; the scan must go on closing pop-ups while it is up.
TEST_F(FrmmainTest, ABoxOpenedDuringAScanDoesNotStopTheScan) {
    dir.write("popsweep.ini", "[Options]\r\nTime=20\r\n");
    frmmain& w = start();
    w.selectRule(1);
    // The window is shown, so the rule pass yields after every rule: the click
    // on Delete lands in the middle of a cycle, and so does a hot key (Disable).
    bool clicked = false;
    // On the first yield only, this clicks Delete, which asks a question, and sends hot key 1.
    sim.pump.onYield = [&] {
        if (clicked) return;
        clicked = true;
        QTest::mouseClick(w.ui().cmdDelete, Qt::LeftButton);
        w.hotKeyPressed(1);
    };
    WindowHandle popup = 0;
    bool closedWhileShown = false;
    // While the Delete box is up, this opens a casino pop-up and pumps events until the scan
    // closes it.
    messages.whileShown = [&] {
        popup = sim.desktop.open({0, "casino", "IEFrame", {0, 0, 800, 600}});
        closedWhileShown = RunEventsUntil([&] { return !sim.desktop.exists(popup); });
    };
    // A window for the cycle to handle, so that it yields.
    sim.desktop.open({0, "Morning news", "IEFrame", {0, 0, 800, 600}});

    ASSERT_TRUE(RunEventsUntil([&] { return !messages.shown.empty(); }));
    EXPECT_TRUE(closedWhileShown) << "the pop-up waited for the box";
    EXPECT_TRUE(RunEventsUntil([&] { return w.ui().cmdEnable->isEnabled(); }))
        << "the hot key ran once the cycle was over";
}

// The tick is far off: the pop-up goes because the desktop said it changed.
// The cycle that change starts runs from the event loop and yields like any
// other, and a command that comes while it yields still waits for its end.
TEST_F(FrmmainTest, ADesktopChangeStartsACycleAndCommandsStillWaitForItsEnd) {
    // Time=30000 keeps the timer from ticking during the test, so only the desktop change starts
    // the cycle.
    dir.write("popsweep.ini", "[Options]\r\nTime=30000\r\n");
    frmmain& w = start();
    w.selectRule(1);
    // Subscribes the window to the fake desktop's window events.
    w.watchWindowEvents(sim.desktop);
    // Waits for the start-up cycle to end before the hook is armed.
    ASSERT_TRUE(RunEventsUntil([&] { return !program->commands().ScanRunning(); }));
    bool clicked = false;
    sim.pump.onYield = [&] {
        if (clicked) return;
        clicked = true;
        QTest::mouseClick(w.ui().cmdDelete, Qt::LeftButton);
    };
    // Starts true, so the check at the end passes only if the box saw no cycle running.
    bool boxInsideACycle = true;
    messages.whileShown = [&] { boxInsideACycle = program->commands().ScanRunning(); };

    const WindowHandle popup = sim.desktop.open({0, "casino", "IEFrame", {0, 0, 800, 600}});
    EXPECT_TRUE(
        RunEventsUntil([&] { return !sim.desktop.exists(popup); }, std::chrono::seconds(3)));
    ASSERT_TRUE(RunEventsUntil([&] { return !messages.shown.empty(); }));
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(boxInsideACycle) << "the box opened in the middle of the cycle";
}

TEST_F(FrmmainTest, EscHidesTheWindowInTheTray) {
    frmmain& w = start();
    QTest::keyClick(w.ui().lsttoclose, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(program->core().settings().ReadSetting("Options", "Window", "?"), "1");
}

TEST_F(FrmmainTest, LanguageMenuChangesTheTextsAtOnce) {
    dir.write("language/Deutsch.ini",
              "[VERSION]\r\n100=105\r\n[MAIN]\r\n100=&Hinzufügen\r\n108=Regeln:\r\n"
              "[MAIN-MENU]\r\n100=&Datei\r\n");
    frmmain& w = start();
    // Two actions: the default language, already checked, and Deutsch from the file.
    ASSERT_EQ(w.languageActions().size(), 2);
    EXPECT_EQ(w.languageActions()[1]->text(), "Deutsch");
    EXPECT_TRUE(w.languageActions()[0]->isChecked());
    w.languageActions()[1]->trigger();
    EXPECT_EQ(w.ui().cmdAdd->text(), "&Hinzufügen");
    // The menu title gets two spaces on each side.
    EXPECT_EQ(w.ui().mnuFile->title(), "  &Datei  ");
    // The count label takes the translated prefix and still shows 3.
    EXPECT_EQ(w.ui().lblTRules->text(), "Regeln: 3");
    EXPECT_FALSE(w.languageActions()[0]->isChecked());
    EXPECT_TRUE(w.languageActions()[1]->isChecked());
    EXPECT_EQ(program->core().settings().ReadSetting("Options", "Language", "?"), "Deutsch");
}

TEST(QtMessageBoxes, TranscriptModeRecordsAndAnswers) {
    test::TempDir dir;
    // With these variables set, boxes are written to the log and answered from
    // POPSWEEP_MESSAGE_ANSWER.
    qputenv("POPSWEEP_MESSAGE_LOG", dir.file("boxes.log").c_str());
    qputenv("POPSWEEP_MESSAGE_ANSWER", "yes");
    QtMessageBoxes boxes;
    EXPECT_EQ(boxes.show({"first\r\n\r\nsecond", "T", MessageIcon::Question, MessageButtons::YesNo}),
              MessageAnswer::Yes);
    // An Ok-only box answers Ok.
    EXPECT_EQ(boxes.show({"plain", "Title", MessageIcon::Error, MessageButtons::Ok}), MessageAnswer::Ok);
    qunsetenv("POPSWEEP_MESSAGE_LOG");
    qunsetenv("POPSWEEP_MESSAGE_ANSWER");
    // Each line holds the icon, title and text separated by tabs, with each CRLF in the text
    // written as \n.
    EXPECT_EQ(dir.read("boxes.log"), "question\tT\tfirst\\n\\nsecond\nerror\tTitle\tplain\n");
}

}  // namespace
}  // namespace popsweep
