/*
 * Gets the external updater started. CheckForUpdates looks for it in the program folder, offers to
 * download it when it is absent, then calls LlamarActualizador. LlamarActualizador checks the
 * file's SHA-256 against the pinned digest, starts the updater with a built command line and shuts
 * the program down. Download fetches one plain-HTTP address with the shared TCP helpers. It
 * accepts the body only after a 200 status, a closed connection and a complete, non-chunked body.
 * The free functions build the paths, addresses and arguments, and parse the address and the
 * reply.
 */
#include "net/updater.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "base/ascii.h"
#include "base/file_io.h"
#include "base/paths.h"
#include "net/sha256.h"

namespace popsweep {

std::string WebHostAddress(const NewsSettings& news, std::string_view path) {
    return "http://" + news.WebHost + std::string(path);
}

std::string UpdaterPath(const std::string& programFolder) {
    return JoinPath(programFolder, "Renovo.exe");
}

std::string UpdaterCommandLine(const std::string& programFolder, const std::string& versionText,
                               const std::string& executableName, const NewsSettings& news) {
    std::string stem = executableName;
    const auto dot = stem.rfind('.');
    // Only the last extension is dropped and the stem is lowered: "PopSweep.EXE" gives
    // "popsweep.exe".
    if (dot != std::string::npos && dot > 0) stem.erase(dot);
    const std::string programPath = JoinPath(programFolder, AsciiLower(stem)) + ".exe";
    // After the updater path and one blank, the fields are joined with quote characters only, in
    // the order version, program path, data address, program address.
    return UpdaterPath(programFolder) + " " + versionText + "\"" + programPath + "\"" +
           UpdaterDataAddress(news) + "\"" + UpdaterProgramAddress(news);
}

std::vector<std::string> UpdaterArguments(const std::string& commandLine,
                                          const std::string& updaterPath) {
    // The path may hold blanks itself: the fields begin after it and its blank.
    std::string fields = commandLine.substr(std::min(commandLine.size(), updaterPath.size() + 1));
    // The fields stay one unsplit argument; a command line no longer than the path plus its blank
    // gives an empty second argument.
    return {updaterPath, std::move(fields)};
}

std::optional<HttpAddress> ParseHttpAddress(std::string_view address) {
    constexpr std::string_view kScheme = "http://";
    // Only plain http is accepted, and the scheme must be lower case.
    if (address.substr(0, kScheme.size()) != kScheme) return std::nullopt;
    address.remove_prefix(kScheme.size());
    const auto slash = address.find('/');
    std::string_view authority = address.substr(0, slash);
    HttpAddress parsed;
    parsed.path = slash == std::string_view::npos ? "/" : std::string(address.substr(slash));
    if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        const std::string_view port = authority.substr(colon + 1);
        authority = authority.substr(0, colon);
        // At most five digits keeps value well within long before the range test; 0 and values
        // above 65535 are then refused.
        if (port.empty() || port.size() > 5) return std::nullopt;
        long value = 0;
        for (const char c : port) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        if (value < 1 || value > 65535) return std::nullopt;
        // Without a colon the port keeps whatever HttpAddress starts with.
        parsed.port = static_cast<std::uint16_t>(value);
    }
    if (authority.empty()) return std::nullopt;
    parsed.host = std::string(authority);
    return parsed;
}

std::optional<std::string> HttpBodyOf(std::string_view reply) {
    const auto headersEnd = reply.find("\r\n\r\n");
    if (headersEnd == std::string_view::npos) return std::nullopt;
    // Headers are compared in lower case, so the status line and header names match whatever case
    // the server used.
    const std::string headers = AsciiLower(reply.substr(0, headersEnd));
    // The first line must be "http/1.", any one character, " 200", then its end or a blank:
    // "http/1.1 200 ok" passes and "http/1.1 2000" does not.
    const auto lineEnd = headers.find("\r\n");
    const std::string status = headers.substr(0, lineEnd);
    // "HTTP/1.0 200 OK" or "HTTP/1.1 200 OK"
    const bool ok = status.rfind("http/1.", 0) == 0 && status.size() >= 12 &&
                    status.compare(8, 4, " 200") == 0 && (status.size() == 12 || status[12] == ' ');
    if (!ok) return std::nullopt;
    // A body with any transfer encoding is refused rather than decoded.
    if (headers.find("\r\ntransfer-encoding:") != std::string::npos) return std::nullopt;
    std::string body(reply.substr(headersEnd + 4));
    // A length the server announced must have come whole.
    if (const auto at = headers.find("\r\ncontent-length:"); at != std::string::npos) {
        // 17 is the length of CR LF plus "content-length:", so i starts at the value.
        std::size_t i = at + 17;
        while (i < headers.size() && headers[i] == ' ') ++i;
        std::size_t length = 0;
        bool any = false;
        for (; i < headers.size() && headers[i] >= '0' && headers[i] <= '9'; ++i) {
            length = length * 10 + static_cast<std::size_t>(headers[i] - '0');
            any = true;
            // The cap of 2^40 stops the running value long before it could overflow size_t.
            if (length > (std::size_t{1} << 40)) return std::nullopt;
        }
        // A header with no digits, or a body of another length, refuses the reply; without the
        // header any body is accepted.
        if (!any || body.size() != length) return std::nullopt;
    }
    return body;
}

