// An in-memory URL cache: entries a test puts in, removed by name, with
// names that refuse to go and browsers that count as running.
#pragma once

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ports/url_cache.h"

namespace popsweep::test {

// Stands in for the URL cache port with a plain vector of entries. Removals change that vector, so
// later listings see their result.
class FakeUrlCache : public UrlCache {
public:
    // Entries get the normal type, the Firefox browser and the default profile unless given. A
    // repeated name is kept as a separate entry.
    void add(const std::string& name, std::uint32_t type = kNormalCacheEntry,
             const std::string& browser = "Firefox", const std::string& profile = "default") {
        entries.push_back({name, type, browser, profile});
    }
    // A cookie entry carries both the cookie bit and the normal type bit.
    void addCookie(const std::string& name, const std::string& browser = "Firefox",
                   const std::string& profile = "default") {
        add(name, kCookieCacheEntry | kNormalCacheEntry, browser, profile);
    }

    bool list(const std::function<bool(const UrlCacheEntry&)>& visit) override {
        ++listings;
        // Visits a copy, so a visitor that calls remove does not disturb the walk. It returns
        // false as soon as the visitor does.
        for (const auto& e : std::vector<UrlCacheEntry>(entries)) {
            if (!visit(e)) return false;
        }
        return true;
    }
    std::vector<std::string> notices() const override { return noticeLines; }
    UrlCacheDeletion remove(const std::vector<std::string>& names) override {
        removals.push_back(names);
        UrlCacheDeletion result;
        std::set<std::string> running;
        // A name stays when it is in refuse, or when any cookie entry of that name belongs to a
        // running browser; each such browser is reported once per call, across all names. A
        // deleted name takes every entry of that name, cookie or not, and a name with no entries
        // counts as deleted.
        for (const auto& name : names) {
            bool kept = refuse.count(name) > 0;
            for (const auto& e : entries) {
                if (e.sourceUrlName == name && (e.entryType & kCookieCacheEntry) &&
                    runningBrowsers.count(e.browser)) {
                    kept = true;
                    if (running.insert(e.browser).second)
                        result.runningBrowsers.push_back(e.browser);
                }
            }
            if (kept) {
                result.notDeleted.push_back(name);
                continue;
            }
            entries.erase(
                std::remove_if(entries.begin(), entries.end(),
                               [&](const UrlCacheEntry& e) { return e.sourceUrlName == name; }),
                entries.end());
        }
        return result;
    }

    std::vector<UrlCacheEntry> entries;
    std::vector<std::string> noticeLines;
    std::set<std::string> refuse;           // names whose deletion fails
    std::set<std::string> runningBrowsers;  // browsers whose cookies stay
    std::vector<std::vector<std::string>> removals;
    int listings = 0;
};

}  // namespace popsweep::test
