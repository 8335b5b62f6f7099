// Where the program keeps everything it reads and writes: beside the executable
// for a portable copy, else a per-user data folder seeded from the installed data.
#pragma once

#include <string>
#include <string_view>

namespace popsweep {

// The program folder, without a trailing "/". When `executableDir` holds a
// "language" folder it is the program folder. Otherwise it is
// <dataHome>/popsweep-zavere, created when missing, and every data file of
// `installedDataDir` (popsweep.lst, Close.wav, browsers.lst, language/*.ini)
// that is not there yet is copied in; files already there are never replaced.
std::string ResolveProgramFolder(const std::string& executableDir,
                                 const std::string& installedDataDir,
                                 const std::string& dataHome);

// The folder ResolveProgramFolder gives, found without making or filling
// anything, for a reader that must leave the user's files as they are. The
// folder need not exist.
std::string ProgramFolderPath(const std::string& executableDir, const std::string& dataHome);

// $XDG_DATA_HOME when it is absolute, else $HOME/.local/share.
std::string DefaultDataHome();

// The folder of the running executable; empty when it cannot be told.
std::string ExecutableDir();
// The running executable's own path, links resolved; empty when it cannot be told.
std::string ExecutablePath();

// An XDG base folder: the value of `variable` when it is an absolute path,
// else `underHome` inside the user's home folder.
std::string XdgBaseFolder(const char* variable, std::string_view underHome);

}  // namespace popsweep
