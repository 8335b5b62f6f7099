/*
 * Runs the Search Rule dialog over the rule store's toClose list, which it only reads. Search and
 * the duplicate check fill found_. A click on found_ is mapped back to a main-list position
 * through LookUp, and the main window is told to select it. The duplicate check builds a
 * DuplicateIndex and gives the event loop turns while it runs. So it guards against a second start
 * and against Unload during a turn, and it rebuilds the index whenever the store's generation
 * changes.
 */
#include "dialogs/search_rule_dialog.h"

#include <algorithm>

#include "base/localized_text.h"
#include "base/runtime.h"
#include "ports/clock.h"
#include "ports/event_pump.h"
#include "ports/message_box.h"
#include "rules/rule_store.h"

namespace popsweep {

std::string FoundEntryOf(std::string_view displayEntry) {
    // Drops the last character; an empty entry stays empty.
    return std::string(displayEntry.substr(0, displayEntry.empty() ? 0 : displayEntry.size() - 1));
}

DuplicateIndex::DuplicateIndex(const std::vector<std::string>& entries, std::size_t count) {
    count = std::min(count, entries.size());
    folded_.reserve(count);
    for (std::size_t j = 0; j < count; ++j) {
        folded_.push_back(FoldCase(FoundEntryOf(entries[j])));
        const std::string& f = folded_.back();
        // The first tab sitting at the last position means that tab is the only one.
        if (!f.empty() && f.find('\t') == f.size() - 1) {
            reversed_.emplace_back(f.rbegin(), f.rend());
        } else {
            otherShape_.push_back(j);
        }
    }
    // Once sorted, the reversed entries that begin with the same text lie side by side.
    std::sort(reversed_.begin(), reversed_.end());
}

int DuplicateIndex::OthersContaining(std::size_t index) const {
    if (index >= folded_.size()) return 0;
    const std::string& needle = folded_[index];
    // The empty text occurs in every entry.
    if (needle.empty()) return static_cast<int>(folded_.size()) - 1;
    int holders = 0;
    if (needle.back() == '\t') {
        // Reversed, "ends with the needle" becomes "begins with the key". Example: "ads\t" and
        // "free ads\t" reverse to "\tsda" and "\tsda eerf". Key "\tsda" matches both, so "ads\t"
        // counts 1 other.
        const std::string key(needle.rbegin(), needle.rend());
        const auto first = std::lower_bound(reversed_.begin(), reversed_.end(), key);
        // From lower_bound on, the strings with the key as prefix come first, as partition_point
        // requires.
        const auto last = std::partition_point(first, reversed_.end(), [&](const std::string& s) {
            return s.compare(0, key.size(), key) == 0;
        });
        holders += static_cast<int>(last - first);
        // Entries with several tabs, or none, can hold the needle anywhere, so each one is
        // searched.
        for (const std::size_t j : otherShape_) {
            if (folded_[j].find(needle) != std::string::npos) ++holders;
        }
    } else {
        // Not the shape of a found entry: compared with every entry.
        for (const std::string& entry : folded_) {
            if (entry.find(needle) != std::string::npos) ++holders;
        }
    }
    // The needle's own entry falls in one of the counted groups, so it is taken off once.
    return holders - 1;  // the entry itself
}

SearchRuleDialog::SearchRuleDialog(RuleDialogPorts ports, MainRuleSelection& mainList,
                                   EventPump& pump, SearchRuleView& view)
    : ports_(ports), mainList_(mainList), pump_(pump), view_(view) {}

void SearchRuleDialog::Load() {
    const TextLookup& t = ports_.texts;
    view_.setCaption("frmbusca", t.LocalizedText("Search Rule", "SEARCH", "112"));
    view_.setCaption("frametitle", t.LocalizedText("Window Title:", "MAIN", "107") + ": ");
    view_.setCaption("cmdSearch", t.LocalizedText("&Search", "MAIN", "103"));
    view_.setCaption("cmdCancel", t.LocalizedText("&Cancel", "ADD", "104"));
    view_.setCaption("frasearch", t.LocalizedText("Rules: ", "SEARCH", "113"));
    view_.setCaption("cmdDuplicated", t.LocalizedText("&Duplicated", "SEARCH", "114"));
    view_.setCaption("cmdGo", t.LocalizedText("&Go!", "SEARCH", "115"));
    searchText_.clear();
    searchEnabled_ = false;
    view_.setSearchEnabled(false);
    found_.clear();
    view_.clearFound();
    chosen_ = -1;
    setGoEnabled(false);
    view_.setDuplicatedEnabled(true);
    view_.showProgress("0/0");
}

void SearchRuleDialog::SearchTextChanged(const std::string& text) {
    searchText_ = text;
    searchEnabled_ = !text.empty();
    view_.setSearchEnabled(searchEnabled_);
}

void SearchRuleDialog::Search() {
    found_.clear();
    view_.clearFound();
    chosen_ = -1;
    setGoEnabled(false);
    const std::string needle = FoldCase(searchText_);
    for (const std::string& entry : ports_.rules.toClose()) {
        std::string foundEntry = FoundEntryOf(entry);
        // Each matching entry is listed once, as its found entry, in list order.
        if (FoldCase(foundEntry).find(needle) != std::string::npos) appendFound(foundEntry, 1);
    }
    // Only an empty result is reported; a search that finds rules shows no box.
    if (found_.empty()) {
        ports_.messages.show({"The specified search string was not found",
                              ports_.runtime.WindowTitle, MessageIcon::Information,
                              MessageButtons::Ok});
    }
}

std::optional<int> SearchRuleDialog::LookUp(std::string_view foundEntry) const {
    // Compared with whole main-list entries; the first that contains the needle wins. When none
    // contains it any more, the result is nullopt.
    const std::string needle = FoldCase(foundEntry);
    const auto& entries = ports_.rules.toClose();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (FoldCase(entries[i]).find(needle) != std::string::npos) return static_cast<int>(i);
    }
    return std::nullopt;
}

