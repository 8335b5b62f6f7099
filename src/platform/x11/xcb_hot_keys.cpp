#include "platform/x11/xcb_hot_keys.h"

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace popsweep {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, FreeDeleter>;

struct KeySymbolsDeleter {
    void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
};
using KeySymbols = std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter>;

// Shift, Lock, Control and Mod1..Mod5; the bits above are pointer buttons, which a
// key grab does not look at either.
constexpr std::uint16_t kKeyModifierBits = 0xFF;

xcb_keysym_t KeySymOf(HotKeyKey key) {
    switch (key) {
        case HotKeyKey::F11: return XK_F11;
        case HotKeyKey::F12: return XK_F12;
        case HotKeyKey::S: return XK_s;
        case HotKeyKey::P: return XK_p;
    }
    return XK_VoidSymbol;
}

// Every key code that carries `keysym` at some level, in key-code order.
std::vector<xcb_keycode_t> KeyCodesOf(xcb_key_symbols_t* symbols, xcb_keysym_t keysym) {
    std::vector<xcb_keycode_t> out;
    Owned<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols, keysym));
    for (const xcb_keycode_t* c = codes.get(); c && *c != XCB_NO_SYMBOL; ++c) out.push_back(*c);
    return out;
}

}  // namespace

XcbHotKeys::XcbHotKeys(xcb_connection_t* connection) : connection_(connection) {
    // A connection that never came up has no setup, and no screens to grab on.
    if (const xcb_setup_t* setup = xcb_get_setup(connection_)) {
        for (auto it = xcb_setup_roots_iterator(setup); it.rem > 0; xcb_screen_next(&it))
            roots_.push_back(it.data->root);
    }
    learnModifierBits();
}

XcbHotKeys::~XcbHotKeys() {
    for (const auto& [id, grab] : grabs_) ungrab(grab);
    xcb_flush(connection_);
}

// NumLock and Alt sit on whichever ModN the keyboard map puts them (Mod2 and Mod1 on
// nearly every desktop, which is what is assumed when the map cannot be read). A map
// without NumLock leaves its bit at zero: that lock can then never be on.
void XcbHotKeys::learnModifierBits() {
    numLockMask_ = XCB_MOD_MASK_2;
    if (xcb_connection_has_error(connection_)) return;
    // Both maps are asked for before either is read.
    KeySymbols symbols(xcb_key_symbols_alloc(connection_));
    const auto mappingCookie = xcb_get_modifier_mapping(connection_);
    std::vector<xcb_keycode_t> numLock, alt;
    if (symbols) {
        numLock = KeyCodesOf(symbols.get(), XK_Num_Lock);
        alt = KeyCodesOf(symbols.get(), XK_Alt_L);
        for (const auto code : KeyCodesOf(symbols.get(), XK_Alt_R)) alt.push_back(code);
    }
    // The error is taken here, or it would reach the owner's event loop.
    xcb_generic_error_t* error = nullptr;
    Owned<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection_, mappingCookie, &error));
    const Owned<xcb_generic_error_t> failed(error);
    // Without either map (the request failed, or the connection did) nothing is known
    // of where the modifiers sit: the usual places stand.
    if (!symbols || !mapping || failed) return;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    // The codes are read as far as the reply really reaches.
    if (std::size_t{mapping->length} * 4 < std::size_t(8 * perModifier)) return;
    std::uint16_t foundNumLock = 0;
    std::uint16_t foundAlt = 0;
    // Rows 0..2 are Shift, Lock and Control; only Mod1..Mod5 can be NumLock or Alt.
    for (int row = 3; row < 8; ++row) {
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t code = codes[row * perModifier + k];
            if (code == XCB_NO_SYMBOL) continue;
            for (const auto n : numLock)
                if (n == code && !foundNumLock) foundNumLock = std::uint16_t(1u << row);
            for (const auto a : alt)
                if (a == code && !foundAlt) foundAlt = std::uint16_t(1u << row);
        }
    }
    numLockMask_ = foundNumLock;
    if (foundAlt) altMask_ = foundAlt;
}

