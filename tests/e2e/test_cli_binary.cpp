// popsweep-cli as its users run it: against a program folder, and against a
// private X server with windows of our test client.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "support/browser_fixtures.h"
#include "support/temp_dir.h"
#include "support/x_test_client_driver.h"
#include "support/xvfb.h"

namespace popsweep {
namespace {

namespace fs = std::filesystem;

struct CliRun {
    std::string out;
    int status = -1;
};

// Runs `binary` (a popsweep-cli) with `arguments` and returns what it printed,
// with what it wrote to standard error too when `withErrors`, and its exit status.
CliRun RunCli(const std::string& binary, const std::vector<std::string>& arguments,
              const std::map<std::string, std::string>& env, bool withErrors) {
    const std::string script = std::string("\"$0\" \"$@\"") + (withErrors ? " 2>&1" : "") +
                               "; echo \"<exit $?>\"";
    std::vector<std::string> argv{"sh", "-c", script, binary};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    CliRun run;
    run.out = test::RunAndRead(argv, env);
    const std::size_t at = run.out.rfind("<exit ");
    if (at != std::string::npos) {
        run.status = std::stoi(run.out.substr(at + 6));
        run.out.erase(at);
    }
    return run;
}

CliRun Cli(const std::vector<std::string>& arguments,
           const std::map<std::string, std::string>& env = {}) {
    return RunCli(POPSWEEP_CLI, arguments, env, false);
}

class CliMatch : public ::testing::Test {
protected:
    void SetUp() override {
        folder.write("popsweep.lst", "*casino\r\n#Free\r\n%abc\r\n?odd\r\n");
        folder.write("personal.lst", "#Big\r\n");
    }
    test::TempDir folder;
};

TEST_F(CliMatch, PrintsEveryMatchingRuleAndWhy) {
    const CliRun run = Cli({"--folder", folder.path(), "match", "Big casino"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "rule 1\tStart (#)\t'Big'\tthe title begins with it\n"
              "rule 2\tMiddle (*)\t'casino'\toccurs at character 5\n"
              "2 of 5 rules match 'Big casino'\n");
}

TEST_F(CliMatch, ExplainsTheEndRuleArithmetic) {
    const CliRun run = Cli({"--folder", folder.path(), "match", "abcXY - Microsoft Internet Explorer"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("rule 4\tEnd (%)\t'abc'\tfound at character 1: 1 + 3 + 1 + 30 (browser "
                           "suffix) = 35, the title's length\n"),
              std::string::npos)
        << run.out;
}

TEST_F(CliMatch, NoMatchBadUsageAndHostileTitles) {
    const CliRun none = Cli({"--folder", folder.path(), "match", "Morning news"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "0 of 5 rules match 'Morning news'\n");

    EXPECT_EQ(Cli({"--folder", folder.path(), "match"}).status, 2);
    EXPECT_EQ(Cli({"frobnicate"}).status, 2);
    EXPECT_EQ(Cli({}).status, 2);

    // A title may carry terminal control sequences; they are shown, not obeyed.
    const CliRun hostile = Cli({"--folder", folder.path(), "match", "casino\x1b]0;owned\x07\\"});
    EXPECT_EQ(hostile.status, 0);
    EXPECT_EQ(hostile.out.find('\x1b'), std::string::npos);
    EXPECT_NE(hostile.out.find("casino\\x1B]0;owned\\x07\\\\'"), std::string::npos) << hostile.out;
}

// Titles of real Linux browsers: an End rule's sum names the browser suffix it
// allowed for, and a Start or End rule whose text stands elsewhere says where;
// such rules do not make a match (exit status 1 when no rule matches).
TEST(CliMatchBrowserTitles, NamesTheSuffixAndWhereATextStandsElsewhere) {
    test::TempDir folder;
    folder.write("popsweep.lst", "%Bargain\r\n#Bargain\r\n%Big\r\n*casino\r\n");
    const std::string firefox = "Big Bargain!! \xE2\x80\x94 Mozilla Firefox";
    const CliRun matched = Cli({"--folder", folder.path(), "match", firefox});
    EXPECT_EQ(matched.status, 0);
    EXPECT_EQ(matched.out,
              "rule 1\tEnd (%)\t'Bargain'\tfound at character 5: 5 + 7 + 1 + 18 (browser suffix "
              "' \xE2\x80\x94 Mozilla Firefox') = 31, the title's length\n"
              "rule 2\tStart (#)\t'Bargain'\tno match: found at character 5, not at 1\n"
              "rule 3\tEnd (%)\t'Big'\tno match: found at character 1: 1 + 3 + 1 + 18 (browser "
              "suffix ' \xE2\x80\x94 Mozilla Firefox') = 23, not 31, the title's length\n"
              "1 of 4 rules match '" + firefox + "'\n");

    const CliRun missed = Cli({"--folder", folder.path(), "match", "Big Bargain - Chromium"});
    EXPECT_EQ(missed.status, 1);
    EXPECT_EQ(missed.out,
              "rule 1\tEnd (%)\t'Bargain'\tno match: found at character 5: 5 + 7 + 1 + 11 (browser "
              "suffix ' - Chromium') = 24, not 22, the title's length\n"
              "rule 2\tStart (#)\t'Bargain'\tno match: found at character 5, not at 1\n"
              "rule 3\tEnd (%)\t'Big'\tno match: found at character 1: 1 + 3 + 1 + 11 (browser "
              "suffix ' - Chromium') = 16, not 22, the title's length\n"
              "0 of 4 rules match 'Big Bargain - Chromium'\n");
}

// A suffix the user adds in browsers.lst counts beside the built-in ones.
TEST(CliMatchBrowserTitles, ASuffixAddedInBrowsersLstCounts) {
    test::TempDir folder;
    folder.write("popsweep.lst", "%Bargain\r\n");
    const std::string title = "Big Bargain!! ~ My Browser";
    EXPECT_EQ(Cli({"--folder", folder.path(), "match", title}).status, 1);

    folder.write("browsers.lst", "# mine\nmy-browser\n% ~ My Browser\n");
    const CliRun run = Cli({"--folder", folder.path(), "match", title});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "rule 1\tEnd (%)\t'Bargain'\tfound at character 5: 5 + 7 + 1 + 13 (browser suffix "
              "' ~ My Browser') = 26, the title's length\n"
              "1 of 1 rules match '" + title + "'\n");
}

// Every entry under `folder` by relative path: its kind and content, and its
// inode and modification time, so that a file rewritten with the same bytes
// shows as well.
std::map<std::string, std::string> FolderState(const std::string& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        std::string state = std::to_string(st.st_mode) + " " + std::to_string(st.st_ino) + " " +
                            std::to_string(st.st_mtim.tv_sec) + "." +
                            std::to_string(st.st_mtim.tv_nsec);
        if (entry.is_regular_file()) state += " " + test::ReadFile(entry.path());
        entries[fs::relative(entry.path(), folder).string()] = state;
    }
    return entries;
}

// The companion only reads: rule files that are there are read, missing ones
// are empty lists, and nothing in the folder is made, replaced or touched.
TEST(CliReadsOnly, MatchLeavesTheProgramFolderAsItWas) {
    const struct {
        const char* name;
        std::map<std::string, std::string> files;
        std::string out;
        int status;
    } cases[] = {
        {"no personal rules",
         {{"popsweep.lst", "*casino\r\n"},
          {"popsweep.ini", "[Options]\r\nLog=1\r\n"},
          {"browsers.lst", "firefox\n"},
          {"language/English.ini", "[main]\r\n108=Rules:\r\n"}},
         "rule 1\tMiddle (*)\t'casino'\toccurs at character 5\n"
         "1 of 1 rules match 'Big casino'\n",
         0},
        {"no default rules",
         {{"personal.lst", "#Big\r\n"}},
         "rule 1\tStart (#)\t'Big'\tthe title begins with it\n"
         "1 of 1 rules match 'Big casino'\n",
         0},
        {"no rule file", {}, "0 of 0 rules match 'Big casino'\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        for (const auto& [name, content] : c.files) {
            fs::create_directories(fs::path(folder.file(name)).parent_path());
            folder.write(name, content);
        }
        const auto before = FolderState(folder.path());
        const CliRun run = RunCli(POPSWEEP_CLI, {"--folder", folder.path(), "match", "Big casino"},
                                  {}, true);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(FolderState(folder.path()), before);
    }
}

// An installed companion whose user has no program folder yet: it says so, and
// neither makes the folder nor fills it from the installed data; a folder that
// is there is read as it is, without the installed files the program would add.
TEST(CliReadsOnly, WithoutAProgramFolderNothingIsMadeOrSeeded) {
    test::TempDir root;
    // The layout of an installation: the binary in bin/, its data in share/.
    const std::string bin = root.file("usr/bin");
    const std::string installed = root.file("usr/share/popsweep-zavere");
    fs::create_directories(bin);
    fs::create_directories(installed + "/language");
    test::WriteFile(installed + "/popsweep.lst", "*casino\r\n");
    test::WriteFile(installed + "/browsers.lst", "firefox\n");
    test::WriteFile(installed + "/language/English.ini", "[main]\r\n");
    const std::string cli = bin + "/popsweep-cli";
    fs::copy_file(POPSWEEP_CLI, cli);
    fs::permissions(cli, fs::perms::owner_all);
    const std::string dataHome = root.file("home/.local/share");
    fs::create_directories(dataHome);
    const std::map<std::string, std::string> env{{"HOME", root.file("home")},
                                                 {"XDG_DATA_HOME", dataHome}};
    const std::string folder = dataHome + "/popsweep-zavere";

    const CliRun missing = RunCli(cli, {"match", "Big casino"}, env, true);
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.out.find("popsweep-cli: no program folder at " + folder), std::string::npos)
        << missing.out;
    EXPECT_TRUE(fs::is_empty(dataHome));

    const std::string elsewhere = root.file("elsewhere");
    const CliRun named = RunCli(cli, {"--folder", elsewhere, "match", "Big casino"}, env, true);
    EXPECT_EQ(named.status, 2);
    EXPECT_NE(named.out.find("popsweep-cli: no program folder at " + elsewhere), std::string::npos)
        << named.out;
    EXPECT_FALSE(fs::exists(elsewhere));

    fs::create_directories(folder);
    test::WriteFile(folder + "/popsweep.lst", "#Big\r\n");
    const auto before = FolderState(folder);
    const CliRun found = RunCli(cli, {"match", "Big casino"}, env, true);
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.out,
              "rule 1\tStart (#)\t'Big'\tthe title begins with it\n"
              "1 of 1 rules match 'Big casino'\n");
    EXPECT_EQ(FolderState(folder), before);
}

TEST(CliWindows, ListsEveryTopLevelWindowWithTheProgramsVerdict) {
    test::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.running());
    test::TempDir folder;
    folder.write("browsers.lst", "firefox\n");
    test::XTestClient client(POPSWEEP_TEST_CLIENT, xvfb.display());
    const auto page =
        client.open("page", R"(title="Casino - Mozilla Firefox" class=firefox role=pop-up)");
    const auto notes = client.open("notes", R"(title="notes" class=Gedit)");
    // Judged by the first window that carries the same title: neither counts.
    const auto same1 = client.open("same1", R"(title="Same" class=Gedit)");
    const auto same2 = client.open("same2", R"(title="Same" class=firefox)");
    const auto control = client.open("control", "title-hex=41094207 class=IEFrame");
    ASSERT_TRUE(page && notes && same1 && same2 && control);

