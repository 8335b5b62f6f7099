/*
 * Tests how a desktop address or file is turned into a program to start, under the XDG rules.
 * ExpandDesktopExec turns a desktop entry's Exec line and an address into an argument vector, and
 * QuoteDesktopExecArgument must read back through it unchanged. DefaultBrowserCommand and
 * DefaultTextEditorCommand search mimeapps.list files and entries in an XdgEnvironment that the
 * fixture points at temporary folders, so nothing on the host is read. XdgEnvironment::FromProcess
 * is checked against real variables set with ScopedEnv. The last test starts a real recorder
 * script through DesktopShell. The hostile address returns throughout, and the tests require it
 * always to arrive as one argument.
 */
#include "platform/desktop/default_browser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/desktop/desktop_shell.h"
#include "support/temp_dir.h"

namespace popsweep {
namespace {

using test::TempDir;
using Args = std::vector<std::string>;

// A hostile address: every character a shell would act on, kept literal.
const std::string kNastyAddress =
    "http://example.com/a b\"c'd;e$(touch PWNED)f`touch PWNED`g|h&i>j%u%%";

// Lets a test place a file at any depth under the temporary root, such as
// share2/applications/one.desktop, in one call.
void WriteFileMakingFolders(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    test::WriteFile(path, content);
}

// Builds the smallest entry the tests need; extra goes after the Exec line, so keys such as
// Terminal=true or Hidden=true can be added.
std::string DesktopFile(const std::string& exec, const std::string& extra = "") {
    return "[Desktop Entry]\nType=Application\nName=Test\nExec=" + exec + "\n" + extra;
}

// --- Exec lines ------------------------------------------------------------

struct ExecCase {
    const char* name;
    std::string exec;  // as written in the file
    std::string address;
    // std::nullopt means the line must be rejected, not expanded to an empty vector.
    std::optional<Args> expected;
};

// Gives gtest the Exec line to print for a failing case instead of the struct's raw bytes; gtest
// finds it by argument-dependent lookup.
void PrintTo(const ExecCase& c, std::ostream* out) { *out << c.exec; }

class ExpandDesktopExecTest : public testing::TestWithParam<ExecCase> {};

TEST_P(ExpandDesktopExecTest, GivesTheArgumentVector) {
    const ExecCase& c = GetParam();
    EXPECT_EQ(ExpandDesktopExec(c.exec, c.address), c.expected) << c.exec;
}

// A plain address with nothing to quote, so these cases test only the Exec syntax.
const std::string A = "http://example.com/";

INSTANTIATE_TEST_SUITE_P(
    Lines, ExpandDesktopExecTest,
    testing::Values(
        ExecCase{"url_code", "firefox %u", A, Args{"firefox", A}},
        ExecCase{"url_list_code", "firefox --new-window %U", A, Args{"firefox", "--new-window", A}},
        ExecCase{"file_code", "viewer %f", A, Args{"viewer", A}},
        ExecCase{"file_list_code", "viewer %F", A, Args{"viewer", A}},
        ExecCase{"no_code_appends", "browser --private", A, Args{"browser", "--private", A}},
        ExecCase{"code_inside_argument", "app --url=%u", A, Args{"app", "--url=" + A}},
        ExecCase{"dropped_codes", "b %i %c %k %u", A, Args{"b", A}},
        ExecCase{"deprecated_codes_dropped_and_address_appended", "b %d %D %n %N %v %m", A,
                 Args{"b", A}},
        ExecCase{"percent_escape", "b 100%% %u", A, Args{"b", "100%", A}},
        ExecCase{"quoted_program_with_spaces", "\"/opt/My Browser/run\" %u", A,
                 Args{"/opt/My Browser/run", A}},
        ExecCase{"quote_escapes", R"(b "say \"hi\" \\$HOME \\`x\\` c:\\\\dir" %u)", A,
                 Args{"b", R"(say "hi" $HOME `x` c:\dir)", A}},
        ExecCase{"string_escape_then_quote_escape", R"(b "\\"" %u)", A, Args{"b", "\"", A}},
        ExecCase{"string_space_escape_inside_quotes", R"("/opt/a\sb" %u)", A,
                 Args{"/opt/a b", A}},
        ExecCase{"empty_quoted_argument_kept", "b \"\" %u", A, Args{"b", "", A}},
        ExecCase{"runs_of_blanks", "  b   --x  %u  ", A, Args{"b", "--x", A}},
        ExecCase{"hostile_address_stays_one_argument", "b %u", kNastyAddress,
                 Args{"b", kNastyAddress}},
        ExecCase{"hostile_address_appended_whole", "b", kNastyAddress, Args{"b", kNastyAddress}},
        ExecCase{"address_with_spaces_inside_argument", "b --url=%u", "http://x/a b",
                 Args{"b", "--url=http://x/a b"}},
        ExecCase{"unterminated_quote", "\"b %u", A, std::nullopt},
        ExecCase{"empty_line", "   ", A, std::nullopt},
        ExecCase{"only_dropped_codes", "%i %c", A, std::nullopt}),
    [](const testing::TestParamInfo<ExecCase>& info) { return std::string(info.param.name); });

