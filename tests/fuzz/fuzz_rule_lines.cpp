// Fuzz harness for the rule-file line format: splitting never fails, and
// joining and splitting again gives back the same lines.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "rules/rule_lines.h"

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // Any content splits, and no line keeps a CR (a CR always ends a line).
    const std::vector<std::string> split = popsweep::SplitRuleLines(input);
    for (const auto& line : split) {
        Check(line.find('\r') == std::string::npos, "a split line holds a CR");
    }
    // What the program writes back reads as the same lines.
    Check(popsweep::SplitRuleLines(popsweep::JoinRuleLines(split)) == split,
          "join then split changed the lines of a split");

    // Lines of our own making: the input cut at 0x1F with every CR removed. A
    // lone LF is part of a line and must survive the round trip.
    std::vector<std::string> lines;
    std::string current;
    for (char c : input) {
        if (c == '\x1f') {
            lines.push_back(current);
            current.clear();
        } else if (c != '\r') {
            current += c;
        }
    }
    if (!input.empty()) lines.push_back(current);
    Check(popsweep::SplitRuleLines(popsweep::JoinRuleLines(lines)) == lines,
          "join then split changed lines without CR");
    return 0;
}
