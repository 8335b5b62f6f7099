// The news window in the running program (off screen): opened from the Help
// menu, downloading from a server of the test's own on 127.0.0.1, and never
// in the way of the scan.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>

#include "app/program.h"
#include "platform/desktop/posix_sockets.h"
#include "platform/desktop/system_clock.h"
#include "support/local_http_server.h"
#include "support/program_fixture.h"
#include "support/qt_events.h"
#include "ui/mainwindow/frmmain.h"
#include "ui/news/frmnews.h"
#include "ui/qt_event_pump.h"
#include "ui_frmmain.h"
#include "ui_frmnews.h"

namespace popsweep {
namespace {

using test::LocalHttpServer;

// The news text starts with kStart, and kStart itself is shown in the window. kEnd and anything
// after it never appear in the window text, as the first and fourth tests expect.
const std::string kStart = "                  .:[ Welcome";
const std::string kEnd = "End of News ;P";

// The reply has no Content-Length, so under HTTP/1.1 its body runs until the server closes the
// connection. With After::KeepOpen the body never ends.
std::string Reply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body;
}

class FrmnewsTest : public test::ProgramFixture {
protected:
    // Writes a one-rule list and an ini that points the news client at the test server, then
    // builds the Program, attaches networking with a 3000 ms silence limit and loads the main
    // window.
    frmmain& start(std::uint16_t port, const std::string& options = "") {
        // The pop-up in the scan test is titled "casino", so this single rule is the one it meets.
        dir.write("popsweep.lst", "*casino\r\n");
        // Caller options go inside [Options] ahead of [News], so they must be whole CRLF-ended
        // lines such as "Time=20\r\n".
        dir.write("popsweep.ini", "[Options]\r\n" + options + "[News]\r\nHost=127.0.0.1\r\nPort=" +
                                      std::to_string(port) + "\r\n");
        program_ = std::make_unique<Program>(dir.path(), ports());
        program_->Begin({});
        ExchangeLimits limits;
        // The 3 s time-out that the fourth test's status text and the 2500 ms bound in the closing
        // test are measured against.
        limits.silenceMilliseconds = 3000;
        program_->commands().attachNet({sockets, qtPump, clock, "popsweep", limits});
        window = std::make_unique<frmmain>(program_->commands());
        window->setTrayAvailability([] { return true; });
        program_->LoadMainWindow(*window);
        return *window;
    }
    frmnews& openNews() {
        window->ui().mnuHelp_read->trigger();
        frmnews* news = window->newsWindow();
        // Throwing makes the test fail at once rather than dereference a null window.
        if (!news) throw std::runtime_error("no news window");
        return *news;
    }
    // Downloads get longer than other tests' waits.
    static bool RunEventsUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        // The 10 s default leaves room for the 3 s silence limit plus the window's own start
        // timer.
        return test::RunEventsUntil(done, limit);
    }
    static QString status(frmnews& news) { return news.ui().lblstatus->text(); }
    // Runs `probe` every 10 ms from the event loop, also from the runs of it
    // that a download makes while it waits: a download runs inside one event,
    // so the test looks in from there.
    void probeEvery10ms(std::function<void()> probe) {
        // The fixture owns the timer so TearDown can stop it before the windows it looks at are
        // destroyed.
        probe_ = std::make_unique<QTimer>();
        QObject::connect(probe_.get(), &QTimer::timeout, std::move(probe));
        probe_->start(10);
    }
    void TearDown() override {
        // Stopped first: the probe lambda captures the test's locals and the news window, so it
        // must not fire during or after teardown.
        probe_.reset();
        // A news window still open at the end of a test, such as one whose download stays hung, is
        // deleted here.
        if (window) delete window->newsWindow();
    }

    PosixSockets sockets;
    QtEventPump qtPump;
    SystemClock clock;
    std::unique_ptr<frmmain> window;
    std::unique_ptr<QTimer> probe_;
};

