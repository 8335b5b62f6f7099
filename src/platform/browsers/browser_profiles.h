// Where the browsers of this account keep their cookies and cached files:
// the Firefox family's profiles from profiles.ini, the Chromium family's from
// "Local State", in the usual, snap and flatpak places.
#pragma once

#include <string>
#include <vector>

namespace popsweep {

// The folders the browsers' places are worked out from.
struct BrowserHome {
    std::string home;
    std::string configHome;  // $XDG_CONFIG_HOME, else home/.config
    std::string cacheHome;   // $XDG_CACHE_HOME, else home/.cache

    static BrowserHome FromEnvironment();
    static BrowserHome Under(const std::string& home);  // the defaults inside `home`
};

enum class BrowserFamily { Firefox, Chromium };

struct CookieStoreLocation {
    BrowserFamily family;
    std::string browser;
    std::string profile;
    std::string database;    // the cookie database file
    std::string lockFolder;  // Firefox: the profile folder; Chromium: the user data folder
};

struct CacheFolderLocation {
    BrowserFamily family;
    std::string browser;
    std::string profile;
    std::string folder;  // the folder that holds the entry files
};

struct BrowserLocations {
    std::vector<CookieStoreLocation> cookieStores;
    std::vector<CacheFolderLocation> cacheFolders;
};

// Every profile found, the profile in use of each Firefox installation first.
// Only places that exist are returned; nothing is made.
BrowserLocations FindBrowserLocations(const BrowserHome& home);

// The profile folders named in "Local State": the keys of profile.info_cache.
std::vector<std::string> ChromiumProfilesOfLocalState(const std::string& json);

}  // namespace popsweep