void SearchRuleDialog::ClickFound(int index) {
    if (index < 0 || index >= static_cast<int>(found_.size())) return;
    // Recorded even when the lookup fails, so Go uses the entry clicked last.
    chosen_ = index;
    if (const auto position = LookUp(found_[static_cast<std::size_t>(index)])) {
        mainList_.showRule(*position);
        // Go is enabled only when the found entry still names a main-list entry.
        setGoEnabled(true);
    }
}

void SearchRuleDialog::Go() {
    if (chosen_ >= 0 && chosen_ < static_cast<int>(found_.size())) {
        if (const auto position = LookUp(found_[static_cast<std::size_t>(chosen_)])) {
            mainList_.showRule(*position);
        }
    }
    Unload();
}

void SearchRuleDialog::DoubleClickFound(int index) {
    // Not checked here; Go ignores an index outside the results.
    chosen_ = index;
    Go();
}

void SearchRuleDialog::CheckDuplicates() {
    // A click on Duplicated delivered during one of the check's own turns finds checking_ set and
    // returns.
    if (checking_ || unloaded_) return;
    const std::string question =
        ports_.texts.LocalizedText(
            "This option will take some time to check if any rule is duplicated.", "Dialogs",
            "120") +
        "\r\n" + ports_.texts.LocalizedText("Do you want to continue anyway?", "Dialogs", "121");
    if (ports_.messages.show({question, ports_.runtime.WindowTitle, MessageIcon::Information,
                              MessageButtons::YesNo}) != MessageAnswer::Yes) {
        return;
    }
    // The box ran the event loop: the dialog may have been closed meanwhile.
    if (unloaded_) return;
    checking_ = true;
    view_.setDuplicatedEnabled(false);
    found_.clear();
    view_.clearFound();
    chosen_ = -1;
    setGoEnabled(false);
    view_.showBusy(true);

    const RuleStore& rules = ports_.rules;
    const std::size_t n = rules.toClose().size();
    // The count is fixed at the start, so rules added during the check are not visited.
    const std::string total = "/" + std::to_string(n);
    // Made again whenever a command run during a turn of the event loop
    // changed the list: positions are read as they stand at each step, and a
    // position that holds no entry any more is passed over.
    std::uint64_t generation = rules.generation();
    DuplicateIndex index(rules.toClose(), n);
    std::int64_t lastTurn = ports_.clock.steadyMilliseconds();
    for (std::size_t i = 0; i < n; ++i) {
        if (rules.generation() != generation) {
            generation = rules.generation();
            index = DuplicateIndex(rules.toClose(), n);
        }
        if (i < index.size()) {
            const int others = index.OthersContaining(i);
            if (others > 0) appendFound(FoundEntryOf(rules.toClose()[i]), others);
        }
        const std::int64_t now = ports_.clock.steadyMilliseconds();
        // With the default 15 ms, a turn comes once 15 ms have passed since the last one. A turn
        // also comes after the final rule, so the last count is painted.
        if (yieldEveryMs_ <= 0 || now - lastTurn >= yieldEveryMs_ || i + 1 == n) {
            // Shown before the turn, which paints it.
            view_.showProgress(std::to_string(i) + total);
            pump_.yield();
            // Taken after the turn, so time spent in the event loop does not count toward the next
            // interval.
            lastTurn = ports_.clock.steadyMilliseconds();
            if (unloaded_) break;
        }
    }
    // Cleared before the early return too, so a closed dialog is not left marked as checking.
    checking_ = false;
    if (unloaded_) return;  // closed in the middle: nobody is left to tell
    view_.showBusy(false);
    view_.setDuplicatedEnabled(true);
    view_.showProgress("");
    ports_.messages.show({"Search duplicated strings finished!", ports_.runtime.WindowTitle,
                          MessageIcon::Information, MessageButtons::Ok});
}

void SearchRuleDialog::Unload() {
    if (unloaded_) return;
    // Set before the view closes; the duplicate check reads it after each turn.
    unloaded_ = true;
    view_.unload();
}

void SearchRuleDialog::setGoEnabled(bool enabled) {
    goEnabled_ = enabled;
    view_.setGoEnabled(enabled);
}

void SearchRuleDialog::appendFound(const std::string& entry, int times) {
    // found_ holds the entry `times` times, so a rule found in two others takes two positions.
    found_.insert(found_.end(), static_cast<std::size_t>(times), entry);
    view_.appendFound(entry, times);
}

}  // namespace popsweep
