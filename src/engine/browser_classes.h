// What the program knows of the browsers: which window classes mark a browser
// window (six fixed names, the Linux browsers' classes and the program's table
// of further lower-case class names), and which suffixes the browsers put after
// a page's title in their window title. Both are built in, and a program
// folder's browsers.lst adds to them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace popsweep {

// True when the class (any letter case) is one of the fixed browser classes,
// begins with "afx:400000", or equals an entry of `table` (lower-case entries).
bool IsBrowserClass(std::string_view className, const std::vector<std::string>& table);

// The class parts of WM_CLASS that Linux browsers use, lower-cased: Firefox and
// its forks, Chromium and the browsers built on it, and the GNOME and KDE ones.
std::span<const std::string_view> BuiltInBrowserClasses();

// The suffixes Linux browsers put after a page's title, as they stand at the
// end of the window title, blank first ("Page — Mozilla Firefox",
// "Page - Chromium").
std::span<const std::string_view> BuiltInTitleSuffixes();

// What a browsers.lst file holds. A line is a class name (surrounding blanks
// removed, lower-cased), a title suffix ("%" followed by the suffix exactly as
// the title ends with it, blanks included; blanks at the end of the line do
// not count), a comment ("#" first) or empty. Lines end in CR LF or LF. Files
// written before suffixes existed have no "%" line and read as they always did.
struct BrowserListFile {
    std::vector<std::string> classes;
    std::vector<std::string> suffixes;
};
// A missing or unreadable file holds nothing.
BrowserListFile ReadBrowserListFile(const std::string& path);
// The class names of a browsers.lst file, in file order.
std::vector<std::string> ReadBrowserClassFile(const std::string& path);

// The table a run starts with: "ieframe", the built-in Linux classes, then the
// names of the program folder's browsers.lst that are not among them yet.
std::vector<std::string> StartingBrowserClassTable(const std::string& programFolder);

// The title suffixes End rules look past: the text of an End rule ends two
// characters before the suffix a title ends with, as it ends two characters
// before " - Microsoft Internet Explorer". Judged by the title alone: the
// longest suffix of the table that the title ends with.
class TitleSuffixes {
public:
    // Empty suffixes and repeats are dropped.
    explicit TitleSuffixes(std::vector<std::string> suffixes);
    // The built-in suffixes only.
    static const TitleSuffixes& BuiltIn();

    // The longest suffix `title` ends with (a view into `title`); empty when it
    // ends with none.
    std::string_view SuffixOf(std::string_view title) const;
    // Longest first.
    const std::vector<std::string>& all() const { return bySize_; }

private:
    std::vector<std::string> bySize_;
};

// The suffixes a run knows: the built-in ones and those of the program
// folder's browsers.lst.
TitleSuffixes StartingTitleSuffixes(const std::string& programFolder);

}  // namespace popsweep
