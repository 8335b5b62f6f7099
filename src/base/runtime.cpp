/*
 * Turns the build-time POPSWEEP_VERSION numbers into the window title and the zero-padded version
 * text.
 */
#include "base/runtime.h"

#include <cstdio>

namespace popsweep {

Version ProgramVersion() {
    return {POPSWEEP_VERSION_MAJOR, POPSWEEP_VERSION_MINOR, POPSWEEP_VERSION_REVISION};
}

std::string BuildWindowTitle(const Version& v) {
    return "PopSweep Zavere v." + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
           std::to_string(v.revision) + " BETA";
}

std::string BuildVersionText(const Version& v) {
    char text[32];
    // Pads the numbers to two, two and four digits, so version 1.0.16 gives "01.00.0016".
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", v.major, v.minor, v.revision);
    return text;
}

}  // namespace popsweep
