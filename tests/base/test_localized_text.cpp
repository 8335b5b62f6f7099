// Text lookup in the language packs: fallbacks, names in any letter case, a
// Language change seen at once, and Language values that try to leave the
// language folder.
#include "base/localized_text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "base/settings.h"
#include "support/temp_dir.h"

namespace popsweep {
namespace {

using test::TempDir;
using test::WriteFile;

// <tmp>/etc/x.ini lies outside the program folder <tmp>/prog; a Language of
// "../../etc/x" would reach it from <tmp>/prog/language.
class TextLookupTest : public ::testing::Test {
protected:
    // The folders are made first because the files written below go inside them; etc sits beside
    // prog, out of reach of any name that stays in the language folder.
    TextLookupTest() {
        ::mkdir(program.c_str(), 0700);
        ::mkdir(language.c_str(), 0700);
        ::mkdir(dir.file("etc").c_str(), 0700);
        // Each English key covers one case: 101 holds the reader's own absent marker, 102 is
        // empty, 103 has blanks inside quotes, and 104 is 300 characters, longer than the reader's
        // buffer.
        WriteFile(language + "/English.ini",
                  "[VERSION]\r\nVersion=105\r\n[MAIN]\r\n100=&File\r\n101=** error **\r\n"
                  "102=\r\n103=\"  padded  \"\r\n104=" + std::string(300, 'e') + "\r\n");
        // The Spanish and German file names and section headers differ in letter case from what
        // the cases ask for, so a match shows that both are compared ignoring case.
        WriteFile(language + "/spanish.ini", "[Main]\r\n100=&Archivo\r\n");
        WriteFile(language + "/GERMAN.INI", "[main]\r\n100=&Datei\r\n");
        WriteFile(dir.file("etc/x.ini"), "[MAIN]\r\n100=outside\r\n");
        // x.ini has the same stem as etc/x.ini: "x" reaches it, while "../../etc/x" and "x\0y"
        // must not reach either file.
        WriteFile(language + "/x.ini", "[MAIN]\r\n100=x pack\r\n");
    }

    // Members are built in this order, so dir exists before the paths made from it, and lookup
    // gets program and settings already built; later changes to settings.Language reach the
    // lookup.
    TempDir dir;
    std::string program = dir.file("prog");
    std::string language = program + "/language";
    Settings settings;
    TextLookup lookup{program, settings};
};

struct LookupCase {
    const char* name;
    std::string language;
    const char* section;
    const char* key;
    // What LocalizedText returns when given the fallback "default".
    std::string expected;  // with fallback "default"
};

// Lets gtest print just the case name.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class TextLookupCases : public TextLookupTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(TextLookupCases, GivesThePackTextOrTheFallback) {
    const LookupCase& c = GetParam();
    settings.Language = c.language;
    EXPECT_EQ(lookup.LocalizedText("default", c.section, c.key), c.expected);
}

// LongTextCut expects 254 characters, the same cut the profile reader applies. NulInside keeps its
// NUL; a lookup that stopped at it would read x.ini and return "x pack".
INSTANTIATE_TEST_SUITE_P(
    Cases, TextLookupCases,
    ::testing::Values(
        LookupCase{"Found", "English", "MAIN", "100", "&File"},
        LookupCase{"SectionInOtherCase", "English", "Main", "100", "&File"},
        LookupCase{"MissingKey", "English", "MAIN", "999", "default"},
        LookupCase{"MissingSection", "English", "Dialogs", "100", "default"},
        LookupCase{"ErrorMarkerMeansAbsent", "English", "MAIN", "101", "default"},
        LookupCase{"EmptyTextIsATextToo", "English", "MAIN", "102", ""},
        LookupCase{"QuotedText", "English", "MAIN", "103", "  padded  "},
        LookupCase{"LongTextCut", "English", "MAIN", "104", std::string(254, 'e')},
        LookupCase{"MissingPack", "Klingon", "MAIN", "100", "default"},
        LookupCase{"LowerCaseFileName", "Spanish", "MAIN", "100", "&Archivo"},
        LookupCase{"UpperCaseFileName", "German", "MAIN", "100", "&Datei"},
        LookupCase{"LanguageInOtherCase", "SPANISH", "main", "100", "&Archivo"},
        LookupCase{"ClimbsOutOfTheFolder", "../../etc/x", "MAIN", "100", "default"},
        LookupCase{"AbsolutePath", "/etc/x", "MAIN", "100", "default"},
        LookupCase{"SlashInside", "sub/x", "MAIN", "100", "default"},
        LookupCase{"DotDot", "..", "MAIN", "100", "default"},
        LookupCase{"Dot", ".", "MAIN", "100", "default"},
        LookupCase{"Empty", "", "MAIN", "100", "default"},
        LookupCase{"NulInside", std::string("x\0y", 3), "MAIN", "100", "default"}),
    [](const auto& info) { return std::string(info.param.name); });

// The final "x" lookup shows that ordinary names still resolve, so the empty paths come from
// refusing the names.
TEST_F(TextLookupTest, HostileLanguageNamesNoPackAtAll) {
    for (const std::string hostile : {"../../etc/x", "/etc/passwd", "..", ".", "", "a/b"}) {
        settings.Language = hostile;
        EXPECT_EQ(lookup.packPath(), "") << hostile;
    }
    settings.Language = "x";
    EXPECT_EQ(lookup.LocalizedText("default", "MAIN", "100"), "x pack");
}

// The lower-case spanish.ini is found until an exact Spanish.ini appears, which then wins.
TEST_F(TextLookupTest, PackPathPrefersTheExactNameAndOtherwiseFindsAnyCase) {
    settings.Language = "English";
    EXPECT_EQ(lookup.packPath(), language + "/English.ini");
    settings.Language = "Spanish";
    EXPECT_EQ(lookup.packPath(), language + "/spanish.ini");
    WriteFile(language + "/Spanish.ini", "[MAIN]\r\n100=exact\r\n");
    EXPECT_EQ(lookup.packPath(), language + "/Spanish.ini");
    EXPECT_EQ(lookup.LocalizedText("default", "MAIN", "100"), "exact");
    // A folder named like a pack is not a pack.
    ::mkdir((language + "/French.ini").c_str(), 0700);
    settings.Language = "French";
    EXPECT_EQ(lookup.LocalizedText("default", "MAIN", "100"), "default");
}

// Nothing is cached: each lookup reads the current Language and the file as it is now, so a
// rewrite or an unlink shows at once.
TEST_F(TextLookupTest, EveryLookupSeesTheCurrentLanguageAndFile) {
    settings.Language = "English";
    EXPECT_EQ(lookup.LocalizedText("default", "MAIN", "100"), "&File");
    settings.Language = "Spanish";
    EXPECT_EQ(lookup.LocalizedText("default", "MAIN", "100"), "&Archivo");
    WriteFile(language + "/spanish.ini", "[Main]\r\n100=&Fichero\r\n");
    EXPECT_EQ(lookup.LocalizedText("default", "MAIN", "100"), "&Fichero");
    ::unlink((language + "/spanish.ini").c_str());
    EXPECT_EQ(lookup.LocalizedText("default", "MAIN", "100"), "default");
}

}  // namespace
}  // namespace popsweep
