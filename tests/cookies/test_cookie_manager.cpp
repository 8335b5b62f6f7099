// The cookie manager's logic over a fake URL cache: sorting, listing by
// time slices, ticking, deleting, and the word list with its file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/localized_text.h"
#include "base/settings.h"
#include "cookies/cache_lists.h"
#include "cookies/cookie_manager.h"
#include "platform/sim/sim_ports.h"
#include "support/failing_file_ops.h"
#include "support/fake_ports.h"
#include "support/fake_url_cache.h"
#include "support/temp_dir.h"

namespace popsweep {
namespace {

using List = CookieManager::List;

TEST(CacheLists, SortsEachEntryByTheCaseSensitiveTexts) {
    const std::uint32_t normal = kNormalCacheEntry, cookie = kCookieCacheEntry | kNormalCacheEntry;
    const struct {
        const char* name;
        std::uint32_t type;
        const char* filter;
        CacheListKind kind;
    } cases[] = {
        {"Cookie:sid@.popsweep.test/", cookie, "", CacheListKind::Cookies},
        {"Cookie:sid@http://x.test/", cookie, "gif",
         CacheListKind::Cookies},  // both texts: cookies only
        {"http://a.test/x.js", normal, "", CacheListKind::Cache},
        {"https://a.test/x.js", normal, "", CacheListKind::Cache},  // https is listed too
        {"HTTP://A.TEST/X.JS", normal, "", CacheListKind::NotListed},
        {"cookie:sid@a.test/", normal, "", CacheListKind::NotListed},
        {"ftp://a.test/file.txt", normal, "", CacheListKind::NotListed},
        {"Cookie:sid@a.test/", kCookieCacheEntry, "",
         CacheListKind::NotListed},  // not a normal entry
        {"https://a.test/pic.JPG", normal, "jpg", CacheListKind::Cache},
        {"https://a.test/pic.jpg", normal, "JPG", CacheListKind::Cache},
        {"https://a.test/backjpg", normal, "jpg", CacheListKind::Cache},  // no dot needed
        {"https://a.test/pic.jpeg", normal, "jpg", CacheListKind::NotListed},
        {"https://a.test/s", normal, "s", CacheListKind::Cache},
        {"https://a.test/s.css", normal, "js", CacheListKind::NotListed},
        {"http", normal, "http", CacheListKind::NotListed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SortCacheEntry(c.name, c.type, c.filter), c.kind) << c.name << " / " << c.filter;
    }
}

// Records each view callback as text, in call order. Only the last status text is kept.
class RecordingCookieView : public CookieManagerView {
public:
    void listingStarted() override { events.push_back("started"); }
    void listingProgress(std::size_t entries) override {
        events.push_back("progress " + std::to_string(entries));
    }
    void listingFinished() override { events.push_back("finished"); }
    void ticksChanged() override { events.push_back("ticks"); }
    void wordsChanged() override { events.push_back("words"); }
    void statusChanged(const std::string& s) override { status = s; }
    std::vector<std::string> events;
    std::string status;
};

class CookieManagerTest : public ::testing::Test {
protected:
    // Seeds three cookies, one with a browser and profile, plus six other entries. These include a
    // pixel added twice and an ftp entry that neither list shows.
    CookieManagerTest() {
        cache.addCookie("Cookie:sid@.popsweep.test/");
        cache.add("https://www.popsweep.test/app.js");
        cache.addCookie("Cookie:track@ads.tracker.test/px", "Chromium", "Default");
        cache.add("http://www.popsweep.test/old.css");
        cache.add("https://www.popsweep.test/Cookies.gif");
        cache.add("https://ads.tracker.test/pixel.gif");
        cache.add("https://ads.tracker.test/pixel.gif");
        cache.add("ftp://files.test/readme.txt");
        cache.addCookie("Cookie:pref@www.popsweep.test/");
        std::filesystem::create_directories(dir.file("language"));
    }
    // The manager is built on first use, so a test can change the cache before construction or
    // reset manager_ to open it again. It is attached to the view at once so that no callback is
    // missed.
    CookieManager& manager() {
        if (!manager_) {
            manager_ = std::make_unique<CookieManager>(
                CookieManagerContext{dir.path(), "PopSweep Zavere v.1.0.16 BETA", cache, texts,
                                     messages, pump, clock, fileOps});
            manager_->attach(view);
        }
        return *manager_;
    }
    std::vector<std::string> names(List list) {
        std::vector<std::string> out;
        for (const auto& item : manager().items(list)) out.push_back(item.name);
        return out;
    }
    // Every item with the name is ticked, so both copies of a duplicate are.
    void tick(List list, const std::string& name) {
        const auto& items = manager().items(list);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].name == name) manager().setTicked(list, i, true);
        }
    }
    std::vector<bool> ticks(List list) {
        std::vector<bool> out;
        for (const auto& item : manager().items(list)) out.push_back(item.ticked);
        return out;
    }

    test::TempDir dir;
    test::FakeUrlCache cache;
    Settings settings;
    TextLookup texts{dir.path(), settings};
    test::FakeMessageBoxes messages;
    sim::SimEventPump pump;
    sim::SimClock clock;
    // Default file operations; the failure tests pass RenameFails instead.
    FileOps fileOps;
    RecordingCookieView view;
    std::unique_ptr<CookieManager> manager_;
};

