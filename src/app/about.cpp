/*
 * Builds the about box text as one string whose lines are joined by CRLF: the version line, the
 * credits, a short description, the count of closed windows and closing notes. Only the version
 * numbers and the count change from call to call; the rest is fixed text.
 */
#include "app/about.h"

namespace popsweep {

std::string AboutText(const Version& version, const std::string& killed) {
    // Every break in the text is CRLF, and a blank line is two in a row.
    const std::string crlf = "\r\n";
    // The three version fields are joined with dots, so major 1, minor 2 and revision 3 give
    // "v1.2.3".
    std::string text = "PopSweep Zavere v" + std::to_string(version.major) + "." +
                       std::to_string(version.minor) + "." + std::to_string(version.revision);
    text += crlf + "Written by the PopSweep Zavere team <team@popsweep.example.org>";
    // Starts the second credit line with 42 spaces.
    text += crlf + std::string(42, ' ') + "- Zavere <zavere@popsweep.example.org>";
    text += crlf + crlf +
            " The Program searches predetermined and "
            "user-defined strings in all those Internet Explorer, NetScape and Opera windows "
            "which are open, "
            "so that you can close those annoying banners and also close some websites with "
            "mature content "
            "to protect your children.";
    text += crlf + crlf + "Special Thanks to:" + crlf + crlf;
    text += "- Ada Example, for the first rule lists" + crlf;
    text += "- Bruno Sample, for testing on every browser he could find" + crlf;
    text += "- The Example Translators Group, for the language packs" + crlf;
    text += "- Chiara Placeholder, for the icons" + crlf;
    text += "- Dmitri Demo, for the sound of a closing window";
    // The counter is appended exactly as given, with no formatting or check.
    text += crlf + crlf + "Ad Windows Closed by PopSweep Zavere: " + killed;
    text += crlf + "Remember to update your version from https://popsweep.example.org/";
    text += crlf + crlf + "Project started On October, 15th, 2001 for personal use!";
    return text;
}

}  // namespace popsweep
