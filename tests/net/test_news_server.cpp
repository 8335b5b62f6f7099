// The news download through the POSIX sockets against an HTTP server of the
// test's own on 127.0.0.1: what goes over the wire, what is shown, and the
// servers that never finish, refuse, or do not exist.
#include <gtest/gtest.h>

#include <chrono>

#include "net/news_download.h"
#include "net/news_view_recorder.h"
#include "platform/desktop/posix_sockets.h"
#include "platform/desktop/system_clock.h"
#include "support/fake_ports.h"
#include "support/local_http_server.h"

namespace popsweep {
namespace {

using test::LocalHttpServer;
using test::NewsReply;
using test::NewsViewRecorder;
using Outcome = NewsDownload::Outcome;

// Copies of the two news markers as std::string, so the cases below can build replies and expected
// news with operator+.
const std::string kStart(kNewsStartMarker);
const std::string kEnd(kNewsEndMarker);

// Real POSIX sockets and the system clock talk to a LocalHttpServer on the loopback address. The
// message boxes and the news view are recorders that keep everything across calls, so each test
// reads back what the download showed.
class NewsServerTest : public ::testing::Test {
protected:
    // Builds a new NewsDownload on each call with the given host and port and a fixed WebHost,
    // which the request's Host header has to echo. The wall time of DownloadNews is stored in took
    // so the time-out tests can bound it from both sides.
    Outcome Download(const std::string& host, std::uint16_t port, ExchangeLimits limits = {}) {
        NewsSettings server;
        server.Host = host;
        server.WebHost = "www.news.test";
        server.Port = port;
        NewsDownload news(NewsPorts{sockets, pump, clock, messages}, server, "Title", limits);
        const auto began = std::chrono::steady_clock::now();
        const Outcome outcome = news.DownloadNews(view);
        took = std::chrono::steady_clock::now() - began;
        return outcome;
    }
    // Returns the text of the most recent box, or an empty string when none was shown, so a case
    // that expects no box compares with empty instead of indexing an empty vector.
    std::string boxText() const { return messages.shown.empty() ? "" : messages.shown.back().text; }