Updater::Updater(UpdaterPorts ports, UpdaterContext context, ExchangeLimits limits)
    : ports_(std::move(ports)), ctx_(std::move(context)), limits_(limits) {}

void Updater::CheckForUpdates() {
    const std::string path = UpdaterPath(ctx_.programFolder);
    // An existing file is not downloaded again, but it still has to pass the digest check before
    // it runs.
    if (FileExists(path)) {
        LlamarActualizador();
        return;
    }
    const TextLookup& t = ports_.texts;
    const MessageRequest ask{
        t.LocalizedText("Renovo not found!", "Dialogs", "111") + "\r\r" +
            t.LocalizedText("Do you want download and Install it?", "Dialogs", "112") +
            "\r\n\r\n\r\n" +
            t.LocalizedText("The program will seem that it is hung during a moment", "Dialogs",
                            "113"),
        ctx_.windowTitle, MessageIcon::Question, MessageButtons::YesNo};
    if (ports_.messages.show(ask) != MessageAnswer::Yes) {
        // Any answer other than Yes opens the default rules archive address in the browser and
        // downloads nothing.
        ports_.openInBrowser(DefaultRulesArchiveAddress(ctx_.news));
        return;
    }
    // The updater path receives a file only when the whole download succeeded.
    if (!Download(ctx_.updater.Address, path)) {
        ports_.messages.show(
            {t.LocalizedText("Download Error!", "Dialogs", "114") + "\r\r" +
                 t.LocalizedText("\xC2\xA1It has not been possible to download Renovo!", "Dialogs",
                                 "115"),
             ctx_.windowTitle, MessageIcon::Warning, MessageButtons::Ok});
        return;
    }
    LlamarActualizador();
}

bool Updater::Download(const std::string& address, const std::string& path) {
    const auto where = ParseHttpAddress(address);
    if (!where) return false;
    Sockets& sockets = ports_.exchange.sockets;
    const ResolveResult found = sockets.resolve(where->host, [this] {
        ports_.exchange.pump.yield();
        return true;
    });
    const auto ipv4 = std::find_if(found.addresses.begin(), found.addresses.end(),
                                   [](const HostAddress& a) { return a.ipv4; });
    // A failed lookup and a lookup with no IPv4 address both end the download before a socket is
    // opened.
    if (found.status != ResolveStatus::Found || ipv4 == found.addresses.end()) return false;
    const SocketHandle socket = sockets.open();
    if (socket == kNoSocket) return false;
    std::string reply;
    ReplyEnd end = ReplyEnd::Broken;
    // A failed connection leaves end at Broken, so the reply is refused below.
    if (ConnectWithin(ports_.exchange, limits_, socket, *ipv4, where->port)) {
        // HTTP/1.0: the server ends the body by closing, and sends no chunks.
        SendWhole(ports_.exchange, limits_, socket,
                  "GET " + where->path + " HTTP/1.0\r\nHost: " + where->host +
                      "\r\nUser-Agent: PopSweep Zavere\r\nConnection: close\r\n\r\n");
        // Reads in rounds of 64 KiB; the reply as a whole is still bound by limits_.maxReplyBytes.
        end = ReceiveUntilClosed(ports_.exchange, limits_, socket, 64 * 1024, reply,
                                 [](std::string_view) {});
    }
    // The socket is closed on every path once it has been opened.
    sockets.close(socket);
    // Silent, TooLarge and Broken all count as failure, so a cut-short file is never written.
    if (end != ReplyEnd::Closed) return false;
    const auto body = HttpBodyOf(reply);
    if (!body || !WriteFileAtomically(path, *body)) return false;
    std::error_code ignored;
    // Execute bits are added for owner, group and others; an error here is ignored and the
    // download still counts as done.
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_exec |
                                     std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add, ignored);
    return true;
}

bool Updater::LlamarActualizador() {
    const std::string path = UpdaterPath(ctx_.programFolder);
    const std::string commandLine =
        UpdaterCommandLine(ctx_.programFolder, ctx_.versionText, ctx_.executableName, ctx_.news);
    // The updater comes over plain HTTP: it runs only when its bytes are the
    // ones the user pinned.
    const auto refuse = [&](const std::string& why) {
        ports_.messages.show({"The updater was not started: " + why, ctx_.windowTitle,
                              MessageIcon::Error, MessageButtons::Ok});
        return false;
    };
    const ReadResult file = ReadWholeFile(path);
    if (file.status != ReadResult::Status::Ok) return refuse(path + " could not be read.");
    // Sha256Hex yields lower case, so the pinned digest is lowered to compare in any case.
    const std::string pinned = AsciiLower(ctx_.updater.SHA256);
    if (pinned.empty()) {
        return refuse(
            "no SHA-256 digest of it is pinned in popsweep.ini (key SHA256 of section "
            "[Updater]).");
    }
    if (Sha256Hex(file.data) != pinned) {
        return refuse("its SHA-256 digest is not the one pinned in popsweep.ini.");
    }
    // The program shuts down only after the updater has started; on any refusal it keeps running
    // and false is returned.
    if (!ports_.shell.startProgram(UpdaterArguments(commandLine, path))) {
        return refuse(path + " could not be started.");
    }
    ports_.shutdown();
    return true;
}

}  // namespace popsweep
