// The real program in a temporary program folder on a private X server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "e2e/program_rig.h"

namespace popsweep {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The shared window title, used to build the expected "error<TAB>title<TAB>text" lines that
// messages() records.
const std::string& kTitle = test::kProgramTitle;

// Member order matters: xvfb is declared before rig, so the server exists and display() is valid
// when rig is built. The references folder, home and answer then bind to members of the finished
// rig, so writing through them changes the rig's own state.
class ProgramBinaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a
        // display.
        if (!xvfb.running()) GTEST_FAIL() << "Xvfb did not start";
    }
    std::map<std::string, std::string> environment() const { return rig.environment(); }
    std::unique_ptr<test::ChildProcess> launch(const std::vector<std::string>& arguments = {}) {
        return rig.launch(arguments);
    }
    std::string shownMainWindows() const { return rig.shownMainWindows(); }
    bool mainWindowShown() const { return rig.mainWindowShown(); }
    std::string messages() const { return rig.messages(); }

    test::XvfbServer xvfb;
    test::ProgramRig rig{xvfb.display()};
    test::TempDir& folder = rig.folder;
    test::TempDir& home = rig.home;
    // Set before launch; the exit test sets it to "yes" so that the Exit question is answered as
    // confirmed.
    std::string& answer = rig.answer;
};

TEST_F(ProgramBinaryTest, StartsWithItsRulesAndLeavesPersonalRulesAlone) {
    // Mixed rule prefixes, CRLF line ends and an unterminated last line: any normalising rewrite
    // at start-up would change these bytes.
    const std::string personal = "#b\r\n*a\r\n%c";  // no line end on the last line
    folder.write("personal.lst", personal);
    auto program = launch();
    // WaitUntil polls until the condition holds or 20 s pass; on timeout the recorded messages
    // show what the program reported instead.
    ASSERT_TRUE(test::WaitUntil([&] { return mainWindowShown(); }, 20s)) << messages();
    EXPECT_TRUE(program->running());
    EXPECT_EQ(folder.read("personal.lst"), personal);
    // No personal.tmp afterwards shows that no rewrite of the personal rules was staged either.
    EXPECT_FALSE(folder.exists("personal.tmp"));
    EXPECT_EQ(messages(), "");
    // Start-up saved the settings once, through its Enable step.
    const std::string ini = folder.read("popsweep.ini");
    // The settings are written with CRLF ends. Status=1 is the state that the resident tests
    // switch off with Ctrl+F12, and Window=0 is the shown state (minimising saves 1).
    EXPECT_NE(ini.find("Status=1\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Window=0\r\n"), std::string::npos) << ini;
}

TEST_F(ProgramBinaryTest, SecondInstanceReportsAndEnds) {
    auto first = launch();
    ASSERT_TRUE(test::WaitUntil([&] { return mainWindowShown(); }, 20s)) << messages();
    auto second = launch();
    // waitFor gives an empty optional if the process is still alive after 20 s, hence the
    // has_value check before reading the status.
    const auto status = second->waitFor(20s);
    ASSERT_TRUE(status.has_value()) << "the second instance keeps running";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(messages(),
              "error\t" + kTitle + "\tAnother PopSweep Zavere session is currently running!\n");
    EXPECT_TRUE(first->running());
    // Only the first program's window is there.
    const std::string windows = shownMainWindows();
    // shownMainWindows lists one window id per line, so the newline count is the number of shown
    // main windows: exactly one.
    EXPECT_EQ(std::count(windows.begin(), windows.end(), '\n'), 1) << windows;
}

