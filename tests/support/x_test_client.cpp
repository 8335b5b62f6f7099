// popsweep_test_client: a scriptable X client that stands in for a browser in the
// tests. It opens top-level windows with chosen titles, classes, sizes, owners and
// states, and closes a window when asked to, as a browser does.
//
// Protocol: one command per line on standard input; every answer is one line on
// standard output, flushed at once. Window NAMEs are the driver's own labels (no
// spaces). Options are key=value; a value may be written "in quotes" (with \" and
// \\ inside) to hold spaces, and may be empty (class=).
//
//   open NAME [options]   creates a top-level window and answers
//                           opened NAME <decimal window id>
//                         once it is on screen: mapped (or, when it asked to
//                         start iconic under a window manager, made iconic), and
//                         under a window manager also listed in _NET_CLIENT_LIST.
//                         With unmapped=1 the answer comes as soon as it exists.
//                         A window asked to close before it is on screen (say,
//                         while a window manager has yet to map it) is answered
//                         for then, just before closed NAME.
//       title=TEXT        the title (UTF-8), set as _NET_WM_NAME and WM_NAME
//       title-hex=HEX     the title as raw bytes, e.g. title-hex=41e9ff
//       title-random=N    N random bytes (1..255, so no NUL cuts it short) ...
//       seed=S            ... from this seed (default 1): the same bytes every run
//       net-name=0        leave _NET_WM_NAME unset (only WM_NAME carries the title)
//       name-type=T       the type of WM_NAME: UTF8_STRING (default), STRING or
//                         COMPOUND_TEXT; the bytes are written as given
//       class=C instance=I  WM_CLASS (defaults PopsweepTest / popsweep-test)
//       role=R            WM_WINDOW_ROLE (unset by default; Chromium's pop-ups say pop-up)
//       no-class=1        leave WM_CLASS unset
//       x= y= w= h=       position and size (default 200x100, placed by the
//                         window manager unless x and y are given)
//       owner=NAME        WM_TRANSIENT_FOR the window opened as NAME
//       dialog=1          _NET_WM_WINDOW_TYPE_DIALOG
//       iconic=1          WM_HINTS initial state Iconic
//       unmapped=1        never map it
//       override=1        override-redirect, as menus and tooltips are: no
//                         window manager manages it
//       delete=0          do not take part in WM_DELETE_WINDOW
//       stay=1            take part in it, but stay open when asked (as a window
//                         that asks its user first) and answer asked NAME
//   retitle NAME [title options]   replaces the title; answers retitled NAME
//   close NAME            destroys the window itself; answers destroyed NAME
//   iconify NAME          asks the window manager to iconify it (WM_CHANGE_STATE);
//                         answers iconified NAME once WM_STATE says Iconic (never,
//                         without a window manager)
//   churn N               creates, maps and destroys N titled windows as fast as
//                         it can, about 16 alive at a time (title "churn <k>",
//                         class Churn); answers churned
//   list                  answers window NAME <id> for every window it holds,
//                         in the order they were opened, then listed <count>
//   sync                  a round trip to the server; answers synced
//   quit                  answers bye and exits (so does the end of input)
//
// Unprompted lines:
//   closed NAME           a WM_DELETE_WINDOW message arrived; the window is destroyed
//   asked NAME            a WM_DELETE_WINDOW message arrived for a window that stays
//   error <text>          a command could not be carried out
//   disconnected          the connection to the X server was lost; the client exits
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

struct Window {
    std::string name;
    xcb_window_t id = 0;
    bool reported = false;
    bool wantsIconic = false;
    bool staysWhenAsked = false;
    bool managerExpected = false;
    bool mapped = false;
    bool iconifyPending = false;
};

class Client {
public:
    Client();
    int run();

private:
    xcb_atom_t intern(const char* name);
    void say(const std::string& line);
    void handleLine(const std::string& line);
    void handleEvent(xcb_generic_event_t* event);
    void open(const std::string& name, const std::map<std::string, std::string>& options);
    bool setTitle(xcb_window_t window, const std::map<std::string, std::string>& options);
    void churn(long count);
    void roundTrip();
    bool managerRuns();
    bool inClientList(xcb_window_t window);
    std::optional<std::uint32_t> wmState(xcb_window_t window);
    void reportIfReady(Window& window);
    Window* byName(const std::string& name);
    Window* byId(xcb_window_t id);

    xcb_connection_t* c_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    std::vector<Window> windows_;
    bool quit_ = false;
    xcb_atom_t netWmName_, utf8String_, compoundText_, wmProtocols_, wmDeleteWindow_,
        wmState_, wmChangeState_, netWmWindowType_, netWmWindowTypeDialog_,
        netClientList_, netSupportingWmCheck_;
};

using Options = std::map<std::string, std::string>;

