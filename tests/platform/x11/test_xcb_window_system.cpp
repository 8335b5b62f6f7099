// The XCB window system against a private X server, without a window manager and
// under openbox, with windows opened by our own test client.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/x11/xcb_window_system.h"
#include "support/temp_dir.h"
#include "support/x_test_client_driver.h"
#include "support/window_manager.h"
#include "support/xvfb.h"

namespace popsweep {

// gtest prints CloseRequest values in failure messages through this overload, which sits in
// popsweep rather than the anonymous namespace so that gtest's lookup finds it next to the type.
// Every value other than Sent prints as "Gone".
void PrintTo(CloseRequest request, std::ostream* out) {
    *out << (request == CloseRequest::Sent ? "Sent" : "Gone");
}

namespace {

using namespace std::chrono_literals;

// The parameter of XcbWindowSystemTest: each parameterised test runs once on a bare server and
// once under openbox, and the generator below names the two runs.
enum class Manager { None, Openbox };

// Strict UTF-8 check written apart from the code under test.
bool IsValidUtf8(const std::string& s) {
    // i moves past one whole sequence per turn: the lead byte plus the `extra` continuation bytes
    // counted from it.
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        int extra = 0;
        std::uint32_t cp = lead;
        // A byte below 0x80 is a complete one-byte character.
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            // A lead byte of the form 110xxxxx starts a two-byte sequence and gives 5 bits of the
            // code point.
            extra = 1, cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            // A lead byte of the form 1110xxxx starts a three-byte sequence and gives 4 bits.
            extra = 2, cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            // A lead byte of the form 11110xxx starts a four-byte sequence and gives 3 bits.
            extra = 3, cp = lead & 0x07;
        } else {
            // A continuation byte (10xxxxxx) in lead position, or any byte from 0xF8 to 0xFF, is
            // rejected.
            return false;
        }
        // The lead byte needs `extra` bytes after it. For example, a two-byte lead as the last
        // byte gives s.size() - i == 1 <= 1, so the truncated sequence is rejected.
        if (s.size() - i <= static_cast<std::size_t>(extra)) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            // Each following byte must have the form 10xxxxxx.
            if ((c & 0xC0) != 0x80) return false;
            // Each continuation byte adds its low 6 bits. For example, C3 A9 gives (0x03 << 6) |
            // 0x29 = 0xE9.
            cp = (cp << 6) | (c & 0x3F);
        }
        // This is the smallest code point each sequence length may carry, so overlong forms fail.
        // For example, C0 80 decodes to 0, which is below 0x80. Index 0 is never used, because
        // one-byte characters continue earlier.
        const std::uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        // Values above U+10FFFF and the UTF-16 surrogate range are not valid scalar values. For
        // example, ED A0 80 decodes to 0xD800.
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// The test's own connection: sets what a window manager or client would set,
// reads back what the backend wrote, and watches messages sent to the root.
class XInspector {
public:
    // xcb_connect reports the default screen number, and the roots iterator is stepped that many
    // times to reach that screen's root.
    explicit XInspector(const std::string& display) {
        int screen = 0;
        c_ = xcb_connect(display.c_str(), &screen);
        auto it = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (int i = 0; i < screen; ++i) xcb_screen_next(&it);
        root_ = it.data->root;
    }
    ~XInspector() { xcb_disconnect(c_); }

    xcb_connection_t* connection() const { return c_; }
    xcb_window_t root() const { return root_; }

    // Since only_if_exists is 0, an unknown name is created rather than refused. XCB_ATOM_NONE
    // comes back only when there is no reply.
    xcb_atom_t atom(const std::string& name) {
        auto* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, name.size(), name.c_str()), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return a;
    }

    // The property is replaced with 32-bit items. The following sync makes sure the server has
    // applied the change before the backend, on its own connection, is asked anything.
    void set32(xcb_window_t w, const std::string& property, xcb_atom_t type,
               const std::vector<std::uint32_t>& values) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom(property), type, 32,
                            values.size(), values.data());
        sync();
    }
    // Deleting a property that is absent is harmless, so the state tests can clear every property
    // they do not set.
    void remove(xcb_window_t w, const std::string& property) {
        xcb_delete_property(c_, w, atom(property));
        sync();
    }

    // Only one of `bytes` and `items` is filled, chosen by the reply's format. A missing reply
    // leaves the type at XCB_ATOM_NONE and both of them empty.
    struct Property {
        xcb_atom_t type = XCB_ATOM_NONE;
        std::string bytes;
        std::vector<std::uint32_t> items;
    };
    Property get(xcb_window_t w, const std::string& property) {
        Property p;
        // long_length counts 4-byte units, so up to 4 MiB of the property is read, and delete is
        // 0.
        auto* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, w, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
            nullptr);
        if (!reply) return p;
        p.type = reply->type;
        const char* value = static_cast<const char*>(xcb_get_property_value(reply));
        // The value length is in bytes, so format 32 yields length / 4 items. Format 16 fills
        // neither field.
        const int length = xcb_get_property_value_length(reply);
        if (reply->format == 8) p.bytes.assign(value, length);
        if (reply->format == 32) {
            const auto* items = reinterpret_cast<const std::uint32_t*>(value);
            p.items.assign(items, items + length / 4);
        }
        std::free(reply);
        return p;
    }

    // The window's ancestor that is a child of the root: the frame under a
    // reparenting manager, the window itself otherwise.
    xcb_window_t topAncestor(xcb_window_t w) {
        // The walk climbs one parent per query until the parent is the root. A failed query, for
        // example on a destroyed window, ends the walk with 0.
        for (;;) {
            auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr);
            if (!tree) return 0;
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == root_) return w;
            w = parent;
        }
    }

    // The window's outer rectangle (border included) in root coordinates,
    // measured with nothing but the core protocol.
    std::optional<WindowRect> outerRect(xcb_window_t w) {
        // Both requests are sent before either reply is awaited. Translating (0,0) to root
        // coordinates gives the origin inside the border.
        auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
        auto* t = xcb_translate_coordinates_reply(
            c_, xcb_translate_coordinates(c_, w, root_, 0, 0), nullptr);
        std::optional<WindowRect> rect;
        if (g && t) {
            // For example, an origin of (100,80) with size 300x200 and border 1 gives {99, 79,
            // 401, 281}.
            rect = WindowRect{t->dst_x - g->border_width, t->dst_y - g->border_width,
                              t->dst_x + g->width + g->border_width,
                              t->dst_y + g->height + g->border_width};
        }
        std::free(g);
        std::free(t);
        return rect;
    }

    // This creates a 10x10 window that is never mapped, as a child of the root. The sync makes its
    // id exist on the server before it is written into a property.
    xcb_window_t createWindow() {
        const xcb_window_t w = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        sync();
        return w;
    }

    // Client messages sent to the root since the watch began.
    void watchRoot() {
        // This connection now receives client messages that are sent to the root with
        // SubstructureNotify in their event mask. It sets this connection's whole event mask on
        // the root, replacing any earlier one.
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        sync();
    }
    std::vector<xcb_client_message_event_t> rootMessages() {
        // The round trip first, so that every event the server has already produced is queued
        // before polling.
        sync();
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            // The high bit marks events delivered by SendEvent, and masking it off matches those
            // as well.
            if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE)
                messages_.push_back(*reinterpret_cast<xcb_client_message_event_t*>(e));
            std::free(e);
        }
        // messages_ keeps growing across calls, so each call returns every message since
        // watchRoot, not only the new ones.
        return messages_;
    }

    void sync() {
        // When the GetInputFocus reply arrives, the server has processed every earlier request on
        // this connection.
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    std::vector<xcb_client_message_event_t> messages_;
};

