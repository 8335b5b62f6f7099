// The resident program on a desktop with a window manager and a tray: global
// hot keys pressed in another program, the tray icon, hiding and coming back,
// and the language packs, all on the real binary.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "base/profile_file.h"
#include "e2e/program_rig.h"
#include "support/window_manager.h"
#include "support/x_test_client_driver.h"

namespace popsweep {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Each test gets its own display with Openbox and a trayer tray host, the shipped browser list and
// a test client that opens windows. Members are destroyed in reverse order, so program, client and
// trayer end before the rig and the server.
class ResidentBinaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ASSERT in SetUp returns at once and the test body is skipped.
        ASSERT_TRUE(xvfb.running()) << "Xvfb did not start";
        openbox = std::make_unique<test::Openbox>(xvfb.display());
        ASSERT_TRUE(openbox->ready()) << "openbox did not take the display";
        // A 100x24 pixel tray at the top right; the program's tray icon lives inside it.
        trayer = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                     "pixel", "--width", "100", "--heighttype", "pixel", "--height",
                                     "24"},
            env());
        // Copied from the source tree so that windows of class firefox or Chromium are judged as
        // browser windows, while Gedit is not.
        fs::copy_file(fs::path(POPSWEEP_SOURCE_DIR) / "data" / "browsers.lst",
                      rig.folder.file("browsers.lst"));
        client = std::make_unique<test::XTestClient>(POPSWEEP_TEST_CLIENT, xvfb.display());
        // A "sync" round trip answered with "synced" proves the client is up and connected.
        ASSERT_TRUE(client->command("sync", "synced")) << "the test client did not start";
    }
    std::map<std::string, std::string> env() const { return {{"DISPLAY", xvfb.display()}}; }
    std::string run(const std::vector<std::string>& argv) const { return test::RunAndRead(argv, env()); }

    // Starts the program and waits for its window and its tray icon.
    void startProgram() {
        program = rig.launch();
        ASSERT_TRUE(test::WaitUntil([&] { return rig.mainWindowShown(); }, 20s)) << rig.messages();
        // The assignment keeps the found icon id for later clicks and pixel reads.
        ASSERT_TRUE(test::WaitUntil([&] { return !(icon = rig.trayIcon()).empty(); }, 20s))
            << "no tray icon";
        mainWindow = rig.shownMainWindows();
        mainWindow = mainWindow.substr(0, mainWindow.find('\n'));
    }
    // The pixels of a window, raw.
    std::string pixels(const std::string& window) const {
        // ImageMagick writes raw 8-bit RGB to stdout; the tests only compare these bytes, never
        // decode them.
        return run({"import", "-window", window, "-depth", "8", "rgb:-"});
    }
    // Whether a tray host owns the notification area of the screen, as
    // programs that put an icon there ask it.
    bool trayHostPresent() const {
        // Asks the X server directly: a tray host owns the selection for screen 0. Both replies
        // are allocated by xcb and freed here; std::free on nullptr does nothing.
        xcb_connection_t* c = xcb_connect(xvfb.display().c_str(), nullptr);
        const char* name = "_NET_SYSTEM_TRAY_S0";
        // only_if_exists is 0, so the atom is created if no client has named it yet, and the
        // lookup still succeeds.
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        xcb_get_selection_owner_reply_t* owner =
            atom ? xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr)
                 : nullptr;
        // XCB_NONE as owner means the selection has no owner, so no tray host.
        const bool present = owner && owner->owner != XCB_NONE;
        std::free(owner);
        std::free(atom);
        xcb_disconnect(c);
        return present;
    }
    // The program's main window, shown or not; empty before it exists.
    std::string anyMainWindow() const {
        // Without --onlyvisible, this also finds an iconic or hidden window; the anchors demand
        // the exact title.
        const std::string ids = run({"xdotool", "search", "--name", "^" + test::kProgramTitle + "$"});
        return ids.substr(0, ids.find('\n'));
    }
    bool iconic(const std::string& window) const {
        return run({"xprop", "-id", window, "WM_STATE"}).find("Iconic") != std::string::npos;
    }
    bool inTaskList(const std::string& window) const {
        std::ostringstream hex;
        // xdotool prints ids in decimal and xprop prints them in hex: 12582913 becomes "0xc00001",
        // lowercase and without leading zeros, as xprop shows them.
        hex << "0x" << std::hex << std::stoul(window);
        return run({"xprop", "-root", "_NET_CLIENT_LIST"}).find(hex.str()) != std::string::npos;
    }
    std::string setting(const std::string& key) const {
        // "<absent>" comes back when the file or the key is missing, which never equals a real
        // value.
        return ProfileFile::Read(rig.folder.file("popsweep.ini"), "Options", key, "<absent>");
    }
    // Gives the keyboard to a window of another program.
    void focusOtherProgram() {
        // Class Gedit is not in the browser list, so neither scanning nor Alt+P closes it.
        const std::uint32_t other = client->open("editor", R"(title="Some editor" class=Gedit)");
        ASSERT_NE(other, 0u);
        run({"xdotool", "windowactivate", "--sync", std::to_string(other)});
        // getactivewindow prints the decimal id and a newline.
        ASSERT_EQ(run({"xdotool", "getactivewindow"}), std::to_string(other) + "\n");
    }

    test::XvfbServer xvfb;
    std::unique_ptr<test::Openbox> openbox;
    std::unique_ptr<test::ChildProcess> trayer;
    test::ProgramRig rig{xvfb.display()};
    std::unique_ptr<test::XTestClient> client;
    std::unique_ptr<test::ChildProcess> program;
    std::string icon;
    std::string mainWindow;
};