Client::Client() {
    int screen = 0;
    c_ = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(c_)) {
        std::fprintf(stderr, "popsweep_test_client: cannot connect to the X server\n");
        std::exit(2);
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; i < screen; ++i) xcb_screen_next(&it);
    screen_ = it.data;
    netWmName_ = intern("_NET_WM_NAME");
    utf8String_ = intern("UTF8_STRING");
    compoundText_ = intern("COMPOUND_TEXT");
    wmProtocols_ = intern("WM_PROTOCOLS");
    wmDeleteWindow_ = intern("WM_DELETE_WINDOW");
    wmState_ = intern("WM_STATE");
    wmChangeState_ = intern("WM_CHANGE_STATE");
    netWmWindowType_ = intern("_NET_WM_WINDOW_TYPE");
    netWmWindowTypeDialog_ = intern("_NET_WM_WINDOW_TYPE_DIALOG");
    netClientList_ = intern("_NET_CLIENT_LIST");
    netSupportingWmCheck_ = intern("_NET_SUPPORTING_WM_CHECK");
    // The client list changes on the root: a window waits for it before it is reported.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c_, screen_->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c_);
}

xcb_atom_t Client::intern(const char* name) {
    auto* reply =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

void Client::say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void Client::roundTrip() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

Window* Client::byName(const std::string& name) {
    for (auto& w : windows_)
        if (w.name == name) return &w;
    return nullptr;
}

Window* Client::byId(xcb_window_t id) {
    for (auto& w : windows_)
        if (w.id == id) return &w;
    return nullptr;
}

std::optional<std::uint32_t> ReadWindow32(xcb_connection_t* c, xcb_window_t window,
                                          xcb_atom_t property, xcb_atom_t type,
                                          std::uint32_t index = 0) {
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, type, 0, 1 << 16), nullptr);
    std::optional<std::uint32_t> value;
    if (reply && reply->format == 32 &&
        static_cast<std::uint32_t>(xcb_get_property_value_length(reply)) / 4 > index)
        value = static_cast<const std::uint32_t*>(xcb_get_property_value(reply))[index];
    std::free(reply);
    return value;
}

bool Client::managerRuns() {
    const auto check = ReadWindow32(c_, screen_->root, netSupportingWmCheck_, XCB_ATOM_WINDOW);
    if (!check || *check == 0) return false;
    const auto own = ReadWindow32(c_, *check, netSupportingWmCheck_, XCB_ATOM_WINDOW);
    return own && *own == *check;
}

bool Client::inClientList(xcb_window_t window) {
    auto* reply = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, screen_->root, netClientList_, XCB_ATOM_WINDOW, 0, 1 << 16),
        nullptr);
    bool found = false;
    if (reply && reply->format == 32) {
        const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count && !found; ++i) found = items[i] == window;
    }
    std::free(reply);
    return found;
}

std::optional<std::uint32_t> Client::wmState(xcb_window_t window) {
    return ReadWindow32(c_, window, wmState_, wmState_);
}

void Client::reportIfReady(Window& w) {
    if (w.reported) return;
    bool shown = w.mapped;
    if (!shown && w.wantsIconic && w.managerExpected) shown = wmState(w.id) == 3u;
    if (!shown) return;
    if (w.managerExpected && !inClientList(w.id)) return;
    w.reported = true;
    say("opened " + w.name + " " + std::to_string(w.id));
}

std::vector<std::uint8_t> ParseHex(const std::string& hex, bool& ok) {
    std::vector<std::uint8_t> out;
    ok = hex.size() % 2 == 0;
    for (std::size_t i = 0; ok && i < hex.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = hex.substr(i, 2);
        const long value = std::strtol(pair.c_str(), &end, 16);
        ok = end && *end == '\0';
        out.push_back(static_cast<std::uint8_t>(value));
    }
    return out;
}

// Splits "word key=value key="quoted value"" into the words and the options.
bool Tokenize(const std::string& line, std::vector<std::string>& words, Options& options) {
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        std::string token;
        bool quoted = false;
        while (i < line.size() && (quoted || line[i] != ' ')) {
            const char ch = line[i++];
            if (ch == '"') {
                quoted = !quoted;
            } else if (quoted && ch == '\\' && i < line.size()) {
                token += line[i++];
            } else {
                token += ch;
            }
        }
        if (quoted) return false;
        const std::size_t eq = token.find('=');
        if (eq == std::string::npos || words.empty()) {
            words.push_back(token);
        } else {
            options[token.substr(0, eq)] = token.substr(eq + 1);
        }
    }
    return true;
}

long Number(const Options& options, const std::string& key, long fallback) {
    const auto it = options.find(key);
    return it == options.end() ? fallback : std::strtol(it->second.c_str(), nullptr, 10);
}

bool Flag(const Options& options, const std::string& key, bool fallback) {
    const auto it = options.find(key);
    return it == options.end() ? fallback : it->second != "0";
}

