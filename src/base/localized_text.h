// Looks up the program's captions, messages and log words in the current
// language pack, falling back to the built-in English text.
#pragma once

#include <string>

namespace popsweep {

struct Settings;

class TextLookup {
public:
    // The pack is programFolder/language/<settings.Language>.ini, worked out
    // anew at each lookup, so a change of Language takes effect at once.
    TextLookup(std::string programFolder, const Settings& settings);

    // The pack's text of key in section, or `fallback` when the pack does not
    // supply it (no file, no key, or the text "** error **"). Every call reads
    // the file: there is no cache. An empty text in the pack is returned as is.
    std::string LocalizedText(const std::string& fallback, const std::string& section,
                              const std::string& key) const;

    // The pack file for the current Language. When no file of exactly that name
    // exists, a file whose name differs only in ASCII letter case is taken. A
    // Language that is not a plain file name (empty, ".", "..", or holding "/" or
    // NUL) names no pack: the result is empty and every lookup gives its fallback.
    std::string packPath() const;

private:
    std::string programFolder_;
    const Settings& settings_;
};

}  // namespace popsweep
