// Finds the command line that opens an address in the user's default web
// browser, the way the desktop does: XDG mimeapps.list associations, desktop
// entries and their Exec lines, then $BROWSER and Debian's x-www-browser.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace popsweep {

// The folders and variables the look-up reads; tests build their own instead of
// touching the real user's.
struct XdgEnvironment {
    std::string configHome;
    std::vector<std::string> configDirs;
    std::string dataHome;
    std::vector<std::string> dataDirs;
    std::string browser;  // $BROWSER: commands separated by ":"
    std::string path;     // $PATH

    // The running process's environment, with the XDG base directory defaults
    // for variables that are unset, empty or not absolute.
    static XdgEnvironment FromProcess();
};

// The argument vector (program first) that opens `address` in the default
// browser, or nullopt when no browser is known or the address would be taken
// for an option (it begins with "-"). The address always travels as one
// argument; no shell is ever involved.
std::optional<std::vector<std::string>> DefaultBrowserCommand(const std::string& address,
                                                              const XdgEnvironment& env);

// The argument vector that opens the text file `path` in the user's editor for
// plain text (the text/plain association), else xdg-open; nullopt when neither
// is there or the path would be taken for an option.
std::optional<std::vector<std::string>> DefaultTextEditorCommand(const std::string& path,
                                                                 const XdgEnvironment& env);

// Expands the value of a desktop entry's Exec key, as written in the file
// (string escapes included), for one address: quoted arguments and their
// backslash escapes are undone, %u %U %f %F become the address, %% becomes %,
// the other field codes are dropped, and the address is appended when no
// address code is present. Nullopt for a malformed or empty line.
std::optional<std::vector<std::string>> ExpandDesktopExec(std::string_view exec,
                                                          const std::string& address);

// Writes one argument for an Exec value so that ExpandDesktopExec reads it back
// unchanged: quoted when it holds a reserved character, "%" doubled, and the
// file's string escapes applied.
std::string QuoteDesktopExecArgument(std::string_view argument);

}  // namespace popsweep
