/*
 * Implements the UrlCache interface on top of what FindBrowserLocations finds. list looks the
 * locations up again and reports each cookie as "Cookie:name@hostpath" and each recognised cache
 * entry file by its URL. While listing, it records in lastListing_ every place each reported name
 * came from. remove works only from that record, so list must run first, and names it did not
 * report are ignored. Cache files are unlinked directly; cookies are grouped per database and
 * deleted only when the browser owning the store is not running.
 */
#include "platform/browsers/browser_stores.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <set>

#include "platform/browsers/cache_entry_files.h"
#include "platform/browsers/running_browsers.h"

namespace popsweep {

namespace {

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

bool PlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

BrowserStores::BrowserStores(BrowserHome home) : home_(std::move(home)) {}

// For example, "Firefox (profile default)".
std::string BrowserStores::Label(const std::string& browser, const std::string& profile) {
    return browser + " (profile " + profile + ")";
}

// The first visit that returns false stops the listing and makes it return false. lastListing_
// then holds only the entries visited so far.
bool BrowserStores::list(const std::function<bool(const UrlCacheEntry&)>& visit) {
    lastListing_.clear();
    notices_.clear();
    BrowserLocations found = FindBrowserLocations(home_);
    cookieStores_ = std::move(found.cookieStores);
    cacheFolders_ = std::move(found.cacheFolders);
    for (std::uint32_t i = 0; i < cookieStores_.size(); ++i) {
        if (!listCookies(i, visit)) return false;
    }
    for (std::uint32_t i = 0; i < cacheFolders_.size(); ++i) {
        if (!listCache(i, visit)) return false;
    }
    return true;
}

bool BrowserStores::listCookies(std::uint32_t index,
                                const std::function<bool(const UrlCacheEntry&)>& visit) {
    const CookieStoreLocation& store = cookieStores_[index];
    UrlCacheEntry entry;
    entry.entryType = kCookieCacheEntry | kNormalCacheEntry;
    entry.browser = store.browser;
    entry.profile = store.profile;
    std::string error;
    const CookieReadStatus status = ReadCookies(
        store.database, store.family,
        [&](CookieRow&& row) {
            // One name can come from several profiles or rows. Every locator is kept under that
            // name, so removing the name reaches all of them.
            entry.sourceUrlName = "Cookie:" + row.name + "@" + row.host + row.path;
            Locator locator;
            locator.store = index;
            locator.cookie = true;
            locator.row = std::move(row);
            lastListing_[entry.sourceUrlName].push_back(std::move(locator));
            return visit(entry);
        },
        &error);
    // Stopped means the visit returned false and ends the whole listing. The two failure cases add
    // a notice and go on with the next store.
    switch (status) {
        case CookieReadStatus::Ok:
            return true;
        case CookieReadStatus::Stopped:
            return false;
        case CookieReadStatus::UnknownLayout:
            notices_.push_back(
                Label(store.browser, store.profile) + ": " + store.database +
                " is laid out in a way this program does not know; its cookies are left alone.");
            return true;
        case CookieReadStatus::Unreadable:
            notices_.push_back(Label(store.browser, store.profile) + ": the cookies of " +
                               store.database + " could not be read (" + error + ").");
            return true;
    }
    return true;
}

bool BrowserStores::listCache(std::uint32_t index,
                              const std::function<bool(const UrlCacheEntry&)>& visit) {
    const CacheFolderLocation& folder = cacheFolders_[index];
    const int dirFd = ::open(folder.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that has vanished or cannot be opened is skipped without a notice.
    if (dirFd < 0) return true;
    // Once fdopendir succeeds, the DIR owns dirFd and closedir closes it, so dirFd is closed by
    // hand only on failure. openat below still uses dirFd while the DIR holds it.
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(dirFd));
    if (!dir) {
        ::close(dirFd);
        return true;
    }
    const bool firefox = folder.family == BrowserFamily::Firefox;
    UrlCacheEntry entry;
    entry.entryType = kNormalCacheEntry;
    entry.browser = folder.browser;
    entry.profile = folder.profile;
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        if (firefox ? !IsFirefoxEntryName(name) : !IsChromiumEntryName(name)) continue;
        // Never through a link: an entry is a plain file of this folder.
        const int fd =
            ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        const auto url = firefox ? UrlOfFirefoxEntry(fd) : UrlOfChromiumEntry(fd);
        ::close(fd);
        if (!url) continue;
        entry.sourceUrlName = *url;
        Locator locator;
        locator.store = index;
        locator.fileName = name;
        lastListing_[entry.sourceUrlName].push_back(std::move(locator));
        if (!visit(entry)) return false;
    }
    return true;
}

bool BrowserStores::cookieStoreInUse(const CookieStoreLocation& store) const {
    return store.family == BrowserFamily::Firefox ? FirefoxProfileInUse(store.lockFolder)
                                                  : ChromiumUserDataInUse(store.lockFolder);
}

UrlCacheDeletion BrowserStores::remove(const std::vector<std::string>& names) {
    UrlCacheDeletion result;
    // Cookies are gathered per database, so that each goes in one transaction.
    std::map<std::uint32_t, std::vector<const Locator*>> rowsByStore;
    std::set<std::string> failed;
    std::map<std::uint32_t, std::vector<std::string>> namesByStore;
    for (const std::string& name : names) {
        const auto found = lastListing_.find(name);
        if (found == lastListing_.end()) continue;
        for (const Locator& locator : found->second) {
            if (locator.cookie) {
                rowsByStore[locator.store].push_back(&locator);
                namesByStore[locator.store].push_back(name);
                continue;
            }
            // A cache entry file goes whole, by its plain name, from inside its folder.
            const CacheFolderLocation& folder = cacheFolders_[locator.store];
            bool gone = false;
            // The folder is opened again for each entry, and the entry is checked with fstatat
            // without following links. A file that is already gone counts as removed. A link or
            // any other non-regular file is left in place and reported as not deleted.
            const int dirFd = ::open(folder.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dirFd >= 0 && PlainFileName(locator.fileName)) {
                struct stat st {};
                if (::fstatat(dirFd, locator.fileName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    gone = errno == ENOENT;
                } else if (S_ISREG(st.st_mode)) {
                    gone = ::unlinkat(dirFd, locator.fileName.c_str(), 0) == 0 || errno == ENOENT;
                }
            }
            if (dirFd >= 0) ::close(dirFd);
            if (!gone) failed.insert(name);
        }
    }
    std::set<std::string> running;
    for (const auto& [index, locators] : rowsByStore) {
        const CookieStoreLocation& store = cookieStores_[index];
        bool deleted = false;
        // A store whose browser is running is not touched, and all of its names fail. Its label
        // goes into runningBrowsers only once.
        if (cookieStoreInUse(store)) {
            if (running.insert(Label(store.browser, store.profile)).second) {
                result.runningBrowsers.push_back(Label(store.browser, store.profile));
            }
        } else {
            std::vector<CookieRow> rows;
            rows.reserve(locators.size());
            for (const Locator* l : locators) rows.push_back(l->row);
            deleted = DeleteCookieRows(store.database, store.family, rows);
        }
        // DeleteCookieRows gives one result for the whole batch, so a failure marks every name of
        // that store.
        if (!deleted) failed.insert(namesByStore[index].begin(), namesByStore[index].end());
    }
    // notDeleted keeps the caller's order. A name fails when any one of its locators failed, even
    // if the others were removed.
    for (const std::string& name : names) {
        if (failed.count(name)) result.notDeleted.push_back(name);
    }
    return result;
}

}  // namespace popsweep
