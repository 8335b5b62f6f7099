#include "engine/browser_classes.h"

#include <algorithm>
#include <array>

#include "base/ascii.h"
#include "base/file_io.h"
#include "base/paths.h"

namespace popsweep {
namespace {

// The class parts of WM_CLASS the Linux browsers set, with the names of their
// channels and packagings (Debian's Firefox ESR says "firefox-esr", Firefox
// "Firefox" or "firefox", Chromium "Chromium", Chrome "Google-chrome").
constexpr auto kLinuxBrowserClasses = std::to_array<std::string_view>({
    "firefox",        "firefox-esr",      "firefox-developer-edition",
    "firefox-nightly", "librewolf",       "waterfox",
    "floorp",         "zen",              "icecat",
    "seamonkey",      "pale moon",        "tor browser",
    "mullvad browser", "chromium",        "chromium-browser",
    "google-chrome",  "google-chrome-beta", "google-chrome-unstable",
    "brave-browser",  "microsoft-edge",   "microsoft-edge-beta",
    "vivaldi-stable", "opera",            "yandex-browser",
    "epiphany",       "org.gnome.epiphany", "falkon",
    "konqueror",      "qutebrowser",      "midori"});

// Firefox and its forks put an em dash (U+2014) before their name, and their
// private windows add " Private Browsing"; releases before the em dash used a
// hyphen and "(Private Browsing)". The Chromium family writes " - " and its
// name, in private windows too. Microsoft Edge puts a zero-width space (U+200B)
// after "Microsoft". Qt puts an em dash and the program's name after the title
// of a program that does not name itself there (Konqueror, Falkon). Epiphany
// shows the page's title alone.
constexpr auto kLinuxTitleSuffixes = std::to_array<std::string_view>({
    " \u2014 Mozilla Firefox",
    " \u2014 Mozilla Firefox Private Browsing",
    " - Mozilla Firefox",
    " - Mozilla Firefox (Private Browsing)",
    " \u2014 Firefox Developer Edition",
    " \u2014 Firefox Developer Edition Private Browsing",
    " \u2014 Firefox Nightly",
    " \u2014 Firefox Nightly Private Browsing",
    " \u2014 LibreWolf",
    " \u2014 LibreWolf Private Browsing",
    " \u2014 Waterfox",
    " \u2014 Waterfox Private Browsing",
    " \u2014 Floorp",
    " \u2014 Floorp Private Browsing",
    " \u2014 Tor Browser",
    " \u2014 Mullvad Browser",
    " - SeaMonkey",
    " - Pale Moon",
    " - Chromium",
    " - Google Chrome",
    " - Brave",
    " - Microsoft Edge",
    " - Microsoft\u200b Edge",
    " - Vivaldi",
    " - Opera",
    " \u2014 Konqueror",
    " \u2014 Falkon",
    " - Falkon",
    " - qutebrowser"});

template <std::size_t N>
std::span<const std::string_view> AsSpan(const std::array<std::string_view, N>& names) {
    return {names.data(), names.size()};
}

}  // namespace

bool IsBrowserClass(std::string_view className, const std::vector<std::string>& table) {
    static constexpr std::array<std::string_view, 5> kFixedClasses = {
        "ieframe", "cabinetwclass", "bldopera", "mozillawindowclass",
        "internet explorer_tridentdlgframe"};
    const std::string lower = AsciiLower(className);
    if (std::find(table.begin(), table.end(), lower) != table.end()) return true;
    if (std::find(kFixedClasses.begin(), kFixedClasses.end(), lower) != kFixedClasses.end()) {
        return true;
    }
    return lower.substr(0, 10) == "afx:400000";
}

std::span<const std::string_view> BuiltInBrowserClasses() { return AsSpan(kLinuxBrowserClasses); }

std::span<const std::string_view> BuiltInTitleSuffixes() { return AsSpan(kLinuxTitleSuffixes); }

BrowserListFile ReadBrowserListFile(const std::string& path) {
    BrowserListFile list;
    const ReadResult file = ReadWholeFile(path);
    if (file.status != ReadResult::Status::Ok) return list;
    std::string_view rest = file.data;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        while (!line.empty() && blank(line.front())) line.remove_prefix(1);
        while (!line.empty() && blank(line.back())) line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '%') {
            // The blanks after the marker belong to the suffix: " - Chromium"
            // and "- Chromium" leave the page's text a character apart.
            if (line.size() > 1) list.suffixes.emplace_back(line.substr(1));
            continue;
        }
        list.classes.push_back(AsciiLower(line));
    }
    return list;
}

std::vector<std::string> ReadBrowserClassFile(const std::string& path) {
    return ReadBrowserListFile(path).classes;
}

std::vector<std::string> StartingBrowserClassTable(const std::string& programFolder) {
    std::vector<std::string> table = {"ieframe"};
    table.insert(table.end(), kLinuxBrowserClasses.begin(), kLinuxBrowserClasses.end());
    for (auto& name : ReadBrowserClassFile(JoinPath(programFolder, "browsers.lst"))) {
        // A browsers.lst of older releases lists the built-in names itself.
        if (std::find(table.begin(), table.end(), name) == table.end()) {
            table.push_back(std::move(name));
        }
    }
    return table;
}

TitleSuffixes::TitleSuffixes(std::vector<std::string> suffixes) : bySize_(std::move(suffixes)) {
    std::erase_if(bySize_, [](const std::string& s) { return s.empty(); });
    // Longest first, so the first suffix a title ends with is the longest
    // ("Page — Mozilla Firefox Private Browsing" is not a page called
    // "Page — Mozilla Firefox Private" with a suffix " Browsing").
    std::stable_sort(bySize_.begin(), bySize_.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (std::size_t i = 0; i < bySize_.size(); ++i) {
        const auto earlier = bySize_.begin() + static_cast<std::ptrdiff_t>(i);
        if (std::find(bySize_.begin(), earlier, bySize_[i]) != earlier) {
            bySize_.erase(earlier);
            --i;
        }
    }
}

const TitleSuffixes& TitleSuffixes::BuiltIn() {
    static const TitleSuffixes builtIn(
        std::vector<std::string>(kLinuxTitleSuffixes.begin(), kLinuxTitleSuffixes.end()));
    return builtIn;
}

std::string_view TitleSuffixes::SuffixOf(std::string_view title) const {
    for (const std::string& suffix : bySize_) {
        if (title.ends_with(suffix)) return title.substr(title.size() - suffix.size());
    }
    return {};
}

TitleSuffixes StartingTitleSuffixes(const std::string& programFolder) {
    std::vector<std::string> suffixes(kLinuxTitleSuffixes.begin(), kLinuxTitleSuffixes.end());
    for (auto& suffix : ReadBrowserListFile(JoinPath(programFolder, "browsers.lst")).suffixes) {
        suffixes.push_back(std::move(suffix));
    }
    return TitleSuffixes(std::move(suffixes));
}

}  // namespace popsweep
