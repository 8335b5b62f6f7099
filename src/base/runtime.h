// Values worked out once at start-up and shared by the whole program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace popsweep {

struct Version {
    int major = 0;
    int minor = 0;
    int revision = 0;
};

// The version this build was made from.
Version ProgramVersion();

// "PopSweep Zavere v.1.0.16 BETA"
std::string BuildWindowTitle(const Version& version);
// "01.00.0016"
std::string BuildVersionText(const Version& version);

struct RuntimeValues {
    std::string WindowTitle;
    std::string VersionText;
    std::int16_t RequiredPackVersion = 105;
    std::string RequiredPackVersionText = "105";
    bool IsNtFamily = false;      // never on Linux; the simulated platform may say true
    std::string SafeModeFlag = "0";
    // The lower-case window classes that mark a browser window beside the fixed
    // ones, in the order browsers.lst gives them.
    std::vector<std::string> BrowserClassTable;
    // The title suffixes End rules look past: the built-in ones and those of
    // browsers.lst.
    std::vector<std::string> BrowserTitleSuffixes;
};

}  // namespace popsweep
