/*
 * Checks the path helpers: NormalizePath collapses runs of separators but keeps a leading pair,
 * JoinPath puts exactly one separator between folder and name, and FileExists matches wildcard
 * patterns against ordinary visible files only.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/paths.h"
#include "support/temp_dir.h"

namespace popsweep {
namespace {

// A leading "//" is kept as a share prefix, while three or more leading separators collapse to
// one; "//" alone becomes "/", and an empty path stays empty.
TEST(NormalizePath, CollapsesRunsAndKeepsALeadingPair) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/home/u/popsweep/popsweep.ini", "/home/u/popsweep/popsweep.ini"},
        {"/home//u///popsweep////popsweep.ini", "/home/u/popsweep/popsweep.ini"},
        {"//server/share/tools/popsweep.ini", "//server/share/tools/popsweep.ini"},
        {"//server//share/x", "//server/share/x"},
        {"///triple/start", "/triple/start"},
        {"relative//name", "relative/name"},
        {"/", "/"},
        {"//", "/"},
        {"", ""},
        {"no-separator", "no-separator"},
    };
    for (const auto& c : cases) EXPECT_EQ(NormalizePath(c.in), c.out) << c.in;
}

TEST(JoinPath, FolderAndNameMakeOneSeparator) {
    EXPECT_EQ(JoinPath("/opt/popsweep", "popsweep.ini"), "/opt/popsweep/popsweep.ini");
    EXPECT_EQ(JoinPath("/opt/popsweep/", "popsweep.ini"), "/opt/popsweep/popsweep.ini");
    // The root folder is the drive root of this platform: one separator, not two.
    EXPECT_EQ(JoinPath("/", "popsweep.ini"), "/popsweep.ini");
    // The leading pair of a share path survives the join, as in NormalizePath.
    EXPECT_EQ(JoinPath("//server/share/tools", "popsweep.ini"), "//server/share/tools/popsweep.ini");
    // The name may itself hold a separator; it is joined as it stands.
    EXPECT_EQ(JoinPath("/opt/popsweep", "language/English.ini"), "/opt/popsweep/language/English.ini");
}

// The folder and the hidden file are both named like matches of "*.ini", so the "*.ini" case is
// true only through English.ini.
TEST(FileExists, FindsOrdinaryVisibleFilesWithWildcards) {
    test::TempDir dir;
    dir.write("personal.tmp", "");
    dir.write("English.ini", "[MAIN]\r\n");
    dir.write(".hidden.ini", "");
    dir.write("br[ack]et", "");
    ::mkdir(dir.file("folder.ini").c_str(), 0700);

    const struct {
        std::string pattern;
        bool found;
    } cases[] = {
        {dir.file("personal.tmp"), true},
        {dir.file("personal.lst"), false},
        {dir.file("*.ini"), true},          // English.ini; the folder and the hidden file do not count
        {dir.file("E?glish.*"), true},
        {dir.file("*.tmp"), true},
        {dir.file("*.log"), false},
        {dir.file("folder.ini"), false},    // a folder is not a file
        {dir.file(".hidden.ini"), false},   // hidden files are left out
        {dir.file("br[ack]et"), true},      // brackets are ordinary characters
        {dir.file("b[r]*"), false},
        {dir.file("missing-folder/*.ini"), false},
        {dir.path() + "/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(FileExists(c.pattern), c.found) << c.pattern;
}

}  // namespace
}  // namespace popsweep
