#include "platform/x11/xcb_window_system.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "platform/x11/x_text.h"

namespace popsweep {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;
using PropertyReply = Reply<xcb_get_property_reply_t>;

// Far more than any manager supports; read once per manager.
constexpr std::uint32_t kMaxSupported = 1024;
constexpr std::uint32_t kTextLongs = XcbWindowSystem::kTextLimit / 4;
// A manager takes a window out of its client list as soon as it hears the window
// go, so a real list names no more missing windows than went in the moment
// between reading it and asking about them: a burst of closes, a few dozen at
// most. A list where more than half of the windows, and more than this many,
// are not there was not kept by a manager.
constexpr std::size_t kMissingFromBogusList = 64;
// No frame is wider than the widest window X can make; a larger extent is a
// client's garbage, and capping it keeps every sum of the rectangle in range.
constexpr std::int64_t kMaxFrameExtent = 0xFFFF;

constexpr std::uint32_t kIconicState = 3;  // WM_STATE, as ICCCM numbers it
constexpr std::uint32_t kSourcePager = 2;  // _NET_CLOSE_WINDOW source indication
constexpr std::array<const char*, XcbWindowSystem::kAtomCount> kAtomNames = {
    "_NET_CLIENT_LIST",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_SUPPORTED",
    "_NET_WM_NAME",
    "UTF8_STRING",
    "COMPOUND_TEXT",
    "WM_STATE",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_FRAME_EXTENTS",
    "_NET_CLOSE_WINDOW",
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "WM_WINDOW_ROLE",
};

// Every reply is taken with its error so that no error of ours lands in the
// event queue, where a shared connection's owner would report it.
PropertyReply TakeProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    PropertyReply reply(xcb_get_property_reply(c, cookie, &error));
    std::free(error);
    return reply;
}

// The items of a 32-bit property of the given type; empty when it is absent,
// of another type, or the window is gone.
std::span<const std::uint32_t> Items32(xcb_get_property_reply_t* reply, xcb_atom_t type) {
    if (!reply || reply->format != 32 || reply->type != type) return {};
    const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    return {items, static_cast<std::size_t>(xcb_get_property_value_length(reply)) / 4};
}

std::string_view Bytes(xcb_get_property_reply_t* reply) {
    if (!reply || reply->format != 8) return {};
    return {static_cast<const char*>(xcb_get_property_value(reply)),
            static_cast<std::size_t>(xcb_get_property_value_length(reply))};
}

bool Contains(std::span<const std::uint32_t> items, std::uint32_t value) {
    for (const auto item : items)
        if (item == value) return true;
    return false;
}

// Every item of a 32-bit property was read: nothing of it lay past what was asked for.
bool ReadWhole(xcb_get_property_reply_t* reply) { return reply && reply->bytes_after == 0; }

xcb_window_t RootOf(xcb_connection_t* c, int screen) {
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it))
        if (i == screen) return it.data->root;
    return 0;
}

}  // namespace

XcbWindowSystem::XcbWindowSystem(const std::string& display) : owned_(true) {
    int screen = 0;
    connection_ = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen);
    if (xcb_connection_has_error(connection_)) return;
    root_ = RootOf(connection_, screen);
    internAtoms();
}

XcbWindowSystem::XcbWindowSystem(xcb_connection_t* connection, int screen)
    : connection_(connection), owned_(false) {
    if (!connection_ || xcb_connection_has_error(connection_)) return;
    root_ = RootOf(connection_, screen);
    internAtoms();
}

XcbWindowSystem::~XcbWindowSystem() {
    if (owned_ && connection_) xcb_disconnect(connection_);
}

bool XcbWindowSystem::connected() const {
    return connection_ && root_ != 0 && xcb_connection_has_error(connection_) == 0;
}

void XcbWindowSystem::internAtoms() {
    std::array<xcb_intern_atom_cookie_t, kAtomCount> cookies;
    for (std::size_t i = 0; i < kAtomCount; ++i)
        cookies[i] = xcb_intern_atom(connection_, 0, std::strlen(kAtomNames[i]), kAtomNames[i]);
    ++roundTrips_;
    for (std::size_t i = 0; i < kAtomCount; ++i) {
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection_, cookies[i], &error));
        std::free(error);
        atoms_[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
}

