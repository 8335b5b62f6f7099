/*
 * Starts openbox on a private display and decides when it is ready. The Connection helper talks to
 * the X server through xcb and reads the root's window-list properties with WindowListProperty.
 * Openbox first waits for the manager's check window, then proves the manager handles windows by
 * mapping a probe until _NET_CLIENT_LIST lists it. The helper connection lives only during the
 * constructor.
 */
#include "support/window_manager.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace popsweep::test {
namespace {

using namespace std::chrono_literals;

class Connection {
public:
    // On any connection error root_ stays 0, so ok() is false. The screen number taken from the
    // display string picks which root to use.
    explicit Connection(const std::string& display) {
        int screen = 0;
        c_ = xcb_connect(display.c_str(), &screen);
        if (xcb_connection_has_error(c_)) return;
        auto it = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (int i = 0; i < screen; ++i) xcb_screen_next(&it);
        root_ = it.data->root;
    }
    ~Connection() { xcb_disconnect(c_); }
    bool ok() const { return root_ != 0; }

    // Creates the atom if the server does not know it yet, and gives XCB_ATOM_NONE when no reply
    // comes.
    xcb_atom_t atom(const char* name) {
        auto* reply =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return a;
    }
    std::vector<std::uint32_t> windows(xcb_window_t w, xcb_atom_t property) {
        return WindowListProperty(c_, w, property);
    }
    // The root names a check window that names itself while a manager runs.
    bool managerRuns() {
        const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
        const auto named = windows(root_, check);
        if (named.empty()) return false;
        const auto own = windows(named[0], check);
        return !own.empty() && own[0] == named[0];
    }
    // The check window comes early in a manager's start-up, and a window mapped
    // before it has finished may never be managed. Maps a probe (again and again:
    // a lost request is not answered) until the manager lists it.
    bool managesAWindow(std::chrono::milliseconds timeout) {
        const xcb_atom_t clientList = atom("_NET_CLIENT_LIST");
        const xcb_window_t probe = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, probe, root_, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        auto listed = [&] {
            const auto list = windows(root_, clientList);
            return std::find(list.begin(), list.end(), probe) != list.end();
        };
        const auto end = std::chrono::steady_clock::now() + timeout;
        bool managed = false;
        while (!managed && std::chrono::steady_clock::now() < end) {
            xcb_map_window(c_, probe);
            sync();
            // Each mapping attempt waits up to 250 ms, so about 60 attempts fit in the default 15
            // s.
            managed = WaitUntil(listed, 250ms);
        }
        xcb_destroy_window(c_, probe);
        sync();
        // Out of the list again before the test's own windows come.
        return managed && WaitUntil([&] { return !listed(); }, timeout);
    }
    // GetInputFocus is a round trip: its reply arrives only after the server has handled every
    // request sent before it.
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
};

}  // namespace

std::vector<std::uint32_t> WindowListProperty(xcb_connection_t* c, xcb_window_t window,
                                              xcb_atom_t property) {
    std::vector<std::uint32_t> items;
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1 << 16), nullptr);
    if (reply && reply->format == 32) {
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        // The value length is in bytes, so three windows give 12 bytes and three items. An unset
        // property, or one not in 32-bit format, gives an empty list.
        items.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return items;
}

Openbox::Openbox(const std::string& display, std::chrono::milliseconds timeout) {
    Connection x(display);
    if (!x.ok()) return;
    // sh discards openbox's output, and exec replaces the shell. HOME and the XDG folders point
    // into the fresh home_ folder.
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"sh", "-c", "exec openbox --sm-disable >/dev/null 2>&1"},
        std::map<std::string, std::string>{{"DISPLAY", display},
                                           {"HOME", home_.path()},
                                           {"XDG_CONFIG_HOME", home_.file("config")},
                                           {"XDG_CACHE_HOME", home_.file("cache")}});
    // managesAWindow runs only once managerRuns has held, and each of its waits gets the full
    // timeout.
    ready_ = WaitUntil([&] { return x.managerRuns(); }, timeout) && x.managesAWindow(timeout);
}

}  // namespace popsweep::test
