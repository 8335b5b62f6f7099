// The rules in memory and in their files: the default rules of popsweep.lst and
// the user's personal rules of personal.lst, shown together in one list with
// the personal rules first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_io.h"
#include "ports/message_box.h"
#include "rules/rule_list_observer.h"

namespace popsweep {

class TextLookup;

// "casino" with marker "*" is stored as "*casino" and shown as "casino\t*".
std::string DisplayFormOf(std::string_view storedRule);
std::string StoredFormOf(std::string_view displayEntry);
// The rule's text: the display entry without its last two characters.
std::string RuleTextOf(std::string_view displayEntry);
// The marker: the last character of the display entry ('\0' for an empty entry).
char RuleMarkerOf(std::string_view displayEntry);

struct RuleStoreContext {
    std::string programFolder;
    std::string windowTitle;  // title of the store's message boxes
    const TextLookup& texts;
    MessageBoxes& messages;
    // Opens the project's web site (asked when the default rules are missing).
    std::function<void()> openWebSite;
    FileOps& fileOps = FileOps::system();
    // For a reader such as popsweep-cli: a missing rule file is an empty list,
    // nothing is asked, and no file is ever made or written.
    bool readOnly = false;
};

class RuleStore {
public:
    explicit RuleStore(RuleStoreContext context);

    void setObserver(RuleListObserver* observer) { observer_ = observer; }

    // lsttoclose: display forms, the personal rules first.
    const std::vector<std::string>& toClose() const { return toClose_; }
    // Changes whenever lsttoclose changes, so a reader can tell that what it
    // worked out from the list is stale.
    std::uint64_t generation() const { return generation_; }
    // lstpersonal: the personal rules in stored form.
    const std::vector<std::string>& personal() const { return personal_; }
    // lstrepetidos: the lines of popsweep.lst as read at start-up.
    const std::vector<std::string>& repeated() const { return repeated_; }

    void LoadRuleFiles();
    // Adds a personal rule (stored form) unless it equals a default rule read
    // at start-up; `report` 1 tells the user about such a duplicate.
    void AddRule(const std::string& rule, int report);
    void RemoveRuleAt(int position);
    void SavePersonalRules();
    void SaveDefaultRules(int first);
    void ClearDefaultRuleFile();
    // Empties the shown list (the personal rules come back at the next start).
    void ClearShownList();
    void RefrescarNumReglas();

    std::string popsweepListPath() const;
    std::string personalListPath() const;
    std::string personalTempPath() const;

private:
    void insertShown(int position, const std::string& displayEntry);
    void removeShown(int position);
    // Whether `rule` equals a line of popsweep.lst as read at start-up, found
    // through repeatedOrder_ (which is made again whenever repeated_ grows).
    bool isRepeatedRule(std::string_view rule) const;
    void indexRepeatedRules();
    // Asks whether to open the web site for the default rules (popsweep.lst is missing).
    void offerDefaultRuleDownload();

    RuleStoreContext ctx_;
    RuleListObserver* observer_ = nullptr;
    std::vector<std::string> toClose_;
    std::vector<std::string> personal_;
    std::vector<std::string> repeated_;
    std::vector<std::size_t> repeatedOrder_;  // positions in repeated_, in the order of their text
    // A file that exists but could not be read is never overwritten from a
    // list that never held its rules.
    bool defaultsWritable_ = true;
    bool personalWritable_ = true;
    bool loading_ = false;
    std::uint64_t generation_ = 0;
};

}  // namespace popsweep
