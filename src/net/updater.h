// The web addresses of the Help menu and the external updater: fetching it
// when it is missing, checking it against the pinned digest, starting it with
// the command line it expects, and ending the program so it can replace it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/localized_text.h"
#include "base/settings.h"
#include "net/tcp_exchange.h"
#include "ports/message_box.h"
#include "ports/shell.h"

namespace popsweep {

// The author's address, with the subject (its blank is not encoded).
inline constexpr const char* kContactMailLink =
    "mailto:team@popsweep.example.org?subject=PopSweep Zavere";

// "http://" + the news server's web host + path.
std::string WebHostAddress(const NewsSettings& news, std::string_view path);
inline std::string DefaultRulesArchiveAddress(const NewsSettings& news) {
    return WebHostAddress(news, "/~popsweep/popr.zip");
}
inline std::string UpdaterDataAddress(const NewsSettings& news) {
    return WebHostAddress(news, "/~popsweep/popsweep.dat");
}
inline std::string UpdaterProgramAddress(const NewsSettings& news) {
    return WebHostAddress(news, "/~popsweep/popsweep.exe");
}

// The updater's file in the program folder.
std::string UpdaterPath(const std::string& programFolder);

// The updater's command line, piece by piece with nothing between: its path,
// a blank, the version text, ", the program's path (the executable's name
// without its extension, in lower case, + ".exe"), ", the data file's address,
// ", the program file's address.
std::string UpdaterCommandLine(const std::string& programFolder, const std::string& versionText,
                               const std::string& executableName, const NewsSettings& news);

// The same, as the argument vector it is started with: the updater's path,
// then everything after the first blank as one argument, so that the updater
// reads its four fields exactly as the command line carries them.
std::vector<std::string> UpdaterArguments(const std::string& commandLine,
                                          const std::string& updaterPath);

// "http://host[:port]/path" taken apart; nothing for any other form.
struct HttpAddress {
    std::string host;
    std::uint16_t port = 80;
    std::string path;
};
std::optional<HttpAddress> ParseHttpAddress(std::string_view address);

// The body of a plain "200" reply whose end the server marked by closing the
// connection; nothing for any other status, a chunked body or a cut reply.
std::optional<std::string> HttpBodyOf(std::string_view reply);

struct UpdaterContext {
    std::string programFolder;
    std::string windowTitle;
    std::string versionText;
    // The running executable's file name.
    std::string executableName;
    NewsSettings news;
    UpdaterSettings updater;
};

struct UpdaterPorts {
    MessageBoxes& messages;
    Shell& shell;
    const TextLookup& texts;
    // The download of the updater; its `cancelled` is never true.
    ExchangePorts exchange;
    // OpenInBrowser of the main window's commands.
    std::function<void(const std::string&)> openInBrowser;
    // Ends the program.
    std::function<void()> shutdown;
};

class Updater {
public:
    Updater(UpdaterPorts ports, UpdaterContext context, ExchangeLimits limits = {});

    // "Check for Updates": starts the updater, or offers to fetch it first.
    void CheckForUpdates();
    // Starts the updater when its file has the pinned digest, then ends the
    // program. False (after saying why) when it was not started.
    bool LlamarActualizador();

private:
    bool Download(const std::string& address, const std::string& path);

    UpdaterPorts ports_;
    UpdaterContext ctx_;
    ExchangeLimits limits_;
};

}  // namespace popsweep