// The arguments cover what quoting must survive: spaces, quotes, backslashes, shell signs, an
// empty string, tab, newline and CR. Text such as 50%u%% must come back literal and not be read as
// field codes.
TEST(QuoteDesktopExecArgument, EveryArgumentReadsBackUnchanged) {
    const std::vector<std::string> arguments = {
        "/usr/bin/popsweep",     "/opt/Pop Sweep/popsweep", "/tmp/a\"b",  "/tmp/back\\slash",
        "/tmp/$HOME`id`",        "/tmp/50%u%%",             "",           "/tmp/tab\there",
        "/tmp/new\nline",        "/tmp/semi;colon&|<>~*?#()'", "/tmp/cr\rx"};
    for (const auto& argument : arguments) {
        const std::string exec = "prog " + QuoteDesktopExecArgument(argument) + " %u";
        // The trailing %u checks that the quoted argument neither swallowed nor shifted the
        // address that follows it.
        EXPECT_EQ(ExpandDesktopExec(exec, A), (Args{"prog", argument, A})) << exec;
    }
    // A plain path is written as it is, as people expect to read it.
    EXPECT_EQ(QuoteDesktopExecArgument("/usr/bin/popsweep"), "/usr/bin/popsweep");
}

// --- the look-up --------------------------------------------------------------

// Temporary XDG folders with five installed browsers, one.desktop .. five.desktop,
// whose Exec lines name themselves.
class DefaultBrowserTest : public testing::Test {
protected:
    // The five entries live only in share2, the last data folder, so each test decides what sits
    // above them. No mimeapps.list is written here, so a fresh fixture has no association, which
    // BrowserVariableThenDebianAlternative relies on.
    DefaultBrowserTest() {
        env.configHome = dir.file("config");
        env.configDirs = {dir.file("etc1"), dir.file("etc2")};
        env.dataHome = dir.file("data");
        env.dataDirs = {dir.file("share1"), dir.file("share2")};
        env.path = dir.file("bin");
        std::filesystem::create_directories(env.path);
        for (const char* name : {"one", "two", "three", "four", "five"})
            WriteFileMakingFolders(dir.file("share2/applications/") + name + ".desktop",
                                   DesktopFile(std::string(name) + " %u"));
    }

    // Puts an executable stub in env.path, which is enough for the look-ups to count the program
    // as present.
    void program(const std::string& name) {
        const std::string path = env.path + "/" + name;
        test::WriteFile(path, "#!/bin/sh\n");
        ::chmod(path.c_str(), 0755);
    }

    // Uses the fixture's env, never the process environment.
    std::optional<Args> lookUp(const std::string& address) const {
        return DefaultBrowserCommand(address, env);
    }

    TempDir dir;
    XdgEnvironment env;
};

struct PrecedenceCase {
    const char* name;
    // Relative path and content pairs, written before the look-up; their order of writing does not
    // matter.
    std::vector<std::pair<std::string, std::string>> files;  // under the temporary root
    std::string address;
    // The first Exec word of the expected entry, because every fixture entry's Exec is "<name>
    // %u".
    std::string expectedProgram;
};

void PrintTo(const PrecedenceCase& c, std::ostream* out) { *out << c.name; }

class MimeAppsPrecedenceTest : public DefaultBrowserTest,
                               public testing::WithParamInterface<PrecedenceCase> {};

TEST_P(MimeAppsPrecedenceTest, PicksTheAssociatedBrowser) {
    for (const auto& [path, content] : GetParam().files)
        WriteFileMakingFolders(dir.file(path), content);
    const auto command = lookUp(GetParam().address);
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(*command, (Args{GetParam().expectedProgram, GetParam().address}));
}