// This returns a copy of the first window with the handle, or nullopt.
std::optional<TopLevelWindow> Find(const std::vector<TopLevelWindow>& windows,
                                   WindowHandle handle) {
    for (const auto& w : windows)
        if (w.handle == handle) return w;
    return std::nullopt;
}

// set::insert reports false for a handle already seen.
bool NoDuplicates(const std::vector<TopLevelWindow>& windows) {
    std::set<WindowHandle> seen;
    for (const auto& w : windows)
        if (!seen.insert(w.handle).second) return false;
    return true;
}

// This writes two lowercase hex digits per byte, high nibble first; for example, "\xE9" becomes
// "e9". The title-hex option uses it to carry arbitrary bytes, including NUL and quotes, through
// the test client's command line.
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const char b : bytes) {
        out += digits[static_cast<unsigned char>(b) >> 4];
        out += digits[static_cast<unsigned char>(b) & 0xF];
    }
    return out;
}

// A private X server, a window manager when asked for, our test client and the
// backend under test, each on its own connection.
class X11Test : public ::testing::Test {
protected:
    // The order matters. The manager takes the display before the client opens windows, so that
    // they get managed. The client's sync answer shows it is running, and the backend connects
    // last.
    void start(Manager manager) {
        manager_ = manager;
        ASSERT_TRUE(xvfb.running()) << "Xvfb did not start";
        x = std::make_unique<XInspector>(xvfb.display());
        if (manager == Manager::Openbox) {
            openbox = std::make_unique<test::Openbox>(xvfb.display());
            ASSERT_TRUE(openbox->ready()) << "openbox did not take the display";
        }
        client = std::make_unique<test::XTestClient>(POPSWEEP_TEST_CLIENT, xvfb.display());
        ASSERT_TRUE(client->command("sync", "synced")) << "the test client did not start";
        ws = std::make_unique<XcbWindowSystem>(xvfb.display());
        ASSERT_TRUE(ws->connected());
    }
    bool managed() const { return manager_ == Manager::Openbox; }

    // Snapshots until `condition` holds of one (windows appear and vanish
    // asynchronously under a manager); returns the last snapshot taken.
    template <class Condition>
    std::vector<TopLevelWindow> snapshotWhen(Condition condition,
                                             std::chrono::milliseconds timeout = 10s) {
        std::vector<TopLevelWindow> windows;
        // WaitUntil's result is ignored: on timeout the last snapshot is returned anyway, and the
        // caller's checks report the failure.
        test::WaitUntil(
            [&] {
                windows = ws->topLevelWindows();
                return condition(windows);
            },
            timeout);
        return windows;
    }

    test::XvfbServer xvfb;
    Manager manager_ = Manager::None;
    std::unique_ptr<test::Openbox> openbox;
    std::unique_ptr<XInspector> x;
    std::unique_ptr<test::XTestClient> client;
    std::unique_ptr<XcbWindowSystem> ws;
};

// Every TEST_P of this fixture runs once per Manager value.
class XcbWindowSystemTest : public X11Test, public ::testing::WithParamInterface<Manager> {
protected:
    void SetUp() override { start(GetParam()); }
};

// The prefix is empty, so runs are named after the suffix, NoManager or Openbox.
INSTANTIATE_TEST_SUITE_P(, XcbWindowSystemTest,
                         ::testing::Values(Manager::None, Manager::Openbox),
                         [](const auto& info) {
                             return info.param == Manager::None ? std::string("NoManager")
                                                                : std::string("Openbox");
                         });

// Tests of what does not depend on a window manager.
class XcbWindowSystemBareTest : public X11Test {
protected:
    void SetUp() override { start(Manager::None); }
};

// --- the snapshot ---------------------------------------------------------------

