/*
 * Keeps the shown rule list (personal rules first, then default rules) in step with the two rule
 * files and with a sorted index of the default lines. Loading reads popsweep.lst into both the
 * shown list and repeated_, indexes it, then puts the personal lines in front. Adding, removing
 * and clearing change the shown list through insertShown and removeShown, which bump the
 * generation and tell the observer, and then rewrite the file that owns the touched position.
 * Personal saves are skipped while loading, and a file that exists but failed to read is not
 * written by these saves.
 */
#include "rules/rule_store.h"

#include <algorithm>
#include <iterator>

#include "base/localized_text.h"
#include "base/paths.h"
#include "rules/rule_lines.h"

namespace popsweep {

// Moves the leading marker character behind the text and a TAB: "*casino" becomes "casino\t*". An
// empty line becomes a lone TAB, which StoredFormOf turns back into an empty line.
std::string DisplayFormOf(std::string_view stored) {
    if (stored.empty()) return "\t";
    std::string entry(stored.substr(1));
    entry += '\t';
    entry += stored.front();
    return entry;
}

std::string RuleTextOf(std::string_view entry) {
    // Drops the TAB and the marker; an entry of fewer than two characters gives empty text.
    return std::string(entry.substr(0, entry.size() < 2 ? 0 : entry.size() - 2));
}

char RuleMarkerOf(std::string_view entry) { return entry.empty() ? '\0' : entry.back(); }

std::string StoredFormOf(std::string_view entry) {
    // An entry shorter than text, TAB, marker is the rule of an empty line.
    if (entry.size() < 2) return {};
    // Marker first, then the text: "casino\t*" gives "*casino".
    std::string stored(1, entry.back());
    stored += RuleTextOf(entry);
    return stored;
}

RuleStore::RuleStore(RuleStoreContext context)
    : ctx_(std::move(context)),
      defaultsWritable_(!ctx_.readOnly),
      personalWritable_(!ctx_.readOnly) {}

std::string RuleStore::popsweepListPath() const { return JoinPath(ctx_.programFolder, "popsweep.lst"); }
std::string RuleStore::personalListPath() const { return JoinPath(ctx_.programFolder, "personal.lst"); }
std::string RuleStore::personalTempPath() const { return JoinPath(ctx_.programFolder, "personal.tmp"); }

void RuleStore::insertShown(int position, const std::string& entry) {
    // Each change bumps the generation. During LoadRuleFiles the observer is not told of single
    // insertions; it gets the whole list through rulesReset at the end of the load.
    ++generation_;
    toClose_.insert(toClose_.begin() + position, entry);
    if (observer_ && !loading_) observer_->ruleInserted(position, entry);
}

void RuleStore::removeShown(int position) {
    ++generation_;
    toClose_.erase(toClose_.begin() + position);
    if (observer_) observer_->ruleRemoved(position);
}

void RuleStore::offerDefaultRuleDownload() {
    const std::string text =
        ctx_.texts.LocalizedText(
            "PopSweep Zavere is trying to open 'popsweep.lst' or 'personal.lst' but one file "
            "is not present. Without those files your Ad closing rules will be in blank and no "
            "PopUp windows will be closed. You can download the default rules anyway.",
            "Dialogs", "101") +
        "\r\n\r\n" +
        ctx_.texts.LocalizedText("Do you want to download the lastest default rules?",
                                 "Dialogs", "102");
    if (ctx_.messages.show({text, ctx_.windowTitle, MessageIcon::Error, MessageButtons::YesNo}) ==
            MessageAnswer::Yes &&
        ctx_.openWebSite) {
        ctx_.openWebSite();
    }
}

void RuleStore::LoadRuleFiles() {
    loading_ = true;
    // A readable popsweep.lst is appended to toClose_ in display form and kept line for line in
    // repeated_, which is then indexed so personal lines can be checked against it.
    const ReadResult defaults = ReadWholeFile(popsweepListPath());
    if (defaults.status == ReadResult::Status::Ok) {
        std::vector<std::string> lines = SplitRuleLines(defaults.data);
        toClose_.reserve(toClose_.size() + lines.size());
        repeated_.reserve(repeated_.size() + lines.size());
        for (auto& line : lines) {
            toClose_.push_back(DisplayFormOf(line));
            repeated_.push_back(std::move(line));
        }
        ++generation_;
        indexRepeatedRules();
    } else if (defaults.status == ReadResult::Status::Missing) {
        // A reader has no one to ask, and the list is simply empty.
        if (!ctx_.readOnly) offerDefaultRuleDownload();
    } else {
        // The file exists but failed to read, so it is marked unwritable and SaveDefaultRules and
        // ClearDefaultRuleFile leave it as it is.
        defaultsWritable_ = false;
        ctx_.messages.show({"PopSweep Zavere Error: " + defaults.error, ctx_.windowTitle,
                            MessageIcon::Error, MessageButtons::Ok});
    }

    // The personal rules are loaded even when the default rules could not be:
    // they are the user's own, and a later save must not replace them by a
    // list that never held them.
    const ReadResult personal = ReadWholeFile(personalListPath());
    if (personal.status == ReadResult::Status::Ok) {
        // The list comes out as if AddRule had added the lines one by one (each
        // in front of the ones before it, repeats of a default rule dropped),
        // but it is put in front of the list in one move: one insertion at a
        // time costs the square of the count. Nothing is saved, so
        // personal.lst stays byte for byte as it was.
        std::vector<std::string> lines = SplitRuleLines(personal.data);
        // Example: personal lines A, B, C with C equal to a default rule keep A and B, are
        // reversed to B, A, and land in front of the defaults, as AddRule of A then of B would
        // leave them.
        std::erase_if(lines, [this](const std::string& line) { return isRepeatedRule(line); });
        std::reverse(lines.begin(), lines.end());
        std::vector<std::string> shown;
        shown.reserve(lines.size());
        for (const auto& line : lines) shown.push_back(DisplayFormOf(line));
        toClose_.insert(toClose_.begin(), std::make_move_iterator(shown.begin()),
                        std::make_move_iterator(shown.end()));
        personal_.insert(personal_.begin(), std::make_move_iterator(lines.begin()),
                         std::make_move_iterator(lines.end()));
        ++generation_;
    } else if (personal.status == ReadResult::Status::Missing) {
        // A missing personal.lst is created empty, except for a reader.
        if (!ctx_.readOnly) WriteFileAtomically(personalListPath(), "", ctx_.fileOps);
    } else {
        personalWritable_ = false;
        ctx_.messages.show({"PopSweep Zavere Error: " + personal.error, ctx_.windowTitle,
                            MessageIcon::Error, MessageButtons::Ok});
    }
    loading_ = false;
    // The whole list goes to the observer once, then the count caption.
    if (observer_) observer_->rulesReset(toClose_);
    RefrescarNumReglas();
}

void RuleStore::indexRepeatedRules() {
    // repeatedOrder_ holds positions into repeated_ sorted by their text; the order among equal
    // lines does not matter to the lookup.
    repeatedOrder_.resize(repeated_.size());
    for (std::size_t i = 0; i < repeated_.size(); ++i) repeatedOrder_[i] = i;
    std::sort(repeatedOrder_.begin(), repeatedOrder_.end(),
              [this](std::size_t a, std::size_t b) { return repeated_[a] < repeated_[b]; });
}

bool RuleStore::isRepeatedRule(std::string_view rule) const {
    // Binary search over the sorted positions for the first text not less than rule; a match needs
    // that text to equal rule exactly.
    const auto at = std::lower_bound(
        repeatedOrder_.begin(), repeatedOrder_.end(), rule,
        [this](std::size_t i, std::string_view r) { return std::string_view(repeated_[i]) < r; });
    return at != repeatedOrder_.end() && repeated_[*at] == rule;
}

void RuleStore::AddRule(const std::string& rule, int report) {
    // A rule equal to a default line is not added, yet personal.lst is still saved; the duplicate
    // message comes after the save and only for report 1.
    const bool duplicate = isRepeatedRule(rule);
    if (!duplicate) {
        insertShown(0, DisplayFormOf(rule));
        personal_.insert(personal_.begin(), rule);
    }
    SavePersonalRules();
    if (duplicate && report == 1) {
        ctx_.messages.show({"The text you want to add is already in the database!", ctx_.windowTitle,
                            MessageIcon::Error, MessageButtons::Ok});
    }
}

void RuleStore::RemoveRuleAt(int position) {
    // Positions below the personal count belong to the personal rules, so personal.lst is
    // rewritten; any other position belongs to the defaults, which are rewritten from what follows
    // the personal rules. Example: with 3 personal rules, removing position 4 writes shown entries
    // 3 onward to popsweep.lst. A position outside the list removes nothing but still rewrites the
    // file its side points to.
    const int personalCount = static_cast<int>(personal_.size());
    const bool exists = position >= 0 && position < static_cast<int>(toClose_.size());
    if (position < personalCount) {
        if (exists) {
            removeShown(position);
            personal_.erase(personal_.begin() + position);
        }
        SavePersonalRules();
    } else {
        if (exists) removeShown(position);
        SaveDefaultRules(personalCount);
    }
}

void RuleStore::SavePersonalRules() {
    // Returns during LoadRuleFiles, so the load never rewrites personal.lst, and when personal.lst
    // exists but could not be read.
    if (loading_ || !personalWritable_) return;
    // Only a personal.tmp written whole is put in place.
    if (WriteFileAtomically(personalTempPath(), JoinRuleLines(personal_), ctx_.fileOps)) {
        ReplaceFile(personalTempPath(), personalListPath(), ctx_.fileOps);
    }
}

void RuleStore::SaveDefaultRules(int first) {
    if (!defaultsWritable_) return;
    std::vector<std::string> lines;
    // A negative first counts from 0; each shown entry from first on is turned back into stored
    // form, so popsweep.lst becomes whatever follows the personal rules in the shown list.
    for (std::size_t i = static_cast<std::size_t>(std::max(first, 0)); i < toClose_.size(); ++i) {
        lines.push_back(StoredFormOf(toClose_[i]));
    }
    WriteFileAtomically(popsweepListPath(), JoinRuleLines(lines), ctx_.fileOps);
}

void RuleStore::ClearDefaultRuleFile() {
    if (!defaultsWritable_) return;
    WriteFileAtomically(popsweepListPath(), "", ctx_.fileOps);
}

void RuleStore::ClearShownList() {
    // Only the shown list and popsweep.lst are emptied; personal_ keeps its rules and personal.lst
    // is not touched.
    ++generation_;
    toClose_.clear();
    if (observer_) observer_->rulesReset(toClose_);
    ClearDefaultRuleFile();
}

void RuleStore::RefrescarNumReglas() {
    if (!observer_) return;
    // The caption is the localized label, a space and the shown count: 12 entries give the label
    // followed by " 12".
    observer_->ruleCountChanged(ctx_.texts.LocalizedText("Total Rules:", "Main", "108") + " " +
                                std::to_string(toClose_.size()));
}

}  // namespace popsweep