    const CliRun run = Cli({"--folder", folder.path(), "windows"}, {{"DISPLAY", xvfb.display()}});
    EXPECT_EQ(run.status, 0);
    const auto has = [&](std::uint32_t id, const std::string& rest) {
        return run.out.find(std::to_string(id) + "\t" + rest + "\n") != std::string::npos;
    };
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "HANDLE\tBROWSER\tCLASS\tROLE\tTITLE");
    EXPECT_TRUE(has(page, "yes\tfirefox\tpop-up\tCasino - Mozilla Firefox")) << run.out;
    EXPECT_TRUE(has(notes, "no\tGedit\t\tnotes")) << run.out;
    EXPECT_TRUE(has(same1, "no\tGedit\t\tSame")) << run.out;
    EXPECT_TRUE(has(same2, "no\tfirefox\t\tSame")) << run.out;
    EXPECT_TRUE(has(control, "yes\tIEFrame\t\tA\\x09B\\x07")) << run.out;
}

TEST(CliWindows, WithoutADisplayItSaysSo) {
    const CliRun run = Cli({"windows"}, {{"DISPLAY", ":65001"}});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
}

// The cookie manager's lists and its word rule, scriptable, over a HOME of
// the test's own.
TEST(CliCookies, ListsAndDeletesByWordLeavingARunningBrowserAlone) {
    test::TempDir home;
    test::FakeBrowserHome fake(home.path());
    const std::string firefox = fake.addFirefoxProfile("default-esr", "p.default-esr", true);
    fake.writeFirefoxCookies(firefox,
                             {{"adtrack", ".ads.test", "/"}, {"sid", "www.shop.test", "/"}});
    fake.addFirefoxEntry("p.default-esr", "https://www.shop.test/app.js");
    const std::string chromium = fake.addChromiumProfile("Default");
    fake.writeChromiumCookies(chromium,
                              {{"adtrack", ".ads.test", "/"}, {"AdTrack2", "x.test", "/"}});
    const std::map<std::string, std::string> env{{"HOME", home.path()},
                                                 {"XDG_CONFIG_HOME", home.file(".config")},
                                                 {"XDG_CACHE_HOME", home.file(".cache")}};
    CliRun run = Cli({"cookies"}, env);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "TYPE\tNAME\tBROWSER\tPROFILE\n"
              "cookie\tCookie:adtrack@.ads.test/\tFirefox\tdefault-esr\n"
              "cookie\tCookie:sid@www.shop.test/\tFirefox\tdefault-esr\n"
              "cookie\tCookie:adtrack@.ads.test/\tChromium\tDefault\n"
              "cookie\tCookie:AdTrack2@x.test/\tChromium\tDefault\n"
              "cache\thttps://www.shop.test/app.js\tFirefox\tdefault-esr\n");

    // Firefox runs: its cookie stays, and the exit status says so.
    {
        test::LockHolder firefoxRuns(firefox + "/.parentlock");
        run = RunCli(POPSWEEP_CLI, {"cookies", "--delete", "adtrack"}, env, true);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.out.find("Firefox (profile default-esr)"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("0 of 1 cookie names holding 'adtrack' deleted"), std::string::npos)
            << run.out;
        // The same name in a browser that does not run went.
        EXPECT_EQ(
            test::CookieRowsOf(chromium + "/Cookies", "SELECT name FROM cookies ORDER BY rowid"),
            (std::vector<std::string>{"AdTrack2"}))
            << "the word rule compares letter case";
        EXPECT_EQ(test::CookieRowsOf(firefox + "/cookies.sqlite",
                                     "SELECT name FROM moz_cookies ORDER BY id"),
                  (std::vector<std::string>{"adtrack", "sid"}));
    }
    run = Cli({"cookies", "--delete", "adtrack"}, env);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "1 of 1 cookie names holding 'adtrack' deleted\n");
    EXPECT_EQ(
        test::CookieRowsOf(firefox + "/cookies.sqlite", "SELECT name FROM moz_cookies ORDER BY id"),
        (std::vector<std::string>{"sid"}));
}

}  // namespace
}  // namespace popsweep
