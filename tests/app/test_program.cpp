/*
 * Runs Program through the fixture's simulated desktop, clock and ports. It covers how the command
 * line chooses between ending at once, a hidden start and a shown one, then the runtime values and
 * the order of the load sequence. It also covers the settings file and rule lists a start writes
 * and recovers, scan cycles that close browser windows, and the exit path. Each test seeds
 * popsweep.lst with one * rule and personal.lst with one # rule, sets lock.free,
 * autostart.registered or shell.succeeds where a case needs it, and then calls start(), which
 * leaves the running Program in program_.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/program.h"
#include "engine/browser_classes.h"
#include "support/failing_file_ops.h"
#include "support/program_fixture.h"

namespace popsweep {
namespace {

using Strings = std::vector<std::string>;

class ProgramTest : public test::ProgramFixture {
protected:
    ProgramTest() {
        dir.write("popsweep.lst", "*casino\r\n");
        dir.write("personal.lst", "#mine\r\n");
    }
    // Builds a fresh Program on the directory and the fixture's ports without starting it,
    // replacing any earlier one.
    Program& program() {
        program_ = std::make_unique<Program>(dir.path(), ports());
        return *program_;
    }
};

// An argument containing Del (even inside aDelb) ends the start at once and unregisters autostart.
// Any other non-empty command line starts hidden with Window=1, while no argument, or one empty
// argument, starts shown with Window=0.
TEST_F(ProgramTest, CommandLineDecidesHowTheProgramStarts) {
    const struct {
        Strings arguments;
        bool ends;
        bool shown;
    } cases[] = {
        {{"Del"}, true, false},
        {{"/Del"}, true, false},
        {{"Delete"}, true, false},
        {{"x", "aDelb"}, true, false},
        {{"/del"}, false, false},      // the test is case-sensitive; any argument starts minimised
        {{"/StartUp"}, false, false},
        {{}, false, true},
        {{""}, false, true},           // an empty argument is an empty command line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? std::string("(none)") : c.arguments.back());
        view.events.clear();
        // autostart is reset to registered and the settings file is removed, so that every case
        // starts as a first run and only the ending cases can unregister.
        autostart.registered = true;
        ::unlink(dir.file("popsweep.ini").c_str());
        const auto result = start(c.arguments);
        EXPECT_EQ(result == Program::StartResult::Ended, c.ends);
        EXPECT_EQ(autostart.registered, !c.ends);
        if (c.ends) {
            // Ended before anything else: no window, no settings file.
            EXPECT_TRUE(view.events.empty());
            EXPECT_FALSE(dir.exists("popsweep.ini"));
            continue;
        }
        EXPECT_EQ(view.saw("show"), c.shown);
        EXPECT_EQ(view.saw("hide"), !c.shown);
        EXPECT_EQ(setting("Window"), c.shown ? "0" : "1");
    }
}

// BuildVersionText pads major and minor to two digits and the build to four, so {1, 0, 16} reads
// 01.00.0016. The required pack version is kept both as a number and as text.
TEST_F(ProgramTest, RunTimeValues) {
    ASSERT_EQ(start({}), Program::StartResult::Running);
    const RuntimeValues& r = program_->runtime();
    EXPECT_EQ(r.WindowTitle, "PopSweep Zavere v.1.0.16 BETA");
    EXPECT_EQ(r.VersionText, "01.00.0016");
    EXPECT_EQ(r.RequiredPackVersion, 105);
    EXPECT_EQ(r.RequiredPackVersionText, "105");
    EXPECT_FALSE(r.IsNtFamily);
    EXPECT_EQ(r.SafeModeFlag, "0");
    // No browsers.lst: "ieframe" and the Linux browsers built in.
    Strings classes{"ieframe"};
    classes.insert(classes.end(), BuiltInBrowserClasses().begin(), BuiltInBrowserClasses().end());
    EXPECT_EQ(r.BrowserClassTable, classes);
    EXPECT_EQ(BuildWindowTitle({2, 11, 3}), "PopSweep Zavere v.2.11.3 BETA");
    EXPECT_EQ(BuildVersionText({2, 11, 3}), "02.11.0003");
}

// The rules list personal.lst's entry before popsweep.lst's, each stored as its text, a tab, and
// the marker character it had in the file.
TEST_F(ProgramTest, LoadSequenceRunsInOrder) {
    ASSERT_EQ(start({}), Program::StartResult::Running);
    EXPECT_EQ(view.events, (Strings{"interval 500", "viewlog off",
                                    "caption PopSweep Zavere v.1.0.16 BETA", "tabstops",
                                    "state enabled", "timer on", "reset", "show"}));
    EXPECT_EQ(program_->core().rules().toClose(), (Strings{"mine\t#", "casino\t*"}));
    EXPECT_EQ(view.countCaption, "Total Rules: 2");
    EXPECT_TRUE(messages.shown.empty());
}

// The loop takes each line ending in CR LF, starting just after the previous LF, and keeps the
// part before '='; the section header has no '=', so it comes out whole. The expected string fixes
// both which keys a first start writes and their order.
TEST_F(ProgramTest, FirstStartWritesEverySetting) {
    ASSERT_EQ(start({}), Program::StartResult::Running);
    const std::string ini = dir.read("popsweep.ini");
    std::string keys;
    for (std::size_t at = 0; (at = ini.find("\r\n", at)) != std::string::npos;) {
        const std::size_t begin = ini.rfind('\n', at - 1);
        const std::string line = ini.substr(begin == std::string::npos ? 0 : begin + 1, at - begin - 1);
        keys += line.substr(0, line.find('=')) + " ";
        at += 2;
    }
    EXPECT_EQ(keys,
              "[Options] Log Childs Close Killed Window Status CloseHW CloseMode CloseH CloseW Time "
              "PlaySound WaveSound StartUp IPs Shadow Language ");
    // WaveSound defaults to Close.wav in the program's directory.
    EXPECT_EQ(setting("WaveSound"), dir.path() + "/Close.wav");
}

// Only the exact value 1 starts enabled with the timer on; anything else, even yes or an empty
// value, starts disabled and is written back as 0.
TEST_F(ProgramTest, StatusOtherThanOneStartsDisabled) {
    for (const char* status : {"0", "yes", "", "1"}) {
        SCOPED_TRACE(status);
        dir.write("popsweep.ini", std::string("[Options]\r\nStatus=") + status + "\r\n");
        view.events.clear();
        ASSERT_EQ(start({}), Program::StartResult::Running);
        const bool enabled = std::string(status) == "1";
        EXPECT_TRUE(view.saw(enabled ? "state enabled" : "state disabled"));
        EXPECT_TRUE(view.saw(enabled ? "timer on" : "timer off"));
        EXPECT_EQ(setting("Status"), enabled ? "1" : "0");
    }
}

// The Time setting becomes the timer interval (500 when absent, as the load sequence shows).
// Disable and Enable each set the state before switching the timer.
TEST_F(ProgramTest, TimeReachesTheScanTimerAndEnableDisableRunIt) {
    dir.write("popsweep.ini", "[Options]\r\nTime=250\r\n");
    ASSERT_EQ(start({}), Program::StartResult::Running);
    EXPECT_TRUE(view.saw("interval 250"));
    view.events.clear();
    program_->commands().Disable();
    program_->commands().Enable();
    EXPECT_EQ(view.events,
              (Strings{"state disabled", "timer off", "state enabled", "timer on"}));
}

// Lines of browsers.lst are lowercased and appended after ieframe and the built-in classes; the
// Firefox line leaves the table as it was, and only my-browser is added.
TEST_F(ProgramTest, BrowserClassFileExtendsTheClassTable) {
    dir.write("browsers.lst", "Firefox\r\nMy-Browser\n");
    ASSERT_EQ(start({}), Program::StartResult::Running);
    Strings classes{"ieframe"};
    classes.insert(classes.end(), BuiltInBrowserClasses().begin(), BuiltInBrowserClasses().end());
    classes.push_back("my-browser");
    EXPECT_EQ(program_->runtime().BrowserClassTable, classes);
}

// A browsers.lst line starting with % gives a title suffix. The % rule closes both the window
// carrying that suffix and the firefox-esr window carrying a built-in one, and the close requests
// come in the order the windows were opened.
TEST_F(ProgramTest, EndRulesLookPastTheSuffixesOfBrowsersLstAndTheBuiltInOnes) {
    dir.write("browsers.lst", "% ~ My Browser\n");
    dir.write("popsweep.lst", "%Bargain\r\n");
    const WindowHandle mine = sim.desktop.open({0, "Big Bargain!! ~ My Browser", "Firefox"});
    const WindowHandle firefox =
        sim.desktop.open({0, "Big Bargain!! \xE2\x80\x94 Mozilla Firefox", "firefox-esr"});
    ASSERT_EQ(start({}), Program::StartResult::Running);
    program_->commands().ScanCycle();
    EXPECT_EQ(sim.desktop.closeRequests(), (std::vector<WindowHandle>{mine, firefox}));
}

// With firefox in browsers.lst, the Firefox windows count as browsers. The casino rule and the
// personal mine rule each close one window, news matches nothing, and the saved Killed count goes
// from 41 to 43. Log=1 makes each closure a log line naming the handle and the rule.
TEST_F(ProgramTest, ScanTickClosesMatchingBrowserWindowsAndCounts) {
    dir.write("browsers.lst", "firefox\n");
    dir.write("popsweep.ini", "[Options]\r\nLog=1\r\nKilled=41\r\n");
    const WindowHandle casino = sim.desktop.open({0, "Big casino", "Firefox"});
    const WindowHandle mine = sim.desktop.open({0, "mine at start", "Firefox"});
    const WindowHandle news = sim.desktop.open({0, "news", "Firefox"});
    ASSERT_EQ(start({}), Program::StartResult::Running);
    EXPECT_EQ(program_->core().engine().snapshot().handles.size(), 3u) << "the first snapshot";
    program_->commands().ScanCycle();
    EXPECT_EQ(sim.desktop.closeRequests(), (std::vector<WindowHandle>{casino, mine}));
    EXPECT_TRUE(sim.desktop.exists(news));
    EXPECT_EQ(setting("Killed"), "43");
    const std::string log = dir.read("popsweep.log");
    EXPECT_NE(log.find("closed hWnd:" + std::to_string(casino) + " with rule 'casino'\r\n"),
              std::string::npos) << log;
}

// The View Log item is enabled at start when popsweep.log exists; without that file, the load
// sequence shows viewlog off.
TEST_F(ProgramTest, ViewLogFollowsTheLogFile) {
    dir.write("popsweep.log", "");
    ASSERT_EQ(start({}), Program::StartResult::Running);
    EXPECT_TRUE(view.saw("viewlog on"));
}

// With the single-instance lock taken, start shows the error and ends before touching anything.
// Unlike an ordinary start, personal.tmp is not merged and the temporary save file is left alone.
TEST_F(ProgramTest, SecondInstanceShowsItsMessageAndEnds) {
    lock.free = false;
    dir.write("personal.tmp", "#the running copy's\r\n");
    dir.write(".popsweep.ini.popsweep-Ab12Cd", "the running copy's save");
    EXPECT_EQ(start({}), Program::StartResult::Ended);
    EXPECT_EQ(messages.shown,
              (std::vector<MessageRequest>{{"Another PopSweep Zavere session is currently running!",
                                            "PopSweep Zavere v.1.0.16 BETA", MessageIcon::Error,
                                            MessageButtons::Ok}}));
    // Nothing was set up: no window, no rules, no settings written, and the
    // running copy's files are its own.
    EXPECT_TRUE(view.events.empty());
    EXPECT_FALSE(dir.exists("popsweep.ini"));
    EXPECT_EQ(dir.read("personal.tmp"), "#the running copy's\r\n");
    EXPECT_EQ(dir.read("personal.lst"), "#mine\r\n");
    EXPECT_TRUE(dir.exists(".popsweep.ini.popsweep-Ab12Cd"));
}

// Even for a start that ends here, the message text is read from the Dialogs section, key 100, of
// English.ini.
TEST_F(ProgramTest, SecondInstanceMessageComesFromThePack) {
    ::mkdir(dir.file("language").c_str(), 0700);
    dir.write("language/English.ini", "[Dialogs]\r\n100=Already running\r\n");
    lock.free = false;
    EXPECT_EQ(start({}), Program::StartResult::Ended);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Already running");
}

// At start, personal.tmp replaces personal.lst and its rule comes first, and the temporary save
// files of popsweep.ini and personal.lst are removed while the .backup file stays. Shutdown moves
// a new personal.tmp over personal.lst in the same way.
TEST_F(ProgramTest, LeftoversOfAnInterruptedRunAreDealtWithAtStartAndShutdown) {
    dir.write("personal.tmp", "#recovered\r\n");
    // What saves cut short by a kill left behind goes; the user's own file stays.
    dir.write(".popsweep.ini.popsweep-Ab12Cd", "[Options]\r\nStat");
    dir.write(".personal.lst.popsweep-x9Y8z7", "#half");
    dir.write(".popsweep.ini.backup", "mine");
    ASSERT_EQ(start({}), Program::StartResult::Running);
    EXPECT_FALSE(dir.exists("personal.tmp"));
    EXPECT_EQ(dir.read("personal.lst"), "#recovered\r\n");
    EXPECT_EQ(program_->core().rules().toClose().front(), "recovered\t#");
    EXPECT_FALSE(dir.exists(".popsweep.ini.popsweep-Ab12Cd"));
    EXPECT_FALSE(dir.exists(".personal.lst.popsweep-x9Y8z7"));
    EXPECT_TRUE(dir.exists(".popsweep.ini.backup"));

    dir.write("personal.tmp", "#later\r\n");
    view.events.clear();
    program_->Shutdown();
    EXPECT_EQ(dir.read("personal.lst"), "#later\r\n");
    EXPECT_FALSE(dir.exists("personal.tmp"));
    // No tick may start a cycle while the program ends.
    EXPECT_EQ(view.events, (Strings{"timer off", "close windows", "exit 0"}));
}

// The count the scan saves without waiting for the disk is on the disk before
// the process ends (it ends without destructors).
TEST_F(ProgramTest, TheLastCountIsSavedBeforeTheProcessEnds) {
    // HeldFlush lets a test hold a disk write. The scan's save of Killed=1 is held mid-write and a
    // thread releases it after 100 ms, so Shutdown has to wait for it, since atExit reads the
    // settings file at the moment the process would end.
    test::HeldFlush disk;
    fileOps = &disk;
    ASSERT_EQ(start({}), Program::StartResult::Running);
    sim.desktop.open({0, "casino", "IEFrame"});
    disk.hold();
    program_->commands().ScanCycle();
    ASSERT_TRUE(disk.awaitHeld());
    std::string atExit;
    view.atExit = [&] { atExit = dir.read("popsweep.ini"); };
    std::thread release([&disk] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        disk.release();
    });
    program_->Shutdown();
    release.join();
    EXPECT_NE(atExit.find("Killed=1\r\n"), std::string::npos) << atExit;
}

// While the window is shown, a close request hides it, saves Window=1, and is refused.
TEST_F(ProgramTest, ClosingTheShownWindowHidesItInstead) {
    ASSERT_EQ(start({}), Program::StartResult::Running);
    EXPECT_FALSE(program_->commands().QueryUnload());
    EXPECT_TRUE(view.saw("hide"));
    EXPECT_EQ(setting("Window"), "1");
    // Hidden, a close request goes through.
    EXPECT_TRUE(program_->commands().QueryUnload());
}

// view.onClose runs QueryUnload and then Unload, as the window would. A No answer does nothing.
// After a Yes the tray icon goes first, and the settings file stays as the start wrote it,
// although Window is 1 in memory; personal.tmp is still moved into personal.lst.
TEST_F(ProgramTest, ExitAsksAndShutsDownWithoutSavingSettings) {
    ASSERT_EQ(start({}), Program::StartResult::Running);
    MainCommands& p = program_->commands();
    // The window's own close handling, as the real window runs it.
    view.onClose = [&p] {
        if (p.QueryUnload()) p.Unload();
    };
    const std::string before = dir.read("popsweep.ini");
    view.events.clear();

    messages.answers = {MessageAnswer::No};
    p.ExitCommand();
    EXPECT_EQ(messages.shown,
              (std::vector<MessageRequest>{{"   Are you really sure close PopSweep Zavere?   ",
                                            "Close PopSweep", MessageIcon::Question,
                                            MessageButtons::YesNo}}));
    EXPECT_TRUE(view.events.empty());

    dir.write("personal.tmp", "#late\r\n");
    messages.answers = {MessageAnswer::Yes};
    p.ExitCommand();
    // The window's unload entered Shutdown a second time; both entries end the process.
    EXPECT_EQ(view.events.front(), "trayicon removed");
    EXPECT_TRUE(view.saw("close windows"));
    EXPECT_TRUE(view.saw("exit 0"));
    EXPECT_FALSE(view.saw("hide"));
    EXPECT_EQ(program_->core().settings().values().Window, "1");
    EXPECT_EQ(dir.read("popsweep.ini"), before);
    EXPECT_EQ(dir.read("personal.lst"), "#late\r\n");
}

// A failed open shows one warning, titled without the version; a later successful open adds no
// box.
TEST_F(ProgramTest, BrowserFailureIsReported) {
    ASSERT_EQ(start({}), Program::StartResult::Running);
    shell.succeeds = false;
    program_->commands().OpenInBrowser("https://popsweep.example.org/");
    EXPECT_EQ(shell.opened, Strings{"https://popsweep.example.org/"});
    EXPECT_EQ(messages.shown,
              (std::vector<MessageRequest>{{"Error when opening Browser!", "PopSweep Zavere",
                                            MessageIcon::Warning, MessageButtons::Ok}}));

    shell.succeeds = true;
    program_->commands().OpenInBrowser("https://popsweep.example.org/");
    EXPECT_EQ(messages.shown.size(), 1u);
}

}  // namespace
}  // namespace popsweep