TEST_P(XcbWindowSystemTest, ListsEveryTopLevelWindowWithItsTitleAndClassInOrder) {
    // Under openbox, managedUnderManager false marks a window it does not frame (unmapped or
    // override-redirect), and listedUnderManager false marks one the snapshot leaves out entirely.
    struct Case {
        std::string name, options, title, className;
        bool managedUnderManager = true;
        bool listedUnderManager = true;
    };
    const std::vector<Case> cases = {
        {"plain", "title=\"Ad - Mozilla Firefox\" class=firefox instance=Navigator role=pop-up",
         "Ad - Mozilla Firefox", "firefox"},
        {"utf8", "title=\"R\xC3\xA9" "clame \xE2\x80\x94 \xE5\xBA\x83\xE5\x91\x8A\"",
         "R\xC3\xA9" "clame \xE2\x80\x94 \xE5\xBA\x83\xE5\x91\x8A", "PopsweepTest"},
        // WM_NAME alone, in each of its encodings.
        {"latin1", "title-hex=" + Hex("Caf\xE9 cr\xE8me") + " net-name=0 name-type=STRING",
         "Caf\xC3\xA9 cr\xC3\xA8me", "PopsweepTest"},
        {"compound", "title-hex=" + Hex("\xC0 la carte") + " net-name=0 name-type=COMPOUND_TEXT",
         "\xC3\x80 la carte", "PopsweepTest"},
        {"wmname-utf8", "title=\"Only WM_NAME \xE2\x9C\x93\" net-name=0",
         "Only WM_NAME \xE2\x9C\x93", "PopsweepTest"},
        {"instance-only", "title=Bare class= instance=navigator-only", "Bare", "navigator-only"},
        {"classless", "title=Classless no-class=1", "Classless", ""},
        {"untitled", "class=Untitled", "", "Untitled"},
        {"iconic", "title=Minimised iconic=1", "Minimised", "PopsweepTest"},
        {"hidden", "title=\"Never shown\" unmapped=1", "Never shown", "PopsweepTest", false},
        {"menu", "title=Menu override=1 class=Menu", "Menu", "Menu", false},
        {"tooltip", "override=1 class=Tooltip", "", "Tooltip", false, false},
        // Not titled, never mapped: not a window anyone sees under a manager.
        {"hidden-untitled", "class=Bare unmapped=1", "", "Bare", false, false},
    };
    std::vector<std::pair<std::string, std::string>> requests;
    for (const auto& c : cases) requests.emplace_back(c.name, c.options);
    const auto ids = client->openAll(requests);
    ASSERT_EQ(ids.size(), cases.size());

    // Pass 0 collects the windows expected to be managed, and pass 1 appends the other listed
    // ones, each in request order. Without a manager every case counts as first, so all 13 come in
    // pass 0. Under openbox the nine managed cases come first, then "hidden" and "menu", while
    // "tooltip" and "hidden-untitled" are absent: 11 in all.
    std::vector<WindowHandle> expectedOrder;  // managed in mapping order, then the rest
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const bool listed = !managed() || cases[i].listedUnderManager;
            const bool first = !managed() || cases[i].managedUnderManager;
            if (listed && first == (pass == 0)) expectedOrder.push_back(ids[i]);
        }
    }

    const auto windows = ws->topLevelWindows();
    EXPECT_TRUE(NoDuplicates(windows));
    // The snapshot may hold windows that are not the test's, such as the manager's own, so only
    // the test's handles are compared, in the order the snapshot gives them.
    std::vector<WindowHandle> ours;
    for (const auto& w : windows)
        if (std::find(ids.begin(), ids.end(), w.handle) != ids.end()) ours.push_back(w.handle);
    EXPECT_EQ(ours, expectedOrder);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto w = Find(windows, ids[i]);
        if (!w) continue;  // the order check above reports it
        EXPECT_EQ(w->title, cases[i].title) << cases[i].name;
        EXPECT_EQ(w->className, cases[i].className) << cases[i].name;
        // The role rides in the same requests as the title and class.
        EXPECT_EQ(w->role, i == 0 ? "pop-up" : "") << cases[i].name;
    }
    // A manager's frames are not windows of their own.
    const xcb_window_t frame = x->topAncestor(ids[0]);
    if (managed()) {
        ASSERT_NE(frame, ids[0]) << "openbox did not reparent the window";
        EXPECT_FALSE(Find(windows, frame));
    }
}

TEST_F(XcbWindowSystemBareTest, TitleBytesAreCappedAndRepairedOnTheWay) {
    const std::size_t cap = XcbWindowSystem::kTextLimit;
    // bad is U+FFFD, the replacement character, in UTF-8.
    const std::string euro = "\xE2\x82\xAC", bad = "\xEF\xBF\xBD";
    struct Case {
        std::string what, bytes, extra, title;
    };
    // The first case places the first euro sign at byte cap-2, so a read of cap bytes ends inside
    // it and the partial character is dropped. In "bad bytes", 0xFF and the final lone 0xC3 each
    // become U+FFFD: at the real end of the property an incomplete character is replaced, not
    // dropped. In the Latin-1 case, cap/2 characters of two bytes each fill the cap.
    const std::vector<Case> cases = {
        {"read stops inside a character", std::string(cap - 2, 'a') + euro + euro, "",
         std::string(cap - 2, 'a')},
        {"long ascii", std::string(cap + 900, 'b'), "", std::string(cap, 'b')},
        {"bad bytes", "a\xFFz\xC3", "", "a" + bad + "z" + bad},
        {"NUL ends the title", std::string("ab\0cd", 5), "", "ab"},
        // Every Latin-1 byte takes two in UTF-8; the cut keeps whole characters.
        {"long Latin-1", std::string(cap, '\xE9'), "net-name=0 name-type=STRING",
         [&] {
             std::string s;
             for (std::size_t i = 0; i < cap / 2; ++i) s += "\xC3\xA9";
             return s;
         }()},
    };
    std::vector<std::pair<std::string, std::string>> requests;
    // Each title travels as hex, followed by that case's extra options.
    for (std::size_t i = 0; i < cases.size(); ++i)
        requests.emplace_back("w" + std::to_string(i),
                              "title-hex=" + Hex(cases[i].bytes) + " " + cases[i].extra);
    const auto ids = client->openAll(requests);
    ASSERT_EQ(ids.size(), cases.size());
    const auto windows = ws->topLevelWindows();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto w = Find(windows, ids[i]);
        ASSERT_TRUE(w) << cases[i].what;
        EXPECT_EQ(w->title, cases[i].title) << cases[i].what;
    }
}

// Each encoding path (both properties, WM_NAME as STRING, WM_NAME as COMPOUND_TEXT) gets 1 MiB of
// random title bytes from its own seed.
TEST_F(XcbWindowSystemBareTest, MegabyteTitlesOfRandomBytesAreCutToValidText) {
    struct Case {
        std::string name, options;
    } cases[] = {
        {"both", "title-random=1048576 seed=7 class=Huge"},
        {"legacy", "title-random=1048576 seed=11 net-name=0 name-type=STRING class=Huge"},
        {"compound", "title-random=1048576 seed=13 net-name=0 name-type=COMPOUND_TEXT class=Huge"},
    };
    for (const auto& c : cases) {
        // A megabyte property takes longer to write, hence the 30-second wait.
        const auto id = client->open(c.name, c.options, 30s);
        ASSERT_NE(id, 0u) << c.name;
        const auto w = Find(ws->topLevelWindows(), id);
        ASSERT_TRUE(w) << c.name;
        EXPECT_TRUE(IsValidUtf8(w->title)) << c.name;
        EXPECT_LE(w->title.size(), XcbWindowSystem::kTextLimit) << c.name;
        // Read up to the cap, not stopped early: within one character of it.
        EXPECT_GE(w->title.size(), XcbWindowSystem::kTextLimit - 3) << c.name;
        EXPECT_EQ(w->className, "Huge") << c.name;
    }
}