// Group headers and one key prefix, joined into file text such as kDefaults + kHttp +
// "one.desktop\n".
const std::string kDefaults = "[Default Applications]\n";
const std::string kAdded = "[Added Associations]\n";
const std::string kRemoved = "[Removed Associations]\n";
const std::string kHttp = "x-scheme-handler/http=";

// The cases fix the file order: config home, then config dirs in order, then data home's
// applications, then data dirs'. A Default Applications entry in any file beats any Added
// Associations entry. Removed in a higher file hides an Added entry below it. An x-scheme-handler
// key beats text/html whatever the file, https falls back to the http handler, and other groups
// are ignored.
INSTANTIATE_TEST_SUITE_P(
    Files, MimeAppsPrecedenceTest,
    testing::Values(
        PrecedenceCase{"config_home_first",
                       {{"config/mimeapps.list", kDefaults + kHttp + "one.desktop\n"},
                        {"etc1/mimeapps.list", kDefaults + kHttp + "two.desktop\n"},
                        {"data/applications/mimeapps.list", kDefaults + kHttp + "three.desktop\n"}},
                       "http://a.example/",
                       "one"},
        PrecedenceCase{"config_dirs_in_order",
                       {{"etc2/mimeapps.list", kDefaults + kHttp + "two.desktop\n"},
                        {"etc1/mimeapps.list", kDefaults + kHttp + "one.desktop\n"},
                        {"share1/applications/mimeapps.list",
                         kDefaults + kHttp + "three.desktop\n"}},
                       "http://a.example/",
                       "one"},
        PrecedenceCase{"config_dirs_before_data_home",
                       {{"etc2/mimeapps.list", kDefaults + kHttp + "two.desktop\n"},
                        {"data/applications/mimeapps.list", kDefaults + kHttp + "three.desktop\n"}},
                       "http://a.example/",
                       "two"},
        PrecedenceCase{"data_home_before_data_dirs",
                       {{"share1/applications/mimeapps.list", kDefaults + kHttp + "four.desktop\n"},
                        {"data/applications/mimeapps.list", kDefaults + kHttp + "three.desktop\n"}},
                       "http://a.example/",
                       "three"},
        PrecedenceCase{"first_installed_of_a_list",
                       {{"config/mimeapps.list",
                         kDefaults + kHttp + "gone.desktop; four.desktop;one.desktop;\n"}},
                       "http://a.example/",
                       "four"},
        PrecedenceCase{"uninstalled_default_falls_to_next_file",
                       {{"config/mimeapps.list", kDefaults + kHttp + "gone.desktop\n"},
                        {"etc1/mimeapps.list", kDefaults + kHttp + "five.desktop\n"}},
                       "http://a.example/",
                       "five"},
        PrecedenceCase{"any_default_before_any_added",
                       {{"config/mimeapps.list", kAdded + kHttp + "one.desktop\n"},
                        {"share2/applications/mimeapps.list", kDefaults + kHttp + "two.desktop\n"}},
                       "http://a.example/",
                       "two"},
        PrecedenceCase{"added_when_no_default",
                       {{"etc1/mimeapps.list", kAdded + kHttp + "three.desktop;one.desktop\n"}},
                       "http://a.example/",
                       "three"},
        PrecedenceCase{"removed_hides_lower_added",
                       {{"config/mimeapps.list", kRemoved + kHttp + "one.desktop\n"},
                        {"etc1/mimeapps.list", kAdded + kHttp + "one.desktop;two.desktop\n"}},
                       "http://a.example/",
                       "two"},
        PrecedenceCase{"scheme_handler_before_html_whatever_the_file",
                       {{"config/mimeapps.list", kDefaults + "text/html=one.desktop\n"},
                        {"share2/applications/mimeapps.list", kDefaults + kHttp + "two.desktop\n"}},
                       "http://a.example/",
                       "two"},
        PrecedenceCase{"html_when_no_scheme_handler",
                       {{"config/mimeapps.list", kDefaults + "text/html=three.desktop\n"}},
                       "http://a.example/",
                       "three"},
        PrecedenceCase{"https_own_handler_first",
                       {{"config/mimeapps.list",
                         kDefaults + kHttp + "one.desktop\nx-scheme-handler/https=two.desktop\n"}},
                       "https://a.example/",
                       "two"},
        PrecedenceCase{"https_uses_http_handler",
                       {{"config/mimeapps.list", kDefaults + kHttp + "one.desktop\n"}},
                       "https://a.example/",
                       "one"},
        PrecedenceCase{"mailto_handler",
                       {{"config/mimeapps.list",
                         kDefaults + kHttp +
                             "one.desktop\nx-scheme-handler/mailto=four.desktop\n"}},
                       "mailto:someone@example.com",
                       "four"},
        PrecedenceCase{"other_groups_ignored",
                       {{"config/mimeapps.list",
                         "[Something Else]\n" + kHttp + "one.desktop\n" + kDefaults + kHttp +
                             "two.desktop\n"}},
                       "http://a.example/",
                       "two"}),
    [](const testing::TestParamInfo<PrecedenceCase>& info) {
        // Case names become test names, so gtest needs them unique and made only of letters,
        // digits and underscores.
        return std::string(info.param.name);
    });