xcb_get_property_cookie_t XcbWindowSystem::requestProperty(xcb_window_t window, xcb_atom_t property,
                                                           xcb_atom_t type, std::uint32_t longs) {
    return xcb_get_property(connection_, 0, window, property, type, 0, longs);
}

bool XcbWindowSystem::managerConfirmed(xcb_window_t checkWindow,
                                       xcb_get_property_cookie_t ownCheck) {
    const PropertyReply reply = TakeProperty(connection_, ownCheck);
    const auto items = Items32(reply.get(), XCB_ATOM_WINDOW);
    return !items.empty() && items[0] == checkWindow;
}

void XcbWindowSystem::discardStrayEvents() {
    // Unless it watches, our own connection selects no events, but the server
    // still sends some to every client (MappingNotify); left alone they would
    // pile up. A shared connection's events belong to its owner, and a watching
    // one's to drainChanges().
    if (!owned_ || watching_) return;
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) std::free(event);
}

std::string XcbWindowSystem::decodeText(xcb_atom_t type, std::string_view bytes,
                                        bool truncated) const {
    // Text ends at a NUL, as it does for anyone who reads it as a C string.
    if (const auto nul = bytes.find('\0'); nul != std::string_view::npos) {
        bytes = bytes.substr(0, nul);
        truncated = false;
    }
    std::string text;
    if (type == XCB_ATOM_STRING) {
        text = x11::Latin1ToUtf8(bytes);
    } else if (type == atom(kCompoundText)) {
        text = x11::CompoundTextToUtf8(bytes);
    } else {
        text = x11::RepairUtf8(bytes, truncated);
    }
    return x11::CutUtf8(std::move(text), kTextLimit);
}

std::string XcbWindowSystem::titleOf(xcb_get_property_reply_t* reply) const {
    return decodeText(reply ? reply->type : xcb_atom_t{XCB_ATOM_NONE}, Bytes(reply),
                      reply && reply->bytes_after > 0);
}

std::string XcbWindowSystem::classOf(xcb_get_property_reply_t* reply) const {
    // WM_CLASS holds "instance\0class\0".
    const std::string_view bytes = Bytes(reply);
    const std::size_t split = bytes.find('\0');
    if (split == std::string_view::npos) return decodeText(reply->type, bytes, false);
    std::string klass = decodeText(reply->type, bytes.substr(split + 1), false);
    return klass.empty() ? decodeText(reply->type, bytes.substr(0, split), false) : klass;
}

WindowHandle XcbWindowSystem::ownerIn(xcb_get_property_reply_t* reply) const {
    const auto items = Items32(reply, XCB_ATOM_WINDOW);
    // Transient for the root (or for nothing) means for the whole group: no owner.
    if (items.empty() || items[0] == root_) return 0;
    return items[0];
}

// One window of a snapshot: what was asked about it and what came back.
struct XcbWindowSystem::Candidate {
    xcb_window_t window = 0;
    bool managed = false;      // listed in the manager's client list
    bool answered = false;     // some request about it was answered: it exists
    bool named = false;        // its title and class were asked for
    bool mayBeTitled = false;  // unmanaged but not a frame (see below)
    bool frame = false;        // the manager's frame around a client
    bool framing = false;      // a client in a frame, not listed yet (framing_)
    bool legacyAsked = false;  // WM_NAME was asked for
    std::string title, className, role;
    std::optional<xcb_get_property_cookie_t> netName, name, klass, role_;
    std::optional<xcb_get_window_attributes_cookie_t> attributes;

    bool asking() const { return netName || name || klass || role_ || attributes; }
};

bool XcbWindowSystem::namesKnown(Candidate& candidate) const {
    const auto known = names_.find(candidate.window);
    if (known == names_.end()) return false;
    // Unchanged since they were read: nothing to ask, and it is there (its
    // destruction would have been heard).
    candidate.named = candidate.legacyAsked = candidate.answered = true;
    candidate.title = known->second.title;
    candidate.className = known->second.className;
    candidate.role = known->second.role;
    return true;
}