// --- one window -------------------------------------------------------------------

TEST_P(XcbWindowSystemTest, OwnersDialogsAndMinimisedWindows) {
    const auto ids = client->openAll({{"main", "title=Main"},
                                      {"child", "title=Child owner=main"},
                                      {"dialog", "title=Dialog dialog=1"},
                                      {"iconic", "title=Iconic iconic=1"}});
    ASSERT_EQ(ids.size(), 4u);
    const auto main = ids[0], child = ids[1], dialog = ids[2], iconic = ids[3];
    // Opened with owner=main, the child reports main as its parent. A window without an owner,
    // including one that is only a dialog, reports 0.
    EXPECT_EQ(ws->parentOf(child), main);
    EXPECT_EQ(ws->parentOf(main), 0u);
    EXPECT_EQ(ws->parentOf(dialog), 0u);
    // A window with an owner counts as a dialog even without the dialog option.
    EXPECT_TRUE(ws->isDialog(child));
    EXPECT_TRUE(ws->isDialog(dialog));
    EXPECT_FALSE(ws->isDialog(main));
    EXPECT_FALSE(ws->isIconic(main));
    // Without a manager nobody acts on the wish to start minimised.
    EXPECT_EQ(ws->isIconic(iconic), managed());
    if (managed()) {
        ASSERT_TRUE(client->command("iconify main", "iconified main"));
        EXPECT_TRUE(ws->isIconic(main));
        // Minimised windows stay in the snapshot.
        const auto windows = ws->topLevelWindows();
        EXPECT_TRUE(Find(windows, main));
        EXPECT_TRUE(Find(windows, iconic));
    }
}

