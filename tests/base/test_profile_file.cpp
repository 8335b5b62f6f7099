// The profile file reader and writer: what a read finds in all the shapes such
// files come in, and writes that change exactly one line or add exactly one.
#include "base/profile_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/failing_file_ops.h"
#include "support/temp_dir.h"

namespace popsweep {
namespace {

using test::RenameFails;
using test::TempDir;

// Content "<absent>" means no file is written at all.
struct ReadCase {
    const char* name;
    std::string content;  // the file; "<absent>" for no file at all
    const char* section;
    const char* key;
    std::string expected;  // with fallback "fb"
};

// Prints only the name, so a failure does not dump contents such as the megabyte line.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// A string literal with its NUL bytes, without the terminating one.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
    // N counts the terminating NUL, so N - 1 keeps every byte before it, embedded NULs included.
    // For example, Bytes("k=a\0b") has N 6 and gives 5 bytes.
    return std::string(text, N - 1);
}

// Both are longer than the read buffer; the megabyte line also checks that the key after it is
// still found.
const std::string kLong300(300, 'x');
const std::string kMegabyteLine = std::string(1 << 20, 'v');

std::vector<ReadCase> ReadCases() {
    // FirstSectionWins: only the first header matching "s" is searched, so k under [S] gives fb.
    // ValueCutTo254: the 300 x's come back as 254. BinaryGarbage: bytes that are not UTF-8 are
    // returned unchanged.
    return {
        {"PlainKey", "[Options]\r\nLog=1\r\n", "Options", "Log", "1"},
        {"NamesIgnoreLetterCase", "[OPTIONS]\r\nclosEH=250\r\n", "options", "CloseH", "250"},
        {"LowerCaseKeyFound", "[Options]\r\ncloseh=250\r\n", "Options", "CloseH", "250"},
        {"BlanksAroundKeyAndValue", "[Options]\r\n \t Time \t= \t 700 \t\r\n", "Options", "Time",
         "700"},
        {"LeadingBlanksBeforeHeader", "  \t[Options]\r\nLog=1\r\n", "Options", "Log", "1"},
        {"TextAfterHeaderIgnored", "[Options] ; note\r\nLog=1\r\n", "Options", "Log", "1"},
        {"DoubleQuotesRemoved", "[s]\r\nk=\" padded \"\r\n", "s", "k", " padded "},
        {"SingleQuotesRemoved", "[s]\r\nk='x'\r\n", "s", "k", "x"},
        {"OnlyOnePairRemoved", "[s]\r\nk=\"\"x\"\"\r\n", "s", "k", "\"x\""},
        {"UnmatchedQuotesKept", "[s]\r\nk=\"x'\r\n", "s", "k", "\"x'"},
        {"LoneQuoteKept", "[s]\r\nk=\"\r\n", "s", "k", "\""},
        {"EqualsInValueKept", "[s]\r\nk=a=b\r\n", "s", "k", "a=b"},
        {"EmptyValueIsNotAbsent", "[s]\r\nk=\r\n", "s", "k", ""},
        {"FirstKeyWins", "[s]\r\nk=1\r\nK=2\r\n", "s", "k", "1"},
        {"FirstSectionWins", "[s]\r\na=1\r\n[S]\r\nk=2\r\n", "s", "k", "fb"},
        {"KeyOfOtherSectionNotSeen", "[a]\r\nk=1\r\n[b]\r\nx=2\r\n", "b", "k", "fb"},
        {"KeyBeforeAnySectionNotSeen", "k=1\r\n[s]\r\n", "s", "k", "fb"},
        {"LineWithoutEqualsIgnored", "[s]\r\nk\r\nk=2\r\n", "s", "k", "2"},
        {"UnclosedHeaderIsNotASection", "[s]\r\n[t\r\nk=1\r\n", "s", "k", "1"},
        {"MissingFile", "<absent>", "s", "k", "fb"},
        {"EmptyFile", "", "s", "k", "fb"},
        {"MissingSection", "[t]\r\nk=1\r\n", "s", "k", "fb"},
        {"MissingKey", "[s]\r\nj=1\r\n", "s", "k", "fb"},
        {"ValueCutTo254", "[s]\r\nk=" + kLong300 + "\r\n", "s", "k", kLong300.substr(0, 254)},
        {"LfOnlyFile", "[a]\nx=0\n[s]\nj=1\nk=2\n", "s", "k", "2"},
        {"CrOnlyFile", "[a]\rx=0\r[s]\rj=1\rk=2\r", "s", "k", "2"},
        {"MixedLineEndsNoFinalEnd", "[a]\r\nx=0\n[s]\rk=2", "s", "k", "2"},
        // A NUL ends the value or name it stands in; the rest of its line is not read.
        {"ValueEndsAtNul", Bytes("[Options]\r\nStatus=1\0\r\nLog=1\r\n"), "Options", "Status",
         "1"},
        {"ValueEndsAtNulInItsMiddle", Bytes("[s]\r\nk=a\0b\r\n"), "s", "k", "a"},
        {"ValueOfNulPaddingLeftByACrash", Bytes("[s]\r\nk=1\0\0\0\0\0\0\0\0"), "s", "k", "1"},
        {"ValueBeforeNulLosesItsBlanks", Bytes("[s]\r\nk= 1 \0junk \r\n"), "s", "k", "1"},
        {"ValueBeforeNulLosesItsQuotes", Bytes("[s]\r\nk=\" a \"\0x\"\r\n"), "s", "k", " a "},
        {"NulRightAfterEqualsIsAnEmptyValue", Bytes("[s]\r\nk=\0v\r\n"), "s", "k", ""},
        {"SectionNameEndsAtNul", Bytes("[s\0t]\r\nk=1\r\n"), "s", "k", "1"},
        {"KeyNameEndsAtNul", Bytes("[s]\r\nk\0x=1\r\n"), "s", "k", "1"},
        {"KeyNameBeforeNulLosesItsBlanks", Bytes("[s]\r\n k \0x = 1\r\n"), "s", "k", "1"},
        {"KeyNameThatBeginsWithNulIsEmpty", Bytes("[s]\r\n\0k=1\r\n"), "s", "k", "fb"},
        {"HeaderWhoseBracketFollowsNul", Bytes("[a]\r\nk=0\r\n[s\0]\r\nk=1\r\n"), "s", "k", "1"},
        {"MegabyteLine", "[s]\r\nk=" + kMegabyteLine + "\r\nj=1\r\n", "s", "j", "1"},
        {"MegabyteValueCut", "[s]\r\nk=" + kMegabyteLine, "s", "k", kMegabyteLine.substr(0, 254)},
        {"BinaryGarbage", Bytes("\xff\xfe[\x80]\r\n\x01=\x02\r\r\n\n[s]\x00\nk=\xe9t\xe9"),
         "s", "k", "\xe9t\xe9"},
    };
}

class ProfileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, FindsTheValueOrTheFallback) {
    const ReadCase& c = GetParam();
    // Each case gets its own folder, so no file carries over between cases.
    TempDir dir;
    const std::string path = dir.file("file.ini");
    if (c.content != "<absent>") dir.write("file.ini", c.content);
    EXPECT_EQ(ProfileFile::Read(path, c.section, c.key, "fb"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileRead, ::testing::ValuesIn(ReadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The file's [s\0t] reads as section s, but a name asked for with a NUL is not cut at it. Asking
// for "s\0t" matches nothing and gives fb, not the "1" that "s" would find; the same holds for the
// key.
TEST(ProfileRead, NameAskedForWithANulNamesNothing) {
    TempDir dir;
    dir.write("f.ini", Bytes("[s]\r\nk=1\r\n[s\0t]\r\nk\0x=2\r\n"));
    EXPECT_EQ(ProfileFile::Read(dir.file("f.ini"), Bytes("s\0t"), "k", "fb"), "fb");
    EXPECT_EQ(ProfileFile::Read(dir.file("f.ini"), "s", Bytes("k\0x"), "fb"), "fb");
}

// The size counts one byte more than the longest result: size 4 gives "abc", and size 1 gives an
// empty text. A 300-byte fallback is cut to 254 under the default size.
TEST(ProfileReadBuffer, FallbackAndValueAreCutToTheBufferSize) {
    TempDir dir;
    dir.write("f.ini", "[s]\r\nk=abcdef\r\n");
    EXPECT_EQ(ProfileFile::Read(dir.file("f.ini"), "s", "k", "fb", 4), "abc");
    EXPECT_EQ(ProfileFile::Read(dir.file("f.ini"), "s", "x", kLong300), kLong300.substr(0, 254));
    EXPECT_EQ(ProfileFile::Read(dir.file("f.ini"), "s", "k", "fb", 1), "");
    // A folder where the file should be cannot be read: that is the fallback too.
    EXPECT_EQ(ProfileFile::Read(dir.path(), "s", "k", "fb"), "fb");
}

// after is the whole file as bytes once the write is done.
struct WriteCase {
    const char* name;
    std::string before;  // "<absent>" for no file
    const char* section;
    const char* key;
    std::string value;
    std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

std::vector<WriteCase> WriteCases() {
    // ReplacesInPlace: only the matched line is rewritten, with the caller's key spelling and no
    // spacing or comment, while the header keeps its own case. ReplacesTheFirstOfTwoKeys keeps the
    // file's lone CR line ends. A new section is appended with CR LF even in an LF file, and
    // values with blanks at the ends or wrapped in matching quotes get double quotes.
    return {
        {"CreatesTheFile", "<absent>", "Options", "Log", "1", "[Options]\r\nLog=1\r\n"},
        {"ReplacesInPlaceKeepingEverythingElse",
         "; top\n[Options]\r\nLog=0\r\n  CloseH = 300 ; x\r\nTime=500\n\n[Other]\r\nCloseH=9\r\n",
         "options", "CloseH", "200",
         "; top\n[Options]\r\nLog=0\r\nCloseH=200\r\nTime=500\n\n[Other]\r\nCloseH=9\r\n"},
        {"ReplacesTheFirstOfTwoKeys", "[s]\rk=1\rk=2\r", "s", "K", "3", "[s]\rK=3\rk=2\r"},
        {"AddsAfterLastKeyOfTheSection", "[a]\r\nx=1\r\n\r\n[s]\r\nj=1\r\nk=2\r\n\r\n[b]\r\ny=1\r\n",
         "s", "n", "v",
         "[a]\r\nx=1\r\n\r\n[s]\r\nj=1\r\nk=2\r\nn=v\r\n\r\n[b]\r\ny=1\r\n"},
        {"AddsRightAfterAnEmptySectionHeader", "[s]\r\n[b]\r\n", "s", "k", "v",
         "[s]\r\nk=v\r\n[b]\r\n"},
        {"AddsAfterALastLineWithoutLineEnd", "[s]\r\nj=1", "s", "k", "v", "[s]\r\nj=1\r\nk=v\r\n"},
        {"AppendsAMissingSection", "[a]\nx=1\n", "Options", "Log", "1",
         "[a]\nx=1\n[Options]\r\nLog=1\r\n"},
        {"AppendsAfterAFileWithoutFinalLineEnd", "[a]\r\nx=1", "s", "k", "v",
         "[a]\r\nx=1\r\n[s]\r\nk=v\r\n"},
        {"QuotesBlanksAtTheEnds", "[s]\r\n", "s", "k", " v\t", "[s]\r\nk=\" v\t\"\r\n"},
        {"QuotesAValueInMatchingQuotes", "[s]\r\n", "s", "k", "'v'", "[s]\r\nk=\"'v'\"\r\n"},
        {"LeavesInnerBlanksAndQuotes", "[s]\r\n", "s", "k", "a b\"", "[s]\r\nk=a b\"\r\n"},
        {"KeepsNulAndHighBytesOfTheFile", Bytes("[s]\r\nj=\0\xff\r\nk=1\r\n"), "s", "k", "2",
         Bytes("[s]\r\nj=\0\xff\r\nk=2\r\n")},
        // The line a read finds is the line a write replaces, NUL and all.
        {"ReplacesAValueThatEndsAtNul", Bytes("[Options]\r\nStatus=1\0\r\nLog=1\r\n"), "Options",
         "Status", "0", "[Options]\r\nStatus=0\r\nLog=1\r\n"},
        {"ReplacesAKeyWhoseNameEndsAtNul", Bytes("[s]\r\nk\0old=1\r\nj=2\r\n"), "s", "K", "3",
         "[s]\r\nK=3\r\nj=2\r\n"},
        {"AddsToASectionWhoseNameEndsAtNul", Bytes("[s\0x]\r\nj=1\r\n[t]\r\n"), "s", "k", "v",
         Bytes("[s\0x]\r\nj=1\r\nk=v\r\n[t]\r\n")},
    };
}

class ProfileWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWrite, ChangesOnlyWhatItMust) {
    const WriteCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("file.ini");
    if (c.before != "<absent>") dir.write("file.ini", c.before);
    ASSERT_TRUE(ProfileFile::Write(path, c.section, c.key, c.value));
    EXPECT_EQ(dir.read("file.ini"), c.after);
    // The read must give back exactly the value written, quotes and all.
    EXPECT_EQ(ProfileFile::Read(path, c.section, c.key, "fb"), c.value);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileWrite, ::testing::ValuesIn(WriteCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Values holding CR, LF or NUL are refused. So are keys that are empty, hold LF or "=", start with
// "[", or have blanks at the ends, and section names holding "]", CR or NUL. Each refusal returns
// false, leaves an existing file byte for byte, and creates no new file.
TEST(ProfileWriteRejects, WhatTheFormatCannotHoldLeavingTheFileUntouched) {
    struct Rejected {
        std::string section, key, value;
    };
    const std::vector<Rejected> rejected = {
        {"s", "k", "a\rb"},           {"s", "k", "a\nb"},  {"s", "k", Bytes("a\0b")},
        {"s", "k\n", "v"},            {"s", "k=j", "v"},   {"s", "[k", "v"},
        {"s", " k", "v"},             {"s", "k\t", "v"},   {"s", "", "v"},
        {"s]", "k", "v"},             {"s\r", "k", "v"},   {Bytes("s\0"), "k", "v"},
    };
    const std::string before = "[s]\r\nk=old\r\n";
    for (const auto& r : rejected) {
        SCOPED_TRACE("section '" + r.section + "' key '" + r.key + "' value '" + r.value + "'");
        // A fresh folder for each case, so new.ini never lingers from an earlier case.
        TempDir dir;
        dir.write("f.ini", before);
        EXPECT_FALSE(ProfileFile::Write(dir.file("f.ini"), r.section, r.key, r.value));
        EXPECT_EQ(dir.read("f.ini"), before);
        EXPECT_FALSE(ProfileFile::Write(dir.file("new.ini"), r.section, r.key, r.value));
        EXPECT_FALSE(dir.exists("new.ini"));
    }
}

// Trace: after b=old, a=1 is appended, bad=key is skipped, b becomes 2, a=1 becomes a=3, the line
// break value is skipped, and d=4 is appended. The result is false because pairs were skipped.
TEST(ProfileWriteMany, AppliesThePairsInOrderSkipsTheUnwritableAndWritesOnce) {
    TempDir dir;
    const std::string path = dir.file("f.ini");
    dir.write("f.ini", "[s]\r\nb=old\r\n");
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"a", "1"}, {"bad=key", "x"}, {"b", "2"}, {"a", "3"}, {"c", "line\nbreak"}, {"d", "4"}};

    EXPECT_FALSE(ProfileFile::WriteMany(path, "s", pairs));
    EXPECT_EQ(dir.read("f.ini"), "[s]\r\nb=2\r\na=3\r\nd=4\r\n");

    // The same result as one Write per representable pair.
    dir.write("g.ini", "[s]\r\nb=old\r\n");
    // Write results are ignored here; refused pairs change nothing, so the bytes must match.
    for (const auto& [key, value] : pairs) ProfileFile::Write(dir.file("g.ini"), "s", key, value);
    EXPECT_EQ(dir.read("g.ini"), dir.read("f.ini"));

    // With every pair valid the result is true, and the missing section t is appended with both
    // keys in order.
    EXPECT_TRUE(ProfileFile::WriteMany(path, "t", {{"x", "1"}, {"y", "2"}}));
    EXPECT_EQ(dir.read("f.ini"), "[s]\r\nb=2\r\na=3\r\nd=4\r\n[t]\r\nx=1\r\ny=2\r\n");
}

TEST(ProfileWriteFailure, FailedReplacementReportsFalseAndKeepsTheFile) {
    TempDir dir;
    dir.write("f.ini", "[s]\r\nk=old\r\n");
    RenameFails ops;
    // With these file operations both calls report false, and f.ini keeps its old bytes after
    // each.
    EXPECT_FALSE(ProfileFile::Write(dir.file("f.ini"), "s", "k", "new", ops));
    EXPECT_FALSE(ProfileFile::WriteMany(dir.file("f.ini"), "s", {{"k", "new"}}, ops));
    EXPECT_EQ(dir.read("f.ini"), "[s]\r\nk=old\r\n");
    // A path that cannot be read (a folder) is never replaced.
    EXPECT_FALSE(ProfileFile::Write(dir.path(), "s", "k", "v"));
}

}  // namespace
}  // namespace popsweep
