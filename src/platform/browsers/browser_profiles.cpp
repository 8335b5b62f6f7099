/*
 * Finds the cookie databases and cache folders of Firefox-family and Chromium-family profiles
 * beneath one home folder. FindBrowserLocations goes through a fixed table of Firefox roots,
 * reading each root's profiles.ini through ParseIni. It then goes through a fixed table of
 * Chromium user-data folders, taking their profile names from the "Local State" JSON with the
 * small JsonWalker. A location is kept only when stat finds the folder or file already there. One
 * set of profile folders is shared by all Firefox roots, so a folder reached from two roots is
 * listed once.
 */
#include "platform/browsers/browser_profiles.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

#include "base/paths.h"

namespace popsweep {

namespace {

// stat follows symbolic links, so a link that points to a folder counts as a folder here.
bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An empty result means the file could not be opened or is larger than 4 MiB (4u << 20 = 4,194,304
// bytes); callers treat empty as "nothing found". The whole file is read before the size is
// checked.
std::string ReadSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream out;
    out << in.rdbuf();
    std::string text = out.str();
    if (text.size() > (4u << 20)) text.clear();  // not a profile list
    return text;
}

// Strips a trailing CR as well as blanks and tabs, so the CRLF line "Path=abc\r" gives "Path=abc";
// only blanks and tabs are taken off the front.
std::string Trim(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return std::string(s);
}

// Only an absolute value is taken. For example, XDG_CONFIG_HOME="cfg", or no value at all, gives
// the fallback.
std::string XdgFolder(const char* variable, const std::string& fallback) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return value;
    return fallback;
}

// --- profiles.ini

using IniSections = std::vector<std::pair<std::string, std::map<std::string, std::string>>>;

// Sections stay in file order as a vector, so two sections with the same name stay apart. Within a
// section a repeated key keeps its last value. Lines before the first section, comment lines and
// lines without '=' are dropped. "[Install4F96]" gives the section name "Install4F96".
IniSections ParseIni(const std::string& text) {
    IniSections sections;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::string t = Trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t.front() == '[' && t.back() == ']') {
            sections.push_back({t.substr(1, t.size() - 2), {}});
            continue;
        }
        const auto eq = t.find('=');
        if (eq == std::string::npos || sections.empty()) continue;
        sections.back().second[Trim(t.substr(0, eq))] = Trim(t.substr(eq + 1));
    }
    return sections;
}

// One Firefox installation's layout: the browser label shown to the user, the folder holding
// profiles.ini, and the folder under which relative profiles keep their caches.
struct FirefoxRoot {
    const char* browser;
    std::string profiles;  // the folder of profiles.ini
    std::string cache;     // where the caches of its relative profiles live
};

