/*
 * Drives the title dialog through the real main window, on fake stores. SetUp writes two default
 * rules and one personal rule. The main list shows each rule as its text, a tab and its marker,
 * with personal rules first: "- Sponsored", "casino", "Free prize". The Add button and Modify open
 * the dialog modeless, while the File menu and a double click open it modal. A second opening
 * brings the same dialog forward. The dialog goes away through a deferred delete, so every check
 * that it is gone comes after Settle.
 */
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "ui/dialogs/dialog_fixture.h"
#include "ui/dialogs/frmaddurl.h"

namespace popsweep {
namespace {

using test::RunEventsUntil;

class FrmaddurlTest : public test::DialogFixture {
protected:
    // The first character of each stored line is the rule's marker.
    void SetUp() override {
        dir.write("popsweep.lst", "*casino\r\n#Free prize\r\n");
        dir.write("personal.lst", "%- Sponsored\r\n");
    }
    // Null while no dialog is open.
    frmaddurl* dialog() { return window->addTitleDialog(); }
};

TEST_F(FrmaddurlTest, TheAddButtonOpensItModelessAndEnterAddsTheTypedRule) {
    frmmain& w = start();
    QTest::mouseClick(w.ui().cmdAdd, Qt::LeftButton);
    frmaddurl* d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->windowModality(), Qt::NonModal);
    EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(d->windowTitle(), "Add New Title");
    EXPECT_EQ(d->frametitle->title(), "Window Title: ");
    EXPECT_TRUE(d->toggles.chkMiddle->isChecked());
    EXPECT_FALSE(d->cmdAdd->isEnabled());

    // Enter in the empty box does nothing.
    QTest::keyClick(d->Texto, Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());
    QTest::keyClicks(d->Texto, "x");
    EXPECT_TRUE(d->cmdAdd->isEnabled());
    QTest::keyClick(d->Texto, Qt::Key_Backspace);
    EXPECT_FALSE(d->cmdAdd->isEnabled());

    QTest::keyClicks(d->Texto, "Spam offer");
    // The position toggles exclude each other: End unticks Middle, and an End rule stores as "%".
    QTest::mouseClick(d->toggles.chkEnd, Qt::LeftButton);
    EXPECT_FALSE(d->toggles.chkMiddle->isChecked());
    QTest::keyClick(d->Texto, Qt::Key_Return);
    Settle();
    EXPECT_EQ(dialog(), nullptr) << "the dialog closes after Add";
    EXPECT_EQ(rules().front(), "Spam offer\t%");
    // The new rule goes to the top of personal.lst and of the main list. The total grows from 3 to
    // 4, and the search box is cleared.
    EXPECT_EQ(dir.read("personal.lst"), "%Spam offer\r\n%- Sponsored\r\n");
    EXPECT_EQ(w.ui().lblTRules->text(), "Total Rules: 4");
    EXPECT_EQ(w.ui().txtbusca->text(), "");
}

TEST_F(FrmaddurlTest, TheMenuAndADoubleClickOpenItModalAndEscLeavesEverythingAlone) {
    frmmain& w = start();
    w.ui().mnuFile_add->trigger();
    ASSERT_NE(dialog(), nullptr);
    // Opened from the menu it is application modal, unlike when opened from the Add button.
    EXPECT_EQ(dialog()->windowModality(), Qt::ApplicationModal);
    QTest::keyClicks(dialog()->Texto, "never added");
    QTest::keyClick(dialog()->Texto, Qt::Key_Escape);
    Settle();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(rules().size(), 3);
    // Esc closes without adding: still three rules, and personal.lst is unchanged.
    EXPECT_EQ(dir.read("personal.lst"), "%- Sponsored\r\n");

    DoubleClickRow(w.ui().lsttoclose, 1);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog()->Texto->text(), "") << "Add mode, whatever was clicked";
    EXPECT_EQ(dialog()->cmdAdd->text(), "&Add");
    dialog()->close();
    Settle();
}

