// The language packs on offer: the .ini files of the program folder's
// "language" folder, named the way the Language menu shows them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace popsweep {

// "spanish.ini" and "SPANISH.INI" are both shown as "Spanish".
std::string LanguageDisplayName(const std::string& fileName);

// The display names of the packs other than "English", in file-name order
// (letter case ignored, so the menu does not change with the file system's
// order). Nullopt when the folder holds no pack at all or cannot be read.
std::optional<std::vector<std::string>> ListLanguagePacks(const std::string& programFolder);

}  // namespace popsweep
