// The updater: its command line, the digest that must match before it runs,
// the question when it is missing and its download; the Help menu's links.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/ascii.h"
#include "base/localized_text.h"
#include "net/sha256.h"
#include "net/updater.h"
#include "platform/desktop/posix_sockets.h"
#include "platform/desktop/system_clock.h"
#include "support/fake_ports.h"
#include "support/fake_sockets.h"
#include "support/local_http_server.h"
#include "support/program_fixture.h"
#include "support/temp_dir.h"

namespace popsweep {
namespace {

// Upper-cases each byte through the single-character popsweep::AsciiUpper. The call needs the
// qualified name, because this string overload hides the char one inside the unnamed namespace.
// The test uses it to show that the digest comparison ignores hex case.
std::string AsciiUpper(std::string text) {
    for (char& c : text) c = popsweep::AsciiUpper(c);
    return text;
}

// Only WebHost is set, and the updater's addresses shown below are all built from it.
NewsSettings TestNews() {
    NewsSettings news;
    news.WebHost = "www.news.test";
    return news;
}

// The command line is the folder and one separator, Renovo.exe, a blank, the version, then a quote
// before each of the program path, the .dat address and the .exe address. The executable name is
// lower-cased and its last extension is replaced by .exe, so "POPSWEEP.EXE" gives "popsweep.exe"
// and "Pop.Sweep.bin" gives "pop.sweep.exe". Trailing separators on the folder collapse to one.
TEST(UpdaterCommandLine, IsBuiltPieceByPiece) {
    struct Case {
        const char* folder;
        const char* executable;
        const char* commandLine;
    };
    const Case cases[] = {
        {"/opt/popsweep", "PopSweep",
         "/opt/popsweep/Renovo.exe 01.00.0016\"/opt/popsweep/popsweep.exe\""
         "http://www.news.test/~popsweep/popsweep.dat\"http://www.news.test/~popsweep/"
         "popsweep.exe"},
        // A name in capitals, with an extension: lower case, the extension replaced.
        {"/opt/popsweep", "POPSWEEP.EXE",
         "/opt/popsweep/Renovo.exe 01.00.0016\"/opt/popsweep/popsweep.exe\""
         "http://www.news.test/~popsweep/popsweep.dat\"http://www.news.test/~popsweep/"
         "popsweep.exe"},
        // A program folder at the root: one separator before each name.
        {"/", "popsweep",
         "/Renovo.exe 01.00.0016\"/popsweep.exe\""
         "http://www.news.test/~popsweep/popsweep.dat\"http://www.news.test/~popsweep/"
         "popsweep.exe"},
        {"/home/ann/My Tools//", "Pop.Sweep.bin",
         "/home/ann/My Tools/Renovo.exe 01.00.0016\"/home/ann/My Tools/pop.sweep.exe\""
         "http://www.news.test/~popsweep/popsweep.dat\"http://www.news.test/~popsweep/"
         "popsweep.exe"},
    };
    // The version and the news settings are the same for every case, so only the folder and the
    // executable name vary.
    for (const Case& c : cases) {
        EXPECT_EQ(UpdaterCommandLine(c.folder, "01.00.0016", c.executable, TestNews()),
                  c.commandLine)
            << c.folder << " " << c.executable;
    }
    // Started without a shell: the updater's path, then the rest as one argument,
    // blanks and quotes as they stand.
    EXPECT_EQ(UpdaterArguments(cases[3].commandLine, "/home/ann/My Tools/Renovo.exe"),
              (std::vector<std::string>{"/home/ann/My Tools/Renovo.exe",
                                        "01.00.0016\"/home/ann/My Tools/pop.sweep.exe\""
                                        "http://www.news.test/~popsweep/popsweep.dat\""
                                        "http://www.news.test/~popsweep/popsweep.exe"}));
}

// A body is given only for a complete reply with status exactly 200 and a header block that ends.
// The body must not be chunked, and any Content-Length must match the bytes present. Anything else
// gives nullopt.
TEST(HttpBodyOf, TakesTheBodyOfAWholeOkReplyOnly) {
    EXPECT_EQ(HttpBodyOf("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc"), "abc");
    // The headers end at the first blank line, so the CR LF after it is part of the body.
    EXPECT_EQ(HttpBodyOf("HTTP/1.1 200\r\n\r\n\r\nx"), "\r\nx");
    EXPECT_EQ(HttpBodyOf("HTTP/1.0 404 Not Found\r\n\r\nabc"), std::nullopt);
    EXPECT_EQ(HttpBodyOf("HTTP/1.0 2000 OK\r\n\r\nabc"), std::nullopt);
    // Content-Length says 9 but only 3 bytes follow, so the reply counts as cut short.
    EXPECT_EQ(HttpBodyOf("HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nabc"), std::nullopt);
    EXPECT_EQ(HttpBodyOf("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc"),
              std::nullopt);
    EXPECT_EQ(HttpBodyOf("HTTP/1.0 200 OK\r\nno end of headers"), std::nullopt);
    // ParseHttpAddress takes only http, reads an explicit port, and keeps the path from its first
    // slash.
    EXPECT_EQ(ParseHttpAddress("http://127.0.0.1:8080/files/Renovo.exe")->port, 8080);
    EXPECT_EQ(ParseHttpAddress("http://host/a/b")->path, "/a/b");
    EXPECT_EQ(ParseHttpAddress("https://host/a"), std::nullopt);
    // 99999 does not fit a 16-bit port, so the address is rejected as a whole.
    EXPECT_EQ(ParseHttpAddress("http://host:99999/a"), std::nullopt);
}

// Each call to updater() builds a new Updater from the current members. Tests set pinned, the
// shell and the queued answers first, and then call it. The browser lambda records the addresses
// opened, and the shutdown lambda counts requests to end the program.
class UpdaterTest : public ::testing::Test {
protected:
    Updater updater(Sockets& sockets,
                    const std::string& address = "http://updates.test/Renovo.exe") {
        // The second field is the caption of every box the updater shows. The last pair is the
        // download address and the pinned digest, read from pinned at this moment.
        UpdaterContext context{dir.path(),   "PopSweep Zavere v.1.0.16 BETA",
                               "01.00.0016", "PopSweep",
                               TestNews(),   {address, pinned}};
        ExchangeLimits limits;
        // Two seconds of silence is enough for a local server and keeps a stalled download from
        // holding up the test.
        limits.silenceMilliseconds = 2000;
        return Updater(UpdaterPorts{messages, shell, texts,
                                    ExchangePorts{sockets, pump, clock, [] { return false; }},
                                    [this](const std::string& a) { browser.push_back(a); },
                                    [this] { ++shutdowns; }},
                       context, limits);
    }
    std::string updaterPath() const { return dir.file("Renovo.exe"); }

