#include "platform/desktop/xdg_autostart.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/desktop/default_browser.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace popsweep {
namespace {

using test::RunWithoutRoot;
using test::TempDir;

std::string ValueOf(const std::string& desktopFile, const std::string& key) {
    std::istringstream lines(desktopFile);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return "<missing>";
}

struct ExecCase {
    std::string executable;
    std::string writtenExec;  // the Exec value in the file
};

TEST(XdgAutostart, AddWritesAnEntryThatStartsThisExecutableAndRemoveTakesItAway) {
    const std::vector<ExecCase> cases = {
        {"/usr/bin/popsweep", "/usr/bin/popsweep /StartUp"},
        {"/opt/Pop Sweep/popsweep", "\"/opt/Pop Sweep/popsweep\" /StartUp"},
        // The quote is escaped for the quoting rules (\") and that backslash
        // again for the file's string rules (\\).
        {"/opt/odd \"name\"/popsweep", R"("/opt/odd \\"name\\"/popsweep" /StartUp)"},
        {"/opt/50%/pop$weep", R"("/opt/50%%/pop\\$weep" /StartUp)"},
        // A backslash is escaped for the quoting rules and each of the two
        // again for the string rules; a backquote once, then its backslash.
        {"/opt/back\\slash/pop`sweep`", R"("/opt/back\\\\slash/pop\\`sweep\\`" /StartUp)"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string configHome = dir.file("config");  // not there yet
        XdgAutostart autostart(configHome, c.executable);
        EXPECT_FALSE(autostart.isRegistered());

        ASSERT_TRUE(autostart.add()) << c.executable;
        EXPECT_TRUE(autostart.isRegistered());
        EXPECT_EQ(autostart.entryPath(), configHome + "/autostart/PopSweep.desktop");
        const std::string entry = test::ReadFile(autostart.entryPath());
        EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u) << entry;
        EXPECT_EQ(ValueOf(entry, "Type"), "Application");
        EXPECT_EQ(ValueOf(entry, "Name"), "PopSweep Zavere");
        EXPECT_EQ(ValueOf(entry, "X-GNOME-Autostart-enabled"), "true");
        EXPECT_EQ(ValueOf(entry, "Exec"), c.writtenExec);
        // Read back the way a session manager reads it.
        EXPECT_EQ(ExpandDesktopExec(ValueOf(entry, "Exec"), "x"),
                  (std::vector<std::string>{c.executable, "/StartUp", "x"}));

        // Adding again replaces the entry in place.
        EXPECT_TRUE(autostart.add());
        EXPECT_EQ(test::ReadFile(autostart.entryPath()), entry);

        EXPECT_TRUE(autostart.remove());
        EXPECT_FALSE(autostart.isRegistered());
        EXPECT_FALSE(std::filesystem::exists(autostart.entryPath()));
        EXPECT_TRUE(autostart.remove()) << "nothing left to remove is success";
    }
}

TEST(XdgAutostart, NoEntryWithoutTheProgramsPath) {
    TempDir dir;
    XdgAutostart autostart(dir.path(), "");
    EXPECT_FALSE(autostart.add());
    EXPECT_FALSE(autostart.isRegistered());
}

TEST(XdgAutostart, RemoveWhenNeverRegistered) {
    TempDir dir;
    XdgAutostart autostart(dir.file("no-such-config"), "/usr/bin/popsweep");
    EXPECT_TRUE(autostart.remove());
    EXPECT_FALSE(autostart.isRegistered());
}

// An entry an earlier build wrote under its old name goes with add and with
// remove (else the session would start two copies); other entries stay.
TEST(XdgAutostart, TheEarlierNameGoesOtherEntriesStay) {
    for (const bool adding : {true, false}) {
        TempDir dir;
        std::filesystem::create_directories(dir.file("autostart"));
        dir.write("autostart/other.desktop", "[Desktop Entry]\n");
        dir.write("autostart/popsweep-zavere.desktop", "[Desktop Entry]\n");
        XdgAutostart autostart(dir.path(), "/usr/bin/popsweep");
        ASSERT_TRUE(adding ? autostart.add() : autostart.remove());
        EXPECT_FALSE(dir.exists("autostart/popsweep-zavere.desktop")) << adding;
        EXPECT_EQ(autostart.isRegistered(), adding);
        EXPECT_EQ(dir.read("autostart/other.desktop"), "[Desktop Entry]\n");
    }
}

std::string Flag(bool value) { return value ? "1" : "0"; }

TEST(XdgAutostart, ReadOnlyAutostartFolderFailsWithoutCrashing) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string autostartFolder = dir.file("autostart");
    std::filesystem::create_directories(autostartFolder);
    ::chmod(autostartFolder.c_str(), 0555);

    XdgAutostart autostart(dir.path(), "/usr/bin/popsweep");
    // Each call is its own statement: the operands of + may be evaluated in any order,
    // and isRegistered must see the state after the call.
    EXPECT_EQ(RunWithoutRoot([&] {
                  const bool added = autostart.add();
                  return "add=" + Flag(added) + " registered=" + Flag(autostart.isRegistered());
              }),
              "add=0 registered=0");

    // An entry that is there but cannot be deleted stays registered.
    ::chmod(autostartFolder.c_str(), 0755);
    ASSERT_TRUE(autostart.add());
    ::chmod(autostartFolder.c_str(), 0555);
    EXPECT_EQ(RunWithoutRoot([&] {
                  const bool removed = autostart.remove();
                  return "remove=" + Flag(removed) +
                         " registered=" + Flag(autostart.isRegistered());
              }),
              "remove=0 registered=1");
}

TEST(XdgAutostart, AutostartPathThatIsAFileFailsWithoutCrashing) {
    TempDir dir;
    dir.write("autostart", "not a folder");
    XdgAutostart autostart(dir.path(), "/usr/bin/popsweep");
    EXPECT_FALSE(autostart.add());
    EXPECT_FALSE(autostart.isRegistered());
    EXPECT_TRUE(autostart.remove());
    EXPECT_EQ(dir.read("autostart"), "not a folder");
}

}  // namespace
}  // namespace popsweep
