// What the scanning engine asks of the main window: its state (the cycle
// yields less while the window is hidden), the rule selection it shows after a
// closure, and the Safe Mode check mark.
#pragma once

namespace popsweep {

class ScanView {
public:
    virtual ~ScanView() = default;
    // Minimised, or hidden in the notification area.
    virtual bool isMinimised() const = 0;
    // Shown on the screen.
    virtual bool isShown() const = 0;
    // Selects entry `position` of the rule list, as a click on it does. Only
    // called with a position that holds an entry.
    virtual void selectRule(int position) = 0;
    // The check mark of the Safe Mode menu item.
    virtual void showSafeModeChecked(bool checked) = 0;
};

}  // namespace popsweep
