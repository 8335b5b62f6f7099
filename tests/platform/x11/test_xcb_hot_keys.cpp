// Global hot keys on a private X server: keys pressed with xdotool while another
// program's window has the focus, as a user presses them, and grabs probed from
// other connections.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <map>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/xcb_hot_keys.h"
#include "support/xvfb.h"

namespace popsweep {
namespace {

using namespace std::chrono_literals;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Event = std::unique_ptr<xcb_generic_event_t, FreeDeleter>;

constexpr std::uint16_t kControl = XCB_MOD_MASK_CONTROL;
// What Xvfb's default keyboard map puts Alt and NumLock on.
constexpr std::uint16_t kAlt = XCB_MOD_MASK_1;
constexpr std::uint16_t kNumLock = XCB_MOD_MASK_2;
constexpr std::uint16_t kCapsLock = XCB_MOD_MASK_LOCK;
constexpr std::uint16_t kLockVariants[] = {0, kCapsLock, kNumLock, kCapsLock | kNumLock};

// One client of the test server: the program's connection, a program that has the
// focus, or a bystander that holds or probes grabs.
class XConnection {
public:
    explicit XConnection(const std::string& display) {
        c_ = xcb_connect(display.c_str(), nullptr);
        if (ok()) root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~XConnection() { xcb_disconnect(c_); }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    xcb_connection_t* get() const { return c_; }
    xcb_window_t root() const { return root_; }
    bool ok() const { return xcb_connection_has_error(c_) == 0; }
    // The root window of every screen, in screen order.
    std::vector<xcb_window_t> roots() const {
        std::vector<xcb_window_t> out;
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c_)); it.rem > 0;
             xcb_screen_next(&it))
            out.push_back(it.data->root);
        return out;
    }

