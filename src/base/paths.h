// Path helpers shared by every part of the program.
#pragma once

#include <string>
#include <string_view>

namespace popsweep {

// Collapses every run of two or more "/" into one. A path that begins with
// two separators (a network-style path) keeps that leading pair.
std::string NormalizePath(std::string_view path);

// NormalizePath(folder + "/" + name); no separator is added after a folder
// that already ends in one (the root folder).
std::string JoinPath(std::string_view folder, std::string_view name);

// True when `pattern` names at least one ordinary, non-hidden file. "*" and
// "?" in the last component take part in the look-up; hidden files are those
// whose name begins with ".".
bool FileExists(const std::string& pattern);

}  // namespace popsweep
