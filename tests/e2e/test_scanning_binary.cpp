// The real program closing real X windows: our test client stands in for the
// browsers, on a private X server with and without a window manager.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "e2e/program_rig.h"
#include "support/window_manager.h"
#include "support/x_test_client_driver.h"

namespace popsweep {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

enum class Manager { None, Openbox };

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t begin = 0, end; (end = text.find("\r\n", begin)) != std::string::npos;
         begin = end + 2) {
        lines.push_back(text.substr(begin, end - begin));
    }
    return lines;
}

class ScanningBinaryTest : public ::testing::TestWithParam<Manager> {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.running()) << "Xvfb did not start";
        if (GetParam() == Manager::Openbox) {
            openbox = std::make_unique<test::Openbox>(xvfb.display());
            ASSERT_TRUE(openbox->ready()) << "openbox did not take the display";
        }
        rig.folder.write("popsweep.lst", "*casino\r\n#Free\r\n");
        fs::copy_file(fs::path(POPSWEEP_SOURCE_DIR) / "data" / "browsers.lst",
                      rig.folder.file("browsers.lst"));
        rig.folder.write("popsweep.ini", "[Options]\r\nLog=1\r\nTime=150\r\n");
        client = std::make_unique<test::XTestClient>(POPSWEEP_TEST_CLIENT, xvfb.display());
        ASSERT_TRUE(client->command("sync", "synced")) << "the test client did not start";
    }

    // Starts the program and waits until start-up has saved its settings.
    void startProgram(const std::vector<std::string>& arguments = {}) {
        program = rig.launch(arguments);
        ASSERT_TRUE(rig.startedUp()) << rig.messages();
    }
    std::uint32_t open(const std::string& name, const std::string& options) {
        const std::uint32_t id = client->open(name, options);
        EXPECT_NE(id, 0u) << name << " did not open";
        return id;
    }
    std::string setting(const std::string& key) {
        const std::string ini = rig.folder.read("popsweep.ini");
        const std::size_t at = ini.find("\r\n" + key + "=");
        if (at == std::string::npos) return "<absent>";
        const std::size_t begin = at + key.size() + 3;
        return ini.substr(begin, ini.find("\r\n", begin) - begin);
    }
    // The record of a closure follows the close request: wait for its count.
    bool killedReaches(const std::string& count) {
        return test::WaitUntil([&] { return setting("Killed") == count; }, 5s);
    }
    std::vector<std::string> logLines() {
        return rig.folder.exists("popsweep.log") ? Lines(rig.folder.read("popsweep.log"))
                                                 : std::vector<std::string>{};
    }

    test::XvfbServer xvfb;
    std::unique_ptr<test::Openbox> openbox;
    test::ProgramRig rig{xvfb.display()};
    std::unique_ptr<test::XTestClient> client;
    std::unique_ptr<test::ChildProcess> program;
};

TEST_P(ScanningBinaryTest, ClosesMatchingBrowserWindowsAndLeavesTheRest) {
    const std::uint32_t casino =
        open("casino", R"(title="Online casino - Mozilla Firefox" class=firefox instance=Navigator)");
    const std::uint32_t prize = open("prize", R"(title="Free prize!" class=Chromium)");
    open("news", R"(title="Morning news - Mozilla Firefox" class=firefox)");
    open("notes", R"(title="casino notes" class=Gedit)");  // not a browser
    open("prefix", R"(title="Not Free" class=firefox)");   // "Free" is not at the start
    startProgram();
    ASSERT_TRUE(client->awaitClosed("casino")) << rig.messages();
    ASSERT_TRUE(client->awaitClosed("prize"));

    // A pop-up that comes later is closed by a later cycle, which also shows that
    // the others were judged again and left alone.
    const std::uint32_t late = open("late", R"(title="casino bonus" class=firefox)");
    ASSERT_TRUE(client->awaitClosed("late"));
    const auto windows = client->list();
    EXPECT_EQ(windows.count("news"), 1u);
    EXPECT_EQ(windows.count("notes"), 1u);
    EXPECT_EQ(windows.count("prefix"), 1u);
    EXPECT_EQ(client->closed(), (std::vector<std::string>{"casino", "prize", "late"}));

    ASSERT_TRUE(killedReaches("3")) << setting("Killed");
    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 3u);
    const std::set<std::string> firstTwo = {
        lines[0].substr(lines[0].find(" closed hWnd:")), lines[1].substr(lines[1].find(" closed hWnd:"))};
    EXPECT_EQ(firstTwo,
              (std::set<std::string>{" closed hWnd:" + std::to_string(casino) + " with rule 'casino'",
                                     " closed hWnd:" + std::to_string(prize) + " with rule 'Free'"}));
    EXPECT_TRUE(lines[2].ends_with(" closed hWnd:" + std::to_string(late) + " with rule 'casino'"))
        << lines[2];
    EXPECT_TRUE(program->running());
}