void XcbWindowSystem::askNames(Candidate& candidate, bool withLegacyName) {
    if (namesKnown(candidate)) return;
    candidate.named = true;
    candidate.netName =
        requestProperty(candidate.window, atom(kNetWmName), XCB_GET_PROPERTY_TYPE_ANY, kTextLongs);
    candidate.klass =
        requestProperty(candidate.window, XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY, kTextLongs);
    candidate.role_ = requestProperty(candidate.window, atom(kWmWindowRole),
                                      XCB_GET_PROPERTY_TYPE_ANY, kTextLongs);
    if (withLegacyName) askLegacyName(candidate);
}

void XcbWindowSystem::askLegacyName(Candidate& candidate) {
    candidate.legacyAsked = true;
    candidate.name =
        requestProperty(candidate.window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, kTextLongs);
}

void XcbWindowSystem::collect(Candidate& candidate) {
    // Each request fails alone when the window goes between two of them: a
    // window is known gone only when nothing about it was answered.
    if (candidate.netName) {
        const PropertyReply reply = TakeProperty(connection_, *candidate.netName);
        candidate.netName.reset();
        candidate.answered |= reply != nullptr;
        if (reply) candidate.title = titleOf(reply.get());
    }
    if (candidate.klass) {
        const PropertyReply reply = TakeProperty(connection_, *candidate.klass);
        candidate.klass.reset();
        candidate.answered |= reply != nullptr;
        if (reply) candidate.className = classOf(reply.get());
    }
    if (candidate.role_) {
        const PropertyReply reply = TakeProperty(connection_, *candidate.role_);
        candidate.role_.reset();
        candidate.answered |= reply != nullptr;
        if (reply) candidate.role = titleOf(reply.get());
    }
    if (candidate.name) {
        const PropertyReply reply = TakeProperty(connection_, *candidate.name);
        candidate.name.reset();
        candidate.answered |= reply != nullptr;
        if (reply && candidate.title.empty()) candidate.title = titleOf(reply.get());
    }
    if (candidate.attributes) {
        xcb_generic_error_t* error = nullptr;
        const Reply<xcb_get_window_attributes_reply_t> reply(
            xcb_get_window_attributes_reply(connection_, *candidate.attributes, &error));
        std::free(error);
        candidate.attributes.reset();
        candidate.answered |= reply != nullptr;
        candidate.mayBeTitled =
            reply && (reply->override_redirect || reply->map_state != XCB_MAP_STATE_VIEWABLE);
        candidate.frame = reply && !candidate.mayBeTitled;
    }
}

