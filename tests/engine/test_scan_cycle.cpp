#include <gtest/gtest.h>

#include "engine/rule_match.h"
#include "engine_rig.h"

namespace popsweep {
namespace {

using Handles = std::vector<WindowHandle>;
using Strings = std::vector<std::string>;
using sim::SimRequest;

TEST(ScanCycle, ClosesMatchingBrowserWindowsOnly) {
    test::EngineRig rig({"*casino", "#Free"});
    const WindowHandle casino = rig.browser("Big casino - Microsoft Internet Explorer");
    const WindowHandle news = rig.browser("Morning news");
    rig.other("casino notes - Notepad");
    const WindowHandle freebie = rig.browser("Free stuff");
    rig.engine->ScanCycle();
    EXPECT_EQ(rig.desktop.closeRequests(), (Handles{casino, freebie}));
    EXPECT_TRUE(rig.desktop.exists(news));
    EXPECT_EQ(rig.savedKilled(), "2");
    EXPECT_EQ(rig.sound.events, (Strings{"beep", "beep"}));
}

TEST(ScanCycle, AWindowMatchingSeveralRulesIsAskedAndRecordedOnce) {
    test::EngineRig rig({"*casino", "?casino", "#Big", "*poker"});
    rig.values().Log = "1";
    const WindowHandle w = rig.browser("Big casino");
    rig.engine->ScanCycle();
    EXPECT_EQ(rig.desktop.closeRequests(), (Handles{w}));
    EXPECT_EQ(rig.logLines(),
              (Strings{"12/3/2003 2:15:09 PM closed hWnd:" + std::to_string(w) + " with rule 'casino'"}));
    EXPECT_EQ(rig.view.selections, (std::vector<int>{0}));
    EXPECT_EQ(rig.savedKilled(), "1");
}

// Windows that never go: each is asked, logged, sounded and counted once, asked
// again only after a pause, and never stands in the way of a new pop-up.
TEST(ScanCycle, WindowsThatIgnoreTheRequestAreRecordedOnceAndAskedAgainRarely) {
    test::EngineRig rig({"*casino"});
    rig.values().Log = "1";
    rig.desktop.windowsHonourClose = false;
    Handles stubborn;
    for (int i = 0; i < 20; ++i) stubborn.push_back(rig.browser("casino " + std::to_string(i)));

    rig.engine->ScanCycle();
    EXPECT_EQ(rig.desktop.closeRequests(), stubborn);
    rig.clock.steady += 500;
    const WindowHandle fresh = rig.browser("new casino");
    rig.engine->ScanCycle();
    EXPECT_EQ(rig.desktop.closeRequests().size(), 21u) << "only the new window is asked";
    EXPECT_EQ(rig.desktop.closeRequests().back(), fresh);

    rig.clock.steady += ScanEngine::kAskAgainAfterMs;
    rig.engine->ScanCycle();
    EXPECT_EQ(rig.desktop.closeRequests().size(), 42u) << "every window is asked again";
    EXPECT_EQ(rig.logLines().size(), 21u);
    EXPECT_EQ(rig.savedKilled(), "21");
    EXPECT_EQ(rig.sound.events.size(), 21u);
}

// A cycle tells what it spent looking at the desktop from what it spent closing
// windows and giving the event loop its turns: only looking is what a storm of
// changes can make it repeat.
TEST(ScanCycle, CountsTheProcessorTimeSpentLooking) {
    test::EngineRig rig({"*casino"});
    rig.desktop.windowsHonourClose = false;
    rig.browser("news");
    // Every question to the desktop costs a millisecond of processor time, and
    // so does every turn of the event loop.
    rig.desktop.onCall = [&rig] { rig.clock.cpu += 1000; };
    rig.pump.onYield = [&rig] { rig.clock.cpu += 1000; };
    rig.engine->ScanCycle();
    EXPECT_EQ(rig.engine->lookingCpuMicroseconds(), 1000) << "the snapshot";

    rig.browser("casino");
    rig.engine->ScanCycle();
    EXPECT_EQ(rig.engine->lookingCpuMicroseconds(), 1000) << "the close request is not looking";

    // The window refuses and was asked a moment ago: it is passed by.
    rig.view.minimised = false;
    rig.engine->ScanCycle();
    EXPECT_GE(rig.pump.yields, 1) << "a shown window gets its turns";
    EXPECT_EQ(rig.engine->lookingCpuMicroseconds(), 1000) << "a turn of the event loop is not looking";
}

TEST(ScanCycle, AWindowGoneWhenAskedIsNotRecordedAndAReusedIdIsANewWindow) {
    test::EngineRig rig({"*casino"});
    rig.values().Log = "1";
    const WindowHandle gone = rig.browser("casino");
    // Listed by the snapshot, gone by the time it is asked.
    rig.desktop.vanishAfterCalls(gone, 1);
    rig.engine->ScanCycle();
    EXPECT_EQ(rig.desktop.closeRequests(), Handles{gone});
    EXPECT_EQ(rig.logText(), "");
    EXPECT_EQ(rig.savedKilled(), "<absent>");

    // A window asked and closed; a tick later the window system gives its id
    // to a new one.
    const WindowHandle closed = rig.browser("casino again");
    rig.engine->ScanCycle();
    rig.engine->ScanCycle();
    rig.desktop.open({closed, "casino once more", "IEFrame", {0, 0, 800, 600}});
    rig.engine->ScanCycle();
    EXPECT_EQ(rig.desktop.closeRequests(), (Handles{gone, closed, closed}));
    EXPECT_EQ(rig.logLines().size(), 2u);
}

TEST(ScanCycle, RetitlesTheHostileVendorOnceAndJudgesTheOldTitle) {
    test::EngineRig rig({"*River`s"});
    rig.values().Log = "1";
    rig.desktop.windowsHonourClose = false;  // a window that ignores close requests
    const WindowHandle w = rig.browser("Welcome to River`s Edge Software!");
    rig.engine->ScanCycle();
    rig.engine->ScanCycle();
    const std::string retitled = "-=( PopSweep Zavere )=- Kicking Edge Software (sucks!)";
    EXPECT_EQ(rig.desktop.requests(),
              (std::vector<SimRequest>{{SimRequest::Kind::Retitle, w, retitled},
                                       {SimRequest::Kind::Close, w, {}}}));
    EXPECT_EQ(rig.desktop.find(w)->title, retitled);
}

struct SmallCase {
    const char* mode;
    int width;
    int height;
    bool closed;
};

TEST(ScanCycle, SmallWindowsByModeWithStrictLimits) {
    const SmallCase cases[] = {
        {"1", 200, 250, true},  {"1", 200, 300, false}, {"1", 300, 200, false},
        {"0", 200, 250, true},  {"0", 200, 300, true},  {"0", 300, 300, false},
        {"x", 400, 299, true},  // any mode other than "1" is OR
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        test::EngineRig rig;
        rig.values().CloseHW = "1";
        rig.values().CloseMode = c.mode;
        rig.values().Log = "1";
        const WindowHandle w = rig.browser("Some page", c.width, c.height);
        rig.engine->ScanCycle();
        EXPECT_EQ(rig.desktop.closeRequests(), c.closed ? Handles{w} : Handles{});
        if (c.closed) {
            const std::string mode = std::string(c.mode) == "1" ? "AND Mode" : "OR Mode";
            EXPECT_EQ(rig.logLines(), Strings{"12/3/2003 2:15:09 PM closed hWnd:" +
                                              std::to_string(w) + " with rule '" + mode + "'"});
            EXPECT_TRUE(rig.view.selections.empty());
        }
    }
}

TEST(ScanCycle, SmallWindowAlsoMatchedByARuleIsClosedOnce) {
    test::EngineRig rig({"*ad"});
    rig.values().CloseHW = "1";
    const WindowHandle w = rig.browser("an ad", 100, 100);
    rig.engine->ScanCycle();
    EXPECT_EQ(rig.desktop.closeRequests(), (Handles{w}));
    EXPECT_EQ(rig.savedKilled(), "1");
}

TEST(ScanCycle, MinimisedBrowserWindowDoesNotStopTheCycle) {
    test::EngineRig rig({"*casino"});
    rig.values().CloseHW = "1";
    rig.desktop.open({0, "My mail", "IEFrame", {0, 0, 100, 100}, 0, /*minimised=*/true});
    const WindowHandle small = rig.browser("tiny", 50, 50);
    const WindowHandle casino = rig.browser("casino");
    rig.engine->ScanCycle();
    EXPECT_EQ(rig.desktop.closeRequests(), (Handles{small, casino}));
}

TEST(ScanCycle, WindowGoneBeforeItIsMeasuredIsNotCountedAsClosed) {
    test::EngineRig rig;
    rig.values().CloseHW = "1";
    rig.values().Log = "1";
    const WindowHandle gone = rig.browser("leaving", 800, 600);
    const WindowHandle small = rig.browser("small", 50, 50);
    // Gone after the snapshot's enumeration, before it is measured.
    rig.desktop.vanishAfterCalls(gone, 1);
    rig.engine->ScanCycle();
    EXPECT_EQ(rig.desktop.closeRequests(), Handles{small});
    EXPECT_EQ(rig.logLines().size(), 1u);
    EXPECT_EQ(rig.savedKilled(), "1");
}

struct YieldCase {
    const char* name;
    bool minimised;
    bool shown;
    std::int64_t msPerClockReading;
    int expected;  // 2 windows, 3 rules of which 1 matches each
};

// A cycle yields when time has passed, whether the window is shown or not: a
// shown window costs the cycle no more than a hidden one. A window that is not
// minimised gets one turn before the snapshot, as a tick always gave it.
TEST(ScanCycle, YieldsWhenTimeHasPassedWhateverTheWindowState) {
    const std::int64_t slow = ScanEngine::kYieldEveryMs;
    const YieldCase cases[] = {
        {"HiddenInTray, fast", true, false, 0, 0},
        {"NotMinimisedButHidden, fast", false, false, 0, 1},
        {"Shown, fast", false, true, 0, 1},
        // At a match and at the end of each window.
        {"HiddenInTray, slow", true, false, slow, 2 * 2},
        {"Shown, slow", false, true, slow, 1 + 2 * 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::EngineRig rig({"*x", "*one", "*two"});
        rig.desktop.windowsHonourClose = false;
        rig.view.minimised = c.minimised;
        rig.view.shown = c.shown;
        rig.clock.advancePerRead = c.msPerClockReading;
        rig.browser("one");
        rig.browser("two");
        rig.engine->ScanCycle();
        EXPECT_EQ(rig.pump.yields, c.expected);
        EXPECT_EQ(rig.desktop.closeRequests().size(), 2u);
    }
}

TEST(ScanCycle, ALongRunOfRulesThatDoNotMatchStillYieldsOnTime) {
    std::vector<std::string> rules(5000, "*never");
    rules.push_back("*casino");
    test::EngineRig rig(rules);
    rig.clock.advancePerRead = ScanEngine::kYieldEveryMs;
    rig.browser("casino");
    // A command run in the middle of the cycle: the user deletes the last rule.
    rig.pump.onYield = [&] {
        if (rig.pump.yields == 1) rig.rules->RemoveRuleAt(5000);
    };
    rig.engine->ScanCycle();
    EXPECT_GE(rig.pump.yields, 1);
    EXPECT_TRUE(rig.desktop.closeRequests().empty()) << "the deleted rule was still judged";
}

TEST(ScanCycle, ATickDuringACycleDoesNotStartAnother) {
    test::EngineRig rig({"*casino"});
    rig.view.shown = true;
    rig.view.minimised = false;
    rig.clock.advancePerRead = ScanEngine::kYieldEveryMs;
    const WindowHandle w = rig.browser("casino");
    int nested = 0;
    rig.pump.onYield = [&] {
        EXPECT_TRUE(rig.engine->cycleRunning());
        ++nested;
        rig.engine->ScanCycle();  // the timer fires while the cycle yields
    };
    rig.engine->ScanCycle();
    EXPECT_GT(nested, 0);
    EXPECT_FALSE(rig.engine->cycleRunning());
    EXPECT_EQ(rig.desktop.closeRequests(), Handles{w});
}

TEST(ScanCycle, ListsChangedWhileTheCycleYieldsAreReadAsTheyAreNow) {
    test::EngineRig rig({"*alpha", "*beta", "*gamma"});
    rig.clock.advancePerRead = ScanEngine::kYieldEveryMs;
    const WindowHandle first = rig.browser("alpha");
    const WindowHandle second = rig.browser("beta and gamma");
    // Once the first window is closed, the user deletes the rule "beta": the
    // second window is judged by the list as it is now, where gamma stands at
    // beta's old place.
    bool deleted = false;
    rig.pump.onYield = [&] {
        if (!deleted && rig.desktop.closeRequests().size() == 1) {
            rig.rules->RemoveRuleAt(1);
            deleted = true;
        }
    };
    rig.values().Log = "1";
    rig.engine->ScanCycle();
    ASSERT_TRUE(deleted);
    const std::string closed = "12/3/2003 2:15:09 PM closed hWnd:";
    EXPECT_EQ(rig.logLines(), (Strings{closed + std::to_string(first) + " with rule 'alpha'",
                                       closed + std::to_string(second) + " with rule 'gamma'"}));
}

TEST(ScanCycle, SnapshotReplacedMidCycleIsFollowedWithoutClosingOtherWindows) {
    test::EngineRig rig({"*casino"});
    rig.view.shown = true;
    rig.view.minimised = false;
    rig.clock.advancePerRead = ScanEngine::kYieldEveryMs;
    const WindowHandle first = rig.browser("casino one");
    const WindowHandle second = rig.browser("casino two");
    // Panic in the middle of the cycle takes a new snapshot (the first window
    // has gone by then) and closes the rest.
    bool panicked = false;
    rig.pump.onYield = [&] {
        if (!panicked && rig.pump.yields == 2) {
            panicked = true;
            rig.engine->Panic();
        }
    };
    rig.engine->ScanCycle();
    ASSERT_TRUE(panicked);
    // The cycle's second position no longer holds an entry in the snapshot
    // Panic took, so nothing more is judged or closed.
    EXPECT_EQ(rig.desktop.closeRequests(), (Handles{first, second}));
    EXPECT_EQ(rig.savedKilled(), "1");
}

TEST(ScanCycle, CompiledRulesFollowEveryChangeOfTheList) {
    test::EngineRig rig({"*casino"});
    const WindowHandle a = rig.browser("poker night");
    rig.engine->ScanCycle();
    EXPECT_TRUE(rig.desktop.closeRequests().empty());
    rig.rules->AddRule("*poker", 0);
    rig.engine->ScanCycle();
    EXPECT_EQ(rig.desktop.closeRequests(), Handles{a});
}

TEST(CloseDependentWindows, ClosesDialogsOwnedByTheClosedWindowFirst) {
    test::EngineRig rig({"*casino"});
    rig.values().Childs = "1";
    rig.desktop.windowsHonourClose = false;  // X clients close later, not within the request
    const WindowHandle browser = rig.browser("casino");
    const WindowHandle dialog =
        rig.desktop.open({0, "Alert", "Dialog", {}, browser, false, /*dialog=*/true});
    const WindowHandle nested =
        rig.desktop.open({0, "Confirm", "Dialog", {}, dialog, false, /*dialog=*/true});
    rig.desktop.open({0, "Tool", "Palette", {}, browser, false, /*dialog=*/false});
    const WindowHandle elsewhere = rig.browser("news");
    rig.desktop.open({0, "Other alert", "Dialog", {}, elsewhere, false, true});
    // An owner chain that loops must not hang the cycle.
    const WindowHandle loopA = rig.desktop.open({0, "", "x", {}, 0x7000002});
    rig.desktop.open({0x7000002, "", "x", {}, loopA});

    rig.engine->ScanCycle();
    EXPECT_EQ(rig.desktop.closeRequests(), (Handles{dialog, nested, browser}));
    EXPECT_GT(browser, 5000u);
}

TEST(CloseActions, CloseReachesTheJudgedWindowWhenTheSnapshotChangesMeanwhile) {
    test::EngineRig rig({"*casino"});
    rig.values().Childs = "1";
    rig.clock.advancePerRead = ScanEngine::kYieldEveryMs;
    const WindowHandle casino = rig.browser("casino");
    const WindowHandle innocent = rig.browser("innocent");
    bool replaced = false;
    rig.pump.onYield = [&] {
        if (replaced) return;
        replaced = true;
        rig.desktop.remove(casino);  // the user closes it; the next snapshot starts with innocent
        rig.engine->TakeWindowSnapshot();
    };
    rig.engine->ScanCycle();
    EXPECT_EQ(rig.desktop.closeRequests(), Handles{casino});
    EXPECT_TRUE(rig.desktop.exists(innocent));
}

}  // namespace
}  // namespace popsweep