// The log path holds a space, and each answer keeps it as one argument. The order runs from
// nothing, to xdg-open from env.path, to the text/plain association, which wins while text/html is
// ignored.
TEST_F(DefaultBrowserTest, TextFilesOpenInThePlainTextEditorElseXdgOpen) {
    const std::string log = "/data/popsweep zavere/popsweep.log";
    EXPECT_EQ(DefaultTextEditorCommand(log, env), std::nullopt) << "no editor, no opener";
    program("xdg-open");
    EXPECT_EQ(DefaultTextEditorCommand(log, env), (Args{env.path + "/xdg-open", log}));
    WriteFileMakingFolders(dir.file("config/mimeapps.list"),
                           "[Default Applications]\ntext/html=one.desktop\ntext/plain=two.desktop\n");
    EXPECT_EQ(DefaultTextEditorCommand(log, env), (Args{"two", log}));
    // A path starting with a dash is refused even though an opener exists, so it can never be read
    // as an option.
    EXPECT_EQ(DefaultTextEditorCommand("-rf", env), std::nullopt);
}

// An entry with Terminal=true is used only when x-terminal-emulator exists. Then it becomes
// emulator, -e, the Exec words, and the file from %F. Otherwise xdg-open is used.
TEST_F(DefaultBrowserTest, TerminalEditorsRunInTheTerminalEmulator) {
    const std::string log = "/data/popsweep.log";
    program("xdg-open");
    WriteFileMakingFolders(dir.file("config/mimeapps.list"),
                           "[Default Applications]\ntext/plain=nano.desktop\n");
    WriteFileMakingFolders(dir.file("data/applications/nano.desktop"),
                           DesktopFile("nano %F", "Terminal=true\n"));
    // No terminal to run it in: the desktop's opener decides instead.
    EXPECT_EQ(DefaultTextEditorCommand(log, env), (Args{env.path + "/xdg-open", log}));
    program("x-terminal-emulator");
    EXPECT_EQ(DefaultTextEditorCommand(log, env),
              (Args{env.path + "/x-terminal-emulator", "-e", "nano", log}));
}

// A desktop ID names a file in a subfolder by putting a dash for the folder separator:
// vendor/web-browser.desktop is vendor-web-browser.desktop.
TEST_F(DefaultBrowserTest, DesktopIdMayLiveInASubfolder) {
    WriteFileMakingFolders(dir.file("share1/applications/vendor/web-browser.desktop"),
                           DesktopFile("vendor-browser %u"));
    WriteFileMakingFolders(dir.file("config/mimeapps.list"),
                           kDefaults + kHttp + "vendor-web-browser.desktop\n");
    EXPECT_EQ(lookUp("http://a.example/"), (Args{"vendor-browser", "http://a.example/"}));
}

// The user's data home copy of one.desktop hides share2's copy. Once it is Hidden, the ID counts
// as removed, so the list moves on to two rather than back to the system copy.
TEST_F(DefaultBrowserTest, UserCopyOfAnEntryMasksTheSystemOne) {
    WriteFileMakingFolders(dir.file("config/mimeapps.list"),
                           kDefaults + kHttp + "one.desktop;two.desktop\n");

    WriteFileMakingFolders(dir.file("data/applications/one.desktop"), DesktopFile("mine %u"));
    EXPECT_EQ(lookUp("http://a.example/"), (Args{"mine", "http://a.example/"}));

    // A hidden user copy means the user removed the application.
    WriteFileMakingFolders(dir.file("data/applications/one.desktop"),
                           DesktopFile("mine %u", "Hidden=true\n"));
    EXPECT_EQ(lookUp("http://a.example/"), (Args{"two", "http://a.example/"}));
}

