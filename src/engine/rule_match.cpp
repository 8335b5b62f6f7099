#include "engine/rule_match.h"

#include <algorithm>
#include <deque>
#include <map>
#include <unordered_map>

namespace popsweep {
namespace {

constexpr std::string_view kBrowserSuffix = " - Microsoft Internet Explorer";

// UTF-8 code points: every byte that does not continue a sequence.
std::size_t CharacterCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

bool ValidMarker(char marker) { return marker == '*' || marker == '#' || marker == '%'; }

// The decision once the first occurrence (a byte offset, npos for none) is known.
bool Decide(char marker, std::size_t textLength, std::string_view title, std::size_t offset,
            RuleVerdict* verdict) {
    if (offset == std::string_view::npos) return false;
    if (verdict) verdict->position = CharacterCount(title.substr(0, offset)) + 1;
    switch (marker) {
        case '*':
            return true;
        case '#':
            return offset == 0;
        case '%': {
            const std::size_t position = CharacterCount(title.substr(0, offset)) + 1;
            const std::size_t allowance =
                title.find(kBrowserSuffix) != std::string_view::npos ? kBrowserSuffix.size() : 0;
            const std::size_t titleLength = CharacterCount(title);
            if (verdict) verdict->allowance = allowance;
            return position + textLength + 1 + allowance == titleLength;
        }
        default:
            return false;
    }
}

}  // namespace

RuleVerdict JudgeRule(std::string_view displayEntry, std::string_view title) {
    RuleVerdict verdict;
    verdict.titleLength = CharacterCount(title);
    if (displayEntry.size() < 2) return verdict;
    verdict.marker = displayEntry.back();
    verdict.text = displayEntry.substr(0, displayEntry.size() - 2);
    verdict.textLength = CharacterCount(verdict.text);
    if (!ValidMarker(verdict.marker)) return verdict;
    verdict.matched = Decide(verdict.marker, verdict.textLength, title, title.find(verdict.text),
                             &verdict);
    return verdict;
}

RuleMatcher::RuleMatcher(const std::vector<std::string>& displayEntries) {
    // Trie of the distinct texts, built with ordered child maps, then laid out flat.
    std::vector<std::map<unsigned char, std::int32_t>> children(1);
    std::vector<std::int32_t> endsText(1, -1);
    std::unordered_map<std::string_view, int> patternOf;

    rules_.reserve(displayEntries.size());
    for (const auto& entry : displayEntries) {
        Rule rule;
        if (entry.size() >= 2 && ValidMarker(entry.back())) {
            rule.marker = entry.back();
            const std::string_view text = std::string_view(entry).substr(0, entry.size() - 2);
            rule.textBytes = text.size();
            rule.textLength = CharacterCount(text);
            if (!text.empty()) {
                auto [it, added] = patternOf.emplace(text, static_cast<int>(patternCount_));
                if (added) {
                    ++patternCount_;
                    std::int32_t node = 0;
                    for (char c : text) {
                        const auto byte = static_cast<unsigned char>(c);
                        auto child = children[node].find(byte);
                        if (child == children[node].end()) {
                            child = children[node].emplace(byte, static_cast<std::int32_t>(children.size())).first;
                            children.emplace_back();
                            endsText.push_back(-1);
                        }
                        node = child->second;
                    }
                    endsText[node] = it->second;
                }
                rule.pattern = it->second;
            }
        }
        rules_.push_back(rule);
    }

    nodes_.resize(children.size());
    for (std::size_t n = 0; n < children.size(); ++n) {
        nodes_[n].edgeBegin = static_cast<std::uint32_t>(edges_.size());
        for (const auto& [byte, target] : children[n]) edges_.push_back({byte, target});
        nodes_[n].edgeEnd = static_cast<std::uint32_t>(edges_.size());
        nodes_[n].pattern = endsText[n];
    }

    // Failure and dictionary links, breadth first.
    std::deque<std::int32_t> queue;
    for (const auto& [byte, target] : children[0]) {
        nodes_[target].fail = 0;
        queue.push_back(target);
    }
    while (!queue.empty()) {
        const std::int32_t node = queue.front();
        queue.pop_front();
        for (const auto& [byte, target] : children[node]) {
            std::int32_t fallback = nodes_[node].fail;
            while (fallback != 0 && step(fallback, byte) < 0) fallback = nodes_[fallback].fail;
            const std::int32_t next = step(fallback, byte);
            nodes_[target].fail = next >= 0 && next != target ? next : 0;
            const Node& failNode = nodes_[nodes_[target].fail];
            nodes_[target].dictionary =
                failNode.pattern >= 0 ? nodes_[target].fail : failNode.dictionary;
            queue.push_back(target);
        }
    }
    // Which rules use each text, so a title costs only the rules whose text it holds.
    patternRuleBegin_.assign(patternCount_ + 1, 0);
    for (const Rule& rule : rules_) {
        if (rule.pattern >= 0) ++patternRuleBegin_[static_cast<std::size_t>(rule.pattern) + 1];
    }
    for (std::size_t p = 0; p < patternCount_; ++p) patternRuleBegin_[p + 1] += patternRuleBegin_[p];
    patternRules_.resize(patternRuleBegin_.back());
    std::vector<std::uint32_t> fill(patternRuleBegin_.begin(), patternRuleBegin_.end() - 1);
    for (std::size_t r = 0; r < rules_.size(); ++r) {
        const Rule& rule = rules_[r];
        if (rule.pattern >= 0) {
            patternRules_[fill[static_cast<std::size_t>(rule.pattern)]++] = static_cast<std::uint32_t>(r);
        } else if (rule.marker != '\0') {
            emptyTextRules_.push_back(static_cast<std::uint32_t>(r));
        }
    }
    firstEnd_.assign(patternCount_, 0);
    seenIn_.assign(patternCount_, 0);
}

std::int32_t RuleMatcher::step(std::int32_t node, unsigned char byte) const {
    const Node& n = nodes_[node];
    const auto begin = edges_.begin() + n.edgeBegin;
    const auto end = edges_.begin() + n.edgeEnd;
    const auto edge =
        std::lower_bound(begin, end, byte, [](const Edge& e, unsigned char b) { return e.byte < b; });
    return edge != end && edge->byte == byte ? edge->target : -1;
}

void RuleMatcher::Match(std::string_view title, std::vector<char>& matches) const {
    const std::uint64_t call = ++calls_;
    found_.clear();
    std::int32_t node = 0;
    for (std::size_t i = 0; i < title.size(); ++i) {
        const auto byte = static_cast<unsigned char>(title[i]);
        std::int32_t next;
        while ((next = step(node, byte)) < 0 && node != 0) node = nodes_[node].fail;
        node = next < 0 ? 0 : next;
        // Every text ending here; only its first occurrence matters.
        for (std::int32_t hit = nodes_[node].pattern >= 0 ? node : nodes_[node].dictionary; hit >= 0;
             hit = nodes_[hit].dictionary) {
            const auto pattern = static_cast<std::size_t>(nodes_[hit].pattern);
            if (seenIn_[pattern] != call) {
                seenIn_[pattern] = call;
                firstEnd_[pattern] = i + 1;
                found_.push_back(static_cast<std::uint32_t>(pattern));
            }
        }
    }

    matches.assign(rules_.size(), 0);
    for (const std::uint32_t pattern : found_) {
        for (std::uint32_t i = patternRuleBegin_[pattern]; i < patternRuleBegin_[pattern + 1]; ++i) {
            const std::uint32_t r = patternRules_[i];
            const Rule& rule = rules_[r];
            matches[r] = Decide(rule.marker, rule.textLength, title,
                                firstEnd_[pattern] - rule.textBytes, nullptr);
        }
    }
    // The empty text is found at the start of every title.
    for (const std::uint32_t r : emptyTextRules_) {
        matches[r] = Decide(rules_[r].marker, 0, title, 0, nullptr);
    }
}

}  // namespace popsweep
