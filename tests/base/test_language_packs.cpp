// The language packs that ship with the program, each checked against English.ini:
// the same sections and keys, texts the profile reader gives back whole, access keys
// where the captions have them, and the shapes the program builds its lines around.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/profile_file.h"

namespace popsweep {
namespace {

namespace fs = std::filesystem;

const std::string kLanguageFolder = POPSWEEP_SOURCE_DIR "/data/language";
const std::string kEnglishPack = kLanguageFolder + "/English.ini";
constexpr std::string_view kAbsent = "** error **";
constexpr std::size_t kLongestText = ProfileFile::kBufferSize - 1;

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return AsciiLower(c); });
    return lower;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// A pack as its lines lay it out: the section and key of every key line, in file
// order, with the names lower-cased because the reader ignores their letter case; and
// every line that is neither blank, a section header nor a key line, which the reader
// would pass over in silence.
struct Layout {
    std::vector<std::string> keys;  // "section/key"
    std::vector<std::string> strayLines;
};

Layout ReadLayout(const std::string& content) {
    Layout layout;
    std::string section;
    std::istringstream lines(content);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string_view text = Trim(line);
        if (text.empty()) continue;
        if (text.front() == '[' && text.find(']') != std::string_view::npos) {
            section = AsciiLower(Trim(text.substr(1, text.find(']') - 1)));
        } else if (const std::size_t eq = text.find('='); eq != std::string_view::npos) {
            layout.keys.push_back(section + "/" + AsciiLower(Trim(text.substr(0, eq))));
        } else {
            layout.strayLines.push_back(line);
        }
    }
    return layout;
}

// The full text of a key as the program's reader finds it, without the cut at the
// buffer size, so that an over-long text shows as one; "** error **" when absent.
std::string FullText(const std::string& pack, const std::string& sectionAndKey) {
    const std::size_t slash = sectionAndKey.find('/');
    return ProfileFile::Read(pack, sectionAndKey.substr(0, slash),
                             sectionAndKey.substr(slash + 1), kAbsent, 1 << 16);
}

std::string Text(const std::string& pack, std::string_view section, std::string_view key) {
    return FullText(pack, std::string(section) + "/" + std::string(key));
}

// Where the platform's captions see an access key: an "&" before any character but a
// second "&" (which shows one "&") or a blank. An "&" before a blank or at the end
// marks nothing and shows up as a stray sign or underlines the blank.
struct Ampersands {
    std::vector<std::size_t> keys;  // position of each marked character
    int dangling = 0;
};

Ampersands FindAccessKeys(std::string_view caption) {
    Ampersands found;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (i + 1 == caption.size() || IsBlank(caption[i + 1])) {
            ++found.dangling;
        } else if (caption[i + 1] == '&') {
            ++i;
        } else {
            found.keys.push_back(i + 1);
        }
    }
    return found;
}

// The key a caption's marked character stands for, in lower case: ASCII letters and
// the Latin-1 letters (two-byte UTF-8) fold, other characters compare as their bytes.
std::string KeyAt(std::string_view caption, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(caption[pos]);
    if (lead < 0x80) return std::string(1, AsciiLower(caption[pos]));
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    std::string key(caption.substr(pos, length));
    if (lead == 0xC3 && key.size() == 2) {
        const auto second = static_cast<unsigned char>(key[1]);
        // U+00C0..U+00DE are the upper-case letters (U+00D7 is the multiplication sign).
        if (second >= 0x80 && second <= 0x9E && second != 0x97) key[1] = char(second + 0x20);
    }
    return key;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned min = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, min = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, min = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, min = 0x10000;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        unsigned code = lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::vector<std::string> ShippedPacks() {
    std::vector<std::string> packs;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(kLanguageFolder, error)) {
        if (entry.is_regular_file() && AsciiLower(entry.path().extension().string()) == ".ini") {
            packs.push_back(entry.path().string());
        }
    }
    std::sort(packs.begin(), packs.end());
    return packs;
}

class LanguagePack : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // Every other check measures a pack against the English one.
        ASSERT_FALSE(english().keys.empty()) << "no keys read from " << kEnglishPack;
    }

    const std::string& pack() const { return GetParam(); }

    static const Layout& english() {
        static const Layout layout = ReadLayout(ReadWhole(kEnglishPack));
        return layout;
    }
};