TEST_F(CookieManagerTest, LoadListsBothKindsInStoreOrder) {
    // A notice line from the store becomes the status text after the load.
    cache.noticeLines = {"Chromium (profile Default): unknown layout"};
    manager().Load();
    EXPECT_EQ(names(List::Cookies), (std::vector<std::string>{"Cookie:sid@.popsweep.test/",
                                                              "Cookie:track@ads.tracker.test/px",
                                                              "Cookie:pref@www.popsweep.test/"}));
    // The ftp entry is missing, and the duplicated pixel is listed twice in store order.
    EXPECT_EQ(names(List::Cache),
              (std::vector<std::string>{
                  "https://www.popsweep.test/app.js", "http://www.popsweep.test/old.css",
                  "https://www.popsweep.test/Cookies.gif", "https://ads.tracker.test/pixel.gif",
                  "https://ads.tracker.test/pixel.gif"}));
    EXPECT_EQ(manager().items(List::Cookies)[1].browser, "Chromium");
    // totalText counts the cookies only.
    EXPECT_EQ(manager().totalText(), "3");
    EXPECT_EQ(view.status, "Chromium (profile Default): unknown layout");
    EXPECT_EQ(view.events.front(), "started");
    // The load ends with the word list, after the listing.
    EXPECT_EQ(view.events.back(), "words");
}

TEST_F(CookieManagerTest, CookieDeleteRemovesTheTickedAndListsAgain) {
    manager().Load();
    tick(List::Cookies, "Cookie:track@ads.tracker.test/px");
    tick(List::Cache, "https://www.popsweep.test/app.js");  // another page's tick plays no part
    // Only ticks on the Cookies list count here. The store gets one removal call holding the one
    // ticked name.
    const DeletionOutcome outcome = manager().DeleteTickedCookies("");
    EXPECT_EQ(cache.removals,
              (std::vector<std::vector<std::string>>{{"Cookie:track@ads.tracker.test/px"}}));
    EXPECT_EQ(outcome.asked, 1u);
    EXPECT_EQ(outcome.notDeleted, 0u);
    EXPECT_EQ(names(List::Cookies), (std::vector<std::string>{"Cookie:sid@.popsweep.test/",
                                                              "Cookie:pref@www.popsweep.test/"}));
    EXPECT_EQ(manager().totalText(), "2");
    // After deleting, both lists are built again from the store, so ticks on the other page are
    // gone too.
    EXPECT_EQ(ticks(List::Cache), std::vector<bool>(5, false)) << "the lists are made anew";
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(view.status, "");
}

TEST_F(CookieManagerTest, AFailedOrRefusedDeletionStaysListedAndIsReported) {
    // sid's removal is refused. The track cookie belongs to Chromium, which is reported as
    // running, so it is not deleted either: 2 of 3 fail.
    cache.refuse = {"Cookie:sid@.popsweep.test/"};
    cache.runningBrowsers = {"Chromium"};
    manager().Load();
    manager().TickAll(List::Cookies);
    const DeletionOutcome outcome = manager().DeleteTickedCookies("");
    EXPECT_EQ(outcome.asked, 3u);
    EXPECT_EQ(outcome.notDeleted, 2u);
    EXPECT_EQ(names(List::Cookies), (std::vector<std::string>{"Cookie:sid@.popsweep.test/",
                                                              "Cookie:track@ads.tracker.test/px"}));
    EXPECT_EQ(manager().totalText(), "2");
    EXPECT_EQ(view.status, "2 entries could not be deleted.");
    ASSERT_EQ(messages.shown.size(), 1u);
    // The message box title is the program title handed to the manager in its context.
    EXPECT_EQ(messages.shown[0].title, "PopSweep Zavere v.1.0.16 BETA");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    // The running browser is named on its own line, indented by four blanks.
    EXPECT_NE(messages.shown[0].text.find("\r\n    Chromium\r\n"), std::string::npos)
        << messages.shown[0].text;
    EXPECT_NE(messages.shown[0].text.find("Close it first"), std::string::npos);
}

