// The cookie manager's form, off screen: its pages, ticks, deletions, filter
// and word list, and how it lives beside the scan.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>

#include "app/program.h"
#include "base/localized_text.h"
#include "base/settings.h"
#include "support/fake_url_cache.h"
#include "support/program_fixture.h"
#include "support/qt_events.h"
#include "ui/cookies/frmCookies.h"
#include "ui/mainwindow/frmmain.h"
#include "ui_frmCookies.h"
#include "ui_frmmain.h"

namespace popsweep {
namespace {

using test::RunEventsUntil;

using List = CookieManager::List;


// Reads column 0 of every model row in order. For CheckStateRole a row becomes "x" when Checked
// and "-" otherwise, so three rows with the first two ticked compare as {"x", "x", "-"}. Any other
// role gives the row's data as text.
QStringList Rows(QListView* view, Qt::ItemDataRole role = Qt::DisplayRole) {
    QStringList rows;
    for (int r = 0; r < view->model()->rowCount(); ++r) {
        const QVariant v = view->model()->index(r, 0).data(role);
        rows << (role == Qt::CheckStateRole ? (v.value<Qt::CheckState>() == Qt::Checked ? "x" : "-")
                                            : v.toString());
    }
    return rows;
}

// Texts of the list's items, top to bottom.
QStringList Words(QListWidget* list) {
    QStringList words;
    for (int r = 0; r < list->count(); ++r) words << list->item(r)->text();
    return words;
}

// Right-clicks a point near the top left of the viewport; the tests expect this to tick every row
// of that one list.
void RightClick(QListView* view) {
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, QPoint(20, 5));
}

// Clicks the centre of the row's rectangle in viewport coordinates, so it hits the row only while
// that row is on screen.
void ClickRow(QListWidget* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
}

// The form on its own, its commands run at once.
class FrmCookiesTest : public ::testing::Test {
protected:
    // Seven interleaved entries: the three names starting "Cookie:" land on the cookies list and
    // the four URLs on the cache list, each in the order added. The second cookie carries a
    // browser and profile, which the opening test reads back as its tooltip.
    FrmCookiesTest() {
        cache.addCookie("Cookie:sid@.popsweep.test/");
        cache.add("https://www.popsweep.test/app.js");
        cache.addCookie("Cookie:track@ads.tracker.test/px", "Chromium", "Default");
        cache.add("http://www.popsweep.test/old.css");
        cache.add("https://www.popsweep.test/Cookies.gif");
        cache.add("https://ads.tracker.test/pixel.gif");
        cache.addCookie("Cookie:pref@www.popsweep.test/");
    }
    // The manager is built before the form, which keeps a reference to it. Anything a test needs
    // during the listing (entries, refusals, words.lst, pump and clock hooks) must be set before
    // this call, since load() lists at once.
    frmCookies& open() {
        manager = std::make_unique<CookieManager>(CookieManagerContext{
            dir.path(), "PopSweep Zavere v.1.0.16 BETA", cache, texts, messages, pump, clock});
        // This runner calls each command immediately, so a click's result can be checked on the
        // next line.
        form = std::make_unique<frmCookies>(
            *manager, [](std::function<void()> c) { c(); }, QIcon());
        form->show();
        form->load();
        return *form;
    }
    Ui::frmCookies& ui() { return form->ui(); }

