// Which list of the cookie manager an entry of the URL cache goes to, and
// the extension filter of the cache list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace popsweep {

enum class CacheListKind { Cookies, Cache, NotListed };

// Only normal entries are listed. A name holding "Cookie:" is a cookie; a
// name holding "http://" or "https://" is a cached file when it passes the
// filter; both tests are case-sensitive. Anything else is not listed.
CacheListKind SortCacheEntry(std::string_view name, std::uint32_t entryType,
                             std::string_view filter);

// An empty filter passes everything; otherwise the name's last characters,
// as many as the filter has, equal the filter without regard to letter case.
bool PassesExtensionFilter(std::string_view name, std::string_view filter);

}  // namespace popsweep