TEST_F(ResidentBinaryTest, HotKeysSwitchScanningFromAnotherProgram) {
    startProgram();
    // Enabled-state icon pixels; the later checks compare against them to see the icon change and
    // change back.
    const std::string enabledIcon = pixels(icon);
    ASSERT_FALSE(enabledIcon.empty());
    focusOtherProgram();

    // Sent while another program has the keyboard, so only a global hot key grab can receive it.
    run({"xdotool", "key", "ctrl+F12"});
    ASSERT_TRUE(test::WaitUntil([&] { return setting("Status") == "0"; }, 10s));
    EXPECT_TRUE(test::WaitUntil([&] { return pixels(icon) != enabledIcon; }, 10s))
        << "the tray icon did not change";
    // Scanning is off: a matching pop-up stays open.
    client->open("casino", R"(title="Online Casino" class=firefox)");

    // Re-enabling makes the next scan close the casino window that was opened while scanning was
    // off.
    run({"xdotool", "key", "ctrl+F11"});
    ASSERT_TRUE(test::WaitUntil([&] { return setting("Status") == "1"; }, 10s));
    EXPECT_TRUE(test::WaitUntil([&] { return pixels(icon) == enabledIcon; }, 10s));
    EXPECT_TRUE(client->awaitClosed("casino"));
    // Exactly one window was closed; the editor stayed open.
    EXPECT_TRUE(client->closed() == std::vector<std::string>{"casino"});
}

TEST_F(ResidentBinaryTest, AltPClosesEveryBrowserWindowAtOnce) {
    // Scanning off and logging on: Alt+P still closes the browser windows, but the checks below
    // show it neither counts nor logs them.
    rig.folder.write("popsweep.ini", "[Options]\r\nStatus=0\r\nLog=1\r\n");  // scanning off
    startProgram();
    client->open("one", R"(title="My mail" class=firefox)");
    client->open("two", R"(title="My bank" class=Chromium)");
    focusOtherProgram();
    run({"xdotool", "key", "alt+p"});
    EXPECT_TRUE(client->awaitClosed("one"));
    EXPECT_TRUE(client->awaitClosed("two"));
    EXPECT_EQ(client->list().count("editor"), 1u);
    EXPECT_EQ(setting("Killed"), "0");
    EXPECT_FALSE(rig.folder.exists("popsweep.log"));
}

TEST_F(ResidentBinaryTest, MinimisedItLeavesTheTaskListAndTheTrayBringsItBack) {
    startProgram();
    auto clientList = [&] { return run({"xprop", "-root", "_NET_CLIENT_LIST"}); };
    std::ostringstream hex;
    // The decimal window id written as xprop prints it, e.g. 12582913 as 0xc00001.
    hex << "0x" << std::hex << std::stoul(mainWindow);
    ASSERT_NE(clientList().find(hex.str()), std::string::npos) << clientList();

    run({"xdotool", "windowminimize", "--sync", mainWindow});
    // Minimising saves Window=1, the hidden state.
    ASSERT_TRUE(test::WaitUntil([&] { return setting("Window") == "1"; }, 10s));
    EXPECT_TRUE(test::WaitUntil([&] { return clientList().find(hex.str()) == std::string::npos; }, 10s))
        << clientList();
    EXPECT_FALSE(rig.mainWindowShown());

    // A double click (two clicks 80 ms apart) at a point inside the icon.
    run({"xdotool", "mousemove", "--window", icon, "8", "8", "click", "--repeat", "2",
         "--delay", "80", "1"});
    ASSERT_TRUE(test::WaitUntil([&] { return setting("Window") == "0"; }, 10s));
    ASSERT_TRUE(test::WaitUntil([&] { return rig.mainWindowShown(); }, 10s));
    // Back in the bottom-right corner of the screen.
    std::string shown = rig.shownMainWindows();
    shown = shown.substr(0, shown.find('\n'));
    std::string geometry;
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            geometry = run({"xdotool", "getwindowgeometry", "--shell", shown});
            const auto value = [&](const std::string& key) {
                const std::size_t at = geometry.find(key + "=");
                // stoi reads the leading digits and stops at the line end; a missing key gives -1,
                // which fails the check.
                return at == std::string::npos ? -1 : std::stoi(geometry.substr(at + key.size() + 1));
            };
            // The right and bottom edges must lie within 8 px of the 1024x768 screen's edges, e.g.
            // X=824 and WIDTH=200 give 1024 ≥ 1016.
            return value("X") + value("WIDTH") >= 1024 - 8 && value("Y") + value("HEIGHT") >= 768 - 8;
        },
        10s))
        << geometry;
}