bool Client::setTitle(xcb_window_t window, const Options& options) {
    std::string bytes;
    if (const auto it = options.find("title"); it != options.end()) {
        bytes = it->second;
    } else if (const auto hex = options.find("title-hex"); hex != options.end()) {
        bool ok = false;
        const auto raw = ParseHex(hex->second, ok);
        if (!ok) return false;
        bytes.assign(raw.begin(), raw.end());
    } else if (options.count("title-random")) {
        std::mt19937 generator(static_cast<std::uint32_t>(Number(options, "seed", 1)));
        std::uniform_int_distribution<int> byte(1, 255);
        bytes.resize(static_cast<std::size_t>(Number(options, "title-random", 0)));
        for (auto& b : bytes) b = static_cast<char>(byte(generator));
    } else {
        return true;  // untitled
    }
    xcb_atom_t nameType = utf8String_;
    if (const auto it = options.find("name-type"); it != options.end()) {
        if (it->second == "STRING") nameType = XCB_ATOM_STRING;
        else if (it->second == "COMPOUND_TEXT") nameType = compoundText_;
        else if (it->second != "UTF8_STRING") return false;
    }
    if (Flag(options, "net-name", true)) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, netWmName_, utf8String_, 8,
                            bytes.size(), bytes.data());
    } else {
        xcb_delete_property(c_, window, netWmName_);
    }
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, nameType, 8,
                        bytes.size(), bytes.data());
    return true;
}

void Client::open(const std::string& name, const Options& options) {
    if (name.empty() || byName(name)) return say("error window name missing or taken: " + name);
    Window w;
    w.name = name;
    w.wantsIconic = Flag(options, "iconic", false);
    w.staysWhenAsked = Flag(options, "stay", false);
    const bool unmapped = Flag(options, "unmapped", false);
    xcb_window_t owner = 0;
    if (const auto it = options.find("owner"); it != options.end()) {
        const Window* o = byName(it->second);
        if (!o) return say("error no window " + it->second);
        owner = o->id;
    }
    const bool placed = options.count("x") && options.count("y");
    const auto x = static_cast<std::int16_t>(Number(options, "x", 0));
    const auto y = static_cast<std::int16_t>(Number(options, "y", 0));
    const auto width = static_cast<std::uint16_t>(Number(options, "w", 200));
    const auto height = static_cast<std::uint16_t>(Number(options, "h", 100));

    const bool overrideRedirect = Flag(options, "override", false);
    w.id = xcb_generate_id(c_);
    const std::uint32_t values[] = {
        screen_->white_pixel, overrideRedirect ? 1u : 0u,
        XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w.id, screen_->root, x, y, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    if (!setTitle(w.id, options)) {
        xcb_destroy_window(c_, w.id);
        return say("error bad title options for " + name);
    }
    if (!Flag(options, "no-class", false)) {
        const auto klass = options.count("class") ? options.at("class") : "PopsweepTest";
        const auto instance = options.count("instance") ? options.at("instance") : "popsweep-test";
        std::string value = instance + '\0' + klass + '\0';
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w.id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                            8, value.size(), value.data());
    }
    if (const auto it = options.find("role"); it != options.end()) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w.id, intern("WM_WINDOW_ROLE"),
                            XCB_ATOM_STRING, 8, it->second.size(), it->second.data());
    }
    if (Flag(options, "delete", true)) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w.id, wmProtocols_, XCB_ATOM_ATOM, 32, 1,
                            &wmDeleteWindow_);
    }
    if (owner) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w.id, XCB_ATOM_WM_TRANSIENT_FOR,
                            XCB_ATOM_WINDOW, 32, 1, &owner);
    }
    if (Flag(options, "dialog", false)) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w.id, netWmWindowType_, XCB_ATOM_ATOM, 32,
                            1, &netWmWindowTypeDialog_);
    }
    // WM_HINTS: flags (InputHint | StateHint), input, initial_state, then unused fields.
    const std::uint32_t hints[9] = {1 | 2, 1, w.wantsIconic ? 3u : 1u, 0, 0, 0, 0, 0, 0};
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w.id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        9, hints);
    // WM_NORMAL_HINTS: USPosition (1) and USSize (2) so that a manager honours them.
    std::uint32_t normal[18] = {};
    normal[0] = 2 | (placed ? 1 : 0);
    normal[1] = static_cast<std::uint32_t>(x);
    normal[2] = static_cast<std::uint32_t>(y);
    normal[3] = width;
    normal[4] = height;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w.id, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, normal);

    if (unmapped) {
        roundTrip();
        w.reported = true;
        windows_.push_back(w);
        return say("opened " + name + " " + std::to_string(w.id));
    }
    // A manager leaves override-redirect windows alone: they are never listed.
    w.managerExpected = !overrideRedirect && managerRuns();
    xcb_map_window(c_, w.id);
    xcb_flush(c_);
    windows_.push_back(w);
}

