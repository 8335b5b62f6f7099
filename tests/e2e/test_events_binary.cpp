// The real program acting on the desktop's changes rather than on its tick: the
// tick is set to 30 s, so a window closed within seconds was closed because the
// window system said something changed. Without a window manager and under
// openbox.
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

// Far longer than any wait of these tests.
constexpr const char* kSlowTick = "Time=30000\r\n";

class EventsBinaryTest : public ::testing::TestWithParam<Manager> {
protected:
    // Xvfb must run before anything else. Openbox has to take the display before the test client
    // opens windows, and the client must answer "sync" so that later opens reach a ready client.
    void SetUp() override {
        ASSERT_TRUE(xvfb.running()) << "Xvfb did not start";
        if (GetParam() == Manager::Openbox) {
            openbox = std::make_unique<test::Openbox>(xvfb.display());
            ASSERT_TRUE(openbox->ready()) << "openbox did not take the display";
        }
        // One title pattern. In these tests every window with "casino" in its title is closed, and
        // the "weather" and "Morning news" windows stay.
        rig.folder.write("popsweep.lst", "*casino\r\n");
        fs::copy_file(fs::path(POPSWEEP_SOURCE_DIR) / "data" / "browsers.lst",
                      rig.folder.file("browsers.lst"));
        client = std::make_unique<test::XTestClient>(POPSWEEP_TEST_CLIENT, xvfb.display());
        ASSERT_TRUE(client->command("sync", "synced")) << "the test client did not start";
    }

    // Starts the program and waits until start-up has saved its settings.
    void startProgram(const std::string& settings) {
        // kSlowTick comes last, so the settings passed in must end in "\r\n", as
        // "Status=1\r\nWindow=0\r\n" does. Its 30 s tick is far beyond the 5 s waits, so any close
        // seen within them came from a desktop event.
        rig.folder.write("popsweep.ini", "[Options]\r\n" + settings + kSlowTick);
        program = rig.launch();
        ASSERT_TRUE(rig.startedUp()) << rig.messages();
    }
    // Returns 0 when the window did not open. EXPECT rather than ASSERT lets the test go on and
    // report the later waits too.
    std::uint32_t open(const std::string& name, const std::string& options) {
        const std::uint32_t id = client->open(name, options);
        EXPECT_NE(id, 0u) << name << " did not open";
        return id;
    }

    test::XvfbServer xvfb;
    std::unique_ptr<test::Openbox> openbox;
    // Declared after xvfb so it is built with a live display. Members are destroyed in reverse
    // order, so the program, client and rig go before openbox and Xvfb.
    test::ProgramRig rig{xvfb.display()};
    std::unique_ptr<test::XTestClient> client;
    std::unique_ptr<test::ChildProcess> program;
};

INSTANTIATE_TEST_SUITE_P(, EventsBinaryTest, ::testing::Values(Manager::None, Manager::Openbox),
                         [](const auto& info) {
                             return info.param == Manager::None ? std::string("NoManager")
                                                                : std::string("Openbox");
                         });

TEST_P(EventsBinaryTest, ClosesWhatTheDesktopShowsWithoutWaitingForTheTick) {
    // There before the program: watched from its first snapshot on.
    open("early", R"(title="Morning news" class=firefox)");
    // Two passes, one per Window setting, each with a freshly started program.
    for (const char* shown : {"Window=0\r\n", "Window=1\r\n"}) {
        SCOPED_TRACE(shown);
        startProgram(std::string("Status=1\r\n") + shown);

        open("mapped", R"(title="Online casino" class=firefox)");
        EXPECT_TRUE(client->awaitClosed("mapped", 5s)) << "a window mapped";
        open("hidden", R"(title="casino in waiting" class=firefox unmapped=1)");
        EXPECT_TRUE(client->awaitClosed("hidden", 5s)) << "a window never mapped";
        open("page", R"(title="Loading..." class=firefox)");
        ASSERT_TRUE(client->command(R"(retitle page title="casino bonus")", "retitled page"));
        EXPECT_TRUE(client->awaitClosed("page", 5s)) << "a window retitled into a match";
        // "early" was opened before the program with a harmless title. Its close after a retitle
        // shows the program watches windows from its first snapshot.
        ASSERT_TRUE(client->command(R"(retitle early title="casino")", "retitled early"));
        EXPECT_TRUE(client->awaitClosed("early", 5s)) << "a window older than the program";

        // A burst: the matching half goes, the rest stays.
        std::vector<std::pair<std::string, std::string>> burst;
        // Odd i get the matching title: b1, b3 … b19 (10 windows) must close, and b0, b2 … b18
        // (10) must stay.
        for (int i = 0; i < 20; ++i) {
            burst.emplace_back("b" + std::to_string(i),
                               i % 2 ? R"(title="casino" class=firefox)"
                                     : R"(title="weather" class=firefox)");
        }
        ASSERT_EQ(client->openAll(burst).size(), burst.size());
        for (int i = 1; i < 20; i += 2)
            EXPECT_TRUE(client->awaitClosed("b" + std::to_string(i), 5s)) << i;
        const auto left = client->list();
        for (int i = 0; i < 20; i += 2) {
            EXPECT_EQ(left.count("b" + std::to_string(i)), 1u) << i;
            const std::string name = "b" + std::to_string(i);
            // The kept windows are closed so that the next pass starts without leftovers.
            ASSERT_TRUE(client->command("close " + name, "destroyed " + name));
        }
        EXPECT_TRUE(program->running());
        // Ends this pass's program. "early" is then reopened so the next pass again has a window
        // older than the program.
        program.reset();
        open("early", R"(title="Morning news" class=firefox)");
    }
}

TEST_P(EventsBinaryTest, NothingIsClosedWhileClosingIsOff) {
    // Status=0 switches closing off, though the list still matches "casino".
    startProgram("Status=0\r\n");
    open("mapped", R"(title="Online casino" class=firefox)");
    open("page", R"(title="Loading..." class=firefox)");
    ASSERT_TRUE(client->command(R"(retitle page title="casino bonus")", "retitled page"));
    // A 1.5 s wait is enough, since a live close arrives within seconds and the tick is 30 s away.
    EXPECT_FALSE(client->awaitClosed("mapped", 1500ms));
    EXPECT_TRUE(client->closed().empty());
    EXPECT_TRUE(program->running());
}

}  // namespace
}  // namespace popsweep