    PosixSockets sockets;
    sim::SimEventPump pump;
    SystemClock clock;
    test::FakeMessageBoxes messages;
    NewsViewRecorder view;
    std::chrono::steady_clock::duration took{};
};

// Every case must end as Shown, even with no markers or a 404, and the news is empty then. The cut
// keeps the start marker and drops the end marker, and each CR and each LF becomes its own CR LF.
// So "]:.\r\nFirst" gives "]:.\r\n\r\nFirst", and "\nFirst" gives "\r\nFirst". A chunked body is
// not decoded: its "5" size line is cut along with the text.
TEST_F(NewsServerTest, SendsTheRequestAndCutsWhatTheServerSends) {
    struct Case {
        const char* name;
        std::string reply;
        std::string news;
    };
    const Case cases[] = {
        {"CR LF line ends are doubled", NewsReply(kStart + " ]:.\r\nFirst\r\nSecond\r\n" + kEnd),
         kStart + " ]:.\r\n\r\nFirst\r\n\r\nSecond\r\n\r\n"},
        {"bare LF line ends are single", NewsReply(kStart + "\nFirst\nSecond\n" + kEnd + "\n"),
         kStart + "\r\nFirst\r\nSecond\r\n"},
        {"a chunked body is cut raw",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2a\r\n" + kStart +
             "\nHello\r\n5\r\nWorld\r\n" + kEnd + "\r\n0\r\n\r\n",
         kStart + "\r\nHello\r\n\r\n5\r\n\r\nWorld\r\n\r\n"},
        {"markers in the wrong order", NewsReply(kEnd + "\r\n" + kStart + "\r\nLate\r\n"), ""},
        {"no end marker", NewsReply(kStart + "\r\nNever ends\r\n"), ""},
        {"no markers at all", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", ""},
    };
    // The view is reset and a new server is made on each round, so the recorded text and the
    // single request belong to this case alone.
    for (const Case& c : cases) {
        view = NewsViewRecorder{};
        LocalHttpServer server(c.reply);
        EXPECT_EQ(Download("127.0.0.1", server.port()), Outcome::Shown) << c.name;
        // Stops this case before indexing requests()[0] when the server got no request or more
        // than one.
        ASSERT_EQ(server.requests().size(), 1u) << c.name;
        EXPECT_EQ(server.requests()[0].raw,
                  "GET /~popsweep/news/news.txt HTTP/1.1\r\n"
                  "Accept: */*\r\n"
                  "Accept-Language: es\r\n"
                  "Accept-Encoding: gzip , deflate\r\n"
                  "User-Agent: PopSweep Zavere\r\n"
                  "Host: www.news.test\r\n"
                  "Connection: Keep-Alive\r\n"
                  "\r\n")
            << c.name;
        // The raw text is the whole reply as received, with the status line and the headers.
        EXPECT_EQ(view.raw, c.reply) << c.name;
        EXPECT_EQ(view.news, c.news) << c.name;
        EXPECT_EQ(view.statuses.back(), "Disconnected") << c.name;
        EXPECT_TRUE(messages.shown.empty()) << c.name;
    }
}

// The server sends a full reply and then holds the socket open. The download can end only when
// nothing arrives for silenceMilliseconds. It then reports Silent, yet still cuts and shows the
// news it already has.
TEST_F(NewsServerTest, AServerThatKeepsTheConnectionOpenIsLeftAfterTheTimeOut) {
    LocalHttpServer server(NewsReply(kStart + "\nStill here\n" + kEnd + "\n"),
                           LocalHttpServer::After::KeepOpen);
    ExchangeLimits limits;
    // Long enough for a loaded machine's server thread to send its reply first.
    limits.silenceMilliseconds = 1500;
    EXPECT_EQ(Download("127.0.0.1", server.port(), limits), Outcome::Silent);
    // The time taken is at least the 1500 ms silence window, and well under 5 s, so the wait is
    // not stretched to some longer default.
    EXPECT_GE(took, std::chrono::milliseconds(1500));
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(view.statuses.back(), "Disconnected: the news server sent nothing for 1500 ms");
    EXPECT_EQ(view.news, kStart + "\r\nStill here\r\n");
    // The socket was closed: the server sees the end of the connection.
    const auto waitUntil = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls for up to 5 s in 10 ms steps, because the server thread notices the close on its own
    // schedule.
    while (!server.clientGone() && std::chrono::steady_clock::now() < waitUntil)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(server.clientGone());
}

// The server repeats data without end. The download must stop at maxReplyBytes, report TooLarge
// and close the socket.
TEST_F(NewsServerTest, AnEndlessStreamStopsAtTheCap) {
    LocalHttpServer server(NewsReply(kStart + "\nFlood\n" + kEnd),
                           LocalHttpServer::After::StreamForever);
    ExchangeLimits limits;
    limits.maxReplyBytes = 256 * 1024;
    EXPECT_EQ(Download("127.0.0.1", server.port(), limits), Outcome::TooLarge);
    // 256 * 1024 = 262144, which is the number quoted in the status. The recorded reply is cut at
    // exactly the cap, not at the end of a read that went past it.
    EXPECT_EQ(view.raw.size(), 256u * 1024u);
    EXPECT_EQ(view.statuses.back(),
              "Disconnected: the reply passed 262144 bytes and was cut short");
    // The news is still cut from the first copy of the reply, which fits inside the cap.
    EXPECT_EQ(view.news, kStart + "\r\nFlood\r\n");
    const auto waitUntil = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server.clientGone() && std::chrono::steady_clock::now() < waitUntil)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(server.clientGone());
}

// Each case fails at a different step: the connection is refused, the name cannot be resolved, or
// the name resolves to an IPv6 address only. Each gives Failed with its own box text, a final
// "Disconnected", and a stopped timer.
TEST_F(NewsServerTest, ServersThatCannotBeReachedAreReported) {
    struct Case {
        std::string host;
        std::uint16_t port;
        const char* message;
    };
    const Case cases[] = {
        {"127.0.0.1", test::RefusingPort(), "Unable to connect!"},
        // Reserved never to exist: the resolver answers at once, or fails for
        // want of a network; either way the name is not resolved.
        {"news.popsweep.invalid", 80, "Unable to resolve the Host Name!"},
        // Found, but only an IPv6 address.
        {"::1", 80, "Couldn't get IP address of the Host!"},
    };
    for (const Case& c : cases) {
        view = NewsViewRecorder{};
        // Cleared on each round, because boxText reads only the last box shown.
        messages.shown.clear();
        EXPECT_EQ(Download(c.host, c.port), Outcome::Failed) << c.host;
        EXPECT_EQ(boxText(), c.message) << c.host;
        EXPECT_EQ(view.statuses.back(), "Disconnected") << c.host;
        EXPECT_TRUE(view.timerStopped) << c.host;
        // 20 s is a loose bound, so that a slow resolver on the invalid name still passes.
        EXPECT_LT(took, std::chrono::seconds(20)) << c.host;
    }
}

}  // namespace
}  // namespace popsweep
