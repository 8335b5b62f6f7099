// Opens addresses in the desktop's default web browser and text files in its
// text editor, started as detached processes with an argument vector (never
// through a shell).
#pragma once

#include "ports/shell.h"

namespace popsweep {

class DesktopShell : public Shell {
public:
    // Reads the XDG environment at each call, so a browser chosen while the
    // program runs is used at once.
    bool openInBrowser(const std::string& address) override;
    bool openTextFile(const std::string& path) override;
    bool startProgram(const std::vector<std::string>& arguments) override;
};

}  // namespace popsweep
