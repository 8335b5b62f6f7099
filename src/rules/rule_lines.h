// The line format of the rule files: a line ends at CR or at CR LF (a lone LF
// belongs to the line), the last line needs no terminator, and every line
// written ends with CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace popsweep {

// Splits file content into lines. Empty content gives no lines; content that
// ends with a terminator gives no extra empty line after it.
std::vector<std::string> SplitRuleLines(std::string_view content);

// Joins lines, each followed by CR LF.
std::string JoinRuleLines(const std::vector<std::string>& lines);

}  // namespace popsweep
