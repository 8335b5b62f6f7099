// The window-system port on X11 over XCB: snapshots of the top-level windows with
// their titles and classes, what a window is, and asking it to close or retitle;
// and, on a connection of its own, the events that say the windows changed.
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "ports/window_events.h"
#include "ports/window_system.h"

namespace popsweep {

class XcbWindowSystem : public WindowSystem, public WindowEvents {
public:
    // Opens a connection of its own to `display` (empty: the one $DISPLAY names).
    explicit XcbWindowSystem(const std::string& display = {});
    // Works over a connection someone else owns and keeps open (Qt's, say).
    XcbWindowSystem(xcb_connection_t* connection, int screen);
    ~XcbWindowSystem() override;
    XcbWindowSystem(const XcbWindowSystem&) = delete;
    XcbWindowSystem& operator=(const XcbWindowSystem&) = delete;

    // False once the server is unreachable; every call then gives empty answers.
    bool connected() const;
    xcb_window_t root() const { return root_; }

    // Top-level windows: with a live window manager that keeps _NET_CLIENT_LIST,
    // its windows in its order, then the titled direct children of the root it
    // does not manage (windows never mapped are not reparented; override-redirect
    // ones are not managed), its own mapped frames left out. Without one, or when
    // its list is not one a manager keeps (see kMaxClientList), every child of the
    // root, bottom of the stack first.
    std::vector<TopLevelWindow> topLevelWindows() override;

    WindowHandle parentOf(WindowHandle window) override;
    std::optional<WindowRect> windowRect(WindowHandle window) override;
    bool isIconic(WindowHandle window) override;
    bool isDialog(WindowHandle window) override;
    // Through the manager when it manages the window and takes close requests,
    // else straight to the window; one round trip (two when the manager named on
    // the root is new), whether or not the window then goes. Once watching, what
    // that round trip learns is kept until the events say it changed (see
    // startWatching): the requests of a burst then go out without any.
    CloseRequest requestClose(WindowHandle window) override;
    void setTitle(WindowHandle window, const std::string& title) override;

    // Starts watching the desktop for changes (see WindowEvents); only on a
    // connection of its own, whose events nobody else reads. False when it
    // cannot (a shared connection, or no server). From then on every snapshot
    // also watches the windows it has not seen before, and close requests read
    // the events that have arrived instead of asking the server again: a window
    // whose destruction has been heard is Gone, and the manager's client list is
    // asked again only after it changed. A window destroyed so recently that its
    // notice has not arrived yet is still asked (the message goes nowhere).
    bool startWatching();
    // WindowEvents: the connection's descriptor once watching, else -1.
    int fileDescriptor() const override;
    bool drainChanges() override;

    // The program's beep: the X bell at the server's base volume.
    void bell();

    // How many times a call blocked on the server: one for every batch of
    // requests whose replies it started to wait for (a snapshot takes two or
    // three, whatever the number of windows). Requests without replies do not
    // count.
    std::uint64_t roundTrips() const { return roundTrips_; }

    // Titles and classes are read up to this many bytes and kept within it.
    static constexpr std::size_t kTextLimit = 4096;
    // A client list longer than this was not written by a window manager: no
    // desktop manages that many windows, and any client can write the root's
    // properties. Such a list is not read further and the desktop is taken as
    // one without a manager, as it is when most of a list names no window.
    static constexpr std::uint32_t kMaxClientList = 4096;