    // The temporary folder is the program folder: the updater file, popsweep.ini and the looked-up
    // texts all live in it.
    test::TempDir dir;
    Settings settings;
    TextLookup texts{dir.path(), settings};
    test::FakeMessageBoxes messages;
    test::FakeShell shell;
    test::FakeSockets fakeSockets;
    sim::SimEventPump pump;
    SystemClock clock;
    std::vector<std::string> browser;
    int shutdowns = 0;
    std::string pinned;
};

// The digest may be given in either hex case. An empty pin, a wrong pin or a start that fails each
// refuses with one Error box and no shutdown. Only a match followed by a successful start ends the
// program, once.
TEST_F(UpdaterTest, StartsOnlyAnUpdaterWithThePinnedDigest) {
    const std::string program = "#!/bin/sh\nexit 0\n";
    dir.write("Renovo.exe", program);
    // The argument vector is the updater path, then the whole remainder of the command line as one
    // argument.
    const std::vector<std::string> expected = {updaterPath(),
                                               "01.00.0016\"" + dir.file("popsweep.exe") +
                                                   "\"http://www.news.test/~popsweep/popsweep.dat\""
                                                   "http://www.news.test/~popsweep/popsweep.exe"};
    struct Case {
        std::string pin;
        bool startable;
        std::string refusal;  // empty: started
    };
    const Case cases[] = {
        {Sha256Hex(program), true, ""},
        {AsciiUpper(Sha256Hex(program)), true, ""},
        {"", true,
         "The updater was not started: no SHA-256 digest of it is pinned in popsweep.ini (key "
         "SHA256 of section [Updater])."},
        {Sha256Hex("something else"), true,
         "The updater was not started: its SHA-256 digest is not the one pinned in popsweep.ini."},
        {Sha256Hex(program), false,
         "The updater was not started: " + updaterPath() + " could not be started."},
    };
    for (const Case& c : cases) {
        pinned = c.pin;
        // The shell is reset on each round so that started holds only this call's launch.
        shell = test::FakeShell{};
        shell.succeeds = c.startable;
        messages.shown.clear();
        shutdowns = 0;
        const bool started = updater(fakeSockets).LlamarActualizador();
        EXPECT_EQ(started, c.refusal.empty()) << c.pin;
        if (c.refusal.empty()) {
            EXPECT_EQ(shell.started, std::vector<std::vector<std::string>>{expected});
            EXPECT_EQ(shutdowns, 1);
            EXPECT_TRUE(messages.shown.empty());
        } else {
            EXPECT_EQ(shutdowns, 0) << "the program goes on when the updater does not start";
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0], (MessageRequest{c.refusal, "PopSweep Zavere v.1.0.16 BETA",
                                                         MessageIcon::Error, MessageButtons::Ok}));
            // Only cases that refuse before starting are checked for no launch; the unstartable
            // case did try the shell.
            if (c.startable) {
                EXPECT_TRUE(shell.started.empty());
            }
        }
    }
}

