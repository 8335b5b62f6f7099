/*
 * Drives the rule search dialog through the main window. A right click on the rule list or a menu
 * item opens it, typed text lists the matching rules, and choosing a listed rule selects the
 * matching row in the main window. A derived fixture fills the rule file with many case-twin
 * rules, so the duplicate check runs long enough for a timer to watch it mid-run. That timer
 * checks that the scan still closes pop-ups and that the progress label updates, and a second test
 * closes the dialog mid-check to see the check end. Each test closes its dialog and settles, so
 * deferred deletion runs before teardown.
 */
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "ui/dialogs/dialog_fixture.h"
#include "ui/dialogs/frmbusca.h"

namespace popsweep {
namespace {

// The rule file has four CRLF-ended lines. The first character of each line is the marker and the
// rest is the text, so "*FreeAds" is listed as "FreeAds".
class FrmbuscaTest : public test::DialogFixture {
protected:
    void SetUp() override {
        dir.write("popsweep.lst", "*FreeAds\r\n#ads\r\n*adserver\r\n*casino\r\n");
    }
    // Gives the dialog the window holds now; after a close and Settle it gives nullptr.
    frmbusca* dialog() { return window->searchRuleDialog(); }
    frmbusca* openByRightClick() {
        // A right click near the top of the list viewport opens the dialog; the result is null if
        // it did not open.
        QTest::mouseClick(window->ui().lsttoclose->viewport(), Qt::RightButton, {}, QPoint(20, 5));
        return dialog();
    }
};

TEST_F(FrmbuscaTest, FindsRulesAndSelectsThemInTheMainWindow) {
    frmmain& w = start();
    frmbusca* d = openByRightClick();
    ASSERT_NE(d, nullptr);
    // Non-modal and on top, with an empty counter and both buttons off before any search.
    EXPECT_EQ(d->windowModality(), Qt::NonModal);
    EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(d->windowTitle(), "Search Rule");
    EXPECT_EQ(d->frasearch->title(), "Rules: ");
    EXPECT_EQ(d->lblstat->text(), "0/0");
    EXPECT_FALSE(d->cmdSearch->isEnabled());
    EXPECT_FALSE(d->cmdGo->isEnabled());

    // Matching ignores case: "ADS" finds FreeAds, ads and adserver in file order, while casino has
    // no match.
    QTest::keyClicks(d->txtbusca, "ADS");
    QTest::keyClick(d->txtbusca, Qt::Key_Return);
    EXPECT_EQ(Entries(d->lstfinded), (QStringList{"FreeAds", "ads", "adserver"}));
    // ads: the first rule that ends with it is FreeAds.
    ClickRow(d->lstfinded, 1);
    // The main window acts as after a user click: the title box is filled and Modify is enabled.
    EXPECT_EQ(w.ui().lsttoclose->currentRow(), 0);
    EXPECT_EQ(w.ui().txtbusca->text(), "FreeAds");
    EXPECT_TRUE(w.ui().cmdModify->isEnabled());
    EXPECT_TRUE(d->cmdGo->isEnabled());
    QTest::keyClick(d->lstfinded, Qt::Key_Down);  // the keyboard chooses too
    // Down moves from row 1 to row 2, "adserver", and the main window's selection follows it.
    EXPECT_EQ(w.ui().txtbusca->text(), "adserver");
    // Go closes the dialog, and Settle lets the deferred delete run; the main window keeps the
    // selection.
    QTest::mouseClick(d->cmdGo, Qt::LeftButton);
    Settle();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(w.ui().txtbusca->text(), "adserver");

    // The menu item opens it too; a search with no match says so.
    w.ui().mnuFile_duplicated->trigger();
    // A new dialog, since the old one was deleted.
    ASSERT_NE(dialog(), nullptr);
    QTest::keyClicks(dialog()->txtbusca, "poker");
    QTest::mouseClick(dialog()->cmdSearch, Qt::LeftButton);
    EXPECT_EQ(dialog()->lstfinded->count(), 0);
    // messages records each box shown, so one entry means only the not-found notice came up.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "The specified search string was not found");
    dialog()->close();
    Settle();
}

// Worked count: kRules / 2 = 400 passes write "*offer i" and "#OFFER i", then "*casino" is added,
// giving 801 rules. Time=20 in the ini makes the scan tick often.
class DuplicateCheckFormTest : public FrmbuscaTest {
protected:
    // Many rules, each text twice in different letter case: a check long
    // enough for the scan to tick many times in it.
    void SetUp() override {
        std::string lines;
        for (int i = 0; i < kRules / 2; ++i) {
            lines += "*offer " + std::to_string(i) + "\r\n#OFFER " + std::to_string(i) + "\r\n";
        }
        dir.write("popsweep.lst", lines + "*casino\r\n");
        dir.write("popsweep.ini", "[Options]\r\nTime=20\r\n");
    }
    static constexpr int kRules = 800;
};

TEST_F(DuplicateCheckFormTest, TheScanGoesOnAndTheProgressShowsWhileItRuns) {
    start();
    frmbusca* d = openByRightClick();
    ASSERT_NE(d, nullptr);
    d->logic().setYieldInterval(0);  // a turn after every rule: the longest check
    // Answers the box shown when the check starts; the closing test below counts that box as the
    // only one.
    messages.answers = {MessageAnswer::Yes};
    WindowHandle popup = 0;
    bool closedDuringCheck = false;
    QString progressSeen;
    QTimer watch;
    // The timer fires only while the click handler runs the check and yields. It records the first
    // progress text, opens one casino pop-up, and notes whether the scan closed it while the check
    // still runs.
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!d->logic().checking()) return;
        if (progressSeen.isEmpty()) progressSeen = d->lblstat->text();
        if (popup == 0) popup = sim.desktop.open({0, "Online casino", "IEFrame", {0, 0, 300, 200}});
        if (!sim.desktop.exists(popup)) closedDuringCheck = true;
    });
    watch.start();
    // Returns only once the check is over, so every timeout above happened inside it.
    QTest::mouseClick(d->cmdDuplicated, Qt::LeftButton);
    watch.stop();
    EXPECT_TRUE(closedDuringCheck) << "the pop-up waited for the check";
    // 801 is the 800 generated rules plus casino.
    EXPECT_TRUE(progressSeen.endsWith("/801")) << progressSeen.toStdString();
    // The label is cleared when the check ends.
    EXPECT_EQ(d->lblstat->text(), "");
    EXPECT_EQ(d->lstfinded->count(), kRules);  // each text once for its twin
    EXPECT_EQ(messages.shown.back().text, "Search duplicated strings finished!");
    EXPECT_TRUE(d->cmdDuplicated->isEnabled());
    d->close();
    Settle();
}

TEST_F(DuplicateCheckFormTest, ClosingTheDialogInTheMiddleEndsTheCheck) {
    start();
    frmbusca* d = openByRightClick();
    ASSERT_NE(d, nullptr);
    d->logic().setYieldInterval(0);
    messages.answers = {MessageAnswer::Yes};
    // After 30 ms the dialog is closed from inside the check's yields.
    QTimer::singleShot(30, d, [d] { d->close(); });
    // QPointer turns null when Qt deletes the dialog, which shows whether it outlived the check.
    QPointer<frmbusca> alive(d);
    QTest::mouseClick(d->cmdDuplicated, Qt::LeftButton);
    // The one box is the start question; the finished message never came.
    EXPECT_EQ(messages.shown.size(), 1u) << "no finished message";
    Settle();
    EXPECT_TRUE(alive.isNull()) << "the form went once the check let go of it";
    EXPECT_EQ(dialog(), nullptr);
    // The program goes on: a new dialog opens and searches.
    frmbusca* again = openByRightClick();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->lstfinded->count(), 0);
    again->close();
    Settle();
}

}  // namespace
}  // namespace popsweep
