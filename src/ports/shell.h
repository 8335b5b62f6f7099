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
    // Starts the program `arguments[0]` with the arguments that follow, as
    // they stand (no shell sees them), without waiting for it. False when it
    // could not be started.
    virtual bool startProgram(const std::vector<std::string>& arguments) = 0;
};

}  // namespace popsweep
