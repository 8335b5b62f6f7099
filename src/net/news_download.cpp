/*
 * Carries out one news download on the user-interface thread. DownloadNews guards against re-entry
 * and calls Run. Run walks through resolve, connect, send and receive, announces each step through
 * the view and lets the event loop run between them. The waits themselves are the shared TCP
 * helpers; exchangePorts feeds them a cancel test that reads cancelled_. Once the first step is
 * announced, each exit goes through Fail, Abandon or the normal end, and all three close the
 * socket through CleanUp.
 */
#include "net/news_download.h"

#include <algorithm>
#include <utility>

namespace popsweep {

// Only the Host line varies, so every download sends the same request apart from that name.
std::string NewsRequest(const std::string& webHost) {
    return "GET /~popsweep/news/news.txt HTTP/1.1\r\n"
           "Accept: */*\r\n"
           "Accept-Language: es\r\n"
           "Accept-Encoding: gzip , deflate\r\n"
           "User-Agent: PopSweep Zavere\r\n"
           "Host: " +
           webHost +
           "\r\n"
           "Connection: Keep-Alive\r\n"
           "\r\n";
}

// Each CR and each LF is turned on its own, so a CR LF pair in the reply becomes two line breaks.
// For example, junk, the start marker, "a\r\nb" and the end marker give the start marker, "a", CR
// LF CR LF and "b". The start marker itself stays in the result.
std::string CutNews(std::string_view raw) {
    const auto start = raw.find(kNewsStartMarker);
    const auto end = raw.find(kNewsEndMarker);
    if (end == std::string_view::npos) return {};
    const std::size_t from = start == std::string_view::npos ? 0 : start;
    // Both searches take the first match, so a first end marker that lies before the start marker
    // yields nothing, even if a later end marker follows.
    if (end < from) return {};
    std::string news;
    // At least end - from bytes come out; line breaks can make the result longer.
    news.reserve(end - from);
    for (const char c : raw.substr(from, end - from)) {
        if (c == '\r' || c == '\n') {
            news += "\r\n";
        } else {
            news += c;
        }
    }
    return news;
}

namespace {

// Whole seconds are written as seconds and anything else in milliseconds: 30000 gives "30 seconds"
// and 1500 gives "1500 ms".
std::string Duration(std::int64_t milliseconds) {
    if (milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " seconds";
    return std::to_string(milliseconds) + " ms";
}

// Same rule in mebibytes: 1048576 gives "1 MB" and 1000 gives "1000 bytes".
std::string Size(std::size_t bytes) {
    if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

NewsDownload::NewsDownload(NewsPorts ports, NewsSettings server, std::string windowTitle,
                           ExchangeLimits limits)
    : ports_(ports),
      server_(std::move(server)),
      windowTitle_(std::move(windowTitle)),
      limits_(limits) {}

NewsDownload::Outcome NewsDownload::DownloadNews(NewsView& view) {
    // One socket and one reply: the event loop this lets run may bring a tick
    // of the window's timer or a Refresh, which must not start a second one.
    if (running_) return Outcome::Busy;
    // cancelled_ is never cleared, so once cancel() has been called every later download returns
    // Cancelled at once.
    if (cancelled_) return Outcome::Cancelled;
    running_ = true;
    // raw_ keeps the previous reply until a new download starts, so rawReply() shows the last one.
    raw_.clear();
    const Outcome outcome = Run(view);
    // running_ is cleared only after Run returns, whichever return it takes, so the Busy guard
    // covers the whole download.
    running_ = false;
    return outcome;
}

void NewsDownload::ShowStatus(NewsView& view, const std::string& text) {
    view.showStatus(text);
    // A cancel can only arrive between steps through this yield; callers test cancelled_ right
    // after it.
    ports_.pump.yield();
}

NewsDownload::Outcome NewsDownload::Fail(NewsView& view, const std::string& text) {
    ports_.messages.show({text, windowTitle_, MessageIcon::Error, MessageButtons::Ok});
    CleanUp(view, "Disconnected");
    // Cancellation is tested only after the box and the clean-up. A cancel that arrives meanwhile
    // still closes the socket but skips focusing the Close button.
    if (cancelled_) return Outcome::Cancelled;
    view.focusClose();
    return Outcome::Failed;
}

NewsDownload::Outcome NewsDownload::Abandon(NewsView& view) {
    CleanUp(view, "Disconnected");
    return Outcome::Cancelled;
}

void NewsDownload::CleanUp(NewsView& view, const std::string& lastStatus) {
    // With the window gone the view is not called at all; only the socket is closed and forgotten.
    if (!cancelled_) view.showStatus("Cleaning and closing socket...");
    ports_.sockets.close(socket_);
    // The object then holds no stale handle for a later download.
    socket_ = kNoSocket;
    if (cancelled_) return;
    view.showStatus(lastStatus);
    view.stopDownloadTimer();
}

NewsDownload::Outcome NewsDownload::Run(NewsView& view) {
    ports_.pump.yield();
    if (cancelled_) return Outcome::Cancelled;

    // Each step is announced and the event loop runs; the window may have
    // gone away in it.
    const auto step = [&](const char* status) {
        ShowStatus(view, status);
        return !cancelled_;
    };

    if (!step("Contacting DNS and resolving Host name...")) return Abandon(view);
    // The resolver calls back while it waits. Yielding there keeps the window live, and the answer
    // !cancelled_ lets it give up once the window has gone.
    const ResolveResult found = ports_.sockets.resolve(server_.Host, [this] {
        ports_.pump.yield();
        return !cancelled_;
    });
    // cancelled_ is tested as well, for a cancel that the resolver did not report as Abandoned.
    if (found.status == ResolveStatus::Abandoned || cancelled_) return Abandon(view);
    if (found.status != ResolveStatus::Found) return Fail(view, "Unable to resolve the Host Name!");

    if (!step("Getting the IP address of the Host...")) return Abandon(view);
    // Only the first address with the ipv4 flag is used; the others are skipped.
    const auto ipv4 = std::find_if(found.addresses.begin(), found.addresses.end(),
                                   [](const HostAddress& a) { return a.ipv4; });
    if (ipv4 == found.addresses.end()) return Fail(view, "Couldn't get IP address of the Host!");

    if (!step("Setting IP to memory...")) return Abandon(view);
    const HostAddress address = *ipv4;

    if (!step("Creating the socket...")) return Abandon(view);
    socket_ = ports_.sockets.open();
    if (socket_ == kNoSocket) return Fail(view, "Unable to create socket!");

    if (!step("Setting up the socket structure...")) return Abandon(view);
    if (!step("Trying to connect...")) return Abandon(view);
    // A false result is either a cancel or a refusal or time-out; cancelled_ tells them apart.
    if (!ConnectWithin(exchangePorts(), limits_, socket_, address, server_.Port)) {
        if (cancelled_) return Abandon(view);
        return Fail(view, "Unable to connect!");
    }

    if (!step("Sending buffer data to Host...")) return Abandon(view);
    const std::string request = NewsRequest(server_.WebHost);
    SendWhole(exchangePorts(), limits_, socket_, request);
    // The send's result is not checked; only a cancel is tested before receiving.
    if (cancelled_) return Abandon(view);

    // The socket never blocks: it was made that way.
    if (!step("Setting up socket and waiting Reply")) return Abandon(view);
    view.showStatus("Receiving PopSweep News...");
    // One receive buffer as long as the request; the loop takes as many rounds
    // as the reply needs.
    const ReplyEnd end = ReceiveUntilClosed(exchangePorts(), limits_, socket_, request.size(), raw_,
                                            [&](std::string_view bytes) { view.appendRaw(bytes); });
    if (end == ReplyEnd::Cancelled) return Abandon(view);

    // Closed and Broken both end as Shown with the plain Disconnected status; only Silent and
    // TooLarge add a reason.
    Outcome outcome = Outcome::Shown;
    std::string lastStatus = "Disconnected";
    if (end == ReplyEnd::Silent) {
        outcome = Outcome::Silent;
        lastStatus += ": the news server sent nothing for " + Duration(limits_.silenceMilliseconds);
    } else if (end == ReplyEnd::TooLarge) {
        outcome = Outcome::TooLarge;
        lastStatus += ": the reply passed " + Size(limits_.maxReplyBytes) + " and was cut short";
    }
    // The socket is closed before the news is cut and shown.
    CleanUp(view, lastStatus);
    // After Silent or TooLarge, a cut-short reply that lacks the end marker makes CutNews yield
    // nothing, and then no news is appended.
    const std::string news = CutNews(raw_);
    if (!news.empty()) view.appendNews(news);
    view.focusClose();
    return outcome;
}

ExchangePorts NewsDownload::exchangePorts() {
    // The cancel test captures this, so a cancel() made during an exchange is seen at its next
    // check. The returned ports must not outlive the object.
    return {ports_.sockets, ports_.pump, ports_.clock, [this] { return cancelled_; }};
}

}  // namespace popsweep
