/*
 * Reads the URL stored inside one browser cache entry file, and recognises entry file names by
 * their shape; listCache uses both. For a Firefox entry, the last word of the file gives the end
 * of the body, where the metadata header starts; the key after it has its leading tags removed by
 * UrlOfFirefoxKey. For a Chromium entry, a 24-byte header at the start must hold the expected
 * magic value, and the key that follows ends with the URL. Any size or offset that does not fit
 * inside the file gives nothing.
 */
#include "platform/browsers/cache_entry_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace popsweep {

namespace {

constexpr std::uint32_t kFirefoxEncrypted = 0x80000000u;
constexpr std::uint32_t kFirefoxChunkSize = 256 * 1024;
constexpr std::uint64_t kChromiumMagic = 0xfcfb6d1ba7725c30ull;
constexpr std::size_t kMaxKey = 64 * 1024;

// Loops because pread may return fewer bytes than asked for. A return of 0 (end of file) or an
// error fails the read.
bool ReadAt(int fd, void* buffer, std::size_t size, off_t offset) {
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, offset);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

std::uint32_t BigEndian32(const unsigned char* b) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           b[3];
}

std::uint32_t Little32(const unsigned char* b) {
    return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
           (std::uint32_t{b[3]} << 24);
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::optional<std::string> UrlOfFirefoxKey(std::string_view key) {
    std::size_t i = 0;
    while (i < key.size()) {
        if (key[i] == ':') return std::string(key.substr(i + 1));
        // Skip this tag's value: up to a comma that is not doubled.
        ++i;
        while (true) {
            const std::size_t comma = key.find(',', i);
            if (comma == std::string_view::npos) return std::nullopt;
            if (comma + 1 < key.size() && key[comma + 1] == ',') {
                i = comma + 2;
                continue;
            }
            i = comma + 1;
            break;
        }
    }
    return std::nullopt;
}

std::string UrlOfChromiumKey(std::string_view key) {
    const std::size_t blank = key.rfind(' ');
    return std::string(blank == std::string_view::npos ? key : key.substr(blank + 1));
}

std::optional<std::string> UrlOfFirefoxEntry(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 8) return std::nullopt;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    unsigned char tail[8];
    if (!ReadAt(fd, tail, sizeof tail, static_cast<off_t>(size - 8))) return std::nullopt;
    // Newer files end with the format version and the metadata offset, older
    // ones with the offset alone; a known version in the word before tells.
    const std::uint32_t before = BigEndian32(tail);
    const std::uint32_t last = BigEndian32(tail + 4);
    const bool versioned = before == 4;
    if (last & kFirefoxEncrypted) return std::nullopt;
    const std::uint64_t body = last;
    const std::uint64_t trailer = versioned ? 8 : 4;
    // The metadata starts after the body, four bytes, and two bytes per 256 KiB chunk. For
    // example, a body of 1000 bytes is one chunk, so the header is at 1000 + 4 + 2 = 1006; a body
    // of 300000 bytes is two chunks, so the header is at 300008.
    const std::uint64_t chunks = (body + kFirefoxChunkSize - 1) / kFirefoxChunkSize;
    const std::uint64_t header = body + 4 + chunks * 2;
    if (header + 32 + trailer > size) return std::nullopt;
    unsigned char words[32];
    if (!ReadAt(fd, words, sizeof words, static_cast<off_t>(header))) return std::nullopt;
    const std::uint32_t version = BigEndian32(words);
    // Version 1 had no flags word: the key size is the last of seven.
    std::uint64_t keyStart = 0;
    std::uint32_t keySize = 0;
    // Both layouts read the key size from the word at byte 24; only the key's start differs. Any
    // version outside 1 to 4 is rejected.
    if (version == 1) {
        keySize = BigEndian32(words + 24);
        keyStart = header + 28;
    } else if (version >= 2 && version <= 4) {
        keySize = BigEndian32(words + 24);
        keyStart = header + 32;
    } else {
        return std::nullopt;
    }
    // Keys longer than 64 KiB, empty keys, and keys that would run into the trailer are refused.
    if (keySize == 0 || keySize > kMaxKey || keyStart + keySize + trailer > size)
        return std::nullopt;
    std::string key(keySize, '\0');
    if (!ReadAt(fd, key.data(), keySize, static_cast<off_t>(keyStart))) return std::nullopt;
    return UrlOfFirefoxKey(key);
}

std::optional<std::string> UrlOfChromiumEntry(int fd) {
    unsigned char header[24];
    if (!ReadAt(fd, header, sizeof header, 0)) return std::nullopt;
    // The 64-bit magic is assembled from two little-endian words. The key length is at byte 12,
    // and the key starts right after the 24-byte header.
    const std::uint64_t magic = Little32(header) | (std::uint64_t{Little32(header + 4)} << 32);
    if (magic != kChromiumMagic) return std::nullopt;
    const std::uint32_t keyLength = Little32(header + 12);
    if (keyLength == 0 || keyLength > kMaxKey) return std::nullopt;
    std::string key(keyLength, '\0');
    if (!ReadAt(fd, key.data(), keyLength, 24)) return std::nullopt;
    return UrlOfChromiumKey(key);
}

// Exactly 40 hex digits, upper or lower case.
bool IsFirefoxEntryName(std::string_view name) {
    if (name.size() != 40) return false;
    for (char c : name) {
        if (!IsHex(c)) return false;
    }
    return true;
}

// Exactly 16 hex digits followed by "_0", as in "0123456789abcdef_0"; names with any other suffix
// are not taken.
bool IsChromiumEntryName(std::string_view name) {
    if (name.size() != 18 || name.substr(16) != "_0") return false;
    for (char c : name.substr(0, 16)) {
        if (!IsHex(c)) return false;
    }
    return true;
}

}  // namespace popsweep