std::vector<TopLevelWindow> XcbWindowSystem::topLevelWindows() {
    if (!connected()) return {};
    discardStrayEvents();
    xcb_connection_t* const c = connection_;

    // First batch: who the candidates are.
    const auto listCookie =
        requestProperty(root_, atom(kNetClientList), XCB_ATOM_WINDOW, kMaxClientList);
    const auto checkCookie =
        requestProperty(root_, atom(kNetSupportingWmCheck), XCB_ATOM_WINDOW, 1);
    const auto treeCookie = xcb_query_tree(c, root_);
    ++roundTrips_;
    const PropertyReply list = TakeProperty(c, listCookie);
    const PropertyReply check = TakeProperty(c, checkCookie);
    xcb_generic_error_t* treeError = nullptr;
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, treeCookie, &treeError));
    std::free(treeError);
    // Every change the server made before it answered has arrived by now: the
    // names it makes stale are forgotten before any is used.
    if (watching_) takeArrivedEvents();

    const auto checkItems = Items32(check.get(), XCB_ATOM_WINDOW);
    const xcb_window_t checkWindow = checkItems.empty() ? 0 : checkItems[0];
    const bool listTooLong = list && !ReadWhole(list.get());
    const bool managerNamed =
        checkWindow != 0 && list && list->type == XCB_ATOM_WINDOW && !listTooLong;
    std::span<const xcb_window_t> children;
    if (tree) {
        children = {xcb_query_tree_children(tree.get()),
                    static_cast<std::size_t>(xcb_query_tree_children_length(tree.get()))};
    }

    // Managed windows first, then the root's children, each window once.
    std::vector<Candidate> candidates;
    std::unordered_map<xcb_window_t, std::size_t> indexOf;
    const auto managed =
        managerNamed ? Items32(list.get(), XCB_ATOM_WINDOW) : std::span<const std::uint32_t>();
    candidates.reserve(managed.size() + children.size() + framing_.size());
    indexOf.reserve(managed.size() + children.size() + framing_.size());
    auto add = [&](xcb_window_t window, bool isManaged) -> Candidate* {
        if (window == 0 || !indexOf.emplace(window, candidates.size()).second) return nullptr;
        Candidate& candidate = candidates.emplace_back();
        candidate.window = window;
        candidate.managed = isManaged;
        return &candidate;
    };
    for (const auto window : managed) add(window, true);
    for (const auto window : children) add(window, false);
    if (managerNamed) {
        for (const auto window : framing_) {
            if (Candidate* candidate = add(window, false)) candidate->framing = true;
        }
    }
    // Watched before their names are asked, so a change after the answer is
    // heard and none before it is missed.
    if (watching_) {
        for (const auto& candidate : candidates) watchWindow(candidate.window);
    }

    // Second batch, all sent before the first reply is read: whether the manager
    // still runs; the title and class of every managed window (or, without a
    // manager, of every child of the root); and for the other children of the
    // root under a manager, what kind of window each is. Most of those are the
    // manager's frames, mapped and not override-redirect, and never listed.
    // What kind a child is does not change (a frame stays a frame, and no other
    // client is given a window id of a client that is still connected), so each
    // is asked once for as long as the manager runs; the others are asked their
    // names straight away.
    if (checkWindow != kindsOf_) {
        knownFrames_.clear();
        knownOthers_.clear();
        kindsOf_ = checkWindow;
    }
    std::optional<xcb_get_property_cookie_t> ownCheck;
    if (managerNamed)
        ownCheck = requestProperty(checkWindow, atom(kNetSupportingWmCheck), XCB_ATOM_WINDOW, 1);
    for (auto& candidate : candidates) {
        if (candidate.managed || candidate.framing || !managerNamed) {
            askNames(candidate, false);
        } else if (knownFrames_.count(candidate.window)) {
            candidate.frame = true;
        } else if (knownOthers_.count(candidate.window)) {
            candidate.mayBeTitled = true;
            askNames(candidate, true);
        } else {
            candidate.attributes = xcb_get_window_attributes(c, candidate.window);
        }
    }
    if (ownCheck || std::any_of(candidates.begin(), candidates.end(),
                                [](const Candidate& candidate) { return candidate.asking(); }))
        ++roundTrips_;
    bool managerLive = ownCheck && managerConfirmed(checkWindow, *ownCheck);
    for (auto& candidate : candidates) collect(candidate);
    bool listBogus = listTooLong;
    if (managerLive) {
        std::size_t listed = 0, missing = 0;
        for (const auto& candidate : candidates) {
            if (!candidate.managed) continue;
            ++listed;
            if (!candidate.answered) ++missing;
        }
        // Whoever wrote that list does not keep track of windows: as without a
        // manager, its frames and all, rather than take the windows it does not
        // list for frames and never see them.
        listBogus = missing > listed / 2 && missing > kMissingFromBogusList;
        managerLive = !listBogus;
    }
    disbelievedListOf_ = listBogus ? checkWindow : 0;

    // Third batch, when needed: WM_NAME for the windows without _NET_WM_NAME (the
    // title of older clients), and the names of the children of the root seen
    // for the first time that may be titled, or of all of them when the manager
    // named on the root has gone (and its frames with it).
    bool more = false;
    for (auto& candidate : candidates) {
        if (!candidate.answered && !candidate.frame) continue;
        if (candidate.named && candidate.title.empty() && !candidate.legacyAsked) {
            askLegacyName(candidate);
            more = true;
        } else if (!candidate.named && (candidate.mayBeTitled || !managerLive)) {
            askNames(candidate, true);
            more = true;
        }
    }
    if (more) {
        ++roundTrips_;
        for (auto& candidate : candidates) collect(candidate);
    }

    // Only the windows that are still there stay on the watched list. Close
    // requests start again from what this snapshot found: the manager it
    // believed or not, and no window known to be destroyed.
    // The sets are brought up to date in place: on an idle desktop nothing in
    // them changes, and rebuilding them at every tick would cost more than the
    // rest of the snapshot.
    const auto found = [&](xcb_window_t window, auto&& holds) {
        const auto at = indexOf.find(window);
        return at != indexOf.end() && holds(candidates[at->second]);
    };
    const auto stays = [](const Candidate& candidate) {
        return candidate.answered || candidate.frame;
    };
    const auto named = [](const Candidate& candidate) {
        return candidate.answered && candidate.named;
    };
    if (watching_) {
        destroyed_.clear();
        closeFacts_.known = false;
        std::erase_if(watched_, [&](xcb_window_t window) { return !found(window, stays); });
        std::erase_if(names_, [&](const auto& entry) { return !found(entry.first, named); });
        for (const auto& candidate : candidates) {
            if (stays(candidate)) watched_.insert(candidate.window);
            // Watched before they were asked: any later change is heard. Names
            // already known are the ones this snapshot used.
            if (named(candidate) && !names_.count(candidate.window))
                names_.emplace(candidate.window,
                               Names{candidate.title, candidate.className, candidate.role});
        }
        // Listed by now, or gone: no longer waiting to be listed.
        framing_.clear();
        for (const auto& candidate : candidates) {
            if (candidate.framing && candidate.answered) framing_.insert(candidate.window);
        }
        framesOf_ = managerLive ? checkWindow : 0;
    }

    // The kinds of this snapshot's children, so destroyed windows leave the cache.
    if (managerLive) {
        const auto kindKnown = [](const Candidate& candidate) {
            return !candidate.managed && (candidate.answered || candidate.frame);
        };
        const auto isFrame = [&](const Candidate& candidate) {
            return kindKnown(candidate) && candidate.frame;
        };
        const auto isOther = [&](const Candidate& candidate) {
            return kindKnown(candidate) && !candidate.frame;
        };
        std::erase_if(knownFrames_, [&](xcb_window_t window) { return !found(window, isFrame); });
        std::erase_if(knownOthers_, [&](xcb_window_t window) { return !found(window, isOther); });
        for (const auto& candidate : candidates) {
            if (kindKnown(candidate))
                (candidate.frame ? knownFrames_ : knownOthers_).insert(candidate.window);
        }
    } else {
        knownFrames_.clear();
        knownOthers_.clear();
    }

    std::vector<TopLevelWindow> result;
    result.reserve(candidates.size());
    auto take = [&](Candidate& candidate) {
        result.push_back({candidate.window, std::move(candidate.title),
                          std::move(candidate.className), std::move(candidate.role)});
    };
    if (managerLive) {
        for (auto& candidate : candidates) {
            if (candidate.answered &&
                (candidate.managed || (!candidate.frame && !candidate.title.empty())))
                take(candidate);
        }
    } else {
        // No manager (or only the hints of one that has gone): the root's children.
        for (const auto window : children) {
            Candidate& candidate = candidates[indexOf.at(window)];
            if (candidate.answered) take(candidate);
        }
    }
    return result;
}