    // Opens a window (on the screen of `root`, the first by default) that takes the
    // keyboard focus and hears its key events.
    xcb_window_t openFocusedWindow(xcb_window_t root = 0) {
        const xcb_window_t w = xcb_generate_id(c_);
        const std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root ? root : root_, 10, 10, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_EVENT_MASK, &mask);
        xcb_map_window(c_, w);
        Error error(xcb_request_check(
            c_, xcb_set_input_focus_checked(c_, XCB_INPUT_FOCUS_POINTER_ROOT, w,
                                            XCB_CURRENT_TIME)));
        return error ? 0 : w;
    }

    // The code the keyboard map gives `keysym` first, read without the library
    // the code under test uses.
    xcb_keycode_t keycode(xcb_keysym_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, FreeDeleter> map(
            xcb_get_keyboard_mapping_reply(
                c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, count), nullptr));
        if (!map) return 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
        for (int k = 0; k < count; ++k)
            for (int level = 0; level < map->keysyms_per_keycode; ++level)
                if (syms[k * map->keysyms_per_keycode + level] == keysym)
                    return xcb_keycode_t(setup->min_keycode + k);
        return 0;
    }

    // Returns once the server has carried out every request sent so far; requests
    // of different connections are otherwise in no set order.
    void sync() {
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

    // The modifier and button state the server reports now.
    std::uint16_t state() {
        std::unique_ptr<xcb_query_pointer_reply_t, FreeDeleter> reply(
            xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr));
        return reply ? reply->mask : 0;
    }

    // Grabs on `root`, the first screen's by default.
    bool grab(xcb_keycode_t key, std::uint16_t modifiers, xcb_window_t root = 0) {
        Error error(xcb_request_check(
            c_, xcb_grab_key_checked(c_, 1, root ? root : root_, modifiers, key,
                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
        return !error;
    }
    void ungrab(xcb_keycode_t key, std::uint16_t modifiers, xcb_window_t root = 0) {
        xcb_ungrab_key(c_, key, root ? root : root_, modifiers);
        xcb_flush(c_);
    }
    // Whether no other client holds the combination: the server lets us take it.
    bool combinationFree(xcb_keycode_t key, std::uint16_t modifiers, xcb_window_t root = 0) {
        if (!grab(key, modifiers, root)) return false;
        ungrab(key, modifiers, root);
        return true;
    }

    // The next key event of `type` for `key`; events of other keys (the modifiers
    // pressed along) are passed over.
    Event awaitKey(std::uint8_t type, xcb_keycode_t key, std::chrono::milliseconds timeout = 5s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            while (Event e{xcb_poll_for_event(c_)}) {
                const auto* k = reinterpret_cast<const xcb_key_press_event_t*>(e.get());
                if ((e->response_type & 0x7F) == type && k->detail == key) return e;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left <= 0ms || !ok()) return nullptr;
            pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
        }
    }

private:
    using Error = std::unique_ptr<xcb_generic_error_t, FreeDeleter>;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
};

std::optional<int> MatchOf(const XcbHotKeys& keys, const Event& event) {
    return keys.match(event.get());
}

// Runs `xdotool <arguments>` against `display` to its end.
bool Xdotool(const std::string& display, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    test::ChildProcess tool(arguments, {{"DISPLAY", display}});
    return tool.waitFor(10s) == 0;
}

class XcbHotKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running());
        ours = std::make_unique<XConnection>(server.display());
        focused = std::make_unique<XConnection>(server.display());
        bystander = std::make_unique<XConnection>(server.display());
        ASSERT_TRUE(ours->ok() && focused->ok() && bystander->ok());
        ASSERT_NE(focused->openFocusedWindow(), 0u);
        hotKeys = std::make_unique<XcbHotKeys>(ours->get());
        for (const xcb_keysym_t sym : {XK_F10, XK_F11, XK_F12, XK_s, XK_p}) {
            codes[sym] = ours->keycode(sym);
            ASSERT_NE(codes[sym], 0) << "keysym " << sym;
        }
        f10 = code(XK_F10), f11 = code(XK_F11), f12 = code(XK_F12), s = code(XK_s), p = code(XK_p);
    }

    void registerAll() {
        ASSERT_TRUE(hotKeys->registerHotKey(0, HotKeyModifier::Control, HotKeyKey::F11));
        ASSERT_TRUE(hotKeys->registerHotKey(1, HotKeyModifier::Control, HotKeyKey::F12));
        ASSERT_TRUE(hotKeys->registerHotKey(2, HotKeyModifier::Alt, HotKeyKey::S));
        ASSERT_TRUE(hotKeys->registerHotKey(3, HotKeyModifier::Alt, HotKeyKey::P));
    }

    bool xdotool(std::vector<std::string> arguments) {
        return Xdotool(server.display(), std::move(arguments));
    }

    xcb_keycode_t code(xcb_keysym_t sym) const { return codes.at(sym); }

    // What `keys` makes of a key event on the root as the server reports it to a grab.
    std::optional<int> matchPress(const XcbHotKeys& keys, xcb_keycode_t key, std::uint16_t state,
                                  std::uint8_t type = XCB_KEY_PRESS) {
        xcb_key_press_event_t event{};
        event.response_type = type;
        event.detail = key;
        event.root = ours->root();
        event.event = ours->root();
        event.state = state;
        return keys.match(reinterpret_cast<const xcb_generic_event_t*>(&event));
    }
    std::optional<int> matchPress(xcb_keycode_t key, std::uint16_t state,
                                  std::uint8_t type = XCB_KEY_PRESS) {
        return matchPress(*hotKeys, key, state, type);
    }

    test::XvfbServer server;
    std::unique_ptr<XConnection> ours;       // the program's connection
    std::unique_ptr<XConnection> focused;    // another program, with the keyboard focus
    std::unique_ptr<XConnection> bystander;  // holds keys of its own, probes ours
    std::unique_ptr<XcbHotKeys> hotKeys;
    std::map<xcb_keysym_t, xcb_keycode_t> codes;
    xcb_keycode_t f10 = 0, f11 = 0, f12 = 0, s = 0, p = 0;
};

