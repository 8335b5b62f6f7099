// The browsers' stores of cookies and cached web files, seen as one cache of
// named entries: each entry has a name (its source URL, or "Cookie:" + the
// cookie's name + "@" + its host and path) and entry type flags, and an entry
// is deleted by its name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace popsweep {

// Entry type flags. Only entries with the normal flag are listed by the
// cookie manager; a cookie carries both flags.
inline constexpr std::uint32_t kNormalCacheEntry = 0x00000001;
inline constexpr std::uint32_t kCookieCacheEntry = 0x00100000;

struct UrlCacheEntry {
    std::string sourceUrlName;
    std::uint32_t entryType = 0;
    std::string browser;  // "Firefox", "Chromium", ...
    std::string profile;  // the profile's name in that browser
};

struct UrlCacheDeletion {
    // Names of which at least one entry is still there.
    std::vector<std::string> notDeleted;
    // Browsers whose cookies were left alone because they run, as
    // "Firefox (profile default-esr)", each once.
    std::vector<std::string> runningBrowsers;
};

class UrlCache {
public:
    virtual ~UrlCache() = default;
    // Passes every entry of every store to `visit`, in the order the stores
    // yield them; stops when `visit` returns false, and then returns false.
    // The names found are kept for remove() until the next listing.
    virtual bool list(const std::function<bool(const UrlCacheEntry&)>& visit) = 0;
    // One line for each store the last listing left alone or could not read.
    virtual std::vector<std::string> notices() const = 0;
    // Deletes every entry that stood under each of `names` in the last listing.
    // A name may stand for several entries (one URL cached once per site that
    // embedded it; one cookie name in several profiles): all of them go.
    virtual UrlCacheDeletion remove(const std::vector<std::string>& names) = 0;
};

}  // namespace popsweep
