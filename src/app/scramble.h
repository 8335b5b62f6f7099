// The Window Title box's little games: every text shown there is scrambled and
// compared with a few stored words, which change the window caption; the logo
// keeps one more word for a hidden message. The words exist here only scrambled.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace popsweep {

// Lower-cases the text, then shifts the byte at 1-based position i up by i;
// a result of 260 or 261 gives nothing, one above 255 gives its decimal digits.
std::string ScrambleText(std::string_view text);

struct SpecialCaption {
    std::string caption;
    bool restingLogo = false;  // the logo shows the disabled picture
};

// The caption a scrambled text calls up, or nullopt when it is none of the
// stored words (the caption is then the program's window title).
std::optional<SpecialCaption> CaptionForText(std::string_view scrambled);

// Whether the scrambled text is the logo's hidden word.
bool IsHiddenWord(std::string_view scrambled);

}  // namespace popsweep