WindowHandle XcbWindowSystem::parentOf(WindowHandle window) {
    if (!connected() || window == 0) return 0;
    const auto cookie = requestProperty(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1);
    ++roundTrips_;
    const PropertyReply reply = TakeProperty(connection_, cookie);
    return ownerIn(reply.get());
}

std::optional<WindowRect> XcbWindowSystem::windowRect(WindowHandle window) {
    if (!connected() || window == 0) return std::nullopt;
    xcb_connection_t* const c = connection_;
    const auto geometryCookie = xcb_get_geometry(c, window);
    const auto originCookie = xcb_translate_coordinates(c, window, root_, 0, 0);
    const auto extentsCookie =
        requestProperty(window, atom(kNetFrameExtents), XCB_ATOM_CARDINAL, 4);
    ++roundTrips_;
    xcb_generic_error_t* error = nullptr;
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, geometryCookie, &error));
    std::free(error);
    error = nullptr;
    const Reply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c, originCookie, &error));
    std::free(error);
    const PropertyReply extents = TakeProperty(c, extentsCookie);
    if (!geometry || !origin) return std::nullopt;

    // The client's origin in root coordinates already holds the frame's position
    // under a reparenting manager; the extents only reach out from the client.
    const int border = geometry->border_width;
    WindowRect rect;
    rect.left = origin->dst_x - border;
    rect.top = origin->dst_y - border;
    rect.right = origin->dst_x + geometry->width + border;
    rect.bottom = origin->dst_y + geometry->height + border;
    const auto frame = Items32(extents.get(), XCB_ATOM_CARDINAL);
    if (frame.size() == 4) {  // left, right, top, bottom
        auto extent = [&](std::size_t side) {
            return static_cast<int>(std::min<std::int64_t>(frame[side], kMaxFrameExtent));
        };
        rect.left -= extent(0);
        rect.right += extent(1);
        rect.top -= extent(2);
        rect.bottom += extent(3);
    }
    return rect;
}