TEST_F(CookieManagerTest, CacheDeleteSkipsCookieNamesAndTotalCountsCookies) {
    manager().Load();
    manager().TickAll(List::Cache);
    const DeletionOutcome outcome = manager().DeleteTickedCache("");
    // Cookies.gif holds "Cookie": ticked, not deleted; the pixel, listed twice, is asked for once.
    EXPECT_EQ(cache.removals,
              (std::vector<std::vector<std::string>>{{"https://www.popsweep.test/app.js",
                                                      "http://www.popsweep.test/old.css",
                                                      "https://ads.tracker.test/pixel.gif"}}));
    EXPECT_EQ(outcome.notDeleted, 0u);
    EXPECT_EQ(names(List::Cache),
              (std::vector<std::string>{"https://www.popsweep.test/Cookies.gif"}));
    // The Cache delete leaves the cookie count unchanged at 3.
    EXPECT_EQ(manager().totalText(), "3");
    // Nothing ticked: the store is not asked, the lists are still made again.
    const int before = cache.listings;
    manager().DeleteTickedCache("");
    EXPECT_EQ(cache.removals.size(), 1u);
    // removals still holds the earlier single call, while listings grew by one.
    EXPECT_EQ(cache.listings, before + 1);
}

TEST_F(CookieManagerTest, TheFilterNarrowsOnlyTheCacheList) {
    manager().Load();
    // Returns true when the listing ran to its end. The filter matches "gif" in any case.
    ASSERT_TRUE(manager().GetCacheURLList("GIF"));
    EXPECT_EQ(names(List::Cache), (std::vector<std::string>{"https://www.popsweep.test/Cookies.gif",
                                                            "https://ads.tracker.test/pixel.gif",
                                                            "https://ads.tracker.test/pixel.gif"}));
    // The filter narrows the cache list only; all three cookies stay.
    EXPECT_EQ(names(List::Cookies).size(), 3u);
    // The delete after a filter lists with what the filter box holds then: all.
    manager().DeleteTickedCache("");
    EXPECT_EQ(names(List::Cache).size(), 5u);
}

TEST_F(CookieManagerTest, TickAllAndReset) {
    manager().Load();
    manager().TickAll(List::Cookies);
    EXPECT_EQ(ticks(List::Cookies), std::vector<bool>(3, true));
    EXPECT_EQ(ticks(List::Cache), std::vector<bool>(5, false));
    manager().ResetTicks(List::Cookies);
    EXPECT_EQ(ticks(List::Cookies), std::vector<bool>(3, false));
    // With the store empty, relisting leaves both lists empty, and the tick calls after it must
    // cope with that.
    cache.entries.clear();
    manager().GetCacheURLList("");
    manager().ResetTicks(List::Cache);  // an empty list: nothing happens
    manager().TickAll(List::Cache);
    EXPECT_TRUE(manager().items(List::Cache).empty());
}

