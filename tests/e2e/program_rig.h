// The real program in a temporary, portable program folder, started on a
// given X display with its message boxes answered from a transcript.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace popsweep::test {

inline const std::string kProgramTitle = "PopSweep Zavere v.1.0.16 BETA";

class ProgramRig {
public:
    // Copies the binary, the language packs and the default rules into `folder`.
    explicit ProgramRig(std::string display);

    std::map<std::string, std::string> environment() const;
    std::unique_ptr<ChildProcess> launch(const std::vector<std::string>& arguments = {}) const;
    // Whether start-up got as far as saving its settings within 20 s.
    bool startedUp() const;
    // Ids of the shown windows whose title is the program's, one per line.
    std::string shownMainWindows() const;
    bool mainWindowShown() const { return !shownMainWindows().empty(); }
    // The program's 22 x 22 window embedded in the tray; empty while it has none.
    std::string trayIcon() const;
    // What the message boxes said ("icon TAB title TAB text" lines).
    std::string messages() const;
    // What the program asked a browser to open, one argument a line.
    std::string browserRequests() const;

    std::string display;
    TempDir folder;
    TempDir home;
    std::string answer = "no";  // the answer given to every question box
};

}  // namespace popsweep::test
