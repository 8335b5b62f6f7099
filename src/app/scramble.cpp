/*
 * Scrambles a text into a key and compares that key, byte for byte, with a fixed table of seven
 * scrambled words, each paired with a caption, and with one separate hidden word. Callers first
 * pass the text through ScrambleText, then give the result to CaptionForText or IsHiddenWord. No
 * state is kept between calls.
 */
#include "app/scramble.h"

#include <array>

namespace popsweep {

std::string ScrambleText(std::string_view text) {
    std::string scrambled;
    int position = 0;
    for (char c : text) {
        ++position;
        unsigned value = static_cast<unsigned char>(c);
        if (value >= 'A' && value <= 'Z') value += 'a' - 'A';
        // Positions count from 1, so "Ab" gives 'a' (97) plus 1, which is 98, then 'b' (98) plus
        // 2, which is 100: the key is "bd".
        value += static_cast<unsigned>(position);
        if (value == 260 || value == 261) continue;
        if (value > 255) {
            scrambled += std::to_string(value);
        } else {
            scrambled += static_cast<char>(value);
        }
    }
    return scrambled;
}

namespace {

struct StoredCaption {
    std::string_view scrambled;
    const char* caption;
};

// The first one also puts the logo to rest.
constexpr std::array<StoredCaption, 7> kStoredCaptions = {{
    {"qqsw|klx", "PopSweep Zavere is taking a nap..."},
    {"{cyiwk", "Zavere says: keep your desktop tidy!"},
    {"tyhiu", "Sweep, sweep, sweep..."},
    {"igopt&~w{vo", "Hello to you too!"},
    {"ujdrp&\x80w~", "You're welcome!"},
    {"qgqkzou", "Tux approves of this rule"},
    {"xjr$fxl(\x82y\x80", "I'm the Zavere, the pop-up sweeper"},
}};

constexpr std::string_view kHiddenWord = "qqsgtxu";

}  // namespace

std::optional<SpecialCaption> CaptionForText(std::string_view scrambled) {
    for (std::size_t i = 0; i < kStoredCaptions.size(); ++i) {
        if (kStoredCaptions[i].scrambled == scrambled) {
            // Only the table's first entry sets restingLogo.
            return SpecialCaption{kStoredCaptions[i].caption, i == 0};
        }
    }
    return std::nullopt;
}

bool IsHiddenWord(std::string_view scrambled) { return scrambled == kHiddenWord; }

}  // namespace popsweep
