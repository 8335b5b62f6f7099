/*
 * Carries out the main window's commands from menus, hotkeys and buttons, through ports held in
 * the context and core(). The view is optional and is checked before each use, so every command
 * also runs without a window. Changes to the enabled state, the tray state and the language are
 * saved as soon as they are made. The constructor builds the scan scheduler, whose callbacks read
 * the Status value and drive the engine. Objects that need the network (news download, updater)
 * are only made on demand, and only when net_ is attached.
 */
#include "app/main_commands.h"

#include <algorithm>
#include <utility>

#include "app/about.h"
#include "app/scramble.h"
#include "base/language_packs.h"
#include "base/paths.h"

namespace popsweep {

MainCommands::MainCommands(MainCommandsContext context) : ctx_(std::move(context)) {
    // Scanning is allowed only while Status is exactly "1". Before the engine starts, a tick does
    // no work and reports 0; otherwise it runs one ScanCycle and returns the CPU time the engine
    // spent looking.
    scheduler_ = std::make_unique<ScanScheduler>(
        ScanSchedulerContext{ctx_.clock, [this] { return values().Status == "1"; },
                             [this]() -> std::int64_t {
                                 if (!core().engineStarted()) return 0;
                                 core().engine().ScanCycle();
                                 return core().engine().lookingCpuMicroseconds();
                             },
                             [this](std::int64_t milliseconds) {
                                 // Without a view the wake-up request is dropped.
                                 if (view_) view_->wakeScanAfter(milliseconds);
                             }});
}

// Joins the name onto the program folder; ViewLog uses it for "popsweep.log".
std::string MainCommands::path(const char* name) const {
    return JoinPath(ctx_.programFolder, name);
}

// Any answer other than Yes, including closing the box, leaves the program running.
void MainCommands::ExitCommand() {
    const std::string text = "   " +
                             core().texts().LocalizedText(
                                 "Are you really sure close PopSweep Zavere?", "Dialogs", "109") +
                             "   ";
    const std::string title = core().texts().LocalizedText("Close PopSweep", "Dialogs", "110");
    if (ctx_.messages.show({text, title, MessageIcon::Question, MessageButtons::YesNo}) !=
        MessageAnswer::Yes) {
        return;
    }
    // The tray icon is removed before shutdown.
    if (view_) view_->removeTrayIcon();
    values().Window = "1";  // lets the main window's closing request through; not saved
    ctx_.shutdown();
}

// Status is saved before the view changes, so the new state is kept even when no view is attached.
void MainCommands::Enable() {
    values().Status = "1";
    core().settings().SaveSettings();
    if (view_) {
        view_->showEnabledState(true);
        view_->startScanTimer();
    }
}

void MainCommands::Disable() {
    values().Status = "0";
    core().settings().SaveSettings();
    if (view_) {
        view_->showEnabledState(false);
        view_->stopScanTimer();  // a cycle that is running finishes
    }
}

// Ids 0, 1 and 2 enable, disable and search; every other id, including negative ones, triggers
// Panic.
void MainCommands::DispatchHotKey(int id) {
    switch (id) {
        case 0:
            Enable();
            break;
        case 1:
            Disable();
            break;
        case 2:
            Search();
            break;
        default:
            Panic();
            break;
    }
}

// On failure the fatal box is shown and languageItems_ keeps its old contents. On success
// "English" is always item 0, followed by the packs in the order listed, so menu index i above 0
// is names[i-1], while the view receives the names alone.
bool MainCommands::BuildLanguageMenu() {
    const auto names = ListLanguagePacks(ctx_.programFolder);
    if (!names) {
        ctx_.messages.show(
            {"Fatal Error: Language Pack not finded, please reinstall the program to continue!",
             ctx_.runtime.WindowTitle, MessageIcon::Error, MessageButtons::Ok});
        return false;
    }
    languageItems_ = {"English"};
    languageItems_.insert(languageItems_.end(), names->begin(), names->end());
    if (view_) view_->setLanguageItems(*names);
    return true;
}

void MainCommands::MarkCurrentLanguage() {
    const auto& items = languageItems_;
    // A Language value that matches no item checks index 0, English.
    const auto it = std::find(items.begin(), items.end(), values().Language);
    if (view_)
        view_->checkLanguageItem(it == items.end() ? 0 : static_cast<int>(it - items.begin()),
                                 true);
}

void MainCommands::ChooseLanguage(int index) {
    // An out-of-range index is ignored with nothing changed.
    if (index < 0 || index >= static_cast<int>(languageItems_.size())) return;
    values().Language = languageItems_[static_cast<std::size_t>(index)];
    for (int i = 0; i < static_cast<int>(languageItems_.size()); ++i) {
        // Only the chosen item ends up checked; each other one is unchecked.
        if (view_) view_->checkLanguageItem(i, i == index);
    }
    // Texts are applied again before the rule count is refreshed and the language is saved.
    ApplyMainTexts();
    core().rules().RefrescarNumReglas();
    core().settings().SaveLanguage();
}

void MainCommands::ApplyMainTexts() {
    // Without a view nothing happens, and the pack version check is skipped too.
    if (!view_) return;
    const TextLookup& t = core().texts();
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
        t.LocalizedText(ctx_.runtime.RequiredPackVersionText, "VERSION", "100");
    // For example, a pack whose version text is "3" against a required 4 shows the box and opens
    // the website, and its texts stay applied.
    if (ParseSettingInt16(version, 0) < ctx_.runtime.RequiredPackVersion) {
        ctx_.messages.show(
            {"Your Language pack is not Updated or fully compatible with this "
             "version. Please update all your PopSweep Zavere v.1.0 package "
             "from te Official Website. Thanks.",
             ctx_.runtime.WindowTitle, MessageIcon::Error, MessageButtons::Ok});
        OpenInBrowser(kWebSiteAddress);
    }

    // Every menu caption comes from the "MAIN-MENU" section.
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

// On No, false is returned and no rule is removed; the position is passed on without a check here.
bool MainCommands::DeleteRule(int position) {
    const MessageRequest ask{
        core().texts().LocalizedText("Do you wish to delete this window title?", "Dialogs", "107"),
        core().texts().LocalizedText("Delete?", "Dialogs", "108"), MessageIcon::Question,
        MessageButtons::YesNo};
    if (ctx_.messages.show(ask) != MessageAnswer::Yes) return false;
    core().rules().RemoveRuleAt(position);
    core().rules().RefrescarNumReglas();
    return true;
}

// On Yes the shown list is cleared and the rule count is refreshed.
bool MainCommands::ClearList() {
    const MessageRequest ask{
        core().texts().LocalizedText("This option will delete all your rules", "Dialogs", "116") +
            "\r\n\r\n" +
            core().texts().LocalizedText("Do you want to continue anyway?", "Dialogs", "117"),
        ctx_.runtime.WindowTitle, MessageIcon::Question, MessageButtons::YesNo};
    if (ctx_.messages.show(ask) != MessageAnswer::Yes) return false;
    core().rules().ClearShownList();
    core().rules().RefrescarNumReglas();
    return true;
}

bool MainCommands::Search() {
    // A fresh snapshot is taken each time, so the check below reflects the windows open at this
    // moment.
    core().engine().TakeWindowSnapshot();
    if (core().engine().snapshot().handles.empty()) {
        ctx_.messages.show(
            {core().texts().LocalizedText("There are not open Internet Explorer, Netscape "
                                          "or Opera Windows right now!",
                                          "Dialogs", "106"),
             ctx_.runtime.WindowTitle, MessageIcon::Warning, MessageButtons::Ok});
        return false;
    }
    if (view_) view_->openSearchAndAddDialog();
    core().rules().RefrescarNumReglas();
    return true;
}

namespace {

// Where no store was given (a test of the main window): nothing to list.
class EmptyUrlCache : public UrlCache {
public:
    // Lists no entries and reports a finished listing.
    bool list(const std::function<bool(const UrlCacheEntry&)>&) override { return true; }
    std::vector<std::string> notices() const override { return {}; }
    UrlCacheDeletion remove(const std::vector<std::string>& names) override { return {names, {}}; }
};

class NoTurns : public EventPump {
public:
    // Gives no turns to other work.
    void yield() override {}
};

}  // namespace

void MainCommands::CookieManagerCommand() {
    if (view_) view_->openCookieManager();
}

std::unique_ptr<CookieManager> MainCommands::MakeCookieManager() {
    // Each fallback is made once and kept in a member, so it lives as long as MainCommands and
    // every manager made afterwards shares it.
    if (!ctx_.urlCache && !emptyCache_) emptyCache_ = std::make_unique<EmptyUrlCache>();
    if (!ctx_.pump && !noTurns_) noTurns_ = std::make_unique<NoTurns>();
    return std::make_unique<CookieManager>(CookieManagerContext{
        ctx_.programFolder, ctx_.runtime.WindowTitle, ctx_.urlCache ? *ctx_.urlCache : *emptyCache_,
        core().texts(), ctx_.messages, ctx_.pump ? *ctx_.pump : *noTurns_, ctx_.clock,
        ctx_.fileOps ? *ctx_.fileOps : FileOps::system()});
}

void MainCommands::Options() {
    if (view_) view_->openOptionsDialog();
}

OptionsDialogContext MainCommands::OptionsContext() {
    // ctx_.system is dereferenced without a check, so an options context needs a system port.
    return {ctx_.programFolder,
            core().settings(),
            core().texts(),
            ctx_.runtime,
            *ctx_.system,
            [this](bool ticked) {
                // Before the engine starts, both callbacks do nothing.
                if (core().engineStarted()) core().engine().SetSafeModeFromCheckBox(ticked);
            },
            [this] {
                if (core().engineStarted()) core().closures().PlayCloseSound();
            }};
}

void MainCommands::BlockIpSpam() {
    // Does nothing without a system port or outside the NT family.
    if (!ctx_.system || !ctx_.runtime.IsNtFamily) return;
    const bool blocked = ctx_.system->ToggleIpSpamBlock();
    if (view_) view_->showIpSpamItem(true, blocked);
}

RuleDialogPorts MainCommands::dialogPorts() {
    return {core().rules(),
            core().texts(),
            core().settings(),
            ctx_.messages,
            ctx_.runtime,
            core().engine(),
            ctx_.clock,
            [this] {
                // Without a system port the drop shadow is skipped.
                if (ctx_.system) ctx_.system->ApplyDropShadow();
            }};
}

void MainCommands::ViewLog() { ctx_.shell.openTextFile(path("popsweep.log")); }

void MainCommands::About() {
    // Killed is passed as the counter text for the about box.
    ctx_.messages.show({AboutText(ProgramVersion(), values().Killed), "About PopSweep Zavere...",
                        MessageIcon::Information, MessageButtons::Ok});
}

void MainCommands::LogoClicked(const std::string& windowTitleText) {
    // The title is scrambled before it is tested, and any other title does nothing.
    if (!IsHiddenWord(ScrambleText(windowTitleText))) return;
    ctx_.messages.show({"...i'm standing waiting for something...", "How do you find this?",
                        MessageIcon::None, MessageButtons::Ok});
}

void MainCommands::ApplyScanInterval() {
    if (view_) view_->setScanInterval(values().Time);
}

void MainCommands::MinimiseToTray() {
    // Window "1" marks the program as hidden in the tray, and it is saved before the view hides.
    values().Window = "1";
    core().settings().SaveSettings();
    if (view_) view_->hideToTray();
}

void MainCommands::RestoreFromTray() {
    // Window "0" marks the window as shown; QueryUnload then turns a close into hiding.
    values().Window = "0";
    core().settings().SaveSettings();
    if (view_) view_->restoreFromTray();
}

void MainCommands::OpenInBrowser(const std::string& address) {
    // A failed open shows a warning box; nothing else is done.
    if (!ctx_.shell.openInBrowser(address)) {
        ctx_.messages.show({"Error when opening Browser!", "PopSweep Zavere", MessageIcon::Warning,
                            MessageButtons::Ok});
    }
}

std::unique_ptr<NewsDownload> MainCommands::MakeNewsDownload() {
    // Returns nullptr without network ports, so callers must check the result.
    if (!net_) return nullptr;
    return std::make_unique<NewsDownload>(
        NewsPorts{net_->sockets, net_->pump, net_->clock, ctx_.messages},
        ReadNewsSettings(core().settings()), ctx_.runtime.WindowTitle, net_->limits);
}

void MainCommands::SendMail() {
    // Any failure is ignored: no box for the e-mail link.
    ctx_.shell.openInBrowser(kContactMailLink);
}

// Only with the network ports attached.
Updater MainCommands::MakeUpdater() {
    // net_ is dereferenced without a check. The cancel callback always returns false, so exchanges
    // are never cancelled from here, and addresses are opened through OpenInBrowser so that a
    // failure shows its box.
    return Updater(
        UpdaterPorts{ctx_.messages, ctx_.shell, core().texts(),
                     ExchangePorts{net_->sockets, net_->pump, net_->clock, [] { return false; }},
                     [this](const std::string& address) { OpenInBrowser(address); }, ctx_.shutdown},
        UpdaterContext{ctx_.programFolder, ctx_.runtime.WindowTitle, ctx_.runtime.VersionText,
                       net_->executableName, ReadNewsSettings(core().settings()),
                       ReadUpdaterSettings(core().settings())},
        net_->limits);
}

void MainCommands::CheckForUpdates() {
    // Without network ports the check is skipped silently.
    if (net_) MakeUpdater().CheckForUpdates();
}

// Returns false without network ports, before MakeUpdater is ever reached.
bool MainCommands::LlamarActualizador() { return net_ && MakeUpdater().LlamarActualizador(); }

bool MainCommands::QueryUnload() {
    // With Window "0", closing hides the program to the tray and the unload is refused. Window
    // "1", set by ExitCommand or MinimiseToTray, lets it through.
    if (values().Window == "0") {
        MinimiseToTray();
        return false;
    }
    return true;
}

// The tray icon is removed before shutdown, with no confirmation.
void MainCommands::Unload() {
    if (view_) view_->removeTrayIcon();
    ctx_.shutdown();
}

}  // namespace popsweep
