/*
 * Converts text from X window properties into valid UTF-8, and back to Latin-1. RepairUtf8 checks
 * each sequence against the well-formed UTF-8 ranges, copying good ones and replacing bad ones.
 * Latin1ToUtf8 widens each byte to one or two bytes. CompoundTextToUtf8 splits its input at escape
 * and CSI sequences and sends each segment through one of those two functions. Utf8ToLatin1 fails
 * on any character above U+00FF, and CutUtf8 trims to a byte limit on a character boundary.
 */
#include "platform/x11/x_text.h"

namespace popsweep::x11 {

namespace {

// U+FFFD in UTF-8, appended once for each ill-formed subsequence.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Handles only code points below 0x800, which covers every Latin-1 byte: 0xE9 becomes 0xC3 0xA9.
void AppendUtf8(std::string& out, unsigned codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

}  // namespace

std::string RepairUtf8(std::string_view bytes, bool truncated) {
    std::string out;
    out.reserve(bytes.size());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // ASCII bytes are copied one at a time with no further checks.
        if (lead < 0x80) {
            out += bytes[i++];
            continue;
        }
        // The bounds of the second byte exclude overlong forms, surrogates and
        // code points past U+10FFFF; later bytes are plain continuation bytes.
        int need = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead == 0xE0) {
            need = 2, low = 0xA0;
        } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
            need = 2;
        } else if (lead == 0xED) {
            need = 2, high = 0x9F;
        } else if (lead == 0xF0) {
            need = 3, low = 0x90;
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            need = 3;
        } else if (lead == 0xF4) {
            need = 3, high = 0x8F;
        } else {
            // Stray continuation bytes, 0xC0, 0xC1 and every byte from 0xF5 up can start no
            // sequence, so each becomes its own replacement.
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        int got = 0;
        while (got < need && j < n) {
            const auto c = static_cast<unsigned char>(bytes[j]);
            // Only the first continuation byte has the narrowed range; after 0xE0, for example, a
            // 0x9F fails, because E0 9F would start an overlong form.
            const bool fits = got == 0 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
            if (!fits) break;
            ++j, ++got;
        }
        // A short sequence becomes one replacement, and scanning resumes at the byte that broke
        // it, so E2 82 41 gives U+FFFD then "A". A sequence cut off by the end of truncated input
        // ends the output instead.
        if (got == need) {
            out.append(bytes.substr(i, j - i));
        } else if (j == n && truncated) {
            break;
        } else {
            out += kReplacement;
        }
        i = j;
    }
    return out;
}

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) AppendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

std::string CompoundTextToUtf8(std::string_view bytes) {
    constexpr char kEsc = '\x1B';
    constexpr unsigned char kCsi = 0x9B;
    std::string out;
    // Segments are read as Latin-1 until ESC % G switches to UTF-8 and ESC % @ switches back; any
    // other escape keeps the current mode.
    bool utf8Segment = false;
    std::string segment;
    auto flush = [&] {
        out += utf8Segment ? RepairUtf8(segment) : Latin1ToUtf8(segment);
        segment.clear();
    };
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Byte 0x9B is a CSI only in Latin-1 mode. Inside a UTF-8 segment it is a continuation
        // byte, so it stays in the segment.
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (bytes[i] == kEsc) {
            // ESC, intermediate bytes 0x20-0x2F, one final byte 0x30-0x7E.
            std::size_t j = i + 1;
            while (j < n && bytes[j] >= 0x20 && bytes[j] <= 0x2F) ++j;
            const std::string_view intermediates = bytes.substr(i + 1, j - i - 1);
            const char final = j < n ? bytes[j] : '\0';
            // Text before an escape is converted in the mode that applied to it, before the escape
            // can change the mode.
            flush();
            if (intermediates == "%" && final == 'G') utf8Segment = true;
            else if (intermediates == "%" && final == '@') utf8Segment = false;
            // An escape cut off by the end of the text consumes the rest of the input.
            i = j < n ? j + 1 : n;
        } else if (c == kCsi && !utf8Segment) {
            // Direction controls: parameters 0x30-0x3F, intermediates, a final 0x40-0x7E.
            std::size_t j = i + 1;
            while (j < n && static_cast<unsigned char>(bytes[j]) < 0x40) ++j;
            flush();
            i = j < n ? j + 1 : n;
        } else {
            segment += bytes[i++];
        }
    }
    // The last segment has no escape after it, so it is flushed here.
    flush();
    return out;
}

std::optional<std::string> Utf8ToLatin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            // 0xC2 and 0xC3 lead exactly U+0080 to U+00FF, and their low two bits supply the top
            // of the Latin-1 byte: C3 A9 gives 0xE9.
            const auto next = static_cast<unsigned char>(utf8[++i]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            out += static_cast<char>(((c & 0x03) << 6) | (next & 0x3F));
        } else {
            // Any other lead byte means a character above U+00FF or a malformed one; a 0xC2 or
            // 0xC3 at the very end has no second byte and also lands here.
            return std::nullopt;
        }
    }
    return out;
}

std::string CutUtf8(std::string text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // Steps back over continuation bytes from the first byte past the limit, so a character that
    // straddles the limit is dropped whole: cutting "aé" (61 C3 A9) to 2 bytes gives "a".
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace popsweep::x11
