// The part every X benchmark shares: a private X server, openbox on it when
// asked for, and a connection of the benchmark's own with the atoms it needs.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "support/window_manager.h"
#include "support/xvfb.h"

namespace popsweep::bench {

enum Manager { kNone = 0, kOpenbox = 1 };

class BenchDisplay {
public:
    explicit BenchDisplay(Manager manager) : manager_(manager) {
        if (!xvfb_.running()) return;
        int screen = 0;
        c_ = xcb_connect(xvfb_.display().c_str(), &screen);
        if (xcb_connection_has_error(c_)) return;
        auto it = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (int i = 0; i < screen; ++i) xcb_screen_next(&it);
        screen_ = it.data;
        netWmName_ = intern("_NET_WM_NAME");
        utf8_ = intern("UTF8_STRING");
        clientList_ = intern("_NET_CLIENT_LIST");
        if (manager == kOpenbox) {
            openbox_ = std::make_unique<test::Openbox>(xvfb_.display());
            if (!openbox_->ready()) return;
        }
        ready_ = true;
    }
    ~BenchDisplay() {
        if (c_) xcb_disconnect(c_);
    }
    BenchDisplay(const BenchDisplay&) = delete;
    BenchDisplay& operator=(const BenchDisplay&) = delete;

    bool ready() const { return ready_; }
    const std::string& display() const { return xvfb_.display(); }

protected:
    xcb_atom_t intern(const char* name) {
        auto* reply =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : 0;
        std::free(reply);
        return atom;
    }
    // A round trip: everything sent before it has reached the server.
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    Manager manager_;
    test::XvfbServer xvfb_;
    std::unique_ptr<test::Openbox> openbox_;
    xcb_connection_t* c_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_atom_t netWmName_ = 0, utf8_ = 0, clientList_ = 0;
    bool ready_ = false;
};

}  // namespace popsweep::bench
