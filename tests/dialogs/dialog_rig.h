// The rule dialogs' logic on the simulated desktop: the engine rig's core, a
// main rule list that keeps its selection as a list box does, and recording
// views.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "dialogs/add_title_dialog.h"
#include "dialogs/search_add_dialog.h"
#include "dialogs/search_rule_dialog.h"
#include "engine/engine_rig.h"
#include "rules/rule_list_observer.h"

namespace popsweep::test {

// The main window's rule list as far as the dialogs see it. Like a list box it
// keeps the selected entry selected when entries come and go before it, and
// has no selection once that entry is removed.
class FakeMainList : public MainRuleSelection, public RuleListObserver {
public:
    int selectedRule() const override { return selected; }
    void showRule(int position) override {
        selected = position;
        shown.push_back(position);
    }
    void clearWindowTitleBox() override { titleBoxCleared = true; }

    void ruleInserted(int position, const std::string&) override {
        if (selected >= position) ++selected;
    }
    void ruleRemoved(int position) override {
        if (selected == position)
            selected = -1;
        else if (selected > position)
            --selected;
    }
    void rulesReset(const std::vector<std::string>&) override { selected = -1; }
    void ruleCountChanged(const std::string& caption) override { countCaption = caption; }

    int selected = -1;
    std::vector<int> shown;
    bool titleBoxCleared = false;
    std::string countCaption;
};

// What every view of the three dialogs records.
class RecordingView {
public:
    void recordCaption(const std::string& name, const std::string& text) { captions[name] = text; }
    std::map<std::string, std::string> captions;
    bool unloaded = false;
};

class FakeAddTitleView : public AddTitleView, public RecordingView {
public:
    void setCaption(const std::string& n, const std::string& t) override { recordCaption(n, t); }
    void showText(const std::string& t) override { text = t; }
    void showPosition(TextPosition p) override { position = p; }
    void setAddEnabled(bool e) override { addEnabled = e; }
    void unload() override { unloaded = true; }
    std::string text;
    TextPosition position = TextPosition::Start;
    bool addEnabled = true;
};

class FakeSearchAddView : public SearchAddView, public RecordingView {
public:
    void setCaption(const std::string& n, const std::string& t) override { recordCaption(n, t); }
    void showTitles(const std::vector<std::string>& t) override { titles = t; }
    void removeTitle(int index) override { titles.erase(titles.begin() + index); }
    void showText(const std::string& t) override { text = t; }
    void showPosition(TextPosition p) override { position = p; }
    void showCloseChecked(bool c) override { closeChecked = c; }
    void setAddEnabled(bool e) override { addEnabled = e; }
    void setCloseEnabled(bool e) override { closeEnabled = e; }
    void unload() override { unloaded = true; }
    std::vector<std::string> titles;
    std::string text;
    TextPosition position = TextPosition::Start;
    bool closeChecked = false;
    bool addEnabled = true;
    bool closeEnabled = true;
};

class FakeSearchRuleView : public SearchRuleView, public RecordingView {
public:
    void setCaption(const std::string& n, const std::string& t) override { recordCaption(n, t); }
    void setSearchEnabled(bool e) override { searchEnabled = e; }
    void setGoEnabled(bool e) override { goEnabled = e; }
    void setDuplicatedEnabled(bool e) override { duplicatedEnabled = e; }
    void clearFound() override { found.clear(); }
    void appendFound(const std::string& entry, int times) override {
        found.insert(found.end(), static_cast<std::size_t>(times), entry);
    }
    void showProgress(const std::string& text) override { progress.push_back(text); }
    void showBusy(bool b) override { busy.push_back(b); }
    void unload() override { unloaded = true; }
    bool searchEnabled = true;
    bool goEnabled = true;
    bool duplicatedEnabled = false;
    std::vector<std::string> found;
    std::vector<std::string> progress;
    std::vector<bool> busy;
};

// The engine rig with the main list following its rule store.
class DialogRig : public EngineRig {
public:
    explicit DialogRig(const std::vector<std::string>& defaultRules = {})
        : EngineRig(defaultRules) {
        rules->setObserver(&mainList);
    }
    RuleDialogPorts ports() {
        return {*rules,  *texts,  *settings, messages,
                runtime, *engine, clock,     [this] { ++dropShadows; }};
    }
    const std::vector<std::string>& shown() const { return rules->toClose(); }

    FakeMainList mainList;
    int dropShadows = 0;
};

}  // namespace popsweep::test
