// An in-memory desktop behind the window-system and window-events ports, with a
// control side for tests: open, retitle and remove windows, make one vanish
// between two calls, and read back every close request and retitle in order.
// Opening and retitling a window are changes the events port reports, as a
// window system would; removing one is not.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ports/window_events.h"
#include "ports/window_system.h"

namespace popsweep::sim {

struct SimWindow {
    WindowHandle handle = 0;  // 0: the desktop picks the next free handle
    std::string title;
    std::string className;
    WindowRect rect{0, 0, 800, 600};
    WindowHandle owner = 0;
    bool minimised = false;
    bool dialog = false;
};

// What the program asked of the desktop, in order.
struct SimRequest {
    enum class Kind { Close, Retitle };
    Kind kind;
    WindowHandle handle;
    std::string title;  // the new title of a retitle
    bool operator==(const SimRequest&) const = default;
};

class SimDesktop : public WindowSystem, public WindowEvents {
public:
    SimDesktop();
    ~SimDesktop() override;
    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    // --- control side
    WindowHandle open(SimWindow window);
    void retitle(WindowHandle handle, const std::string& title);
    void remove(WindowHandle handle);
    bool exists(WindowHandle handle) const;
    const SimWindow* find(WindowHandle handle) const;
    // The window disappears just before the port call that follows the next
    // `calls` port calls (0: before the very next call).
    void vanishAfterCalls(WindowHandle handle, int calls);
    // Runs at the start of every port call (before any vanishing).
    std::function<void()> onCall;
    // A window asked to close goes away, as a browser window does; false keeps
    // it (a window that ignores the request).
    bool windowsHonourClose = true;

    // Changes reported so far (each open or retitle, the program's own included).
    int changesReported() const { return changes_; }

    const std::vector<SimRequest>& requests() const { return requests_; }
    std::vector<WindowHandle> closeRequests() const;

    // --- WindowSystem
    std::vector<TopLevelWindow> topLevelWindows() override;
    WindowHandle parentOf(WindowHandle window) override;
    std::optional<WindowRect> windowRect(WindowHandle window) override;
    bool isIconic(WindowHandle window) override;
    bool isDialog(WindowHandle window) override;
    CloseRequest requestClose(WindowHandle window) override;
    void setTitle(WindowHandle window, const std::string& title) override;

    // --- WindowEvents: a pipe that holds a byte while changes wait.
    int fileDescriptor() const override { return pipe_[0]; }
    bool drainChanges() override;

private:
    void call();
    void reportChange();

    std::vector<SimWindow> windows_;  // in the desktop's enumeration order
    std::vector<SimRequest> requests_;
    std::multimap<int, WindowHandle> vanishing_;  // port call number -> window
    WindowHandle next_ = 0x1200001;  // handles look like X window ids
    int calls_ = 0;
    int changes_ = 0;
    bool pending_ = false;
    int pipe_[2] = {-1, -1};
};

}  // namespace popsweep::sim
