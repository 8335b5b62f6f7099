// The browser class viewer's logic on the simulated desktop.
#include <gtest/gtest.h>

#include <optional>

#include "dialogs/class_viewer.h"
#include "engine/snapshot.h"
#include "platform/sim/sim_desktop.h"

namespace popsweep {
namespace {

// Keeps the last values the viewer pushed. page is optional so a page never shown can be told
// apart from either page.
class RecordingClassView : public ClassViewerView {
public:
    void showTitles(const std::vector<std::string>& t, const std::string& c) override {
        titles = t;
        count = c;
    }
    void showCurrentClass(const std::string& c) override { current = c; }
    void showAddedClasses(const std::vector<std::string>& c) override { added = c; }
    void setAddEnabled(bool e) override { addEnabled = e; }
    void setDeleteEnabled(bool e) override { deleteEnabled = e; }
    void showPage(ClassViewerPage p) override { page = p; }

    std::vector<std::string> titles;
    std::string count;
    std::string current;
    std::vector<std::string> added;
    bool addEnabled = true;
    bool deleteEnabled = true;
    std::optional<ClassViewerPage> page;
};

class ClassViewerTest : public ::testing::Test {
protected:
    // The table starts with one entry so that additions and deletions can be seen around it.
    ClassViewerTest() { runtime.BrowserClassTable = {"ieframe"}; }
    sim::SimDesktop desktop;
    RuntimeValues runtime;
    RecordingClassView view;
    // Declared last because members are built in declaration order, and the viewer takes
    // references to the three members above.
    ClassViewer viewer{desktop, runtime, view};
};

// The untitled window is left out. Both "Twin" rows get FirstClass, the class of the first window
// found with that title, though the second window's class is SecondClass; the count is shown as
// text.
TEST_F(ClassViewerTest, ListsTitledWindowsWithTheClassTheirTitleFindsFirst) {
    desktop.open({0, "", "Untitled"});
    desktop.open({0, "Editor", "Gedit"});
    desktop.open({0, "Twin", "FirstClass", {}, 0, /*minimised=*/true});
    desktop.open({0, "Twin", "SecondClass"});
    viewer.Load();
    EXPECT_EQ(view.titles, (std::vector<std::string>{"Editor", "Twin", "Twin"}));
    EXPECT_EQ(viewer.listing().classes,
              (std::vector<std::string>{"Gedit", "FirstClass", "FirstClass"}));
    EXPECT_EQ(view.count, "3");
    EXPECT_EQ(view.current, "none");
    EXPECT_FALSE(view.addEnabled);
    EXPECT_FALSE(view.deleteEnabled);
}

TEST_F(ClassViewerTest, AddPutsTheClassInLowerCaseIntoTheTableSoTheScanWatchesIt) {
    const WindowHandle other = desktop.open({0, "Odd Browser - page", "OddBrowser"});
    viewer.Load();
    // With no row clicked there is no current class, so Add changes neither the list nor the
    // table, and the snapshot finds no browser.
    viewer.Add();  // nothing clicked yet
    EXPECT_TRUE(view.added.empty());
    EXPECT_TRUE(TakeWindowSnapshot(desktop, runtime.BrowserClassTable).handles.empty());

    viewer.TitleClicked(0);
    EXPECT_EQ(view.current, "OddBrowser");
    EXPECT_TRUE(view.addEnabled);
    // The second Add appends a duplicate, so the table holds three entries.
    viewer.Add();
    viewer.Add();  // twice: no test for a class already there
    EXPECT_EQ(view.added, (std::vector<std::string>{"oddbrowser", "oddbrowser"}));
    EXPECT_EQ(runtime.BrowserClassTable,
              (std::vector<std::string>{"ieframe", "oddbrowser", "oddbrowser"}));
    EXPECT_EQ(view.page, ClassViewerPage::Classes);
    EXPECT_TRUE(view.deleteEnabled);
    // Once the lowercase entry is in the table, the snapshot picks up the window whose class is
    // "OddBrowser".
    EXPECT_EQ(TakeWindowSnapshot(desktop, runtime.BrowserClassTable).handles,
              std::vector<std::string>{HandleText(other)});

    // Delete takes one of them back out of the list and the table.
    viewer.Delete(1);
    // Index 5 is beyond the one remaining entry and changes nothing.
    viewer.Delete(5);
    EXPECT_EQ(view.added, std::vector<std::string>{"oddbrowser"});
    EXPECT_EQ(runtime.BrowserClassTable, (std::vector<std::string>{"ieframe", "oddbrowser"}));
}

TEST_F(ClassViewerTest, RefreshForgetsTheCurrentClassAndPagesSwitchDelete) {
    desktop.open({0, "Editor", "Gedit"});
    viewer.Load();
    viewer.TitleClicked(0);
    desktop.open({0, "Terminal", "XTerm"});
    // Refresh relists both windows and drops the clicked class, so the Add that follows leaves the
    // table alone.
    viewer.Refresh();
    EXPECT_EQ(view.titles, (std::vector<std::string>{"Editor", "Terminal"}));
    EXPECT_EQ(view.current, "none");
    EXPECT_FALSE(view.addEnabled);
    viewer.Add();
    EXPECT_EQ(runtime.BrowserClassTable, std::vector<std::string>{"ieframe"});
    // A row past the list leaves the current class at "none".
    viewer.TitleClicked(7);  // no such row
    EXPECT_EQ(view.current, "none");

    // Delete is enabled only on the Classes page, and each page switch sets it again.
    viewer.ClassesPageClicked();
    EXPECT_EQ(view.page, ClassViewerPage::Classes);
    EXPECT_TRUE(view.deleteEnabled);
    viewer.WindowsPageClicked();
    EXPECT_EQ(view.page, ClassViewerPage::Windows);
    EXPECT_FALSE(view.deleteEnabled);
}

}  // namespace
}  // namespace popsweep