TEST_F(FrmnewsTest, HelpReadNewsOpensTheWindowWhichShowsTheNews) {
    const std::string reply = Reply(kStart + " ]:.\r\nNew rules are out.\r\nThanks!\r\n" + kEnd);
    LocalHttpServer server(reply);
    frmmain& w = start(server.port());
    EXPECT_TRUE(w.ui().mnuHelp_read->isEnabled());
    EXPECT_TRUE(w.ui().mnuHelp_web->isEnabled());
    EXPECT_TRUE(w.ui().mnuHelp_mail->isEnabled());
    EXPECT_FALSE(w.ui().mnuHelp_updates->isEnabled()) << "the update entry stays unavailable";
    EXPECT_EQ(w.ui().mnuHelp_read->shortcut(), QKeySequence("Ctrl+N"));

    frmnews& news = openNews();
    EXPECT_TRUE(news.isVisible());
    EXPECT_EQ(news.windowTitle(), QString(27, ' ') + "-=( PopSweep Zavere News )=-");
    EXPECT_EQ(news.windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(news.windowFlags() & Qt::Tool);
    EXPECT_FALSE(news.windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Right after opening, nothing has been fetched yet: the download waits for tmrgo to fire.
    EXPECT_EQ(status(news), "Please Wait...");
    EXPECT_TRUE(news.tmrgo().isActive());
    EXPECT_FALSE(news.ui().txtsucio->isVisible());
    EXPECT_TRUE(news.ui().txtnews->isReadOnly());
    // Opening it again brings the same window forward.
    w.ui().mnuHelp_read->trigger();
    // A second trigger does not create another window; newsWindow still returns the first one.
    EXPECT_EQ(w.newsWindow(), &news);

    // The server closes after the reply, which ends the body and brings the status to
    // Disconnected.
    ASSERT_TRUE(RunEventsUntil([&] { return status(news) == "Disconnected"; }));
    // Each CR and each LF of the reply became a line break.
    EXPECT_EQ(news.ui().txtnews->toPlainText(),
              QString::fromStdString(kStart + " ]:.\n\nNew rules are out.\n\nThanks!\n\n"));
    // The whole reply, headers and all, is kept in the hidden box.
    EXPECT_EQ(news.ui().txtsucio->toPlainText(),
              QString::fromStdString(reply).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    // tmrgo is stopped after its first download, so no further ticks start new ones.
    EXPECT_FALSE(news.tmrgo().isActive()) << "one download per opening";
    EXPECT_TRUE(messages.shown.empty());
    ASSERT_EQ(server.requests().size(), 1u);
    // The Host header names the news site, although the connection goes to 127.0.0.1.
    EXPECT_NE(server.requests()[0].raw.find("\r\nHost: www.popsweep.example.org\r\n"),
              std::string::npos);

    // Refresh empties the window and downloads again.
    QTest::mouseClick(news.ui().cmdRefresh, Qt::LeftButton);
    EXPECT_TRUE(RunEventsUntil([&] { return server.requests().size() == 2; }));
    ASSERT_TRUE(RunEventsUntil([&] { return status(news) == "Disconnected"; }));
    EXPECT_EQ(news.ui().txtnews->toPlainText(),
              QString::fromStdString(kStart + " ]:.\n\nNew rules are out.\n\nThanks!\n\n"));

    // Esc closes it, and it goes.
    QTest::keyClick(news.ui().txtnews, Qt::Key_Escape);
    // Esc deletes the window, after which frmmain no longer reports one.
    EXPECT_TRUE(RunEventsUntil([&] { return w.newsWindow() == nullptr; }));
    EXPECT_TRUE(w.isVisible()) << "Esc in the news window leaves the main window alone";
}

TEST_F(FrmnewsTest, TheScanClosesPopUpsWhileADownloadWaits) {
    // KeepOpen holds the download in its receive wait until the silence limit, so the scan has to
    // run while it is still going.
    LocalHttpServer server(Reply(kStart + "\nwait\n"), LocalHttpServer::After::KeepOpen);
    start(server.port(), "Time=20\r\n");
    frmnews& news = openNews();
    WindowHandle popup = 0;
    bool closed = false;
    bool closedDuringTheDownload = false;
    probeEvery10ms([&] {
        // The pop-up is opened only once receiving has begun, so it can only be closed while the
        // download is running.
        if (!popup && status(news) == "Receiving PopSweep News...") {
            popup = sim.desktop.open({0, "casino", "IEFrame", {0, 0, 800, 600}});
        } else if (popup && !closed && !sim.desktop.exists(popup)) {
            closed = true;
            // running() is sampled the first time the pop-up is found gone, which is the moment
            // the scan closed it.
            closedDuringTheDownload = news.download().running();
        }
    });
    EXPECT_TRUE(RunEventsUntil([&] { return closed; }));
    EXPECT_NE(popup, 0u);
    EXPECT_TRUE(closedDuringTheDownload) << "the pop-up waited for the download";
}

TEST_F(FrmnewsTest, ClosingTheWindowEndsTheDownloadAndItsConnection) {
    LocalHttpServer server(Reply(kStart + "\nnever ends\n"), LocalHttpServer::After::KeepOpen);
    frmmain& w = start(server.port());
    frmnews& news = openNews();
    bool clicked = false;
    probeEvery10ms([&] {
        // The click happens only once, from inside the download's own event-loop runs, while it is
        // receiving.
        if (clicked || status(news) != "Receiving PopSweep News...") return;
        clicked = true;
        QTest::mouseClick(news.ui().cmdClose, Qt::LeftButton);
    });
    QElapsedTimer took;
    took.start();
    EXPECT_TRUE(RunEventsUntil([&] { return w.newsWindow() == nullptr; }));
    EXPECT_TRUE(clicked);
    // Anything under 2500 ms shows the close cut the download short, since the silence limit alone
    // would end it at about 3000 ms.
    EXPECT_LT(took.elapsed(), 2500) << "the download let go at once, not at its 3 s time-out";
    EXPECT_TRUE(RunEventsUntil([&] { return server.clientGone(); }, std::chrono::seconds(2)))
        << "the connection was closed";
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(FrmnewsTest, NeitherRefreshNorATickStartsASecondDownload) {
    // kEnd is sent, yet the connection stays open, so the download ends only through the silence
    // limit.
    LocalHttpServer server(Reply(kStart + "\nslow\n" + kEnd), LocalHttpServer::After::KeepOpen);
    start(server.port());
    frmnews& news = openNews();
    int refreshes = 0;
    bool refreshAvailable = false;
    probeEvery10ms([&] {
        if (status(news) != "Receiving PopSweep News...") return;
        // The flag stays false only if Refresh was disabled at every probe taken during receiving.
        refreshAvailable = refreshAvailable || news.ui().cmdRefresh->isEnabled();
        news.ui().cmdRefresh->click();
        ++refreshes;
    });
    // The window's timer ticks every second while the download waits 3 s.
    ASSERT_TRUE(RunEventsUntil([&] { return status(news).startsWith("Disconnected"); }));
    // At 10 ms spacing over roughly 3 s of receiving, more than ten clicks are expected. Each one
    // must be ignored.
    EXPECT_GT(refreshes, 10);
    EXPECT_FALSE(refreshAvailable);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(status(news), "Disconnected: the news server sent nothing for 3 seconds");
    // Only the body before kEnd is shown. Each lone LF gives one line break.
    EXPECT_EQ(news.ui().txtnews->toPlainText(), QString::fromStdString(kStart + "\nslow\n"));
    EXPECT_TRUE(news.ui().cmdRefresh->isEnabled());
}

// A Refresh that comes while the scan cycle yields waits for the cycle's end:
// a download started there would hold the cycle, and every later tick, until
// it was over.
TEST_F(FrmnewsTest, ARefreshInTheMiddleOfAScanCycleWaitsForItsEnd) {
    LocalHttpServer server(Reply(kStart + "\nnews\n" + kEnd));
    frmmain& w = start(server.port(), "Time=20\r\n");
    frmnews& news = openNews();
    // The first download has to finish before the scan starts, so the later Refresh is the only
    // one that could fall inside a cycle.
    ASSERT_TRUE(RunEventsUntil([&] { return status(news) == "Disconnected"; }));
    w.selectRule(0);
    bool clicked = false;
    bool downloadInsideACycle = false;
    // onYield runs while a scan cycle yields. The hook clicks Refresh once there and checks that
    // no download began within that yield.
    sim.pump.onYield = [&] {
        if (clicked || !program_->commands().ScanRunning()) return;
        clicked = true;
        news.ui().cmdRefresh->click();
        downloadInsideACycle = news.download().running() || server.requests().size() > 1;
    };
    // Opening a window gives the scan something to look at, so that its cycle yields.
    sim.desktop.open({0, "Morning news", "IEFrame", {0, 0, 800, 600}});
    ASSERT_TRUE(RunEventsUntil([&] { return clicked; }));
    EXPECT_FALSE(downloadInsideACycle);
    EXPECT_TRUE(RunEventsUntil([&] { return server.requests().size() == 2; }))
        << "the Refresh ran once the cycle was over";
    // Cleared because the hook captures this test's locals by reference.
    sim.pump.onYield = nullptr;
}

TEST_F(FrmnewsTest, AFailureIsReportedAndTheWindowStaysUsable) {
    // Connecting to RefusingPort fails, which drives the error path.
    frmmain& w = start(test::RefusingPort());
    frmnews& news = openNews();
    ASSERT_TRUE(RunEventsUntil([&] { return !messages.shown.empty(); }));
    EXPECT_EQ(messages.shown[0],
              (MessageRequest{"Unable to connect!", "PopSweep Zavere v.1.0.16 BETA",
                              MessageIcon::Error, MessageButtons::Ok}));
    // After the failure the window is back to Disconnected with an empty text box and an enabled
    // Refresh.
    EXPECT_EQ(status(news), "Disconnected");
    EXPECT_TRUE(news.ui().txtnews->toPlainText().isEmpty());
    EXPECT_TRUE(news.ui().cmdRefresh->isEnabled());
    QTest::mouseClick(news.ui().cmdClose, Qt::LeftButton);
    EXPECT_TRUE(RunEventsUntil([&] { return w.newsWindow() == nullptr; }));
}

}  // namespace
}  // namespace popsweep