// Each case sets or removes all four properties, so no case inherits state from the one before.
TEST_F(XcbWindowSystemBareTest, StateAndTypeAreReadFromEveryPropertyThatCarriesThem) {
    const auto id = client->open("w", "title=W");
    ASSERT_NE(id, 0u);
    const xcb_atom_t wmState = x->atom("WM_STATE");
    const auto hidden = x->atom("_NET_WM_STATE_HIDDEN");
    const auto maxVert = x->atom("_NET_WM_STATE_MAXIMIZED_VERT");
    const auto dialogType = x->atom("_NET_WM_WINDOW_TYPE_DIALOG");
    const auto utilityType = x->atom("_NET_WM_WINDOW_TYPE_UTILITY");
    const auto normalType = x->atom("_NET_WM_WINDOW_TYPE_NORMAL");
    struct Case {
        const char* what;
        std::vector<std::uint32_t> wmStateValue, netState, types, transientFor;
        bool iconic, dialog;
        bool ownedByRoot = false;
    };
    // The first WM_STATE item is 1 for normal and 3 for iconic. _NET_WM_WINDOW_TYPE lists types in
    // order of preference, so a dialog type in second place must still be found.
    const std::vector<Case> cases = {
        {"nothing set", {}, {}, {}, {}, false, false},
        {"WM_STATE normal", {1, 0}, {}, {}, {}, false, false},
        {"WM_STATE iconic", {3, 0}, {}, {}, {}, true, false},
        {"hidden among other states", {}, {maxVert, hidden}, {}, {}, true, false},
        {"other states only", {1, 0}, {maxVert}, {}, {}, false, false},
        {"normal WM_STATE but hidden", {1, 0}, {hidden}, {}, {}, true, false},
        {"dialog type", {}, {}, {dialogType}, {}, false, true},
        {"dialog second in preference", {}, {}, {utilityType, dialogType}, {}, false, true},
        {"normal type", {}, {}, {normalType}, {}, false, false},
        {"transient for the whole group", {}, {}, {}, {x->root()}, false, true, true},
    };
    for (const auto& c : cases) {
        auto apply = [&](const char* property, xcb_atom_t type,
                         const std::vector<std::uint32_t>& values) {
            // An empty value means "not set": the property is deleted rather than written empty.
            if (values.empty()) x->remove(id, property);
            else x->set32(id, property, type, values);
        };
        apply("WM_STATE", wmState, c.wmStateValue);
        apply("_NET_WM_STATE", XCB_ATOM_ATOM, c.netState);
        apply("_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, c.types);
        apply("WM_TRANSIENT_FOR", XCB_ATOM_WINDOW, c.transientFor);
        EXPECT_EQ(ws->isIconic(id), c.iconic) << c.what;
        EXPECT_EQ(ws->isDialog(id), c.dialog) << c.what;
        // Transient for the root is no owner.
        EXPECT_EQ(ws->parentOf(id), 0u) << c.what;
    }
}

TEST_P(XcbWindowSystemTest, RectangleIsTheOuterFrameInScreenCoordinates) {
    const auto id = client->open("box", "title=Box x=100 y=80 w=300 h=200");
    ASSERT_NE(id, 0u);
    const auto rect = ws->windowRect(id);
    ASSERT_TRUE(rect);
    // With no frame, the rectangle is the client's own geometry: 100 + 300 = 400 and 80 + 200 =
    // 280.
    if (!managed()) {
        EXPECT_EQ(rect->left, 100);
        EXPECT_EQ(rect->top, 80);
        EXPECT_EQ(rect->right, 400);
        EXPECT_EQ(rect->bottom, 280);
        return;
    }
    // The items are left, right, top, bottom, so width = 300 + left + right and height = 200 + top
    // + bottom.
    const auto extents = x->get(id, "_NET_FRAME_EXTENTS").items;
    ASSERT_EQ(extents.size(), 4u);
    ASSERT_GT(extents[2], 0u) << "openbox drew no title bar: the check would prove nothing";
    EXPECT_EQ(rect->width(), 300 + static_cast<int>(extents[0] + extents[1]));
    EXPECT_EQ(rect->height(), 200 + static_cast<int>(extents[2] + extents[3]));
    // The frame measured on its own: the same place, so no offset was counted twice.
    const auto frame = x->outerRect(x->topAncestor(id));
    ASSERT_TRUE(frame);
    EXPECT_EQ(rect->left, frame->left);
    EXPECT_EQ(rect->top, frame->top);
    EXPECT_EQ(rect->right, frame->right);
    EXPECT_EQ(rect->bottom, frame->bottom);
}

// _NET_FRAME_EXTENTS is any client's to write: no value may overflow the sums.
TEST_F(XcbWindowSystemBareTest, RectangleHoldsWhateverFrameExtentsAClientWrites) {
    const auto id = client->open("box", "title=Box x=100 y=80 w=300 h=200");
    ASSERT_NE(id, 0u);
    // Read as signed 32-bit values, kTop is -1 and kHalf is INT32_MIN.
    const std::uint32_t kMax = 2147483647, kTop = 0xFFFFFFFF, kHalf = 0x80000000;
    const struct {
        const char* what;
        std::vector<std::uint32_t> extents;  // left, right, top, bottom
    } cases[] = {
        {"largest positive", {kMax, kMax, kMax, kMax}},
        {"minus one, read as signed", {kTop, kTop, kTop, kTop}},
        {"smallest negative, read as signed", {kHalf, kHalf, kHalf, kHalf}},
        {"one side only", {0, kMax, 0, kTop}},
        {"ordinary", {4, 4, 20, 4}},
    };
    for (const auto& c : cases) {
        x->set32(id, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, c.extents);
        const auto rect = ws->windowRect(id);
        ASSERT_TRUE(rect) << c.what;
        // The frame reaches out from the client, never into it.
        EXPECT_LE(rect->left, 100) << c.what;
        EXPECT_LE(rect->top, 80) << c.what;
        EXPECT_GE(rect->right, 400) << c.what;
        EXPECT_GE(rect->bottom, 280) << c.what;
        EXPECT_GE(rect->width(), 300) << c.what;
        EXPECT_GE(rect->height(), 200) << c.what;
        // The left edge stays at 100 only when the left extent is 0. Every other value, including
        // ones that are negative when read as signed, must move it outward. The same holds for the
        // bottom edge.
        EXPECT_EQ(rect->left == 100, c.extents[0] == 0) << c.what;
        EXPECT_EQ(rect->bottom == 280, c.extents[3] == 0) << c.what;
    }
    // This is the last value written, {4, 4, 20, 4}: left = 100 - 4 = 96 and top = 80 - 20 = 60.
    EXPECT_EQ(ws->windowRect(id)->left, 96);
    EXPECT_EQ(ws->windowRect(id)->top, 60);
}

TEST_P(XcbWindowSystemTest, VanishedWindowGivesEmptyAnswers) {
    const auto ids = client->openAll({{"gone", "title=Gone dialog=1"}, {"stays", "title=Stays"}});
    ASSERT_EQ(ids.size(), 2u);
    const auto gone = ids[0];
    ASSERT_TRUE(ws->windowRect(gone));
    ASSERT_TRUE(client->command("close gone", "destroyed gone"));
    // A destroyed window and handle 0 must get the same empty answers.
    for (const WindowHandle handle : {gone, WindowHandle{0}}) {
        EXPECT_EQ(ws->parentOf(handle), 0u);
        EXPECT_FALSE(ws->windowRect(handle));
        EXPECT_FALSE(ws->isIconic(handle));
        EXPECT_FALSE(ws->isDialog(handle));
        // The results are ignored here. These calls only must not fail or break the connection,
        // which is checked below.
        ws->requestClose(handle);
        ws->setTitle(handle, "New");
    }
    EXPECT_TRUE(ws->connected());
    // Under a manager the destroyed window may linger in the snapshots for a moment, so snapshots
    // are retried until it is gone.
    const auto windows = snapshotWhen([&](const auto& w) { return !Find(w, gone); });
    EXPECT_FALSE(Find(windows, gone));
    const auto stays = Find(windows, ids[1]);
    ASSERT_TRUE(stays);
    EXPECT_EQ(stays->title, "Stays");
    // The client reports no window closed on request, so the requests above reached neither of its
    // windows.
    EXPECT_TRUE(client->closed().empty());
}

// --- requests ---------------------------------------------------------------------

// The _NET_CLOSE_WINDOW messages sent to the root since the watch began.
std::vector<xcb_client_message_event_t> CloseMessages(XInspector& x) {
    // The atom is interned once per message, which costs a round trip on the inspector's
    // connection each time; the backend's count is not affected.
    std::vector<xcb_client_message_event_t> out;
    for (const auto& m : x.rootMessages())
        if (m.type == x.atom("_NET_CLOSE_WINDOW")) out.push_back(m);
    return out;
}

std::vector<WindowHandle> WindowsIn(const std::vector<xcb_client_message_event_t>& messages) {
    std::vector<WindowHandle> out;
    for (const auto& m : messages) out.push_back(m.window);
    return out;
}

TEST_P(XcbWindowSystemTest, CloseRequestAsksLikeTheCloseButtonAndTellsWhetherAWindowWasThere) {
    // Watching starts before the windows exist, so every close message sent from here on is
    // caught.
    x->watchRoot();
    const auto ids = client->openAll({{"popup", "title=Popup"},
                                      {"asks", "title=\"Asks its user\" stay=1"},
                                      {"gone", "title=Gone"},
                                      {"other", "title=Other"}});
    ASSERT_EQ(ids.size(), 4u);
    const auto popup = ids[0], asks = ids[1], gone = ids[2], other = ids[3];
    // "gone" is destroyed by its own client before any request, so the backend must find it
    // missing.
    ASSERT_TRUE(client->command("close gone", "destroyed gone"));

    const struct {
        const char* what;
        WindowHandle window;
        CloseRequest expected;
    } cases[] = {
        {"a window that closes", popup, CloseRequest::Sent},
        {"a window that stays (it asks its user first)", asks, CloseRequest::Sent},
        {"a window that has gone", gone, CloseRequest::Gone},
        {"no window", 0, CloseRequest::Gone},
        {"an id nobody ever had", 0x1FFFFFFF, CloseRequest::Gone},
    };
    // Handle 0 and the first request are left unmeasured. The first may also read what the manager
    // supports, which costs two round trips under openbox (see
    // CloseRequestLearnsTheManagerOnceAndNoticesWhenItChanges).
    for (const auto& c : cases) {
        const auto before = ws->roundTrips();
        EXPECT_EQ(ws->requestClose(c.window), c.expected) << c.what;
        // Whether the window is there comes with the request's own batch: the
        // request never waits on the window beyond it.
        if (c.window != 0 && c.window != popup) {
            EXPECT_EQ(ws->roundTrips() - before, 1u) << c.what;
        }
    }
    // Only popup closes. "asks" answers the request with "asked" and stays.
    ASSERT_TRUE(client->awaitClosed("popup"));
    ASSERT_TRUE(client->await("asked asks"));
    EXPECT_EQ(client->closed(), std::vector<std::string>{"popup"});
    // Asked, never destroyed: the window that stays is still there.
    const auto windows = snapshotWhen([&](const auto& w) { return !Find(w, popup); });
    EXPECT_FALSE(Find(windows, popup));
    EXPECT_TRUE(Find(windows, asks));
    EXPECT_TRUE(Find(windows, other));

    // Under a manager the requests go through it, as a pager's would; nobody is
    // asked about a window that has gone.
    const auto messages = CloseMessages(*x);
    // Under openbox, only popup and asks are sent to the root, in that order. The vanished window
    // and the invalid ids produce no message.
    if (managed()) {
        EXPECT_EQ(WindowsIn(messages), (std::vector<WindowHandle>{popup, asks}));
        for (const auto& m : messages) {
            EXPECT_EQ(m.data.data32[0], 0u);  // no time stamp
            EXPECT_EQ(m.data.data32[1], 2u);  // from a pager
        }
    } else {
        // Without a manager nothing is sent to the root: the backend asks the windows directly.
        EXPECT_TRUE(messages.empty());
    }
}

// A manager ignores _NET_CLOSE_WINDOW for a window it does not manage: such a
// window, titled and of a browser's class, still closes.
TEST_P(XcbWindowSystemTest, WindowTheManagerDoesNotManageIsAskedStraight) {
    x->watchRoot();
    const auto ids = client->openAll(
        {{"hidden", "title=\"Ad - Mozilla Firefox\" class=firefox instance=Navigator unmapped=1"},
         {"menu", "title=\"Ad menu\" class=firefox instance=Navigator override=1"},
         {"shown", "title=\"Shown - Mozilla Firefox\" class=firefox instance=Navigator"}});
    ASSERT_EQ(ids.size(), 3u);
    // Asked in the order the scan finds them.
    for (const auto& w : ws->topLevelWindows()) {
        if (std::find(ids.begin(), ids.end(), w.handle) != ids.end()) {
            EXPECT_EQ(ws->requestClose(w.handle), CloseRequest::Sent) << w.title;
        }
    }
    for (const char* name : {"hidden", "menu", "shown"})
        EXPECT_TRUE(client->awaitClosed(name)) << name;
    const auto messages = WindowsIn(CloseMessages(*x));
    // The unmapped and the override-redirect windows are not managed, so only "shown" goes to the
    // root. The other two must close through the direct request.
    if (managed()) {
        EXPECT_EQ(messages, std::vector<WindowHandle>{ids[2]});
    } else {
        EXPECT_TRUE(messages.empty());
    }
}

// What the manager supports is read once; a manager that starts, or dies, later
// is noticed without it.
TEST_F(XcbWindowSystemBareTest, CloseRequestLearnsTheManagerOnceAndNoticesWhenItChanges) {
    x->watchRoot();
    // This counts the backend's round trips for one close request, which must come back Sent.
    auto roundTripsOf = [&](WindowHandle window) {
        const auto before = ws->roundTrips();
        EXPECT_EQ(ws->requestClose(window), CloseRequest::Sent);
        return ws->roundTrips() - before;
    };
    const auto early = client->openAll({{"a", "title=A"}, {"b", "title=B"}});
    ASSERT_EQ(early.size(), 2u);
    // With no manager named on the root, each request costs exactly one round trip, the first
    // included.
    EXPECT_EQ(roundTripsOf(early[0]), 1u) << "no manager";
    EXPECT_EQ(roundTripsOf(early[1]), 1u) << "no manager";
    ASSERT_TRUE(client->awaitClosed("a"));
    ASSERT_TRUE(client->awaitClosed("b"));

    // The manager starts after the backend already exists, so the backend must notice it by
    // itself.
    openbox = std::make_unique<test::Openbox>(xvfb.display());
    ASSERT_TRUE(openbox->ready());
    const auto late = client->openAll({{"c", "title=C"}, {"d", "title=D"}, {"e", "title=E"}});
    ASSERT_EQ(late.size(), 3u);
    EXPECT_EQ(roundTripsOf(late[0]), 2u) << "a new manager: what it supports is read";
    EXPECT_EQ(roundTripsOf(late[1]), 1u) << "the same manager: nothing is read again";
    ASSERT_TRUE(client->awaitClosed("c"));
    ASSERT_TRUE(client->awaitClosed("d"));
    EXPECT_EQ(WindowsIn(CloseMessages(*x)), (std::vector<WindowHandle>{late[0], late[1]}));

    // Killed, it leaves its hints on the root; its windows go back to the root.
    openbox.reset();
    // The wait lasts until the window has been reparented back to the root, so the manager is
    // surely gone.
    ASSERT_TRUE(test::WaitUntil([&] { return x->topAncestor(late[2]) == late[2]; }, 10s));
    // The count falls back to one round trip: the stale check on the root is seen to be dead
    // without reading the list again.
    EXPECT_EQ(roundTripsOf(late[2]), 1u) << "the manager named on the root has gone";
    EXPECT_TRUE(client->awaitClosed("e"));
    // The count is still the two messages for c and d. Nothing was sent for e.
    EXPECT_EQ(CloseMessages(*x).size(), 2u) << "sent to a manager that has gone";
}

TEST_F(XcbWindowSystemBareTest, HintsLeftByAManagerThatHasGoneAreIgnored) {
    // A manager that died leaves its root properties behind; its check window is gone.
    const xcb_window_t check = x->createWindow();
    // The destroyed window's id is then written as the check, which is what a dead manager leaves
    // behind.
    xcb_destroy_window(x->connection(), check);
    x->sync();
    x->set32(x->root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {check});
    x->set32(x->root(), "_NET_SUPPORTED", XCB_ATOM_ATOM, {x->atom("_NET_CLOSE_WINDOW")});
    const auto ids = client->openAll({{"listed", "title=Listed"}, {"untitled", ""}});
    ASSERT_EQ(ids.size(), 2u);
    // Only "listed" appears in the leftover client list. The untitled window must still be found,
    // as on a bare server.
    x->set32(x->root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, {ids[0]});
    x->watchRoot();

    // Every child of the root, the untitled one too, as without a manager.
    const auto windows = ws->topLevelWindows();
    EXPECT_TRUE(Find(windows, ids[0]));
    EXPECT_TRUE(Find(windows, ids[1]));

    ws->requestClose(ids[0]);
    EXPECT_TRUE(client->awaitClosed("listed"));
    // No close message goes to the root: the request for "listed" reached it directly.
    for (const auto& m : x->rootMessages())
        EXPECT_NE(m.type, x->atom("_NET_CLOSE_WINDOW")) << "sent to a manager that is gone";
}

// A client that pretends to be a window manager, with a client list no manager
// would keep: the titled windows on the root are still listed and closed, at a
// bounded cost.
TEST_F(XcbWindowSystemBareTest, ClientListOfAPretendedManagerIsNotBelieved) {
    // Case 0 lists 60,000 ids and must cost under 1,000 requests. Case 1 lists 200 ids that do not
    // exist, and its cost is not checked.
    const struct {
        const char* what;
        std::uint32_t bogusIds;
        std::uint32_t maxRequests;  // 0: not measured
    } cases[] = {
        {"60,000 windows", 60000, 1000},
        {"200 windows that are not there", 200, 0},
    };
    // Mapped before the pretender names itself: the test client would wait for
    // it to list them.
    std::vector<std::pair<std::string, std::string>> requests;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Each case has a pair of windows, listed i and unlisted i, stored at ids[2i] and ids[2i +
        // 1].
        for (const char* kind : {"listed", "unlisted"}) {
            requests.emplace_back(
                kind + std::to_string(i),
                "title=\"Ad " + std::to_string(i) + " - Mozilla Firefox\" class=firefox");
        }
    }
    const auto ids = client->openAll(requests);
    ASSERT_EQ(ids.size(), requests.size());

    // The check window names itself and the root names it, and _NET_CLOSE_WINDOW is declared
    // supported. Together these look like a live manager.
    const xcb_window_t check = x->createWindow();
    x->set32(check, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {check});
    x->set32(x->root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {check});
    x->set32(x->root(), "_NET_SUPPORTED", XCB_ATOM_ATOM, {x->atom("_NET_CLOSE_WINDOW")});
    x->watchRoot();

    // On a connection of the test's own, whose requests it can count.
    xcb_connection_t* const c = xcb_connect(xvfb.display().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    // Each GetInputFocus costs one request and returns its sequence number. Between two calls, the
    // later number minus the earlier minus 1 counts the requests sent in between. For example, 100
    // and 140 mean 39 requests.
    auto sequence = [c] {
        const auto cookie = xcb_get_input_focus(c);
        std::free(xcb_get_input_focus_reply(c, cookie, nullptr));
        return cookie.sequence;
    };
    {
        // The backend borrows the test's connection on screen 0, so its requests are counted. The
        // connection is closed after the backend is destroyed.
        XcbWindowSystem shared(c, 0);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const auto& k = cases[i];
            const WindowHandle listed = ids[2 * i], unlisted = ids[2 * i + 1];
            std::vector<std::uint32_t> list;
            // The made-up ids start at 0x1F000000. The real window goes in the middle: with 200
            // made-up ids it sits at index 100.
            for (std::uint32_t n = 0; n < k.bogusIds; ++n) list.push_back(0x1F000000 + n);
            list.insert(list.begin() + list.size() / 2, listed);
            x->set32(x->root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, list);

            const auto before = sequence();
            const auto windows = shared.topLevelWindows();
            const auto sent = sequence() - before - 1;
            if (k.maxRequests) {
                EXPECT_LT(sent, k.maxRequests) << k.what;
            }
            for (const WindowHandle w : {listed, unlisted}) {
                const auto found = Find(windows, w);
                ASSERT_TRUE(found) << k.what;
                EXPECT_EQ(found->className, "firefox");
                // Both the listed and the unlisted window must be found, with their class read,
                // and must be closeable.
                EXPECT_EQ(shared.requestClose(w), CloseRequest::Sent) << k.what;
            }
            EXPECT_TRUE(client->awaitClosed("listed" + std::to_string(i))) << k.what;
            EXPECT_TRUE(client->awaitClosed("unlisted" + std::to_string(i))) << k.what;
        }
    }
    xcb_disconnect(c);
    // The pretender gets no close message: every request went straight to the window.
    EXPECT_TRUE(CloseMessages(*x).empty()) << "asked through a manager that is not one";
}

TEST_P(XcbWindowSystemTest, NewTitleIsSeenByTheNextSnapshotAndByOlderClients) {
    const auto id = client->open("w", "title=Old");
    ASSERT_NE(id, 0u);
    struct Case {
        std::string title;
        std::string legacyType;
        // WM_NAME is written as STRING when the title fits in Latin-1, with é (C3 A9) becoming E9,
        // and as UTF8_STRING when it does not, as with U+2713. _NET_WM_NAME is always UTF8_STRING.
        std::string legacyBytes;
    } cases[] = {
        {"Fen\xC3\xAAtre ferm\xC3\xA9" "e", "STRING", "Fen\xEAtre ferm\xE9" "e"},
        {"Pop-up \xE2\x9C\x93", "UTF8_STRING", "Pop-up \xE2\x9C\x93"},
        {"plain", "STRING", "plain"},
        {"", "STRING", ""},
    };
    for (const auto& c : cases) {
        ws->setTitle(id, c.title);
        // Snapshots are retried until the new title shows up.
        const auto windows = snapshotWhen([&](const auto& w) {
            const auto found = Find(w, id);
            return found && found->title == c.title;
        });
        const auto w = Find(windows, id);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->title, c.title);
        const auto net = x->get(id, "_NET_WM_NAME");
        EXPECT_EQ(net.type, x->atom("UTF8_STRING"));
        EXPECT_EQ(net.bytes, c.title);
        const auto legacy = x->get(id, "WM_NAME");
        EXPECT_EQ(legacy.type, x->atom(c.legacyType)) << c.title;
        EXPECT_EQ(legacy.bytes, c.legacyBytes);
    }
}

