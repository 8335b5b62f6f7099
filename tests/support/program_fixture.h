// The program on fakes of every port, in a temporary program folder that holds
// a minimal language pack, as the tests of start-up and of the commands use it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "support/fake_ports.h"
#include "support/temp_dir.h"

namespace popsweep::test {

class ProgramFixture : public ::testing::Test {
protected:
    ProgramFixture() {
        std::filesystem::create_directories(dir.file("language"));
        dir.write("language/English.ini", "[VERSION]\r\n100=105\r\n");
    }
    ProgramPorts ports() {
        return {messages,    autostart, lock,      shell,     sim.hotKeys, sim.desktop,
                sim.pump,    sim.sound, sim.clock, sim.platform, *fileOps};
    }
    // A new Program on these ports, started as the entry point starts it.
    Program::StartResult start(const std::vector<std::string>& arguments = {}) {
        program_ = std::make_unique<Program>(dir.path(), ports());
        if (program_->Begin(arguments) == Program::StartResult::Ended) return Program::StartResult::Ended;
        return program_->LoadMainWindow(view);
    }
    std::string setting(const std::string& key) const {
        return program_->core().settings().ReadSetting("Options", key, "<absent>");
    }

    TempDir dir;
    // The disk the program's files go to.
    FileOps* fileOps = &FileOps::system();
    FakeMessageBoxes messages;
    FakeAutostart autostart;
    FakeInstanceLock lock;
    FakeShell shell;
    SimEnginePorts sim;
    FakeMainView view;
    std::unique_ptr<Program> program_;
};

}  // namespace popsweep::test
