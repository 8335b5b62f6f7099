// Turning property bytes into valid UTF-8: repair, the three encodings, the cut.
#include <gtest/gtest.h>

#include "platform/x11/x_text.h"

namespace popsweep::x11 {
namespace {

const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

struct RepairCase {
    const char* what;
    std::string bytes;
    bool truncated;
    std::string expected;
};

// Names the case in failure messages (the default printer dumps its bytes).
void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.what; }

class RepairUtf8Test : public ::testing::TestWithParam<RepairCase> {};

TEST_P(RepairUtf8Test, KeepsValidTextAndReplacesEachBadSequenceOnce) {
    const RepairCase& c = GetParam();
    EXPECT_EQ(RepairUtf8(c.bytes, c.truncated), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepairUtf8Test,
    ::testing::Values(
        RepairCase{"ascii", "Pop-up", false, "Pop-up"},
        RepairCase{"every length of sequence", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", false,
                   "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        RepairCase{"lone continuation byte", "a\x80z", false, "a" + kBad + "z"},
        RepairCase{"Latin-1 byte between letters", "Caf\xE9!", false, "Caf" + kBad + "!"},
        RepairCase{"overlong slash", "\xC0\xAF", false, kBad + kBad},
        RepairCase{"overlong three-byte", "\xE0\x80\xAF", false, kBad + kBad + kBad},
        RepairCase{"surrogate", "\xED\xA0\x80", false, kBad + kBad + kBad},
        RepairCase{"past U+10FFFF", "\xF4\x90\x80\x80", false, kBad + kBad + kBad + kBad},
        RepairCase{"F5 and FF never start a sequence", "\xF5\xFF", false, kBad + kBad},
        // A sequence broken by a letter: the valid head is one error, the
        // letter survives.
        RepairCase{"sequence broken by a letter", "\xE2\x82z", false, kBad + "z"},
        RepairCase{"incomplete end of a whole text", "ab\xE2\x82", false, "ab" + kBad},
        RepairCase{"incomplete end of a cut text", "ab\xE2\x82", true, "ab"},
        RepairCase{"bad byte at the end of a cut text", "ab\xFF", true, "ab" + kBad},
        RepairCase{"empty", "", false, ""}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(XText, Latin1BecomesUtf8) {
    EXPECT_EQ(Latin1ToUtf8("Caf\xE9 \xA0\xFF"), "Caf\xC3\xA9 \xC2\xA0\xC3\xBF");
    EXPECT_EQ(Latin1ToUtf8("plain"), "plain");
}

TEST(XText, CompoundTextDecodesLatin1AndUtf8SegmentsAndDropsEscapes) {
    struct Case {
        std::string bytes, expected;
    } cases[] = {
        {"Caf\xE9", "Caf\xC3\xA9"},
        // Designating Latin-1 to GR explicitly changes nothing.
        {"\x1B-A" "Caf\xE9", "Caf\xC3\xA9"},
        // An extended segment of UTF-8, then back to the default sets.
        {"A\x1B%G\xE2\x82\xAC\x1B%@\xE9", "A\xE2\x82\xAC\xC3\xA9"},
        // Bad UTF-8 inside the extended segment is repaired.
        {"\x1B%G\xFF\x1B%@", kBad},
        // A direction control sequence leaves no trace.
        {"a\x9B" "1]b", "ab"},
        // An escape cut short at the end.
        {"ok\x1B", "ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(CompoundTextToUtf8(c.bytes), c.expected) << c.bytes;
}

TEST(XText, Utf8ToLatin1OnlyForTextThatFits) {
    EXPECT_EQ(Utf8ToLatin1("Caf\xC3\xA9 \xC3\xBF"), std::optional<std::string>("Caf\xE9 \xFF"));
    EXPECT_EQ(Utf8ToLatin1("plain"), std::optional<std::string>("plain"));
    EXPECT_EQ(Utf8ToLatin1("\xE2\x82\xAC"), std::nullopt);       // the euro sign
    EXPECT_EQ(Utf8ToLatin1("\xC4\x80"), std::nullopt);           // U+0100
}

TEST(XText, CutNeverSplitsACharacter) {
    const std::string euro = "\xE2\x82\xAC";
    EXPECT_EQ(CutUtf8("ab" + euro, 5), "ab" + euro);
    EXPECT_EQ(CutUtf8("ab" + euro, 4), "ab");
    EXPECT_EQ(CutUtf8("ab" + euro, 3), "ab");
    EXPECT_EQ(CutUtf8("ab" + euro + "c", 5), "ab" + euro);
    EXPECT_EQ(CutUtf8(euro, 2), "");
}

}  // namespace
}  // namespace popsweep::x11