// --- under load -------------------------------------------------------------------

TEST_P(XcbWindowSystemTest, SnapshotsWhileWindowsComeAndGoOnlyHoldRealWindows) {
    const auto ids = client->openAll({{"steady", "title=Steady class=Steady"}});
    ASSERT_EQ(ids.size(), 1u);
    const auto before = snapshotWhen([&](const auto& w) { return Find(w, ids[0]).has_value(); });
    ASSERT_TRUE(Find(before, ids[0]));

    // Churns until the snapshots have caught churned windows alive (a burst may
    // slip between two snapshots), a bounded number of times.
    int snapshots = 0;
    std::set<WindowHandle> churnSeen;
    // A loaded machine with a manager can let many bursts slip by.
    for (int round = 0; round < 80 && churnSeen.empty(); ++round) {
        ASSERT_TRUE(client->send("churn 1000"));
        // A 0 ms wait checks for "churned" without blocking, so snapshots run while the churn is
        // under way.
        while (!client->await("churned", 0ms)) {
            const auto windows = ws->topLevelWindows();
            ++snapshots;
            ASSERT_TRUE(NoDuplicates(windows));
            const auto steady = Find(windows, ids[0]);
            ASSERT_TRUE(steady);
            EXPECT_EQ(steady->title, "Steady");
            EXPECT_EQ(steady->className, "Steady");
            for (const auto& w : windows) {
                // Windows from the first snapshot are skipped, which includes any window the
                // manager had already. Every other window is a churned one.
                if (Find(before, w.handle)) continue;
                // A churned window, possibly caught half gone: its own title and
                // class, or nothing read at all.
                EXPECT_TRUE(w.title.empty() || w.title.rfind("churn ", 0) == 0) << w.title;
                EXPECT_TRUE(w.className.empty() || w.className == "Churn") << w.className;
                churnSeen.insert(w.handle);
                // Questions about a window that may be gone by now never fail.
                ws->windowRect(w.handle);
                ws->isIconic(w.handle);
                ws->isDialog(w.handle);
                ws->parentOf(w.handle);
            }
            ASSERT_FALSE(HasFatalFailure());
        }
    }
    EXPECT_FALSE(churnSeen.empty()) << "no snapshot overlapped the churn in " << snapshots;
    EXPECT_TRUE(ws->connected());
    // The counts go to the test report as properties.
    RecordProperty("snapshots", snapshots);
    RecordProperty("churned_windows_seen", static_cast<int>(churnSeen.size()));
}

