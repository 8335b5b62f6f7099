// Reads the URL out of a browser's cache entry file: Firefox's cache2 entries
// (the key stands in the metadata the file's trailer points to) and
// Chromium's simple-cache "_0" files (the key follows a fixed header).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace popsweep {

// The URL of a Firefox cache key: tags "<char><value>," (a comma in a value
// is doubled) up to the tag ":", after which the rest is the URL.
std::optional<std::string> UrlOfFirefoxKey(std::string_view key);
// The URL of a Chromium cache key: its last blank-separated part.
std::string UrlOfChromiumKey(std::string_view key);

// The URL of the entry file open on `fd`, or nothing when the file is not an
// entry this reader understands (or is encrypted: its key cannot be read).
std::optional<std::string> UrlOfFirefoxEntry(int fd);
std::optional<std::string> UrlOfChromiumEntry(int fd);

// Whether a file name of a cache folder names an entry file.
bool IsFirefoxEntryName(std::string_view name);
bool IsChromiumEntryName(std::string_view name);

}  // namespace popsweep
