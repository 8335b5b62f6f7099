// popsweep-cli as its users run it: against a program folder, and against a
// private X server with windows of our test client.
#include <gtest/gtest.h>

#include <filesystem>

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

// Runs popsweep-cli with `arguments` and returns what it printed and its exit status.
CliRun Cli(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& env = {}) {
    std::vector<std::string> argv{"sh", "-c", "\"$0\" \"$@\"; echo \"<exit $?>\"", POPSWEEP_CLI};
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

TEST(CliWindows, ListsEveryTopLevelWindowWithTheProgramsVerdict) {
    test::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.running());
    test::TempDir folder;
    folder.write("browsers.lst", "firefox\n");
    test::XTestClient client(POPSWEEP_TEST_CLIENT, xvfb.display());
    const auto page = client.open("page", R"(title="Casino - Mozilla Firefox" class=firefox)");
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
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "HANDLE\tBROWSER\tCLASS\tTITLE");
    EXPECT_TRUE(has(page, "yes\tfirefox\tCasino - Mozilla Firefox")) << run.out;
    EXPECT_TRUE(has(notes, "no\tGedit\tnotes")) << run.out;
    EXPECT_TRUE(has(same1, "no\tGedit\tSame")) << run.out;
    EXPECT_TRUE(has(same2, "no\tfirefox\tSame")) << run.out;
    EXPECT_TRUE(has(control, "yes\tIEFrame\tA\\x09B\\x07")) << run.out;
}

TEST(CliWindows, WithoutADisplayItSaysSo) {
    const CliRun run = Cli({"windows"}, {{"DISPLAY", ":65001"}});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace popsweep
