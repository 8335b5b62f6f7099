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

#include "app/file_io.h"

namespace popsweep {

class ProfileFile {
public:
    // Size of the read buffer the program uses everywhere; a value therefore
    // reads back as at most kBufferSize - 1 bytes.
    static constexpr std::size_t kBufferSize = 255;

    // The value of `key` in `section` of the file at `path`, cut to
    // bufferSize - 1 bytes; `fallback` (cut the same way) when the file,
    // the section or the key is absent or the file cannot be read.
    static std::string Read(const std::string& path, std::string_view section,
                            std::string_view key, std::string_view fallback,
                            std::size_t bufferSize = kBufferSize);

    // Sets one key. Returns false when the file could not be written (the old
    // file then stays whole) or when the names or value cannot be represented
    // in the format (a CR, LF or NUL anywhere, "=" in a key, "]" in a section).
    static bool Write(const std::string& path, std::string_view section, std::string_view key,
                      std::string_view value, FileOps& ops = FileOps::system());

    // Sets several keys of one section with a single replacement of the file.
    // The result is the same file that one Write per pair, in order, would give.
    static bool WriteMany(const std::string& path, std::string_view section,
                          const std::vector<std::pair<std::string, std::string>>& values,
                          FileOps& ops = FileOps::system());
};

}  // namespace popsweep
