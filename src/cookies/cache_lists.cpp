/*
 * Sorts each URL cache entry into the cookie manager's cookie list, its cache list or neither, and
 * applies the cache list's extension filter.
 */
#include "cookies/cache_lists.h"

#include "base/ascii.h"
#include "ports/url_cache.h"

namespace popsweep {

bool PassesExtensionFilter(std::string_view name, std::string_view filter) {
    if (filter.empty()) return true;
    if (name.size() < filter.size()) return false;
    const std::string_view tail = name.substr(name.size() - filter.size());
    for (std::size_t i = 0; i < filter.size(); ++i) {
        if (AsciiUpper(tail[i]) != AsciiUpper(filter[i])) return false;
    }
    return true;
}

CacheListKind SortCacheEntry(std::string_view name, std::uint32_t entryType,
                             std::string_view filter) {
    if ((entryType & kNormalCacheEntry) == 0) return CacheListKind::NotListed;
    if (name.find("Cookie:") != std::string_view::npos) return CacheListKind::Cookies;
    // Nearly every file is fetched over https today: those are listed too.
    const bool web = name.find("http://") != std::string_view::npos ||
                     name.find("https://") != std::string_view::npos;
    if (web && PassesExtensionFilter(name, filter)) return CacheListKind::Cache;
    return CacheListKind::NotListed;
}

}  // namespace popsweep
