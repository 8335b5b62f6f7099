/*
 * Tests the dialog that lists open browser windows by their shown titles and turns a typed text
 * into a rule. ShownTitleOf is checked on its own, and the fixture drives the dialog the way the
 * Search command does. The fixture takes the engine's window snapshot first, then builds the
 * dialog over a fake view and calls Load. Each test feeds events such as SelectTitle, TextChanged,
 * Add, CloseWindow, Refresh and Unload, then reads the fake view, the rig's shown rule list, the
 * desktop's close requests and popsweep.ini.
 */
#include <gtest/gtest.h>

#include "base/profile_file.h"
#include "dialogs/dialog_rig.h"
#include "engine/browser_classes.h"

namespace popsweep {
namespace {

using test::DialogRig;
using test::FakeSearchAddView;
using Strings = std::vector<std::string>;

// The cases pin down two behaviours: the Internet Explorer suffix is cut at its first occurrence
// wherever it stands, and the Chromium suffix only when it ends the title, so a doubled Chromium
// suffix loses just the last copy and a trailing "!" keeps it whole.
TEST(ShownTitleOf, CutsTheBrowsersSuffix) {
    const struct {
        std::string title;
        std::string shown;
    } cases[] = {
        {"News - Microsoft Internet Explorer", "News"},
        {"A - Microsoft Internet Explorer - Microsoft Internet Explorer", "A"},
        {" - Microsoft Internet Explorer", ""},
        {"News - Microsoft Internet Explorer extra", "News"},  // the first occurrence, wherever
        {"Cheap pills \u2014 Mozilla Firefox", "Cheap pills"},
        {"Cheap pills \u2014 Mozilla Firefox Private Browsing", "Cheap pills"},
        {"Win big - Chromium", "Win big"},
        {"Win big - Chromium - Chromium", "Win big - Chromium"},
        {" - Chromium", ""},
        {"Win big - Chromium!", "Win big - Chromium!"},
        {"Plain title", "Plain title"},
    };
    for (const auto& c : cases) {
        // Streaming the input title names the failing case, since the loop hides which row failed.
        EXPECT_EQ(ShownTitleOf(c.title, TitleSuffixes::BuiltIn()), c.shown) << c.title;
    }
    // A suffix added in browsers.lst is cut too.
    EXPECT_EQ(ShownTitleOf("Page :: MyBrowser", TitleSuffixes({" :: MyBrowser"})), "Page");
}

class SearchAddDialogTest : public ::testing::Test {
protected:
    // The rig starts with one rule, so a single Add brings the count to two, as
    // LeavingRefreshesTheRuleCountOnce expects.
    SearchAddDialogTest() : rig({"*casino"}) {}
    // As the Search command opens it: a snapshot first.
    SearchAddDialog& open() {
        // The dialog lists only windows present at this snapshot; a window made later shows up
        // only after Refresh.
        rig.engine->TakeWindowSnapshot();
        // A fresh view per opening keeps flags such as unloaded and closeChecked from leaking
        // between dialogs opened in one test.
        view = FakeSearchAddView{};
        dialog = std::make_unique<SearchAddDialog>(rig.ports(), view);
        dialog->Load();
        return *dialog;
    }
    void type(const std::string& text) {
        // The view's text is set before the event, as an edit box holds its new content when it
        // reports the change.
        view.text = text;
        dialog->TextChanged(text);
    }
    std::string savedClose() const {
        // "<absent>" tells a key that was never written apart from one written with any value.
        return ProfileFile::Read(rig.dir.file("popsweep.ini"), "Options", "Close", "<absent>");
    }

