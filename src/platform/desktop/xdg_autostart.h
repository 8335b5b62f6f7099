// Start-with-the-session registration as an XDG autostart desktop entry:
// <config home>/autostart/PopSweep.desktop, whose Exec line starts the
// running executable, by its real path, with "/StartUp".
#pragma once

#include <string>

#include "ports/autostart.h"

namespace popsweep {

class XdgAutostart : public Autostart {
public:
    // `executablePath`: the program as the session is to start it, an absolute
    // path; quoted in the entry as the desktop entry format asks.
    XdgAutostart(std::string configHome, std::string executablePath);

    bool isRegistered() const override;
    // Writes the entry (replacing an older one, so a moved program is found
    // again); false when the folder or the file cannot be written.
    bool add() override;
    bool remove() override;

    // The entry's full path.
    std::string entryPath() const;

    // $XDG_CONFIG_HOME when it is absolute, else $HOME/.config.
    static std::string DefaultConfigHome();

private:
    std::string earlierEntryPath() const;

    std::string configHome_;
    std::string executablePath_;
};

}  // namespace popsweep
