// The core's parts wired in their one order: settings -> texts -> rules ->
// closure record -> engine. The program, popsweep-cli, the tests and the
// benchmarks all build the core through this one place.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/file_io.h"
#include "base/localized_text.h"
#include "base/runtime.h"
#include "base/settings.h"
#include "engine/closure_record.h"
#include "engine/scan_engine.h"
#include "ports/clock.h"
#include "ports/event_pump.h"
#include "ports/message_box.h"
#include "ports/sound.h"
#include "ports/window_system.h"
#include "rules/rule_store.h"

namespace popsweep {

class ScanView;

struct ScanCoreContext {
    std::string programFolder;
    // Read at the moment of use: the engine follows changes made while it runs.
    RuntimeValues& runtime;
    MessageBoxes& messages;
    // Opens the project's web site (asked when the default rules are missing).
    std::function<void()> openWebSite;
    FileOps& fileOps = FileOps::system();
    // The rule store only reads (popsweep-cli); see RuleStoreContext.
    bool readOnly = false;
};

// What the engine and its closure record reach the desktop through.
struct EnginePorts {
    WindowSystem& windows;
    EventPump& pump;
    Clock& clock;
    Sound& sound;
};

class ScanCore {
public:
    // Reads the settings of the program folder and makes the texts over them
    // and the rule store; the rule files are read by the store's LoadRuleFiles.
    explicit ScanCore(ScanCoreContext context);
    ~ScanCore();

    SettingsStore& settings() { return settings_; }
    const TextLookup& texts() const { return texts_; }
    RuleStore& rules() { return rules_; }

    // Makes the closure record and the engine (once); `view` shows what the
    // engine does.
    ScanEngine& startEngine(EnginePorts ports, ScanView& view);
    bool engineStarted() const { return engine_ != nullptr; }
    // Only once the engine was started.
    ScanEngine& engine() { return *engine_; }
    ClosureRecord& closures() { return *closures_; }

private:
    std::string folder_;
    RuntimeValues& runtime_;
    FileOps& fileOps_;
    SettingsStore settings_;
    TextLookup texts_;
    RuleStore rules_;
    std::unique_ptr<ClosureRecord> closures_;
    std::unique_ptr<ScanEngine> engine_;
};

}  // namespace popsweep
