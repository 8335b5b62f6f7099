#include <gtest/gtest.h>

#include "rules/rule_lines.h"

namespace popsweep {
namespace {

using Lines = std::vector<std::string>;

TEST(RuleLines, SplitsAtCrAndCrLfOnly) {
    const struct {
        std::string content;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"*casino\r\n", {"*casino"}},
        {"*casino", {"*casino"}},                                // no terminator on the last line
        {"#a\r\n*b\r\n%c\r\n", {"#a", "*b", "%c"}},
        {"#a\r*b\r%c", {"#a", "*b", "%c"}},                      // CR alone ends a line
        {"#a\n*b\r\n", {"#a\n*b"}},                              // a lone LF belongs to the line
        {"\r\n\r\n", {"", ""}},                                  // empty lines are rules too
        {"\r\r\n", {"", ""}},
        {"*x\r\n\n", {"*x", "\n"}},
        {std::string("*a\0b\r\n", 6), {std::string("*a\0b", 4)}},  // NUL is an ordinary byte
    };
    for (const auto& c : cases) EXPECT_EQ(SplitRuleLines(c.content), c.lines) << c.content;
}

TEST(RuleLines, JoinEndsEveryLineWithCrLfAndReadsBack) {
    const Lines lines{"*casino", "", "#Start here", "%- Advert", "*lone\nfeed"};
    const std::string joined = JoinRuleLines(lines);
    EXPECT_EQ(joined, "*casino\r\n\r\n#Start here\r\n%- Advert\r\n*lone\nfeed\r\n");
    EXPECT_EQ(SplitRuleLines(joined), lines);
    EXPECT_EQ(JoinRuleLines({}), "");
}

TEST(RuleLines, LongLinesAndGarbageSplitWithoutLoss) {
    std::string big(1 << 20, 'x');
    big[12345] = '\0';
    const std::string content = big + "\r\n" + "tail";
    const Lines lines = SplitRuleLines(content);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], big);
    EXPECT_EQ(lines[1], "tail");

    std::string garbage;
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) & 0xff);
    std::size_t total = 0;
    for (const auto& line : SplitRuleLines(garbage)) total += line.size();
    // Only the terminators are dropped: every other byte ends up in a line.
    std::size_t terminators = 0;
    for (std::size_t i = 0; i < garbage.size(); ++i) {
        if (garbage[i] == '\r') terminators += (i + 1 < garbage.size() && garbage[i + 1] == '\n') ? 2 : 1;
    }
    EXPECT_EQ(total + terminators, garbage.size());
}

}  // namespace
}  // namespace popsweep
