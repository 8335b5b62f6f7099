// Start-with-the-session registration as an XDG autostart desktop entry:
// <config home>/autostart/popsweep-zavere.desktop.
#pragma once

#include <string>

#include "ports/autostart.h"

namespace popsweep {

class XdgAutostart : public Autostart {
public:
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
    std::string configHome_;
    std::string executablePath_;
};

}  // namespace popsweep
