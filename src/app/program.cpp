#include "app/program.h"

#include "base/paths.h"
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

    // "ieframe", the Linux browsers' window classes and title suffixes, and
    // those the user added in browsers.lst.
    runtime_.BrowserClassTable = StartingBrowserClassTable(folder_);
    runtime_.BrowserTitleSuffixes = StartingTitleSuffixes(folder_).all();
    runtime_.IsNtFamily = ports_.platform.isNtFamily();
    runtime_.RequiredPackVersion = 105;
    runtime_.RequiredPackVersionText = "105";
    runtime_.WindowTitle = BuildWindowTitle(ProgramVersion());

    core_ = std::make_unique<ScanCore>(
        ScanCoreContext{folder_, runtime_, ports_.messages,
                        [this] { commands_->OpenInBrowser(kWebSiteAddress); }, ports_.fileOps});
    system_ = std::make_unique<SystemIntegration>(SystemIntegrationContext{
        ports_.autostart, ports_.platform, ports_.shell, core_->settings()});
    commands_ = std::make_unique<MainCommands>(MainCommandsContext{
        folder_, *core_, runtime_, ports_.messages, ports_.shell, ports_.clock,
        [this] { Shutdown(); }, system_.get(), &ports_.windows, ports_.urlCache, &ports_.pump,
        &ports_.fileOps});
    runtime_.SafeModeFlag = "0";
    return StartResult::Running;
}

Program::StartResult Program::LoadMainWindow(MainView& view) {
    view_ = &view;
    if (!ports_.instanceLock.acquire()) {
        ports_.messages.show(
            {core_->texts().LocalizedText("Another PopSweep Zavere session is currently running!",
                                          "Dialogs", "100"),
             runtime_.WindowTitle, MessageIcon::Error, MessageButtons::Ok});
        return StartResult::Ended;
    }
    // Only the copy that holds the lock may touch the files of the folder. A
    // save the last run did not finish (it was killed) left its temporary file.
    RemoveLeftoverTempFiles(folder_,
                            {"popsweep.ini", "popsweep.lst", "personal.lst", "personal.tmp",
                             "browsers.lst", "Close.wav"},
                            ports_.fileOps);
    PutLeftoverPersonalTempInPlace();
    // The lists the window shows; the rule files are read at the end.
    core_->rules().setObserver(&view);
    ScanEngine& engine = core_->startEngine(
        EnginePorts{ports_.windows, ports_.pump, ports_.clock, ports_.sound}, view);
    commands_->attach(view);
    const Settings& values = core_->settings().values();

    ApplyPlatformOptions(view);
    RegisterHotKeys();
    commands_->ApplyScanInterval();
    view.setViewLogAvailable(FileExists(path("popsweep.log")));
    runtime_.VersionText = BuildVersionText(ProgramVersion());
    view.setCaption(runtime_.WindowTitle);
    commands_->ApplyMainTexts();
    if (!commands_->BuildLanguageMenu()) return StartResult::Ended;
    commands_->MarkCurrentLanguage();
    view.setListTabStops();

    if (values.Window == "1" || !arguments_.empty()) commands_->MinimiseToTray();
    if (values.Status == "1") {
        commands_->Enable();
    } else {
        commands_->Disable();
    }
    engine.TakeWindowSnapshot();
    core_->rules().LoadRuleFiles();

    if (values.Window != "1") view.showAtStart();
    return StartResult::Running;
}

void Program::Shutdown() {
    if (view_) view_->stopScanTimer();
    // The main window's unload enters again from inside the first step; that
    // entry runs the remaining steps and ends the process.
    if (!closingWindows_ && view_) {
        closingWindows_ = true;
        view_->closeAllWindows();
        closingWindows_ = false;
    }
    PutLeftoverPersonalTempInPlace();
    ReleaseHotKeys();
    // The process ends without destructors: the count's last save is written first.
    core_->settings().FinishSaving();
    if (view_) view_->exitProcess(0);
}

void Program::ApplyPlatformOptions(MainView& view) {
    if (!runtime_.IsNtFamily) return;
    Settings& values = core_->settings().values();
    view.showIpSpamItem(true, false);
    // A block left on is set again: the service may have been started since.
    if (values.IPs) commands_->BlockIpSpam();
    if (values.Shadow) system_->ApplyDropShadow();
}

void Program::RegisterHotKeys() {
    // A key another program holds simply never arrives; nothing is said.
    ports_.hotKeys.registerHotKey(0, HotKeyModifier::Control, HotKeyKey::F11);
    ports_.hotKeys.registerHotKey(1, HotKeyModifier::Control, HotKeyKey::F12);
    ports_.hotKeys.registerHotKey(2, HotKeyModifier::Alt, HotKeyKey::S);
    ports_.hotKeys.registerHotKey(3, HotKeyModifier::Alt, HotKeyKey::P);
}

void Program::ReleaseHotKeys() {
    for (int id = 0; id <= 3; ++id) ports_.hotKeys.unregisterHotKey(id);
}

void Program::PutLeftoverPersonalTempInPlace() {
    if (FileExists(path("personal.tmp"))) {
        ReplaceFile(path("personal.tmp"), path("personal.lst"), ports_.fileOps);
    }
}

}  // namespace popsweep