    DialogRig rig;
    FakeSearchAddView view;
    std::unique_ptr<SearchAddDialog> dialog;
};

TEST_F(SearchAddDialogTest, ListsTheBrowserTitlesWithTheirHandles) {
    const WindowHandle news = rig.browser("News - Microsoft Internet Explorer");
    rig.other("Notes - Editor");
    const WindowHandle odd = rig.browser(" - Microsoft Internet Explorer");
    const WindowHandle pills = rig.browser("Cheap pills \u2014 Mozilla Firefox");
    SearchAddDialog& d = open();
    // The editor window is left out, and the empty shown title keeps its place at index 1, so
    // handles stay parallel to titles.
    EXPECT_EQ(view.titles, (Strings{"News", "", "Cheap pills"}));
    EXPECT_EQ(d.handles(),
              (Strings{std::to_string(news), std::to_string(odd), std::to_string(pills)}));
    EXPECT_EQ(view.captions["frmtitulos"], "Search & Add a Window");
    EXPECT_EQ(view.captions["ChkClose"], "&Close this window on \"Add\" event");
    EXPECT_EQ(view.position, TextPosition::Middle);
    EXPECT_FALSE(view.addEnabled);
    EXPECT_FALSE(view.closeEnabled);
    EXPECT_EQ(rig.dropShadows, 1);

    // The empty entry empties the box: Add stays grey and Close is not enabled.
    d.SelectTitle(1);
    EXPECT_EQ(view.text, "");
    EXPECT_FALSE(view.addEnabled);
    EXPECT_FALSE(view.closeEnabled);
    d.SelectTitle(2);
    EXPECT_EQ(view.text, "Cheap pills");
    EXPECT_TRUE(view.addEnabled);
    EXPECT_TRUE(view.closeEnabled);
}

TEST_F(SearchAddDialogTest, AddWithoutClosingTakesTheTitleOffTheList) {
    rig.browser("Morning news");
    rig.browser("Online casino offers");
    const WindowHandle bank = rig.browser("My bank");
    SearchAddDialog& d = open();
    // Index 1 is "Online casino offers"; the End position gives the "%" marker, while the default
    // Middle gives "*".
    d.SelectTitle(1);
    type("casino offers");
    d.PositionChosen(TextPosition::End);
    d.Add();
    EXPECT_EQ(rig.shown()[0], "casino offers\t%");
    // The title goes because it holds the added text; the bank neighbour moves from index 2 to 1.
    EXPECT_EQ(view.titles, (Strings{"Morning news", "My bank"}));
    EXPECT_EQ(d.handles().size(), 2u);
    EXPECT_FALSE(view.unloaded);
    EXPECT_FALSE(view.closeEnabled);
    EXPECT_EQ(view.text, "casino offers") << "the text stays";

    // The same rule again: added twice; no title is selected, so none goes.
    d.Add();
    // A second Add with no title selected still adds the same rule; duplicates are not refused.
    EXPECT_EQ(rig.shown()[1], "casino offers\t%");
    EXPECT_EQ(view.titles.size(), 2u);

    // The neighbour of the removed title is closed by its own handle.
    d.SelectTitle(1);
    d.CloseWindow();
    // Index 1 now means "My bank", so the handle list must have shifted with the title list.
    EXPECT_EQ(rig.desktop.closeRequests(), std::vector<WindowHandle>{bank});
    // The casino window was never closed by Add, so refreshing from the desktop brings it back.
    EXPECT_EQ(view.titles, (Strings{"Morning news", "Online casino offers"}))
        << "refreshed from the desktop";
    EXPECT_FALSE(view.closeEnabled);
}

TEST_F(SearchAddDialogTest, ATextTheTitleNoLongerHoldsLeavesTheTitle) {
    rig.browser("Online casino offers");
    SearchAddDialog& d = open();
    d.SelectTitle(0);
    // "Casino" is not in "Online casino offers" with letter case compared, so the title stays
    // listed.
    type("Casino");  // letter case counts
    d.Add();
    EXPECT_EQ(rig.shown()[0], "Casino\t*");
    EXPECT_EQ(view.titles, (Strings{"Online casino offers"}));
}

TEST_F(SearchAddDialogTest, CloseOnAddIsSavedAtOnceAndClosesTheDialogOnAdd) {
    rig.browser("Online casino offers");
    SearchAddDialog& d = open();
    EXPECT_FALSE(view.closeChecked);
    d.CloseOnAddClicked(true);
    EXPECT_EQ(savedClose(), "1");
    d.Unload();  // cancelled: the setting stays

    // Kept in memory only, Close would be lost: the next opening re-reads the file.
    rig.values().Close = "0";
    SearchAddDialog& again = open();
    EXPECT_TRUE(view.closeChecked);
    EXPECT_TRUE(again.closeChecked());
    again.SelectTitle(0);
    // With close-on-add checked, Add also unloads the dialog.
    again.Add();
    EXPECT_TRUE(view.unloaded);
    EXPECT_EQ(rig.shown()[0], "Online casino offers\t*");

    open();
    dialog->CloseOnAddClicked(false);
    EXPECT_EQ(savedClose(), "0");
}

TEST_F(SearchAddDialogTest, LoadWithCloseOnWritesEverySettingOnce) {
    rig.dir.write("popsweep.ini", "[Options]\r\nClose=1\r\n");
    // Load re-reads the file, so the unsaved 1234 gives way and the absent Time key is written
    // with 500.
    rig.values().Time = 1234;  // edited, never saved: reverts
    open();
    const std::string ini = rig.dir.read("popsweep.ini");
    EXPECT_NE(ini.find("Time=500"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Close=1"), std::string::npos) << ini;
}

TEST_F(SearchAddDialogTest, RefreshTakesANewSnapshot) {
    rig.browser("Morning news");
    SearchAddDialog& d = open();
    d.SelectTitle(0);
    const WindowHandle later = rig.browser("Popup - Chromium");
    d.Refresh();
    EXPECT_EQ(view.titles, (Strings{"Morning news", "Popup"}));
    EXPECT_EQ(d.handles()[1], std::to_string(later));
    // Refresh retakes the engine's snapshot as well as the dialog's list.
    EXPECT_EQ(rig.engine->snapshot().titles.size(), 2u) << "the main window's snapshot too";
    EXPECT_FALSE(view.closeEnabled);
    // A window gone before Close is no harm: nobody is asked.
    d.SelectTitle(1);
    rig.desktop.remove(later);
    d.CloseWindow();
    EXPECT_EQ(view.titles, (Strings{"Morning news"}));
}

TEST_F(SearchAddDialogTest, LeavingRefreshesTheRuleCountOnce) {
    rig.browser("Morning news");
    SearchAddDialog& d = open();
    d.SelectTitle(0);
    d.Add();
    EXPECT_EQ(rig.mainList.countCaption, "");
    d.Unload();
    d.Unload();
    // The caption changes only on Unload, and a second Unload leaves it as it was; two is the
    // starting rule plus the added one.
    EXPECT_EQ(rig.mainList.countCaption, "Total Rules: 2");
    EXPECT_TRUE(view.unloaded);
}

}  // namespace
}  // namespace popsweep
