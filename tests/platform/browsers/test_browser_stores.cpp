// The browser stores over fixture profiles made from the browsers' observed
// layouts: what is listed, what is deleted, and what is left alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/browsers/browser_stores.h"
#include "platform/browsers/cache_entry_files.h"
#include "platform/browsers/running_browsers.h"
#include "support/browser_fixtures.h"
#include "support/temp_dir.h"

namespace popsweep {
namespace {

namespace fs = std::filesystem;
using test::FakeBrowserHome;
using test::FirefoxTrailer;

// One listed entry reduced to its name, its type bits and "browser/profile", the form the tests
// compare.
struct Listed {
    std::string name;
    std::uint32_t type;
    std::string where;  // "browser/profile"
};

// Collects every entry in listing order. The callback always returns true, and the test also fails
// if list() itself returns false.
std::vector<Listed> ListAll(UrlCache& cache) {
    std::vector<Listed> out;
    EXPECT_TRUE(cache.list([&](const UrlCacheEntry& e) {
        out.push_back({e.sourceUrlName, e.entryType, e.browser + "/" + e.profile});
        return true;
    }));
    return out;
}

// Sorted so that comparisons ignore listing order. Duplicates are kept, so a name listed from two
// profiles appears twice.
std::vector<std::string> Names(const std::vector<Listed>& listed) {
    std::vector<std::string> names;
    for (const auto& l : listed) names.push_back(l.name);
    std::sort(names.begin(), names.end());
    return names;
}

// The folders of private database copies in the temporary folder.
std::vector<std::string> PrivateCopies() {
    // Uses TMPDIR only when it is an absolute path, otherwise /tmp, and keeps the entries whose
    // names start with "popsweep-cookies-" (rfind at position 0 is a prefix test).
    const char* tmp = std::getenv("TMPDIR");
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(tmp && tmp[0] == '/' ? tmp : "/tmp")) {
        if (e.path().filename().string().rfind("popsweep-cookies-", 0) == 0)
            found.push_back(e.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Rows are ordered by id or rowid so that the expected vectors have a fixed order.
const char* kFirefoxRows = "SELECT name, host, path FROM moz_cookies ORDER BY id";
const char* kChromiumRows = "SELECT name, host_key, path FROM cookies ORDER BY rowid";

// A key is a run of comma-ended tags, then ':' and the URL. A key that starts with ':' has no
// tags. In "~x,,:y,:https…" the doubled comma is part of the tag's value, so ":y" does not end the
// tag; the tag ends only at ",:", and the commas in "a=1,2" stay in the URL. Keys without that
// ending, and the empty key, give no URL.
TEST(CacheKeys, UrlOfAFirefoxKeyFollowsTheTagGrammar) {
    const struct {
        const char* key;
        const char* url;  // nullptr: no URL
    } cases[] = {
        {":http://a.test/x.js", "http://a.test/x.js"},
        {"O^partitionKey=%28http%2Cpopsweep.test%29,:http://www.popsweep.test:8000/js/app.js",
         "http://www.popsweep.test:8000/js/app.js"},
        {"O^partitionKey=x,a,:https://b.test/api/anon.json", "https://b.test/api/anon.json"},
        // A doubled comma is a comma inside a value, not the tag's end.
        {"~x,,:y,:https://c.test/q?a=1,2", "https://c.test/q?a=1,2"},
        {"a,p,", nullptr},
        {"O^no-end", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto url = UrlOfFirefoxKey(c.key);
        if (c.url) {
            EXPECT_EQ(url.value_or("<none>"), c.url) << c.key;
        } else {
            EXPECT_FALSE(url.has_value()) << c.key;
        }
    }
    // A prefixed Chromium key ends with the URL as its last blank-separated field. A key with no
    // prefix is returned as it is.
    EXPECT_EQ(UrlOfChromiumKey("1/0/_dk_s_http://a.test http://b.test https://b.test/p.gif"),
              "https://b.test/p.gif");
    EXPECT_EQ(UrlOfChromiumKey("https://plain.test/"), "https://plain.test/");
}

// Each reader takes an open descriptor, not a path. An encrypted, truncated or unrecognised entry
// gives nullopt rather than a partial URL.
TEST(CacheEntryFiles, ReadTheUrlOfEachFormatAndSkipWhatCannotBeRead) {
    test::TempDir dir;
    const std::string big(300 * 1024, 'x');  // two chunk hashes before the header
    const struct {
        const char* what;
        std::string bytes;
        bool firefox;
        const char* url;
    } cases[] = {
        {"versioned trailer", test::FirefoxEntryBytes(":https://a.test/app.js", "body"), true,
         "https://a.test/app.js"},
        {"old single-word trailer",
         test::FirefoxEntryBytes("a,:http://a.test/old.css", "old", FirefoxTrailer::OldSingleWord),
         true, "http://a.test/old.css"},
        {"body over one chunk", test::FirefoxEntryBytes(":https://a.test/big.png", big), true,
         "https://a.test/big.png"},
        {"empty body", test::FirefoxEntryBytes(":https://a.test/empty", ""), true,
         "https://a.test/empty"},
        {"encrypted",
         test::FirefoxEntryBytes(":https://a.test/secret", "s", FirefoxTrailer::Encrypted), true,
         nullptr},
        {"truncated", test::FirefoxEntryBytes(":https://a.test/cut", "body").substr(0, 20), true,
         nullptr},
        {"not an entry", std::string(64, '\xff'), true, nullptr},
        {"chromium entry",
         test::ChromiumEntryBytes("1/0/_dk_http://s.test http://s.test https://t.test/p.gif",
                                  "gif"),
         false, "https://t.test/p.gif"},
        {"chromium wrong magic", std::string(40, '\0'), false, nullptr},
    };
    for (const auto& c : cases) {
        dir.write("entry", c.bytes);
        // The descriptor is closed before the checks, so a failed expectation does not leak it.
        const int fd = ::open(dir.file("entry").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        const auto url = c.firefox ? UrlOfFirefoxEntry(fd) : UrlOfChromiumEntry(fd);
        ::close(fd);
        if (c.url) {
            EXPECT_EQ(url.value_or("<none>"), c.url) << c.what;
        } else {
            // On a wrong answer, prints the URL that was read so the failure shows what came out.
            EXPECT_FALSE(url.has_value()) << c.what << ": " << url.value_or("");
        }
    }
}

// Profiles come from profiles.ini and Local State, with the one in use first. Cookie stores are
// listed for every profile that has a database. Cache folders are listed only where the folder
// exists, which is why zom5mmqf, old and Chromium's Default have none.
TEST(BrowserLocations, FindsEveryProfileWithTheOneInUseFirst) {
    test::TempDir dir;
    FakeBrowserHome fake(dir.path());
    // The last argument marks the profile in use. That profile is added second but is expected
    // first.
    const std::string unused = fake.addFirefoxProfile("default", "zom5mmqf.default", false);
    const std::string used = fake.addFirefoxProfile("default-esr", "0h3tclf8.default-esr", true);
    fake.writeFirefoxCookies(unused, {});
    fake.writeFirefoxCookies(used, {});
    fake.firefoxCacheFolder("0h3tclf8.default-esr");
    // A profile outside the root keeps its cache inside itself.
    fs::create_directories(dir.file("elsewhere/cache2/entries"));
    test::WriteFile(dir.file("elsewhere/cookies.sqlite"), "");
    // An absolute profile (IsRelative=0) is appended to the existing ini. Its cache is found
    // inside the profile itself.
    test::WriteFile(dir.file(".config/mozilla/firefox/profiles.ini"),
                    test::ReadFile(dir.file(".config/mozilla/firefox/profiles.ini")) +
                        "[Profile9]\nName=outside\nIsRelative=0\nPath=" + dir.file("elsewhere") +
                        "\n");
    // The older root is read too.
    fs::create_directories(dir.file(".mozilla/firefox/old.default"));
    test::WriteFile(dir.file(".mozilla/firefox/profiles.ini"),
                    "[Profile0]\nName=old\nIsRelative=1\nPath=old.default\n");
    test::WriteFile(dir.file(".mozilla/firefox/old.default/cookies.sqlite"), "");
    // Chromium: the profiles of Local State; Network/Cookies where it is.
    const std::string def = fake.addChromiumProfile("Default");
    const std::string second = fake.addChromiumProfile("Profile 1");
    fake.writeChromiumCookies(def, {});
    // Profile 1 has only Network/Cookies, and its store is listed at that path.
    fs::create_directories(second + "/Network");
    test::WriteFile(second + "/Network/Cookies", "");
    fake.chromiumCacheFolder("Profile 1");
    // The snap Firefox and the flatpak Chromium keep to their own places.
    fs::create_directories(dir.file("snap/firefox/common/.mozilla/firefox/s.default"));
    test::WriteFile(dir.file("snap/firefox/common/.mozilla/firefox/profiles.ini"),
                    "[Profile0]\nName=snap\nIsRelative=1\nPath=s.default\n");
    test::WriteFile(dir.file("snap/firefox/common/.mozilla/firefox/s.default/cookies.sqlite"), "");
    fs::create_directories(
        dir.file("snap/firefox/common/.cache/mozilla/firefox/s.default/cache2/entries"));
    const std::string flat = dir.file(".var/app/org.chromium.Chromium");
    fs::create_directories(flat + "/config/chromium/Default");
    test::WriteFile(flat + "/config/chromium/Default/Cookies", "");
    fs::create_directories(flat + "/cache/chromium/Default/Cache/Cache_Data");
    // This folder has a Cookies file but is not named in Local State, so it must not be listed.
    fs::create_directories(dir.file(".config/chromium/Not Listed"));
    test::WriteFile(dir.file(".config/chromium/Not Listed/Cookies"), "");

    const BrowserLocations found = FindBrowserLocations(fake.home());
    std::vector<std::string> cookies, caches;
    for (const auto& s : found.cookieStores)
        cookies.push_back(s.browser + "/" + s.profile + " " +
                          fs::relative(s.database, dir.path()).string());
    for (const auto& c : found.cacheFolders)
        caches.push_back(c.browser + "/" + c.profile + " " +
                         fs::relative(c.folder, dir.path()).string());
    EXPECT_EQ(
        cookies,
        (std::vector<std::string>{
            "Firefox/default-esr .config/mozilla/firefox/0h3tclf8.default-esr/cookies.sqlite",
            "Firefox/default .config/mozilla/firefox/zom5mmqf.default/cookies.sqlite",
            "Firefox/outside elsewhere/cookies.sqlite",
            "Firefox/old .mozilla/firefox/old.default/cookies.sqlite",
            "Firefox (snap)/snap snap/firefox/common/.mozilla/firefox/s.default/cookies.sqlite",
            "Chromium/Default .config/chromium/Default/Cookies",
            "Chromium/Profile 1 .config/chromium/Profile 1/Network/Cookies",
            "Chromium (flatpak)/Default "
            ".var/app/org.chromium.Chromium/config/chromium/Default/Cookies",
        }));
    EXPECT_EQ(caches,
              (std::vector<std::string>{
                  "Firefox/default-esr .cache/mozilla/firefox/0h3tclf8.default-esr/cache2/entries",
                  "Firefox/outside elsewhere/cache2/entries",
                  "Firefox (snap)/snap "
                  "snap/firefox/common/.cache/mozilla/firefox/s.default/cache2/entries",
                  "Chromium/Profile 1 .cache/chromium/Profile 1/Cache/Cache_Data",
                  "Chromium (flatpak)/Default "
                  ".var/app/org.chromium.Chromium/cache/chromium/Default/Cache/Cache_Data",
              }));
    EXPECT_EQ(
        ChromiumProfilesOfLocalState("{\"profile\":{\"x\":[1,{\"a\":\"}\"}],\"info_cache\":{"
                                     "\"Default\":{},\"Profile \\u0032\":{\"n\":\"a\\\"b\"}}}}"),
        (std::vector<std::string>{"Default", "Profile 2"}));
    EXPECT_TRUE(ChromiumProfilesOfLocalState("{\"profile\":").empty());
}

// Firefox holds three cookies, two of them named sid, and three entries, one encrypted. Chromium
// holds two cookies and three entries, two of which share a URL under different embedding sites.
// pixelA and pixelB keep those two entries' file names.
class BrowserStoresTest : public ::testing::Test {
protected:
    BrowserStoresTest() : fake(dir.path()) {
        firefox = fake.addFirefoxProfile("default-esr", "0h3tclf8.default-esr", true);
        fake.writeFirefoxCookies(firefox, {{"sid", ".popsweep.test", "/"},
                                           {"track", "ads.tracker.test", "/px"},
                                           {"sid", "other.test", "/"}});
        fake.addFirefoxEntry("0h3tclf8.default-esr", "https://www.popsweep.test/app.js");
        fake.addFirefoxEntry("0h3tclf8.default-esr", "http://www.popsweep.test/old.css",
                             FirefoxTrailer::OldSingleWord);
        fake.addFirefoxEntry("0h3tclf8.default-esr", "https://www.popsweep.test/secret",
                             FirefoxTrailer::Encrypted);
        chromium = fake.addChromiumProfile("Default");
        fake.writeChromiumCookies(
            chromium, {{"sid", ".popsweep.test", "/"}, {"pref", "www.popsweep.test", "/"}});
        // One URL cached once per site that embedded it.
        pixelA =
            fake.addChromiumEntry("Default", "https://ads.tracker.test/pixel.gif", "popsweep.test");
        pixelB =
            fake.addChromiumEntry("Default", "https://ads.tracker.test/pixel.gif", "tracker.test");
        fake.addChromiumEntry("Default", "https://www.popsweep.test/logo.png");
    }
    std::string firefoxDb() const { return firefox + "/cookies.sqlite"; }
    std::string chromiumDb() const { return chromium + "/Cookies"; }

    test::TempDir dir;
    FakeBrowserHome fake;
    std::string firefox, chromium, pixelA, pixelB;
};

// Five cookies (named as name@host plus path) and five readable URLs are listed. The encrypted
// entry is missing, and each pixel URL appears twice. Cookies carry both type bits, cache entries
// the normal bit only.
TEST_F(BrowserStoresTest, ListsCookiesAndReadableCacheEntriesOfEveryProfile) {
    BrowserStores stores(fake.home());
    const auto listed = ListAll(stores);
    EXPECT_EQ(Names(listed), (std::vector<std::string>{
                                 "Cookie:pref@www.popsweep.test/",
                                 "Cookie:sid@.popsweep.test/",
                                 "Cookie:sid@.popsweep.test/",
                                 "Cookie:sid@other.test/",
                                 "Cookie:track@ads.tracker.test/px",
                                 "http://www.popsweep.test/old.css",
                                 "https://ads.tracker.test/pixel.gif",
                                 "https://ads.tracker.test/pixel.gif",
                                 "https://www.popsweep.test/app.js",
                                 "https://www.popsweep.test/logo.png",
                             }));
    // A later duplicate would overwrite the map, but the two names checked here are each listed
    // once.
    std::map<std::string, std::uint32_t> types;
    for (const auto& l : listed) types[l.name] = l.type;
    EXPECT_EQ(types["Cookie:track@ads.tracker.test/px"], kCookieCacheEntry | kNormalCacheEntry);
    EXPECT_EQ(types["https://www.popsweep.test/app.js"], kNormalCacheEntry);
    EXPECT_EQ(listed.front().where, "Firefox/default-esr");
    EXPECT_TRUE(stores.notices().empty());
}

// Removing a name deletes every entry of that name in every browser and profile: both sid rows and
// both pixel files. Rows and files of other names stay.
TEST_F(BrowserStoresTest, DeletesEveryEntryBehindANameAndNothingElse) {
    BrowserStores stores(fake.home());
    ListAll(stores);
    const UrlCacheDeletion result =
        stores.remove({"Cookie:sid@.popsweep.test/", "https://ads.tracker.test/pixel.gif"});
    EXPECT_TRUE(result.notDeleted.empty());
    EXPECT_TRUE(result.runningBrowsers.empty());
    // The name stood in both browsers: both rows went, the other cookies stayed.
    EXPECT_EQ(test::CookieRowsOf(firefoxDb(), kFirefoxRows),
              (std::vector<std::string>{"track|ads.tracker.test|/px", "sid|other.test|/"}));
    EXPECT_EQ(test::CookieRowsOf(chromiumDb(), kChromiumRows),
              (std::vector<std::string>{"pref|www.popsweep.test|/"}));
    const std::string cache = fake.chromiumCacheFolder("Default");
    EXPECT_FALSE(fs::exists(cache + "/" + pixelA));
    EXPECT_FALSE(fs::exists(cache + "/" + pixelB));
    // Nothing the browsers need was changed about the databases.
    EXPECT_EQ(test::CookieRowsOf(firefoxDb(), "PRAGMA user_version"),
              (std::vector<std::string>{"17"}));
    EXPECT_EQ(test::CookieRowsOf(firefoxDb(), "PRAGMA journal_mode"),
              (std::vector<std::string>{"wal"}));
    EXPECT_EQ(
        test::CookieRowsOf(chromiumDb(), "SELECT key, value FROM meta ORDER BY key"),
        (std::vector<std::string>{"last_compatible_version|24", "mmap_status|-1", "version|24"}));
    // 10 names minus the 2 sid rows and the 2 pixel entries leaves 6.
    EXPECT_EQ(Names(ListAll(stores)).size(), 6u);
}

// After the listing, the listed row now holds a different name. Removing the old name leaves the
// row alone and still reports nothing undeleted, so the deletion checks a row's content, not just
// its id.
TEST_F(BrowserStoresTest, ARowGivenToAnotherCookieSinceTheListingStays) {
    BrowserStores stores(fake.home());
    ListAll(stores);
    // The browser ran in between: the row id of "track" now holds another cookie.
    test::ExecuteSql(firefoxDb(), "UPDATE moz_cookies SET name = 'fresh' WHERE name = 'track'");
    const UrlCacheDeletion result = stores.remove({"Cookie:track@ads.tracker.test/px"});
    EXPECT_TRUE(result.notDeleted.empty());
    EXPECT_EQ(test::CookieRowsOf(firefoxDb(), "SELECT name FROM moz_cookies ORDER BY id"),
              (std::vector<std::string>{"sid", "fresh", "sid"}));
}

// While another process holds the lock and the database, listing still reports the cookie once,
// through a private copy. Removal leaves that profile's cookies and reports them, but deletes
// Chromium's cookie and Firefox's cache entry, and removes the copy afterwards.
TEST_F(BrowserStoresTest, ARunningFirefoxIsListedFromACopyAndItsCookiesAreLeftAlone) {
    // Another process holds .parentlock and the database, as Firefox does while it runs.
    const auto copiesBefore = PrivateCopies();
    test::LockHolder firefoxRuns(firefox + "/.parentlock", firefoxDb());
    EXPECT_TRUE(FirefoxProfileInUse(firefox));
    // The streamed text is printed only if the direct read does not throw, that is, if the holder
    // failed to lock the database.
    EXPECT_ANY_THROW(test::CookieRowsOf(firefoxDb(), kFirefoxRows)) << "the database is not locked";
    BrowserStores stores(fake.home());
    const auto names = Names(ListAll(stores));
    EXPECT_EQ(std::count(names.begin(), names.end(), "Cookie:track@ads.tracker.test/px"), 1);
    EXPECT_TRUE(stores.notices().empty());

    const UrlCacheDeletion result =
        stores.remove({"Cookie:track@ads.tracker.test/px", "Cookie:pref@www.popsweep.test/",
                       "https://www.popsweep.test/app.js"});
    EXPECT_EQ(result.runningBrowsers, (std::vector<std::string>{"Firefox (profile default-esr)"}));
    EXPECT_EQ(result.notDeleted, (std::vector<std::string>{"Cookie:track@ads.tracker.test/px"}));
    // The Chromium cookie and the cache entry went while Firefox ran.
    EXPECT_EQ(test::CookieRowsOf(chromiumDb(), kChromiumRows).size(), 1u);
    const auto after = Names(ListAll(stores));
    EXPECT_EQ(std::count(after.begin(), after.end(), "https://www.popsweep.test/app.js"), 0);
    EXPECT_EQ(std::count(after.begin(), after.end(), "Cookie:track@ads.tracker.test/px"), 1);
    // The temporary folder's copies are compared by name before and after, so any copy left over
    // shows up.
    EXPECT_EQ(PrivateCopies(), copiesBefore) << "a copy of the database was left behind";
}

// SingletonLock is a symbolic link to "host-pid". Chromium counts as running only when the host is
// this machine's and the pid is a live process. Another host, a dead pid or a non-number all count
// as not running.
TEST_F(BrowserStoresTest, ChromiumCountsAsRunningOnlyForALiveProcessOfThisHost) {
    // The zeroed buffer and the size less one keep the name NUL-terminated even if gethostname
    // truncates it.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const std::string lock = fake.chromiumUserData() + "/SingletonLock";
    const pid_t dead = test::DeadProcessId();
    const struct {
        std::string target;
        bool running;
    } cases[] = {
        {std::string(host) + "-" + std::to_string(::getpid()), true},
        {std::string(host) + "-" + std::to_string(dead), false},
        {"another-host-" + std::to_string(::getpid()), false},
        {std::string(host) + "-notapid", false},
    };
    for (const auto& c : cases) {
        // Removed first because create_symlink fails on an existing path. Removing a missing path
        // just returns false.
        fs::remove(lock);
        fs::create_symlink(c.target, lock);
        EXPECT_EQ(ChromiumUserDataInUse(fake.chromiumUserData()), c.running) << c.target;
    }
    fs::remove(lock);
    EXPECT_FALSE(ChromiumUserDataInUse(fake.chromiumUserData())) << "no lock at all";

    // With a live lock, removal refuses Chromium's cookie and both rows stay.
    fs::create_symlink(std::string(host) + "-" + std::to_string(::getpid()), lock);
    BrowserStores stores(fake.home());
    ListAll(stores);
    const UrlCacheDeletion refused = stores.remove({"Cookie:pref@www.popsweep.test/"});
    EXPECT_EQ(refused.runningBrowsers, (std::vector<std::string>{"Chromium (profile Default)"}));
    EXPECT_EQ(refused.notDeleted, (std::vector<std::string>{"Cookie:pref@www.popsweep.test/"}));
    EXPECT_EQ(test::CookieRowsOf(chromiumDb(), kChromiumRows).size(), 2u);

    // The browser has ended and left its link behind.
    fs::remove(lock);
    // The same stores object is reused, so the lock is checked again at removal time, not only at
    // listing.
    fs::create_symlink(std::string(host) + "-" + std::to_string(dead), lock);
    const UrlCacheDeletion done = stores.remove({"Cookie:pref@www.popsweep.test/"});
    EXPECT_TRUE(done.notDeleted.empty());
    EXPECT_EQ(test::CookieRowsOf(chromiumDb(), kChromiumRows).size(), 1u);
}

// A renamed column and a file that is not a database each leave their store unlisted with one
// notice, Firefox's first. Neither file is changed.
TEST_F(BrowserStoresTest, AStoreOfUnknownLayoutIsLeftAloneWithANotice) {
    test::ExecuteSql(chromiumDb(), "ALTER TABLE cookies RENAME COLUMN host_key TO site");
    test::WriteFile(firefox + "/cookies.sqlite-wal", "");
    fs::remove(firefoxDb());
    test::WriteFile(firefoxDb(), "this is not a database");
    BrowserStores stores(fake.home());
    const auto names = Names(ListAll(stores));
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.rfind("Cookie:", 0) == 0; }),
              0);
    ASSERT_EQ(stores.notices().size(), 2u);
    EXPECT_NE(stores.notices()[0].find("Firefox (profile default-esr): the cookies of"),
              std::string::npos)
        << stores.notices()[0];
    EXPECT_NE(stores.notices()[1].find("Chromium (profile Default): " + chromiumDb() +
                                       " is laid out in a way this program does not know"),
              std::string::npos)
        << stores.notices()[1];
    // The non-database file keeps its text and the altered table keeps both rows.
    EXPECT_EQ(test::ReadFile(firefoxDb()), "this is not a database");
    EXPECT_EQ(test::CookieRowsOf(chromiumDb(), "SELECT count(*) FROM cookies"),
              (std::vector<std::string>{"2"}));
}

// A link in the cache folder, named like an entry file, points at a valid entry elsewhere. It is
// neither listed nor followed. A profile without a database gets none created.
TEST_F(BrowserStoresTest, NothingOutsideTheCacheFolderIsListedOrDeleted) {
    const std::string cache = fake.chromiumCacheFolder("Default");
    // A link in the cache folder to a file elsewhere that looks like an entry.
    dir.write("precious", test::ChromiumEntryBytes("https://www.popsweep.test/precious", "keep"));
    // The link's name follows the entry file naming, so only its being a link keeps it out.
    fs::create_symlink(dir.file("precious"), cache + "/00000000000000aa_0");
    // A missing database is not made.
    const std::string empty = fake.addFirefoxProfile("empty", "empty.profile", false);
    BrowserStores stores(fake.home());
    const auto names = Names(ListAll(stores));
    EXPECT_EQ(std::count(names.begin(), names.end(), "https://www.popsweep.test/precious"), 0);
    EXPECT_FALSE(fs::exists(empty + "/cookies.sqlite"));

    // Between the listing and the deletion an entry file became a link.
    fs::remove(cache + "/" + pixelA);
    fs::create_symlink(dir.file("precious"), cache + "/" + pixelA);
    // pixelA became a link after the listing. The link and its target both stay and the name is
    // reported undeleted, while the plain pixelB file of the same name is deleted.
    const UrlCacheDeletion result = stores.remove({"https://ads.tracker.test/pixel.gif"});
    EXPECT_EQ(result.notDeleted, (std::vector<std::string>{"https://ads.tracker.test/pixel.gif"}));
    EXPECT_TRUE(fs::exists(dir.file("precious")));
    EXPECT_TRUE(fs::is_symlink(cache + "/" + pixelA));
    EXPECT_FALSE(fs::exists(cache + "/" + pixelB)) << "the plain file of that name went";
}

}  // namespace
}  // namespace popsweep