void Client::churn(long count) {
    constexpr std::size_t kAlive = 16;
    const char klass[] = "churn\0Churn";
    std::deque<xcb_window_t> alive;
    for (long k = 0; k < count; ++k) {
        const xcb_window_t id = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, id, screen_->root, 0, 0, 50, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
        const std::string title = "churn " + std::to_string(k);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, netWmName_, utf8String_, 8,
                            title.size(), title.data());
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            title.size(), title.data());
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            sizeof klass, klass);
        xcb_map_window(c_, id);
        alive.push_back(id);
        if (alive.size() > kAlive) {
            xcb_destroy_window(c_, alive.front());
            alive.pop_front();
        }
        // A round trip now and then: the server would otherwise run the whole burst
        // in one go, and nobody else's requests would fall in between.
        if (k % 8 == 7) roundTrip();
    }
    for (const auto id : alive) xcb_destroy_window(c_, id);
    roundTrip();
    say("churned");
}

void Client::handleLine(const std::string& line) {
    std::vector<std::string> words;
    Options options;
    if (!Tokenize(line, words, options)) return say("error unbalanced quotes");
    if (words.empty()) return;
    const std::string& command = words[0];
    const std::string name = words.size() > 1 ? words[1] : std::string();
    if (command == "open") {
        open(name, options);
    } else if (command == "retitle") {
        Window* w = byName(name);
        if (!w) return say("error no window " + name);
        if (!setTitle(w->id, options)) return say("error bad title options for " + name);
        roundTrip();
        say("retitled " + name);
    } else if (command == "close") {
        Window* w = byName(name);
        if (!w) return say("error no window " + name);
        xcb_destroy_window(c_, w->id);
        windows_.erase(windows_.begin() + (w - windows_.data()));
        roundTrip();
        say("destroyed " + name);
    } else if (command == "iconify") {
        Window* w = byName(name);
        if (!w) return say("error no window " + name);
        w->iconifyPending = true;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = w->id;
        message.type = wmChangeState_;
        message.data.data32[0] = 3;  // IconicState
        xcb_send_event(c_, 0, screen_->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(c_);
    } else if (command == "churn") {
        churn(std::strtol(name.c_str(), nullptr, 10));
    } else if (command == "list") {
        for (const auto& w : windows_) say("window " + w.name + " " + std::to_string(w.id));
        say("listed " + std::to_string(windows_.size()));
    } else if (command == "sync") {
        roundTrip();
        say("synced");
    } else if (command == "quit") {
        quit_ = true;
        say("bye");
    } else {
        say("error unknown command " + command);
    }
}

void Client::handleEvent(xcb_generic_event_t* event) {
    switch (event->response_type & 0x7F) {
    case XCB_MAP_NOTIFY: {
        const auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
        if (Window* w = byId(e->window)) {
            w->mapped = true;
            reportIfReady(*w);
        }
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (e->window == screen_->root && e->atom == netClientList_) {
            for (auto& w : windows_) reportIfReady(w);
        } else if (e->atom == wmState_) {
            if (Window* w = byId(e->window)) {
                reportIfReady(*w);
                if (w->iconifyPending && wmState(w->id) == 3u) {
                    w->iconifyPending = false;
                    say("iconified " + w->name);
                }
            }
        }
        break;
    }
    case XCB_CLIENT_MESSAGE: {
        const auto* e = reinterpret_cast<xcb_client_message_event_t*>(event);
        Window* w = byId(e->window);
        if (w && e->type == wmProtocols_ && e->format == 32 &&
            e->data.data32[0] == wmDeleteWindow_) {
            if (w->staysWhenAsked) {
                say("asked " + w->name);
                break;
            }
            const std::string name = w->name;
            if (!w->reported) say("opened " + name + " " + std::to_string(w->id));
            xcb_destroy_window(c_, w->id);
            windows_.erase(windows_.begin() + (w - windows_.data()));
            roundTrip();
            say("closed " + name);
        }
        break;
    }
    default:
        break;  // errors of requests on windows that are gone, and the like
    }
}

int Client::run() {
    std::string pending;
    while (!quit_) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            handleEvent(event);
            std::free(event);
        }
        if (xcb_connection_has_error(c_)) {
            say("disconnected");
            return 1;
        }
        xcb_flush(c_);
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {xcb_get_file_descriptor(c_), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[65536];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t nl; !quit_ && (nl = pending.find('\n')) != std::string::npos;) {
                std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                handleLine(line);
                // A command may have read events into the queue while it waited.
                while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c_)) {
                    handleEvent(event);
                    std::free(event);
                }
            }
        }
    }
    xcb_disconnect(c_);
    return 0;
}

}  // namespace

int main() { return Client().run(); }
