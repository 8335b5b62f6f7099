/*
 * Builds and checks file paths. NormalizePath collapses runs of separators, and JoinPath puts
 * exactly one separator between folder and name before normalizing. FileExists either stats a
 * plain name directly or scans the folder with fnmatch when the last component holds a wildcard.
 */
#include "base/paths.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

namespace popsweep {

std::string NormalizePath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    std::size_t i = 0;
    // Three or more leading slashes are no network-style path: "///a" becomes "/a", while "//a"
    // stays "//a" and a bare "//" becomes "/".
    if (path.size() > 2 && path[0] == '/' && path[1] == '/' && path[2] != '/') {
        out = "//";
        i = 2;
    }
    for (; i < path.size(); ++i) {
        if (path[i] == '/' && !out.empty() && out.back() == '/') continue;
        out += path[i];
    }
    return out;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    // The root folder already ends in the separator; adding one would make a
    // leading pair that NormalizePath keeps.
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined += name;
    return NormalizePath(joined);
}

bool FileExists(const std::string& pattern) {
    const std::size_t slash = pattern.rfind('/');
    // The folder keeps its trailing slash so that folder + entryName below is already a full path.
    // A name without a slash is looked for in the current folder.
    const std::string folder = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    if (name.empty()) return false;

    auto isVisibleFile = [](const std::string& path, const std::string& base) {
        struct stat st {};
        // The dot test comes first, so a hidden name is never stat'ed. stat follows links, so a
        // link to a regular file counts as one.
        return base[0] != '.' && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    };

    if (name.find_first_of("*?") == std::string::npos) return isVisibleFile(pattern, name);

    // Only "*" and "?" are wildcards; every other character stands for itself.
    std::string glob;
    for (char c : name) {
        // Backslash-escaping "[", "]" and "\" makes fnmatch take them literally, so "a[1]*.txt"
        // becomes the pattern "a\[1\]*.txt".
        if (c == '[' || c == ']' || c == '\\') glob += '\\';
        glob += c;
    }

    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string entryName = entry->d_name;
        // FNM_PERIOD stops a wildcard from matching a leading dot. The second test also stats the
        // match, so a matching folder or broken link does not count.
        if (::fnmatch(glob.c_str(), entryName.c_str(), FNM_PERIOD) == 0 &&
            isVisibleFile(folder + entryName, entryName)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace popsweep