TEST_P(ScanningBinaryTest, SafeModeKeepsTheWindowsOfItsStartAndClosesNewOnes) {
    test::ChildProcess trayer({"trayer", "--edge", "top", "--align", "right", "--widthtype",
                               "pixel", "--width", "100", "--heighttype", "pixel", "--height", "24"},
                              {{"DISPLAY", xvfb.display()}});
    open("mail", R"(title="Mail - Mozilla Firefox" class=firefox)");
    open("bank", R"(title="Bank - Chromium" class=Chromium)");
    startProgram({"/StartUp"});  // hidden: the tray menu offers Safe Mode

    // Hidden, the program shows only its tray icon; its menu adds a window.
    const std::map<std::string, std::string> env{{"DISPLAY", xvfb.display()}};
    auto shownWindows = [&] {
        return test::RunAndRead({"xdotool", "search", "--onlyvisible", "--class", "popsweep"}, env);
    };
    std::string icon;
    ASSERT_TRUE(test::WaitUntil([&] { return !(icon = rig.trayIcon()).empty(); }, 20s))
        << "no tray icon";
    test::RunAndRead({"xdotool", "mousemove", "--window", icon, "8", "8", "click", "3"}, env);
    ASSERT_TRUE(test::WaitUntil([&] { return shownWindows() != icon + "\n"; }, 10s))
        << "the tray menu did not open";
    // From the bottom of the menu: Exit, then Safe Mode (its access key M is
    // shared with Modify Title, so it would only move the highlight).
    for (const char* key : {"Up", "Up", "Return"}) {
        test::RunAndRead({"xdotool", "key", "--delay", "100", key}, env);
    }
    ASSERT_TRUE(test::WaitUntil([&] { return shownWindows() == icon + "\n"; }, 10s))
        << "the tray menu did not close";

    // A new window is closed whatever its title; the two of the start stay.
    const std::uint32_t popup = open("popup", R"(title="Bank - Chromium" class=Chromium)");
    ASSERT_TRUE(client->awaitClosed("popup"));
    open("sentinel", R"(title="anything" class=firefox)");
    ASSERT_TRUE(client->awaitClosed("sentinel"));
    const auto windows = client->list();
    EXPECT_EQ(windows.count("mail"), 1u);
    EXPECT_EQ(windows.count("bank"), 1u);
    ASSERT_TRUE(killedReaches("2")) << setting("Killed");
    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with(" closed hWnd:" + std::to_string(popup) + " with Safe Mode"))
        << lines[0];
}

TEST_P(ScanningBinaryTest, VanishingWindowsAndHugeRandomTitlesDoNotDisturbIt) {
    rig.folder.write("popsweep.ini", "[Options]\r\nLog=1\r\nTime=50\r\n");
    open("huge", "title-random=1048576 seed=7 class=firefox");
    open("huge-latin1", "title-random=1048576 seed=8 name-type=STRING net-name=0 class=firefox");
    startProgram();
    ASSERT_TRUE(client->send("churn 30000"));
    const std::uint32_t casino = open("casino", R"(title="casino" class=firefox)");
    ASSERT_TRUE(client->awaitClosed("casino"));
    ASSERT_TRUE(client->await("churned", 120s));
    const std::uint32_t after = open("after", R"(title="casino again" class=firefox)");
    ASSERT_TRUE(client->awaitClosed("after"));
    EXPECT_TRUE(program->running());
    const auto windows = client->list();
    EXPECT_EQ(windows.count("huge"), 1u);
    EXPECT_EQ(windows.count("huge-latin1"), 1u);

    // A server this busy may keep a closing window past the wait of its close
    // request, and the next cycle asks again; every closure logged and counted
    // must still be one of the two pop-ups.
    std::set<std::string> closedHandles;
    const std::string afterClosed = " closed hWnd:" + std::to_string(after) + " ";
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            const auto lines = logLines();
            return !lines.empty() && lines.back().find(afterClosed) != std::string::npos &&
                   setting("Killed") == std::to_string(lines.size());
        },
        5s))
        << rig.folder.read("popsweep.log");
    for (const auto& line : logLines()) {
        const std::size_t at = line.find(" closed hWnd:");
        ASSERT_NE(at, std::string::npos) << line;
        ASSERT_TRUE(line.ends_with(" with rule 'casino'")) << line;
        closedHandles.insert(line.substr(at + 13, line.find(' ', at + 13) - at - 13));
    }
    EXPECT_EQ(closedHandles, (std::set<std::string>{std::to_string(casino), std::to_string(after)}));
}

INSTANTIATE_TEST_SUITE_P(Desktops, ScanningBinaryTest,
                         ::testing::Values(Manager::None, Manager::Openbox),
                         [](const ::testing::TestParamInfo<Manager>& info) {
                             return info.param == Manager::None ? "NoWindowManager" : "Openbox";
                         });

}  // namespace
}  // namespace popsweep