// A large store is listed in slices: the event loop gets a turn whenever the
// slice's time is up, and nothing that comes in a turn can change the lists
// under the listing.
TEST_F(CookieManagerTest, TheListingYieldsByTimeAndKeepsCommandsOut) {
    // Together with the nine seeded entries the store now holds 1009. 1003 of them are cookies.
    for (int i = 0; i < 1000; ++i) cache.addCookie("Cookie:n" + std::to_string(i) + "@bulk.test/");
    clock.advancePerRead = 1;  // every entry costs a millisecond
    manager().Load();
    const int yields = pump.yields;
    // At about one millisecond per entry, a slice covers kYieldEveryMs or kYieldEveryMs+1 entries.
    // The yield count is therefore near 1000 divided by that, with two to spare either way.
    EXPECT_GE(yields, 1000 / (CookieManager::kYieldEveryMs + 1) - 2);
    EXPECT_LE(yields, 1000 / CookieManager::kYieldEveryMs + 2);

    int turns = 0;
    // Only on the third turn does the handler act, so the listing is certainly under way.
    pump.onYield = [&] {
        if (++turns != 3) return;
        EXPECT_TRUE(manager().listing());
        // A second listing inside the first is refused with false. The tick and the delete that
        // follow must change nothing: the delete asks for no removal.
        EXPECT_FALSE(manager().GetCacheURLList("gif")) << "a second listing inside the first";
        manager().TickAll(List::Cookies);
        EXPECT_EQ(manager().DeleteTickedCookies("").asked, 0u);
        manager().cancelListing();
    };
    EXPECT_FALSE(manager().GetCacheURLList(""));
    EXPECT_TRUE(cache.removals.empty());
    EXPECT_FALSE(manager().listing());
    EXPECT_LT(manager().items(List::Cookies).size(), 1003u) << "the cancel ended the listing";
    // TickAll issued during the listing leaves no ticks behind.
    EXPECT_EQ(ticks(List::Cookies),
              std::vector<bool>(manager().items(List::Cookies).size(), false));
    pump.onYield = nullptr;
    // With the handler removed, the same call lists everything again.
    EXPECT_TRUE(manager().GetCacheURLList(""));
    EXPECT_EQ(manager().items(List::Cookies).size(), 1003u);
}

TEST_F(CookieManagerTest, TextsOfTheLanguagePack) {
    // Writes the English pack anew and maps each object name to its caption and tool tip, as
    // ApplyCookiesTexts gives them.
    const auto captionsWith = [&](const std::string& pack) {
        test::WriteFile(dir.file("language/English.ini"), pack);
        std::map<std::string, std::pair<std::string, std::string>> out;
        for (const auto& t : manager().ApplyCookiesTexts())
            out[t.objectName] = {t.caption, t.toolTip};
        return out;
    };
    // A key 100 outside [MAIN] is not taken as MAIN's 100, so the built-in texts are used.
    auto t = captionsWith("[VERSION]\r\n100=105\r\n");
    EXPECT_EQ(t["cmdA"], (std::pair<std::string, std::string>{"&A", "Add"}));
    EXPECT_EQ(t["cmdD"], (std::pair<std::string, std::string>{"&D", "Delete"}));
    EXPECT_EQ(t["cmdM"], (std::pair<std::string, std::string>{"&M", "Modify"}));
    EXPECT_EQ(t["cmdDelete"].first, "Delete");
    EXPECT_EQ(t["cmdCache"].first, "Delete");
    EXPECT_EQ(t["cmdClose"].first, "Save Settings && &Close");
    // From a MAIN text, cmdA/cmdD/cmdM get a caption of its first two characters with a-z raised,
    // and a tool tip of the full text. cmdCache takes 101 whole, and cmdClose comes from Options
    // 201.
    t = captionsWith(
        "[MAIN]\r\n100=&Add\r\n101=Löschen\r\n102=&Ändern\r\n[Options]\r\n201=&Schließen\r\n");
    EXPECT_EQ(t["cmdA"], (std::pair<std::string, std::string>{"&A", "&Add"}));
    EXPECT_EQ(t["cmdD"].first, "Lö") << "upper case is A-Z only, as everywhere in the program";
    EXPECT_EQ(t["cmdM"].first, "&Ä") << "two characters, not two bytes";
    EXPECT_EQ(t["cmdCache"].first, "Löschen");
    EXPECT_EQ(t["cmdClose"].first, "&Schließen");
}

