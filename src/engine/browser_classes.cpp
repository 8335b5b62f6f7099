#include "engine/browser_classes.h"

#include <algorithm>
#include <array>

#include "base/ascii.h"
#include "base/file_io.h"
#include "base/paths.h"

namespace popsweep {

bool IsBrowserClass(std::string_view className, const std::vector<std::string>& table) {
    static constexpr std::array<std::string_view, 5> kFixedClasses = {
        "ieframe", "cabinetwclass", "bldopera", "mozillawindowclass",
        "internet explorer_tridentdlgframe"};
    const std::string lower = AsciiLower(className);
    if (std::find(table.begin(), table.end(), lower) != table.end()) return true;
    if (std::find(kFixedClasses.begin(), kFixedClasses.end(), lower) != kFixedClasses.end()) {
        return true;
    }
    return lower.substr(0, 10) == "afx:400000";
}

std::vector<std::string> ReadBrowserClassFile(const std::string& path) {
    std::vector<std::string> names;
    const ReadResult file = ReadWholeFile(path);
    if (file.status != ReadResult::Status::Ok) return names;
    std::string_view rest = file.data;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
        while (!line.empty() && blank(line.front())) line.remove_prefix(1);
        while (!line.empty() && blank(line.back())) line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        names.push_back(AsciiLower(line));
    }
    return names;
}

std::vector<std::string> StartingBrowserClassTable(const std::string& programFolder) {
    std::vector<std::string> table = {"ieframe"};
    for (auto& name : ReadBrowserClassFile(JoinPath(programFolder, "browsers.lst"))) {
        table.push_back(std::move(name));
    }
    return table;
}

}  // namespace popsweep