// An entry whose TryExec program is not on env.path is skipped. After program() creates it, the
// same list picks the entry.
TEST_F(DefaultBrowserTest, EntryWhoseTryExecIsMissingIsNotInstalled) {
    WriteFileMakingFolders(dir.file("config/mimeapps.list"),
                           kDefaults + kHttp + "trying.desktop;two.desktop\n");
    WriteFileMakingFolders(dir.file("data/applications/trying.desktop"),
                           DesktopFile("trying %u", "TryExec=trying-browser\n"));
    EXPECT_EQ(lookUp("http://a.example/"), (Args{"two", "http://a.example/"}));

    program("trying-browser");
    EXPECT_EQ(lookUp("http://a.example/"), (Args{"trying", "http://a.example/"}));
}

// Without an association, the entries in share2 are not used. The fallbacks come in turn:
// x-www-browser from env.path by full path, then the BROWSER list, and an association outranks
// both.
TEST_F(DefaultBrowserTest, BrowserVariableThenDebianAlternative) {
    // No association at all: the installed browsers of share2 are not enough.
    EXPECT_EQ(lookUp("http://a.example/"), std::nullopt);

    program("x-www-browser");
    EXPECT_EQ(lookUp("http://a.example/"),
              (Args{env.path + "/x-www-browser", "http://a.example/"}));

    program("w3m");
    program("lynx");
    // Colon-separated choices are tried in turn. not-installed is skipped and w3m is present, so
    // "w3m -T text/html %s" is split into words, with %s becoming the whole address as one
    // argument.
    env.browser = "not-installed %s:w3m -T text/html %s:lynx";
    EXPECT_EQ(lookUp(kNastyAddress), (Args{"w3m", "-T", "text/html", kNastyAddress}));

    env.browser = "lynx";
    // With no %s in the choice, the address is appended.
    EXPECT_EQ(lookUp("http://a.example/"), (Args{"lynx", "http://a.example/"}));

    env.browser = "lynx --url=%s --percent=100%%";
    EXPECT_EQ(lookUp("http://a.example/"),
              (Args{"lynx", "--url=http://a.example/", "--percent=100%"}));

    // An association still comes first.
    WriteFileMakingFolders(dir.file("config/mimeapps.list"), kDefaults + kHttp + "five.desktop\n");
    EXPECT_EQ(lookUp("http://a.example/"), (Args{"five", "http://a.example/"}));
}

TEST_F(DefaultBrowserTest, AddressThatLooksLikeAnOptionIsRefused) {
    WriteFileMakingFolders(dir.file("config/mimeapps.list"),
                           kDefaults + kHttp + "one.desktop\ntext/html=one.desktop\n");
    program("x-www-browser");
    ASSERT_TRUE(lookUp("www.example.com").has_value());
    for (const std::string address : {"-e", "--new-window=http://x/", "-", ""})
        EXPECT_EQ(lookUp(address), std::nullopt) << address;
}

