// The scanning engine wired to the simulated desktop, a recording main view
// and a program folder of its own, as the program wires it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/localized_text.h"
#include "app/runtime.h"
#include "app/settings.h"
#include "engine/closure_record.h"
#include "engine/scan_engine.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_ports.h"
#include "rules/rule_store.h"
#include "support/fake_ports.h"
#include "support/temp_dir.h"

namespace popsweep::test {

class EngineRig {
public:
    // `defaultRules`: the lines of popsweep.lst in stored form ("*casino").
    explicit EngineRig(const std::vector<std::string>& defaultRules = {},
                       FileOps& fileOps = FileOps::system())
        : fileOps_(fileOps) {
        std::string lines;
        for (const auto& rule : defaultRules) lines += rule + "\r\n";
        dir.write("popsweep.lst", lines);
        runtime.BrowserClassTable = {"ieframe"};
        runtime.WindowTitle = "PopSweep Zavere v.1.0.16 BETA";
        settings = std::make_unique<SettingsStore>(dir.file("popsweep.ini"), dir.path(), fileOps_);
        settings->LoadSettings();
        texts = std::make_unique<TextLookup>(dir.path(), settings->values());
        rules = std::make_unique<RuleStore>(
            RuleStoreContext{dir.path(), runtime.WindowTitle, *texts, messages, [] {}, fileOps_});
        rules->LoadRuleFiles();
        record = std::make_unique<ClosureRecord>(
            ClosureRecordContext{dir.path(), *settings, *texts, clock, sound, fileOps_});
        engine = std::make_unique<ScanEngine>(
            ScanEngineContext{desktop, pump, view, *rules, *settings, runtime, *record});
        view.minimised = true;  // the program mostly runs hidden in the tray
    }

    WindowHandle browser(const std::string& title, int width = 800, int height = 600) {
        return desktop.open({0, title, "IEFrame", {10, 20, 10 + width, 20 + height}});
    }
    WindowHandle other(const std::string& title) {
        return desktop.open({0, title, "Notepad", {0, 0, 640, 480}});
    }
    Settings& values() { return settings->values(); }
    std::string logText() const { return dir.exists("popsweep.log") ? dir.read("popsweep.log") : ""; }
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        const std::string text = logText();
        for (std::size_t begin = 0, end; (end = text.find("\r\n", begin)) != std::string::npos;
             begin = end + 2) {
            lines.push_back(text.substr(begin, end - begin));
        }
        return lines;
    }
    std::string savedKilled() const {
        return settings->ReadSetting("Options", "Killed", "<absent>");
    }

    TempDir dir;
    RuntimeValues runtime;
    FakeMessageBoxes messages;
    sim::SimDesktop desktop;
    sim::SimEventPump pump;
    sim::SimSound sound;
    sim::SimClock clock;
    FakeMainView view;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<TextLookup> texts;
    std::unique_ptr<RuleStore> rules;
    std::unique_ptr<ClosureRecord> record;
    std::unique_ptr<ScanEngine> engine;

private:
    FileOps& fileOps_;
};

}  // namespace popsweep::test
