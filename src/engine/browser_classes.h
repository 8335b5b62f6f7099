// Which window classes mark a browser window: six fixed names and the
// program's table of further lower-case class names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace popsweep {

// True when the class (any letter case) is one of the fixed browser classes,
// begins with "afx:400000", or equals an entry of `table` (lower-case entries).
bool IsBrowserClass(std::string_view className, const std::vector<std::string>& table);

// The class names of a browsers.lst file, lower-cased, in file order: one name
// per line (CR LF or LF), surrounding blanks removed, empty lines and lines
// starting with "#" skipped. A missing or unreadable file gives no names.
std::vector<std::string> ReadBrowserClassFile(const std::string& path);

// The table a run starts with: "ieframe", then the names of the program
// folder's browsers.lst (none without the file).
std::vector<std::string> StartingBrowserClassTable(const std::string& programFolder);

}  // namespace popsweep