TEST_P(XcbWindowSystemTest, SnapshotTakesTheSameRoundTripsForFiveAndTwoHundredWindows) {
    // Windows are named w<from> to w<to - 1>. This returns true only if the client reports every
    // one of them.
    auto openMany = [&](int from, int to) {
        std::vector<std::pair<std::string, std::string>> requests;
        for (int i = from; i < to; ++i)
            requests.emplace_back("w" + std::to_string(i), "title=\"Window " + std::to_string(i) + "\"");
        return client->openAll(requests, 60s).size() == static_cast<std::size_t>(to - from);
    };
    // A fresh backend's first snapshot, which learns what kind each child of the
    // root is, and the one after it.
    struct RoundTrips {
        std::uint64_t first = 0;
        std::uint64_t next = 0;
        std::size_t listed = 0;
    };
    // A new backend on each measure, so its first snapshot starts with no knowledge of the root's
    // children.
    auto measure = [&] {
        XcbWindowSystem fresh(xvfb.display());
        RoundTrips r;
        auto before = fresh.roundTrips();
        r.listed = fresh.topLevelWindows().size();
        r.first = fresh.roundTrips() - before;
        before = fresh.roundTrips();
        fresh.topLevelWindows();
        r.next = fresh.roundTrips() - before;
        return r;
    };
    ASSERT_TRUE(openMany(0, 5));
    const RoundTrips few = measure();
    ASSERT_TRUE(openMany(5, 200));
    const RoundTrips many = measure();
    EXPECT_GE(few.listed, 5u);
    EXPECT_GE(many.listed, 200u);
    EXPECT_GT(few.next, 0u);
    // Equal counts for 5 and for 200 windows show that the cost of a snapshot does not grow with
    // the number of windows.
    EXPECT_EQ(few.first, many.first);
    EXPECT_EQ(few.next, many.next);
    EXPECT_LE(many.first, 3u);
    EXPECT_LE(many.next, 2u);
}

