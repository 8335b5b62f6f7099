// Browser stores made by the tests: a HOME with Firefox and Chromium profiles
// whose cookie databases follow the browsers' observed layouts, and cache
// entry files in the browsers' formats.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/browsers/browser_profiles.h"

namespace popsweep::test {

struct FixtureCookie {
    std::string name;
    std::string host;
    std::string path = "/";
};

enum class FirefoxTrailer { Versioned, OldSingleWord, Encrypted };

// A Firefox cache2 entry: body, metadata (hash, chunk hashes, header, key,
// elements) and the trailer.
std::string FirefoxEntryBytes(const std::string& key, const std::string& body,
                              FirefoxTrailer trailer = FirefoxTrailer::Versioned);
// A Chromium simple-cache "_0" file.
std::string ChromiumEntryBytes(const std::string& key, const std::string& body);

class FakeBrowserHome {
public:
    explicit FakeBrowserHome(std::string root);
    BrowserHome home() const { return BrowserHome::Under(root_); }
    const std::string& root() const { return root_; }

    // A profile of ~/.config/mozilla/firefox, listed in profiles.ini (the
    // `inUse` one named by the [Install…] section). Returns its folder.
    std::string addFirefoxProfile(const std::string& name, const std::string& folder, bool inUse);
    // cookies.sqlite with WAL and user_version 17; the rows stay in the -wal.
    void writeFirefoxCookies(const std::string& profileFolder,
                             const std::vector<FixtureCookie>& cookies);
    // The profile's cache entries folder, made.
    std::string firefoxCacheFolder(const std::string& folder);
    // Writes one entry and returns its file name.
    std::string addFirefoxEntry(const std::string& folder, const std::string& url,
                                FirefoxTrailer trailer = FirefoxTrailer::Versioned,
                                const std::string& body = "body");

    // A profile of ~/.config/chromium, listed in "Local State". Returns its folder.
    std::string addChromiumProfile(const std::string& profile);
    std::string chromiumUserData() const;
    void writeChromiumCookies(const std::string& profileFolder,
                              const std::vector<FixtureCookie>& cookies);
    std::string chromiumCacheFolder(const std::string& profile);
    std::string addChromiumEntry(const std::string& profile, const std::string& url,
                                 const std::string& site = "popsweep.test");

private:
    void writeProfilesIni();
    std::string root_;
    struct FirefoxProfile {
        std::string name, folder;
        bool inUse;
    };
    std::vector<FirefoxProfile> firefox_;
    std::vector<std::string> chromium_;
    int entries_ = 0;
};

// The rows of a table, "name|host|path" each, in row id order.
std::vector<std::string> CookieRowsOf(const std::string& database, const std::string& sql);
// Runs one statement on a database (a test's own change to a fixture).
void ExecuteSql(const std::string& database, const std::string& sql);

// A process of its own that holds a write lock on `path` (as a running Firefox
// holds .parentlock) and, when `database` is given, holds that database
// locked as Firefox does; killed and reaped by the destructor.
class LockHolder {
public:
    explicit LockHolder(const std::string& path, const std::string& database = "");
    ~LockHolder();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// The id of a process that has ended.
pid_t DeadProcessId();

}  // namespace popsweep::test
