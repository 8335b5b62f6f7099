// Lets a view follow the shown rule list without the store knowing the view.
#pragma once

#include <string>
#include <vector>

namespace popsweep {

class RuleListObserver {
public:
    virtual ~RuleListObserver() = default;
    virtual void ruleInserted(int position, const std::string& displayEntry) = 0;
    virtual void ruleRemoved(int position) = 0;
    // The whole list changed; these are its entries now.
    virtual void rulesReset(const std::vector<std::string>& displayEntries) = 0;
    // The caption under the list ("Total Rules: N").
    virtual void ruleCountChanged(const std::string& caption) = 0;
};

}  // namespace popsweep
