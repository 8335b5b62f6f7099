// The settings file: defaults, conversions, the exact file a save writes, and
// saves that fail without disturbing the running program.
#include "base/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string_view>
#include <thread>

#include "support/failing_file_ops.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace popsweep {
namespace {

using test::HeldFlush;
using test::RenameFails;
using test::RunWithoutRoot;
using test::TempDir;

// The exact text a first save writes: one [Options] section with CRLF line ends and the keys in
// save order, flags as True/False and everything else as written. The '@' marks where the store's
// folder goes in WaveSound.
const std::string kAllDefaults =
    "[Options]\r\n"
    "Log=0\r\nChilds=0\r\nClose=0\r\nKilled=0\r\nWindow=0\r\nStatus=1\r\n"
    "CloseHW=0\r\nCloseMode=1\r\nCloseH=300\r\nCloseW=300\r\nTime=500\r\n"
    "PlaySound=0\r\nWaveSound=@/Close.wav\r\nStartUp=0\r\nIPs=False\r\nShadow=False\r\n"
    "Language=English\r\n";

// Replaces only the first '@'. The text must hold one, because find would return npos and
// std::string::replace throws out_of_range for a position past the end. Example:
// "WaveSound=@/Close.wav" with folder "/tmp/d" gives "WaveSound=/tmp/d/Close.wav".
std::string WithFolder(std::string text, const std::string& folder) {
    return text.replace(text.find('@'), 1, folder);
}

// Every test gets a fresh temporary folder. Members are built in declaration order, so dir exists
// before path and store are made from it. The folder passed as the store's second argument is what
// the default WaveSound is built on.
class SettingsFile : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.file("popsweep.ini");
    SettingsStore store{path, dir.path()};

    // Returns a copy of the values, so a later LoadFrom on the same store cannot change what an
    // earlier call returned.
    Settings LoadFrom(const std::string& content) {
        dir.write("popsweep.ini", content);
        store.LoadSettings();
        return store.values();
    }
};

TEST_F(SettingsFile, WithoutAFileEveryValueIsItsDefault) {
    // Dirtying one value first shows that a load with no file resets memory to the defaults rather
    // than leaving it as it was.
    store.values().Status = "changed";
    store.LoadSettings();
    const Settings& v = store.values();
    EXPECT_EQ(v.Log, "0");
    EXPECT_EQ(v.Childs, "0");
    EXPECT_EQ(v.Close, "0");
    EXPECT_EQ(v.Killed, "0");
    EXPECT_EQ(v.Window, "0");
    EXPECT_EQ(v.Status, "1");
    EXPECT_EQ(v.Language, "English");
    EXPECT_EQ(v.CloseH, 300);
    EXPECT_EQ(v.CloseW, 300);
    EXPECT_EQ(v.CloseHW, "0");
    EXPECT_EQ(v.CloseMode, "1");
    EXPECT_EQ(v.Time, 500);
    EXPECT_EQ(v.PlaySound, "0");
    EXPECT_EQ(v.WaveSound, dir.path() + "/Close.wav");
    EXPECT_EQ(v.StartUp, "0");
    EXPECT_FALSE(v.IPs);
    EXPECT_FALSE(v.Shadow);
    // Loading never creates the file; only a save does.
    EXPECT_FALSE(dir.exists("popsweep.ini"));
}

TEST_F(SettingsFile, FirstSaveCreatesTheFileWithAllKeysInSaveOrder) {
    // Loading with no file leaves every value at its default, so the save below must write all of
    // them.
    store.LoadSettings();
    store.SaveSettings();
    EXPECT_EQ(dir.read("popsweep.ini"), WithFolder(kAllDefaults, dir.path()));
}