bool XcbHotKeys::registerHotKey(int id, HotKeyModifier modifier, HotKeyKey key) {
    if (xcb_connection_has_error(connection_) || roots_.empty()) return false;
    unregisterHotKey(id);

    KeySymbols symbols(xcb_key_symbols_alloc(connection_));
    if (!symbols) return false;
    // The lowest code that carries the symbol, as Xlib's XKeysymToKeycode picks;
    // a keyboard with two keys for F11 or S is not worth a second set of grabs.
    const auto codes = KeyCodesOf(symbols.get(), KeySymOf(key));
    if (codes.empty()) return false;
    const std::uint16_t modifiers =
        modifier == HotKeyModifier::Control ? std::uint16_t(XCB_MOD_MASK_CONTROL) : altMask_;
    const Grab wanted{codes.front(), modifiers};
    // The server would let us grab a combination twice, and releasing it for one id
    // would then silently take it from the other.
    for (const auto& [other, grab] : grabs_)
        if (grab.keycode == wanted.keycode && grab.modifiers == wanted.modifiers) return false;

    // A passive grab matches the modifiers exactly, so the key is grabbed once for
    // each state of the two locks a user may leave on. With owner_events off, all
    // that the grab brings is reported on the root even when one of our own windows
    // has the focus: else the key's repeats and release would reach that window as
    // plain typing.
    const std::uint16_t variants[] = {
        wanted.modifiers, std::uint16_t(wanted.modifiers | XCB_MOD_MASK_LOCK),
        std::uint16_t(wanted.modifiers | numLockMask_),
        std::uint16_t(wanted.modifiers | XCB_MOD_MASK_LOCK | numLockMask_)};
    std::vector<std::uint16_t> masks;
    for (const auto mask : variants)
        if (std::find(masks.begin(), masks.end(), mask) == masks.end()) masks.push_back(mask);

    struct Attempt {
        xcb_window_t root;
        std::uint16_t mask;
        xcb_void_cookie_t cookie;
        bool granted = false;
    };
    std::vector<Attempt> attempts;
    for (const auto root : roots_) {
        for (const auto mask : masks) {
            attempts.push_back({root, mask,
                                xcb_grab_key_checked(connection_, 0, root, mask, wanted.keycode,
                                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
        }
    }
    // BadAccess on a grab means another client holds that combination. Losing a
    // lock variant only costs the key while that lock is on; losing the plain
    // combination on any screen means the key is not ours: the port's keys are
    // had everywhere or not at all.
    bool plainEverywhere = true;
    for (auto& attempt : attempts) {
        Owned<xcb_generic_error_t> error(xcb_request_check(connection_, attempt.cookie));
        attempt.granted = !error;
        if (attempt.mask == wanted.modifiers) plainEverywhere &= attempt.granted;
    }
    if (!plainEverywhere) {
        for (const auto& attempt : attempts)
            if (attempt.granted)
                xcb_ungrab_key(connection_, wanted.keycode, attempt.root, attempt.mask);
        xcb_flush(connection_);
        return false;
    }
    grabs_[id] = wanted;
    return true;
}

void XcbHotKeys::unregisterHotKey(int id) {
    const auto it = grabs_.find(id);
    if (it == grabs_.end()) return;
    ungrab(it->second);
    grabs_.erase(it);
    xcb_flush(connection_);
}

// Releasing a variant another client holds leaves that client's grab alone.
void XcbHotKeys::ungrab(const Grab& grab) {
    for (const auto root : roots_) {
        for (const std::uint16_t locks :
             {std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_LOCK), numLockMask_,
              std::uint16_t(XCB_MOD_MASK_LOCK | numLockMask_)}) {
            xcb_ungrab_key(connection_, grab.keycode, root, grab.modifiers | locks);
        }
    }
}

std::optional<int> XcbHotKeys::match(const xcb_generic_event_t* event) const {
    // The top bit of the type only says the event was sent by a client.
    if (!event || (event->response_type & 0x7F) != XCB_KEY_PRESS) return std::nullopt;
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (std::find(roots_.begin(), roots_.end(), press->event) == roots_.end())
        return std::nullopt;
    const std::uint16_t held =
        press->state & kKeyModifierBits & ~(XCB_MOD_MASK_LOCK | numLockMask_);
    for (const auto& [id, grab] : grabs_)
        if (grab.keycode == press->detail && grab.modifiers == held) return id;
    return std::nullopt;
}

}  // namespace popsweep
