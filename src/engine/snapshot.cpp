#include "engine/snapshot.h"

#include <charconv>
#include <string_view>
#include <unordered_map>

#include "engine/browser_classes.h"

namespace popsweep {

WindowSnapshot CollectBrowserWindows(const std::vector<TopLevelWindow>& windows,
                                     const std::vector<std::string>& classTable) {
    // A window is judged by the class of the first window that carries its
    // title, as a look-up by title finds it; one map answers that for all.
    std::unordered_map<std::string_view, std::string_view> classOfTitle;
    classOfTitle.reserve(windows.size());
    for (const auto& window : windows) classOfTitle.emplace(window.title, window.className);

    // Many windows, few classes: each class is looked up once.
    std::unordered_map<std::string_view, bool> browserClass;
    WindowSnapshot snapshot;
    for (const auto& window : windows) {
        if (window.title.empty()) continue;
        const std::string_view className = classOfTitle.at(window.title);
        auto [known, added] = browserClass.try_emplace(className, false);
        if (added) known->second = IsBrowserClass(className, classTable);
        if (!known->second) continue;
        snapshot.titles.push_back(window.title);
        snapshot.handles.push_back(HandleText(window.handle));
    }
    return snapshot;
}

WindowSnapshot TakeWindowSnapshot(WindowSystem& windows, const std::vector<std::string>& classTable) {
    return CollectBrowserWindows(windows.topLevelWindows(), classTable);
}

std::string HandleText(WindowHandle handle) { return std::to_string(handle); }

WindowHandle HandleFromText(const std::string& text) {
    WindowHandle handle = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, handle);
    if (error != std::errc{} || stop != end) return 0;
    return handle;
}

}  // namespace popsweep