bool XcbWindowSystem::isIconic(WindowHandle window) {
    if (!connected() || window == 0) return false;
    const auto stateCookie = requestProperty(window, atom(kWmState), atom(kWmState), 1);
    const auto netStateCookie = requestProperty(window, atom(kNetWmState), XCB_ATOM_ATOM, 64);
    ++roundTrips_;
    const PropertyReply state = TakeProperty(connection_, stateCookie);
    const PropertyReply netState = TakeProperty(connection_, netStateCookie);
    const auto wmState = Items32(state.get(), atom(kWmState));
    if (!wmState.empty() && wmState[0] == kIconicState) return true;
    return Contains(Items32(netState.get(), XCB_ATOM_ATOM), atom(kNetWmStateHidden));
}

bool XcbWindowSystem::isDialog(WindowHandle window) {
    if (!connected() || window == 0) return false;
    const auto typeCookie = requestProperty(window, atom(kNetWmWindowType), XCB_ATOM_ATOM, 64);
    const auto transientCookie =
        requestProperty(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1);
    ++roundTrips_;
    const PropertyReply type = TakeProperty(connection_, typeCookie);
    const PropertyReply transient = TakeProperty(connection_, transientCookie);
    if (Contains(Items32(type.get(), XCB_ATOM_ATOM), atom(kNetWmWindowTypeDialog))) return true;
    // Transient for anything, the root included: a window of that kind is a dialog.
    const auto owner = Items32(transient.get(), XCB_ATOM_WINDOW);
    return !owner.empty() && owner[0] != XCB_WINDOW_NONE;
}

void XcbWindowSystem::learnManager(xcb_window_t checkWindow) {
    manager_ = Manager{checkWindow};
    if (checkWindow == 0) return;
    const auto ownCheck =
        requestProperty(checkWindow, atom(kNetSupportingWmCheck), XCB_ATOM_WINDOW, 1);
    const auto supportedCookie =
        requestProperty(root_, atom(kNetSupported), XCB_ATOM_ATOM, kMaxSupported);
    ++roundTrips_;
    manager_.live = managerConfirmed(checkWindow, ownCheck);
    const PropertyReply supported = TakeProperty(connection_, supportedCookie);
    manager_.closesWindows =
        Contains(Items32(supported.get(), XCB_ATOM_ATOM), atom(kNetCloseWindow));
}

