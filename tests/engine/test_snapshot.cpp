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

TEST(BrowserClasses, ClassFileIsReadLowerCasedLineByLine) {
    test::TempDir dir;
    dir.write("browsers.lst", "Firefox\r\n  Google-chrome \n\n# comment\r\n\r\nBrave-Browser");
    EXPECT_EQ(ReadBrowserClassFile(dir.file("browsers.lst")),
              (Strings{"firefox", "google-chrome", "brave-browser"}));
    EXPECT_TRUE(ReadBrowserClassFile(dir.file("missing.lst")).empty());
}

TEST(BrowserClasses, ShippedListNamesTheCommonLinuxBrowsers) {
    const Strings shipped = ReadBrowserClassFile(POPSWEEP_SOURCE_DIR "/data/browsers.lst");
    for (const char* name : {"firefox", "chromium", "google-chrome", "brave-browser",
                             "microsoft-edge", "vivaldi-stable", "opera", "epiphany", "falkon",
                             "konqueror", "librewolf"}) {
        EXPECT_NE(std::find(shipped.begin(), shipped.end(), name), shipped.end()) << name;
    }
}

TEST(Snapshot, TakesTitledBrowserWindowsInOrderExactlyAsRead) {
    sim::SimDesktop desktop;
    desktop.open({1245, "  Free Casino  ", "IEFrame"});
    desktop.open({1300, "", "IEFrame"});               // untitled: never taken
    desktop.open({1301, "Untitled - Notepad", "Notepad"});
    desktop.open({1302, "Opera page", "bldopera"});
    desktop.open({1303, "Minimised", "MozillaWindowClass", {}, 0, true});
    const WindowSnapshot s = TakeWindowSnapshot(desktop, {"ieframe"});
    EXPECT_EQ(s.titles, (Strings{"  Free Casino  ", "Opera page", "Minimised"}));
    EXPECT_EQ(s.handles, (Strings{"1245", "1302", "1303"}));
}

TEST(Snapshot, WindowsAreJudgedByTheFirstWindowWithTheirTitle) {
    sim::SimDesktop desktop;
    desktop.open({10, "Same", "Notepad"});
    desktop.open({11, "Same", "IEFrame"});
    desktop.open({12, "Other", "IEFrame"});
    EXPECT_EQ(TakeWindowSnapshot(desktop, {"ieframe"}).handles, Strings{"12"});

    // The table grows while the program runs; the same windows are then taken.
    EXPECT_EQ(TakeWindowSnapshot(desktop, {"ieframe", "notepad"}).handles,
              (Strings{"10", "11", "12"}));
}

TEST(Snapshot, HandleTextRoundTrip) {
    EXPECT_EQ(HandleText(0x3E00007), "65011719");
    EXPECT_EQ(HandleFromText("65011719"), 0x3E00007u);
    for (const char* bad : {"", "12a", "-1", " 12", "99999999999"}) {
        EXPECT_EQ(HandleFromText(bad), 0u) << bad;
    }
}

}  // namespace
}  // namespace popsweep