// Per the test's name, No opens the archive address in the browser instead of downloading. Nothing
// is resolved or started.
TEST_F(UpdaterTest, WhenMissingItAsksAndNoOpensTheRulesArchive) {
    // Precondition: the fresh temporary folder holds no updater.
    EXPECT_FALSE(std::filesystem::exists(updaterPath()));
    updater(fakeSockets).CheckForUpdates();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0],
              (MessageRequest{
                  "Renovo not found!\r\rDo you want download and Install it?\r\n\r\n\r\n"
                  "The program will seem that it is hung during a moment",
                  "PopSweep Zavere v.1.0.16 BETA", MessageIcon::Question, MessageButtons::YesNo}));
    EXPECT_EQ(browser, std::vector<std::string>{"http://www.news.test/~popsweep/popr.zip"});
    // An empty resolvedHosts shows that no connection was even tried.
    EXPECT_TRUE(fakeSockets.resolvedHosts.empty()) << "nothing was downloaded";
    EXPECT_TRUE(shell.started.empty());
}

// With the file present and its digest pinned, no question is asked: it starts once and the
// program is asked to end once.
TEST_F(UpdaterTest, WhenPresentItStartsWithoutAsking) {
    dir.write("Renovo.exe", "updater");
    pinned = Sha256Hex("updater");
    updater(fakeSockets).CheckForUpdates();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(shell.started.size(), 1u);
    EXPECT_EQ(shutdowns, 1);
}

// The served program is 26 bytes with an embedded NUL, hence the explicit length. The literal is
// split after "\x7f" because E is a hex digit and would otherwise join the escape.
TEST_F(UpdaterTest, YesDownloadsItFromALocalServerChecksItAndStartsIt) {
    const std::string program = std::string(
        "\x7f"
        "ELF fake updater\r\n\0 bytes",
        26);
    // An HTTP/1.0 reply with a matching Content-Length, which HttpBodyOf accepts.
    test::LocalHttpServer server("HTTP/1.0 200 OK\r\nContent-Length: 26\r\n\r\n" + program);
    PosixSockets sockets;
    // The pin is the digest of the served bytes, so the downloaded file passes the same check as a
    // present one.
    pinned = Sha256Hex(program);
    messages.answers = {MessageAnswer::Yes};
    updater(sockets, "http://127.0.0.1:" + std::to_string(server.port()) + "/files/Renovo.exe")
        .CheckForUpdates();
    ASSERT_EQ(server.requests().size(), 1u);
    // The download asks with HTTP/1.0 and Connection: close, and the Host header carries no port.
    EXPECT_EQ(server.requests()[0].raw,
              "GET /files/Renovo.exe HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: PopSweep "
              "Zavere\r\nConnection: close\r\n\r\n");
    // The file is written byte for byte, NUL included.
    EXPECT_EQ(test::ReadFile(updaterPath()), program);
    const auto perms = std::filesystem::status(updaterPath()).permissions();
    // The owner's execute bit is set on the written file so the shell can run it.
    EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
    EXPECT_EQ(shell.started.size(), 1u);
    EXPECT_EQ(shutdowns, 1);
    EXPECT_EQ(messages.shown.size(), 1u) << "only the question";
}

