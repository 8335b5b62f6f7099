/*
 * Sets up and queries a real program run for end-to-end tests. The constructor copies the built
 * binary, language packs and default rules into a temporary program folder. It also writes a
 * logging fake browser into a separate temporary home. environment points HOME, every XDG
 * directory and BROWSER into that home. launch runs the copied binary with that environment, and
 * the other methods read back what the run left: settings, windows found by xdotool and the two
 * logs.
 */
#include "e2e/program_rig.h"

#include <sys/stat.h>

#include <filesystem>

namespace popsweep::test {

namespace fs = std::filesystem;

ProgramRig::ProgramRig(std::string displayName) : display(std::move(displayName)) {
    // POPSWEEP_SOURCE_DIR and POPSWEEP_BINARY are build-time macros naming the source tree and the
    // built program.
    const fs::path source = POPSWEEP_SOURCE_DIR;
    fs::copy_file(POPSWEEP_BINARY, folder.file("popsweep"));
    fs::copy(source / "data" / "language", folder.file("language"));
    fs::copy_file(source / "data" / "popsweep.lst", folder.file("popsweep.lst"));
    ::mkdir(home.file("config").c_str(), 0700);
    // The only "browser" the program can find writes down what it was asked to
    // open: nothing a test does may reach a real browser or the network.
    home.write("fake-browser", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.log\"\n");
    ::chmod(home.file("fake-browser").c_str(), 0755);
}

std::map<std::string, std::string> ProgramRig::environment() const {
    // Each XDG directory is redirected into the temporary home, so no lookup reaches the real
    // user's files.
    return {{"DISPLAY", display},
            {"HOME", home.path()},
            {"XDG_CONFIG_HOME", home.file("config")},
            {"XDG_DATA_HOME", home.file("data")},
            {"XDG_DATA_DIRS", home.file("share")},
            {"XDG_CONFIG_DIRS", home.file("etc")},
            {"BROWSER", home.file("fake-browser")},
            {"QT_QPA_PLATFORM", "xcb"},
            {"POPSWEEP_MESSAGE_LOG", folder.file("messages.log")},
            {"POPSWEEP_MESSAGE_ANSWER", answer}};
}

std::unique_ptr<ChildProcess> ProgramRig::launch(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{folder.file("popsweep")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<ChildProcess>(argv, environment());
}

bool ProgramRig::startedUp() const {
    // The test waits for a "Window=" key rather than the file alone, since an ini may exist before
    // start-up has written it.
    return WaitUntil(
        [&] {
            return folder.exists("popsweep.ini") &&
                   folder.read("popsweep.ini").find("Window=") != std::string::npos;
        },
        std::chrono::seconds(20));
}

std::string ProgramRig::shownMainWindows() const {
    // The anchors make the match the whole title, so windows whose titles merely contain the
    // program's name are not counted.
    return RunAndRead({"xdotool", "search", "--onlyvisible", "--name", "^" + kProgramTitle + "$"},
                      {{"DISPLAY", display}});
}

std::string ProgramRig::trayIcon() const {
    const std::map<std::string, std::string> env{{"DISPLAY", display}};
    const std::string ids = RunAndRead({"xdotool", "search", "--onlyvisible", "--class", "popsweep"}, env);
    // This walks xdotool's output line by line, each id ended by a newline.
    for (std::size_t begin = 0, end; (end = ids.find('\n', begin)) != std::string::npos;
         begin = end + 1) {
        const std::string id = ids.substr(begin, end - begin);
        const std::string geometry = RunAndRead({"xdotool", "getwindowgeometry", id}, env);
        // The tray icon is told apart from other windows of the class by its 22 x 22 size; the
        // first such window wins.
        if (geometry.find("Geometry: 22x22") != std::string::npos) return id;
    }
    return {};
}

std::string ProgramRig::browserRequests() const {
    // An empty result means no browser was ever asked to open anything.
    return home.exists("fake-browser.log") ? home.read("fake-browser.log") : std::string();
}

std::string ProgramRig::messages() const {
    return folder.exists("messages.log") ? folder.read("messages.log") : std::string();
}

}  // namespace popsweep::test
