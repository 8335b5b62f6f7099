// popsweep-cli: a companion for people who write rules. Lists the desktop's
// top-level windows as the program sees them, and tells which rules of the
// program folder match a title, and why.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/scan_core.h"
#include "base/localized_text.h"
#include "base/paths.h"
#include "base/runtime.h"
#include "base/settings.h"
#include "cookies/cookie_manager.h"
#include "engine/browser_classes.h"
#include "engine/rule_match.h"
#include "engine/snapshot.h"
#include "platform/browsers/browser_stores.h"
#include "platform/desktop/program_folder.h"
#include "platform/desktop/system_clock.h"
#include "platform/x11/xcb_window_system.h"
#include "ports/message_box.h"
#include "rules/rule_store.h"

namespace popsweep {
namespace {

constexpr const char* kUsage =
    "Usage: popsweep-cli [--folder DIR] windows\n"
    "       popsweep-cli [--folder DIR] match TITLE\n"
    "       popsweep-cli cookies [--delete WORD]\n"
    "\n"
    "windows      lists the top-level windows: handle, whether the program counts\n"
    "             it as a browser window, its class and its title\n"
    "match TITLE  prints the rules that match TITLE and why, and the Start and End\n"
    "             rules whose text TITLE holds elsewhere, and where; exit status\n"
    "             0 when a rule matches, 1 when none does\n"
    "cookies      lists what the cookie manager lists from this account's browsers:\n"
    "             type (cookie or cache), name, browser and profile, one a line\n"
    "  --delete WORD  deletes the cookies whose names hold WORD (letter case\n"
    "             counts); a running browser's cookies stay; exit status 1 when\n"
    "             any could not be deleted\n"
    "--folder DIR the program folder to read (default: the program's own); it is\n"
    "             only read, never made or changed\n";

// Titles come from other programs: nothing in them may reach the terminal as a
// control sequence.
std::string Printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Messages a rule file would raise in the program go to standard error.
class ErrorStreamMessages : public MessageBoxes {
public:
    MessageAnswer show(const MessageRequest& request) override {
        std::cerr << "popsweep-cli: " << request.text << "\n";
        return MessageAnswer::No;
    }
};

int ListWindows(const std::string& folder) {
    XcbWindowSystem windows;
    if (!windows.connected()) {
        std::cerr << "popsweep-cli: cannot connect to the X display\n";
        return 2;
    }
    const std::vector<TopLevelWindow> all = windows.topLevelWindows();
    const WindowSnapshot snapshot = CollectBrowserWindows(all, StartingBrowserClassTable(folder));
    std::string out = "HANDLE\tBROWSER\tCLASS\tROLE\tTITLE\n";
    std::size_t next = 0;  // the snapshot keeps the enumeration's order
    for (const auto& window : all) {
        const std::string handle = HandleText(window.handle);
        const bool browser = next < snapshot.handles.size() && snapshot.handles[next] == handle;
        if (browser) ++next;
        out += handle + "\t" + (browser ? "yes" : "no") + "\t" + Printable(window.className) + "\t" +
               Printable(window.role) + "\t" + Printable(window.title) + "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

std::string MarkerName(char marker) {
    switch (marker) {
        case '*': return "Middle (*)";
        case '#': return "Start (#)";
        case '%': return "End (%)";
        default: return "unknown marker";
    }
}

// The End rule's sum: where the text was found, its length, one, and the
// browser suffix allowed for.
std::string EndSum(const RuleVerdict& v) {
    std::string sum = std::to_string(v.position) + " + " + std::to_string(v.textLength) + " + 1";
    if (v.allowance) {
        sum += " + " + std::to_string(v.allowance) + " (browser suffix";
        if (v.suffix != kExplorerSuffix) sum += " '" + Printable(std::string(v.suffix)) + "'";
        sum += ")";
    }
    return sum + " = " + std::to_string(v.position + v.textLength + 1 + v.allowance);
}

// Why a rule matches; for a rule whose text is in the title but not where its
// marker wants it, where it is. Empty for any other rule.
std::string Why(const RuleVerdict& v) {
    const std::string found = "found at character " + std::to_string(v.position);
    if (v.matched) {
        switch (v.marker) {
            case '*': return "occurs at character " + std::to_string(v.position);
            case '#': return "the title begins with it";
            case '%': return found + ": " + EndSum(v) + ", the title's length";
            default: return {};
        }
    }
    if (v.position == 0) return {};
    switch (v.marker) {
        case '#': return "no match: " + found + ", not at 1";
        case '%':
            return "no match: " + found + ": " + EndSum(v) + ", not " +
                   std::to_string(v.titleLength) + ", the title's length";
        default: return {};
    }
}

int MatchTitle(const std::string& folder, const std::string& title) {
    RuntimeValues runtime;
    runtime.WindowTitle = "popsweep-cli";
    ErrorStreamMessages messages;
    ScanCore core({.programFolder = folder,
                   .runtime = runtime,
                   .messages = messages,
                   .openWebSite = nullptr,
                   .fileOps = FileOps::system(),
                   .readOnly = true});
    RuleStore& rules = core.rules();
    rules.LoadRuleFiles();
    const TitleSuffixes suffixes = StartingTitleSuffixes(folder);

    int matched = 0;
    const auto& entries = rules.toClose();
    for (std::size_t r = 0; r < entries.size(); ++r) {
        const RuleVerdict v = JudgeRule(entries[r], title, suffixes);
        const std::string why = Why(v);
        if (why.empty()) continue;
        if (v.matched) ++matched;
        std::cout << "rule " << r + 1 << "\t" << MarkerName(v.marker) << "\t'"
                  << Printable(std::string(v.text)) << "'\t" << why << "\n";
    }
    std::cout << matched << " of " << entries.size() << " rules match '" << Printable(title)
              << "'\n";
    return matched > 0 ? 0 : 1;
}

class NoTurns : public EventPump {
public:
    void yield() override {}
};

// The cookie manager's lists, or its word rule for one word, on the terminal.
int Cookies(const std::vector<std::string>& args) {
    const bool remove = args.size() == 3 && args[1] == "--delete";
    BrowserStores stores(BrowserHome::FromEnvironment());
    Settings settings;
    TextLookup texts("", settings);
    ErrorStreamMessages messages;
    NoTurns pump;
    SystemClock clock;
    CookieManager manager({"", "popsweep-cli", stores, texts, messages, pump, clock});
    manager.GetCacheURLList("");
    for (const auto& notice : stores.notices()) std::cerr << "popsweep-cli: " << notice << "\n";
    if (!remove) {
        std::string out = "TYPE\tNAME\tBROWSER\tPROFILE\n";
        for (const auto list : {CookieManager::List::Cookies, CookieManager::List::Cache}) {
            const char* type = list == CookieManager::List::Cookies ? "cookie" : "cache";
            for (const CheckItem& item : manager.items(list)) {
                out += std::string(type) + "\t" + Printable(item.name) + "\t" +
                       Printable(item.browser) + "\t" + Printable(item.profile) + "\n";
            }
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    manager.TickCookiesContaining(args[2]);
    const DeletionOutcome outcome = manager.DeleteTickedCookies("");
    std::cout << (outcome.asked - outcome.notDeleted) << " of " << outcome.asked
              << " cookie names holding '" << Printable(args[2]) << "' deleted\n";
    if (outcome.notDeleted > 0) std::cerr << "popsweep-cli: " << manager.status() << "\n";
    return outcome.notDeleted > 0 ? 1 : 0;
}

}  // namespace
}  // namespace popsweep

int main(int argc, char** argv) {
    using namespace popsweep;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string folder;
    if (args.size() >= 2 && args[0] == "--folder") {
        folder = NormalizePath(args[1]);
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "cookies") {
        if (args.size() == 1 || (args.size() == 3 && args[1] == "--delete")) return Cookies(args);
        std::fputs(kUsage, stderr);
        return 2;
    }
    const bool windows = args[0] == "windows" && args.size() == 1;
    const bool match = args[0] == "match" && args.size() == 2;
    if (!windows && !match) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The companion reads the program folder and leaves it as it is: it never
    // makes one or fills it from the installed data, as the program does when
    // it starts. Without a folder there is nothing to show; read as empty it
    // would claim that no rule matches and only the fixed browser classes
    // count, which is not what the program will do once it has made the folder.
    if (folder.empty()) folder = ProgramFolderPath(ExecutableDir(), DefaultDataHome());
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        std::cerr << "popsweep-cli: no program folder at " << folder
                  << " (popsweep makes it when it first starts; --folder DIR names another)\n";
        return 2;
    }
    return windows ? ListWindows(folder) : MatchTitle(folder, args[1]);
}