TEST_F(ProgramBinaryTest, DelRemovesTheAutostartEntryAndEndsAtOnce) {
    ::mkdir(home.file("config/autostart").c_str(), 0700);
    // The entry, and the one an earlier build wrote under another name.
    for (const char* name : {"PopSweep.desktop", "popsweep-zavere.desktop"})
        home.write(std::string("config/autostart/") + name,
                   "[Desktop Entry]\nType=Application\nExec=popsweep /StartUp\n");
    // /Del must remove both entry names and exit without starting the resident part.
    auto program = launch({"/Del"});
    const auto status = program->waitFor(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    EXPECT_FALSE(home.exists("config/autostart/PopSweep.desktop"));
    EXPECT_FALSE(home.exists("config/autostart/popsweep-zavere.desktop"));
    // Nothing else was done: no settings file, no window, no message.
    EXPECT_FALSE(folder.exists("popsweep.ini"));
    EXPECT_FALSE(mainWindowShown());
    EXPECT_EQ(messages(), "");
}

// A personal.tmp found at start takes the place of personal.lst and is then removed.
TEST_F(ProgramBinaryTest, LeftoverPersonalTempReplacesPersonalRules) {
    folder.write("personal.lst", "#old\r\n");
    folder.write("personal.tmp", "#recovered\r\n*second\r\n");
    auto program = launch();
    ASSERT_TRUE(test::WaitUntil([&] { return mainWindowShown(); }, 20s)) << messages();
    EXPECT_EQ(folder.read("personal.lst"), "#recovered\r\n*second\r\n");
    EXPECT_FALSE(folder.exists("personal.tmp"));
}

TEST_F(ProgramBinaryTest, ExitConfirmedEndsWithoutWritingSettings) {
    answer = "yes";
    auto program = launch();
    std::string window;
    // The assignment inside the lambda keeps the last window list that was read, so once the wait
    // succeeds it holds the ids.
    ASSERT_TRUE(test::WaitUntil([&] { return !(window = shownMainWindows()).empty(); }, 20s));
    window = window.substr(0, window.find('\n'));
    // A snapshot taken after start-up's save, compared byte for byte after the confirmed exit.
    const std::string before = folder.read("popsweep.ini");
    // Written after start-up, so only the exit path can move it into personal.lst, as the last
    // check expects.
    folder.write("personal.tmp", "#saved late\r\n");

    const std::map<std::string, std::string> env{{"DISPLAY", xvfb.display()}};
    // --sync waits until focus has actually moved; otherwise Ctrl+Q could reach another window.
    test::RunAndRead({"xdotool", "windowfocus", "--sync", window}, env);
    test::RunAndRead({"xdotool", "key", "ctrl+q"}, env);
    const auto status = program->waitFor(10s);
    ASSERT_TRUE(status.has_value()) << messages();
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(messages(), "question\tClose PopSweep\t   Are you really sure close PopSweep Zavere?   \n");
    EXPECT_EQ(folder.read("popsweep.ini"), before);
    EXPECT_EQ(folder.read("personal.lst"), "#saved late\r\n");
}

TEST_F(ProgramBinaryTest, GarbageFilesDoNotStopTheProgram) {
    std::string garbage;
    // The same bytes on every run, so a failure can be reproduced.
    for (int i = 0; i < 200000; ++i) garbage += static_cast<char>((i * 2654435761u) >> 13);
    // 1 << 20 = 1048576 bytes of one unbroken line.
    const std::string longLine(1 << 20, 'x');
    // A valid section sits between the garbage and a final line with no line end.
    folder.write("popsweep.ini", garbage + "\n[Options]\nStatus=1\n" + longLine);
    folder.write("popsweep.lst", garbage + "\r*" + longLine + "\r\n*ok\r\n");
    // The length form is needed: built from a plain char pointer, the string would stop at the
    // first NUL. 9 = 2 NULs + CR LF + the 5 bytes of "#mine".
    folder.write("personal.lst", std::string("\0\0\r\n#mine", 9));
    folder.write("language/English.ini", garbage);
    auto program = launch();
    // Longer than elsewhere, since the program has megabytes of input to read.
    ASSERT_TRUE(test::WaitUntil([&] { return mainWindowShown(); }, 30s)) << messages();
    EXPECT_TRUE(program->running());
    EXPECT_EQ(folder.read("personal.lst"), std::string("\0\0\r\n#mine", 9));
}

TEST_F(ProgramBinaryTest, ReadOnlyProgramFolderStillShowsTheRules) {
    const std::string personal = "#mine\r\n";
    folder.write("personal.lst", personal);
    // The iterator does not visit the folder itself, so the folder gets its own chmod below; this
    // loop makes every file 0444 and every subfolder 0555.
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
        ::chmod(entry.path().c_str(), entry.is_directory() ? 0555 : 0444);
    }
    ::chmod(folder.file("popsweep").c_str(), 0555);
    ::chmod(folder.path().c_str(), 0555);
    ::chmod(home.path().c_str(), 0777);
    ::chmod(home.file("config").c_str(), 0777);
    // Root writes through permission bits: the program runs as the user nobody.
    std::vector<std::string> argv{folder.file("popsweep")};
    if (::geteuid() == 0) {
        argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    }
    auto env = environment();
    env["POPSWEEP_MESSAGE_LOG"] = home.file("messages.log");
    // Built directly rather than through launch, because the argv may carry the setpriv prefix.
    test::ChildProcess program(argv, env);
    ASSERT_TRUE(test::WaitUntil([&] { return mainWindowShown(); }, 20s));
    EXPECT_TRUE(program.running());
    // Nothing could be saved, and nothing was lost or reported.
    EXPECT_FALSE(folder.exists("popsweep.ini"));
    EXPECT_EQ(folder.read("personal.lst"), personal);
    EXPECT_FALSE(home.exists("messages.log"));
}

TEST_F(ProgramBinaryTest, InstalledCopySeedsTheUsersProgramFolder) {
    test::TempDir prefix;
    // Installs the build tree into a fresh prefix, so the run below uses only installed files.
    test::RunAndRead({"cmake", "--install", POPSWEEP_BUILD_DIR, "--prefix", prefix.path()});
    for (const char* installed : {"bin/popsweep", "share/popsweep-zavere/popsweep.lst",
                                  "share/popsweep-zavere/Close.wav",
                                  "share/popsweep-zavere/language/English.ini",
                                  "share/applications/popsweep-zavere.desktop"}) {
        // ASSERT stops the test before launching a binary that was not installed.
        ASSERT_TRUE(prefix.exists(installed)) << installed;
    }
    test::ChildProcess program({prefix.file("bin/popsweep")}, environment());
    ASSERT_TRUE(test::WaitUntil([&] { return mainWindowShown(); }, 20s)) << messages();
    // The trailing slash lets the file names below be appended directly.
    const std::string user = home.file("data/popsweep-zavere/");
    // The seeded rule list must equal the rig folder's list byte for byte.
    EXPECT_EQ(test::ReadFile(user + "popsweep.lst"), folder.read("popsweep.lst"));
    EXPECT_TRUE(fs::exists(user + "language/English.ini"));
    EXPECT_TRUE(fs::exists(user + "popsweep.ini"));
    EXPECT_EQ(messages(), "");
}

}  // namespace
}  // namespace popsweep
