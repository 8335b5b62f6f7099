/*
 * Checks Safe Mode and Panic on a simulated desktop. Switching Safe Mode on records the handles of
 * the browser windows open at that moment. Each later scan cycle asks every other browser window
 * to close and logs "with Safe Mode". Panic asks every browser window to close once and leaves no
 * log, sound or kill count.
 */
#include <gtest/gtest.h>

#include "engine_rig.h"

namespace popsweep {
namespace {

using Handles = std::vector<WindowHandle>;
using Strings = std::vector<std::string>;

TEST(SafeMode, KeepsTheWindowsOpenWhenItBeganAndClosesNewOnes) {
    // With one rule, only a window at snapshot position 0 could select it; a and b hold positions
    // 0 and 1, and the two new windows hold 2 and 3.
    test::EngineRig rig({"*never"});
    rig.values().Log = "1";
    const WindowHandle a = rig.browser("Mail");
    const WindowHandle b = rig.browser("Bank");
    const WindowHandle notes = rig.other("Notes");
    // The menu writes "1" to the runtime flag, ticks the view and stores the handles as decimal
    // text, leaving out the non-browser window.
    rig.engine->ToggleSafeModeByMenu();
    EXPECT_EQ(rig.runtime.SafeModeFlag, "1");
    EXPECT_TRUE(rig.view.safeModeChecked);
    EXPECT_EQ(rig.engine->safeList(), (Strings{std::to_string(a), std::to_string(b)}));

    // Windows are known by handle: a new window with a known title is closed.
    const WindowHandle popup = rig.browser("Bank");
    const WindowHandle small = rig.browser("tiny", 10, 10);
    rig.values().CloseHW = "1";  // not looked at in Safe Mode
    rig.engine->ScanCycle();
    // popup shares b's title but has a new handle, so both new windows go, in snapshot order.
    EXPECT_EQ(rig.desktop.closeRequests(), (Handles{popup, small}));
    EXPECT_TRUE(rig.desktop.exists(a) && rig.desktop.exists(b) && rig.desktop.exists(notes));
    const Strings lines = rig.logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "12/3/2003 2:15:09 PM closed hWnd:" + std::to_string(popup) + " with Safe Mode");
    // The entry of the rule list at the window's snapshot position is selected
    // when the list has one there.
    EXPECT_EQ(rig.view.selections, (std::vector<int>{}));
    // The saved kill count grows by one per closed window.
    EXPECT_EQ(rig.savedKilled(), "2");
}

TEST(SafeMode, SelectsTheRuleAtTheWindowsPositionWhenThereIsOne) {
    test::EngineRig rig({"*zero", "*one", "*two"});
    rig.engine->ToggleSafeModeByMenu();
    rig.browser("first");
    rig.browser("second");
    rig.engine->ScanCycle();
    // Windows at snapshot positions 0 and 1 with three rules select entries 0 and 1.
    EXPECT_EQ(rig.view.selections, (std::vector<int>{0, 1}));
}

TEST(SafeMode, WithNothingOpenEveryBrowserWindowIsClosedOnEveryCycle) {
    test::EngineRig rig;
    rig.engine->ToggleSafeModeByMenu();
    EXPECT_TRUE(rig.engine->safeList().empty());
    // An empty list spares nothing, and the count builds up to 3 across cycles.
    for (int cycle = 0; cycle < 3; ++cycle) {
        const WindowHandle w = rig.browser("opened by the user");
        rig.engine->ScanCycle();
        EXPECT_FALSE(rig.desktop.exists(w));
    }
    EXPECT_EQ(rig.savedKilled(), "3");
}

TEST(SafeMode, MenuOffEmptiesTheListAndOnRemembersTheNewMoment) {
    test::EngineRig rig;
    const WindowHandle a = rig.browser("a");
    rig.engine->ToggleSafeModeByMenu();
    rig.engine->ToggleSafeModeByMenu();
    EXPECT_TRUE(rig.engine->safeList().empty());
    EXPECT_FALSE(rig.view.safeModeChecked);
    EXPECT_EQ(rig.runtime.SafeModeFlag, "0");
    rig.desktop.remove(a);
    const WindowHandle b = rig.browser("b");
    // Switching on again takes a fresh record, and only b is open now.
    rig.engine->ToggleSafeModeByMenu();
    EXPECT_EQ(rig.engine->safeList(), Strings{std::to_string(b)});
}

TEST(SafeMode, CheckBoxAppendsWithoutEmptyingAndClearsWhenUnticked) {
    test::EngineRig rig;
    const WindowHandle a = rig.browser("a");
    rig.engine->SetSafeModeFromCheckBox(true);
    const WindowHandle b = rig.browser("b");
    rig.engine->SetSafeModeFromCheckBox(true);  // the Options dialog opened again
    // Each tick of the box appends the windows open at that call without emptying the list first,
    // so a appears twice.
    EXPECT_EQ(rig.engine->safeList(), (Strings{std::to_string(a), std::to_string(a),
                                               std::to_string(b)}));
    EXPECT_TRUE(rig.view.safeModeChecked);
    EXPECT_EQ(rig.runtime.SafeModeFlag, "1");
    rig.engine->SetSafeModeFromCheckBox(false);
    EXPECT_TRUE(rig.engine->safeList().empty());
    EXPECT_FALSE(rig.view.safeModeChecked);
    EXPECT_EQ(rig.runtime.SafeModeFlag, "0");
}

TEST(SafeMode, AnyFlagOtherThanZeroRunsOnlyTheSafeModePass) {
    test::EngineRig rig({"*casino"});
    // Any value but "0" runs the Safe Mode pass, so the log names Safe Mode, not the matching
    // rule.
    rig.runtime.SafeModeFlag = "yes";
    const WindowHandle w = rig.browser("casino");
    rig.values().Log = "1";
    rig.engine->ScanCycle();
    EXPECT_EQ(rig.desktop.closeRequests(), Handles{w});
    ASSERT_EQ(rig.logLines().size(), 1u);
    EXPECT_NE(rig.logLines()[0].find("with Safe Mode"), std::string::npos);
}

TEST(Panic, ClosesEveryBrowserWindowOnceWithoutRecording) {
    test::EngineRig rig;
    rig.values().Log = "1";
    const WindowHandle a = rig.browser("a");
    const WindowHandle b = rig.browser("b");
    const WindowHandle notes = rig.other("notes");
    rig.engine->Panic();  // scanning need not be enabled: no timer is involved
    EXPECT_EQ(rig.desktop.closeRequests(), (Handles{a, b}));
    EXPECT_TRUE(rig.desktop.exists(notes));
    EXPECT_FALSE(rig.dir.exists("popsweep.log"));
    EXPECT_TRUE(rig.sound.events.empty());
    // "<absent>" shows the kill count was never saved.
    EXPECT_EQ(rig.savedKilled(), "<absent>");
}

}  // namespace
}  // namespace popsweep
