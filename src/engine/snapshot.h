// The window snapshot: titles and handles of the browser windows found by one
// enumeration of the top-level windows.
#pragma once

#include <string>
#include <vector>

#include "ports/window_system.h"

namespace popsweep {

// lsttitulos and lsthWnd, kept parallel: entry i of each describes the same
// window. Handles are decimal text.
struct WindowSnapshot {
    std::vector<std::string> titles;
    std::vector<std::string> handles;
};

// The titled windows of `windows` whose class, looked up through their title,
// is a browser class; in the order given.
WindowSnapshot CollectBrowserWindows(const std::vector<TopLevelWindow>& windows,
                                     const std::vector<std::string>& classTable);

// One enumeration of the window system, then CollectBrowserWindows.
WindowSnapshot TakeWindowSnapshot(WindowSystem& windows, const std::vector<std::string>& classTable);

// Handles as the lists hold them, and back. A text that is not a whole decimal
// handle gives 0, which names no window.
std::string HandleText(WindowHandle handle);
WindowHandle HandleFromText(const std::string& text);

}  // namespace popsweep