TEST_F(XcbHotKeysTest, EachKeyArrivesOnTheRootWithItsIdWhateverLocksAndButtonsAreOn) {
    registerAll();
    const struct {
        const char* modifier;
        const char* key;
        xcb_keysym_t sym;
        int id;
    } presses[] = {{"ctrl", "F11", XK_F11, 0},
                   {"ctrl", "F12", XK_F12, 1},
                   {"alt", "s", XK_s, 2},
                   {"alt", "p", XK_p, 3}};
    // Each step starts from the state the one before left.
    const struct {
        const char* name;
        std::vector<std::string> change;
        std::uint16_t expected;
    } states[] = {
        {"no lock", {}, 0},
        {"NumLock", {"key", "Num_Lock"}, kNumLock},
        {"NumLock and CapsLock", {"key", "Caps_Lock"}, kNumLock | kCapsLock},
        {"CapsLock", {"key", "Num_Lock"}, kCapsLock},
        {"CapsLock and left button held", {"mousedown", "1"},
         kCapsLock | XCB_KEY_BUT_MASK_BUTTON_1},
    };
    const std::uint16_t watched = kNumLock | kCapsLock | XCB_KEY_BUT_MASK_BUTTON_1;
    for (const auto& state : states) {
        SCOPED_TRACE(state.name);
        if (!state.change.empty()) {
            ASSERT_TRUE(xdotool(state.change));
        }
        ASSERT_EQ(ours->state() & watched, state.expected) << "the server did not take the state";
        for (const auto& press : presses) {
            SCOPED_TRACE(std::string(press.modifier) + "+" + press.key);
            // The key is let go before its modifier, so its release still has the
            // hot key's modifiers.
            ASSERT_TRUE(xdotool({"keydown", press.modifier, "keydown", press.key, "keyup",
                                 press.key, "keyup", press.modifier}));
            const Event down = ours->awaitKey(XCB_KEY_PRESS, code(press.sym));
            ASSERT_TRUE(down) << "the press never reached the program";
            const auto* event = reinterpret_cast<const xcb_key_press_event_t*>(down.get());
            EXPECT_EQ(event->event, ours->root());
            EXPECT_EQ(event->state & watched, state.expected);
            EXPECT_EQ(MatchOf(*hotKeys, down), press.id);
            // The grab holds the key until it is let go, so its release comes too.
            const Event up = ours->awaitKey(XCB_KEY_RELEASE, code(press.sym));
            ASSERT_TRUE(up);
            EXPECT_EQ(MatchOf(*hotKeys, up), std::nullopt) << "one press, one command";
        }
    }
}

// Everything the grab brings stays on the root while one of our own windows has the
// focus: what follows the first press (the key's release, its repeats) must not
// reach the main window as typing.
TEST_F(XcbHotKeysTest, ArrivesOnTheRootWhenOneOfOurWindowsHasTheFocus) {
    ASSERT_TRUE(hotKeys->registerHotKey(3, HotKeyModifier::Alt, HotKeyKey::P));
    const xcb_window_t window = ours->openFocusedWindow();
    ASSERT_NE(window, 0u);

    ASSERT_TRUE(xdotool({"key", "alt+p"}));
    const Event hot = ours->awaitKey(XCB_KEY_PRESS, p);
    ASSERT_TRUE(hot);
    EXPECT_EQ(reinterpret_cast<const xcb_key_press_event_t*>(hot.get())->event, ours->root());
    EXPECT_EQ(MatchOf(*hotKeys, hot), 3);
    const Event release = ours->awaitKey(XCB_KEY_RELEASE, p);
    ASSERT_TRUE(release);
    EXPECT_EQ(reinterpret_cast<const xcb_key_press_event_t*>(release.get())->event, ours->root());

    // The same window does get the keys that are not hot keys.
    ASSERT_TRUE(xdotool({"key", "alt+s"}));
    const Event typed = ours->awaitKey(XCB_KEY_PRESS, s);
    ASSERT_TRUE(typed);
    EXPECT_EQ(reinterpret_cast<const xcb_key_press_event_t*>(typed.get())->event, window);
    EXPECT_EQ(MatchOf(*hotKeys, typed), std::nullopt);
}