TEST_P(LanguagePack, HasTheSectionsAndKeysOfEnglishInTheSameOrder) {
    const Layout layout = ReadLayout(ReadWhole(pack()));
    EXPECT_EQ(layout.keys, english().keys);
    EXPECT_TRUE(layout.strayLines.empty()) << "first stray line: " << layout.strayLines.front();
}

TEST_P(LanguagePack, IsUtf8TextWithCrLfLineEnds) {
    const std::string content = ReadWhole(pack());
    ASSERT_FALSE(content.empty());
    EXPECT_TRUE(IsValidUtf8(content));
    EXPECT_NE(content.substr(0, 3), "\xEF\xBB\xBF")
        << "a byte-order mark hides the first section from the reader";
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '\r') {
            ASSERT_TRUE(i + 1 < content.size() && content[i + 1] == '\n') << "lone CR at " << i;
        } else if (content[i] == '\n') {
            ASSERT_TRUE(i > 0 && content[i - 1] == '\r') << "LF without CR at " << i;
        }
    }
    EXPECT_TRUE(content.size() >= 2 && content.compare(content.size() - 2, 2, "\r\n") == 0)
        << "the last line has no line end";
}

TEST_P(LanguagePack, EveryTextIsPresentFitsAndKeepsItsOuterBlanks) {
    for (const std::string& key : english().keys) {
        SCOPED_TRACE(key);
        const std::string text = FullText(pack(), key);
        const std::string englishText = FullText(kEnglishPack, key);
        EXPECT_NE(text, kAbsent);
        EXPECT_LE(text.size(), kLongestText) << text;
        // The program puts its own blanks around some texts (the rule count after
        // MAIN/108) and keeps the one that Search/113 ends with.
        EXPECT_EQ(!text.empty() && IsBlank(text.front()),
                  !englishText.empty() && IsBlank(englishText.front())) << text;
        EXPECT_EQ(!text.empty() && IsBlank(text.back()),
                  !englishText.empty() && IsBlank(englishText.back())) << text;
    }
}

// Texts that the program takes apart or joins to other text.
bool StartsWithAsciiAccessKey(const std::string& text) {
    if (text.size() < 2 || text[0] != '&') return false;
    const char c = AsciiLower(text[1]);
    return c >= 'a' && c <= 'z';
}

struct ShapeCase {
    const char* section;
    const char* key;
    const char* why;
    bool (*holds)(const std::string& text);
};

const ShapeCase kShapes[] = {
    {"VERSION", "100", "a pack below version 105 is reported as outdated at every start",
     [](const std::string& t) { return t == "105"; }},
    {"Log", "100", "the window handle follows without a blank",
     [](const std::string& t) { return !t.empty() && t.back() == ':'; }},
    {"Log", "101", "the rule's text follows, closed by a second apostrophe",
     [](const std::string& t) { return !t.empty() && t.back() == '\''; }},
    // The cookie manager's one-letter buttons take the first two characters of these,
    // and the Modify dialog's caption is MAIN/102 less its first character.
    {"MAIN", "100", "starts with its access key, an ASCII letter",
     StartsWithAsciiAccessKey},
    {"MAIN", "101", "starts with its access key, an ASCII letter",
     StartsWithAsciiAccessKey},
    {"MAIN", "102", "starts with its access key, an ASCII letter",
     StartsWithAsciiAccessKey},
};

TEST_P(LanguagePack, TextsTheProgramBuildsOnKeepTheirShape) {
    for (const ShapeCase& shape : kShapes) {
        const std::string text = Text(pack(), shape.section, shape.key);
        EXPECT_TRUE(shape.holds(text)) << shape.section << "/" << shape.key << " = \"" << text
                                       << "\": " << shape.why;
    }
}

TEST_P(LanguagePack, CaptionsKeepExactlyTheAccessKeysOfEnglish) {
    for (const std::string& key : english().keys) {
        SCOPED_TRACE(key);
        const std::string text = FullText(pack(), key);
        const Ampersands marks = FindAccessKeys(text);
        const Ampersands englishMarks = FindAccessKeys(FullText(kEnglishPack, key));
        EXPECT_EQ(marks.keys.size(), englishMarks.keys.size()) << text;
        // Where English marks a key the text is a caption, and a loose "&" in a
        // caption is a mistake; elsewhere ("Search & Add a Window") it is text.
        if (!englishMarks.keys.empty()) {
            EXPECT_EQ(marks.dangling, 0) << text;
        }
    }
}