// Sets or unsets one environment variable for the life of the object.
class ScopedEnv {
public:
    // The old value is saved before changing, and a null value unsets. name_ keeps the pointer,
    // not a copy, so the name must outlive the object; every caller passes a literal.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    // Puts back the saved value, or unsets the variable if there was none, so later tests see the
    // environment as before.
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The inner blocks restore the XDG variables between the two halves. List variables split on
// colons and drop relative and empty parts: "/c1:relative::/c2" gives {"/c1", "/c2"}. A relative,
// empty or unset value falls back to the HOME-based or fixed default. A list with no absolute part
// also falls back. BROWSER and PATH are copied as they are.
TEST(XdgEnvironment, ReadsTheVariablesWithTheirDefaults) {
    ScopedEnv home("HOME", "/home/tester");
    ScopedEnv browser("BROWSER", "lynx");
    ScopedEnv path("PATH", "/x/bin:/y/bin");
    {
        ScopedEnv configHome("XDG_CONFIG_HOME", "/cfg");
        ScopedEnv configDirs("XDG_CONFIG_DIRS", "/c1:relative::/c2");
        ScopedEnv dataHome("XDG_DATA_HOME", "/dat");
        ScopedEnv dataDirs("XDG_DATA_DIRS", "/d1");
        const XdgEnvironment env = XdgEnvironment::FromProcess();
        EXPECT_EQ(env.configHome, "/cfg");
        EXPECT_EQ(env.configDirs, (Args{"/c1", "/c2"}));
        EXPECT_EQ(env.dataHome, "/dat");
        EXPECT_EQ(env.dataDirs, (Args{"/d1"}));
        EXPECT_EQ(env.browser, "lynx");
        EXPECT_EQ(env.path, "/x/bin:/y/bin");
    }
    {
        ScopedEnv configHome("XDG_CONFIG_HOME", "relative/cfg");
        ScopedEnv configDirs("XDG_CONFIG_DIRS", nullptr);
        ScopedEnv dataHome("XDG_DATA_HOME", "");
        ScopedEnv dataDirs("XDG_DATA_DIRS", "relative");
        const XdgEnvironment env = XdgEnvironment::FromProcess();
        EXPECT_EQ(env.configHome, "/home/tester/.config");
        EXPECT_EQ(env.configDirs, (Args{"/etc/xdg"}));
        EXPECT_EQ(env.dataHome, "/home/tester/.local/share");
        EXPECT_EQ(env.dataDirs, (Args{"/usr/local/share", "/usr/share"}));
    }
}

// --- really starting the browser --------------------------------------------------

TEST(DesktopShell, StartsTheDefaultBrowserWithTheAddressAsOneArgument) {
    TempDir dir;
    // The space in the script's name makes the Exec line depend on quoting.
    const std::string recorder = dir.file("record browser.sh");
    const std::string received = dir.file("received");
    // Writes its arguments one per line; the rename makes the file appear whole.
    test::WriteFile(recorder,
                    "#!/bin/sh\nout=$1\nshift\nprintf '%s\\n' \"$@\" > \"$out.part\"\n"
                    "mv \"$out.part\" \"$out\"\n");
    ::chmod(recorder.c_str(), 0755);
    // The recorder gets the received path first, then the address from %u, and records only what
    // follows the first argument.
    WriteFileMakingFolders(dir.file("data/applications/recorder.desktop"),
                           DesktopFile(QuoteDesktopExecArgument(recorder) + " " +
                                       QuoteDesktopExecArgument(received) + " %u"));
    WriteFileMakingFolders(dir.file("config/mimeapps.list"),
                           kDefaults + kHttp + "recorder.desktop\n");
    // The empty folder stands in for the config and data dirs, so no system file or entry can
    // outrank the recorder, and BROWSER is unset for the same reason.
    std::filesystem::create_directories(dir.file("empty"));

    ScopedEnv configHome("XDG_CONFIG_HOME", dir.file("config").c_str());
    ScopedEnv configDirs("XDG_CONFIG_DIRS", dir.file("empty").c_str());
    ScopedEnv dataHome("XDG_DATA_HOME", dir.file("data").c_str());
    ScopedEnv dataDirs("XDG_DATA_DIRS", dir.file("empty").c_str());
    ScopedEnv browser("BROWSER", nullptr);

    // The commands in the address would run in the test's folder if a shell saw them.
    std::string address = kNastyAddress;
    // Every marker becomes a path inside the temporary folder, so a command run by a shell would
    // leave a file there; 5 is the marker's length.
    for (std::size_t at; (at = address.find("PWNED")) != std::string::npos;)
        address.replace(at, 5, dir.file("pwned"));

    DesktopShell shell;
    // The browser runs on its own, so the result is polled for below.
    ASSERT_TRUE(shell.openInBrowser(address));

    // Polls for up to five seconds in 20 ms steps. The recorder's rename means the file, once
    // seen, is already complete.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!dir.exists("received") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(dir.exists("received")) << "the browser was not started";
    // Exactly the address and one newline means it arrived as a single, unchanged argument.
    EXPECT_EQ(dir.read("received"), address + "\n");
    EXPECT_FALSE(dir.exists("pwned"));

    // An address that looks like an option makes openInBrowser report failure.
    EXPECT_FALSE(shell.openInBrowser("--help"));
}

}  // namespace
}  // namespace popsweep
