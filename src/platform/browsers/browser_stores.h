// The UrlCache of this account's browsers: the cookies of every Firefox and
// Chromium-family profile found, and their cached web files.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/browsers/browser_profiles.h"
#include "platform/browsers/cookie_databases.h"
#include "ports/url_cache.h"

namespace popsweep {

class BrowserStores : public UrlCache {
public:
    explicit BrowserStores(BrowserHome home);

    bool list(const std::function<bool(const UrlCacheEntry&)>& visit) override;
    std::vector<std::string> notices() const override { return notices_; }
    UrlCacheDeletion remove(const std::vector<std::string>& names) override;

private:
    // Where one entry of the last listing stands.
    struct Locator {
        std::uint32_t store = 0;  // index into cookieStores_ or cacheFolders_
        bool cookie = false;
        CookieRow row;         // cookie
        std::string fileName;  // cache entry, inside its folder
    };

    bool listCookies(std::uint32_t index, const std::function<bool(const UrlCacheEntry&)>& visit);
    bool listCache(std::uint32_t index, const std::function<bool(const UrlCacheEntry&)>& visit);
    bool cookieStoreInUse(const CookieStoreLocation& store) const;
    static std::string Label(const std::string& browser, const std::string& profile);

    BrowserHome home_;
    std::vector<CookieStoreLocation> cookieStores_;
    std::vector<CacheFolderLocation> cacheFolders_;
    std::unordered_map<std::string, std::vector<Locator>> lastListing_;
    std::vector<std::string> notices_;
};

}  // namespace popsweep
