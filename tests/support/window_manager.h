// A window manager (openbox from Debian) on a test's private X server.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace popsweep::test {

// The window ids a WINDOW-typed property of `window` holds (_NET_CLIENT_LIST,
// _NET_SUPPORTING_WM_CHECK); empty when it holds none.
std::vector<std::uint32_t> WindowListProperty(xcb_connection_t* c, xcb_window_t window,
                                              xcb_atom_t property);

class Openbox {
public:
    // Starts openbox on `display` with an empty configuration folder (the
    // system's defaults apply) and waits until it manages windows.
    explicit Openbox(const std::string& display,
                     std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // Whether it took the display and manages windows.
    bool ready() const { return ready_; }

private:
    TempDir home_;
    std::unique_ptr<ChildProcess> process_;
    bool ready_ = false;
};

}  // namespace popsweep::test
