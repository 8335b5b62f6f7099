// Fuzz harness for the profile file writer and reader: whatever the file holds,
// a write that is accepted must read back exactly and change no other value,
// and a refused write must leave the file byte for byte as it was.
//
// Input: section 0x1F key 0x1F value 0x1F second-key 0x1F initial file content.
// The four names cannot hold 0x1F; the file content can hold every byte.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/profile_file.h"

namespace {

using popsweep::FileOps;
using popsweep::ProfileFile;

// Durability is not what is being tested; skipping the flushes keeps the
// harness fast.
class NoSyncOps : public FileOps {
public:
    int fsync(int) override { return 0; }
};

std::string ScratchFile() {
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/popsweep-fuzz-XXXXXX";
        if (!mkdtemp(tmpl.data())) std::abort();
        static std::string folder = tmpl;
        std::atexit([] {
            ::unlink((folder + "/f.ini").c_str());
            ::rmdir(folder.c_str());
        });
        return tmpl + "/f.ini";
    }();
    return path;
}

void Put(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) std::abort();
}

std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

// A fallback no profile value can equal by accident of the probe's choice.
constexpr const char* kAbsent = "\x01" "absent";

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The reader's notion of one name: blanks and tabs around it do not count, nor
// does ASCII letter case. Written here again so that the harness does not take
// the code under test on trust.
std::string Canonical(std::string_view name) {
    while (!name.empty() && Blank(name.front())) name.remove_prefix(1);
    while (!name.empty() && Blank(name.back())) name.remove_suffix(1);
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool HasBreakOrNul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool Representable(std::string_view section, std::string_view key, std::string_view value) {
    if (HasBreakOrNul(section) || HasBreakOrNul(key) || HasBreakOrNul(value)) return false;
    if (section.find(']') != std::string_view::npos) return false;
    if (key.empty() || key.find('=') != std::string_view::npos || key.front() == '[') return false;
    return !Blank(key.front()) && !Blank(key.back());
}

// A name or value in the file ends at its first NUL byte, as it does for the
// system's reader, which keeps each one as a C string.
std::string UpToNul(std::string text) {
    text.resize(std::min(text.size(), text.find('\0')));
    return text;
}

// Names worth probing: every section header and key name the initial content
// appears to hold (a rough split is enough), as the reader takes them (up to a
// NUL), plus a few fixed ones.
std::vector<std::pair<std::string, std::string>> Probes(const std::string& content,
                                                        const std::string& section,
                                                        const std::string& key) {
    std::vector<std::pair<std::string, std::string>> probes = {
        {"Options", "Log"}, {section, "other"}, {"other", key}, {section, key + "x"}};
    std::string current;
    std::size_t pos = 0;
    while (pos < content.size() && probes.size() < 24) {
        std::size_t end = content.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = content.size();
        const std::string line = content.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t open = line.find('[');
        const std::size_t close = line.find(']');
        const std::size_t eq = line.find('=');
        if (open != std::string::npos && close != std::string::npos && close > open) {
            current = UpToNul(line.substr(open + 1, close - open - 1));
        } else if (eq != std::string::npos) {
            probes.emplace_back(current, UpToNul(line.substr(0, eq)));
        }
    }
    return probes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t sep = input.find('\x1f', pos);
        if (sep == std::string::npos) return 0;
        parts.push_back(input.substr(pos, sep - pos));
        pos = sep + 1;
    }
    const std::string& section = parts[0];
    const std::string& key = parts[1];
    const std::string& value = parts[2];
    const std::string& key2 = parts[3];
    const std::string content = input.substr(pos);

    NoSyncOps ops;
    const std::string path = ScratchFile();
    Put(path, content);

    const auto probes = Probes(content, section, key);
    std::vector<std::string> before;
    for (const auto& [s, k] : probes) {
        before.push_back(ProfileFile::Read(path, s, k, kAbsent));
        Check(before.back().find('\0') == std::string::npos, "value read past a NUL");
    }
    // Other buffer sizes must not upset the reader.
    (void)ProfileFile::Read(path, section, key, value, 0);
    Check(ProfileFile::Read(path, section, key, value, 1).empty(), "one-byte buffer not empty");

    const bool accepted = ProfileFile::Write(path, section, key, value, ops);
    Check(accepted == Representable(section, key, value), "accepted a write iff representable");
    if (!accepted) {
        Check(Get(path) == content, "refused write changed the file");
        return 0;
    }

    const std::string expected = value.substr(0, 254);
    Check(ProfileFile::Read(path, section, key, kAbsent) == expected, "value read back");
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const auto& [s, k] = probes[i];
        if (Canonical(s) == Canonical(section) && Canonical(k) == Canonical(key)) continue;
        Check(ProfileFile::Read(path, s, k, kAbsent) == before[i], "other value changed");
    }

    // Writing the same again changes nothing at all.
    const std::string once = Get(path);
    Check(ProfileFile::Write(path, section, key, value, ops), "repeated write refused");
    Check(Get(path) == once, "repeated write changed the file");

    // WriteMany gives the file that one Write per pair would.
    if (Representable(section, key2, value)) {
        Check(ProfileFile::Write(path, section, key2, value, ops), "second key refused");
        const std::string sequential = Get(path);
        Put(path, content);
        Check(ProfileFile::WriteMany(path, section, {{key, value}, {key2, value}}, ops),
              "WriteMany refused");
        Check(Get(path) == sequential, "WriteMany differs from Write per pair");
    }
    return 0;
}
