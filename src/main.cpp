// PopSweep Zavere: entry point. Works out the program folder, wires the
// desktop backends to the core and runs start-up.
#include <QApplication>
#include <QGuiApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/browsers/browser_stores.h"
#include "platform/desktop/canberra_sound.h"
#include "platform/desktop/desktop_shell.h"
#include "platform/desktop/flock_instance_lock.h"
#include "platform/desktop/linux_platform_traits.h"
#include "platform/desktop/posix_sockets.h"
#include "platform/desktop/program_folder.h"
#include "platform/desktop/system_clock.h"
#include "platform/desktop/xdg_autostart.h"
#include "platform/x11/xcb_hot_keys.h"
#include "platform/x11/xcb_window_system.h"
#include "ui/hot_key_dispatch.h"
#include "ui/mainwindow/frmmain.h"
#include "ui/qt_event_pump.h"
#include "ui/qt_message_boxes.h"

namespace popsweep {
namespace {

// The hot keys live on Qt's own X connection, which exists only once the
// application does; the program is given this stand-in before that.
class HotKeysSlot : public HotKeys {
public:
    void attach(std::unique_ptr<XcbHotKeys> keys) { keys_ = std::move(keys); }
    XcbHotKeys* keys() const { return keys_.get(); }
    bool registerHotKey(int id, HotKeyModifier modifier, HotKeyKey key) override {
        return keys_ && keys_->registerHotKey(id, modifier, key);
    }
    void unregisterHotKey(int id) override {
        if (keys_) keys_->unregisterHotKey(id);
    }

private:
    std::unique_ptr<XcbHotKeys> keys_;
};

}  // namespace
}  // namespace popsweep

int main(int argc, char** argv) {
    using namespace popsweep;

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::string executableDir = ExecutableDir();
    const std::string folder = ResolveProgramFolder(
        executableDir, executableDir + "/" + POPSWEEP_DATA_FROM_BIN, DefaultDataHome());

    QtMessageBoxes messages;
    // The file that runs now, whatever it is called and wherever it lies.
    XdgAutostart autostart(XdgAutostart::DefaultConfigHome(), ExecutablePath());
    FlockInstanceLock instanceLock(folder);
    DesktopShell shell;
    XcbWindowSystem windows("");
    CanberraSound sound([&windows] { windows.bell(); });
    SystemClock clock;
    QtEventPump pump;
    HotKeysSlot hotKeys;
    LinuxPlatformTraits platform;
    BrowserStores browserStores(BrowserHome::FromEnvironment());
    ProgramPorts ports{messages, autostart, instanceLock, shell, hotKeys,
                       windows,  pump,      sound,        clock, platform};
    ports.urlCache = &browserStores;
    Program program(folder, ports);

    if (program.Begin(arguments) == Program::StartResult::Ended) return 0;
    PosixSockets sockets;
    std::string executableName = std::filesystem::path(ExecutablePath()).filename();
    if (executableName.empty()) executableName = std::filesystem::path(argv[0]).filename();
    program.commands().attachNet({sockets, pump, clock, executableName});

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PopSweep Zavere"));
    QApplication::setQuitOnLastWindowClosed(false);  // the program lives on in the tray
    // The grabs live on Qt's own connection: they are let go before the
    // application closes it, whichever way main() is left.
    struct ReleaseHotKeysFirst {
        HotKeysSlot& slot;
        ~ReleaseHotKeysFirst() { slot.attach(nullptr); }
    } releaseHotKeysFirst{hotKeys};
    frmmain window(program.commands());
    messages.setParent(&window);
    std::unique_ptr<HotKeyDispatch> hotKeyDispatch;
    if (auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>()) {
        hotKeys.attach(std::make_unique<XcbHotKeys>(x11->connection()));
        hotKeyDispatch = std::make_unique<HotKeyDispatch>(
            [keys = hotKeys.keys()](const QByteArray& type, void* message) -> std::optional<int> {
                if (type != "xcb_generic_event_t") return std::nullopt;
                return keys->match(static_cast<const xcb_generic_event_t*>(message));
            },
            [&window](int id) { window.hotKeyPressed(id); });
        app.installNativeEventFilter(hotKeyDispatch.get());
    }
    // A pop-up is asked to close as soon as the desktop shows it; the tick
    // stays as the floor. Watched from before the load sequence, so nothing
    // that appears while it runs is missed; the events wait on the connection
    // until the window takes them.
    const bool watching = windows.startWatching();
    if (program.LoadMainWindow(window) == Program::StartResult::Ended) return 0;
    if (watching) window.watchWindowEvents(windows);
    return QApplication::exec();
}
