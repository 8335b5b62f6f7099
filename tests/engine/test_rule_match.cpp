#include <gtest/gtest.h>

#include <random>

#include "engine/rule_match.h"

namespace popsweep {
namespace {

const std::string kSuffix = " - Microsoft Internet Explorer";

struct MatchCase {
    const char* name;
    std::string entry;  // display form: text, TAB, marker
    std::string title;
    bool matches;
};

class RuleMatchTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RuleMatchTable, JudgeRuleAndTheCompiledListAgree) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(RuleMatches(c.entry, c.title), c.matches);
    // The same rule inside a list of others, judged by the compiled list.
    const std::vector<std::string> list = {"zzz\t*", c.entry, "\t?"};
    RuleMatcher matcher(list);
    std::vector<char> matches;
    matcher.Match(c.title, matches);
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[1] != 0, c.matches);
    EXPECT_EQ(matches[2], 0) << "a rule of another marker never matches";
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RuleMatchTable,
    ::testing::Values(
        MatchCase{"MiddleInsideBrowserTitle", "casino\t*", "Free casino" + kSuffix, true},
        MatchCase{"StartAtBeginning", "Free\t#", "Free casino" + kSuffix, true},
        MatchCase{"StartNotAtBeginning", "casino\t#", "Free casino" + kSuffix, false},
        MatchCase{"StartFirstOccurrenceDecides", "ab\t#", "xab ab", false},
        MatchCase{"EndTwoBeforeTheEnd", "abc\t%", "abcXY", true},
        MatchCase{"EndAtTheVeryEndIsNoMatch", "abcXY\t%", "abcXY", false},
        MatchCase{"EndWithBrowserSuffix", "abc\t%", "abcXY" + kSuffix, true},
        MatchCase{"EndFirstOccurrenceDecides", "abc\t%", "abcabcXY", false},
        MatchCase{"EndSuffixAnywhereCounts", "abc\t%", "x - Microsoft Internet Explorer abcXY", false},
        MatchCase{"EndNotFound", "qq\t%", "abcXY", false},
        MatchCase{"EndCountsCharactersNotBytes", "abc\t%", "abcX\xC3\xA9", true},
        MatchCase{"EmptyMiddleMatchesAll", "\t*", "Anything", true},
        MatchCase{"EmptyStartMatchesAll", "\t#", "Anything", true},
        MatchCase{"EmptyEndOnlyTwoCharacterTitles", "\t%", "ab", true},
        MatchCase{"EmptyEndLongerTitle", "\t%", "abc", false},
        MatchCase{"CaseSensitive", "Casino\t*", "free casino", false},
        MatchCase{"OtherMarker", "casino\t?", "casino", false},
        MatchCase{"TooShortEntry", "*", "casino", false},
        MatchCase{"EmptyEntry", "", "casino", false},
        MatchCase{"TabInsideText", "a\tb\t*", "xa\tby", true}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return info.param.name; });

TEST(RuleVerdict, ExplainsWhereTheTextWasFound) {
    const RuleVerdict v = JudgeRule("abc\t%", "abcXY" + kSuffix);
    EXPECT_TRUE(v.matched);
    EXPECT_EQ(v.marker, '%');
    EXPECT_EQ(v.text, "abc");
    EXPECT_EQ(v.position, 1u);
    EXPECT_EQ(v.allowance, 30u);
    EXPECT_EQ(v.titleLength, 35u);
}

// The compiled list must say exactly what judging rule by rule says, for texts
// that overlap, repeat, nest and share prefixes and suffixes.
TEST(RuleMatcher, AgreesWithRuleByRuleJudgementOnRandomLists) {
    std::mt19937 random(20261213);
    const std::string alphabet = "ab \xC3\xA9";
    auto text = [&](int maxLength) {
        std::string t;
        const int length = std::uniform_int_distribution<int>(0, maxLength)(random);
        for (int i = 0; i < length; ++i) {
            t += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
        }
        return t;
    };
    const std::string markers = "*#%?";
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> list;
        for (int r = 0; r < 40; ++r) {
            list.push_back(text(4) + "\t" +
                           markers[std::uniform_int_distribution<std::size_t>(0, 3)(random)]);
        }
        RuleMatcher matcher(list);
        std::vector<char> matches;
        for (int t = 0; t < 20; ++t) {
            std::string title = text(12);
            if (t % 5 == 0) title += kSuffix;
            if (t % 5 == 1) title += " \xE2\x80\x94 Mozilla Firefox";
            if (t % 5 == 2) title += " - Chromium";
            matcher.Match(title, matches);
            for (std::size_t r = 0; r < list.size(); ++r) {
                ASSERT_EQ(matches[r] != 0, RuleMatches(list[r], title))
                    << "rule '" << list[r] << "' title '" << title << "'";
            }
        }
    }
}

// Texts longer than the compiled list's keys are found where their first bytes
// are and the rest follows. The texts here are cut from one random string
// around the key's length, many starting at the same place (so they share
// their key, and one text may be the key itself); the titles are cut from the
// same string, a text may follow a false start of its own key, and a title may
// end with a rule text and two characters more.
TEST(RuleMatcher, AgreesWithRuleByRuleJudgementOnTextsLongerThanItsKeys) {
    std::mt19937 random(20261214);
    auto uniform = [&](std::size_t low, std::size_t high) {
        return std::uniform_int_distribution<std::size_t>(low, high)(random);
    };
    const char* pieces[] = {"a", "b", "a", "b", "\xC3\xA9"};
    std::string source;
    while (source.size() < 400) source += pieces[uniform(0, 4)];
    const std::size_t key = RuleMatcher::kKeyBytes;
    const std::string markers = "*#%";

    for (int round = 0; round < 40; ++round) {
        std::vector<std::string> texts;
        for (int r = 0; r < 30; ++r) {
            std::string text = source.substr(uniform(0, 12), uniform(key - 2, key + 40));
            if (r % 4 == 0) text.back() = text.back() == 'a' ? 'b' : 'a';  // a tail that differs
            texts.push_back(text);
        }
        texts.push_back(source.substr(0, key));
        std::vector<std::string> list;
        for (const auto& text : texts) list.push_back(text + "\t" + markers[uniform(0, 2)]);
        RuleMatcher matcher(list);

        std::vector<std::string> titles;
        for (int t = 0; t < 20; ++t) titles.push_back(source.substr(uniform(0, 40), uniform(0, 250)));
        for (int t = 0; t < 10; ++t) {
            const std::string& text = texts[uniform(0, texts.size() - 1)];
            const std::string start = source.substr(uniform(0, 20), uniform(0, key + 10));
            titles.push_back(start + text + "XY");
            titles.push_back(text.substr(0, key) + "b" + text + (t % 2 ? kSuffix : "Z"));
        }
        std::vector<char> matches;
        int matched = 0;
        for (const auto& title : titles) {
            matcher.Match(title, matches);
            for (std::size_t r = 0; r < list.size(); ++r) {
                ASSERT_EQ(matches[r] != 0, RuleMatches(list[r], title))
                    << "rule '" << list[r] << "' title '" << title << "'";
                matched += matches[r] != 0;
            }
        }
        EXPECT_GT(matched, 0) << "the round judged no match at all";
    }
}

}  // namespace
}  // namespace popsweep
