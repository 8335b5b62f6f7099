// Recording fakes of the core's ports.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "app/main_view.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_ports.h"
#include "ports/autostart.h"
#include "ports/hot_keys.h"
#include "ports/instance_lock.h"
#include "ports/message_box.h"
#include "ports/shell.h"

namespace popsweep {
// Readable failure output for boxes compared in tests.
void PrintTo(const MessageRequest& request, std::ostream* out);
}  // namespace popsweep

namespace popsweep::test {

// Answers boxes from a script (Yes/No questions default to No) and keeps every request.
class FakeMessageBoxes : public MessageBoxes {
public:
    MessageAnswer show(const MessageRequest& request) override;
    std::vector<MessageRequest> shown;
    std::deque<MessageAnswer> answers;
    // Runs while a box is up, before it is answered: a real box runs an event
    // loop of its own there.
    std::function<void()> whileShown;
};

class FakeShell : public Shell {
public:
    bool openInBrowser(const std::string& address) override {
        opened.push_back(address);
        return succeeds;
    }
    bool openTextFile(const std::string& path) override {
        editedFiles.push_back(path);
        return succeeds;
    }
    bool startProgram(const std::vector<std::string>& arguments) override {
        started.push_back(arguments);
        return succeeds;
    }
    std::vector<std::string> opened;
    std::vector<std::string> editedFiles;
    std::vector<std::vector<std::string>> started;
    bool succeeds = true;
};

// Remembers which hot keys are held; a key listed in `taken` is refused.
class FakeHotKeys : public HotKeys {
public:
    bool registerHotKey(int id, HotKeyModifier modifier, HotKeyKey key) override {
        if (taken.count(id)) return false;
        held[id] = {modifier, key};
        return true;
    }
    void unregisterHotKey(int id) override { held.erase(id); }
    std::map<int, std::pair<HotKeyModifier, HotKeyKey>> held;
    std::set<int> taken;
};

// `fails`: the entry cannot be written or removed (a read-only folder).
class FakeAutostart : public Autostart {
public:
    bool isRegistered() const override { return registered; }
    bool add() override {
        if (fails) return false;
        return registered = true;
    }
    bool remove() override {
        if (fails) return false;
        registered = false;
        ++removals;
        return true;
    }
    bool registered = true;
    int removals = 0;
    bool fails = false;
};

class FakeInstanceLock : public InstanceLock {
public:
    bool acquire() override { return free; }
    bool free = true;
};

// Records what start-up and the commands ask of the main window, in order.
class FakeMainView : public MainView {
public:
    void setCaption(const std::string& caption) override { log("caption " + caption); }
    void setViewLogAvailable(bool available) override {
        log(std::string("viewlog ") + (available ? "on" : "off"));
    }
    void setListTabStops() override { log("tabstops"); }
    void showEnabledState(bool enabled) override {
        log(std::string("state ") + (enabled ? "enabled" : "disabled"));
    }
    void setScanInterval(int milliseconds) override {
        log("interval " + std::to_string(milliseconds));
    }
    void startScanTimer() override { log("timer on"); }
    void stopScanTimer() override { log("timer off"); }
    // Kept apart from the events: the load sequence asks for none.
    void wakeScanAfter(std::int64_t milliseconds) override { wakeRequests.push_back(milliseconds); }
    void hideToTray() override {
        log("hide");
        minimised = true;
        shown = false;
    }
    void restoreFromTray() override {
        log("restore");
        minimised = false;
        shown = true;
    }
    void showAtStart() override {
        log("show");
        shown = true;
    }
    void removeTrayIcon() override { log("trayicon removed"); }
    void closeAllWindows() override;
    void exitProcess(int code) override {
        log("exit " + std::to_string(code));
        if (atExit) atExit();
    }
    void ruleInserted(int position, const std::string& entry) override {
        log("inserted " + std::to_string(position) + " " + entry);
    }
    void ruleRemoved(int position) override { log("removed " + std::to_string(position)); }
    void rulesReset(const std::vector<std::string>&) override { log("reset"); }
    void ruleCountChanged(const std::string& caption) override { countCaption = caption; }
    void applyCaptions(const std::vector<std::pair<std::string, std::string>>& list) override {
        for (const auto& [name, text] : list) captions[name] = text;
    }
    std::string caption(const std::string& objectName) const override {
        const auto it = captions.find(objectName);
        return it == captions.end() ? std::string() : it->second;
    }
    void setLanguageItems(const std::vector<std::string>& names) override {
        languageItems = names;
        languageChecks.assign(names.size() + 1, false);
    }
    void checkLanguageItem(int index, bool checked) override {
        if (index >= 0 && index < static_cast<int>(languageChecks.size())) languageChecks[index] = checked;
    }
    void openSearchAndAddDialog() override { log("search and add"); }
    void openCookieManager() override { log("cookie manager"); }
    void openOptionsDialog() override { log("options"); }
    void showIpSpamItem(bool available, bool checked) override {
        log(std::string("ipspam ") + (available ? "available" : "unavailable") +
            (checked ? " checked" : " unchecked"));
    }
    void openAddTitleDialog(AddTitleOpening how) override {
        log("add title " + std::to_string(static_cast<int>(how)));
    }
    void openSearchRuleDialog() override { log("search rule"); }
    void openNewsWindow() override { log("news"); }
    bool isMinimised() const override { return minimised; }
    bool isShown() const override { return shown; }
    void selectRule(int position) override { selections.push_back(position); }
    void showSafeModeChecked(bool checked) override { safeModeChecked = checked; }

    void log(const std::string& event) { events.push_back(event); }
    bool saw(const std::string& event) const;

    std::vector<std::string> events;
    std::string countCaption;
    bool minimised = false;
    bool shown = false;
    std::vector<int> selections;  // rule positions selected by the scan, in order
    // Runs when the process would end (the last thing that happens in it).
    std::function<void()> atExit;
    std::vector<std::int64_t> wakeRequests;  // wakeScanAfter's delays, in order
    bool safeModeChecked = false;
    std::map<std::string, std::string> captions;
    std::vector<std::string> languageItems;
    std::vector<bool> languageChecks;
    // What closing the main window does; set by tests that drive the real close handling.
    std::function<void()> onClose;
};

// The engine's ports on the simulated desktop, for tests that start the program.
struct SimEnginePorts {
    FakeHotKeys hotKeys;
    sim::SimDesktop desktop;
    sim::SimEventPump pump;
    sim::SimSound sound;
    sim::SimClock clock;
    sim::SimPlatformTraits platform;
};

}  // namespace popsweep::test