TEST_F(FrmaddurlTest, ModifyReplacesTheRuleSelectedWhenItIsConfirmed) {
    frmmain& w = start();
    ClickRow(w.ui().lsttoclose, 0);  // - Sponsored, a personal End rule
    ASSERT_TRUE(w.ui().cmdModify->isEnabled());
    QTest::mouseClick(w.ui().cmdModify, Qt::LeftButton);
    frmaddurl* d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowModality(), Qt::NonModal);
    EXPECT_EQ(d->Texto->text(), "- Sponsored");
    EXPECT_TRUE(d->toggles.chkEnd->isChecked());
    EXPECT_TRUE(d->cmdAdd->isEnabled());
    EXPECT_EQ(d->cmdAdd->text(), "&Modify");
    EXPECT_EQ(d->windowTitle(), "Modify");

    // The main window stays usable: another Add opening only brings the same
    // dialog forward, as it is.
    QTest::mouseClick(w.ui().cmdAdd, Qt::LeftButton);
    EXPECT_EQ(dialog(), d);
    EXPECT_EQ(d->Texto->text(), "- Sponsored");

    ClickRow(w.ui().lsttoclose, 2);  // the user picks Free prize meanwhile
    d->Texto->setText("- Sponsored by");
    QTest::mouseClick(d->cmdAdd, Qt::LeftButton);
    Settle();
    // The rule replaced is Free prize, the one selected at confirmation, not the one the dialog
    // opened on. Free prize leaves popsweep.lst, and the edited text joins personal.lst with the
    // End marker.
    EXPECT_EQ(rules(), (QStringList{"- Sponsored by\t%", "- Sponsored\t%", "casino\t*"}));
    EXPECT_EQ(dir.read("popsweep.lst"), "*casino\r\n");
    EXPECT_EQ(dir.read("personal.lst"), "%- Sponsored by\r\n%- Sponsored\r\n");
}

TEST_F(FrmaddurlTest, ModifyOfARuleDeletedMeanwhileRemovesNothing) {
    frmmain& w = start();
    ClickRow(w.ui().lsttoclose, 1);  // casino
    QTest::mouseClick(w.ui().cmdModify, Qt::LeftButton);
    ASSERT_NE(dialog(), nullptr);
    messages.answers = {MessageAnswer::Yes};
    // Yes answers the delete confirmation, so casino goes while the dialog is still open.
    w.ui().mnuFile_del->trigger();  // the main window stays usable
    ASSERT_EQ(rules(), (QStringList{"- Sponsored\t%", "Free prize\t#"}));
    EXPECT_EQ(w.selectedRule(), -1) << "the selection did not pass to the next rule";
    dialog()->Texto->setText("casino royale");
    QTest::mouseClick(dialog()->cmdAdd, Qt::LeftButton);
    Settle();
    // With no rule selected nothing is removed; the new text is added with the * marker the dialog
    // loaded from casino.
    EXPECT_EQ(rules(), (QStringList{"casino royale\t*", "- Sponsored\t%", "Free prize\t#"}));
}

// A click on Add that comes while the scan cycle yields waits for the cycle's
// end: the duplicate box it shows would otherwise hold the cycle.
TEST_F(FrmaddurlTest, AddDuringAScanCycleWaitsForTheCycleAndTheScanGoesOn) {
    dir.write("popsweep.ini", "[Options]\r\nTime=20\r\n");
    frmmain& w = start();
    QTest::mouseClick(w.ui().cmdAdd, Qt::LeftButton);
    frmaddurl* d = dialog();
    QTest::keyClicks(d->Texto, "casino");  // a default rule: the store will say so
    bool clicked = false;
    // Presses Add from inside the scan's first yield, that is, in the middle of a cycle.
    sim.pump.onYield = [&] {
        if (clicked) return;
        clicked = true;
        QTest::mouseClick(d->cmdAdd, Qt::LeftButton);
    };
    bool boxInsideACycle = true;
    bool closedWhileShown = false;
    messages.whileShown = [&] {
        boxInsideACycle = program_->commands().ScanRunning();
        const WindowHandle popup =
            sim.desktop.open({0, "Online casino", "IEFrame", {0, 0, 300, 200}});
        closedWhileShown = RunEventsUntil([&] { return !sim.desktop.exists(popup); });
    };
    sim.desktop.open({0, "Morning news", "IEFrame", {0, 0, 800, 600}});
    ASSERT_TRUE(RunEventsUntil([&] { return !messages.shown.empty(); }));
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(boxInsideACycle);
    EXPECT_TRUE(closedWhileShown) << "the pop-up waited for the box";
    // The duplicate message; the dialog then closes, as after a successful Add.
    EXPECT_EQ(messages.shown.front().text, "The text you want to add is already in the database!");
    Settle();
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(FrmaddurlTest, APopUpIsClosedWhileTheModalDialogIsOpen) {
    dir.write("popsweep.ini", "[Options]\r\nTime=20\r\n");
    frmmain& w = start();
    w.ui().mnuFile_add->trigger();
    ASSERT_NE(dialog(), nullptr);
    // The modal dialog does not stop the scan: the pop-up is still closed.
    const WindowHandle popup = sim.desktop.open({0, "Online casino", "IEFrame", {0, 0, 300, 200}});
    EXPECT_TRUE(RunEventsUntil([&] { return !sim.desktop.exists(popup); }));
    EXPECT_TRUE(dialog()->isVisible());
    dialog()->close();
    Settle();
}

}  // namespace
}  // namespace popsweep