TEST_F(CookieManagerTest, WordsAreKeptExactlyAsTypedAndTickCookiesBySubstring) {
    manager().Load();
    EXPECT_EQ(dir.read("words.lst"), "") << "a missing list is made empty";
    // Words are stored as typed, with no trimming and duplicates kept. After each save the file
    // holds one word per CRLF line, and no words.tmp is left behind.
    manager().AddWord("track");
    manager().AddWord("  sid");
    manager().AddWord("track");
    manager().AddWord("PREF");
    EXPECT_EQ(dir.read("words.lst"), "track\r\n  sid\r\ntrack\r\nPREF\r\n");
    EXPECT_FALSE(dir.exists("words.tmp"));
    EXPECT_EQ(manager().words(), (std::vector<std::string>{"track", "  sid", "track", "PREF"}));

    tick(List::Cookies, "Cookie:sid@.popsweep.test/");  // by hand: stays ticked
    // Matching is a case-sensitive substring of the cookie name. Cookies ticked by hand stay
    // ticked.
    manager().TickCookiesByWord();
    // "track" is found in the middle; "  sid" and "PREF" are not there as typed.
    EXPECT_EQ(ticks(List::Cookies), (std::vector<bool>{true, true, false}));

    // An empty word is saved as an empty line. It then matches every cookie.
    manager().AddWord("");
    EXPECT_EQ(dir.read("words.lst"), "track\r\n  sid\r\ntrack\r\nPREF\r\n\r\n");
    manager().TickCookiesByWord();
    EXPECT_EQ(ticks(List::Cookies), (std::vector<bool>{true, true, true}))
        << "an empty word ticks all";

    // The file is read back as the next opening reads it.
    manager_.reset();
    manager().Load();
    EXPECT_EQ(manager().words(), (std::vector<std::string>{"track", "  sid", "track", "PREF", ""}));
}

TEST_F(CookieManagerTest, ModifyAndDeleteFollowTheSelectionAndTheirAvailability) {
    dir.write("words.lst", "ads\r\ntrack\r\nsid\r\n");
    manager().Load();
    // Editing is off until a word is clicked.
    EXPECT_FALSE(manager().wordEditEnabled());
    manager().ModifyWord(-1, "x");  // no selection: nothing
    manager().DeleteWord(-1);
    EXPECT_EQ(manager().words().size(), 3u);
    // Clicking returns the word text and turns editing on.
    EXPECT_EQ(manager().ClickWord(1), "track");
    EXPECT_TRUE(manager().wordEditEnabled());
    manager().ModifyWord(1, "tracker");
    EXPECT_EQ(dir.read("words.lst"), "ads\r\ntracker\r\nsid\r\n");
    manager().DeleteWord(0);
    EXPECT_TRUE(manager().wordEditEnabled()) << "two words left";
    manager().DeleteWord(0);
    // Deleting down to exactly one word turns editing off. Clicking turns it back on.
    EXPECT_FALSE(manager().wordEditEnabled()) << "exactly one word left";
    EXPECT_EQ(manager().words(), (std::vector<std::string>{"sid"}));
    EXPECT_EQ(manager().ClickWord(0), "sid");
    EXPECT_TRUE(manager().wordEditEnabled());
    manager().DeleteWord(0);
    EXPECT_TRUE(manager().wordEditEnabled()) << "none left: only one left disables";
    // Deleting the last word leaves an empty file rather than removing it.
    EXPECT_EQ(dir.read("words.lst"), "");
}

TEST_F(CookieManagerTest, AFailedSaveIsReportedAndTheFileStaysWhole) {
    dir.write("words.lst", "ads\r\n");
    test::RenameFails renameFails;
    manager_ = std::make_unique<CookieManager>(
        CookieManagerContext{dir.path(), "T", cache, texts, messages, pump, clock, renameFails});
    manager_->attach(view);
    manager().Load();
    // The failed save keeps words.lst unchanged. The list is taken from the file again, so "track"
    // is gone, and one message box reports the failure.
    manager().AddWord("track");
    EXPECT_EQ(dir.read("words.lst"), "ads\r\n");
    EXPECT_EQ(manager().words(), (std::vector<std::string>{"ads"})) << "the list shows the file";
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].text.find("The word list could not be saved"), std::string::npos);

    // A list that exists but cannot be read is never written over.
    std::filesystem::remove(dir.file("words.lst"));
    // A directory in place of the list cannot be read. The load shows no words and puts the
    // problem into the status text.
    std::filesystem::create_directories(dir.file("words.lst"));
    manager_.reset();
    manager().Load();
    EXPECT_TRUE(manager().words().empty());
    EXPECT_NE(view.status.find("words.lst could not be read"), std::string::npos) << view.status;
    // Adding a word must not replace the unreadable list. It shows a second message box instead.
    manager().AddWord("track");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("words.lst")));
    EXPECT_EQ(messages.shown.size(), 2u);
}

}  // namespace
}  // namespace popsweep
