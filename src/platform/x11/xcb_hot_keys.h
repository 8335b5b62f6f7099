// Global hot keys on X11: passive key grabs on the root window of every screen, and
// recognising the presses they bring in among the events of the connection.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "ports/hot_keys.h"

namespace popsweep {

class XcbHotKeys : public HotKeys {
public:
    // Works over a connection someone else owns and reads events from (Qt's):
    // grabs go to the root of each of its display's screens (a key pressed while a
    // window of one screen has the focus reaches only a grab on that screen's
    // root), and that owner hands key presses to match(). It must outlive this
    // object, whose destructor still sends the releases.
    explicit XcbHotKeys(xcb_connection_t* connection);
    ~XcbHotKeys() override;  // releases every grab still held
    XcbHotKeys(const XcbHotKeys&) = delete;
    XcbHotKeys& operator=(const XcbHotKeys&) = delete;

    // Grabs the combination with and without NumLock and CapsLock on every root.
    // False when another client holds the plain combination on any of them
    // (nothing of it is then kept on any), when another id of ours already has
    // it, or when the key has no key code. Registering an id again replaces its
    // combination.
    bool registerHotKey(int id, HotKeyModifier modifier, HotKeyKey key) override;
    void unregisterHotKey(int id) override;

    // The id of the hot key a key press on a root stands for; nullopt for any
    // other event. NumLock, CapsLock and pointer buttons do not matter.
    std::optional<int> match(const xcb_generic_event_t* event) const;

private:
    struct Grab {
        xcb_keycode_t keycode = 0;
        std::uint16_t modifiers = 0;
    };
    void learnModifierBits();
    void ungrab(const Grab& grab);

    xcb_connection_t* connection_;
    std::vector<xcb_window_t> roots_;
    std::uint16_t numLockMask_ = 0;
    std::uint16_t altMask_ = XCB_MOD_MASK_1;
    std::map<int, Grab> grabs_;
};

}  // namespace popsweep
