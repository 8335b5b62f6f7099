// How a rule judges a window title. A rule's display entry is its text, a TAB
// and its marker: "*" the text occurs anywhere, "#" the title starts with it,
// "%" it ends two characters before the end of the title (or 32 before the
// end when the title carries " - Microsoft Internet Explorer").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace popsweep {

struct RuleVerdict {
    bool matched = false;
    char marker = '\0';       // the entry's last character; '\0' for an entry too short to be a rule
    std::string_view text;    // the rule's text (a view into the entry)
    // 1-based character position of the first occurrence of the text in the
    // title; 0 when it does not occur.
    std::size_t position = 0;
    std::size_t titleLength = 0;  // in characters
    std::size_t textLength = 0;   // in characters
    std::size_t allowance = 0;    // 30 when the title carries the browser suffix, else 0
};

// Judges one rule (display entry) against one title. Searches are
// case-sensitive and find an empty text at position 1. Characters are UTF-8
// code points (bytes of a plain 8-bit title count one each).
RuleVerdict JudgeRule(std::string_view displayEntry, std::string_view title);
inline bool RuleMatches(std::string_view displayEntry, std::string_view title) {
    return JudgeRule(displayEntry, title).matched;
}

// A whole rule list made ready to judge many titles: one pass over a title
// finds the first occurrence of every rule text at once (a multi-pattern
// automaton), so a cycle costs little more than one look-up per rule.
class RuleMatcher {
public:
    explicit RuleMatcher(const std::vector<std::string>& displayEntries);

    // matches[r] becomes 1 when rule r matches `title`, else 0.
    void Match(std::string_view title, std::vector<char>& matches) const;

private:
    struct Rule {
        char marker = '\0';
        int pattern = -1;  // distinct text; -1 for the empty text
        std::size_t textLength = 0;  // characters
        std::size_t textBytes = 0;
    };
    struct Node {
        std::uint32_t edgeBegin = 0;
        std::uint32_t edgeEnd = 0;
        std::int32_t fail = 0;
        std::int32_t dictionary = -1;  // nearest node down the failure chain that ends a text
        std::int32_t pattern = -1;     // the text that ends here
    };
    struct Edge {
        unsigned char byte;
        std::int32_t target;
    };

    std::int32_t step(std::int32_t node, unsigned char byte) const;

    std::vector<Rule> rules_;
    // The rules of each text (positions into patternRules_, one more than
    // there are texts), and the rules whose text is empty.
    std::vector<std::uint32_t> patternRuleBegin_;
    std::vector<std::uint32_t> patternRules_;
    std::vector<std::uint32_t> emptyTextRules_;
    std::vector<Node> nodes_;
    std::vector<Edge> edges_;
    std::size_t patternCount_ = 0;
    // Per-call scratch: where each text was first found (end byte + 1) and in which call.
    mutable std::vector<std::size_t> firstEnd_;
    mutable std::vector<std::uint64_t> seenIn_;
    mutable std::vector<std::uint32_t> found_;
    mutable std::uint64_t calls_ = 0;
};

}  // namespace popsweep