// Captions whose access keys work side by side: one window's buttons and menu bar, one
// menu, one page of a dialog. Some captions there are not taken from the pack; their
// keys are given as fixed letters.
struct KeyGroup {
    const char* name;
    std::vector<std::string> captions;  // "section/key"
    std::vector<std::string> fixedKeys;
};

const std::vector<KeyGroup>& KeyGroups() {
    static const std::vector<KeyGroup> groups = {
        {"main window",
         {"MAIN/100", "MAIN/101", "MAIN/102", "MAIN/103", "MAIN/104", "MAIN/105", "MAIN/106",
          "MAIN-MENU/100", "MAIN-MENU/200"},
         {}},
        // &PANIC!!!, Coo&kie Manager..., &Block Win2K && WinXP IP Spam, &Language.
        {"File menu",
         {"MAIN-MENU/101", "MAIN-MENU/102", "MAIN-MENU/103", "MAIN/109", "MAIN-MENU/207",
          "MAIN-MENU/104", "MAIN-MENU/110", "MAIN-MENU/105", "MAIN-MENU/106", "MAIN-MENU/107",
          "MAIN-MENU/108", "Options/101", "MAIN-MENU/109"},
         {"p", "k", "b", "l"}},
        {"Help menu",
         {"MAIN-MENU/205", "MAIN-MENU/202", "MAIN-MENU/208", "MAIN-MENU/203", "MAIN-MENU/204"},
         {}},
        {"Updates submenu", {"MAIN-MENU/201", "MAIN-MENU/206"}, {}},
        {"Options, first page",
         {"Options/101", "Options/103", "Options/105", "Options/200", "Options/201"},
         {}},
        {"Options, More page",
         {"Options/301", "Options/305", "Options/306", "Options/307", "Options/200",
          "Options/201"},
         {}},
        {"Options, Others page",
         {"Options/401", "Options/307", "Options/404", "Options/200", "Options/201"},
         {}},
        {"Add New Title", {"Add/103", "Add/104", "Add/106", "Add/107", "Add/108"}, {}},
        {"Add New Title in Modify mode",
         {"MAIN/102", "Add/104", "Add/106", "Add/107", "Add/108"},
         {}},
        {"Search and Add a Window",
         {"Search/103", "Search/104", "Search/105", "Search/106", "Search/108", "Search/109",
          "Search/110", "Search/111"},
         {}},
        {"Search Rule", {"MAIN/103", "Add/104", "Search/114", "Search/115"}, {}},
    };
    return groups;
}

// The captions of a group whose key an earlier caption or a fixed item already uses.
std::vector<std::string> Clashes(const std::string& pack, const KeyGroup& group) {
    std::vector<std::string> used = group.fixedKeys;
    std::vector<std::string> clashes;
    for (const std::string& caption : group.captions) {
        const std::string text = FullText(pack, caption);
        const Ampersands marks = FindAccessKeys(text);
        if (marks.keys.empty()) continue;
        const std::string key = KeyAt(text, marks.keys.front());
        if (std::find(used.begin(), used.end(), key) != used.end()) {
            clashes.push_back(caption + " \"" + text + "\"");
        }
        used.push_back(key);
    }
    return clashes;
}

std::string Joined(const std::vector<std::string>& items) {
    std::string joined;
    for (const std::string& item : items) joined += (joined.empty() ? "" : ", ") + item;
    return joined;
}

// English has a few clashes of its own (D for Delete Title and Search Duplicated, M
// for Modify and Middle); a translation may choose its keys freely and should not add
// to them.
TEST_P(LanguagePack, AccessKeysClashNoMoreThanInEnglish) {
    for (const KeyGroup& group : KeyGroups()) {
        const std::vector<std::string> clashes = Clashes(pack(), group);
        const std::vector<std::string> englishClashes = Clashes(kEnglishPack, group);
        EXPECT_LE(clashes.size(), englishClashes.size())
            << group.name << ": " << Joined(clashes) << "; English: " << Joined(englishClashes);
    }
}

std::string PackName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = fs::path(info.param).stem().string();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Shipped, LanguagePack, ::testing::ValuesIn(ShippedPacks()), PackName);

}  // namespace
}  // namespace popsweep