TEST_F(SettingsFile, SaveReplacesKeysInPlaceAndLoadReadsThemBack) {
    // The section header and keys are in mixed case, and a Log key sits in another section. The
    // load must match [OPTIONS], language and closeh case-insensitively and must not take Other's
    // Log as the option.
    dir.write("popsweep.ini",
              "[Other]\r\nLog=keep\r\n[OPTIONS]\r\nlanguage=Spanish\r\ncloseh=250\r\n; note\r\n");
    store.LoadSettings();
    EXPECT_EQ(store.values().CloseH, 250);
    EXPECT_EQ(store.values().Language, "Spanish");

    Settings& v = store.values();
    v.CloseH = 200;
    v.CloseW = 400;
    // A negative Time is accepted and must survive both the save and the reload below.
    v.Time = -5;
    v.Killed = "41";
    v.IPs = true;
    v.WaveSound = " /sounds/my wave.wav";
    store.SaveSettings();

    const std::string file = dir.read("popsweep.ini");
    // Existing lines are rewritten where they stand, with the key names in their canonical case.
    // The header stays as it was written, and the other section comes through untouched.
    EXPECT_THAT(file, ::testing::StartsWith(
                          "[Other]\r\nLog=keep\r\n[OPTIONS]\r\nLanguage=Spanish\r\nCloseH=200\r\n"));
    EXPECT_THAT(file, ::testing::HasSubstr("\r\nCloseW=400\r\n"));
    EXPECT_THAT(file, ::testing::HasSubstr("\r\nTime=-5\r\n"));
    EXPECT_THAT(file, ::testing::HasSubstr("\r\nIPs=True\r\nShadow=False\r\n"));

    // A second store on the same path proves the values reached the disk and not only this store's
    // memory.
    SettingsStore other(path, dir.path());
    other.LoadSettings();
    EXPECT_EQ(other.values().CloseH, 200);
    EXPECT_EQ(other.values().CloseW, 400);
    EXPECT_EQ(other.values().Time, -5);
    EXPECT_EQ(other.values().Killed, "41");
    EXPECT_TRUE(other.values().IPs);
    EXPECT_EQ(other.values().WaveSound, " /sounds/my wave.wav");
    // ReadSetting reads any section by name, not only Options.
    EXPECT_EQ(other.ReadSetting("Other", "Log", "x"), "keep");
}

TEST_F(SettingsFile, TextsStayExactlyAsRead) {
    // Status and CloseMode stay as raw text, with no check against any allowed set. An empty
    // Window stays empty instead of falling back to its default "0".
    const Settings v = LoadFrom("[Options]\r\nStatus=yes\r\nCloseMode=2\r\nLog=1 \r\nWindow=\r\n");
    EXPECT_EQ(v.Status, "yes");
    EXPECT_EQ(v.CloseMode, "2");
    EXPECT_EQ(v.Log, "1");  // blanks around a value are not part of it
    EXPECT_EQ(v.Window, "");
    // The same store loaded a second time with other content must show the new value, not the
    // first one.
    EXPECT_EQ(LoadFrom("[Options]\r\nStatus=0\r\n").Status, "0");
}

TEST_F(SettingsFile, LongValueReadsAsItsFirst254Bytes) {
    const std::string wave(300, 'w');
    // A 300-byte value keeps only its first 254 bytes. This holds both in the loaded values and
    // through ReadSetting.
    EXPECT_EQ(LoadFrom("[Options]\r\nWaveSound=" + wave + "\r\n").WaveSound, wave.substr(0, 254));
    EXPECT_EQ(store.ReadSetting("Options", "WaveSound", ""), wave.substr(0, 254));
}

TEST_F(SettingsFile, FlagsAreReadThroughTheBooleanConversion) {
    struct Case {
        const char* text;
        bool expected;
    };
    // Words match in any case; numbers are true unless zero, so "-1" and "7" are both true. Each
    // case loads a fresh file, and SCOPED_TRACE names the case text in any failure.
    for (const Case c : {Case{"true", true}, Case{"FALSE", false}, Case{"-1", true},
                         Case{"0", false}, Case{"True", true}, Case{"7", true}}) {
        SCOPED_TRACE(c.text);
        const Settings v = LoadFrom(std::string("[Options]\r\nIPs=") + c.text +
                                    "\r\nShadow=" + c.text + "\r\n");
        EXPECT_EQ(v.IPs, c.expected);
        EXPECT_EQ(v.Shadow, c.expected);
    }
}

TEST_F(SettingsFile, UnreadableNumbersAndFlagsTakeTheKeysDefaults) {
    // 40000 does not fit the 16-bit CloseW, and "1.5" is not a whole number. "maybe" and an empty
    // text are neither a word nor a number. Each falls back to that key's default, not to zero.
    const Settings v = LoadFrom(
        "[Options]\r\nCloseH=abc\r\nCloseW=40000\r\nTime=1.5\r\nIPs=maybe\r\nShadow=\r\n");
    EXPECT_EQ(v.CloseH, 300);
    EXPECT_EQ(v.CloseW, 300);
    EXPECT_EQ(v.Time, 500);
    EXPECT_FALSE(v.IPs);
    EXPECT_FALSE(v.Shadow);
}

