#include "app/program.h"

#include "app/paths.h"
#include "engine/browser_classes.h"

namespace popsweep {

Program::Program(std::string programFolder, ProgramPorts ports)
    : folder_(std::move(programFolder)), ports_(ports) {}

std::string Program::path(const char* name) const { return JoinPath(folder_, name); }

Program::StartResult Program::Begin(const std::vector<std::string>& arguments) {
    for (const auto& argument : arguments) {
        if (argument.find("Del") != std::string::npos) {
            ports_.autostart.remove();
            return StartResult::Ended;
        }
    }
    // Arguments that are all empty make an empty command line.
    for (const auto& argument : arguments) {
        if (!argument.empty()) arguments_.push_back(argument);
    }

    runtime_.BrowserClassTable = {"ieframe"};
    // The Linux browsers' window classes, shipped in browsers.lst.
    for (auto& name : ReadBrowserClassFile(path("browsers.lst"))) {
        runtime_.BrowserClassTable.push_back(std::move(name));
    }
    runtime_.IsNtFamily = false;
    runtime_.RequiredPackVersion = 105;
    runtime_.RequiredPackVersionText = "105";
    runtime_.WindowTitle = BuildWindowTitle(ProgramVersion());

    PutLeftoverPersonalTempInPlace();

    settings_ = std::make_unique<SettingsStore>(path("popsweep.ini"), folder_, ports_.fileOps);
    settings_->LoadSettings();
    texts_ = std::make_unique<TextLookup>(folder_, settings_->values());
    runtime_.SafeModeFlag = "0";
    return StartResult::Running;
}

Program::StartResult Program::LoadMainWindow(MainView& view) {
    view_ = &view;
    if (!ports_.instanceLock.acquire()) {
        ports_.messages.show({texts_->LocalizedText(
                                  "Another PopSweep Zavere session is currently running!",
                                  "Dialogs", "100"),
                              runtime_.WindowTitle, MessageIcon::Error, MessageButtons::Ok});
        return StartResult::Ended;
    }
    // The lists the window owns; the rule files are read at the end.
    rules_ = std::make_unique<RuleStore>(RuleStoreContext{
        folder_, runtime_.WindowTitle, *texts_, ports_.messages,
        [this] { OpenInBrowser(kWebSiteAddress); }, ports_.fileOps});
    rules_->setObserver(&view);
    closures_ = std::make_unique<ClosureRecord>(ClosureRecordContext{
        folder_, *settings_, *texts_, ports_.clock, ports_.sound, ports_.fileOps});
    engine_ = std::make_unique<ScanEngine>(ScanEngineContext{
        ports_.windows, ports_.pump, view, *rules_, *settings_, runtime_, *closures_});

    ApplyPlatformOptions();
    RegisterHotKeys();
    SetScanInterval();
    view.setViewLogAvailable(FileExists(path("popsweep.log")));
    runtime_.VersionText = BuildVersionText(ProgramVersion());
    view.setCaption(runtime_.WindowTitle);
    ApplyMainTexts();
    BuildLanguageMenu();
    MarkCurrentLanguage();
    view.setListTabStops();

    if (settings_->values().Window == "1" || !arguments_.empty()) MinimiseToTray();
    if (settings_->values().Status == "1") {
        Enable();
    } else {
        Disable();
    }
    TakeFirstSnapshot();
    rules_->LoadRuleFiles();

    if (settings_->values().Window != "1") view.showAtStart();
    return StartResult::Running;
}

bool Program::QueryUnload() {
    if (settings_->values().Window == "0") {
        MinimiseToTray();
        return false;
    }
    return true;
}

void Program::Unload() {
    if (view_) view_->removeTrayIcon();
    Shutdown();
}

void Program::ExitCommand() {
    const std::string text =
        "   " + texts_->LocalizedText("Are you really sure close PopSweep Zavere?", "Dialogs", "109") +
        "   ";
    const std::string title = texts_->LocalizedText("Close PopSweep", "Dialogs", "110");
    if (ports_.messages.show({text, title, MessageIcon::Question, MessageButtons::YesNo}) !=
        MessageAnswer::Yes) {
        return;
    }
    if (view_) view_->removeTrayIcon();
    settings_->values().Window = "1";  // lets the main window's closing request through; not saved
    Shutdown();
}

void Program::Shutdown() {
    // The main window's unload enters again from inside the first step; that
    // entry runs the remaining steps and ends the process.
    if (!closingWindows_ && view_) {
        closingWindows_ = true;
        view_->closeAllWindows();
        closingWindows_ = false;
    }
    PutLeftoverPersonalTempInPlace();
    ReleaseHotKeys();
    if (view_) view_->exitProcess(0);
}

void Program::Enable() {
    settings_->values().Status = "1";
    settings_->SaveSettings();
    if (view_) {
        view_->showEnabledState(true);
        view_->startScanTimer();
    }
}

void Program::Disable() {
    settings_->values().Status = "0";
    settings_->SaveSettings();
    if (view_) {
        view_->showEnabledState(false);
        view_->stopScanTimer();  // a cycle that is running finishes
    }
}

void Program::SetScanInterval() {
    if (view_) view_->setScanInterval(settings_->values().Time);
}

void Program::MinimiseToTray() {
    settings_->values().Window = "1";
    settings_->SaveSettings();
    if (view_) view_->hideToTray();
}

void Program::RestoreFromTray() {
    settings_->values().Window = "0";
    settings_->SaveSettings();
    if (view_) view_->restoreFromTray();
}

void Program::OpenInBrowser(const std::string& address) {
    if (!ports_.shell.openInBrowser(address)) {
        ports_.messages.show({"Error when opening Browser!", "PopSweep Zavere", MessageIcon::Warning,
                              MessageButtons::Ok});
    }
}

void Program::PutLeftoverPersonalTempInPlace() {
    if (FileExists(path("personal.tmp"))) {
        ReplaceFile(path("personal.tmp"), path("personal.lst"), ports_.fileOps);
    }
}

}  // namespace popsweep
