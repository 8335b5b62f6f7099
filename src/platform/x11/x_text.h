// Text as X clients store it in window properties, turned into valid UTF-8 of a
// bounded length: a title may hold any bytes, in any of three encodings.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace popsweep::x11 {

// Valid UTF-8 from arbitrary bytes: every maximal ill-formed subsequence becomes
// one U+FFFD. `truncated` says the bytes are the head of a longer text; an
// incomplete sequence at their end is then a cut, not an error, and is dropped.
std::string RepairUtf8(std::string_view bytes, bool truncated = false);

// ISO 8859-1 (the STRING type) as UTF-8.
std::string Latin1ToUtf8(std::string_view bytes);

// COMPOUND_TEXT, best effort: Latin-1 segments and UTF-8 extended segments are
// decoded, escape sequences dropped, and other character sets pass through as
// Latin-1 (wrong, but never invalid).
std::string CompoundTextToUtf8(std::string_view bytes);

// The Latin-1 bytes of a UTF-8 text when every character is in Latin-1.
std::optional<std::string> Utf8ToLatin1(std::string_view utf8);

// Shortens valid UTF-8 to at most `maxBytes` without splitting a character.
std::string CutUtf8(std::string text, std::size_t maxBytes);

}  // namespace popsweep::x11