// The Default value of every section whose name starts with "Install" marks a profile in use.
// Every section starting with "Profile" that has a non-empty Path becomes a candidate. Found
// profiles are appended to `out`, and `seenProfiles` records their folders.
void AddFirefoxRoot(const FirefoxRoot& root, std::set<std::string>& seenProfiles,
                    BrowserLocations& out) {
    const std::string ini = ReadSmallFile(JoinPath(root.profiles, "profiles.ini"));
    if (ini.empty()) return;
    const IniSections sections = ParseIni(ini);
    std::set<std::string> inUse;
    for (const auto& [name, keys] : sections) {
        // rfind(x, 0) == 0 is a prefix test: it is true only when the name starts with "Install".
        if (name.rfind("Install", 0) != 0) continue;
        const auto d = keys.find("Default");
        if (d != keys.end()) inUse.insert(d->second);
    }
    struct Profile {
        std::string name, path;
        bool relative;
    };
    std::vector<Profile> profiles;
    for (const auto& [name, keys] : sections) {
        if (name.rfind("Profile", 0) != 0) continue;
        const auto path = keys.find("Path");
        if (path == keys.end() || path->second.empty()) continue;
        const auto rel = keys.find("IsRelative");
        const auto label = keys.find("Name");
        // The label falls back to Path when there is no Name. A missing IsRelative, or any value
        // but "0", makes the path relative to the root.
        Profile p{label == keys.end() ? path->second : label->second, path->second,
                  rel == keys.end() || rel->second != "0"};
        // The profile in use goes first.
        if (inUse.count(p.path)) {
            // When several profiles are in use, each later one is put before the ones read
            // earlier.
            profiles.insert(profiles.begin(), p);
        } else {
            profiles.push_back(p);
        }
    }
    for (const Profile& p : profiles) {
        // A relative path that contains ".." is skipped, so a relative profile never resolves
        // above the root folder.
        if (p.relative && (p.path.find("..") != std::string::npos)) continue;
        const std::string folder = p.relative ? JoinPath(root.profiles, p.path) : p.path;
        // Paths are compared as strings, not resolved. The first root to reach a folder keeps it,
        // and later roots skip it, cookies and cache alike.
        if (!IsDirectory(folder) || !seenProfiles.insert(folder).second) continue;
        const std::string cookies = JoinPath(folder, "cookies.sqlite");
        if (IsFile(cookies)) {
            out.cookieStores.push_back(
                {BrowserFamily::Firefox, root.browser, p.name, cookies, folder});
        }
        // A profile inside the root keeps its cache in the cache folder; one
        // elsewhere keeps it inside itself. Both are looked at.
        std::vector<std::string> caches;
        // The break below keeps at most one cache folder per profile: the one under the cache root
        // when it exists, otherwise the one inside the profile.
        if (p.relative) caches.push_back(JoinPath(JoinPath(root.cache, p.path), "cache2/entries"));
        caches.push_back(JoinPath(folder, "cache2/entries"));
        for (const std::string& cache : caches) {
            if (IsDirectory(cache)) {
                out.cacheFolders.push_back({BrowserFamily::Firefox, root.browser, p.name, cache});
                break;
            }
        }
    }
}

// --- Local State (JSON): just enough of a reader to walk to profile.info_cache.

class JsonWalker {
public:
    // Makes one forward pass over the text with the cursor i_. The cursor is never reset, so each
    // walker serves a single keysAt call.
    explicit JsonWalker(std::string_view text) : s_(text) {}

