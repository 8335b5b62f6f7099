// Reader and writer of profile (".ini") files with the semantics the settings
// and the language packs rely on: case-insensitive section and key names, values
// read through a fixed-size buffer, keys replaced in place, missing keys and
// sections appended, the file created by the first write.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file_io.h"

namespace popsweep {

class ProfileFile {
public:
    // Size of the read buffer the program uses everywhere; a value therefore
    // reads back as at most kBufferSize - 1 bytes.
    static constexpr std::size_t kBufferSize = 255;

    // The value of `key` in `section` of the file at `path`, cut to
    // bufferSize - 1 bytes; `fallback` (cut the same way) when the file,
    // the section or the key is absent or the file cannot be read. Names match
    // ignoring ASCII letter case and surrounding blanks and tabs; the first
    // matching section and, in it, the first matching key count. The value loses
    // its surrounding blanks and tabs and then one pair of matching quotes.
    // CR LF, LF and CR all end a line. A NUL byte in the file ends the section
    // name, key name or value it stands in, as it does for the system's reader:
    // "Status=1" followed by a NUL reads as "1". A name asked for that holds a
    // NUL names nothing. Every other byte is an ordinary character.
    static std::string Read(const std::string& path, std::string_view section,
                            std::string_view key, std::string_view fallback,
                            std::size_t bufferSize = kBufferSize);

    // Sets one key: its first line in the first matching section, as Read finds
    // them (names up to a NUL), is replaced whole, whatever followed a NUL in it
    // (everything else stays byte for byte); a missing key is added after the
    // section's last key line, a missing section is appended, and the file is
    // created when absent. New lines end in CR LF. A value that reading would
    // change (blanks at its ends, or enclosed in a pair of matching quotes) is
    // written in double quotes, so that Read gives back exactly what was written.
    // A write that would not change a byte of the file does not touch it.
    // Returns false when the file could not be read or replaced (see
    // WriteFileAtomically), and, leaving the file untouched, when the names or
    // value cannot be represented in the format: a CR, LF or NUL anywhere; an
    // empty key, "=" in a key, a key that begins with "[", or that begins or ends
    // with a blank or tab; "]" in a section.
    static bool Write(const std::string& path, std::string_view section, std::string_view key,
                      std::string_view value, FileOps& ops = FileOps::system());

    // Sets several keys of one section with a single replacement of the file.
    // The result is the same file that one Write per pair, in order, would give.
    // Pairs that cannot be represented are skipped, the rest are written, and
    // the result is then false.
    static bool WriteMany(const std::string& path, std::string_view section,
                          const std::vector<std::pair<std::string, std::string>>& values,
                          FileOps& ops = FileOps::system());
};

}  // namespace popsweep