TEST_F(SettingsFile, SingleWritesTouchOnlyTheirKey) {
    // The file holds only two keys. This shows that each single write changes one line and adds
    // nothing else.
    dir.write("popsweep.ini", "[Options]\r\nLanguage=English\r\nIPs=False\r\n");
    store.LoadSettings();
    store.values().Language = "Deutsch";
    store.values().IPs = true;  // not saved by SaveLanguage
    // SaveLanguage writes only Language, so the IPs change stays in memory and the file keeps
    // False.
    store.SaveLanguage();
    // A key missing from the file is appended at the end of the Options section, which here is the
    // end of the file.
    store.WriteSetting("Shadow", "True");
    EXPECT_EQ(dir.read("popsweep.ini"),
              "[Options]\r\nLanguage=Deutsch\r\nIPs=False\r\nShadow=True\r\n");
}

TEST_F(SettingsFile, LoadDropsUnsavedChanges) {
    dir.write("popsweep.ini", "[Options]\r\nLog=1\r\n");
    store.LoadSettings();
    store.values().Log = "0";
    // A second load rereads the file, so edits made in memory and never saved are lost.
    store.LoadSettings();
    EXPECT_EQ(store.values().Log, "1");
}

TEST(SettingsFailedSave, KeepsTheInMemoryValuesAndTheOldFile) {
    TempDir dir;
    const std::string old = "[Options]\r\nKilled=3\r\nLanguage=English\r\n";
    dir.write("popsweep.ini", old);
    // With these file operations every write in this test fails. All three writing calls must
    // leave the file byte for byte as it was and keep the in-memory edits.
    RenameFails ops;
    SettingsStore store(dir.file("popsweep.ini"), dir.path(), ops);
    store.LoadSettings();
    store.values().Killed = "4";
    store.values().Language = "Deutsch";

    store.SaveSettings();
    store.SaveLanguage();
    store.WriteSetting("Killed", "4");

    EXPECT_EQ(store.values().Killed, "4");
    EXPECT_EQ(store.values().Language, "Deutsch");
    EXPECT_EQ(dir.read("popsweep.ini"), old);
}

// Root writes through permission bits, so the read-only folder is tried by the
// user nobody.
TEST(SettingsFailedSave, ReadOnlyFolderForAnUnprivilegedUser) {
    TempDir dir;
    // The folder is first made open to everyone so the file can be written in it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string old = "[Options]\r\nKilled=3\r\n";
    dir.write("popsweep.ini", old);
    // The file itself stays writable by anyone. The old content surviving therefore shows that a
    // save does not write the file in place.
    ASSERT_EQ(::chmod(dir.file("popsweep.ini").c_str(), 0666), 0);
    // The folder then becomes read-only, so nothing new can be created or renamed inside it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);

    // The lambda reports its failure as text, empty when all went well, and the checks are made on
    // that text here.
    const std::string failure = RunWithoutRoot([&]() -> std::string {
        SettingsStore store(dir.file("popsweep.ini"), dir.path());
        store.LoadSettings();
        if (store.values().Killed != "3") {
            return "the unprivileged user could not read the settings file";
        }
        store.values().Killed = "4";
        store.SaveSettings();
        // After the failed save the changed value must still be in memory.
        return store.values().Killed == "4" ? "" : "the in-memory value was lost";
    });
    EXPECT_EQ(failure, "");
    EXPECT_EQ(dir.read("popsweep.ini"), old);
}

