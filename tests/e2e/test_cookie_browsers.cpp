// The browser stores over profiles that Firefox ESR and Chromium really made:
// a page on 127.0.0.1 sets cookies and cacheable files; the browser quits; the
// stores list them and delete some; the browser starts again and the page
// shows that the deleted cookies are gone and the others remain. While the
// browser runs its cookies are left alone. Runs when the browsers are
// installed (scripts/deps installs them), in a network of loopback only.
//
// POPSWEEP_COOKIE_HOME=DIR keeps the profiles in DIR (for looking at them
// with the cookie manager afterwards) instead of a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/browsers/browser_stores.h"
#include "support/browser_fixtures.h"
#include "support/browser_rig.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace popsweep {
namespace {

using namespace std::chrono_literals;
using test::Browser;
namespace fs = std::filesystem;

const std::string kCacheable = "Cache-Control: max-age=3600";

const std::map<std::string, test::HttpReply> kPages = {
    {"/",
     {200,
      "text/html; charset=utf-8",
      {"Set-Cookie: keepme=1; Max-Age=86400; Path=/", "Set-Cookie: dropme=2; Max-Age=86400; Path=/",
       "Set-Cookie: adtrack=3; Max-Age=86400; Path=/",
       "Set-Cookie: prefs=4; Max-Age=86400; Path=/"},
      R"(<!doctype html><html><head><title>Cookie page</title>
<script src="/app.js"></script></head><body><img src="/logo.png">
<script>window.addEventListener('load', function () { fetch('/done'); });</script>
</body></html>)"}},
    {"/app.js", {200, "application/javascript", {kCacheable}, "var loaded = true;\n"}},
    {"/logo.png",
     {200, "image/png", {kCacheable}, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'p')}},
    {"/done", {200, "text/plain", {}, "ok"}},
    {"/check",
     {200,
      "text/html; charset=utf-8",
      {},
      R"(<!doctype html><html><head><title>Check page</title>
<script src="/app.js"></script></head><body><img src="/logo.png">
<script>window.addEventListener('load', function () {
  fetch('/report?cookies=' + encodeURIComponent(document.cookie));
});</script></body></html>)"}},
    {"/report", {200, "text/plain", {}, "ok"}},
};

std::vector<std::string> ListedNames(UrlCache& cache) {
    std::vector<std::string> names;
    cache.list([&](const UrlCacheEntry& e) {
        names.push_back(e.sourceUrlName);
        return true;
    });
    return names;
}

bool Holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

class CookieBrowsersTest : public ::testing::TestWithParam<Browser> {
protected:
    static void SetUpTestSuite() {
        if (!test::EnterLoopbackOnlyNetwork(&isolationError)) isolated = false;
    }

    void SetUp() override {
        browser = GetParam();
        if (test::FindBrowser(browser).empty())
            GTEST_SKIP() << test::BrowserName(browser)
                         << " is not installed (scripts/deps installs it)";
        ASSERT_TRUE(isolated) << "no loopback-only network for the browsers: " << isolationError;
        const char* keep = std::getenv("POPSWEEP_COOKIE_HOME");
        home = keep && keep[0] == '/' ? std::string(keep) + "/" + test::BrowserName(browser)
                                      : temp.path();
        fs::create_directories(home);
        xvfb = std::make_unique<test::XvfbServer>();
        ASSERT_TRUE(xvfb->running()) << "Xvfb did not start";
        ASSERT_TRUE(server.listening());
        if (browser == Browser::FirefoxEsr) {
            // A profile of the usual root, named by the installation as in use.
            fs::create_directories(home + "/.mozilla/firefox");
            test::WriteFile(
                home + "/.mozilla/firefox/profiles.ini",
                "[Profile0]\nName=default-esr\nIsRelative=1\nPath=itest.default-esr\nDefault=1\n\n"
                "[General]\nStartWithLastProfile=1\nVersion=2\n\n"
                "[Install3B6073811A6ABF12]\nDefault=itest.default-esr\nLocked=1\n");
        }
    }

    test::BrowserCommand command(const std::string& path) const {
        test::BrowserCommand c =
            browser == Browser::FirefoxEsr
                ? test::FirefoxCommand(home + "/.mozilla/firefox/itest.default-esr",
                                       server.url(path))
                : test::ChromiumCommand(home + "/.config/chromium", server.url(path));
        c.env["HOME"] = home;
        c.env["XDG_CONFIG_HOME"] = home + "/.config";
        c.env["XDG_CACHE_HOME"] = home + "/.cache";
        return c;
    }
    std::string cookie(const std::string& name) const { return "Cookie:" + name + "@127.0.0.1/"; }
    std::string browserLog() const {
        return fs::exists(home + "/browser.log")
                   ? test::ReadFile(home + "/browser.log").substr(0, 4000)
                   : "";
    }
    // The cookies the browser sent with the check page's report.
    std::string reportedCookies() const {
        for (const auto& r : server.requests()) {
            if (r.target.rfind("/report", 0) == 0) return r.target;
        }
        return {};
    }
    std::size_t requestsFor(const std::string& path) const {
        const auto all = server.requests();
        return static_cast<std::size_t>(std::count_if(
            all.begin(), all.end(), [&](const test::HttpRequest& r) { return r.target == path; }));
    }

    static inline bool isolated = true;
    static inline std::string isolationError;

    Browser browser{};
    test::TempDir temp;
    std::string home;
    test::LocalHttpServer server{kPages};
    std::unique_ptr<test::XvfbServer> xvfb;
};

INSTANTIATE_TEST_SUITE_P(, CookieBrowsersTest,
                         ::testing::Values(Browser::FirefoxEsr, Browser::Chromium),
                         [](const auto& info) {
                             return std::string(info.param == Browser::FirefoxEsr ? "Firefox"
                                                                                  : "Chromium");
                         });

TEST_P(CookieBrowsersTest, DeletedCookiesAreGoneFromTheBrowserAndTheRestRemain) {
    BrowserStores stores(BrowserHome{home, home + "/.config", home + "/.cache"});
    {
        test::BrowserProcess running(command("/"), xvfb->display(), home + "/browser.log");
        ASSERT_TRUE(running.started());
        ASSERT_TRUE(server.awaitRequest("/done", 60s)) << browserLog();

        // While it runs its cookies stay. Chromium writes them up to half a
        // minute late, and later on a machine busy with other tests.
        std::vector<std::string> names;
        ASSERT_TRUE(test::WaitUntil(
            [&] {
                names = ListedNames(stores);
                return Holds(names, cookie("adtrack"));
            },
            90s))
            << "the running browser's cookies were not listed\n"
            << browserLog();
        const UrlCacheDeletion refused = stores.remove({cookie("adtrack")});
        ASSERT_EQ(refused.runningBrowsers.size(), 1u);
        EXPECT_EQ(refused.runningBrowsers[0].rfind(
                      browser == Browser::FirefoxEsr ? "Firefox (" : "Chromium (", 0),
                  0u)
            << refused.runningBrowsers[0];
        EXPECT_EQ(refused.notDeleted, (std::vector<std::string>{cookie("adtrack")}));
        EXPECT_TRUE(running.quit(30s)) << "the browser did not quit";
    }

    // Closed: everything the page left is listed.
    const std::vector<std::string> names = ListedNames(stores);
    for (const char* name : {"keepme", "dropme", "adtrack", "prefs"}) {
        EXPECT_TRUE(Holds(names, cookie(name))) << name;
    }
    const std::string appJs = server.url("/app.js");
    ASSERT_TRUE(Holds(names, appJs)) << "the cached script is not listed";
    EXPECT_TRUE(Holds(names, server.url("/logo.png")));
    EXPECT_TRUE(stores.notices().empty()) << stores.notices().front();

    const UrlCacheDeletion done = stores.remove({cookie("dropme"), cookie("adtrack"), appJs});
    EXPECT_TRUE(done.notDeleted.empty()) << done.notDeleted.front();
    EXPECT_TRUE(done.runningBrowsers.empty());
    const std::vector<std::string> after = ListedNames(stores);
    EXPECT_FALSE(Holds(after, cookie("dropme")));
    EXPECT_FALSE(Holds(after, appJs));
    EXPECT_TRUE(Holds(after, cookie("keepme")));

    // The browser starts again and works; the page sees only the kept cookies,
    // and the deleted file is fetched again while the kept one comes from the cache.
    const std::size_t appJsBefore = requestsFor("/app.js");
    const std::size_t logoBefore = requestsFor("/logo.png");
    {
        test::BrowserProcess again(command("/check"), xvfb->display(), home + "/browser.log");
        ASSERT_TRUE(again.started());
        ASSERT_TRUE(server.awaitRequest("/report", 60s)) << browserLog();
        EXPECT_TRUE(again.quit(30s));
    }
    const std::string report = reportedCookies();
    EXPECT_NE(report.find("keepme%3D1"), std::string::npos) << report;
    EXPECT_NE(report.find("prefs%3D4"), std::string::npos) << report;
    EXPECT_EQ(report.find("dropme"), std::string::npos) << report;
    EXPECT_EQ(report.find("adtrack"), std::string::npos) << report;
    EXPECT_GT(requestsFor("/app.js"), appJsBefore)
        << "the deleted cache entry was not fetched again";
    EXPECT_EQ(requestsFor("/logo.png"), logoBefore)
        << "the browser's cache did not survive the deletion";
}

}  // namespace
}  // namespace popsweep
