/*
 * Converts between rule-file content and its lines: splitting cuts at each CR and swallows one LF
 * right after it, and joining puts CR LF after every line.
 */
#include "rules/rule_lines.h"

namespace popsweep {

std::vector<std::string> SplitRuleLines(std::string_view content) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t cr = content.find('\r', start);
        if (cr == std::string_view::npos) {
            lines.emplace_back(content.substr(start));
            break;
        }
        lines.emplace_back(content.substr(start, cr - start));
        start = cr + 1;
        // Only one LF after the CR is taken: "a\r\nb" gives "a" and "b", while "a\r\r" gives "a"
        // and an empty line.
        if (start < content.size() && content[start] == '\n') ++start;
    }
    return lines;
}

std::string JoinRuleLines(const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const auto& line : lines) size += line.size() + 2;
    std::string out;
    out.reserve(size);
    for (const auto& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

}  // namespace popsweep
