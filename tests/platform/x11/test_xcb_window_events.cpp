// The XCB backend's window events on a private X server, without a window
// manager and under openbox: what is reported as a change and what is not.
#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/x11/xcb_window_system.h"
#include "support/window_manager.h"
#include "support/x_test_client_driver.h"
#include "support/xvfb.h"

namespace popsweep {
namespace {

using namespace std::chrono_literals;

enum class Manager { None, Openbox };

class XcbWindowEventsTest : public ::testing::TestWithParam<Manager> {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.running()) << "Xvfb did not start";
        if (managed()) {
            openbox = std::make_unique<test::Openbox>(xvfb.display());
            ASSERT_TRUE(openbox->ready()) << "openbox did not take the display";
        }
        client = std::make_unique<test::XTestClient>(POPSWEEP_TEST_CLIENT, xvfb.display());
        ASSERT_TRUE(client->command("sync", "synced")) << "the test client did not start";
        ws = std::make_unique<XcbWindowSystem>(xvfb.display());
        ASSERT_TRUE(ws->connected());
    }
    bool managed() const { return GetParam() == Manager::Openbox; }

    void watch() {
        ASSERT_TRUE(ws->startWatching());
        ASSERT_GE(ws->fileDescriptor(), 0);
    }
    // Drains what comes within `within`; true as soon as a drain reports a change.
    bool changeSeen(std::chrono::milliseconds within = 5s) {
        const auto end = std::chrono::steady_clock::now() + within;
        while (true) {
            if (ws->drainChanges()) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd fd{ws->fileDescriptor(), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(std::min<long>(left.count(), 50)));
        }
    }
    // Lets what is under way (a manager's own changes) pass and drains it.
    void settle() {
        while (changeSeen(300ms)) {
        }
    }

    // Sets a property of a window from a connection of the test's own.
    void setProperty(std::uint32_t window, const char* name, const std::string& value) {
        xcb_connection_t* c = xcb_connect(xvfb.display().c_str(), nullptr);
        auto* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, reply->atom, XCB_ATOM_STRING, 8,
                            value.size(), value.data());
        std::free(reply);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
    }

    test::XvfbServer xvfb;
    std::unique_ptr<test::Openbox> openbox;
    std::unique_ptr<test::XTestClient> client;
    std::unique_ptr<XcbWindowSystem> ws;
};

INSTANTIATE_TEST_SUITE_P(, XcbWindowEventsTest, ::testing::Values(Manager::None, Manager::Openbox),
                         [](const auto& info) {
                             return info.param == Manager::None ? std::string("NoManager")
                                                                : std::string("Openbox");
                         });

TEST_P(XcbWindowEventsTest, NewWindowsAndNewTitlesAreChanges) {
    // Open before the watching starts: only the snapshot can tell the backend
    // about it (under a manager it sits inside a frame).
    ASSERT_TRUE(client->open("early", "title=Early class=firefox"));
    watch();
    ws->topLevelWindows();
    settle();

    ASSERT_TRUE(client->open("shown", "title=Shown class=firefox"));
    EXPECT_TRUE(changeSeen()) << "a mapped window";
    settle();
    ASSERT_TRUE(client->open("hidden", "title=Hidden class=firefox unmapped=1"));
    EXPECT_TRUE(changeSeen()) << "a window never mapped";
    settle();

    for (const char* name : {"early", "shown", "hidden"}) {
        ASSERT_TRUE(client->command(std::string("retitle ") + name + " title=\"casino\"",
                                    std::string("retitled ") + name));
        EXPECT_TRUE(changeSeen()) << name << " retitled";
        settle();
    }
    // Only WM_NAME, as older clients write it.
    ASSERT_TRUE(client->command("retitle shown title=Old net-name=0", "retitled shown"));
    EXPECT_TRUE(changeSeen()) << "WM_NAME alone";
    settle();
    // WM_CLASS decides whether a window is a browser's.
    setProperty(client->list().at("shown"), "WM_CLASS", std::string("x\0Chromium\0", 11));
    EXPECT_TRUE(changeSeen()) << "a new class";
}

