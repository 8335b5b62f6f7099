// The news download on a scripted socket port: its steps, its failures, its
// limits, and what happens when the window goes away in the middle of it.
#include <gtest/gtest.h>

#include "net/news_download.h"
#include "net/news_view_recorder.h"
#include "support/fake_ports.h"
#include "support/fake_sockets.h"

namespace popsweep {
namespace {

using test::FakeSockets;
using test::NewsReply;
using test::NewsViewRecorder;
using Outcome = NewsDownload::Outcome;

// Copied into strings so the cases can build replies with +.
const std::string kStart(kNewsStartMarker);
const std::string kEnd(kNewsEndMarker);

// The request is fixed apart from its Host line, which carries the web host given. It ends with
// the blank line that closes the headers.
TEST(NewsRequest, IsTheEightLinesByteForByte) {
    EXPECT_EQ(NewsRequest("www.news.test"),
              "GET /~popsweep/news/news.txt HTTP/1.1\r\n"
              "Accept: */*\r\n"
              "Accept-Language: es\r\n"
              "Accept-Encoding: gzip , deflate\r\n"
              "User-Agent: PopSweep Zavere\r\n"
              "Host: www.news.test\r\n"
              "Connection: Keep-Alive\r\n"
              "\r\n");
}

// CutNews keeps the text from the first start marker, marker included, up to the first end marker,
// and turns every CR and every LF into its own CR LF. So "\r\nOne" becomes "\r\n\r\nOne", while a
// lone "\n" or "\r" gives one break. Without a start marker the cut begins at byte 0. The result
// is empty when the end marker is missing or found only before the start. Chunk sizes are not
// decoded, so "0a" lands in the news.
TEST(CutNews, TakesTheTextBetweenTheMarkersWithEveryBreakMadeCrLf) {
    struct Case {
        const char* name;
        std::string raw;
        std::string news;
    };
    const Case cases[] = {
        {"CR LF lines give an empty line between lines",
         "HTTP/1.1 200 OK\r\n\r\n" + kStart + " ]:.\r\nOne\r\nTwo\r\n" + kEnd + "\r\n",
         kStart + " ]:.\r\n\r\nOne\r\n\r\nTwo\r\n\r\n"},
        {"bare LF lines give single breaks", "x\n" + kStart + "\nOne\nTwo\n" + kEnd,
         kStart + "\r\nOne\r\nTwo\r\n"},
        {"a lone CR is a break too", kStart + "a\rb" + kEnd, kStart + "a\r\nb"},
        {"a chunked body is cut raw, chunk sizes included",
         "Transfer-Encoding: chunked\r\n\r\n1f\r\n" + kStart + "\r\n0a\r\nHi" + kEnd + "\r\n0\r\n",
         kStart + "\r\n\r\n0a\r\n\r\nHi"},
        {"no start marker: from the first byte", "HTTP/1.1 200\r\nNews" + kEnd,
         "HTTP/1.1 200\r\n\r\nNews"},
        {"the first of each marker counts", kStart + "A" + kEnd + kStart + "B" + kEnd,
         kStart + "A"},
        {"end marker before the start marker", kEnd + " " + kStart + "late", ""},
        {"no end marker", kStart + "never ends", ""},
        {"neither marker", "HTTP/1.1 404 Not Found\r\n\r\n", ""},
        {"start marker without its eighteen blanks", " .:[ Welcome x " + kEnd, " .:[ Welcome x "},
    };
    // Each case's name is printed with its failure.
    for (const Case& c : cases) EXPECT_EQ(CutNews(c.raw), c.news) << c.name;
}

class NewsDownloadTest : public ::testing::Test {
protected:
    // Each call replaces the download with a new one on the fixture's shared fakes. Host is the
    // name that gets resolved, WebHost goes into the request, and the title heads the error boxes.
    NewsDownload& download(ExchangeLimits limits = {}) {
        NewsSettings server;
        server.Host = "news.test";
        server.WebHost = "www.news.test";
        server.Port = 8080;
        download_ = std::make_unique<NewsDownload>(NewsPorts{sockets, pump, clock, messages},
                                                   server, "PopSweep Zavere v.1.0.16 BETA", limits);
        return *download_;
    }
    // The would-block round comes before the reply, and the closed round is what ends the receive
    // loop.
    void replyThenClose(const std::string& reply) {
        sockets.rounds.push_back({IoStatus::WouldBlock, {}});
        sockets.rounds.push_back({IoStatus::Done, reply});
        sockets.rounds.push_back({IoStatus::Closed, {}});
    }

