#include "platform/desktop/desktop_shell.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include "platform/desktop/default_browser.h"

namespace popsweep {

bool DesktopShell::openInBrowser(const std::string& address) {
    const auto command = DefaultBrowserCommand(address, XdgEnvironment::FromProcess());
    if (!command) return false;

    QStringList arguments;
    for (std::size_t i = 1; i < command->size(); ++i)
        arguments << QString::fromStdString((*command)[i]);
    // Detached: the browser outlives us and we never wait for it.
    return QProcess::startDetached(QString::fromStdString(command->front()), arguments);
}

}  // namespace popsweep
