// The rule dialogs of the real program on a private X server under a window
// manager: a rule made from an open browser window with Search and Add, and
// the next scan closing that window while the dialog is still up.
#include <gtest/gtest.h>

#include "base/profile_file.h"
#include "e2e/program_rig.h"
#include "support/window_manager.h"
#include "support/x_test_client_driver.h"

namespace popsweep {
namespace {

using namespace std::chrono_literals;

class RuleDialogsBinaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.running()) << "Xvfb did not start";
        openbox = std::make_unique<test::Openbox>(xvfb.display());
        ASSERT_TRUE(openbox->ready()) << "openbox did not take the display";
        rig.folder.write("popsweep.lst", "*casino\r\n");
        rig.folder.write("popsweep.ini", "[Options]\r\nTime=150\r\n");
        client = std::make_unique<test::XTestClient>(POPSWEEP_TEST_CLIENT, xvfb.display());
        ASSERT_TRUE(client->command("sync", "synced")) << "the test client did not start";
    }
    std::string run(const std::vector<std::string>& argv) const {
        return test::RunAndRead(argv, {{"DISPLAY", xvfb.display()}});
    }
    // The shown window with exactly this title; empty while there is none.
    std::string shownWindow(const std::string& title) const {
        const std::string ids =
            run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
        return ids.substr(0, ids.find('\n'));
    }
    void keys(std::initializer_list<const char*> names) const {
        for (const char* name : names) run({"xdotool", "key", "--delay", "100", name});
    }

    test::XvfbServer xvfb;
    std::unique_ptr<test::Openbox> openbox;
    test::ProgramRig rig{xvfb.display()};
    std::unique_ptr<test::XTestClient> client;
    std::unique_ptr<test::ChildProcess> program;
};

TEST_F(RuleDialogsBinaryTest, ARuleAddedFromAnOpenWindowClosesItAtTheNextScan) {
    ASSERT_NE(client->open("pills", R"(title="Cheap pills — Mozilla Firefox" class=firefox)"), 0u);
    ASSERT_NE(client->open("news", R"(title="Morning news - Chromium" class=Chromium)"), 0u);
    program = rig.launch();
    ASSERT_TRUE(test::WaitUntil([&] { return rig.mainWindowShown(); }, 20s)) << rig.messages();

    // Alt+S, the Search hot key, from wherever the keyboard is.
    keys({"alt+s"});
    std::string dialog;
    ASSERT_TRUE(test::WaitUntil(
        [&] { return !(dialog = shownWindow("Search & Add a Window")).empty(); }, 10s))
        << rig.messages();
    run({"xdotool", "windowactivate", "--sync", dialog});
    // The first title ("Cheap pills", the browser's name cut off) into the text
    // box (the list's first entry is current, not yet selected: the space bar
    // selects it), and Add, with the dialog left open.
    keys({"Home", "space", "Return"});
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            return rig.folder.exists("personal.lst") && !rig.folder.read("personal.lst").empty();
        },
        10s));
    EXPECT_EQ(rig.folder.read("personal.lst"), "*Cheap pills\r\n");

    ASSERT_TRUE(client->awaitClosed("pills", 5s)) << "the next scan did not close the window";
    EXPECT_FALSE(shownWindow("Search & Add a Window").empty()) << "closed while the dialog was up";
    EXPECT_EQ(client->list().count("news"), 1u);
    EXPECT_EQ(ProfileFile::Read(rig.folder.file("popsweep.ini"), "Options", "Killed", "?"), "1");

    keys({"Escape"});
    EXPECT_TRUE(test::WaitUntil([&] { return shownWindow("Search & Add a Window").empty(); }, 10s));
    EXPECT_TRUE(program->running());
    EXPECT_EQ(rig.messages(), "");
}

}  // namespace
}  // namespace popsweep
