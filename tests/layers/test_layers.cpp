// The includes between the layers of src/ point one way only.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "layers/layer_table.h"
#include "support/temp_dir.h"

namespace popsweep::test {
namespace {

// Each case runs a path and a header through the whole chain: path to layer, header to target,
// target to verdict. The message prints both layers, so a failure shows which step went wrong.
TEST(LayerTable, AllowsOnlyTheOneWayEdges) {
    const struct {
        const char* file;
        const char* header;
        bool angled;
        bool allowed;
    } cases[] = {
        // base and ports: the standard library and themselves
        {"base/settings.cpp", "base/profile_file.h", false, true},
        {"base/file_io.cpp", "unistd.h", true, true},
        {"base/settings.h", "ports/clock.h", false, false},
        {"base/settings.h", "rules/rule_store.h", false, false},
        {"ports/sound.h", "base/paths.h", false, false},
        {"ports/window_system.h", "optional", true, true},
        // core: base and ports, its own folders, nothing of the machine
        {"engine/scan_engine.cpp", "rules/rule_store.h", false, true},
        {"app/program.h", "ports/autostart.h", false, true},
        {"dialogs/frmaddurl_logic.cpp", "base/settings.h", false, true},
        {"rules/rule_store.cpp", "ui/icons.h", false, false},
        {"engine/snapshot.cpp", "platform/x11/xcb_window_system.h", false, false},
        {"app/program.cpp", "QString", true, false},
        {"engine/closure_record.cpp", "canberra.h", true, false},
        {"engine/snapshot.cpp", "xcb/xcb.h", true, false},
        {"cookies/cookie_list.cpp", "sqlite3.h", true, false},
        {"app/program.cpp", "cli/main.cpp", false, false},
        {"engine/snapshot.cpp", "snapshot_detail.h", false, false},  // a header without its folder
        // ui: the core, base, ports and Qt
        {"ui/mainwindow/frmmain.cpp", "app/main_commands.h", false, true},
        {"ui/mainwindow/frmmain.cpp", "QSystemTrayIcon", true, true},
        {"ui/mainwindow/frmmain.cpp", "QtWidgets/QWidget", true, true},
        {"ui/mainwindow/frmmain.cpp", "ui_frmmain.h", false, true},
        {"ui/mainwindow/frmmain.cpp", "platform/desktop/desktop_shell.h", false, false},
        {"ui/mainwindow/frmmain.cpp", "xcb/xcb.h", true, false},
        // backends: base, ports and their own system library
        {"platform/x11/xcb_hot_keys.h", "xcb/xcb.h", true, true},
        {"platform/x11/xcb_hot_keys.cpp", "X11/keysym.h", true, true},
        {"platform/x11/xcb_window_system.h", "ports/window_system.h", false, true},
        {"platform/x11/xcb_window_system.cpp", "engine/snapshot.h", false, false},
        {"platform/x11/xcb_window_system.cpp", "canberra.h", true, false},
        {"platform/desktop/canberra_sound.cpp", "canberra.h", true, true},
        {"platform/desktop/desktop_shell.cpp", "QProcess", true, false},
        {"platform/desktop/desktop_shell.cpp", "platform/x11/x_text.h", false, false},
        {"platform/sim/sim_desktop.h", "app/program.h", false, false},
        {"platform/browsers/firefox_store.cpp", "sqlite3.h", true, true},
        {"platform/browsers/browser_stores.cpp", "ports/url_cache.h", false, true},
        {"platform/browsers/browser_stores.cpp", "cookies/cookie_manager.h", false, false},
        {"cookies/cookie_manager.cpp", "ports/url_cache.h", false, true},
        {"ui/cookies/frmCookies.cpp", "cookies/cookie_manager.h", false, true},
        {"ui/cookies/frmCookies.cpp", "sqlite3.h", true, false},
        // the composition sees everything but the tests' libraries
        {"main.cpp", "platform/x11/xcb_hot_keys.h", false, true},
        {"main.cpp", "QApplication", true, true},
        {"cli/main.cpp", "platform/desktop/program_folder.h", false, true},
        {"cli/main.cpp", "gtest/gtest.h", true, false},
    };
    // The checks are EXPECTs, not ASSERTs, so one run reports every wrong case rather than
    // stopping at the first.
    for (const auto& c : cases) {
        const std::string from = LayerOfSource(c.file);
        const std::string to = TargetOfInclude(c.header, c.angled);
        EXPECT_EQ(IncludeAllowed(from, to), c.allowed)
            << c.file << " includes " << c.header << " (" << from << " -> " << to << ")";
    }
}

// In the negatives, "system" and "mainwindow" are no known first folder, "platform/a.h" names no
// backend, and "util.h" sits at the root without being main.cpp.
TEST(LayerTable, EveryFileBelongsToALayer) {
    for (const char* file : {"base/a.h", "ports/a.h", "rules/a.cpp", "engine/a.h", "app/a.h",
                             "ui/dialogs/a.cpp", "platform/sim/a.h", "main.cpp", "cli/main.cpp"}) {
        EXPECT_FALSE(LayerOfSource(file).empty()) << file;
    }
    for (const char* file :
         {"system/autostart.h", "mainwindow/frmmain.cpp", "platform/a.h", "util.h"}) {
        EXPECT_EQ(LayerOfSource(file), "") << file;
    }
}

std::string Describe(const std::vector<LayerViolation>& violations) {
    std::ostringstream out;
    for (const auto& v : violations) {
        if (v.line == 0) {
            out << "  " << v.file << ": belongs to no layer\n";
        } else {
            out << "  " << v.file << ":" << v.line << ": " << v.include << " (" << v.from << " -> "
                << (v.to.empty() ? "a header without its folder" : v.to) << ")\n";
        }
    }
    return out.str();
}

// The tree holds one forbidden include in each layered file, one file with no layer and one file
// the scan must skip, so exactly three reports are expected.
TEST(LayerScan, FindsEachForbiddenIncludeOfATree) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("engine"));
    std::filesystem::create_directories(dir.file("ui"));
    std::filesystem::create_directories(dir.file("stray"));
    dir.write("engine/scan.cpp",
              "#include \"engine/scan.h\"\n"
              "#include <vector>\n"
              "// #include \"ui/form.h\" is only a comment here\n"
              "  #  include <QTimer>\n"
              "#include \"base/settings.h\"\n");
    // The first include is the ui layer including itself; the second reaches a backend, which ui
    // may not.
    dir.write("ui/form.cpp", "#include \"ui/form.h\"\n#include \"platform/x11/keys.h\"\n");
    dir.write("stray/x.h", "#pragma once\n");
    // Neither .h nor .cpp, so it is never read despite its include.
    dir.write("notes.txt", "#include <QTimer>\n");