TEST_P(XcbWindowEventsTest, ChangesNoScanDependsOnAreNotReported) {
    ASSERT_TRUE(client->open("page", "title=Page class=firefox"));
    watch();
    ws->topLevelWindows();
    settle();
    EXPECT_FALSE(ws->drainChanges());
    setProperty(client->list().at("page"), "WM_ICON_NAME", "icon");
    EXPECT_FALSE(changeSeen(500ms)) << "the icon's name";
    if (!managed()) {
        // Taken into a frame, as a manager does, the window leaves the root's
        // children: nothing new to look at until it comes back.
        xcb_connection_t* c = xcb_connect(xvfb.display().c_str(), nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const xcb_window_t frame = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, frame, root, 0, 0, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        EXPECT_TRUE(changeSeen()) << "a new child of the root";
        settle();
        const xcb_window_t page = client->list().at("page");
        xcb_reparent_window(c, page, frame, 0, 0);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        EXPECT_FALSE(changeSeen(500ms)) << "a window taken into a frame";
        xcb_reparent_window(c, page, root, 0, 0);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        EXPECT_TRUE(changeSeen()) << "a window back on the root";
        settle();
        xcb_disconnect(c);

        // Without a manager nothing else changes when a window goes.
        ASSERT_TRUE(client->command("close page", "destroyed page"));
        EXPECT_FALSE(changeSeen(500ms)) << "a window that went";
    }
}

TEST_P(XcbWindowEventsTest, ABurstIsTakenInOneDrainAndVanishedWindowsDoNoHarm) {
    watch();
    settle();
    // Windows that come and go faster than anyone can look at them: asking for
    // their properties fails, which is nobody's error.
    ASSERT_TRUE(client->command("churn 200", "churned", 30s));
    EXPECT_TRUE(changeSeen());
    settle();
    EXPECT_TRUE(ws->connected());
    for (const auto& window : ws->topLevelWindows()) EXPECT_NE(window.className, "Churn");

    std::vector<std::pair<std::string, std::string>> burst;
    for (int i = 0; i < 50; ++i) burst.emplace_back("b" + std::to_string(i), "title=Burst");
    ASSERT_EQ(client->openAll(burst).size(), burst.size());
    ASSERT_TRUE(client->command("sync", "synced"));
    pollfd fd{ws->fileDescriptor(), POLLIN, 0};
    ASSERT_EQ(::poll(&fd, 1, 2000), 1);
    EXPECT_TRUE(ws->drainChanges());
    if (!managed()) {
        EXPECT_FALSE(changeSeen(300ms)) << "the burst was not taken at once";
    }
}

// While it watches, a snapshot asks only for the names of windows that are new
// or whose properties changed since the last one: an idle desktop costs one
// round trip (two under a manager, whose own check is asked too), and no
// change is missed.
TEST_P(XcbWindowEventsTest, WhileWatchingASnapshotAsksOnlyForWhatChanged) {
    watch();
    for (const char* name : {"page", "other"})
        ASSERT_TRUE(client->open(name, std::string("title=") + name + " class=firefox"));
    ws->topLevelWindows();
    settle();
    const std::uint64_t idleRoundTrips = managed() ? 2 : 1;
    const auto ids = client->list();
    const auto titleOf = [&](const std::string& name) {
        for (const auto& w : ws->topLevelWindows())
            if (w.handle == ids.at(name)) return w.title + "|" + w.className + "|" + w.role;
        return std::string("<not listed>");
    };
    EXPECT_EQ(titleOf("page"), "page|firefox|");
    const auto before = ws->roundTrips();
    ws->topLevelWindows();
    EXPECT_EQ(ws->roundTrips() - before, idleRoundTrips) << "an idle desktop's names asked again";

    const std::uint32_t page = ids.at("page");
    const struct {
        const char* what;
        std::function<void()> change;
        const char* expected;
    } cases[] = {
        {"a new title",
         [&] { ASSERT_TRUE(client->command("retitle page title=Casino", "retitled page")); },
         "Casino|firefox|"},
        {"a class", [&] { setProperty(page, "WM_CLASS", std::string("x\0Chromium\0", 11)); },
         "Casino|Chromium|"},
        {"a role", [&] { setProperty(page, "WM_WINDOW_ROLE", "pop-up"); },
         "Casino|Chromium|pop-up"},
    };
    for (const auto& c : cases) {
        c.change();
        // Asked straight away, before any drain: the snapshot itself takes the
        // events that arrived before its answer.
        EXPECT_EQ(titleOf("page"), c.expected) << c.what;
        EXPECT_EQ(titleOf("other"), "other|firefox|") << c.what;
    }
    ASSERT_TRUE(client->command("close other", "destroyed other"));
    EXPECT_EQ(titleOf("other"), "<not listed>");
}

// While it watches, the backend knows from the events what a close request
// would otherwise ask the server: the requests of a burst go out without a
// round trip each, a window whose destruction was heard is not asked, and the
// changes a request read off the connection still reach drainChanges().
TEST_P(XcbWindowEventsTest, CloseRequestsOfABurstDoNotWaitOnTheServer) {
    watch();
    // Windows that are asked and stay (they would ask their user first), so
    // nothing changes on the desktop between the requests.
    std::vector<std::pair<std::string, std::string>> stay;
    for (int i = 0; i < 5; ++i) stay.emplace_back("s" + std::to_string(i), "title=Stays stay=1");
    const auto ids = client->openAll(stay);
    ASSERT_EQ(ids.size(), stay.size());
    ASSERT_TRUE(client->open("gone", "title=Gone"));
    ws->topLevelWindows();
    settle();

    auto before = ws->roundTrips();
    EXPECT_EQ(ws->requestClose(ids[0]), CloseRequest::Sent);
    EXPECT_GE(ws->roundTrips() - before, 1u) << "the first request learns the manager's list";
    before = ws->roundTrips();
    for (std::size_t i = 1; i < ids.size(); ++i)
        EXPECT_EQ(ws->requestClose(ids[i]), CloseRequest::Sent);
    EXPECT_EQ(ws->roundTrips() - before, 0u) << "the rest of the burst waited on the server";
    for (const auto& [name, options] : stay) EXPECT_TRUE(client->await("asked " + name)) << name;

    // Destroyed by its own client: no request goes out, and it is not counted.
    const std::uint32_t gone = client->list().at("gone");
    ASSERT_TRUE(client->command("close gone", "destroyed gone"));
    pollfd fd{ws->fileDescriptor(), POLLIN, 0};
    ASSERT_EQ(::poll(&fd, 1, 2000), 1) << "the destruction was not heard";
    EXPECT_EQ(ws->requestClose(gone), CloseRequest::Gone);
    EXPECT_TRUE(client->closed().empty()) << "asked after it had gone";
    settle();

    // A new window read off the connection by a close request is still a change.
    ASSERT_TRUE(client->open("late", "title=Late"));
    ASSERT_EQ(::poll(&fd, 1, 2000), 1);
    EXPECT_EQ(ws->requestClose(ids[0]), CloseRequest::Sent);
    EXPECT_TRUE(ws->drainChanges()) << "the new window was lost to the close request";
}

// A manager of the test's own, on a connection of its own: it names itself on
// the root, frames clients as a manager does, and lists them only when the test
// says so, as a manager lists a client only when it has done with it.
class FramingManager {
public:
    // `named` false: another client, which only makes windows.
    explicit FramingManager(const std::string& display, bool named = true)
        : c_(xcb_connect(display.c_str(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        if (!named) return;
        check_ = newWindow();
        const xcb_atom_t checkAtom = intern("_NET_SUPPORTING_WM_CHECK");
        for (const xcb_window_t on : {root_, check_})
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, on, checkAtom, XCB_ATOM_WINDOW, 32, 1,
                                &check_);
        list({});
    }
    ~FramingManager() { xcb_disconnect(c_); }

    xcb_window_t newWindow() {
        const xcb_window_t w = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        sync();
        return w;
    }
    void reparent(xcb_window_t client, xcb_window_t into) {
        xcb_reparent_window(c_, client, into, 0, 0);
        sync();
    }
    void list(const std::vector<xcb_window_t>& clients) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, intern("_NET_CLIENT_LIST"),
                            XCB_ATOM_WINDOW, 32, clients.size(), clients.data());
        sync();
    }

private:
    xcb_atom_t intern(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_window_t check_ = 0;
};

TEST(XcbWindowEventsFraming, AClientIsJudgedFromTheMomentTheManagerFramesIt) {
    test::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.running());
    test::XTestClient client(POPSWEEP_TEST_CLIENT, xvfb.display());
    // Opened before the manager comes (the test client would wait for a
    // manager to list them), as children of the root.
    ASSERT_TRUE(client.open("popup", "title=Casino class=firefox"));
    ASSERT_TRUE(client.open("embedded", "title=Embedded class=firefox"));
    const std::uint32_t popup = client.list().at("popup");
    const std::uint32_t embedded = client.list().at("embedded");
    FramingManager manager(xvfb.display());
    FramingManager other(xvfb.display(), false);

    XcbWindowSystem ws(xvfb.display());
    ASSERT_TRUE(ws.startWatching());
    const auto listed = [&ws](std::uint32_t window) {
        int times = 0;
        for (const auto& w : ws.topLevelWindows()) times += w.handle == window;
        return times;
    };
    const auto changed = [&ws] {
        pollfd fd{ws.fileDescriptor(), POLLIN, 0};
        ::poll(&fd, 1, 500);
        return ws.drainChanges();
    };
    ws.topLevelWindows();
    const xcb_window_t frame = manager.newWindow();
    const xcb_window_t host = other.newWindow();
    while (changed()) {
    }

    manager.reparent(popup, frame);
    EXPECT_TRUE(changed()) << "framing was not heard";
    EXPECT_EQ(listed(popup), 1) << "framed and not listed yet";
    manager.list({popup});
    EXPECT_EQ(listed(popup), 1) << "listed now";

    // Into a window of another client: embedded, no longer a top-level window.
    while (changed()) {
    }
    other.reparent(embedded, host);
    EXPECT_FALSE(changed());
    EXPECT_EQ(listed(embedded), 0);
}

TEST(XcbWindowEventsConnection, OnlyAConnectionOfItsOwnIsWatched) {
    test::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.running());
    int screen = 0;
    xcb_connection_t* shared = xcb_connect(xvfb.display().c_str(), &screen);
    {
        XcbWindowSystem ws(shared, screen);
        EXPECT_FALSE(ws.startWatching());
        EXPECT_EQ(ws.fileDescriptor(), -1);
        EXPECT_FALSE(ws.drainChanges());
    }
    xcb_disconnect(shared);
    XcbWindowSystem own(xvfb.display());
    EXPECT_EQ(own.fileDescriptor(), -1) << "nothing is watched until asked";
    EXPECT_TRUE(own.startWatching());
    EXPECT_GE(own.fileDescriptor(), 0);
}

}  // namespace
}  // namespace popsweep
