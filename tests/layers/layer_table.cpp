#include "layers/layer_table.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string_view>

namespace popsweep::test {

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 6> kCoreFolders = {"rules",   "engine",  "app",
                                                          "dialogs", "cookies", "net"};

// The system library each backend is there to wrap.
const std::map<std::string, std::string, std::less<>> kBackendLibrary = {
    {"platform/x11", "xcb"},
    {"platform/desktop", "canberra"},
    {"platform/browsers", "sqlite"},
};

// Text before the first slash, or empty when there is none: "platform/x11/a.h" gives "platform",
// and "main.cpp" gives "".
std::string FirstFolder(std::string_view path) {
    const auto slash = path.find('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

// The layer of a path inside src/ that names its folder.
std::string LayerOfFolderPath(std::string_view path) {
    const std::string first = FirstFolder(path);
    if (first == "base" || first == "ports" || first == "ui") return first;
    if (std::find(kCoreFolders.begin(), kCoreFolders.end(), first) != kCoreFolders.end())
        return "core";
    // A backend is the second folder: "platform/x11/keys.h" is cut to "x11/keys.h" and gives
    // "platform/x11", while "platform/a.h" has no second folder and so no layer.
    if (first == "platform") {
        const std::string backend = FirstFolder(path.substr(first.size() + 1));
        return backend.empty() ? std::string() : "platform/" + backend;
    }
    if (first == "cli") return "composition";
    return {};
}

}  // namespace

// main.cpp is the only root file with a layer; any other root file has no folder and comes back
// empty.
std::string LayerOfSource(const std::string& relativePath) {
    if (relativePath == "main.cpp") return "composition";
    return LayerOfFolderPath(relativePath);
}

std::string TargetOfInclude(const std::string& header, bool angled) {
    // A quoted include is a project header, and one under cli/ maps to empty, which IncludeAllowed
    // refuses to every layer, composition included.
    if (!angled) {
        // The form headers that uic generates stand beside the forms' build.
        if (header.find('/') == std::string::npos) return header.rfind("ui_", 0) == 0 ? "ui" : "";
        const std::string layer = LayerOfFolderPath(header);
        return layer == "composition" ? "" : layer;
    }
    // An angled include is a library, told by its first folder or exact name: "QtWidgets/QWidget"
    // is caught by its folder's Qt prefix, "QString" by its leading Q, and any header not matched
    // here counts as "std".
    const std::string first = FirstFolder(header);
    if (first == "xcb" || first == "X11") return "xcb";
    if (header == "canberra.h") return "canberra";
    if (header == "sqlite3.h") return "sqlite";
    if (first == "gtest" || first == "gmock" || first == "benchmark") return "test";
    if (!header.empty() && header[0] == 'Q') return "qt";
    if (first.rfind("Qt", 0) == 0) return "qt";
    return "std";
}

// The checks run in this order. Empty and "test" are refused to everyone, then composition takes
// all, and every other layer may include "std" and itself. A backend with no entry in the map,
// such as platform/sim, gets only base, ports, std and itself, and one backend never reaches
// another.
bool IncludeAllowed(const std::string& from, const std::string& to) {
    if (to.empty() || to == "test") return false;
    if (from == "composition") return true;
    if (to == "std" || to == from) return true;
    if (from == "base" || from == "ports") return false;
    if (from == "core") return to == "base" || to == "ports";
    if (from == "ui") return to == "core" || to == "base" || to == "ports" || to == "qt";
    if (from.rfind("platform/", 0) == 0) {
        const auto library = kBackendLibrary.find(from);
        return to == "base" || to == "ports" ||
               (library != kBackendLibrary.end() && to == library->second);
    }
    return false;
}

std::vector<LayerViolation> FindLayerViolations(const std::string& sourceRoot) {
    // Only a line whose first non-blank character is # matches, so an include inside a // comment
    // is skipped. Blanks may stand around the #, and group 1 keeps the opening bracket or quote.
    static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<LayerViolation> violations;
    for (const auto& entry : fs::recursive_directory_iterator(sourceRoot)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
        // generic_string gives forward slashes, which FirstFolder relies on.
        const std::string file = fs::relative(entry.path(), sourceRoot).generic_string();
        const std::string from = LayerOfSource(file);
        if (from.empty()) {
            violations.push_back({file, 0, "", "", ""});
            continue;
        }
        std::ifstream in(entry.path());
        std::string text;
        for (int line = 1; std::getline(in, text); ++line) {
            std::smatch match;
            if (!std::regex_search(text, match, kInclude)) continue;
            const bool angled = match[1] == "<";
            const std::string header = match[2];
            const std::string to = TargetOfInclude(header, angled);
            if (!IncludeAllowed(from, to)) {
                violations.push_back(
                    {file, line, angled ? "<" + header + ">" : "\"" + header + "\"", from, to});
            }
        }
    }
    // Directory order is unspecified, so the sort makes the list repeatable; a file and line never
    // repeat, since a line gives at most one match.
    std::sort(violations.begin(), violations.end(), [](const auto& a, const auto& b) {
        return std::tie(a.file, a.line) < std::tie(b.file, b.line);
    });
    return violations;
}

}  // namespace popsweep::test
