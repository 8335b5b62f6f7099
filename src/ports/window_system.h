// What the scanning engine asks of the desktop's window system: list the
// top-level windows, measure and judge one, ask it to close, retitle it.
// A window may vanish at any moment; every operation then gives an empty
// answer (no title, no rectangle, no owner) and never fails otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace popsweep {

// Window handles are 32-bit values; the lists hold them as decimal text.
using WindowHandle = std::uint32_t;

struct WindowRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// What became of a close request.
enum class CloseRequest {
    Sent,  // the window was there and has been asked
    Gone,  // there was no such window any more: nobody was asked
};

struct TopLevelWindow {
    WindowHandle handle = 0;
    std::string title;      // UTF-8; empty for an untitled window
    std::string className;  // the window's class name; empty when unknown
    std::string role;       // what the application calls the window ("pop-up"); often empty
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Every top-level window, in the window system's own order, each with its
    // title and class read in the same pass. Windows that vanish while they are
    // read come back untitled or are left out.
    virtual std::vector<TopLevelWindow> topLevelWindows() = 0;

    // The owner of a window (the window it is transient for); 0 at the top or
    // when the window is gone.
    virtual WindowHandle parentOf(WindowHandle window) = 0;
    // The outer rectangle (frame included) in screen pixels; nullopt when the
    // window is gone.
    virtual std::optional<WindowRect> windowRect(WindowHandle window) = 0;
    // Whether the window is minimised.
    virtual bool isIconic(WindowHandle window) = 0;
    // Whether the window is a dialog of the window system's dialog kind.
    virtual bool isDialog(WindowHandle window) = 0;

    // Asks the window to close, as a click on its close box does, and returns
    // at once: whether and when the window goes is its application's affair.
    virtual CloseRequest requestClose(WindowHandle window) = 0;
    // Gives the window a new title.
    virtual void setTitle(WindowHandle window, const std::string& title) = 0;
};

}  // namespace popsweep