// --- the connection ---------------------------------------------------------------

TEST(XcbWindowSystemConnection, ServerThatGoesAwayLeavesEmptyAnswers) {
    // Held by pointer so the server can be stopped in the middle of the test.
    auto server = std::make_unique<test::XvfbServer>();
    ASSERT_TRUE(server->running());
    // Display :65000 is expected to have no server, so this backend never connects.
    XcbWindowSystem unreachable(":" + std::to_string(65000));
    EXPECT_FALSE(unreachable.connected());
    EXPECT_TRUE(unreachable.topLevelWindows().empty());

    XcbWindowSystem ws(server->display());
    ASSERT_TRUE(ws.connected());
    const WindowHandle root = ws.root();
    ASSERT_TRUE(ws.windowRect(root));
    // The server goes away under a backend that was connected.
    server.reset();
    // Both the backend whose server died and the one that never connected must answer empty,
    // survive every request, and report themselves disconnected.
    for (XcbWindowSystem* system : {&ws, &unreachable}) {
        EXPECT_TRUE(system->topLevelWindows().empty());
        EXPECT_EQ(system->parentOf(root), 0u);
        EXPECT_FALSE(system->windowRect(root));
        EXPECT_FALSE(system->isIconic(root));
        EXPECT_FALSE(system->isDialog(root));
        system->requestClose(root);
        system->setTitle(root, "x");
        system->bell();
        EXPECT_FALSE(system->connected());
    }
}

TEST_F(XcbWindowSystemBareTest, SharedConnectionIsUsedAndLeftOpen) {
    const auto id = client->open("w", "title=Shared");
    ASSERT_NE(id, 0u);
    {
        // The backend borrows the inspector's connection on screen 0 and must leave it open when
        // destroyed.
        XcbWindowSystem shared(x->connection(), 0);
        ASSERT_TRUE(shared.connected());
        const auto w = Find(shared.topLevelWindows(), id);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->title, "Shared");
        shared.setTitle(id, "Renamed");
        // A request that fails must not leave an error for the owner's event loop.
        shared.setTitle(0x1FFFFFFF, "nobody");
        shared.requestClose(0x1FFFFFFF);
    }
    // The connection still works after the backend is gone.
    EXPECT_EQ(xcb_connection_has_error(x->connection()), 0);
    EXPECT_EQ(x->get(id, "_NET_WM_NAME").bytes, "Renamed");
    x->sync();
    // A response_type of 0 is an X error. None may be left in the owner's queue, including those
    // from the requests for the window that does not exist.
    while (xcb_generic_event_t* e = xcb_poll_for_event(x->connection())) {
        EXPECT_NE(e->response_type, 0) << "an error reached the owner's event queue";
        std::free(e);
    }
}

}  // namespace
}  // namespace popsweep