// A 404, and a 200 whose body is shorter than its Content-Length, both count as failed downloads.
// After the question comes one Warning box, no file is left in the folder, nothing is started and
// the program goes on.
TEST_F(UpdaterTest, AFailedDownloadIsReportedAndNothingStarts) {
    const std::string downloadError =
        "Download Error!\r\r\xC2\xA1It has not been possible to download Renovo!";
    struct Case {
        const char* name;
        std::string reply;
    };
    const Case cases[] = {
        {"not found", "HTTP/1.0 404 Not Found\r\n\r\nNo such file"},
        {"cut short", "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\nonly this"},
    };
    for (const Case& c : cases) {
        messages.shown.clear();
        messages.answers = {MessageAnswer::Yes};
        test::LocalHttpServer server(c.reply);
        PosixSockets sockets;
        updater(sockets, "http://127.0.0.1:" + std::to_string(server.port()) + "/Renovo.exe")
            .CheckForUpdates();
        // Two boxes: the question first, then the warning.
        ASSERT_EQ(messages.shown.size(), 2u) << c.name;
        EXPECT_EQ(messages.shown[1], (MessageRequest{downloadError, "PopSweep Zavere v.1.0.16 BETA",
                                                     MessageIcon::Warning, MessageButtons::Ok}))
            << c.name;
        EXPECT_FALSE(std::filesystem::exists(updaterPath())) << c.name;
        EXPECT_TRUE(shell.started.empty()) << c.name;
        EXPECT_EQ(shutdowns, 0) << c.name;
    }
    // Nothing listening at all.
    messages.shown.clear();
    messages.answers = {MessageAnswer::Yes};
    PosixSockets sockets;
    updater(sockets, "http://127.0.0.1:" + std::to_string(test::RefusingPort()) + "/Renovo.exe")
        .CheckForUpdates();
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].text, downloadError);
}

// The Help menu's commands, from the main window's commands.
class HelpCommandsTest : public test::ProgramFixture {};

// Both commands hand an address to the shell. When the shell fails, the mail link shows nothing,
// while the web site shows an error box. The lists are cleared after start() so only these calls
// are counted.
TEST_F(HelpCommandsTest, WebSiteAndMailGoToTheBrowserTheMailFailingSilently) {
    ASSERT_EQ(start(), Program::StartResult::Running);
    shell.opened.clear();
    messages.shown.clear();
    program_->commands().VisitWebSite();
    program_->commands().SendMail();
    EXPECT_EQ(shell.opened,
              (std::vector<std::string>{
                  kWebSiteAddress, "mailto:team@popsweep.example.org?subject=PopSweep Zavere"}));
    shell.succeeds = false;
    program_->commands().SendMail();
    EXPECT_TRUE(messages.shown.empty()) << "no box for the mail link";
    program_->commands().VisitWebSite();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Error when opening Browser!");
}

// The [News] section supplies host, WebHost and Port, while [Options] is read as before. Saving
// the settings must keep the section's text as it was.
TEST_F(HelpCommandsTest, TheNewsServerComesFromTheNewsSectionTheOptionsStayAsTheyWere) {
    dir.write("popsweep.ini",
              "[Options]\r\nTime=700\r\n[News]\r\nhost=127.0.0.1\r\nWebHost=www.local.test\r\n"
              "Port=8081\r\n");
    ASSERT_EQ(start(), Program::StartResult::Running);
    test::FakeSockets sockets;
    // Fake sockets let MakeNewsDownload build a download without any network.
    program_->commands().attachNet({sockets, sim.pump, sim.clock, "popsweep"});
    auto news = program_->commands().MakeNewsDownload();
    ASSERT_TRUE(news);
    EXPECT_EQ(news->server().Host, "127.0.0.1");
    EXPECT_EQ(news->server().WebHost, "www.local.test");
    EXPECT_EQ(news->server().Port, 8081);
    // Saving the options leaves the section alone, and adds nothing to it.
    program_->core().settings().SaveSettings();
    const std::string file = dir.read("popsweep.ini");
    // The exact substring, CR LF ends included, shows that saving kept the key order and added no
    // key inside the section.
    EXPECT_NE(file.find("[News]\r\nhost=127.0.0.1\r\nWebHost=www.local.test\r\nPort=8081\r\n"),
              std::string::npos);
    EXPECT_EQ(program_->core().settings().values().Time, 700);

    // Defaults, and a port that is no port.
    for (const char* port : {"", "0", "65536", "80x", "-1"}) {
        // Each write replaces the whole file, so only Port is present and host and WebHost fall
        // back to their defaults.
        dir.write("popsweep.ini", std::string("[News]\r\nPort=") + port + "\r\n");
        const NewsSettings read = ReadNewsSettings(program_->core().settings());
        // Empty, zero, above 65535, trailing non-digits and negative all fall back to port 80.
        EXPECT_EQ(read.Port, 80) << port;
        EXPECT_EQ(read.Host, "popsweep.example.org");
        EXPECT_EQ(read.WebHost, "www.popsweep.example.org");
    }
}

}  // namespace
}  // namespace popsweep
