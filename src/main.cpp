// PopSweep Zavere: entry point. Works out the program folder, wires the
// desktop backends to the core and runs start-up.
#include <QApplication>
#include <string>
#include <vector>

#include "app/program.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/qt_message_boxes.h"
#include "platform/desktop/desktop_shell.h"
#include "platform/desktop/flock_instance_lock.h"
#include "platform/desktop/program_folder.h"
#include "platform/desktop/xdg_autostart.h"
#include "platform/desktop/canberra_sound.h"
#include "platform/desktop/system_clock.h"
#include "platform/desktop/qt_event_pump.h"
#include "platform/x11/xcb_window_system.h"

int main(int argc, char** argv) {
    using namespace popsweep;

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::string executableDir = ExecutableDir();
    const std::string folder = ResolveProgramFolder(
        executableDir, executableDir + "/" + POPSWEEP_DATA_FROM_BIN, DefaultDataHome());

    QtMessageBoxes messages;
    XdgAutostart autostart(XdgAutostart::DefaultConfigHome(), executableDir + "/popsweep");
    FlockInstanceLock instanceLock(folder);
    DesktopShell shell;
    XcbWindowSystem windows("");
    CanberraSound sound([&windows] { windows.bell(); });
    SystemClock clock;
    QtEventPump pump;
    Program program(folder, ProgramPorts{messages, autostart, instanceLock, shell, windows, pump,
                                         sound, clock});

    if (program.Begin(arguments) == Program::StartResult::Ended) return 0;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PopSweep Zavere"));
    QApplication::setQuitOnLastWindowClosed(false);  // the program lives on in the tray
    frmmain window(program);
    messages.setParent(&window);
    if (program.LoadMainWindow(window) == Program::StartResult::Ended) return 0;
    return QApplication::exec();
}
