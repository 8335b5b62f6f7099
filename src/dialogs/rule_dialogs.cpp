/*
 * Maps text positions to and from the one-character markers that begin a stored rule, builds
 * stored rules, and folds letter case for the rule search. FoldCase walks the UTF-8 bytes and
 * rewrites a two-byte capital in place with its two-byte small letter, so the folded text keeps
 * the original's byte length. ContainsIgnoringCase folds both sides and searches the folded texts.
 */
#include "dialogs/rule_dialogs.h"

#include "base/ascii.h"

namespace popsweep {

char MarkerOf(TextPosition position) {
    // Middle, and any value outside the three named ones, falls through to '*'.
    switch (position) {
        case TextPosition::Start:
            return '#';
        case TextPosition::End:
            return '%';
        case TextPosition::Middle:
            break;
    }
    return '*';
}

TextPosition PositionOfMarker(char marker, TextPosition fallback) {
    switch (marker) {
        case '#':
            return TextPosition::Start;
        case '*':
            return TextPosition::Middle;
        case '%':
            return TextPosition::End;
        default:
            return fallback;
    }
}

std::string ComposeRule(TextPosition position, std::string_view text) {
    // Example: End and "Ads" give "%Ads".
    std::string rule(1, MarkerOf(position));
    rule += text;
    return rule;
}

namespace {

// The small letter of a capital whose code point takes two bytes in UTF-8;
// the code point itself otherwise. Every result takes two bytes too.
unsigned SmallLetterOf(unsigned cp) {
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 0x20;  // Latin-1
    // In this block capitals alternate with their small letters: even code points are capitals,
    // except from 0x139 to 0x148 and 0x179 to 0x17E, where odd ones are. So 0x141 becomes 0x142.
    // The five listed code points stay as they are.
    if (cp >= 0x100 && cp <= 0x17F) {                              // Latin Extended-A
        if (cp == 0x130 || cp == 0x131 || cp == 0x138 || cp == 0x149 || cp == 0x17F) return cp;
        if (cp == 0x178) return 0xFF;
        const bool oddCapitals = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
        const bool capital = oddCapitals ? (cp % 2 == 1) : (cp % 2 == 0);
        return capital ? cp + 1 : cp;
    }
    if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2) return cp + 0x20;  // Greek
    if (cp >= 0x410 && cp <= 0x42F) return cp + 0x20;                 // Cyrillic
    if (cp >= 0x400 && cp <= 0x40F) return cp + 0x50;
    return cp;
}

}  // namespace

std::string FoldCase(std::string_view text) {
    std::string folded(text);
    for (std::size_t i = 0; i < folded.size(); ++i) {
        const auto lead = static_cast<unsigned char>(folded[i]);
        if (lead < 0x80) {
            folded[i] = AsciiLower(folded[i]);
            continue;
        }
        // Only two-byte sequences hold letters that fold; anything else, valid
        // or not, stands as it is.
        if ((lead & 0xE0) != 0xC0 || i + 1 >= folded.size()) continue;
        const auto trail = static_cast<unsigned char>(folded[i + 1]);
        if ((trail & 0xC0) != 0x80) continue;
        // Example: the bytes C3 89 give 0xC9, which folds to 0xE9 and is written back as C3 A9.
        const unsigned cp = ((lead & 0x1Fu) << 6) | (trail & 0x3Fu);
        const unsigned small = SmallLetterOf(cp);
        if (small != cp) {
            folded[i] = static_cast<char>(0xC0 | (small >> 6));
            folded[i + 1] = static_cast<char>(0x80 | (small & 0x3F));
        }
        // Steps over the trail byte, so it is never read as a lead byte.
        ++i;
    }
    return folded;
}

bool ContainsIgnoringCase(std::string_view haystack, std::string_view needle) {
    return FoldCase(haystack).find(FoldCase(needle)) != std::string::npos;
}

}  // namespace popsweep