    test::TempDir dir;
    test::FakeUrlCache cache;
    Settings settings;
    // Takes dir and settings, so both must be declared above it: members are constructed in
    // declaration order.
    TextLookup texts{dir.path(), settings};
    test::FakeMessageBoxes messages;
    sim::SimEventPump pump;
    sim::SimClock clock;
    // Declared before form, so it is destroyed after it; the form still refers to the manager when
    // it goes.
    std::unique_ptr<CookieManager> manager;
    std::unique_ptr<frmCookies> form;
};

TEST_F(FrmCookiesTest, OpensOnTheCookiesPageWithBothLists) {
    frmCookies& f = open();
    EXPECT_EQ(f.windowTitle(), "PopSweep Zavere Cookie Manager");
    EXPECT_TRUE(ui().opCookie->isChecked());
    EXPECT_TRUE(ui().fr1->isVisible());
    EXPECT_FALSE(ui().fr2->isVisible());
    EXPECT_FALSE(ui().fr3->isVisible());
    EXPECT_EQ(Rows(ui().lstCookies),
              (QStringList{"Cookie:sid@.popsweep.test/", "Cookie:track@ads.tracker.test/px",
                           "Cookie:pref@www.popsweep.test/"}));
    EXPECT_EQ(Rows(ui().lstCache),
              (QStringList{"https://www.popsweep.test/app.js", "http://www.popsweep.test/old.css",
                           "https://www.popsweep.test/Cookies.gif",
                           "https://ads.tracker.test/pixel.gif"}));
    // Row 1 is the track cookie, added with "Chromium" and "Default".
    EXPECT_EQ(ui().lstCookies->model()->index(1, 0).data(Qt::ToolTipRole).toString(),
              "Chromium (profile Default)");
    // The total counts cookies only: three of the seven entries.
    EXPECT_EQ(ui().lblTotal->text(), "3");
    EXPECT_FALSE(ui().lblProgress->isVisible());
    // Filter is grey while its box is empty, and D and M are grey while no word is selected.
    EXPECT_FALSE(ui().cmdFilter->isEnabled());
    EXPECT_FALSE(ui().cmdD->isEnabled());
    EXPECT_FALSE(ui().cmdM->isEnabled());
    EXPECT_TRUE(ui().cmdA->isDefault());
    EXPECT_EQ(ui().cmdA->text(), "&A");
    EXPECT_EQ(ui().cmdD->toolTip(), "Delete");
    EXPECT_EQ(ui().cmdCache->text(), "Delete");
    EXPECT_EQ(ui().txtFilter->maxLength(), 3);
    EXPECT_TRUE(f.windowFlags() & Qt::Tool);
    EXPECT_FALSE(f.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    // The page toggles: exactly one page at a time.
    QTest::mouseClick(ui().opWords, Qt::LeftButton);
    EXPECT_TRUE(ui().fr3->isVisible());
    EXPECT_FALSE(ui().fr1->isVisible() || ui().fr2->isVisible());
    EXPECT_FALSE(ui().opCookie->isChecked());
    QTest::mouseClick(ui().opCache, Qt::LeftButton);
    EXPECT_TRUE(ui().fr2->isVisible());
    EXPECT_FALSE(ui().fr1->isVisible() || ui().fr3->isVisible());
}

TEST_F(FrmCookiesTest, RightClickTicksAllAndResetUnticksAndScrollsToTheTop) {
    // With the fixture's three cookies this makes 203 rows, enough for the list to scroll.
    for (int i = 0; i < 200; ++i) cache.addCookie("Cookie:n" + std::to_string(i) + "@bulk.test/");
    open();
    RightClick(ui().lstCookies);
    EXPECT_EQ(Rows(ui().lstCookies, Qt::CheckStateRole), QStringList(203, "x"));
    EXPECT_EQ(Rows(ui().lstCache, Qt::CheckStateRole), QStringList(4, "-")) << "only that list";
    ui().lstCookies->scrollToBottom();
    // Makes sure the list really scrolled; otherwise the later check for the top would pass with
    // no scrolling at all.
    ASSERT_GT(ui().lstCookies->verticalScrollBar()->value(), 0);
    QTest::mouseClick(ui().cmdResetCookies, Qt::LeftButton);
    EXPECT_EQ(Rows(ui().lstCookies, Qt::CheckStateRole), QStringList(203, "-"));
    EXPECT_EQ(ui().lstCookies->verticalScrollBar()->value(), 0);
    // A tick by hand reaches the manager.
    QTest::mouseClick(ui().opCache, Qt::LeftButton);
    // Row 0 of the cache list is app.js. Setting its check state through the model writes through
    // to the manager's item.
    const QModelIndex first = ui().lstCache->model()->index(0, 0);
    ui().lstCache->model()->setData(first, Qt::Checked, Qt::CheckStateRole);
    EXPECT_TRUE(manager->items(List::Cache)[0].ticked);
}

TEST_F(FrmCookiesTest, DeletesTheTickedAndShowsWhatStayed) {
    // The fake refuses this one entry, so after all three ticked cookies are deleted it is the
    // only one left, and the status counts one failure.
    cache.refuse = {"Cookie:pref@www.popsweep.test/"};
    open();
    RightClick(ui().lstCookies);
    QTest::mouseClick(ui().cmdDelete, Qt::LeftButton);
    EXPECT_EQ(Rows(ui().lstCookies), (QStringList{"Cookie:pref@www.popsweep.test/"}));
    EXPECT_EQ(ui().lblTotal->text(), "1");
    EXPECT_EQ(ui().lblStatus->text(), "1 entry could not be deleted.");

    // The Cache page's Delete leaves a name holding "Cookie"; the total still counts cookies.
    QTest::mouseClick(ui().opCache, Qt::LeftButton);
    RightClick(ui().lstCache);
    QTest::mouseClick(ui().cmdCache, Qt::LeftButton);
    EXPECT_EQ(Rows(ui().lstCache), (QStringList{"https://www.popsweep.test/Cookies.gif"}));
    EXPECT_EQ(ui().lblTotal->text(), "1");
    // This delete succeeds, so the failure notice from the cookies page is cleared.
    EXPECT_EQ(ui().lblStatus->text(), "");
}

TEST_F(FrmCookiesTest, TheFilterListsOnceAndEmptiesItsBox) {
    open();
    QTest::mouseClick(ui().opCache, Qt::LeftButton);
    QTest::keyClicks(ui().txtFilter, "GIFS");
    EXPECT_EQ(ui().txtFilter->text(), "GIF");
    EXPECT_TRUE(ui().cmdFilter->isEnabled());
    // "GIF" matches both ".gif" URLs, so this filter ignores case. After listing, it empties its
    // box, greys its button and moves focus to the list.
    QTest::mouseClick(ui().cmdFilter, Qt::LeftButton);
    EXPECT_EQ(Rows(ui().lstCache), (QStringList{"https://www.popsweep.test/Cookies.gif",
                                                "https://ads.tracker.test/pixel.gif"}));
    EXPECT_EQ(ui().txtFilter->text(), "");
    EXPECT_FALSE(ui().cmdFilter->isEnabled());
    EXPECT_TRUE(ui().txtFilter->isEnabled());
    EXPECT_EQ(form->focusWidget(), ui().lstCache);
    // Delete with nothing ticked lists again without the filter.
    QTest::mouseClick(ui().cmdCache, Qt::LeftButton);
    EXPECT_EQ(Rows(ui().lstCache).size(), 4);
}

TEST_F(FrmCookiesTest, TheWordPageEditsTheListAndTicksCookiesByWord) {
    // Three words, one per CRLF line, in the fixture's directory; the form reads them when it
    // loads.
    dir.write("words.lst", "track\r\nads\r\nPREF\r\n");
    open();
    QTest::mouseClick(ui().opWords, Qt::LeftButton);
    EXPECT_EQ(Words(ui().lstWords), (QStringList{"track", "ads", "PREF"}));

    // Selecting row 1 copies "ads" into the word box and enables D and M.
    ClickRow(ui().lstWords, 1);
    EXPECT_EQ(ui().txtWord->text(), "ads");
    EXPECT_TRUE(ui().cmdD->isEnabled() && ui().cmdM->isEnabled());
    ui().txtWord->setText("sid");
    // M replaces the selected word with the box's text and rewrites words.lst at once, with CRLF
    // endings.
    QTest::mouseClick(ui().cmdM, Qt::LeftButton);
    EXPECT_EQ(Words(ui().lstWords), (QStringList{"track", "sid", "PREF"}));
    EXPECT_EQ(dir.read("words.lst"), "track\r\nsid\r\nPREF\r\n");
    EXPECT_EQ(ui().txtWord->text(), "");
    EXPECT_EQ(ui().lstWords->currentRow(), -1) << "no word is selected after a save";
    QTest::mouseClick(ui().cmdM, Qt::LeftButton);  // nothing selected: nothing happens
    EXPECT_EQ(Words(ui().lstWords).size(), 3);

    // Enter adds the typed word, blanks and all.
    QTest::keyClicks(ui().txtWord, " px");
    QTest::keyClick(ui().txtWord, Qt::Key_Return);
    EXPECT_EQ(Words(ui().lstWords), (QStringList{"track", "sid", "PREF", " px"}));

    QTest::mouseClick(ui().opCookie, Qt::LeftButton);
    QTest::mouseClick(ui().cmdFilterWords, Qt::LeftButton);
    // The words are now track, sid, PREF and " px". Cookie 0 holds "sid" and cookie 1 holds
    // "track", so both are ticked. Cookie 2 holds "pref" in lower case and stays unticked. " px",
    // with its leading blank, matches nothing.
    EXPECT_EQ(Rows(ui().lstCookies, Qt::CheckStateRole), (QStringList{"x", "x", "-"}));

    // Deleting down to one word greys D and M; a click on it brings them back.
    QTest::mouseClick(ui().opWords, Qt::LeftButton);
    // Each of the three passes deletes the top word: track, then sid, then PREF, leaving " px".
    for (int left = 4; left > 1; --left) {
        ClickRow(ui().lstWords, 0);
        QTest::mouseClick(ui().cmdD, Qt::LeftButton);
    }
    EXPECT_EQ(Words(ui().lstWords), (QStringList{" px"}));
    // A delete leaves no word selected, so D and M stay grey until the next click.
    EXPECT_FALSE(ui().cmdD->isEnabled() || ui().cmdM->isEnabled());
    ClickRow(ui().lstWords, 0);
    EXPECT_TRUE(ui().cmdD->isEnabled() && ui().cmdM->isEnabled());
}

TEST_F(FrmCookiesTest, AListingShowsItsProgressAndACloseWaitsForItsEnd) {
    for (int i = 0; i < 500; ++i) cache.addCookie("Cookie:n" + std::to_string(i) + "@bulk.test/");
    // The sim clock moves on with every read, so time passes inside the listing and it yields to
    // the pump, which calls onYield.
    clock.advancePerRead = 1;
    bool sawProgress = false;
    bool pagesBlocked = false;
    bool closedInside = false;
    // Runs at each yield until the progress text has been seen. It lets Qt process events, records
    // whether the progress label shows and the pages are disabled, checks that no rows are shown
    // yet, and asks the form to close mid-listing.
    pump.onYield = [&] {
        QCoreApplication::processEvents();
        if (sawProgress) return;
        sawProgress = ui().lblProgress->isVisible() && ui().lblProgress->text().contains("entries");
        pagesBlocked = !ui().fr1->isEnabled() && !ui().fr2->isEnabled();
        EXPECT_EQ(ui().lstCookies->model()->rowCount(), 0) << "a half-made list is not shown";
        // The close must not take effect now; closedInside records whether it did.
        form->close();
        closedInside = !form->isVisible();
    };
    open();
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(pagesBlocked);
    EXPECT_FALSE(closedInside) << "the dialog went while its listing ran";
    // open() has returned, so the listing is over, and the close requested inside it now goes
    // through.
    EXPECT_TRUE(RunEventsUntil([&] { return !form->isVisible(); }))
        << "the close came after the listing";
    EXPECT_FALSE(ui().lblProgress->isVisible());
}

// The form inside the program: opened from the File menu, beside the scan.
class CookieManagerInProgramTest : public test::ProgramFixture {
protected:
    // Writes one "*casino" rule and plugs the fake cache into the program's ports. It then starts
    // the program and builds the main window on its commands, which is why the program must come
    // first.
    frmmain& start() {
        dir.write("popsweep.lst", "*casino\r\n");
        auto p = ports();
        p.urlCache = &cache;
        program_ = std::make_unique<Program>(dir.path(), p);
        program_->Begin({});
        window = std::make_unique<frmmain>(program_->commands());
        window->setTrayAvailability([] { return true; });
        program_->LoadMainWindow(*window);
        return *window;
    }
    // Runs `inside` once the cookie manager is open and loaded, then closes it.
    void withCookieManager(const std::function<void(frmCookies&)>& inside) {
        // The window must be active for Ctrl+K to reach its shortcut.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        bool ran = false;
        // Queued before the key press, because Ctrl+K opens the manager modally and returns only
        // once it closes, so this timer fires inside that modal loop. It waits for the manager to
        // show with cookies listed, runs `inside`, and then closes the manager whatever happened,
        // letting the key press return.
        QTimer::singleShot(0, window.get(), [&] {
            const bool loaded = RunEventsUntil([&] {
                return window->cookieManager() && window->cookieManager()->isVisible() &&
                       window->cookieManager()->ui().lstCookies->model()->rowCount() > 0;
            });
            EXPECT_TRUE(loaded);
            if (loaded) {
                inside(*window->cookieManager());
                ran = true;
            }
            if (window->cookieManager()) window->cookieManager()->close();
        });
        QTest::keyClick(window.get(), Qt::Key_K, Qt::ControlModifier);
        EXPECT_TRUE(ran) << "Ctrl+K did not open the cookie manager";
        EXPECT_EQ(window->cookieManager(), nullptr);
    }

    test::FakeUrlCache cache;
    std::unique_ptr<frmmain> window;
};

TEST_F(CookieManagerInProgramTest, CtrlKOpensItModalOverTheBrowsersStores) {
    cache.addCookie("Cookie:sid@.popsweep.test/");
    frmmain& w = start();
    EXPECT_TRUE(w.ui().mnuFile_Cookie->isEnabled());
    EXPECT_EQ(w.ui().mnuFile_Cookie->shortcut(), QKeySequence("Ctrl+K"));
    withCookieManager([&](frmCookies& f) {
        EXPECT_TRUE(f.isModal());
        EXPECT_EQ(Rows(f.ui().lstCookies), (QStringList{"Cookie:sid@.popsweep.test/"}));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr)
            << "the hourglass is gone once it is open";
        // From the tray menu, the command finds the manager open: no second one.
        w.ui().mnuFile_Cookie->trigger();
        EXPECT_EQ(w.cookieManager(), &f);
    });
}

// The scan goes on closing pop-ups while the manager is open, and a box that
// one of its commands opens never holds a scan cycle.
TEST_F(CookieManagerInProgramTest, TheScanGoesOnAndItsBoxesWaitForTheCycleToEnd) {
    dir.write("popsweep.ini", "[Options]\r\nTime=20\r\n");
    // Tied to Chromium, which the fake reports as running; the box at the end names that browser.
    cache.addCookie("Cookie:sid@.popsweep.test/", "Chromium", "Default");
    cache.runningBrowsers = {"Chromium"};
    start();
    window->selectRule(1);
    sim.desktop.open({0, "Morning news", "IEFrame", {0, 0, 800, 600}});
    bool boxInsideACycle = true;
    bool popupClosedWhileBoxUp = false;
    // Runs while the box is up: it records whether a scan cycle is in progress and checks that a
    // new casino pop-up still gets closed meanwhile.
    messages.whileShown = [&] {
        boxInsideACycle = program_->commands().ScanRunning();
        const WindowHandle popup = sim.desktop.open({0, "casino", "IEFrame", {0, 0, 800, 600}});
        popupClosedWhileBoxUp = RunEventsUntil([&] { return !sim.desktop.exists(popup); });
    };
    withCookieManager([&](frmCookies& f) {
        const WindowHandle popup = sim.desktop.open({0, "casino", "IEFrame", {0, 0, 800, 600}});
        EXPECT_TRUE(RunEventsUntil([&] { return !sim.desktop.exists(popup); }))
            << "the pop-up waited for the cookie manager";
        // The Delete is clicked in the middle of a cycle (the rule pass yields).
        RightClick(f.ui().lstCookies);
        bool clicked = false;
        // At the first yield of a running scan cycle this clicks Delete on the ticked cookie;
        // later yields do nothing.
        sim.pump.onYield = [&] {
            if (clicked || !program_->commands().ScanRunning()) return;
            clicked = true;
            QTest::mouseClick(f.ui().cmdDelete, Qt::LeftButton);
        };
        EXPECT_TRUE(RunEventsUntil([&] { return !messages.shown.empty(); }));
        // Cleared before this lambda's captured locals go out of scope.
        sim.pump.onYield = nullptr;
        EXPECT_TRUE(clicked);
    });
    ASSERT_EQ(messages.shown.size(), 1u);
    // The box names the running browser on its own indented line.
    EXPECT_NE(messages.shown[0].text.find("\r\n    Chromium\r\n"), std::string::npos);
    EXPECT_FALSE(boxInsideACycle) << "the box opened in the middle of a cycle";
    EXPECT_TRUE(popupClosedWhileBoxUp) << "the pop-up waited for the box";
}

}  // namespace
}  // namespace popsweep