TEST_F(ResidentBinaryTest, StartUpArgumentStartsHiddenInTheTray) {
    // The tray host must be up before launch, so the program hides into the tray; the next test
    // covers the case without one.
    ASSERT_TRUE(test::WaitUntil([&] { return trayHostPresent(); }, 20s));
    program = rig.launch({"/StartUp"});
    ASSERT_TRUE(test::WaitUntil([&] { return !rig.trayIcon().empty(); }, 20s)) << rig.messages();
    // Give the window every chance to appear; it must not.
    EXPECT_FALSE(test::WaitUntil([&] { return rig.mainWindowShown(); }, 2s));
    EXPECT_TRUE(program->running());
    EXPECT_EQ(setting("Window"), "1");
}

// With no notification area, a window hidden there could never come back: it
// is minimised into the task list instead, at start and by Esc.
TEST_F(ResidentBinaryTest, WithoutATrayHostTheWindowWaitsInTheTaskList) {
    // Ending trayer releases the tray selection, so the program starts with no notification area.
    trayer.reset();
    ASSERT_TRUE(test::WaitUntil([&] { return !trayHostPresent(); }, 10s));
    program = rig.launch({"/StartUp"});
    std::string window;
    // anyMainWindow, because the window is iconic rather than shown.
    ASSERT_TRUE(test::WaitUntil([&] { return !(window = anyMainWindow()).empty(); }, 20s));
    EXPECT_TRUE(test::WaitUntil([&] { return iconic(window) && inTaskList(window); }, 10s))
        << run({"xprop", "-id", window, "WM_STATE"});
    EXPECT_EQ(setting("Window"), "1");

    // Brought back from the task list: as from the tray.
    run({"xdotool", "windowactivate", "--sync", window});
    // Activating the window restores it and saves Window=0, as a click on the tray icon does.
    ASSERT_TRUE(test::WaitUntil([&] { return setting("Window") == "0"; }, 10s));
    EXPECT_FALSE(iconic(window));

    // Esc hides the window again; with no tray it returns to the task list as iconic.
    run({"xdotool", "key", "Escape"});
    ASSERT_TRUE(test::WaitUntil([&] { return setting("Window") == "1"; }, 10s));
    EXPECT_TRUE(test::WaitUntil([&] { return iconic(window) && inTaskList(window); }, 10s));
}

TEST_F(ResidentBinaryTest, ChosenLanguageAppliesAtOnce) {
    // The shipped packs are in the program folder: English, German, Spanish.
    startProgram();
    const std::string before = pixels(mainWindow);
    run({"xdotool", "windowactivate", "--sync", mainWindow});
    // File, Language, the item after English (German), Enter.
    for (const char* key : {"alt+f", "l", "Down", "Return"}) {
        // Each key is a separate xdotool run; the delay gives the menus time to open.
        run({"xdotool", "key", "--delay", "150", key});
    }
    ASSERT_TRUE(test::WaitUntil([&] { return setting("Language") == "German"; }, 10s))
        << "the Language menu did not take the choice";
    EXPECT_TRUE(test::WaitUntil([&] { return pixels(mainWindow) != before; }, 10s))
        << "the window's texts did not change";

    // The program now speaks German: the Exit question comes from the pack.
    const std::string pack = rig.folder.file("language/German.ini");
    run({"xdotool", "key", "ctrl+q"});
    // Expected from the German pack: Dialogs 110 as the title and 109 as the text, padded with
    // three spaces on each side as in the English question.
    const std::string expected = "question\t" + ProfileFile::Read(pack, "Dialogs", "110", "") +
                                 "\t   " + ProfileFile::Read(pack, "Dialogs", "109", "") + "   \n";
    EXPECT_TRUE(test::WaitUntil([&] { return rig.messages() == expected; }, 10s)) << rig.messages();
}

TEST_F(ResidentBinaryTest, OlderLanguagePackIsReportedAtStart) {
    // A pack whose VERSION entry the program judges too old for itself.
    rig.folder.write("language/English.ini", "[VERSION]\r\n100=104\r\n");
    startProgram();
    EXPECT_EQ(rig.messages(),
              "error\t" + test::kProgramTitle +
                  "\tYour Language pack is not Updated or fully compatible with this version. "
                  "Please update all your PopSweep Zavere v.1.0 package from te Official "
                  "Website. Thanks.\n");
    // browserRequests lists each address the program asked a browser to open, one per line; after
    // the error it opens the project site once.
    EXPECT_TRUE(test::WaitUntil([&] { return rig.browserRequests() == "https://popsweep.example.org/\n"; },
                                10s))
        << rig.browserRequests();
}

}  // namespace
}  // namespace popsweep