    // The keys of the object at the path, or nothing when it is not there.
    std::vector<std::string> keysAt(const std::vector<std::string>& path) {
        std::vector<std::string> keys;
        // Any malformed text, or a path key that is missing, gives an empty result even when some
        // keys were already collected.
        if (!walk(path, 0, keys)) keys.clear();
        return keys;
    }

private:
    void space() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t'))
            ++i_;
    }
    bool string(std::string* out) {
        space();
        if (i_ >= s_.size() || s_[i_] != '"') return false;
        ++i_;
        while (i_ < s_.size() && s_[i_] != '"') {
            if (s_[i_] == '\\') {
                if (++i_ >= s_.size()) return false;
                const char c = s_[i_];
                if (c == 'u') {
                    // Profile folder names are ASCII; anything else is kept as "?".
                    if (i_ + 4 >= s_.size()) return false;
                    unsigned code = 0;
                    for (std::size_t k = 1; k <= 4; ++k) {
                        const char h = s_[i_ + k];
                        const int v = h >= '0' && h <= '9'   ? h - '0'
                                      : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                      : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                             : -1;
                        if (v < 0) return false;
                        code = code * 16 + static_cast<unsigned>(v);
                    }
                    if (out) *out += code < 0x80 ? static_cast<char>(code) : '?';
                    // Moves past the 'u' and its four hex digits.
                    i_ += 5;
                    continue;
                }
                const char plain = c == 'n'   ? '\n'
                                   : c == 't' ? '\t'
                                   : c == 'r' ? '\r'
                                   : c == 'b' ? '\b'
                                   : c == 'f' ? '\f'
                                              : c;
                if (out) *out += plain;
                ++i_;
                continue;
            }
            if (out) *out += s_[i_];
            ++i_;
        }
        // A string that runs to the end of the text without a closing quote fails.
        if (i_ >= s_.size()) return false;
        ++i_;
        return true;
    }
    // Nesting deeper than 64 levels fails. Objects and arrays are checked for their separators.
    // Numbers, true, false and null are not checked: their characters are skipped up to the next
    // delimiter or whitespace.
    bool skipValue(int depth = 0) {
        if (depth > 64) return false;
        space();
        if (i_ >= s_.size()) return false;
        const char c = s_[i_];
        if (c == '"') return string(nullptr);
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++i_;
            space();
            if (i_ < s_.size() && s_[i_] == close) {
                ++i_;
                return true;
            }
            while (true) {
                if (c == '{') {
                    if (!string(nullptr)) return false;
                    space();
                    if (i_ >= s_.size() || s_[i_] != ':') return false;
                    ++i_;
                }
                if (!skipValue(depth + 1)) return false;
                space();
                if (i_ >= s_.size()) return false;
                if (s_[i_] == ',') {
                    ++i_;
                    continue;
                }
                if (s_[i_] != close) return false;
                ++i_;
                return true;
            }
        }
        while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != '}' && s_[i_] != ']' && s_[i_] != ' ' &&
               s_[i_] != '\n' && s_[i_] != '\r' && s_[i_] != '\t')
            ++i_;
        return true;
    }
    // At an object: finds path[level] and goes on, or collects the keys at the end.
    bool walk(const std::vector<std::string>& path, std::size_t level,
              std::vector<std::string>& keys) {
        space();
        if (i_ >= s_.size() || s_[i_] != '{') return false;
        ++i_;
        space();
        // An empty object succeeds only at the target level. An empty info_cache gives true with
        // no keys, while an empty object above it fails.
        if (i_ < s_.size() && s_[i_] == '}') return level == path.size();
        while (true) {
            std::string key;
            if (!string(&key)) return false;
            space();
            if (i_ >= s_.size() || s_[i_] != ':') return false;
            ++i_;
            if (level == path.size()) {
                keys.push_back(key);
                if (!skipValue()) return false;
            } else if (key == path[level]) {
                // The first key that matches is followed and its result is returned straight away.
                // The rest of the enclosing object is not read, so a later duplicate key is never
                // seen.
                return walk(path, level + 1, keys);
            } else if (!skipValue()) {
                return false;
            }
            space();
            if (i_ >= s_.size()) return false;
            if (s_[i_] == ',') {
                ++i_;
                continue;
            }
            // Reaching '}' at an intermediate level means the path key was not there, so the walk
            // fails. For example, {"profile":{"info_cache":{"Default":{},"Profile 1":{}}}} yields
            // ["Default", "Profile 1"].
            return s_[i_] == '}' && level == path.size();
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

struct ChromiumPlace {
    const char* browser;
    std::string userData;
    std::string cache;  // where the caches of its profiles live
};

// Rejects empty names, ".", ".." and any name with '/', so joining the name to the user-data
// folder always gives one of its direct children.
bool PlainFolderName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// An unreadable Local State, or one with no profile.info_cache entries, falls back to the single
// profile "Default". When both cookie databases are present, both are listed, each with the
// user-data folder as its lock folder.
void AddChromiumPlace(const ChromiumPlace& place, BrowserLocations& out) {
    if (!IsDirectory(place.userData)) return;
    std::vector<std::string> profiles =
        ChromiumProfilesOfLocalState(ReadSmallFile(JoinPath(place.userData, "Local State")));
    if (profiles.empty()) profiles.push_back("Default");
    for (const std::string& profile : profiles) {
        if (!PlainFolderName(profile)) continue;
        const std::string folder = JoinPath(place.userData, profile);
        if (!IsDirectory(folder)) continue;
        for (const char* name : {"Network/Cookies", "Cookies"}) {
            const std::string db = JoinPath(folder, name);
            if (IsFile(db)) {
                out.cookieStores.push_back(
                    {BrowserFamily::Chromium, place.browser, profile, db, place.userData});
            }
        }
        std::set<std::string> seen;
        // Both the cache-root copy and the in-profile copy are listed when both exist. `seen` only
        // drops the second one when both paths are the same string.
        for (const std::string& root : {JoinPath(place.cache, profile), folder}) {
            const std::string cache = JoinPath(root, "Cache/Cache_Data");
            if (IsDirectory(cache) && seen.insert(cache).second) {
                out.cacheFolders.push_back(
                    {BrowserFamily::Chromium, place.browser, profile, cache});
            }
        }
    }
}

}  // namespace

// An unset or relative HOME becomes "/nonexistent". The absolute XDG variables are applied
// afterwards, so they can still point to real folders.
BrowserHome BrowserHome::FromEnvironment() {
    const char* home = std::getenv("HOME");
    BrowserHome h = Under(home && home[0] == '/' ? home : "/nonexistent");
    h.configHome = XdgFolder("XDG_CONFIG_HOME", h.configHome);
    h.cacheHome = XdgFolder("XDG_CACHE_HOME", h.cacheHome);
    return h;
}

// Reads no environment: the configuration and cache folders are always home/.config and
// home/.cache.
BrowserHome BrowserHome::Under(const std::string& home) {
    return {home, JoinPath(home, ".config"), JoinPath(home, ".cache")};
}

std::vector<std::string> ChromiumProfilesOfLocalState(const std::string& json) {
    JsonWalker walker(json);
    // Gives an empty vector for empty or malformed text, which AddChromiumPlace turns into
    // "Default".
    return walker.keysAt({"profile", "info_cache"});
}

// All Firefox roots come first, then all Chromium places, each in table order, so the output order
// follows these tables.
BrowserLocations FindBrowserLocations(const BrowserHome& h) {
    BrowserLocations out;
    const std::string snapFirefox = JoinPath(h.home, "snap/firefox/common");
    const std::string flatFirefox = JoinPath(h.home, ".var/app/org.mozilla.firefox");
    const std::string flatFirefoxCache = JoinPath(flatFirefox, "cache/mozilla/firefox");
    const FirefoxRoot firefoxRoots[] = {
        {"Firefox", JoinPath(h.configHome, "mozilla/firefox"),
         JoinPath(h.cacheHome, "mozilla/firefox")},
        {"Firefox", JoinPath(h.home, ".mozilla/firefox"), JoinPath(h.cacheHome, "mozilla/firefox")},
        {"Firefox (snap)", JoinPath(snapFirefox, ".mozilla/firefox"),
         JoinPath(snapFirefox, ".cache/mozilla/firefox")},
        {"Firefox (flatpak)", JoinPath(flatFirefox, ".mozilla/firefox"), flatFirefoxCache},
        {"Firefox (flatpak)", JoinPath(flatFirefox, "config/mozilla/firefox"), flatFirefoxCache},
        {"LibreWolf", JoinPath(h.home, ".librewolf"), JoinPath(h.cacheHome, "librewolf")},
        {"Waterfox", JoinPath(h.home, ".waterfox"), JoinPath(h.cacheHome, "waterfox")},
    };
    // Only the Firefox roots share a de-duplication set; Chromium places are not checked against
    // one another.
    std::set<std::string> seenProfiles;
    for (const FirefoxRoot& root : firefoxRoots) AddFirefoxRoot(root, seenProfiles, out);

    const std::string snapChromium = JoinPath(h.home, "snap/chromium/common");
    const std::string flatChromium = JoinPath(h.home, ".var/app/org.chromium.Chromium");
    const ChromiumPlace chromiumPlaces[] = {
        {"Chromium", JoinPath(h.configHome, "chromium"), JoinPath(h.cacheHome, "chromium")},
        {"Chromium (snap)", JoinPath(snapChromium, "chromium"),
         JoinPath(snapChromium, ".cache/chromium")},
        {"Chromium (flatpak)", JoinPath(flatChromium, "config/chromium"),
         JoinPath(flatChromium, "cache/chromium")},
        {"Chrome", JoinPath(h.configHome, "google-chrome"), JoinPath(h.cacheHome, "google-chrome")},
        {"Brave", JoinPath(h.configHome, "BraveSoftware/Brave-Browser"),
         JoinPath(h.cacheHome, "BraveSoftware/Brave-Browser")},
    };
    for (const ChromiumPlace& place : chromiumPlaces) AddChromiumPlace(place, out);
    return out;
}

}  // namespace popsweep