    const auto found = FindLayerViolations(dir.path());
    // ASSERT stops the test before the indexing below when the count is wrong.
    ASSERT_EQ(found.size(), 3u) << Describe(found);
    // The sort puts engine/ before stray/ before ui/.
    EXPECT_EQ(found[0].file, "engine/scan.cpp");
    EXPECT_EQ(found[0].line, 4);
    EXPECT_EQ(found[0].include, "<QTimer>");
    EXPECT_EQ(found[1].file, "stray/x.h");
    EXPECT_EQ(found[1].line, 0);
    EXPECT_EQ(found[2].file, "ui/form.cpp");
    EXPECT_EQ(found[2].include, "\"platform/x11/keys.h\"");
    // The include is quoted, so its target is the backend layer, not a library.
    EXPECT_EQ(found[2].to, "platform/x11");
}

// The program's own sources are scanned. POPSWEEP_SOURCE_DIR has to expand to a string literal for
// the concatenation to compile, and an empty result means every include of src/ keeps the table.
TEST(LayerScan, TheProgramsSourcesKeepTheTable) {
    const auto found = FindLayerViolations(POPSWEEP_SOURCE_DIR "/src");
    EXPECT_TRUE(found.empty()) << "includes against the layer table:\n" << Describe(found);
}

}  // namespace
}  // namespace popsweep::test
