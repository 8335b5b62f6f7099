#include "app/program.h"

#include <algorithm>

#include "app/about.h"
#include "app/language_packs.h"
#include "app/paths.h"
#include "app/scramble.h"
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

    // "ieframe" and the Linux browsers' window classes, shipped in browsers.lst.
    runtime_.BrowserClassTable = StartingBrowserClassTable(folder_);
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
    if (!BuildLanguageMenu()) return StartResult::Ended;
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

void Program::DispatchHotKey(int id) {
    switch (id) {
        case 0: Enable(); break;
        case 1: Disable(); break;
        case 2: Search(); break;
        default: Panic(); break;
    }
}

bool Program::BuildLanguageMenu() {
    const auto names = ListLanguagePacks(folder_);
    if (!names) {
        ports_.messages.show(
            {"Fatal Error: Language Pack not finded, please reinstall the program to continue!",
             runtime_.WindowTitle, MessageIcon::Error, MessageButtons::Ok});
        return false;
    }
    languageItems_ = {"English"};
    languageItems_.insert(languageItems_.end(), names->begin(), names->end());
    if (view_) view_->setLanguageItems(*names);
    return true;
}

void Program::MarkCurrentLanguage() {
    const auto& items = languageItems_;
    const auto it = std::find(items.begin(), items.end(), settings_->values().Language);
    if (view_) view_->checkLanguageItem(it == items.end() ? 0 : static_cast<int>(it - items.begin()), true);
}

void Program::ChooseLanguage(int index) {
    if (index < 0 || index >= static_cast<int>(languageItems_.size())) return;
    settings_->values().Language = languageItems_[static_cast<std::size_t>(index)];
    for (int i = 0; i < static_cast<int>(languageItems_.size()); ++i) {
        if (view_) view_->checkLanguageItem(i, i == index);
    }
    ApplyMainTexts();
    rules_->RefrescarNumReglas();
    settings_->SaveLanguage();
}

void Program::ApplyMainTexts() {
    if (!view_) return;
    const TextLookup& t = *texts_;
    std::vector<std::pair<std::string, std::string>> captions = {
        {"cmdAdd", t.LocalizedText("&Add", "MAIN", "100")},
        {"cmdDelete", t.LocalizedText("&Delete", "MAIN", "101")},
        {"cmdModify", t.LocalizedText("&Modify", "MAIN", "102")},
        {"cmdSearch", t.LocalizedText("&Search", "MAIN", "103")},
        {"cmdEnable", t.LocalizedText("&Enable", "MAIN", "104")},
        {"cmdDisable", t.LocalizedText("D&isable", "MAIN", "105")},
        {"cmdOptions", t.LocalizedText("&Options", "MAIN", "106")},
        {"lblTxtBusca", t.LocalizedText("Window Title:", "MAIN", "107")},
        {"lblTRules", t.LocalizedText("Total Rules:", "MAIN", "108")},
        {"mnuclear", t.LocalizedText("&Clear List", "MAIN", "109")},
    };
    view_->applyCaptions(captions);

    // A pack older than this program is reported, and used all the same. A
    // version that is not a number counts as older.
    const std::string version =
        t.LocalizedText(runtime_.RequiredPackVersionText, "VERSION", "100");
    if (ParseSettingInt16(version, 0) < runtime_.RequiredPackVersion) {
        ports_.messages.show({"Your Language pack is not Updated or fully compatible with this "
                              "version. Please update all your PopSweep Zavere v.1.0 package "
                              "from te Official Website. Thanks.",
                              runtime_.WindowTitle, MessageIcon::Error, MessageButtons::Ok});
        OpenInBrowser(kWebSiteAddress);
    }

    auto menu = [&](const char* fallback, const char* key) {
        return t.LocalizedText(fallback, "MAIN-MENU", key);
    };
    captions = {
        {"mnuFile", "  " + menu("&File", "100") + "  "},
        {"mnuHelp", "  " + menu("&Help", "200") + "  "},
        {"mnuFile_add", menu("&Add Title", "101")},
        {"mnuFile_del", menu("&Delete Title", "102")},
        {"mnuFile_modify", menu("&Modify Title", "103")},
        {"mnuFile_search", menu("&Search Title", "104")},
        {"mnuFile_options", menu("&Options...", "105")},
        {"mnuFile_enable", menu("&Enable PopSweep", "106")},
        {"mnuFile_disable", menu("D&isable PopSweep", "107")},
        {"mnuFile_show", menu("&Show PopSweep", "108")},
        {"mnuFile_Exit", menu("&Exit", "109")},
        {"mnuFile_duplicated", menu("Search &Duplicated", "110")},
        {"mnuHelp_updates", menu("Check for &Updates", "201")},
        {"mnuHelp_web", menu("&Visit PopSweep Website", "202")},
        {"mnuHelp_mail", menu("&Send e-mail to creator ;)", "203")},
        {"mnuHelp_about", menu("&About...", "204")},
        {"mnuHelp_up", menu("&Updates...", "205")},
        {"mnuHelp_rules", menu("Check for &New Rules", "206")},
        {"mnuViewLog", menu("&View Log", "207")},
        {"mnuHelp_read", menu("&Read PopSweep News...", "208")},
        {"mnuFile_safe", t.LocalizedText(view_->caption("mnuFile_safe"), "Options", "101")},
    };
    view_->applyCaptions(captions);
}

bool Program::DeleteRule(int position) {
    const MessageRequest ask{
        texts_->LocalizedText("Do you wish to delete this window title?", "Dialogs", "107"),
        texts_->LocalizedText("Delete?", "Dialogs", "108"), MessageIcon::Question,
        MessageButtons::YesNo};
    if (ports_.messages.show(ask) != MessageAnswer::Yes) return false;
    rules_->RemoveRuleAt(position);
    rules_->RefrescarNumReglas();
    return true;
}

bool Program::ClearList() {
    const MessageRequest ask{
        texts_->LocalizedText("This option will delete all your rules", "Dialogs", "116") +
            "\r\n\r\n" + texts_->LocalizedText("Do you want to continue anyway?", "Dialogs", "117"),
        runtime_.WindowTitle, MessageIcon::Question, MessageButtons::YesNo};
    if (ports_.messages.show(ask) != MessageAnswer::Yes) return false;
    rules_->ClearShownList();
    rules_->RefrescarNumReglas();
    return true;
}

bool Program::Search() {
    engine_->TakeWindowSnapshot();
    if (engine_->snapshot().handles.empty()) {
        ports_.messages.show({texts_->LocalizedText("There are not open Internet Explorer, Netscape "
                                                    "or Opera Windows right now!",
                                                    "Dialogs", "106"),
                              runtime_.WindowTitle, MessageIcon::Warning, MessageButtons::Ok});
        return false;
    }
    if (view_) view_->openSearchAndAddDialog();
    rules_->RefrescarNumReglas();
    return true;
}

void Program::ViewLog() { ports_.shell.openTextFile(path("popsweep.log")); }

void Program::About() {
    ports_.messages.show({AboutText(ProgramVersion(), settings_->values().Killed),
                          "About PopSweep Zavere...", MessageIcon::Information, MessageButtons::Ok});
}

void Program::LogoClicked(const std::string& windowTitleText) {
    if (!IsHiddenWord(ScrambleText(windowTitleText))) return;
    ports_.messages.show({"...i'm standing waiting for something...", "How do you find this?",
                          MessageIcon::None, MessageButtons::Ok});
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
