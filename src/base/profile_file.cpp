#include "base/profile_file.h"

#include <optional>

#include "base/ascii.h"

namespace popsweep {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Names match without regard to ASCII letter case or surrounding blanks; every
// other byte, 8-bit code-page letters included, must be equal. A name read from
// the file holds no NUL (see UpToNul), so a name asked for with one matches none.
bool SameName(std::string_view a, std::string_view b) {
    return EqualsIgnoringAsciiCase(Trim(a), Trim(b));
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

bool HasMatchingQuotes(std::string_view text) {
    return text.size() >= 2 && IsQuote(text.front()) && text.front() == text.back();
}

// One line of the file: [begin, end) is its text, `next` the start of the line
// after its terminator (CR LF, LF or CR).
struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;
};

std::optional<Line> LineAt(std::string_view content, std::size_t pos) {
    if (pos >= content.size()) return std::nullopt;
    const std::size_t end = content.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) return Line{pos, content.size(), content.size()};
    std::size_t next = end + 1;
    if (content[end] == '\r' && next < content.size() && content[next] == '\n') ++next;
    return Line{pos, end, next};
}

// The system's reader keeps every section name, key name and value as a C string,
// so each ends at its first NUL byte, and what follows it up to the line end is not
// read. Such bytes come from a crash that left a block of zeros in the file, or from
// a program that wrote a whole fixed-size buffer: "Status=1" and then NULs is read as 1.
std::string_view UpToNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

// What a line means: a section header "[name]" (text after the "]" is ignored),
// a key line "key=value", or nothing (blank lines, lines without "=", and a
// "[" line that never closes). The "[", "]" and "=" that shape the line are looked
// for in the whole line; the name and value found then end at a NUL.
struct Parsed {
    enum class Kind { Other, Section, Key } kind = Kind::Other;
    std::string_view name;   // section or key name, as written up to a NUL
    std::string_view value;  // raw text after the "=" of a key line, up to a NUL
};

Parsed ParseLine(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && IsBlank(text[start])) ++start;
    text.remove_prefix(start);
    Parsed parsed;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close != std::string_view::npos) {
            parsed.kind = Parsed::Kind::Section;
            parsed.name = UpToNul(text.substr(1, close - 1));
        }
        return parsed;
    }
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) return parsed;
    parsed.kind = Parsed::Kind::Key;
    parsed.name = UpToNul(text.substr(0, eq));
    parsed.value = UpToNul(text.substr(eq + 1));
    return parsed;
}

std::string_view DecodeValue(std::string_view raw) {
    raw = Trim(raw);
    if (HasMatchingQuotes(raw)) raw = raw.substr(1, raw.size() - 2);
    return raw;
}

// Quotes a value that reading would otherwise change: blanks at its ends would be
// trimmed and a pair of matching outer quotes would be taken off.
std::string EncodeValue(std::string_view value) {
    const bool needsQuotes = (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back())))
                             || HasMatchingQuotes(value);
    if (!needsQuotes) return std::string(value);
    std::string quoted;
    quoted.reserve(value.size() + 2);
    quoted += '"';
    quoted += value;
    quoted += '"';
    return quoted;
}

bool HasLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool CanWriteSection(std::string_view section) {
    return !HasLineBreakOrNul(section) && section.find(']') == std::string_view::npos;
}

bool CanWritePair(std::string_view key, std::string_view value) {
    if (key.empty() || HasLineBreakOrNul(key) || HasLineBreakOrNul(value)) return false;
    if (key.find('=') != std::string_view::npos || key.front() == '[') return false;
    return !IsBlank(key.front()) && !IsBlank(key.back());
}

std::string Cut(std::string_view text, std::size_t bufferSize) {
    if (bufferSize == 0) return {};
    return std::string(text.substr(0, bufferSize - 1));
}

// Sets key in section of the in-memory file content; the names are already known
// to be representable.
void SetInContent(std::string& content, std::string_view section, std::string_view key,
                  std::string_view value) {
    const std::string keyLine = std::string(key) + "=" + EncodeValue(value);

    bool inSection = false;
    std::optional<Line> header;    // the first matching section's header line
    std::optional<Line> lastKey;   // the last key line of that section
    for (auto line = LineAt(content, 0); line; line = LineAt(content, line->next)) {
        const Parsed parsed =
            ParseLine(std::string_view(content).substr(line->begin, line->end - line->begin));
        if (parsed.kind == Parsed::Kind::Section) {
            if (inSection) break;
            if (SameName(parsed.name, section)) {
                inSection = true;
                header = line;
            }
        } else if (parsed.kind == Parsed::Kind::Key && inSection) {
            if (SameName(parsed.name, key)) {
                // Only the text of the line changes; its own line end stays.
                content.replace(line->begin, line->end - line->begin, keyLine);
                return;
            }
            lastKey = line;
        }
    }

    // A file whose last line has no terminator gets one before anything is added
    // after that line, so the added text does not run into it.
    auto insertAfter = [&content](const Line& line, const std::string& text) {
        if (line.next == line.end) {
            content.insert(line.next, "\r\n" + text);
        } else {
            content.insert(line.next, text);
        }
    };
    if (header) {
        insertAfter(lastKey ? *lastKey : *header, keyLine + "\r\n");
        return;
    }
    std::string added = "[" + std::string(section) + "]\r\n" + keyLine + "\r\n";
    if (!content.empty() && content.back() != '\n' && content.back() != '\r') {
        added.insert(0, "\r\n");
    }
    content += added;
}

}  // namespace

std::string ProfileFile::Read(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view fallback,
                              std::size_t bufferSize) {
    const ReadResult file = ReadWholeFile(path);
    if (file.status != ReadResult::Status::Ok) return Cut(fallback, bufferSize);
    const std::string_view content = file.data;

    // Only the first section of a name counts, as with the system's own reader;
    // a repeated section further down is never consulted.
    bool inSection = false;
    for (auto line = LineAt(content, 0); line; line = LineAt(content, line->next)) {
        const Parsed parsed = ParseLine(content.substr(line->begin, line->end - line->begin));
        if (parsed.kind == Parsed::Kind::Section) {
            if (inSection) break;
            inSection = SameName(parsed.name, section);
        } else if (parsed.kind == Parsed::Kind::Key && inSection && SameName(parsed.name, key)) {
            return Cut(DecodeValue(parsed.value), bufferSize);
        }
    }
    return Cut(fallback, bufferSize);
}

bool ProfileFile::Write(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value, FileOps& ops) {
    return WriteMany(path, section, {{std::string(key), std::string(value)}}, ops);
}

bool ProfileFile::WriteMany(const std::string& path, std::string_view section,
                            const std::vector<std::pair<std::string, std::string>>& values,
                            FileOps& ops) {
    if (!CanWriteSection(section)) return false;

    const ReadResult file = ReadWholeFile(path);
    // A file we cannot read is never replaced: that would throw away what it holds.
    if (file.status == ReadResult::Status::Error) return false;
    const bool existed = file.status == ReadResult::Status::Ok;

    std::string content = file.data;
    bool allWritten = true;
    bool anyApplied = false;
    for (const auto& [key, value] : values) {
        if (!CanWritePair(key, value)) {
            allWritten = false;
            continue;
        }
        SetInContent(content, section, key, value);
        anyApplied = true;
    }
    if (!anyApplied) return allWritten;
    // Rewriting identical bytes would only wear the disk; the file already says it.
    if (existed && content == file.data) return allWritten;
    return WriteFileAtomically(path, content, ops) && allWritten;
}

}  // namespace popsweep