CloseRequest XcbWindowSystem::requestClose(WindowHandle window) {
    if (!connected() || window == 0) return CloseRequest::Gone;
    xcb_connection_t* const c = connection_;
    if (watching_) {
        takeArrivedEvents();
        if (destroyed_.count(window)) return CloseRequest::Gone;
        if (closeFacts_.known) {
            sendClose(window, closesThroughManager(closeFacts_.listWhole,
                                                   closeFacts_.clients.count(window) > 0));
            return CloseRequest::Sent;
        }
    }
    // One batch: whether the window is there, whether the manager keeps it, and
    // whether the manager named on the root is still the one known, and alive.
    const auto attributesCookie = xcb_get_window_attributes(c, window);
    const auto listCookie =
        requestProperty(root_, atom(kNetClientList), XCB_ATOM_WINDOW, kMaxClientList);
    const auto checkCookie =
        requestProperty(root_, atom(kNetSupportingWmCheck), XCB_ATOM_WINDOW, 1);
    std::optional<xcb_get_property_cookie_t> knownCheck;
    if (manager_.check != 0) {
        knownCheck =
            requestProperty(manager_.check, atom(kNetSupportingWmCheck), XCB_ATOM_WINDOW, 1);
    }
    ++roundTrips_;
    xcb_generic_error_t* error = nullptr;
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, attributesCookie, &error));
    std::free(error);
    const PropertyReply list = TakeProperty(c, listCookie);
    const PropertyReply check = TakeProperty(c, checkCookie);
    const bool knownLive = knownCheck && managerConfirmed(manager_.check, *knownCheck);
    if (!attributes) return CloseRequest::Gone;

    const auto checkItems = Items32(check.get(), XCB_ATOM_WINDOW);
    const xcb_window_t named = checkItems.empty() ? 0 : checkItems[0];
    if (named != manager_.check || (knownLive && !manager_.live)) {
        learnManager(named);
    } else {
        manager_.live = knownLive;
    }
    const auto clients = Items32(list.get(), XCB_ATOM_WINDOW);
    const bool viaManager = closesThroughManager(ReadWhole(list.get()), Contains(clients, window));
    if (watching_) {
        // Kept until an event says the list, the manager or its check changed.
        closeFacts_.known = true;
        closeFacts_.listWhole = ReadWhole(list.get());
        closeFacts_.clients = {clients.begin(), clients.end()};
    }
    sendClose(window, viaManager);
    return CloseRequest::Sent;
}

bool XcbWindowSystem::sameClient(xcb_window_t a, xcb_window_t b) const {
    // The server gives each client its own range of ids.
    const std::uint32_t clientBits = ~xcb_get_setup(connection_)->resource_id_mask;
    return (a & clientBits) == (b & clientBits);
}

bool XcbWindowSystem::closesThroughManager(bool listWhole, bool listed) const {
    // A manager ignores _NET_CLOSE_WINDOW for a window it does not manage (never
    // mapped, withdrawn, override-redirect): only a window on its list goes
    // through it, and only a list it could have kept counts.
    return manager_.live && manager_.closesWindows && manager_.check != disbelievedListOf_ &&
           listWhole && listed;
}

void XcbWindowSystem::sendClose(xcb_window_t window, bool viaManager) {
    xcb_connection_t* const c = connection_;
    // The manager closes it as its own close button would; else the window gets
    // the message its close button would have sent. Nothing here destroys a
    // window or kills a client, and nothing waits for the window to go: the
    // application decides whether and when.
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    xcb_void_cookie_t sent;
    if (viaManager) {
        message.type = atom(kNetCloseWindow);
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = kSourcePager;
        sent = xcb_send_event_checked(
            c, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
    } else {
        message.type = atom(kWmProtocols);
        message.data.data32[0] = atom(kWmDeleteWindow);
        message.data.data32[1] = XCB_CURRENT_TIME;
        sent = xcb_send_event_checked(c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                      reinterpret_cast<const char*>(&message));
    }
    // A window that went since it answered gives an error we have no use for.
    xcb_discard_reply(c, sent.sequence);
    xcb_flush(c);
}

void XcbWindowSystem::setTitle(WindowHandle window, const std::string& title) {
    if (!connected() || window == 0) return;
    xcb_connection_t* const c = connection_;
    const std::string utf8 = x11::RepairUtf8(title);
    const auto latin1 = x11::Utf8ToLatin1(utf8);
    // WM_NAME is for clients that predate UTF-8: STRING when the title fits in
    // Latin-1, which is what they expect; UTF8_STRING otherwise.
    const std::string& legacy = latin1 ? *latin1 : utf8;
    const xcb_atom_t legacyType = latin1 ? xcb_atom_t{XCB_ATOM_STRING} : atom(kUtf8String);
    const xcb_void_cookie_t cookies[] = {
        xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, window, atom(kNetWmName),
                                    atom(kUtf8String), 8, utf8.size(), utf8.data()),
        xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, legacyType,
                                    8, legacy.size(), legacy.data()),
    };
    for (const auto& cookie : cookies) xcb_discard_reply(c, cookie.sequence);
    xcb_flush(c);
}

