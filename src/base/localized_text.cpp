#include "base/localized_text.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "base/ascii.h"
#include "base/paths.h"
#include "base/profile_file.h"
#include "base/settings.h"

namespace popsweep {

namespace {

// What the pack read gives for an absent text; a pack may also say it outright.
constexpr const char* kAbsent = "** error **";

// A pack name is a plain file name: anything that could step out of the language
// folder names no pack at all.
bool IsPackName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

bool IsRegularFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

TextLookup::TextLookup(std::string programFolder, const Settings& settings)
    : programFolder_(std::move(programFolder)), settings_(settings) {}

std::string TextLookup::packPath() const {
    const std::string& language = settings_.Language;
    if (!IsPackName(language)) return {};
    const std::string folder = JoinPath(programFolder_, "language");
    const std::string wanted = language + ".ini";
    const std::string exact = JoinPath(folder, wanted);
    if (IsRegularFile(exact)) return exact;

    // Packs come from a world where file names ignore letter case, and the menu
    // shows "Spanish" for spanish.ini as well: find the file whatever its case.
    // Of several candidates the smallest name wins, so the choice never depends
    // on the order the folder lists them in.
    std::string found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!EqualsIgnoringAsciiCase(name, wanted) || !IsRegularFile(it->path())) continue;
        if (found.empty() || name < found) found = name;
    }
    return found.empty() ? exact : JoinPath(folder, found);
}

std::string TextLookup::LocalizedText(const std::string& fallback, const std::string& section,
                                      const std::string& key) const {
    const std::string pack = packPath();
    if (pack.empty()) return fallback;
    const std::string text = ProfileFile::Read(pack, section, key, kAbsent, 255);
    return text == kAbsent ? fallback : text;
}

}  // namespace popsweep
