// The scanning engine wired to the simulated desktop, a recording main view
// and a program folder of its own, as the program wires it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/scan_core.h"
#include "base/runtime.h"
#include "engine/browser_classes.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_ports.h"
#include "rules/rule_store.h"
#include "support/fake_ports.h"
#include "support/temp_dir.h"

namespace popsweep::test {

// Builds one complete scanning core per test over a fresh temporary program folder, with a
// simulated desktop, pump, clock and sound and a fake main view; the raw pointers below point into
// `core`, so they stay usable only while `core` lives.
class EngineRig {
public:
    // `defaultRules`: the lines of popsweep.lst in stored form ("*casino").
    explicit EngineRig(const std::vector<std::string>& defaultRules = {},
                       FileOps& fileOps = FileOps::system()) {
        std::string lines;
        // Each rule becomes one CRLF-terminated line, so an empty rule list still writes
        // popsweep.lst, as an empty file.
        for (const auto& rule : defaultRules) lines += rule + "\r\n";
        dir.write("popsweep.lst", lines);
        // The runtime values are filled in before the core is constructed from them below.
        runtime.BrowserClassTable = {"ieframe"};
        runtime.BrowserTitleSuffixes = TitleSuffixes::BuiltIn().all();
        runtime.WindowTitle = "PopSweep Zavere v.1.0.16 BETA";
        core = std::make_unique<ScanCore>(ScanCoreContext{dir.path(), runtime, messages, {}, fileOps});
        settings = &core->settings();
        texts = &core->texts();
        rules = &core->rules();
        // Loading comes after popsweep.lst was written above and before the engine starts, so the
        // first scan already sees the rules.
        rules->LoadRuleFiles();
        // The engine runs on the simulated ports and reports to the recording view; `engine`
        // points into the core.
        engine = &core->startEngine(EnginePorts{desktop, pump, clock, sound}, view);
        record = &core->closures();
        // Set after the engine has started, so every test begins with the view minimised.
        view.minimised = true;  // the program mostly runs hidden in the tray
    }

    WindowHandle browser(const std::string& title, int width = 800, int height = 600) {
        // The rectangle starts at (10, 20), so the default width 800 and height 600 give a right
        // edge of 810 and a bottom edge of 620.
        return desktop.open({0, title, "IEFrame", {10, 20, 10 + width, 20 + height}});
    }
    WindowHandle other(const std::string& title) {
        // A fixed 640 by 480 window whose class is not in the class table set above.
        return desktop.open({0, title, "Notepad", {0, 0, 640, 480}});
    }
    Settings& values() { return settings->values(); }
    // A log that does not exist reads as empty text.
    std::string logText() const { return dir.exists("popsweep.log") ? dir.read("popsweep.log") : ""; }
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        const std::string text = logText();
        // Splits on CRLF; text after the last CRLF is not returned, so "a\r\nb" gives {"a"}.
        for (std::size_t begin = 0, end; (end = text.find("\r\n", begin)) != std::string::npos;
             begin = end + 2) {
            lines.push_back(text.substr(begin, end - begin));
        }
        return lines;
    }
    std::string savedKilled() const {
        // "<absent>" is returned when Options has no Killed key, which tells a missing count apart
        // from an empty one.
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
    std::unique_ptr<ScanCore> core;
    // The core's parts, for short.
    SettingsStore* settings = nullptr;
    const TextLookup* texts = nullptr;
    RuleStore* rules = nullptr;
    ClosureRecord* record = nullptr;
    ScanEngine* engine = nullptr;
};

}  // namespace popsweep::test