// A save the caller does not wait for: it returns while the disk holds the
// write; saves asked for meanwhile are one more write, of the latest values;
// and a write of the caller's own waits for them, so nothing is lost and the
// order is kept.
TEST(SettingsSavedSoon, TheCallerGoesOnAndLaterWritesComeAfterTheSave) {
    TempDir dir;
    // The News section must survive every rewrite below.
    dir.write("popsweep.ini", "[Options]\r\nKilled=3\r\n[News]\r\nHost=here\r\n");
    test::SettingsWritesCounted ops;
    SettingsStore store(dir.file("popsweep.ini"), dir.path(), ops);
    store.LoadSettings();
    // While held, the first write blocks. awaitHeld confirms that the background save has reached
    // it.
    ops.hold();
    store.values().Killed = "4";
    store.SaveSettingsSoon();
    ASSERT_TRUE(ops.awaitHeld()) << "the save did not start";
    for (int killed = 5; killed <= 9; ++killed) {
        store.values().Killed = std::to_string(killed);
        store.SaveSettingsSoon();
    }
    // Nothing has reached the disk yet, yet each SaveSettingsSoon call returned.
    EXPECT_EQ(dir.read("popsweep.ini"), "[Options]\r\nKilled=3\r\n[News]\r\nHost=here\r\n");

    std::thread disk([&ops] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ops.release();
    });
    // This write must wait until the pending saves finish, so Window=1 lands after Killed=9
    // instead of being overwritten by it.
    store.WriteSetting("Window", "1");
    disk.join();
    EXPECT_FALSE(ops.timedOut()) << "a save kept the caller waiting";
    EXPECT_EQ(store.ReadSetting("Options", "Killed", ""), "9");
    EXPECT_EQ(store.ReadSetting("Options", "Window", ""), "1");
    EXPECT_EQ(store.ReadSetting("News", "Host", ""), "here");
    EXPECT_EQ(ops.settingsWrites, 3);
}

TEST(SettingsSavedSoon, AStoreThatEndsFinishesItsSave) {
    // No LoadSettings is called and no file exists at first. The save must create the file on its
    // own.
    TempDir dir;
    HeldFlush ops;
    std::thread disk;
    {
        // The store is destroyed while its save is still held. Its destructor must wait for the
        // write, which another thread releases after 100 ms.
        SettingsStore store(dir.file("popsweep.ini"), dir.path(), ops);
        ops.hold();
        store.values().Killed = "7";
        store.SaveSettingsSoon();
        disk = std::thread([&ops] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ops.release();
        });
    }
    disk.join();
    EXPECT_NE(dir.read("popsweep.ini").find("Killed=7\r\n"), std::string::npos);
}

TEST(ParseSettingInt16, AcceptsOnlyWholeNumbersInRange) {
    struct Case {
        const char* text;
        std::int16_t expected;  // with fallback 300
    };
    // Blanks around the number, a sign and leading zeros are allowed, within -32768..32767.
    // Anything else gives the fallback, with no partial parse: out of range, a huge number, empty,
    // letters, a trailing "x", a decimal, a blank inside, a lone sign or hex.
    const Case cases[] = {
        {"200", 200},    {" \t200 ", 200},   {"+7", 7},        {"-5", -5},
        {"0", 0},        {"007", 7},         {"32767", 32767}, {"-32768", -32768},
        {"32768", 300},  {"-32769", 300},    {"40000", 300},   {"99999999999999999999", 300},
        {"", 300},       {"abc", 300},       {"12x", 300},     {"1.5", 300},
        {"- 5", 300},    {"+", 300},         {"1 2", 300},     {"0x10", 300},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseSettingInt16(c.text, 300), c.expected) << "'" << c.text << "'";
    }
}

TEST(ParseSettingBool, TakesTrueFalseAndNumbers) {
    struct Case {
        const char* text;
        bool fallback;
        bool expected;
    };
    // True and False match in any case and after trimming. Any decimal number is false only when
    // zero ("00", "0.0"), so "0.5" and a 21-digit number are true. Texts that are neither ("yes",
    // "Truex", "-", ".", empty) return the given fallback.
    const Case cases[] = {
        {"True", false, true},   {"tRUE", false, true},  {"False", true, false},
        {"false", true, false},  {" True ", false, true}, {"-1", false, true},
        {"0", true, false},      {"00", true, false},     {"2", false, true},
        {"0.0", true, false},    {"0.5", false, true},    {"123456789012345678901", false, true},
        {"", false, false},      {"", true, true},        {"yes", true, true},
        {"Truex", false, false}, {"-", true, true},       {".", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseSettingBool(c.text, c.fallback), c.expected)
            << "'" << c.text << "' fallback " << c.fallback;
    }
}

}  // namespace
}  // namespace popsweep
