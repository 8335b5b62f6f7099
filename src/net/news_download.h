// The news download: one fixed HTTP/1.1 request over a plain TCP socket, the
// reply read until the server closes the connection (or falls silent, or
// sends too much), and the news cut out of the raw reply between two markers.
// Runs on the user-interface thread and lets the event loop run at every step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/settings.h"
#include "net/tcp_exchange.h"
#include "ports/clock.h"
#include "ports/event_pump.h"
#include "ports/message_box.h"
#include "ports/sockets.h"

namespace popsweep {

inline constexpr std::string_view kNewsStartMarker = "                  .:[ Welcome";
inline constexpr std::string_view kNewsEndMarker = "End of News ;P";

// The request, byte for byte: eight lines, each ending in CR LF, the last empty.
std::string NewsRequest(const std::string& webHost);

// The text from the first start marker up to (not including) the first end
// marker, every CR and every LF turned into CR LF. Without a start marker the
// text runs from the first byte; without an end marker, or with it before the
// start marker, it is empty. Nothing else of the reply is looked at.
std::string CutNews(std::string_view raw);

// What the news window shows of a download.
class NewsView {
public:
    virtual ~NewsView() = default;
    // The status label.
    virtual void showStatus(const std::string& text) = 0;
    // Bytes of the reply as they come (the hidden raw text box).
    virtual void appendRaw(std::string_view bytes) = 0;
    // The cut-out news, with CR LF line breaks.
    virtual void appendNews(const std::string& text) = 0;
    // The clean-up stops the window's download timer.
    virtual void stopDownloadTimer() = 0;
    // The last step puts the focus on the Close button.
    virtual void focusClose() = 0;
};

struct NewsPorts {
    Sockets& sockets;
    EventPump& pump;
    Clock& clock;
    MessageBoxes& messages;
};

class NewsDownload {
public:
    enum class Outcome {
        Shown,      // the server closed the connection; the news was cut out
        Failed,     // a failure was reported in a box
        Silent,     // the server sent nothing for too long; what came was cut out
        TooLarge,   // the reply passed the limit; its first part was cut out
        Cancelled,  // the window went away: cleaned up, nothing more shown
        Busy,       // a download was already running: nothing done
    };

    NewsDownload(NewsPorts ports, NewsSettings server, std::string windowTitle,
                 ExchangeLimits limits = {});

    // One complete download into `view`. A second call while one runs (from the
    // event loop it lets run) does nothing and returns Busy.
    Outcome DownloadNews(NewsView& view);
    bool running() const { return running_; }
    // The window is closing: a running download stops at its next step, closes
    // its socket and shows nothing more.
    void cancel() { cancelled_ = true; }

    const std::string& rawReply() const { return raw_; }
    const NewsSettings& server() const { return server_; }

private:
    Outcome Run(NewsView& view);
    void ShowStatus(NewsView& view, const std::string& text);
    Outcome Fail(NewsView& view, const std::string& text);
    ExchangePorts exchangePorts();
    // Closes the socket; unless the window went away, says so and stops its timer.
    void CleanUp(NewsView& view, const std::string& lastStatus);
    Outcome Abandon(NewsView& view);

    NewsPorts ports_;
    NewsSettings server_;
    std::string windowTitle_;
    ExchangeLimits limits_;
    SocketHandle socket_ = kNoSocket;
    std::string raw_;
    bool running_ = false;
    bool cancelled_ = false;
};

}  // namespace popsweep
