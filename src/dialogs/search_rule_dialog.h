// The Search Rule dialog's logic (form frmbusca): finds rules of the main list
// by a piece of their text, ignoring letter case, selects one in the main
// window, and lists the rules whose text ends another rule's text (the
// duplicate check). It reads the rule list only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dialogs/rule_dialogs.h"

namespace popsweep {

class EventPump;

class SearchRuleView {
public:
    virtual ~SearchRuleView() = default;
    // Captions by object name; "frmbusca" is the window's own.
    virtual void setCaption(const std::string& objectName, const std::string& text) = 0;
    virtual void setSearchEnabled(bool enabled) = 0;
    virtual void setGoEnabled(bool enabled) = 0;
    virtual void setDuplicatedEnabled(bool enabled) = 0;
    // lstfinded: emptied, then added to at its end.
    virtual void clearFound() = 0;
    virtual void appendFound(const std::string& entry, int times) = 0;
    // lblstat.
    virtual void showProgress(const std::string& text) = 0;
    // The hourglass pointer over the dialog.
    virtual void showBusy(bool busy) = 0;
    // Closes and discards the dialog.
    virtual void unload() = 0;
};

// A found entry: the main-list entry without its marker, that is the rule's
// text followed by the tab.
std::string FoundEntryOf(std::string_view displayEntry);

// For the first `count` entries of a rule list: in how many of the others the
// found entry of each occurs, ignoring letter case. A found entry ends with its
// tab, so in a found entry whose only tab is its last character another one
// can only stand at the end: those are kept reversed and sorted, and the
// entries that end with a given text are one range of them, found by binary
// search. The rare entries with more tabs are compared one by one. n rules
// thus cost about n log n comparisons instead of n times n.
class DuplicateIndex {
public:
    DuplicateIndex(const std::vector<std::string>& displayEntries, std::size_t count);
    // In how many entries other than entry `index` its found entry occurs.
    int OthersContaining(std::size_t index) const;
    std::size_t size() const { return folded_.size(); }

private:
    std::vector<std::string> folded_;      // the folded found entries
    std::vector<std::string> reversed_;    // of the one-tab entries, reversed, sorted
    std::vector<std::size_t> otherShape_;  // positions of all other entries
};

class SearchRuleDialog {
public:
    SearchRuleDialog(RuleDialogPorts ports, MainRuleSelection& mainList, EventPump& pump,
                     SearchRuleView& view);

    // Captions; empty search text and result list, Search and Go disabled, "0/0".
    void Load();
    void SearchTextChanged(const std::string& text);
    // cmdSearch or Enter.
    void Search();
    // A click on entry `index` of lstfinded selects its rule in the main list.
    void ClickFound(int index);
    // cmdGo (with the found entry chosen last) and a double click: select and close.
    void Go();
    void DoubleClickFound(int index);
    // cmdDuplicated: asks, then checks every rule against every other one,
    // letting the event loop run as it goes.
    void CheckDuplicates();
    // Every way out ends here. Closing while the duplicate check runs ends the
    // check at its next turn.
    void Unload();

    // The main-list entry a found entry names: the first one that contains it,
    // ignoring letter case.
    std::optional<int> LookUp(std::string_view foundEntry) const;

    const std::vector<std::string>& found() const { return found_; }
    bool goEnabled() const { return goEnabled_; }
    bool searchEnabled() const { return searchEnabled_; }
    bool checking() const { return checking_; }
    bool unloaded() const { return unloaded_; }

    // The duplicate check hands the event loop a turn after an outer rule when
    // this long has passed since the last turn (0: after every outer rule). A
    // turn after each of 10,000 rules costs the form seconds (bench_duplicates);
    // by time the check stays as responsive and costs next to nothing.
    void setYieldInterval(std::int64_t milliseconds) { yieldEveryMs_ = milliseconds; }
    static constexpr std::int64_t kYieldEveryMs = 15;

private:
    void setGoEnabled(bool enabled);
    void appendFound(const std::string& entry, int times);

    RuleDialogPorts ports_;
    MainRuleSelection& mainList_;
    EventPump& pump_;
    SearchRuleView& view_;
    std::string searchText_;
    std::vector<std::string> found_;
    int chosen_ = -1;  // the found entry clicked last
    bool goEnabled_ = false;
    bool searchEnabled_ = false;
    bool checking_ = false;
    bool unloaded_ = false;
    std::int64_t yieldEveryMs_ = kYieldEveryMs;
};

}  // namespace popsweep
