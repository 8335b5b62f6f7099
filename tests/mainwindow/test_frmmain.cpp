/*
 * Drives the main window on a Program built over fake ports and a temporary folder holding a
 * language file and two rule lists. start() constructs the Program, calls Begin, then builds the
 * window and hands it to LoadMainWindow. The tests then check the rule list and its count, the
 * marker column of the list's delegate, the enable and disable buttons with the setting they
 * write, and hiding to the tray on close. A last test covers the transcript mode of the Qt message
 * boxes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QListWidget>
#include <QTest>
#include <filesystem>

#include "app/program.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/qt_message_boxes.h"
#include "mainwindow/rule_list_delegate.h"
#include "support/fake_ports.h"
#include "support/temp_dir.h"
#include "ui_frmmain.h"

namespace popsweep {
namespace {

class FrmmainTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.file("language"));
        dir.write("language/English.ini", "[VERSION]\r\n100=105\r\n");
        // Two rules here and one in the personal list make the three that the count label shows.
        dir.write("popsweep.lst", "*casino\r\n#Free prize\r\n");
        dir.write("personal.lst", "%- Sponsored\r\n");
    }
    frmmain& start() {
        program = std::make_unique<Program>(dir.path(), ProgramPorts{messages, autostart, lock, shell, sim.hotKeys, sim.desktop, sim.pump, sim.sound, sim.clock});
        program->Begin({});
        window = std::make_unique<frmmain>(*program);
        program->LoadMainWindow(*window);
        return *window;
    }
    QStringList shownEntries() {
        QStringList entries;
        for (int i = 0; i < window->ui().lsttoclose->count(); ++i)
            entries << window->ui().lsttoclose->item(i)->text();
        return entries;
    }

    test::TempDir dir;
    test::FakeMessageBoxes messages;
    test::FakeAutostart autostart;
    test::FakeInstanceLock lock;
    test::FakeShell shell;
    test::SimEnginePorts sim;
    // Declared before the window, so the window, which is built on this Program, is destroyed
    // first.
    std::unique_ptr<Program> program;
    std::unique_ptr<frmmain> window;
};

TEST_F(FrmmainTest, ShowsTheRulesAndTheirCount) {
    frmmain& w = start();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), "PopSweep Zavere v.1.0.16 BETA");
    EXPECT_EQ(w.ui().lbltitulo->text(), "PopSweep Zavere v.1.0.16 BETA");
    // Each entry is the rule text, a tab, then its marker character; the personal list's rule
    // comes first.
    EXPECT_EQ(shownEntries(), (QStringList{"- Sponsored\t%", "casino\t*", "Free prize\t#"}));
    EXPECT_EQ(w.ui().lblTRules->text(), "Total Rules: 3");
    EXPECT_EQ(w.width(), 393);
    EXPECT_FALSE(w.ui().cmdDelete->isEnabled());
    EXPECT_FALSE(w.ui().cmdModify->isEnabled());

    // Later changes of the store reach the list.
    program->rules().AddRule("*win big", 1);
    // After the add and this removal, casino is gone and "win big" leads, so the count stays at 3.
    program->rules().RemoveRuleAt(2);
    program->rules().RefrescarNumReglas();
    EXPECT_EQ(shownEntries(), (QStringList{"win big\t*", "- Sponsored\t%", "Free prize\t#"}));
    EXPECT_EQ(w.ui().lblTRules->text(), "Total Rules: 3");
}

TEST_F(FrmmainTest, MarkerColumnStaysInsideTheList) {
    frmmain& w = start();
    const QFontMetrics metrics(w.ui().lsttoclose->font());
    const int width = w.ui().lsttoclose->viewport()->width();
    // The column must start past the middle of the viewport and still leave the whole marker glyph
    // inside it.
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
    // The "?" default would show if the click wrote no Status at all.
    EXPECT_EQ(program->settings().ReadSetting("Options", "Status", "?"), "0");
    QTest::mouseClick(w.ui().cmdEnable, Qt::LeftButton);
    EXPECT_EQ(program->settings().ReadSetting("Options", "Status", "?"), "1");
}

TEST_F(FrmmainTest, CloseBoxHidesTheWindowToTheTray) {
    frmmain& w = start();
    QCloseEvent event;
    QApplication::sendEvent(&w, &event);
    // The ignored close event keeps the window alive but hidden, and the Window setting holds 1
    // until RestoreFromTray sets it back to 0.
    EXPECT_FALSE(event.isAccepted());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(program->settings().ReadSetting("Options", "Window", "?"), "1");
    program->RestoreFromTray();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(program->settings().ReadSetting("Options", "Window", "?"), "0");
}

TEST(QtMessageBoxes, TranscriptModeRecordsAndAnswers) {
    test::TempDir dir;
    // These two variables switch the boxes to transcript mode: each box is written to the log and
    // answered from the second variable, so the Yes/No question gets Yes while an Ok box still
    // answers Ok.
    qputenv("POPSWEEP_MESSAGE_LOG", dir.file("boxes.log").c_str());
    qputenv("POPSWEEP_MESSAGE_ANSWER", "yes");
    QtMessageBoxes boxes;
    EXPECT_EQ(boxes.show({"first\r\n\r\nsecond", "T", MessageIcon::Question, MessageButtons::YesNo}),
              MessageAnswer::Yes);
    EXPECT_EQ(boxes.show({"plain", "Title", MessageIcon::Error, MessageButtons::Ok}), MessageAnswer::Ok);
    // Unset before the check so that later tests do not inherit transcript mode.
    qunsetenv("POPSWEEP_MESSAGE_LOG");
    qunsetenv("POPSWEEP_MESSAGE_ANSWER");
    // There is one line per box: icon, title and text split by tabs, with each CR LF of the text
    // written as the two characters \n.
    EXPECT_EQ(dir.read("boxes.log"), "question\tT\tfirst\\n\\nsecond\nerror\tTitle\tplain\n");
}

}  // namespace
}  // namespace popsweep