bool XcbWindowSystem::startWatching() {
    if (!owned_ || !connected()) return false;
    if (watching_) return true;
    // Creation, mapping, reparenting and destruction of the root's children, and
    // the root's own properties (the manager's client list).
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
    watching_ = true;
    return true;
}

int XcbWindowSystem::fileDescriptor() const {
    return watching_ && connected() ? xcb_get_file_descriptor(connection_) : -1;
}

void XcbWindowSystem::watchWindow(xcb_window_t window) {
    if (window == 0 || window == root_ || !watched_.insert(window).second) return;
    // Unchecked: a window that has gone answers with an error in the event
    // queue, which drainChanges() passes over. Its own structure too: a client
    // inside a manager's frame is not a child of the root, and its destruction
    // would otherwise be heard only when the manager gets round to its list.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
}

bool XcbWindowSystem::handleEvent(const xcb_generic_event_t* event) {
    switch (event->response_type & 0x7F) {
        case XCB_CREATE_NOTIFY: {
            // A new top-level window: it may be listed before it is ever mapped.
            const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event);
            if (e->parent != root_) return false;
            destroyed_.erase(e->window);  // a client may give an id out again
            watchWindow(e->window);
            return true;
        }
        case XCB_MAP_NOTIFY: {
            // A child of the root; a client's own mapping inside a frame is the
            // manager's business and reaches the client list.
            const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (e->event != root_) return false;
            watchWindow(e->window);
            return true;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
            destroyed_.erase(e->window);
            // Back on the root: a top-level window again.
            if (e->parent == root_) {
                framing_.erase(e->window);
                return true;
            }
            // Taken from the root (the event comes through the root) into a
            // frame of the manager: judged from now on. Into anything else: no
            // longer a top-level window.
            if (e->event != root_ || framesOf_ == 0 || !sameClient(e->parent, framesOf_))
                return false;
            framing_.insert(e->window);
            return true;
        }
        case XCB_DESTROY_NOTIFY: {
            // Nothing to close in a window that has gone.
            const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            watched_.erase(e->window);
            names_.erase(e->window);
            framing_.erase(e->window);
            destroyed_.insert(e->window);
            if (e->window == manager_.check) closeFacts_.known = false;
            return false;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (e->window == root_) {
                const bool managerChanged = e->atom == atom(kNetClientList) ||
                                            e->atom == atom(kNetSupportingWmCheck) ||
                                            e->atom == atom(kNetSupported);
                if (managerChanged) closeFacts_.known = false;
                return e->atom == atom(kNetClientList) || e->atom == atom(kNetSupportingWmCheck);
            }
            const bool nameOrClass = e->atom == atom(kNetWmName) || e->atom == XCB_ATOM_WM_NAME ||
                                     e->atom == XCB_ATOM_WM_CLASS;
            if (nameOrClass || e->atom == atom(kWmWindowRole)) names_.erase(e->window);
            return nameOrClass;
        }
        default:
            // Errors of requests about windows that have gone, moves, unmaps.
            return false;
    }
}

void XcbWindowSystem::takeArrivedEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        changesTaken_ |= handleEvent(event);
        std::free(event);
    }
}

bool XcbWindowSystem::drainChanges() {
    if (!watching_ || !connected()) return false;
    takeArrivedEvents();
    // The windows it has just started to watch.
    xcb_flush(connection_);
    return std::exchange(changesTaken_, false);
}

void XcbWindowSystem::bell() {
    if (!connected()) return;
    xcb_bell(connection_, 0);
    xcb_flush(connection_);
}

}  // namespace popsweep
