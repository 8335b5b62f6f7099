// Windows as real Linux browsers title and class them (Debian's Firefox ESR and
// Chromium, Chrome, Brave), scanned by a program folder that has no
// browsers.lst: the built-in classes and title suffixes alone decide.
#include <gtest/gtest.h>

#include "base/file_io.h"
#include "engine/browser_classes.h"
#include "engine/rule_match.h"
#include "engine_rig.h"

namespace popsweep {
namespace {

using Handles = std::vector<WindowHandle>;

// U+2014, the em dash Firefox puts before its name.
#define EM "\xE2\x80\x94"

struct BrowserWindowCase {
    const char* name;
    std::string rule;  // stored form
    std::string title;
    std::string className;  // the class part of WM_CLASS
    bool closed;
};

void PrintTo(const BrowserWindowCase& c, std::ostream* os) {
    *os << c.rule << " / " << c.title << " / " << c.className;
}

class BrowserWindowTable : public ::testing::TestWithParam<BrowserWindowCase> {};

TEST_P(BrowserWindowTable, ScanClosesWhatTheRuleAndTheClassSay) {
    const BrowserWindowCase& c = GetParam();
    test::EngineRig rig({c.rule});
    rig.runtime.BrowserClassTable = StartingBrowserClassTable(rig.dir.path());
    const WindowHandle window = rig.desktop.open({0, c.title, c.className, {0, 0, 800, 600}});
    rig.engine->ScanCycle();
    EXPECT_EQ(rig.desktop.closeRequests(), c.closed ? Handles{window} : Handles{});
}

INSTANTIATE_TEST_SUITE_P(
    RealTitles, BrowserWindowTable,
    ::testing::Values(
        // Firefox ESR: "<page> — Mozilla Firefox", class firefox-esr (Firefox: Firefox).
        BrowserWindowCase{"FirefoxEsrEnd", "%Bargain", "Big Bargain!! " EM " Mozilla Firefox",
                          "firefox-esr", true},
        BrowserWindowCase{"FirefoxEnd", "%Bargain", "Big Bargain!! " EM " Mozilla Firefox",
                          "Firefox", true},
        BrowserWindowCase{"FirefoxEndAtThePagesEndIsNoMatch", "%Bargain!!",
                          "Big Bargain!! " EM " Mozilla Firefox", "firefox-esr", false},
        BrowserWindowCase{"FirefoxEndFoundElsewhere", "%Big", "Big Bargain!! " EM " Mozilla Firefox",
                          "firefox-esr", false},
        BrowserWindowCase{"FirefoxPrivateEnd", "%Bargain",
                          "Big Bargain!! " EM " Mozilla Firefox Private Browsing", "firefox-esr",
                          true},
        BrowserWindowCase{"FirefoxPrivateStart", "#Big",
                          "Big Bargain!! " EM " Mozilla Firefox Private Browsing", "Firefox", true},
        // A page whose own title carries an em dash or " - ": only the end counts.
        BrowserWindowCase{"FirefoxPageWithEmDash", "%Shop",
                          "Big Bargain!! " EM " Shop!! " EM " Mozilla Firefox", "firefox-esr", true},
        BrowserWindowCase{"FirefoxPageWithEmDashEndsElsewhere", "%Bargain",
                          "Big Bargain!! " EM " Shop!! " EM " Mozilla Firefox", "firefox-esr",
                          false},
        BrowserWindowCase{"FirefoxPageNamingChromium", "%Chromium",
                          "Deal - Chromium!! " EM " Mozilla Firefox", "firefox-esr", true},
        // Chromium and the browsers built on it: "<page> - <name>".
        BrowserWindowCase{"ChromiumEnd", "%Bargain", "Big Bargain!! - Chromium", "Chromium", true},
        BrowserWindowCase{"ChromiumPageWithDashes", "%Bargain", "Shop - Big Bargain!! - Chromium",
                          "Chromium", true},
        BrowserWindowCase{"ChromiumPageWithDashesEndsElsewhere", "%Shop",
                          "Shop - Big Bargain!! - Chromium", "Chromium", false},
        BrowserWindowCase{"ChromiumMiddle", "*Bargain", "Big Bargain!! - Chromium", "Chromium", true},
        BrowserWindowCase{"ChromeEnd", "%Bargain", "Big Bargain!! - Google Chrome", "Google-chrome",
                          true},
        BrowserWindowCase{"BraveEnd", "%Bargain", "Big Bargain!! - Brave", "Brave-browser", true},
        // A browser without a suffix of its own, and the Internet Explorer
        // suffix as it always was.
        BrowserWindowCase{"EpiphanyEnd", "%Bargain", "Big Bargain!!", "Epiphany", true},
        BrowserWindowCase{"ExplorerEnd", "%Bargain", "Big Bargain!! - Microsoft Internet Explorer",
                          "IEFrame", true},
        // The title decides the suffix, the class only whether it is a browser.
        BrowserWindowCase{"EditorWithABrowsersTitle", "%Bargain",
                          "Big Bargain!! " EM " Mozilla Firefox", "Gedit", false}),
    [](const ::testing::TestParamInfo<BrowserWindowCase>& info) { return info.param.name; });

std::vector<std::string> ShippedRules() {
    const ReadResult file = ReadWholeFile(POPSWEEP_SOURCE_DIR "/data/popsweep.lst");
    std::vector<std::string> rules;
    std::string_view rest = file.data;
    for (std::size_t end; (end = rest.find("\r\n")) != std::string_view::npos;
         rest.remove_prefix(end + 2)) {
        rules.emplace_back(rest.substr(0, end));
    }
    return rules;
}

// What both browsers title a window before its page has one, and the shipped
// rules' End rules, which now reach the windows of Linux browsers.
TEST(ShippedRules, LeavePlaceholderTitlesAndReachLinuxBrowsers) {
    const std::vector<std::string> shipped = ShippedRules();
    ASSERT_GT(shipped.size(), 20u);
    test::EngineRig rig(shipped);
    rig.runtime.BrowserClassTable = StartingBrowserClassTable(rig.dir.path());
    const struct {
        std::string title;
        std::string className;
    } placeholders[] = {
        {"Mozilla Firefox", "firefox-esr"},
        {"Mozilla Firefox Private Browsing", "firefox-esr"},
        {"New Tab " EM " Mozilla Firefox", "Firefox"},
        {"Untitled - Chromium", "Chromium"},
        {"New Tab - Chromium", "Chromium"},
        {"New Tab - Google Chrome", "Google-chrome"},
    };
    for (const auto& p : placeholders) rig.desktop.open({0, p.title, p.className, {0, 0, 800, 600}});
    rig.engine->ScanCycle();
    EXPECT_TRUE(rig.desktop.closeRequests().empty());

    const WindowHandle firefox = rig.desktop.open(
        {0, "Cheap Flights - Advertisement!! " EM " Mozilla Firefox", "firefox-esr", {0, 0, 800, 600}});
    const WindowHandle chromium = rig.desktop.open(
        {0, "Cheap Flights - Sponsored Offer!! - Chromium", "Chromium", {0, 0, 800, 600}});
    rig.engine->ScanCycle();
    EXPECT_EQ(rig.desktop.closeRequests(), (Handles{firefox, chromium}));
}

// A suffix a user adds reaches the judgement of a single rule and of the
// compiled list alike, beside the built-in ones.
TEST(TitleSuffixesInMatching, AnAddedSuffixCountsBesideTheBuiltInOnes) {
    const TitleSuffixes mine({" ~ Mine", " \xE2\x80\x94 Mozilla Firefox"});
    const std::vector<std::string> list = {"Bargain\t%", "Big\t#"};
    const RuleMatcher builtIn(list);
    const RuleMatcher withMine(list, mine);
    std::vector<char> matches;
    const struct {
        std::string title;
        bool builtIn;
        bool mine;
    } cases[] = {
        {"Big Bargain!! ~ Mine", false, true},
        {"Big Bargain!! - Chromium", true, false},
        {"Big Bargain!! " EM " Mozilla Firefox", true, true},
        {"Big Bargain!!", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(RuleMatches(list[0], c.title), c.builtIn);
        EXPECT_EQ(RuleMatches(list[0], c.title, mine), c.mine);
        builtIn.Match(c.title, matches);
        EXPECT_EQ(matches, (std::vector<char>{c.builtIn, 1}));
        withMine.Match(c.title, matches);
        EXPECT_EQ(matches, (std::vector<char>{c.mine, 1}));
    }
    const RuleVerdict v = JudgeRule(list[0], "Big Bargain!! ~ Mine", mine);
    EXPECT_EQ(v.suffix, " ~ Mine");
    EXPECT_EQ(v.allowance, 7u);
}

}  // namespace
}  // namespace popsweep
