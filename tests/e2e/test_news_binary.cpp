// The news window of the real program on Xvfb with openbox, against an HTTP
// server of the test's own on 127.0.0.1: Ctrl+N opens it, it sends its
// request, and pop-ups are closed while it waits for a server that never
// finishes.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/program_rig.h"
#include "support/local_http_server.h"
#include "support/window_manager.h"
#include "support/x_test_client_driver.h"

namespace popsweep {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kNewsTitle = std::string(27, ' ') + "-=( PopSweep Zavere News )=-";

TEST(NewsBinary, CtrlNFetchesTheNewsAndTheScanGoesOnWhileItWaits) {
    test::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.running()) << "Xvfb did not start";
    test::Openbox openbox(xvfb.display());
    ASSERT_TRUE(openbox.ready()) << "openbox did not take the display";
    const std::map<std::string, std::string> env = {{"DISPLAY", xvfb.display()}};
    const auto run = [&](const std::vector<std::string>& argv) {
        return test::RunAndRead(argv, env);
    };

    // The server answers and keeps the connection open, as a keep-alive server does.
    test::LocalHttpServer server(
        "HTTP/1.1 200 OK\r\n\r\n                  .:[ Welcome\r\nhello\r\nEnd of News ;P\r\n",
        test::LocalHttpServer::After::KeepOpen);
    test::ProgramRig rig(xvfb.display());
    rig.folder.write("popsweep.lst", "*casino\r\n");
    fs::copy_file(fs::path(POPSWEEP_SOURCE_DIR) / "data" / "browsers.lst",
                  rig.folder.file("browsers.lst"));
    rig.folder.write("popsweep.ini", "[Options]\r\nTime=150\r\n[News]\r\nHost=127.0.0.1\r\nPort=" +
                                         std::to_string(server.port()) + "\r\n");
    test::XTestClient client(POPSWEEP_TEST_CLIENT, xvfb.display());
    ASSERT_TRUE(client.command("sync", "synced")) << "the test client did not start";

    const auto program = rig.launch();
    ASSERT_TRUE(test::WaitUntil([&] { return rig.mainWindowShown(); }, 20s)) << rig.messages();
    std::string mainWindow = rig.shownMainWindows();
    mainWindow = mainWindow.substr(0, mainWindow.find('\n'));
    run({"xdotool", "windowactivate", "--sync", mainWindow});
    run({"xdotool", "key", "ctrl+n"});

    ASSERT_TRUE(test::WaitUntil([&] { return !server.requests().empty(); }, 10s))
        << "no request came";
    EXPECT_EQ(server.requests()[0].raw,
              "GET /~popsweep/news/news.txt HTTP/1.1\r\nAccept: */*\r\nAccept-Language: es\r\n"
              "Accept-Encoding: gzip , deflate\r\nUser-Agent: PopSweep Zavere\r\n"
              "Host: www.popsweep.example.org\r\nConnection: Keep-Alive\r\n\r\n");
    const std::string news = run({"xdotool", "search", "--name", "PopSweep Zavere News"});
    ASSERT_FALSE(news.empty()) << "no news window";
    const std::string newsWindow = news.substr(0, news.find('\n'));
    EXPECT_EQ(run({"xdotool", "getwindowname", newsWindow}), kNewsTitle + "\n");
    EXPECT_NE(run({"xprop", "-id", newsWindow, "_NET_WM_WINDOW_TYPE"}).find("UTILITY"),
              std::string::npos);

    // The download waits for the server (for 30 s); a pop-up goes meanwhile.
    const std::uint32_t popup = client.open("casino", R"(title="casino" class=firefox)");
    ASSERT_NE(popup, 0u);
    EXPECT_TRUE(test::WaitUntil(
        [&] {
            const auto closed = client.closed();
            return std::find(closed.begin(), closed.end(), "casino") != closed.end();
        },
        5s))
        << "the pop-up waited for the download";
    EXPECT_FALSE(server.clientGone()) << "the download was still waiting";

    // Closing the news window ends the download: the server sees the connection go.
    run({"xdotool", "windowactivate", "--sync", newsWindow});
    run({"xdotool", "key", "Escape"});
    EXPECT_TRUE(test::WaitUntil([&] { return server.clientGone(); }, 5s));
    EXPECT_TRUE(test::WaitUntil(
        [&] {
            return run({"xdotool", "search", "--name", "PopSweep Zavere News"}).empty();
        },
        5s));
    EXPECT_EQ(rig.messages(), "");
}

}  // namespace
}  // namespace popsweep
