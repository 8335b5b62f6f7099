// The ties to the desktop session on a started program: the Block IP Spam
// command and the drop shadow exist on the NT family only; start-up with the
// session goes through the autostart port.
#include <gtest/gtest.h>

#include "app/system_integration.h"
#include "support/program_fixture.h"

namespace popsweep {
namespace {

using Command = std::vector<std::string>;

class SystemIntegrationTest : public test::ProgramFixture {};

TEST_F(SystemIntegrationTest, OnTheNtFamilyABlockLeftOnIsSetAgainAtStartAndTheMenuToggles) {
    sim.platform.ntFamily = true;
    dir.write("popsweep.ini", "[Options]\r\nIPs=True\r\nShadow=True\r\n");
    ASSERT_EQ(start(), Program::StartResult::Running);
    EXPECT_TRUE(program_->runtime().IsNtFamily);
    EXPECT_EQ(shell.started, (std::vector<Command>{{"net", "stop", "messenger"}}));
    EXPECT_TRUE(view.saw("ipspam available checked"));
    EXPECT_EQ(setting("IPs"), "True");
    EXPECT_EQ(sim.platform.dropShadows, 1);

    // Lifted, then set again: each click starts its command and writes IPs at once.
    program_->commands().BlockIpSpam();
    EXPECT_EQ(shell.started.back(), (Command{"net", "start", "messenger"}));
    EXPECT_EQ(setting("IPs"), "False");
    EXPECT_EQ(view.events.back(), "ipspam available unchecked");
    program_->commands().BlockIpSpam();
    EXPECT_EQ(shell.started.back(), (Command{"net", "stop", "messenger"}));
    EXPECT_EQ(setting("IPs"), "True");
    EXPECT_EQ(view.events.back(), "ipspam available checked");
}

TEST_F(SystemIntegrationTest, OnTheNtFamilyWithTheBlockOffNothingRunsAtStart) {
    sim.platform.ntFamily = true;
    start();
    EXPECT_TRUE(shell.started.empty());
    EXPECT_TRUE(view.saw("ipspam available unchecked"));
    EXPECT_EQ(sim.platform.dropShadows, 0);
}

TEST_F(SystemIntegrationTest, OutsideTheNtFamilyTheCommandAndTheShadowAreNotThere) {
    dir.write("popsweep.ini", "[Options]\r\nIPs=True\r\nShadow=True\r\n");
    start();
    EXPECT_FALSE(program_->runtime().IsNtFamily);
    program_->commands().BlockIpSpam();
    EXPECT_TRUE(shell.started.empty());
    for (const auto& event : view.events) EXPECT_EQ(event.rfind("ipspam", 0), std::string::npos);
    EXPECT_EQ(sim.platform.dropShadows, 0);
    EXPECT_EQ(setting("IPs"), "True") << "the setting is kept for a system that has it";
}

TEST_F(SystemIntegrationTest, RunAtStartUpAddsAndRemovesTheRegistration) {
    start();
    autostart.registered = false;
    EXPECT_TRUE(program_->system().SetRunAtStartUp(true));
    EXPECT_TRUE(autostart.registered);
    EXPECT_TRUE(program_->system().SetRunAtStartUp(false));
    EXPECT_FALSE(autostart.registered);
    autostart.fails = true;
    EXPECT_FALSE(program_->system().SetRunAtStartUp(true));
}

}  // namespace
}  // namespace popsweep
