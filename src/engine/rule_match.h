// How a rule judges a window title. A rule's display entry is its text, a TAB
// and its marker: "*" the text occurs anywhere, "#" the title starts with it,
// "%" it ends two characters before the end of the title, or two before the
// browser's suffix: 32 before the end when the title carries " - Microsoft
// Internet Explorer", else two before the longest known suffix the title ends
// with (" — Mozilla Firefox", " - Chromium", ...; TitleSuffixes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/browser_classes.h"

namespace popsweep {

// Counted wherever it stands in a title, unlike the suffixes of TitleSuffixes.
constexpr std::string_view kExplorerSuffix = " - Microsoft Internet Explorer";

struct RuleVerdict {
    bool matched = false;
    char marker = '\0';       // the entry's last character; '\0' for an entry too short to be a rule
    std::string_view text;    // the rule's text (a view into the entry)
    // 1-based character position of the first occurrence of the text in the
    // title; 0 when it does not occur.
    std::size_t position = 0;
    std::size_t titleLength = 0;  // in characters
    std::size_t textLength = 0;   // in characters
    // End rules: the browser suffix allowed for, in characters (30 for the
    // Internet Explorer one), and the suffix itself (a view into the title);
    // 0 and empty when the title carries none.
    std::size_t allowance = 0;
    std::string_view suffix;
};

// Judges one rule (display entry) against one title. Searches are
// case-sensitive and find an empty text at position 1. Characters are UTF-8
// code points (bytes of a plain 8-bit title count one each).
RuleVerdict JudgeRule(std::string_view displayEntry, std::string_view title,
                      const TitleSuffixes& suffixes = TitleSuffixes::BuiltIn());
inline bool RuleMatches(std::string_view displayEntry, std::string_view title,
                        const TitleSuffixes& suffixes = TitleSuffixes::BuiltIn()) {
    return JudgeRule(displayEntry, title, suffixes).matched;
}

// A whole rule list made ready to judge many titles: one pass over a title
// finds the first occurrence of every rule text at once (a multi-pattern
// automaton), so a cycle costs little more than one look-up per rule. The
// automaton holds at most the first kKeyBytes bytes of a text; the rest of a
// longer text is compared where those bytes are found, so the memory stays a
// small multiple of the rule text however long a rule is.
class RuleMatcher {
public:
    explicit RuleMatcher(const std::vector<std::string>& displayEntries,
                         TitleSuffixes suffixes = TitleSuffixes::BuiltIn());

    // matches[r] becomes 1 when rule r matches `title`, else 0.
    void Match(std::string_view title, std::vector<char>& matches) const;
    // The positions of the rules that match `title`, in ascending order; most
    // titles match none, and then this costs one pass over the title.
    void MatchingRules(std::string_view title, std::vector<std::uint32_t>& rules) const;

    // The suffixes its End rules look past.
    const TitleSuffixes& suffixes() const { return suffixes_; }

    // Texts up to this long are found by the automaton alone.
    static constexpr std::size_t kKeyBytes = 64;

private:
    struct Text {
        std::size_t bytes = 0;
        std::size_t characters = 0;
        std::size_t tailBegin = 0;  // in tails_: the bytes after the key, bytes - kKeyBytes of them
    };

    // Lays out the trie of the keys (ordered, distinct; key k is the bytes
    // from keyBegin[k] to keyBegin[k + 1]) and says which node ends each key.
    std::vector<std::uint32_t> buildTrie(std::string_view keyBytes,
                                         const std::vector<std::size_t>& keyBegin);
    void linkFailures();
    // The node reached from `node` over `byte`; -1 when there is none.
    std::int32_t child(std::uint32_t node, unsigned char byte) const;
    bool isKey(std::uint32_t node) const { return (keyBits_[node >> 6] >> (node & 63)) & 1; }
    bool endsAKey(std::uint32_t node) const { return (outputBits_[node >> 6] >> (node & 63)) & 1; }
    std::uint32_t keyOf(std::uint32_t node) const;

    TitleSuffixes suffixes_;
    std::vector<char> markers_;  // each rule's marker; '\0' for an entry that is no rule
    std::vector<std::uint32_t> emptyTextRules_;
    // The distinct texts in byte order; the rules of each text (positions
    // into textRules_, one more than there are texts).
    std::vector<Text> texts_;
    std::string tails_;
    std::vector<std::uint32_t> textRuleBegin_;
    std::vector<std::uint32_t> textRules_;
    // The keys in byte order: the texts of each (positions into texts_, one
    // more than there are keys), and which key each key node ends, counted
    // in the order of the nodes.
    std::vector<std::uint32_t> keyTextBegin_;
    std::vector<std::uint32_t> keyAtRank_;

    // The automaton of the keys, its nodes numbered breadth first, so that the
    // children of a node are consecutive nodes in the order of their bytes.
    std::vector<unsigned char> labels_;        // the byte on the way into each node
    std::vector<std::uint32_t> firstChild_;    // one more than there are nodes
    std::vector<std::uint32_t> fail_;          // longest proper suffix that is also a node
    std::vector<std::uint64_t> keyBits_;       // the nodes that end a key
    std::vector<std::uint32_t> keyRankBefore_;  // keys in the words before each word of keyBits_
    std::vector<std::uint64_t> outputBits_;    // the nodes with a key down their failure chain
    std::int32_t rootChild_[256];

    // Per-call scratch: where each text was first found (end byte + 1; 0 not
    // yet), and the texts found.
    mutable std::vector<std::size_t> firstEnd_;
    mutable std::vector<std::uint32_t> found_;
};

}  // namespace popsweep
