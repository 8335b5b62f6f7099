// What the three rule dialogs (Add New Title, Search & Add a Window, Search
// Rule) share: the parts of the program they work on, the main window's rule
// selection, the composition of a rule from a text and a position, and the
// letter-case folding of the rule search.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace popsweep {

class Clock;
class MessageBoxes;
class RuleStore;
class ScanEngine;
class SettingsStore;
class TextLookup;
struct RuntimeValues;

// The program's state as the dialogs reach it; the main window's commands hand it out.
struct RuleDialogPorts {
    RuleStore& rules;
    const TextLookup& texts;
    SettingsStore& settings;
    MessageBoxes& messages;
    const RuntimeValues& runtime;
    // The window snapshot, its refresh and the close request.
    ScanEngine& engine;
    Clock& clock;
    // The drop shadow the platform gives the program's windows (nothing on X11).
    std::function<void()> applyDropShadow;
};

// The main window's side of the rule list that the dialogs use.
class MainRuleSelection {
public:
    virtual ~MainRuleSelection() = default;
    // The entry of the rule list the user has selected now; -1 when none is.
    virtual int selectedRule() const = 0;
    // Selects an entry as a click on it does (Delete and Modify become
    // available, the Window Title box shows its text).
    virtual void showRule(int position) = 0;
    // Empties the Window Title box.
    virtual void clearWindowTitleBox() = 0;
};

// The position toggles of a dialog; a group of option buttons, one of them down.
enum class TextPosition { Start, Middle, End };

// The marker of a position: Start "#", Middle "*", End "%".
char MarkerOf(TextPosition position);
// The position a marker stands for; nullopt-like: `fallback` for any other character.
TextPosition PositionOfMarker(char marker, TextPosition fallback);

// A rule in stored form: the marker, then the text as typed.
std::string ComposeRule(TextPosition position, std::string_view text);

// The rule search's letter case: A-Z and the capitals of Latin-1, Latin
// Extended-A, Greek and Cyrillic become small letters. Each changed letter
// keeps its length in UTF-8, so positions in the folded text are positions in
// the original.
std::string FoldCase(std::string_view text);
// Whether `needle` occurs in `haystack`, ignoring letter case as FoldCase does.
bool ContainsIgnoringCase(std::string_view haystack, std::string_view needle);

}  // namespace popsweep