TEST_F(XcbHotKeysTest, OtherCombinationsStayWithTheFocusedProgram) {
    registerAll();
    // With NumLock on, so that the lock variants of the grabs are in play too.
    ASSERT_TRUE(xdotool({"key", "Num_Lock"}));
    const struct {
        const char* keys;
        xcb_keysym_t sym;
    } others[] = {
        {"ctrl+F10", XK_F10},    {"shift+F12", XK_F12},   {"F12", XK_F12},
        {"ctrl+shift+F12", XK_F12}, {"alt+F11", XK_F11}, {"ctrl+alt+s", XK_s},
        {"shift+alt+p", XK_p},   {"ctrl+s", XK_s},        {"p", XK_p},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.keys);
        ASSERT_TRUE(xdotool({"key", other.keys}));
        EXPECT_TRUE(focused->awaitKey(XCB_KEY_PRESS, code(other.sym)))
            << "taken away from the program that has the focus";
    }
}

// The server hands a grab exactly the modifiers it was asked for, but while a grab
// is active (a hot key held down, repeating) every key comes to the root: only the
// key and the modifiers held, locks and buttons aside, tell a hot key.
TEST_F(XcbHotKeysTest, MatchWantsTheKeyAndExactlyItsModifiers) {
    registerAll();
    const std::uint16_t buttons = XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_3;
    const struct {
        const char* name;
        xcb_keysym_t sym;
        std::uint16_t state;
        std::optional<int> id;
    } cases[] = {
        {"ctrl+F11", XK_F11, kControl, 0},
        {"ctrl+F12 with both locks and buttons", XK_F12,
         std::uint16_t(kControl | kCapsLock | kNumLock | buttons), 1},
        {"alt+s with CapsLock", XK_s, std::uint16_t(kAlt | kCapsLock), 2},
        {"alt+p", XK_p, kAlt, 3},
        {"ctrl+shift+F12", XK_F12, std::uint16_t(kControl | XCB_MOD_MASK_SHIFT),
         std::nullopt},
        {"ctrl+alt+F12", XK_F12, std::uint16_t(kControl | kAlt), std::nullopt},
        {"ctrl+Mod4+F11", XK_F11, std::uint16_t(kControl | XCB_MOD_MASK_4),
         std::nullopt},
        {"F12 alone", XK_F12, 0, std::nullopt},
        {"alt+F12", XK_F12, kAlt, std::nullopt},
        {"ctrl+s", XK_s, kControl, std::nullopt},
        {"ctrl+F10", XK_F10, kControl, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matchPress(code(c.sym), c.state), c.id);
    }

    EXPECT_EQ(matchPress(f12, kControl, XCB_KEY_RELEASE), std::nullopt) << "a release";
    xcb_key_press_event_t elsewhere{};
    elsewhere.response_type = XCB_KEY_PRESS;
    elsewhere.detail = f12;
    elsewhere.state = kControl;
    elsewhere.root = ours->root();
    elsewhere.event = ours->root() + 1;
    EXPECT_EQ(hotKeys->match(reinterpret_cast<const xcb_generic_event_t*>(&elsewhere)),
              std::nullopt)
        << "typing in a window of ours";
    EXPECT_EQ(hotKeys->match(nullptr), std::nullopt);
}

