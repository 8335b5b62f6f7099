// The Options dialog of the real program on a desktop with a window manager,
// driven from the keyboard as a user can: the options saved reach
// popsweep.ini and the scan, and the start-up choice leaves an autostart entry
// that a desktop session can run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/profile_file.h"
#include "e2e/program_rig.h"
#include "platform/desktop/default_browser.h"
#include "support/window_manager.h"
#include "support/x_test_client_driver.h"

namespace popsweep {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class OptionsBinaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.running()) << "Xvfb did not start";
        openbox = std::make_unique<test::Openbox>(xvfb.display());
        ASSERT_TRUE(openbox->ready()) << "openbox did not take the display";
        client = std::make_unique<test::XTestClient>(POPSWEEP_TEST_CLIENT, xvfb.display());
        ASSERT_TRUE(client->command("sync", "synced")) << "the test client did not start";
    }
    std::map<std::string, std::string> env() const { return {{"DISPLAY", xvfb.display()}}; }
    std::string run(const std::vector<std::string>& argv) const {
        return test::RunAndRead(argv, env());
    }
    void keys(const std::vector<std::string>& names) {
        std::vector<std::string> argv{"xdotool", "key", "--delay", "30"};
        argv.insert(argv.end(), names.begin(), names.end());
        run(argv);
    }
    void type(const std::string& text) { run({"xdotool", "type", "--delay", "30", text}); }
    std::string activeWindowName() const {
        return run({"xdotool", "getactivewindow", "getwindowname"});
    }
    bool optionsShown() const {
        return !run({"xdotool", "search", "--onlyvisible", "--name", "^Options$"}).empty();
    }
    // Starts `argv` with the rig's environment and waits for the main window.
    std::unique_ptr<test::ChildProcess> startShown(const std::vector<std::string>& argv) {
        auto process = std::make_unique<test::ChildProcess>(argv, rig.environment());
        EXPECT_TRUE(test::WaitUntil([&] { return rig.mainWindowShown(); }, 20s)) << rig.messages();
        return process;
    }
    // Alt+O on the main window, the keyboard's way to the Options button.
    void openOptions() {
        std::string window = rig.shownMainWindows();
        window = window.substr(0, window.find('\n'));
        run({"xdotool", "windowactivate", "--sync", window});
        keys({"alt+o"});
        ASSERT_TRUE(test::WaitUntil([&] { return activeWindowName() == "Options\n"; }, 10s))
            << "the Options dialog did not open with the keyboard in it";
    }
    std::string setting(const std::string& folder, const std::string& key) const {
        return ProfileFile::Read(folder + "/popsweep.ini", "Options", key, "<absent>");
    }

    test::XvfbServer xvfb;
    std::unique_ptr<test::Openbox> openbox;
    test::ProgramRig rig{xvfb.display()};
    std::unique_ptr<test::XTestClient> client;
};

TEST_F(OptionsBinaryTest, TimeAndSmallWindowOptionsSavedReachTheFileAndTheScan) {
    auto program = startShown({rig.folder.file("popsweep")});
    openOptions();
    // The page toggles are one group: the arrow keys go from page to page.
    keys({"Right"});         // More...
    keys({"Tab", "space"});  // Close All Windows Smaller than...
    keys({"Tab", "ctrl+a"});
    type("200");
    keys({"Tab", "ctrl+a"});
    type("400");
    keys({"Tab", "Right"});  // OR mode
    keys({"Tab", "Tab", "ctrl+a"});
    type("750");
    keys({"Tab", "Tab", "Tab", "space"});  // Save Settings & Close

    const std::string folder = rig.folder.path();
    ASSERT_TRUE(test::WaitUntil([&] { return setting(folder, "Time") == "750"; }, 10s))
        << rig.folder.read("popsweep.ini");
    EXPECT_EQ(setting(folder, "CloseHW"), "1");
    EXPECT_EQ(setting(folder, "CloseH"), "200");
    EXPECT_EQ(setting(folder, "CloseW"), "400");
    EXPECT_EQ(setting(folder, "CloseMode"), "0");
    EXPECT_TRUE(test::WaitUntil([&] { return !optionsShown(); }, 10s)) << "Save closes the dialog";

    // The scan follows at once: OR mode closes a browser window narrower than
    // 400 px, whatever its title; a large one stays.
    client->open("narrow", R"(title="Weather today" class=firefox w=300 h=500)");
    client->open("large", R"(title="My bank" class=firefox w=700 h=600)");
    EXPECT_TRUE(client->awaitClosed("narrow"));
    EXPECT_EQ(client->list().count("large"), 1u);
}

TEST_F(OptionsBinaryTest, StartUpTickedLeavesAnEntryTheSessionRunsAndDelRemovesIt) {
    // A program folder with a blank in its name, as a user may choose one.
    const fs::path folder = fs::path(rig.home.path()) / "Pop Sweep";
    fs::create_directories(folder);
    for (const char* item : {"popsweep", "popsweep.lst"})
        fs::copy_file(rig.folder.file(item), folder / item);
    fs::copy(rig.folder.file("language"), folder / "language");
    const std::string executable = (folder / "popsweep").string();

    auto program = startShown({executable});
    openOptions();
    keys({"Right", "Right"});  // Others...
    keys({"alt+r"});           // Run at ... StartUp
    keys({"Tab", "Tab", "Tab", "space"});
    ASSERT_TRUE(test::WaitUntil([&] { return setting(folder, "StartUp") == "1"; }, 10s));

    const std::string entryPath = rig.home.file("config/autostart/PopSweep.desktop");
    ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(entryPath); }, 10s));
    std::ifstream file(entryPath);
    std::string exec;
    bool hidden = false;
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
        hidden = hidden || line == "Hidden=true";
    }
    EXPECT_FALSE(hidden);
    // Read as a session reads it: the program with "/StartUp", no file argument.
    auto argv = ExpandDesktopExec(exec, "");
    ASSERT_TRUE(argv) << exec;
    ASSERT_EQ(argv->back(), "");
    argv->pop_back();
    EXPECT_EQ(*argv, (std::vector<std::string>{executable, "/StartUp"})) << exec;

    // The session starts it: hidden in the tray, closing pop-ups.
    program->kill();
    program->waitFor(10s);
    ASSERT_TRUE(test::WaitUntil([&] { return !rig.mainWindowShown(); }, 10s));
    test::ChildProcess session(*argv, rig.environment());
    ASSERT_TRUE(test::WaitUntil([&] { return setting(folder, "Window") == "1"; }, 20s))
        << "the program did not start from the entry";
    EXPECT_TRUE(session.running());
    EXPECT_FALSE(rig.mainWindowShown());
    client->open("popup", R"(title="Online Casino" class=firefox)");
    EXPECT_TRUE(client->awaitClosed("popup"));

    // "Del" removes the entry and ends at once.
    test::ChildProcess del({executable, "Del"}, rig.environment());
    EXPECT_EQ(del.waitFor(10s), 0);
    EXPECT_FALSE(fs::exists(entryPath));
}

}  // namespace
}  // namespace popsweep
