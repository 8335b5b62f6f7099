// The real program against real browsers: a page served on 127.0.0.1 opens
// pop-ups with window.open, and the program closes them while the page's own
// window stays. The browsers, the server, the X server and the program share a
// network namespace that has nothing but loopback. Runs when Firefox ESR and
// Chromium are installed (scripts/deps installs them).
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "e2e/program_rig.h"
#include "support/browser_rig.h"
#include "support/window_manager.h"

namespace popsweep {
namespace {

using namespace std::chrono_literals;
using test::Browser;

enum class Manager { None, Openbox };

// The opener names itself plainly; its pop-ups are an End rule's case (the
// page's title ends the window's, before the browser's own suffix) and a
// Middle rule's case whose title arrives a moment after the window (a
// placeholder title first, as both browsers do).
const std::map<std::string, test::HttpReply> kPages = {
    {"/",
     {200,
      "text/html; charset=utf-8",
      {},
      R"(<!doctype html><html><head><title>Opener page</title>
<script>
window.addEventListener('load', function () {
  window.open('/bargain.html', 'bargain', 'width=420,height=320,left=40,top=40');
  window.open('/late.html', 'late', 'width=420,height=320,left=500,top=40');
});
</script></head><body><p>Two windows are opened from here.</p></body></html>)"}},
    {"/bargain.html",
     {200,
      "text/html; charset=utf-8",
      {},
      R"(<!doctype html><html><head><title>Big Bargain!!</title>
</head><body><p>Buy now</p></body></html>)"}},
    {"/late.html", {200, "text/html; charset=utf-8", {}, R"(<!doctype html><html><head>
<script>setTimeout(function () { document.title = 'Casino bonus'; }, 300);</script>
</head><body><p>Wait for it</p></body></html>)"}},
};

// Ids of the windows whose title holds `text` (xdotool prints them in decimal).
std::vector<std::string> WindowsNamed(const std::string& display, const std::string& text) {
    std::istringstream ids(
        test::RunAndRead({"xdotool", "search", "--name", text}, {{"DISPLAY", display}}));
    std::vector<std::string> out;
    for (std::string id; std::getline(ids, id);)
        if (!id.empty()) out.push_back(id);
    return out;
}

class BrowsersBinaryTest : public ::testing::TestWithParam<std::tuple<Browser, Manager>> {
protected:
    static void SetUpTestSuite() {
        if (!test::EnterLoopbackOnlyNetwork(&isolationError)) isolated = false;
    }

    void SetUp() override {
        browser = std::get<0>(GetParam());
        if (test::FindBrowser(browser).empty())
            GTEST_SKIP() << test::BrowserName(browser)
                         << " is not installed (scripts/deps installs it)";
        ASSERT_TRUE(isolated) << "no loopback-only network for the browsers: " << isolationError;
        xvfb = std::make_unique<test::XvfbServer>();
        ASSERT_TRUE(xvfb->running()) << "Xvfb did not start";
        if (std::get<1>(GetParam()) == Manager::Openbox) {
            openbox = std::make_unique<test::Openbox>(xvfb->display());
            ASSERT_TRUE(openbox->ready()) << "openbox did not take the display";
        }
        ASSERT_TRUE(server.listening());
        rig = std::make_unique<test::ProgramRig>(xvfb->display());
        // No browsers.lst: the program knows Linux browsers on its own.
        rig->folder.write("popsweep.lst", "%Bargain\r\n*Casino\r\n");
        rig->folder.write("popsweep.ini",
                          "[Options]\r\nStatus=1\r\nLog=1\r\nTime=500\r\nWindow=0\r\n");
        program = rig->launch();
        ASSERT_TRUE(rig->startedUp()) << rig->messages();
    }

    std::string log() const {
        return rig->folder.exists("popsweep.log") ? rig->folder.read("popsweep.log")
                                                  : std::string();
    }
    std::string browserLog() const {
        return profile.exists("browser.log") ? profile.read("browser.log").substr(0, 4000)
                                             : std::string();
    }

    static inline bool isolated = true;
    static inline std::string isolationError;

    Browser browser{};
    test::LocalHttpServer server{kPages};
    std::unique_ptr<test::XvfbServer> xvfb;
    std::unique_ptr<test::Openbox> openbox;
    std::unique_ptr<test::ProgramRig> rig;
    std::unique_ptr<test::ChildProcess> program;
    test::TempDir profile;
};

INSTANTIATE_TEST_SUITE_P(
    , BrowsersBinaryTest,
    ::testing::Combine(::testing::Values(Browser::FirefoxEsr, Browser::Chromium),
                       ::testing::Values(Manager::None, Manager::Openbox)),
    [](const auto& info) {
        std::string name = std::get<0>(info.param) == Browser::FirefoxEsr ? "Firefox" : "Chromium";
        return name + (std::get<1>(info.param) == Manager::None ? "NoManager" : "Openbox");
    });

TEST_P(BrowsersBinaryTest, APagesPopUpsCloseAndItsOwnWindowStays) {
    const std::string url = server.url("/");
    const test::BrowserCommand command = browser == Browser::FirefoxEsr
                                             ? test::FirefoxCommand(profile.file("p"), url)
                                             : test::ChromiumCommand(profile.file("p"), url);
    test::BrowserProcess running(command, xvfb->display(), profile.file("browser.log"));
    ASSERT_TRUE(running.started());

    // The page asked for both pop-ups and their pages loaded.
    ASSERT_TRUE(server.awaitRequest("/bargain.html", 60s)) << browserLog();
    ASSERT_TRUE(server.awaitRequest("/late.html", 10s)) << browserLog();

    // Both were closed, each by its own rule.
    EXPECT_TRUE(test::WaitUntil(
        [&] {
            const std::string text = log();
            return text.find("with rule 'Bargain'") != std::string::npos &&
                   text.find("with rule 'Casino'") != std::string::npos;
        },
        20s))
        << "log:\n"
        << log() << "messages:\n"
        << rig->messages();
    EXPECT_TRUE(test::WaitUntil(
        [&] {
            return WindowsNamed(xvfb->display(), "Bargain").empty() &&
                   WindowsNamed(xvfb->display(), "Casino").empty();
        },
        10s));

    // The opener is still there, untouched: none of the closed windows was it.
    const auto openers = WindowsNamed(xvfb->display(), "Opener page");
    ASSERT_FALSE(openers.empty()) << "the page's own window went too";
    const std::string text = log();
    for (const auto& id : openers)
        EXPECT_EQ(text.find("hWnd:" + id + " "), std::string::npos)
            << "the opener " << id << " was closed";
    EXPECT_TRUE(running.running()) << "the browser ended";
    EXPECT_TRUE(program->running());
}

}  // namespace
}  // namespace popsweep
