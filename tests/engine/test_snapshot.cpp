/*
 * Tests how browser windows are picked out for a scan. It covers the class test against fixed
 * names, a name prefix and a lower-case table, and the browsers.lst file, which adds class names
 * and, on lines starting with %, title suffixes. It also covers the built-in defaults both start
 * from, and the snapshot of titled browser windows with handles kept as decimal text.
 */
#include <gtest/gtest.h>

#include "engine/browser_classes.h"
#include "engine/snapshot.h"
#include "platform/sim/sim_desktop.h"
#include "support/temp_dir.h"

namespace popsweep {
namespace {

using Strings = std::vector<std::string>;

struct ClassCase {
    const char* className;
    Strings table;
    bool browser;
};

// Fixed names count in any letter case whatever the table holds. A class starting with the Afx
// prefix and the digits shown counts, but one digit short does not. Table entries must equal the
// whole lower-cased class, and an empty class never counts.
TEST(BrowserClasses, FixedNamesPrefixAndTable) {
    const ClassCase cases[] = {
        {"IEFrame", {"ieframe"}, true},
        {"ieframe", {}, true},  // fixed, whatever the table holds
        {"CabinetWClass", {}, true},
        {"BLDOPERA", {}, true},
        {"MozillaWindowClass", {}, true},
        {"Internet Explorer_TridentDlgFrame", {}, true},
        {"Afx:400000:8:10011:0:0", {}, true},
        {"AFX:400000", {}, true},
        {"Afx:40000", {}, false},
        {"Notepad", {"ieframe"}, false},
        {"Notepad", {"ieframe", "notepad"}, true},
        {"Firefox", {"ieframe", "firefox"}, true},
        {"firefox-esr", {"ieframe", "firefox"}, false},
        {"", {"ieframe"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsBrowserClass(c.className, c.table), c.browser) << c.className;
    }
}

TEST(BrowserClasses, ListFileIsReadLineByLine) {
    test::TempDir dir;
    // Class lines are trimmed of blanks and CR, lower-cased and kept in order. Blank lines and
    // lines starting with # are skipped.
    dir.write("browsers.lst",
              "Firefox\r\n  Google-chrome \n\n# comment\r\n\r\nBrave-Browser\n"
              "% \xE2\x80\x94 My Browser\r\n"   // CR LF: the CR is no part of the suffix
              "  %- Odd  \n"                        // blanks after the suffix are dropped
              "%\n"                                 // no suffix at all
              "# % commented out\n"
              "%Last");
    const BrowserListFile list = ReadBrowserListFile(dir.file("browsers.lst"));
    EXPECT_EQ(list.classes, (Strings{"firefox", "google-chrome", "brave-browser"}));
    // Suffixes keep their case and any blank right after %, and lose trailing blanks and CR. A
    // bare % yields nothing, and the last line is read without a line break.
    EXPECT_EQ(list.suffixes, (Strings{" \xE2\x80\x94 My Browser", "- Odd", "Last"}));
    EXPECT_EQ(ReadBrowserClassFile(dir.file("browsers.lst")), list.classes);
    // A missing file gives empty lists, not an error.
    EXPECT_TRUE(ReadBrowserClassFile(dir.file("missing.lst")).empty());
    EXPECT_TRUE(ReadBrowserListFile(dir.file("missing.lst")).suffixes.empty());
}

// A program folder without browsers.lst (a portable copy, a folder made before
// the file was shipped) still knows the Linux browsers.
TEST(BrowserClasses, TheLinuxBrowsersAreBuiltIn) {
    test::TempDir dir;
    // With no file the table still holds the built-in names, ieframe first.
    const Strings table = StartingBrowserClassTable(dir.path());
    EXPECT_EQ(table.front(), "ieframe");
    for (const char* name : {"firefox", "firefox-esr", "librewolf", "chromium", "google-chrome",
                             "brave-browser", "microsoft-edge", "vivaldi-stable", "opera",
                             "epiphany", "falkon", "konqueror"}) {
        EXPECT_NE(std::find(table.begin(), table.end(), name), table.end()) << name;
    }
    for (const char* className : {"Firefox", "firefox-esr", "Chromium", "Google-chrome",
                                  "Brave-browser"}) {
        EXPECT_TRUE(IsBrowserClass(className, table)) << className;
    }
    EXPECT_FALSE(IsBrowserClass("Gedit", table));
}

// The file adds to the built-in names; a file of an earlier release, which
// listed them itself, adds nothing twice.
TEST(BrowserClasses, TheFileAddsToTheBuiltInNames) {
    test::TempDir dir;
    const Strings builtIn = StartingBrowserClassTable(dir.path());
    dir.write("browsers.lst", "firefox\nChromium\nMy-Browser\nmy-browser\n");
    Strings expected = builtIn;
    expected.push_back("my-browser");
    // Only names not yet present are appended after lower-casing, so two spellings differing in
    // case add one entry.
    EXPECT_EQ(StartingBrowserClassTable(dir.path()), expected);

    dir.write("browsers.lst", "firefox\nfirefox-esr\nchromium\ngoogle-chrome\nbrave-browser\n"
                              "microsoft-edge\nvivaldi-stable\nopera\nepiphany\nkonqueror\n");
    EXPECT_EQ(StartingBrowserClassTable(dir.path()), builtIn);
}

TEST(TitleSuffixes, TheLongestSuffixTheTitleEndsWith) {
    // Empty and repeated suffixes are dropped and the rest sorted longest first by bytes, so the
    // first suffix the title ends with is the longest.
    const TitleSuffixes suffixes({"- Foo", " - Foo", "", " - Foo", " \xE2\x80\x94 Bar"});
    EXPECT_EQ(suffixes.all(), (Strings{" \xE2\x80\x94 Bar", " - Foo", "- Foo"}));
    // "Page-- Foo" fits only the five-byte suffix, because a dash, not a blank, precedes it. A
    // suffix in mid-title, or a title shorter than every suffix, gives an empty view.
    const struct {
        std::string title;
        std::string suffix;
    } cases[] = {
        {"Page - Foo", " - Foo"},  // both end it: the longer one
        {"Page-- Foo", "- Foo"},
        {"Page \xE2\x80\x94 Bar", " \xE2\x80\x94 Bar"},
        {"Page \xE2\x80\x94 Bar and more", ""},  // only at the end
        {" - Foo", " - Foo"},
        {"Foo", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::string_view found = suffixes.SuffixOf(c.title);
        EXPECT_EQ(found, c.suffix) << c.title;
        // A view into the title, where the title ends.
        if (!found.empty()) {
            EXPECT_EQ(found.data() + found.size(), c.title.data() + c.title.size());
        }
    }
}

TEST(TitleSuffixes, TheFolderAddsToTheBuiltInSuffixes) {
    test::TempDir dir;
    const std::vector<std::string>& builtIn = TitleSuffixes::BuiltIn().all();
    EXPECT_EQ(StartingTitleSuffixes(dir.path()).all(), builtIn);
    const std::string firefox = "Page \xE2\x80\x94 Mozilla Firefox";
    EXPECT_EQ(TitleSuffixes::BuiltIn().SuffixOf(firefox), " \xE2\x80\x94 Mozilla Firefox");
    EXPECT_EQ(TitleSuffixes::BuiltIn().SuffixOf("Page - Chromium"), " - Chromium");
    EXPECT_EQ(TitleSuffixes::BuiltIn().SuffixOf("Page ~ Mine"), "");

    dir.write("browsers.lst", "mine\n% ~ Mine\n% - Chromium\n");
    const TitleSuffixes withFile = StartingTitleSuffixes(dir.path());
    // The file's suffix that is already built in is not added twice.
    EXPECT_EQ(withFile.all().size(), builtIn.size() + 1);
    EXPECT_EQ(withFile.SuffixOf("Page ~ Mine"), " ~ Mine");
    EXPECT_EQ(withFile.SuffixOf(firefox), " \xE2\x80\x94 Mozilla Firefox");
}

TEST(Snapshot, TakesTitledBrowserWindowsInOrderExactlyAsRead) {
    sim::SimDesktop desktop;
    desktop.open({1245, "  Free Casino  ", "IEFrame"});
    desktop.open({1300, "", "IEFrame"});               // untitled: never taken
    desktop.open({1301, "Untitled - Notepad", "Notepad"});
    desktop.open({1302, "Opera page", "bldopera"});
    desktop.open({1303, "Minimised", "MozillaWindowClass", {}, 0, true});
    const WindowSnapshot s = TakeWindowSnapshot(desktop, {"ieframe"});
    // Only titled browser-class windows are taken, in desktop order, with their titles untouched
    // and minimised ones included.
    EXPECT_EQ(s.titles, (Strings{"  Free Casino  ", "Opera page", "Minimised"}));
    EXPECT_EQ(s.handles, (Strings{"1245", "1302", "1303"}));
}

TEST(Snapshot, WindowsAreJudgedByTheFirstWindowWithTheirTitle) {
    sim::SimDesktop desktop;
    desktop.open({10, "Same", "Notepad"});
    desktop.open({11, "Same", "IEFrame"});
    desktop.open({12, "Other", "IEFrame"});
    // Window 11 is left out while the first window titled Same has a class outside the table.
    EXPECT_EQ(TakeWindowSnapshot(desktop, {"ieframe"}).handles, Strings{"12"});

    // The table grows while the program runs; the same windows are then taken.
    EXPECT_EQ(TakeWindowSnapshot(desktop, {"ieframe", "notepad"}).handles,
              (Strings{"10", "11", "12"}));
}

TEST(Snapshot, HandleTextRoundTrip) {
    EXPECT_EQ(HandleText(0x3E00007), "65011719");
    EXPECT_EQ(HandleFromText("65011719"), 0x3E00007u);
    // Empty text, non-digits, a sign, a leading blank, or a number too large to be a handle gives
    // 0.
    for (const char* bad : {"", "12a", "-1", " 12", "99999999999"}) {
        EXPECT_EQ(HandleFromText(bad), 0u) << bad;
    }
}

}  // namespace
}  // namespace popsweep
