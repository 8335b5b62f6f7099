/*
 * Lists the language packs in the program folder's "language" folder. Each directory entry is
 * filtered by IsPackFile, and the survivors are sorted by lower-cased file name. Each is then
 * turned into its menu name by LanguageDisplayName, and the English pack is left out.
 */
#include "base/language_packs.h"

#include <algorithm>
#include <filesystem>

#include "base/ascii.h"
#include "base/paths.h"

namespace popsweep {

namespace fs = std::filesystem;

namespace {

// A pack is a regular file (is_regular_file follows links, so a link to one counts) whose name
// ends in ".ini" in any letter case, has something before that ending and does not begin with a
// dot.
bool IsPackFile(const fs::directory_entry& entry) {
    std::error_code error;
    if (!entry.is_regular_file(error)) return false;
    const std::string name = entry.path().filename().string();
    // Hidden files are not offered, as a directory listing of ordinary files skips them.
    return name.size() > 4 && name[0] != '.' && EqualsIgnoringAsciiCase(name.substr(name.size() - 4), ".ini");
}

}  // namespace

std::string LanguageDisplayName(const std::string& fileName) {
    const std::string stem = fileName.substr(0, fileName.size() - 4);
    if (stem.empty()) return {};
    std::string name = AsciiLower(stem);
    // Only the first letter is raised after lowering all: "SPANISH.INI" gives stem "SPANISH", then
    // "spanish", then "Spanish".
    name[0] = AsciiUpper(name[0]);
    return name;
}

std::optional<std::vector<std::string>> ListLanguagePacks(const std::string& programFolder) {
    std::error_code error;
    fs::directory_iterator it(JoinPath(programFolder, "language"), error);
    if (error) return std::nullopt;
    std::vector<std::string> files;
    for (const auto& entry : it) {
        if (IsPackFile(entry)) files.push_back(entry.path().filename().string());
    }
    // An empty folder gives nullopt just as an unreadable one does.
    if (files.empty()) return std::nullopt;
    std::sort(files.begin(), files.end(),
              [](const std::string& a, const std::string& b) { return AsciiLower(a) < AsciiLower(b); });
    std::vector<std::string> names;
    for (const auto& file : files) {
        std::string name = LanguageDisplayName(file);
        // English is dropped here whatever the case of its file name, since the comparison is made
        // on the display name.
        if (name != "English") names.push_back(std::move(name));
    }
    return names;
}

}  // namespace popsweep
