#include "engine/rule_match.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <optional>
#include <utility>

namespace popsweep {
namespace {

// UTF-8 code points: every byte that does not continue a sequence.
std::size_t CharacterCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

bool ValidMarker(char marker) { return marker == '*' || marker == '#' || marker == '%'; }

// What an End rule needs of a title, the same for every End rule: measured
// once per title, and only when an End rule's text is found in it.
struct EndMeasure {
    std::size_t titleLength = 0;  // in characters
    std::size_t allowance = 0;    // in characters
    std::string_view suffix;
};

EndMeasure MeasureForEnd(std::string_view title, const TitleSuffixes& suffixes) {
    EndMeasure measure;
    measure.titleLength = CharacterCount(title);
    // Internet Explorer's suffix counts wherever it stands, as it always has;
    // the others only at the end, where the browsers put them.
    const std::size_t explorer = title.find(kExplorerSuffix);
    if (explorer != std::string_view::npos) {
        measure.allowance = kExplorerSuffix.size();
        measure.suffix = title.substr(explorer, kExplorerSuffix.size());
    } else {
        measure.suffix = suffixes.SuffixOf(title);
        measure.allowance = CharacterCount(measure.suffix);
    }
    return measure;
}

// The decision once the first occurrence (a byte offset, npos for none) is
// known; `endMeasure` gives the title's EndMeasure.
template <typename EndMeasureOf>
bool Decide(char marker, std::size_t textLength, std::string_view title, std::size_t offset,
            EndMeasureOf&& endMeasure, RuleVerdict* verdict) {
    if (offset == std::string_view::npos) return false;
    if (verdict) verdict->position = CharacterCount(title.substr(0, offset)) + 1;
    switch (marker) {
        case '*':
            return true;
        case '#':
            return offset == 0;
        case '%': {
            const std::size_t position = CharacterCount(title.substr(0, offset)) + 1;
            const EndMeasure& measure = endMeasure();
            if (verdict) {
                verdict->allowance = measure.allowance;
                verdict->suffix = measure.suffix;
            }
            return position + textLength + 1 + measure.allowance == measure.titleLength;
        }
        default:
            return false;
    }
}

}  // namespace

RuleVerdict JudgeRule(std::string_view displayEntry, std::string_view title,
                      const TitleSuffixes& suffixes) {
    RuleVerdict verdict;
    verdict.titleLength = CharacterCount(title);
    if (displayEntry.size() < 2) return verdict;
    verdict.marker = displayEntry.back();
    verdict.text = displayEntry.substr(0, displayEntry.size() - 2);
    verdict.textLength = CharacterCount(verdict.text);
    if (!ValidMarker(verdict.marker)) return verdict;
    EndMeasure measure;
    verdict.matched = Decide(
        verdict.marker, verdict.textLength, title, title.find(verdict.text),
        [&]() -> const EndMeasure& { return measure = MeasureForEnd(title, suffixes); }, &verdict);
    return verdict;
}

RuleMatcher::RuleMatcher(const std::vector<std::string>& displayEntries, TitleSuffixes suffixes)
    : suffixes_(std::move(suffixes)) {
    // The rules with a text, ordered by their text: equal texts become runs,
    // and the keys (their first kKeyBytes bytes) come out ordered too.
    struct RuleText {
        std::string_view text;
        std::size_t characters;  // counted here, while the entries are read in their order
        std::uint32_t rule;
    };
    std::vector<RuleText> byText;
    markers_.assign(displayEntries.size(), '\0');
    for (std::size_t r = 0; r < displayEntries.size(); ++r) {
        const std::string& entry = displayEntries[r];
        if (entry.size() < 2 || !ValidMarker(entry.back())) continue;
        markers_[r] = entry.back();
        if (entry.size() == 2) {
            emptyTextRules_.push_back(static_cast<std::uint32_t>(r));
        } else {
            const std::string_view text = std::string_view(entry).substr(0, entry.size() - 2);
            byText.push_back({text, CharacterCount(text), static_cast<std::uint32_t>(r)});
        }
    }
    std::sort(byText.begin(), byText.end(),
              [](const RuleText& a, const RuleText& b) { return a.text < b.text; });

    // The distinct texts (as the first of their run in byText) and the
    // distinct keys (as the first of their run of texts).
    std::vector<std::uint32_t> textStart;
    std::vector<std::uint32_t> keyStart;
    auto textOf = [&](std::size_t t) { return byText[textStart[t]].text; };
    for (std::size_t i = 0; i < byText.size(); ++i) {
        if (i > 0 && byText[i].text == byText[i - 1].text) continue;
        textStart.push_back(static_cast<std::uint32_t>(i));
        const std::size_t t = textStart.size() - 1;
        if (t == 0 || textOf(t).substr(0, kKeyBytes) != textOf(t - 1).substr(0, kKeyBytes))
            keyStart.push_back(static_cast<std::uint32_t>(t));
    }
    const std::size_t textCount = textStart.size();
    const std::size_t keyCount = keyStart.size();
    textStart.push_back(static_cast<std::uint32_t>(byText.size()));
    keyStart.push_back(static_cast<std::uint32_t>(textCount));

    std::vector<std::uint32_t> keyNode;
    {
        // Side by side, the keys stay in the cache while the trie reads them
        // over and over, level by level.
        std::string keyBytes;
        std::vector<std::size_t> keyBegin;
        keyBegin.reserve(keyCount + 1);
        for (std::size_t k = 0; k < keyCount; ++k) {
            keyBegin.push_back(keyBytes.size());
            keyBytes.append(textOf(keyStart[k]).substr(0, kKeyBytes));
        }
        keyBegin.push_back(keyBytes.size());
        keyNode = buildTrie(keyBytes, keyBegin);
    }

    // The texts in their order, so that the texts of a key are side by side.
    keyAtRank_.resize(keyCount);
    for (std::size_t k = 0; k < keyCount; ++k)
        keyAtRank_[keyOf(keyNode[k])] = static_cast<std::uint32_t>(k);
    std::vector<std::uint32_t>().swap(keyNode);
    keyTextBegin_.assign(keyStart.begin(), keyStart.end());
    texts_.reserve(textCount);
    textRuleBegin_.reserve(textCount + 1);
    textRules_.reserve(byText.size());
    std::size_t tailBytes = 0;
    for (std::size_t t = 0; t < textCount; ++t) {
        if (textOf(t).size() > kKeyBytes) tailBytes += textOf(t).size() - kKeyBytes;
    }
    tails_.reserve(tailBytes);
    for (std::size_t t = 0; t < textCount; ++t) {
        const RuleText& first = byText[textStart[t]];
        texts_.push_back({first.text.size(), first.characters, tails_.size()});
        if (first.text.size() > kKeyBytes) tails_.append(first.text.substr(kKeyBytes));
        textRuleBegin_.push_back(static_cast<std::uint32_t>(textRules_.size()));
        for (std::uint32_t i = textStart[t]; i < textStart[t + 1]; ++i)
            textRules_.push_back(byText[i].rule);
    }
    textRuleBegin_.push_back(static_cast<std::uint32_t>(textRules_.size()));

    linkFailures();
    firstEnd_.assign(texts_.size(), 0);
}

std::vector<std::uint32_t> RuleMatcher::buildTrie(std::string_view keyBytes,
                                                  const std::vector<std::size_t>& keyBegin) {
    auto key = [&](std::size_t k) {
        return keyBytes.substr(keyBegin[k], keyBegin[k + 1] - keyBegin[k]);
    };
    const std::size_t keyCount = keyBegin.size() - 1;
    // One level at a time: a node stands for the keys that share its prefix,
    // a run of the ordered keys, which its children split by their next byte.
    // Every byte of every key is looked at once.
    struct Run {
        std::uint32_t begin;
        std::uint32_t end;
    };
    std::vector<std::uint32_t> keyNode(keyCount);
    std::vector<Run> level{{0, static_cast<std::uint32_t>(keyCount)}};
    std::vector<Run> next;
    labels_.push_back(0);
    for (std::size_t depth = 0; !level.empty(); ++depth) {
        next.clear();
        for (const Run& run : level) {
            const auto node = static_cast<std::uint32_t>(firstChild_.size());
            firstChild_.push_back(static_cast<std::uint32_t>(labels_.size()));
            std::uint32_t k = run.begin;
            // A key that is the prefix itself is the first of the run.
            if (k < run.end && key(k).size() == depth) keyNode[k++] = node;
            while (k < run.end) {
                const char byte = key(k)[depth];
                std::uint32_t end = k + 1;
                while (end < run.end && key(end)[depth] == byte) ++end;
                labels_.push_back(static_cast<unsigned char>(byte));
                next.push_back({k, end});
                k = end;
            }
        }
        level.swap(next);
    }
    const std::size_t nodeCount = labels_.size();
    firstChild_.push_back(static_cast<std::uint32_t>(nodeCount));

    const std::size_t words = (nodeCount + 63) / 64;
    keyBits_.assign(words, 0);
    for (const std::uint32_t node : keyNode) keyBits_[node >> 6] |= std::uint64_t{1} << (node & 63);
    keyRankBefore_.resize(words);
    std::uint32_t rank = 0;
    for (std::size_t w = 0; w < words; ++w) {
        keyRankBefore_[w] = rank;
        rank += static_cast<std::uint32_t>(std::popcount(keyBits_[w]));
    }
    return keyNode;
}

void RuleMatcher::linkFailures() {
    // Breadth first: a node's failure is shallower than the node, so it is
    // always complete before it is needed.
    std::fill(std::begin(rootChild_), std::end(rootChild_), -1);
    for (std::uint32_t c = firstChild_[0]; c < firstChild_[1]; ++c)
        rootChild_[labels_[c]] = static_cast<std::int32_t>(c);
    const std::size_t nodeCount = labels_.size();
    fail_.assign(nodeCount, 0);
    outputBits_.assign(keyBits_.size(), 0);
    for (std::uint32_t node = 0; node < nodeCount; ++node) {
        for (std::uint32_t c = firstChild_[node]; c < firstChild_[node + 1]; ++c) {
            if (node != 0) {
                std::uint32_t fallback = fail_[node];
                std::int32_t target;
                while ((target = child(fallback, labels_[c])) < 0 && fallback != 0)
                    fallback = fail_[fallback];
                fail_[c] = target < 0 ? 0 : static_cast<std::uint32_t>(target);
            }
            if (isKey(c) || endsAKey(fail_[c])) outputBits_[c >> 6] |= std::uint64_t{1} << (c & 63);
        }
    }
}

std::int32_t RuleMatcher::child(std::uint32_t node, unsigned char byte) const {
    if (node == 0) return rootChild_[byte];
    const auto begin = labels_.begin() + firstChild_[node];
    const auto end = labels_.begin() + firstChild_[node + 1];
    const auto at = std::lower_bound(begin, end, byte);
    return at != end && *at == byte ? static_cast<std::int32_t>(at - labels_.begin()) : -1;
}

std::uint32_t RuleMatcher::keyOf(std::uint32_t node) const {
    const std::uint64_t below = (std::uint64_t{1} << (node & 63)) - 1;
    return keyRankBefore_[node >> 6] +
           static_cast<std::uint32_t>(std::popcount(keyBits_[node >> 6] & below));
}

void RuleMatcher::Match(std::string_view title, std::vector<char>& matches) const {
    std::vector<std::uint32_t> rules;
    MatchingRules(title, rules);
    matches.assign(markers_.size(), 0);
    for (const std::uint32_t r : rules) matches[r] = 1;
}

void RuleMatcher::MatchingRules(std::string_view title, std::vector<std::uint32_t>& rules) const {
    rules.clear();
    found_.clear();
    std::uint32_t node = 0;
    for (std::size_t i = 0; i < title.size(); ++i) {
        const auto byte = static_cast<unsigned char>(title[i]);
        std::int32_t next;
        while ((next = child(node, byte)) < 0 && node != 0) node = fail_[node];
        node = next < 0 ? 0 : static_cast<std::uint32_t>(next);
        if (!endsAKey(node)) continue;
        // Every key ending here; a text is found where its key is and the
        // rest of it follows. Only a text's first occurrence matters.
        const std::size_t end = i + 1;
        for (std::uint32_t hit = node; hit != 0; hit = fail_[hit]) {
            if (!isKey(hit)) continue;
            const std::uint32_t k = keyAtRank_[keyOf(hit)];
            for (std::uint32_t t = keyTextBegin_[k]; t < keyTextBegin_[k + 1]; ++t) {
                if (firstEnd_[t] != 0) continue;
                const Text& text = texts_[t];
                const std::size_t tailBytes = text.bytes > kKeyBytes ? text.bytes - kKeyBytes : 0;
                if (tailBytes > title.size() - end ||
                    title.compare(end, tailBytes, tails_.data() + text.tailBegin, tailBytes) != 0) {
                    continue;
                }
                firstEnd_[t] = end + tailBytes;
                found_.push_back(t);
            }
        }
    }

    std::optional<EndMeasure> measure;
    const auto endMeasure = [&]() -> const EndMeasure& {
        if (!measure) measure = MeasureForEnd(title, suffixes_);
        return *measure;
    };
    for (const std::uint32_t t : found_) {
        const Text& text = texts_[t];
        for (std::uint32_t i = textRuleBegin_[t]; i < textRuleBegin_[t + 1]; ++i) {
            const std::uint32_t r = textRules_[i];
            if (Decide(markers_[r], text.characters, title, firstEnd_[t] - text.bytes, endMeasure,
                       nullptr))
                rules.push_back(r);
        }
        firstEnd_[t] = 0;
    }
    // The empty text is found at the start of every title.
    for (const std::uint32_t r : emptyTextRules_) {
        if (Decide(markers_[r], 0, title, 0, endMeasure, nullptr)) rules.push_back(r);
    }
    std::sort(rules.begin(), rules.end());
}

}  // namespace popsweep