    FakeSockets sockets;
    sim::SimEventPump pump;
    sim::SimClock clock;
    test::FakeMessageBoxes messages;
    NewsViewRecorder view;
    std::unique_ptr<NewsDownload> download_;
};

TEST_F(NewsDownloadTest, EveryStepInItsOrderThenTheNews) {
    const std::string reply = NewsReply(kStart + " ]:.\r\nAll is well\r\n" + kEnd + "\r\n");
    replyThenClose(reply);
    EXPECT_EQ(download().DownloadNews(view), Outcome::Shown);

    // There are eleven statuses, and the last two are shared with every failure path below.
    EXPECT_EQ(view.statuses, (std::vector<std::string>{
                                 "Contacting DNS and resolving Host name...",
                                 "Getting the IP address of the Host...",
                                 "Setting IP to memory...",
                                 "Creating the socket...",
                                 "Setting up the socket structure...",
                                 "Trying to connect...",
                                 "Sending buffer data to Host...",
                                 "Setting up socket and waiting Reply",
                                 "Receiving PopSweep News...",
                                 "Cleaning and closing socket...",
                                 "Disconnected",
                             }));
    // The look-up uses Host, not WebHost, and connect gets the fake's address and the port given.
    EXPECT_EQ(sockets.resolvedHosts, std::vector<std::string>{"news.test"});
    EXPECT_EQ(sockets.connectedTo, (std::array<std::uint8_t, 4>{192, 0, 2, 7}));
    EXPECT_EQ(sockets.connectedPort, 8080);
    EXPECT_EQ(sockets.sent, NewsRequest("www.news.test"));
    EXPECT_EQ(view.raw, reply);
    EXPECT_EQ(view.news, kStart + " ]:.\r\n\r\nAll is well\r\n\r\n");
    EXPECT_EQ(sockets.closed, 1);
    EXPECT_TRUE(view.timerStopped);
    EXPECT_TRUE(view.closeFocused);
    EXPECT_TRUE(messages.shown.empty());
    // The reply came in rounds no longer than the request, and the event loop
    // ran while nothing was waiting.
    EXPECT_GE(sockets.receives, 1 + static_cast<int>(reply.size() / sockets.sent.size()) + 1);
    EXPECT_GE(sockets.waits, 1);
    EXPECT_GE(pump.yields, 10);
}

// Every failure shows one error box under the program's title, ends with the cleanup and
// Disconnected statuses, and stops the timer. Only failures after the socket exists close one,
// hence the counts of 0 and 1. A connect left pending times out with the same message as a refused
// one.
TEST_F(NewsDownloadTest, EachFailureIsReportedAndCleanedUp) {
    struct Case {
        const char* message;
        std::function<void(FakeSockets&)> script;
        int socketsClosed;
    };
    const Case cases[] = {
        {"Unable to resolve the Host Name!",
         [](FakeSockets& s) {
             s.resolution = {ResolveStatus::NotFound, {}};
         },
         0},
        {"Couldn't get IP address of the Host!",
         [](FakeSockets& s) {
             s.resolution = {ResolveStatus::Found, {{false, {}}}};
         },
         0},
        {"Unable to create socket!", [](FakeSockets& s) { s.socketsAvailable = false; }, 0},
        {"Unable to connect!", [](FakeSockets& s) { s.connectResult = ConnectStatus::Failed; }, 1},
        {"Unable to connect!", [](FakeSockets& s) { s.connectResult = ConnectStatus::Pending; }, 1},
    };
    for (const Case& c : cases) {
        // The fixture is shared by every case, so the sockets, view and shown messages are reset
        // each time.
        sockets = FakeSockets{};
        view = NewsViewRecorder{};
        messages.shown.clear();
        clock.advancePerRead = 1000;  // a connection that stays pending runs out of time
        c.script(sockets);
        EXPECT_EQ(download().DownloadNews(view), Outcome::Failed) << c.message;
        ASSERT_EQ(messages.shown.size(), 1u) << c.message;
        EXPECT_EQ(messages.shown[0], (MessageRequest{c.message, "PopSweep Zavere v.1.0.16 BETA",
                                                     MessageIcon::Error, MessageButtons::Ok}));
        ASSERT_GE(view.statuses.size(), 2u);
        EXPECT_EQ(view.statuses.back(), "Disconnected") << c.message;
        EXPECT_EQ(view.statuses[view.statuses.size() - 2], "Cleaning and closing socket...");
        EXPECT_EQ(sockets.closed, c.socketsClosed) << c.message;
        EXPECT_TRUE(view.timerStopped) << c.message;
        EXPECT_TRUE(view.news.empty()) << c.message;
        // No failure gets as far as sending the request.
        EXPECT_TRUE(sockets.sent.empty()) << c.message;
    }
}

// A Done round with no Closed round after it leaves the socket open and silent.
TEST_F(NewsDownloadTest, AServerThatFallsSilentIsLeftAfterTheTimeOut) {
    // Each reading of the clock moves it by a second: 30 readings make the
    // time-out, and no real time passes.
    clock.advancePerRead = 1000;
    sockets.rounds.push_back({IoStatus::Done, NewsReply(kStart + "Kept open\n" + kEnd)});
    EXPECT_EQ(download().DownloadNews(view), Outcome::Silent);
    EXPECT_EQ(view.statuses.back(), "Disconnected: the news server sent nothing for 30 seconds");
    EXPECT_EQ(view.news, kStart + "Kept open\r\n") << "what came before the silence is shown";
    EXPECT_EQ(sockets.closed, 1);
    // The time-out comes from the simulated clock, not from a count of waits, so only a range of
    // waits is fixed.
    EXPECT_GE(sockets.waits, 25);
    EXPECT_LE(sockets.waits, 31);
}

// With a 1000-byte cap, the 5000 bytes of the second round push the reply past it. The view's raw
// text and rawReply keep exactly the first 1000 bytes, and the news is still cut from them.
TEST_F(NewsDownloadTest, AReplyPastTheCapIsCutShort) {
    sockets.rounds.push_back({IoStatus::Done, NewsReply(kStart + "Big\n" + kEnd)});
    sockets.rounds.push_back({IoStatus::Done, std::string(5000, 'x')});
    sockets.rounds.push_back({IoStatus::Closed, {}});
    ExchangeLimits limits;
    limits.maxReplyBytes = 1000;
    EXPECT_EQ(download(limits).DownloadNews(view), Outcome::TooLarge);
    EXPECT_EQ(view.raw.size(), 1000u);
    EXPECT_EQ(download_->rawReply().size(), 1000u);
    EXPECT_EQ(view.statuses.back(), "Disconnected: the reply passed 1000 bytes and was cut short");
    EXPECT_EQ(view.news, kStart + "Big\r\n");
    EXPECT_EQ(sockets.closed, 1);

    // A reply exactly as long as the cap is whole.
    sockets = FakeSockets{};
    view = NewsViewRecorder{};
    sockets.rounds.push_back({IoStatus::Done, std::string(1000, 'y')});
    sockets.rounds.push_back({IoStatus::Closed, {}});
    // 1000 bytes against a cap of 1000 is not past it, so the outcome is Shown and the plain
    // Disconnected status ends the run.
    EXPECT_EQ(download(limits).DownloadNews(view), Outcome::Shown);
    EXPECT_EQ(view.statuses.back(), "Disconnected");
}

// A Failed round ends receiving as a Closed one does, and the part already read is shown.
TEST_F(NewsDownloadTest, ABrokenConnectionEndsTheWaitLikeAClosedOne) {
    sockets.rounds.push_back({IoStatus::Done, NewsReply(kStart + "Part" + kEnd)});
    sockets.rounds.push_back({IoStatus::Failed, {}});
    EXPECT_EQ(download().DownloadNews(view), Outcome::Shown);
    EXPECT_EQ(view.news, kStart + "Part");
    EXPECT_EQ(sockets.closed, 1);
}

// A call made from inside the running download, here through the event pump's yield hook, returns
// Busy and touches no socket. In all there is one look-up and one request.
TEST_F(NewsDownloadTest, ASecondDownloadWhileOneRunsDoesNothing) {
    replyThenClose(NewsReply(kStart + "Once" + kEnd));
    NewsDownload& news = download();
    std::vector<Outcome> nested;
    pump.onYield = [&] {
        if (nested.empty() && news.running()) nested.push_back(news.DownloadNews(view));
    };
    EXPECT_EQ(news.DownloadNews(view), Outcome::Shown);
    EXPECT_EQ(nested, std::vector<Outcome>{Outcome::Busy});
    EXPECT_EQ(sockets.resolvedHosts.size(), 1u);
    EXPECT_EQ(sockets.sent, NewsRequest("www.news.test"));
    EXPECT_EQ(view.news, kStart + "Once");

    // Done, it may run again (Refresh), and starts with an empty reply.
    replyThenClose(NewsReply(kStart + "Twice" + kEnd));
    view = NewsViewRecorder{};
    // A finished download may run again, and rawReply then holds only the second reply, not both.
    EXPECT_EQ(news.DownloadNews(view), Outcome::Shown);
    EXPECT_EQ(news.rawReply(), NewsReply(kStart + "Twice" + kEnd));
}

TEST_F(NewsDownloadTest, TheWindowGoingAwayEndsTheDownloadWherever) {
    // Cancelled at the first, the fifth, ... yield: in the look-up, the
    // connection, the receive loop. Each time the socket (when there was one)
    // is closed, and nothing is shown after the cancel.
    for (int at : {1, 2, 5, 9, 12, 14}) {
        // Fresh fakes and view each round, so the counts below cover this cancel alone.
        sockets = FakeSockets{};
        // The look-up lasts several yields, so the earliest cancels land inside it.
        sockets.resolveWaits = 3;
        sockets.connectResult = ConnectStatus::Connected;
        sockets.rounds.push_back({IoStatus::Done, NewsReply(kStart + "x" + kEnd)});
        // No end: only the cancel can stop this reply.
        view = NewsViewRecorder{};
        NewsDownload& news = download();
        std::size_t statusesAtCancel = 0;
        int yields = 0;
        pump.onYield = [&] {
            if (++yields == at) {
                news.cancel();
                statusesAtCancel = view.statuses.size();
            }
        };
        EXPECT_EQ(news.DownloadNews(view), Outcome::Cancelled) << "cancelled at yield " << at;
        // No status is added after the cancel, not even the cleanup ones that a failure shows.
        EXPECT_EQ(view.statuses.size(), statusesAtCancel) << "cancelled at yield " << at;
        // Every socket opened, whether none or one, is closed.
        EXPECT_EQ(sockets.closed, sockets.opened) << "cancelled at yield " << at;
        // Unlike a failure, a cancel leaves the timer alone and shows no box.
        EXPECT_FALSE(view.timerStopped);
        EXPECT_TRUE(messages.shown.empty());
        // A cancelled download never starts again.
        pump.onYield = nullptr;
        const auto resolved = sockets.resolvedHosts.size();
        // After a cancel the download refuses to run, and no new look-up is made.
        EXPECT_EQ(news.DownloadNews(view), Outcome::Cancelled);
        EXPECT_EQ(sockets.resolvedHosts.size(), resolved);
    }
}

}  // namespace
}  // namespace popsweep
