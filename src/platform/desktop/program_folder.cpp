/*
 * Finds the folder where the program keeps its data and, for an installed copy, fills it. A copy
 * whose executable sits beside a "language" folder is portable and uses that folder as it is.
 * Otherwise the folder is popsweep-zavere under the data home. ResolveProgramFolder creates that
 * folder and seeds it with the installed files it does not already hold. ProgramFolderPath works
 * out the same path without touching the disk, and ResolveProgramFolder calls it, so a read-only
 * caller and the seeding caller land on the same folder.
 */
#include "platform/desktop/program_folder.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "base/ascii.h"
#include "base/file_io.h"
#include "base/paths.h"

namespace popsweep {
namespace {

// Follows symbolic links, so a link to a folder counts as a folder; a missing path or a failed
// stat gives false.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Anything at the path, a dangling link included, counts as the user's file.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsPortableCopy(const std::string& executableDir) {
    return !executableDir.empty() && IsFolder(JoinPath(executableDir, "language"));
}

// Strips every trailing "/" but keeps a lone root: "/home/u//" becomes "/home/u", and "/" stays
// "/".
std::string WithoutTrailingSeparator(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The match ignores case and needs a name before the suffix: "fr.INI" matches, while ".ini" alone
// (length 4) does not.
bool EndsWithIni(const std::string& name) {
    return name.size() > 4 && EqualsIgnoringAsciiCase(name.substr(name.size() - 4), ".ini");
}

// Gives bare names, not paths, sorted so the copies run in a fixed order. Hidden entries are
// skipped, and a folder that cannot be opened gives an empty list.
std::vector<std::string> IniFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name[0] != '.' && EndsWithIni(name)) names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Copies `from` to `to` unless `to` already exists. A source that is missing or
// cannot be read is skipped: the program starts with what it has.
void CopyIfMissing(const std::string& from, const std::string& to) {
    if (Exists(to)) return;
    const ReadResult source = ReadWholeFile(from);
    if (source.status != ReadResult::Status::Ok) return;
    WriteFileAtomically(to, source.data);
}

// Takes $HOME when it is set and non-empty, else the password database entry for the real user id,
// else the root folder.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) return user->pw_dir;
    return "/";
}

}  // namespace

std::string XdgBaseFolder(const char* variable, std::string_view underHome) {
    const char* value = std::getenv(variable);
    // A relative or empty value is ignored, as if the variable were unset.
    if (value && value[0] == '/') return WithoutTrailingSeparator(NormalizePath(value));
    return WithoutTrailingSeparator(JoinPath(HomeFolder(), underHome));
}

std::string DefaultDataHome() { return XdgBaseFolder("XDG_DATA_HOME", ".local/share"); }

std::string ExecutablePath() {
    std::error_code ec;
    // Reads the Linux /proc link to the running binary; any error, such as no /proc, gives an
    // empty path, which IsPortableCopy treats as not portable.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return executable.string();
}

std::string ExecutableDir() {
    const std::string executable = ExecutablePath();
    if (executable.empty()) return {};
    return std::filesystem::path(executable).parent_path().string();
}

std::string ProgramFolderPath(const std::string& executableDir, const std::string& dataHome) {
    return WithoutTrailingSeparator(IsPortableCopy(executableDir)
                                        ? NormalizePath(executableDir)
                                        : JoinPath(dataHome, "popsweep-zavere"));
}

std::string ResolveProgramFolder(const std::string& executableDir,
                                 const std::string& installedDataDir,
                                 const std::string& dataHome) {
    const std::string folder = ProgramFolderPath(executableDir, dataHome);
    // A portable copy is used as found: nothing is created or copied beside the executable.
    if (IsPortableCopy(executableDir)) return folder;

    std::error_code ec;
    // The error code only keeps create_directories from throwing; a failure to create the folder
    // is not reported.
    std::filesystem::create_directories(folder, ec);

    // Files the user deleted come back at the next start; files the user
    // changed are never touched.
    for (const char* name : {"popsweep.lst", "Close.wav", "browsers.lst"})
        CopyIfMissing(JoinPath(installedDataDir, name), JoinPath(folder, name));

    const std::string sourceLanguages = JoinPath(installedDataDir, "language");
    const std::vector<std::string> packs = IniFilesIn(sourceLanguages);
    // The language subfolder is made only when the installed data has at least one pack to put in
    // it.
    if (!packs.empty()) {
        const std::string languages = JoinPath(folder, "language");
        std::filesystem::create_directories(languages, ec);
        for (const auto& name : packs)
            CopyIfMissing(JoinPath(sourceLanguages, name), JoinPath(languages, name));
    }
    return folder;
}

}  // namespace popsweep
