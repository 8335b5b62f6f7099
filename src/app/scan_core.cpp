/*
 * Builds the core in dependency order: settings are loaded from popsweep.ini before the texts and
 * rule store use them, and the closure record and engine are made later, by the first startEngine
 * call.
 */
#include "app/scan_core.h"

#include <utility>

#include "base/paths.h"

namespace popsweep {

namespace {

SettingsStore LoadedSettings(const std::string& folder, FileOps& fileOps) {
    SettingsStore settings(JoinPath(folder, "popsweep.ini"), folder, fileOps);
    settings.LoadSettings();
    return settings;
}

}  // namespace

// The initializers depend on declaration order: folder_ and fileOps_ precede settings_, which
// precedes texts_ and rules_.
ScanCore::ScanCore(ScanCoreContext context)
    : folder_(std::move(context.programFolder)),
      runtime_(context.runtime),
      fileOps_(context.fileOps),
      settings_(LoadedSettings(folder_, fileOps_)),
      texts_(folder_, settings_.values()),
      rules_(RuleStoreContext{folder_, runtime_.WindowTitle, texts_, context.messages,
                              std::move(context.openWebSite), fileOps_, context.readOnly}) {}

ScanCore::~ScanCore() = default;

ScanEngine& ScanCore::startEngine(EnginePorts ports, ScanView& view) {
    // Later calls return the existing engine and ignore their ports and view.
    if (!engine_) {
        closures_ = std::make_unique<ClosureRecord>(
            ClosureRecordContext{folder_, settings_, texts_, ports.clock, ports.sound, fileOps_});
        engine_ = std::make_unique<ScanEngine>(ScanEngineContext{
            ports.windows, ports.pump, ports.clock, view, rules_, settings_, runtime_, *closures_});
    }
    return *engine_;
}

}  // namespace popsweep