// Only the plain combination decides: a lock variant someone else holds costs the
// key only while that lock is on. A refused key keeps none of its variants.
TEST_F(XcbHotKeysTest, KeyHeldByAnotherClientIsRefusedAndLeavesNoGrabBehind) {
    const struct {
        const char* name;
        std::uint16_t held;
        bool registered;
    } cases[] = {
        {"plain held", kControl, false},
        {"NumLock variant held", std::uint16_t(kControl | kNumLock), true},
        {"CapsLock variant held", std::uint16_t(kControl | kCapsLock), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto holder = std::make_unique<XConnection>(server.display());
        ASSERT_TRUE(holder->grab(f12, c.held));
        XcbHotKeys keys(ours->get());
        EXPECT_EQ(keys.registerHotKey(1, HotKeyModifier::Control, HotKeyKey::F12), c.registered);
        ours->sync();
        for (const auto locks : kLockVariants) {
            const std::uint16_t variant = kControl | locks;
            EXPECT_EQ(bystander->combinationFree(f12, variant), !c.registered && variant != c.held)
                << "variant " << variant;
        }
        if (!c.registered) {
            EXPECT_EQ(matchPress(keys, f12, kControl), std::nullopt);
            // Once the other client lets go, the key can be had.
            holder->ungrab(f12, c.held);
            holder->sync();
            EXPECT_TRUE(keys.registerHotKey(1, HotKeyModifier::Control, HotKeyKey::F12));
            EXPECT_FALSE(bystander->combinationFree(f12, kControl));
        } else {
            ASSERT_TRUE(xdotool({"key", "ctrl+F12"}));
            const Event down = ours->awaitKey(XCB_KEY_PRESS, f12);
            ASSERT_TRUE(down);
            EXPECT_EQ(keys.match(down.get()), 1);
        }
    }
}

TEST_F(XcbHotKeysTest, ReleasedKeysGoBackToTheFocusedProgram) {
    registerAll();
    hotKeys->unregisterHotKey(1);
    hotKeys->unregisterHotKey(7);  // never registered: nothing happens
    ours->sync();
    for (const auto locks : kLockVariants)
        EXPECT_TRUE(bystander->combinationFree(f12, kControl | locks)) << "variant " << locks;
    EXPECT_EQ(matchPress(f12, kControl), std::nullopt);

    ASSERT_TRUE(xdotool({"key", "ctrl+F12"}));
    EXPECT_TRUE(focused->awaitKey(XCB_KEY_PRESS, f12));
    // The others stay.
    ASSERT_TRUE(xdotool({"key", "ctrl+F11"}));
    const Event down = ours->awaitKey(XCB_KEY_PRESS, f11);
    ASSERT_TRUE(down);
    EXPECT_EQ(MatchOf(*hotKeys, down), 0);

    // Destroying the object lets go of all that is left, over a connection that stays.
    hotKeys.reset();
    ours->sync();
    const struct {
        xcb_keycode_t code;
        std::uint16_t modifiers;
    } left[] = {{f11, kControl}, {s, kAlt}, {p, kAlt}};
    for (const auto& key : left) {
        for (const auto locks : kLockVariants) {
            EXPECT_TRUE(bystander->combinationFree(key.code, key.modifiers | locks))
                << "key " << int(key.code) << " variant " << locks;
        }
    }
}

TEST_F(XcbHotKeysTest, AnIdRegisteredAgainMovesAndTwoIdsCannotShareKeys) {
    ASSERT_TRUE(hotKeys->registerHotKey(0, HotKeyModifier::Control, HotKeyKey::F11));
    EXPECT_FALSE(hotKeys->registerHotKey(5, HotKeyModifier::Control, HotKeyKey::F11));
    EXPECT_EQ(matchPress(f11, kControl), 0);

    ASSERT_TRUE(hotKeys->registerHotKey(0, HotKeyModifier::Alt, HotKeyKey::S));
    EXPECT_EQ(matchPress(s, kAlt), 0);
    EXPECT_EQ(matchPress(f11, kControl), std::nullopt);
    for (const auto locks : kLockVariants)
        EXPECT_TRUE(bystander->combinationFree(f11, kControl | locks)) << "variant " << locks;
    EXPECT_FALSE(bystander->combinationFree(s, kAlt));
}

// A connection the server has dropped: the modifier map and the key map never
// come, and nothing may be grabbed or matched on what was not read.
TEST_F(XcbHotKeysTest, ConnectionTheServerDroppedGrabsNothing) {
    XConnection doomed(server.display());
    ASSERT_TRUE(doomed.ok());
    const xcb_window_t mine = doomed.openFocusedWindow();
    ASSERT_NE(mine, 0u);
    doomed.sync();
    xcb_kill_client(bystander->get(), mine);
    bystander->sync();

    XcbHotKeys keys(doomed.get());
    EXPECT_FALSE(keys.registerHotKey(0, HotKeyModifier::Control, HotKeyKey::F11));
    EXPECT_FALSE(keys.registerHotKey(2, HotKeyModifier::Alt, HotKeyKey::S));
    EXPECT_EQ(matchPress(keys, f11, kControl), std::nullopt);
    EXPECT_EQ(matchPress(keys, s, kAlt), std::nullopt);
    EXPECT_FALSE(doomed.ok());
    for (const auto locks : kLockVariants) {
        EXPECT_TRUE(bystander->combinationFree(f11, kControl | locks)) << "variant " << locks;
        EXPECT_TRUE(bystander->combinationFree(s, kAlt | locks)) << "variant " << locks;
    }
}

// Every screen of a display has a root of its own; a key pressed while a window
// of any screen has the focus reaches only a grab on that screen's root.
TEST(XcbHotKeysScreensTest, KeysAreGrabbedOnTheRootOfEveryScreen) {
    test::XvfbServer server(2);
    ASSERT_TRUE(server.running());
    XConnection ours(server.display()), focused(server.display()), bystander(server.display());
    ASSERT_TRUE(ours.ok() && focused.ok() && bystander.ok());
    const auto roots = ours.roots();
    ASSERT_EQ(roots.size(), 2u);
    const xcb_keycode_t f11 = ours.keycode(XK_F11), f12 = ours.keycode(XK_F12);
    ASSERT_NE(f11, 0);
    ASSERT_NE(f12, 0);

    auto keys = std::make_unique<XcbHotKeys>(ours.get());
    ASSERT_TRUE(keys->registerHotKey(0, HotKeyModifier::Control, HotKeyKey::F11));
    ours.sync();
    for (std::size_t screen = 0; screen < roots.size(); ++screen) {
        SCOPED_TRACE("screen " + std::to_string(screen));
        for (const auto locks : kLockVariants) {
            EXPECT_FALSE(bystander.combinationFree(f11, kControl | locks, roots[screen]))
                << "variant " << locks;
        }
        ASSERT_NE(focused.openFocusedWindow(roots[screen]), 0u);
        ASSERT_TRUE(Xdotool(server.display(), {"key", "ctrl+F11"}));
        const Event down = ours.awaitKey(XCB_KEY_PRESS, f11);
        ASSERT_TRUE(down) << "the press never reached the program";
        EXPECT_EQ(reinterpret_cast<const xcb_key_press_event_t*>(down.get())->event,
                  roots[screen]);
        EXPECT_EQ(MatchOf(*keys, down), 0);
        EXPECT_TRUE(ours.awaitKey(XCB_KEY_RELEASE, f11));
    }

    // Held by another client on one screen: the key is not ours on any.
    XConnection holder(server.display());
    ASSERT_TRUE(holder.grab(f12, kControl, roots[1]));
    EXPECT_FALSE(keys->registerHotKey(1, HotKeyModifier::Control, HotKeyKey::F12));
    ours.sync();
    for (const auto locks : kLockVariants)
        EXPECT_TRUE(bystander.combinationFree(f12, kControl | locks, roots[0])) << locks;

    // Released on every screen.
    keys.reset();
    ours.sync();
    for (const auto root : roots) {
        for (const auto locks : kLockVariants)
            EXPECT_TRUE(bystander.combinationFree(f11, kControl | locks, root)) << locks;
    }
}

}  // namespace
}  // namespace popsweep
