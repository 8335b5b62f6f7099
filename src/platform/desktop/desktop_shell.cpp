#include "platform/desktop/desktop_shell.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include "platform/desktop/default_browser.h"

namespace popsweep {

namespace {

// Detached: the program outlives us and we never wait for it.
bool StartDetached(const std::optional<std::vector<std::string>>& command) {
    if (!command) return false;
    QStringList arguments;
    for (std::size_t i = 1; i < command->size(); ++i)
        arguments << QString::fromStdString((*command)[i]);
    return QProcess::startDetached(QString::fromStdString(command->front()), arguments);
}

}  // namespace

bool DesktopShell::openInBrowser(const std::string& address) {
    return StartDetached(DefaultBrowserCommand(address, XdgEnvironment::FromProcess()));
}

bool DesktopShell::openTextFile(const std::string& path) {
    return StartDetached(DefaultTextEditorCommand(path, XdgEnvironment::FromProcess()));
}

}  // namespace popsweep