    enum Atom : std::size_t {
        kNetClientList,
        kNetSupportingWmCheck,
        kNetSupported,
        kNetWmName,
        kUtf8String,
        kCompoundText,
        kWmState,
        kNetWmState,
        kNetWmStateHidden,
        kNetWmWindowType,
        kNetWmWindowTypeDialog,
        kNetFrameExtents,
        kNetCloseWindow,
        kWmProtocols,
        kWmDeleteWindow,
        kWmWindowRole,
        kAtomCount
    };

private:
    struct Candidate;
    // Fills in the names read at an earlier snapshot when no event has changed
    // them since; false when they have to be asked.
    bool namesKnown(Candidate& candidate) const;
    // Asks for the title, class and role (and WM_NAME too when told), unless known.
    void askNames(Candidate& candidate, bool withLegacyName);
    void askLegacyName(Candidate& candidate);
    void collect(Candidate& candidate);
    void internAtoms();
    xcb_atom_t atom(Atom which) const { return atoms_[which]; }
    xcb_get_property_cookie_t requestProperty(xcb_window_t window, xcb_atom_t property,
                                              xcb_atom_t type, std::uint32_t longs);
    // Whether the window manager that the root names still runs: its check
    // window names itself (the root's hint outlives a manager that died).
    bool managerConfirmed(xcb_window_t checkWindow, xcb_get_property_cookie_t ownCheck);
    // Reads what the manager whose check window the root names supports.
    void learnManager(xcb_window_t checkWindow);
    std::string decodeText(xcb_atom_t type, std::string_view bytes, bool truncated) const;
    std::string titleOf(xcb_get_property_reply_t* reply) const;
    std::string classOf(xcb_get_property_reply_t* reply) const;
    WindowHandle ownerIn(xcb_get_property_reply_t* reply) const;
    void discardStrayEvents();
    // Asks for the property changes of a window not watched yet.
    void watchWindow(xcb_window_t window);
    // Whether one event could change what a scan sees; watches new windows,
    // notes destroyed ones and forgets what close requests knew when it changed.
    bool handleEvent(const xcb_generic_event_t* event);
    // Handles the events that have arrived, without blocking; what they changed
    // is reported by the next drainChanges().
    void takeArrivedEvents();
    // Whether a close request goes through the manager: it takes them, and the
    // window is on a client list that the manager could have kept whole.
    bool closesThroughManager(bool listWhole, bool listed) const;
    // The message a close button would send, through the manager or straight.
    void sendClose(xcb_window_t window, bool viaManager);

    xcb_connection_t* connection_ = nullptr;
    bool owned_ = false;
    xcb_window_t root_ = 0;
    std::array<xcb_atom_t, kAtomCount> atoms_{};
    std::uint64_t roundTrips_ = 0;
    // The root's children known to be frames of the manager whose check window
    // is kindsOf_, and those known not to be.
    std::unordered_set<xcb_window_t> knownFrames_;
    std::unordered_set<xcb_window_t> knownOthers_;
    xcb_window_t kindsOf_ = 0;
    // The manager close requests last found named on the root. What it supports
    // is read once: only a new check window, or the old one coming back to life,
    // makes it read again.
    struct Manager {
        xcb_window_t check = 0;      // its check window; 0 when none is named
        bool live = false;           // the check window names itself
        bool closesWindows = false;  // _NET_SUPPORTED lists _NET_CLOSE_WINDOW
    } manager_;
    // The check window of the manager whose client list the last snapshot did
    // not believe; 0 when it believed it, or no manager was named.
    xcb_window_t disbelievedListOf_ = 0;
    // Watching for changes: the windows whose property changes were asked for.
    bool watching_ = false;
    std::unordered_set<xcb_window_t> watched_;
    // Changes read off the connection outside drainChanges(), still to report.
    bool changesTaken_ = false;
    // While watching: windows whose destruction was heard since the last
    // snapshot, and what the last close request's round trip found (the
    // manager's client list) while no event has said it changed.
    std::unordered_set<xcb_window_t> destroyed_;
    // While watching: the names of watched windows as the last snapshot read
    // them (the title from WM_NAME when it had to be), dropped as soon as an event says
    // one of the window's properties changed or the window went.
    struct Names {
        std::string title, className, role;
    };
    std::unordered_map<xcb_window_t, Names> names_;
    // While watching under a manager the last snapshot believed: the clients
    // it has taken from the root into its frames and not listed yet. A manager
    // lists a client only when it has done with it, which can take it a tenth
    // of a second; a snapshot judges them meanwhile, so a pop-up is asked to
    // close before the manager shows it. A frame is a window of the manager's
    // own client, as its check window framesOf_ is.
    std::unordered_set<xcb_window_t> framing_;
    xcb_window_t framesOf_ = 0;
    bool sameClient(xcb_window_t a, xcb_window_t b) const;
    struct CloseFacts {
        bool known = false;
        bool listWhole = false;
        std::unordered_set<xcb_window_t> clients;
    } closeFacts_;
};

}  // namespace popsweep
