// Hands addresses and files to other programs of the desktop.
#pragma once

#include <string>
#include <vector>

namespace popsweep {

class Shell {
public:
    virtual ~Shell() = default;
    // Starts the desktop's default web browser with `address` as its argument.
    // False when no browser is known or it could not be started.
    virtual bool openInBrowser(const std::string& address) = 0;
    // Opens a text file in the user's text editor, without waiting for it.
    // False when no editor is known or it could not be started.
    virtual bool openTextFile(const std::string& path) = 0;
    // Starts a command (program first, then its arguments) as a new process in
    // the background, without waiting for it or looking at its outcome. False
    // when it could not be started.
    virtual bool startCommand(const std::vector<std::string>& command) = 0;
};

}  // namespace popsweep
