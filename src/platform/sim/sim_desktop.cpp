/*
 * Implements a simulated desktop: a vector of windows in enumeration order, a log of the program's
 * requests, and a pipe that signals pending changes. Every WindowSystem call first goes through
 * call(). That runs the onCall hook, removes windows whose scheduled vanishing is due, and counts
 * the call, so a test can make a window disappear between two port calls. Opens and retitles set a
 * pending flag and write a byte to the pipe. drainChanges empties the pipe and clears the flag, so
 * the descriptor is readable only while a change waits.
 */
#include "platform/sim/sim_desktop.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace popsweep::sim {

SimDesktop::SimDesktop() {
    // Both ends are non-blocking, so a write never stalls and a drain stops once the pipe is
    // empty. If the pipe cannot be made, both ends stay -1 and changes are tracked by the flag
    // alone.
    if (::pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) pipe_[0] = pipe_[1] = -1;
}

SimDesktop::~SimDesktop() {
    for (const int fd : pipe_)
        if (fd >= 0) ::close(fd);
}

// Only the first change after a drain writes a byte; later ones just count, so at most one byte is
// written between two drains.
void SimDesktop::reportChange() {
    ++changes_;
    if (pending_) return;
    pending_ = true;
    // One byte makes the descriptor readable; a full pipe is readable already.
    const char byte = 1;
    if (pipe_[1] >= 0 && ::write(pipe_[1], &byte, 1) < 0) return;
}

bool SimDesktop::drainChanges() {
    char buffer[64];
    if (pipe_[0] >= 0) {
        // Reads until the non-blocking pipe reports empty or an error, which leaves the descriptor
        // unreadable.
        while (::read(pipe_[0], buffer, sizeof buffer) > 0) {
        }
    }
    const bool changed = pending_;
    pending_ = false;
    return changed;
}

WindowHandle SimDesktop::open(SimWindow window) {
    // Handle 0 takes the next free one. A caller-chosen handle pushes next_ past it, so opening
    // 0x1200005 makes the next automatic handle 0x1200006.
    if (window.handle == 0) window.handle = next_++;
    next_ = std::max(next_, window.handle + 1);
    windows_.push_back(std::move(window));
    reportChange();
    return windows_.back().handle;
}

void SimDesktop::retitle(WindowHandle handle, const std::string& title) {
    for (auto& window : windows_) {
        if (window.handle != handle) continue;
        window.title = title;
        reportChange();
    }
}

// Reports no change, unlike open and retitle.
void SimDesktop::remove(WindowHandle handle) {
    std::erase_if(windows_, [handle](const SimWindow& w) { return w.handle == handle; });
}

bool SimDesktop::exists(WindowHandle handle) const { return find(handle) != nullptr; }

const SimWindow* SimDesktop::find(WindowHandle handle) const {
    const auto it = std::find_if(windows_.begin(), windows_.end(),
                                 [handle](const SimWindow& w) { return w.handle == handle; });
    return it == windows_.end() ? nullptr : &*it;
}

void SimDesktop::vanishAfterCalls(WindowHandle handle, int calls) {
    // Keyed by the absolute call number: with calls_ at 5 and calls at 2, the key is 7, so calls 5
    // and 6 still see the window and it is gone at the start of call 7.
    vanishing_.emplace(calls_ + calls, handle);
}

std::vector<WindowHandle> SimDesktop::closeRequests() const {
    std::vector<WindowHandle> handles;
    for (const auto& request : requests_) {
        if (request.kind == SimRequest::Kind::Close) handles.push_back(request.handle);
    }
    return handles;
}

void SimDesktop::call() {
    if (onCall) onCall();
    // Entries keyed at or below the current call number are due. onCall has already run, so it
    // still sees those windows.
    const auto due = vanishing_.upper_bound(calls_);
    for (auto it = vanishing_.begin(); it != due; ++it) remove(it->second);
    vanishing_.erase(vanishing_.begin(), due);
    ++calls_;
}

std::vector<TopLevelWindow> SimDesktop::topLevelWindows() {
    call();
    std::vector<TopLevelWindow> list;
    list.reserve(windows_.size());
    for (const auto& window : windows_) {
        list.push_back({window.handle, window.title, window.className, {}});
    }
    return list;
}

WindowHandle SimDesktop::parentOf(WindowHandle window) {
    call();
    const SimWindow* w = find(window);
    return w ? w->owner : 0;
}

std::optional<WindowRect> SimDesktop::windowRect(WindowHandle window) {
    call();
    const SimWindow* w = find(window);
    if (!w) return std::nullopt;
    return w->rect;
}

bool SimDesktop::isIconic(WindowHandle window) {
    call();
    const SimWindow* w = find(window);
    return w && w->minimised;
}

bool SimDesktop::isDialog(WindowHandle window) {
    call();
    const SimWindow* w = find(window);
    return w && w->dialog;
}

CloseRequest SimDesktop::requestClose(WindowHandle window) {
    call();
    // Logged before the existence check, so a close aimed at a window already gone still appears
    // in requests().
    requests_.push_back({SimRequest::Kind::Close, window, {}});
    if (!exists(window)) return CloseRequest::Gone;
    if (windowsHonourClose) remove(window);
    return CloseRequest::Sent;
}

void SimDesktop::setTitle(WindowHandle window, const std::string& title) {
    call();
    requests_.push_back({SimRequest::Kind::Retitle, window, title});
    retitle(window, title);
}

}  // namespace popsweep::sim
