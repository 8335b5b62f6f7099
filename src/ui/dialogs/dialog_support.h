// What the rule dialogs' forms share: the way their commands are run, the
// group of position toggles, captions by object name, and the placing of a
// fixed-size dialog in the middle of the screen.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <string>

#include "dialogs/rule_dialogs.h"

class QButtonGroup;
class QPushButton;

namespace popsweep {

// Runs a command of the user's now, or once the scan cycle that is yielding
// has ended (the main window's runCommand): a box a command shows must not
// open in the middle of a cycle and hold it.
using CommandRunner = std::function<void(std::function<void()>)>;

// Runs `command` through `run` only while `widget` is still open: a command
// that waited for a cycle may find its dialog closed meanwhile.
template <typename Widget, typename Command>
void RunFor(const CommandRunner& run, Widget* widget, Command command) {
    run([guard = QPointer<Widget>(widget), command]() mutable {
        if (guard && guard->isVisible()) command();
    });
}

// Start, Middle and End: toggle-style buttons of one group, one of them down.
class PositionToggles {
public:
    explicit PositionToggles(QWidget* parent);
    QPushButton* chkStart;
    QPushButton* chkMiddle;
    QPushButton* chkEnd;
    void show(TextPosition position);
    // Called with the position the user pressed.
    void onChosen(std::function<void(TextPosition)> chosen);

private:
    QButtonGroup* group_;
};

// Sets the caption of the control called `objectName` inside `root`, or of
// `root` itself when `objectName` is its own name.
void SetCaptionByName(QWidget* root, const std::string& objectName, const std::string& text);

// The keyboard's order through these controls, first to last.
void SetTabOrder(std::initializer_list<QWidget*> controls);

// Moves a top-level window to the middle of its screen's work area.
void CentreOnScreen(QWidget* window);

}  // namespace popsweep
