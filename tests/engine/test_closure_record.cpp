/*
 * Exercises what follows each window the engine closes: the log line's wording and time stamp,
 * appending to popsweep.log, the sound, and the Killed counter saved to the settings file. Most
 * tests build an EngineRig, open windows whose titles match a rule, run one ScanCycle and then
 * inspect the log text, the desktop's close requests, the sound events and the saved count.
 * FileOps subclasses handed to the rig inject refusals, short writes and errors into the log's
 * system calls. One test mounts a 64 KiB tmpfs to get a real full disk.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine_rig.h"
#include "support/failing_file_ops.h"

namespace popsweep {
namespace {

using Strings = std::vector<std::string>;

TEST(ClosureRecord, LogLineForEveryReason) {
    test::EngineRig rig;
    const struct {
        ClosureReason reason;
        std::string rule;
        std::string line;
    } cases[] = {
        {ClosureReason::Rule, "casino", "12/3/2003 2:15:09 PM closed hWnd:3456 with rule 'casino'"},
        {ClosureReason::Rule, "Bob's", "12/3/2003 2:15:09 PM closed hWnd:3456 with rule 'Bob's'"},
        {ClosureReason::SmallAndMode, "", "12/3/2003 2:15:09 PM closed hWnd:3456 with rule 'AND Mode'"},
        {ClosureReason::SmallOrMode, "", "12/3/2003 2:15:09 PM closed hWnd:3456 with rule 'OR Mode'"},
        {ClosureReason::SafeMode, "", "12/3/2003 2:15:09 PM closed hWnd:3456 with Safe Mode"},
    };
    // The clock's default reading gives the "12/3/2003 2:15:09 PM" stamp. A rule is quoted as
    // given, apostrophe included. The two size modes name themselves as the rule, and Safe Mode
    // has a wording of its own.
    for (const auto& c : cases) EXPECT_EQ(rig.record->LogLine("3456", c.reason, c.rule), c.line);

    // With this reading the stamp is the date alone, without the 12:00:00 AM time.
    rig.clock.reading = {"12/4/2003", "12:00:00 AM", true};
    EXPECT_EQ(rig.record->LogLine("7", ClosureReason::SafeMode, ""),
              "12/4/2003 closed hWnd:7 with Safe Mode");
}

TEST(ClosureRecord, WordsComeFromTheLanguagePackAtEachClosure) {
    test::EngineRig rig({"*casino"});
    rig.values().Log = "1";
    rig.values().Language = "Deutsch";
    rig.browser("casino one");
    rig.engine->ScanCycle();
    // The pack appears only after the first closure. The first line therefore keeps the English
    // words, and the second shows that the words are looked up again at the later closure.
    std::filesystem::create_directories(rig.dir.file("language"));
    rig.dir.write("language/Deutsch.ini",
                  "[Log]\r\n100=geschlossen hWnd:\r\n101=mit Regel '\r\n102=im Sicheren Modus\r\n");
    rig.browser("casino two");
    rig.engine->ScanCycle();
    const Strings lines = rig.logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" closed hWnd:"), std::string::npos);
    EXPECT_NE(lines[0].find(" with rule 'casino'"), std::string::npos);
    EXPECT_NE(lines[1].find(" geschlossen hWnd:"), std::string::npos);
    EXPECT_NE(lines[1].find(" mit Regel 'casino'"), std::string::npos);
}

TEST(ClosureRecord, ThreeClosuresGiveThreeLinesInOrderAfterOldOnes) {
    test::EngineRig rig({"*ad"});
    rig.values().Log = "1";
    // Existing contents stay; new lines are appended after them.
    rig.dir.write("popsweep.log", "older line\r\n");
    const WindowHandle a = rig.browser("ad one");
    const WindowHandle b = rig.browser("ad two");
    const WindowHandle c = rig.browser("ad three");
    rig.engine->ScanCycle();
    const std::string stamp = "12/3/2003 2:15:09 PM closed hWnd:";
    // The lines come in the order the windows were opened, and each names its own handle.
    EXPECT_EQ(rig.logLines(), (Strings{"older line", stamp + std::to_string(a) + " with rule 'ad'",
                                       stamp + std::to_string(b) + " with rule 'ad'",
                                       stamp + std::to_string(c) + " with rule 'ad'"}));
    EXPECT_EQ(rig.savedKilled(), "3");
}

TEST(ClosureRecord, TheClosuresOfACycleAreCountedInOneSettingsWrite) {
    test::SettingsWritesCounted ops;
    test::EngineRig rig({"*ad"}, ops);
    rig.values().Log = "1";
    for (int i = 0; i < 20; ++i) rig.browser("ad " + std::to_string(i));
    // Reset after construction, so that only writes made by the cycle are counted.
    ops.settingsWrites = 0;
    rig.engine->ScanCycle();
    EXPECT_EQ(rig.logLines().size(), 20u) << "each line is appended as its window closes";
    EXPECT_EQ(rig.savedKilled(), "20");  // after the save, which the cycle did not wait for
    EXPECT_EQ(ops.settingsWrites, 1);
    rig.engine->ScanCycle();
    EXPECT_EQ(rig.savedKilled(), "20");
    EXPECT_EQ(ops.settingsWrites, 1) << "a cycle that closed nothing writes nothing";
}

// A disk that takes its time over the settings file does not hold up the scan:
// the next cycle closes the next pop-up while the count's save still waits.
TEST(ClosureRecord, ASlowDiskDoesNotHoldUpTheScan) {
    test::HeldFlush ops;
    test::EngineRig rig({"*ad"}, ops);
    // From here on, the next settings flush blocks until release is called.
    ops.hold();
    rig.browser("ad one");
    rig.engine->ScanCycle();
    // Waits until the count's save is stuck in the held flush, so the second cycle below runs
    // while that save is blocked.
    ASSERT_TRUE(ops.awaitHeld()) << "the count was not saved";
    const WindowHandle second = rig.browser("ad two");
    rig.engine->ScanCycle();
    EXPECT_EQ(rig.desktop.closeRequests().size(), 2u);
    EXPECT_EQ(rig.desktop.closeRequests().back(), second);
    ops.release();
    // Once released, the saved count covers both closures.
    EXPECT_EQ(rig.savedKilled(), "2");
    EXPECT_FALSE(ops.timedOut()) << "the scan waited for the disk";
}

TEST(ClosureRecord, SoundFollowsThePlaySoundSetting) {
    // Only the exact string "1" plays the wave file. "0" and any other value, such as "yes", give
    // a beep.
    for (const char* play : {"1", "0", "yes"}) {
        SCOPED_TRACE(play);
        test::EngineRig rig({"*ad"});
        rig.values().PlaySound = play;
        rig.values().WaveSound = rig.dir.file("Close.wav");
        rig.browser("ad");
        rig.engine->ScanCycle();
        const Strings expected =
            std::string(play) == "1" ? Strings{"play " + rig.dir.file("Close.wav")} : Strings{"beep"};
        EXPECT_EQ(rig.sound.events, expected);
    }
}

// The log cannot be opened (a read-only folder, a full disk); other files can.
class LogRefused : public FileOps {
public:
    int open(const char* path, int flags, int mode) override {
        // Only the log is refused; the settings file still opens, which is why the count is saved
        // below.
        if (std::string_view(path).ends_with("/popsweep.log")) {
            ++refused;
            // EROFS is the errno for a read-only file system.
            errno = EROFS;
            return -1;
        }
        return FileOps::open(path, flags, mode);
    }
    int refused = 0;
};

TEST(ClosureRecord, LogThatCannotBeWrittenIsLostAndTheClosureGoesOn) {
    LogRefused ops;
    test::EngineRig rig({"*ad"}, ops);
    rig.values().Log = "1";
    const WindowHandle w = rig.browser("ad");
    rig.engine->ScanCycle();
    EXPECT_EQ(ops.refused, 1);
    EXPECT_FALSE(rig.dir.exists("popsweep.log"));
    EXPECT_EQ(rig.desktop.closeRequests(), std::vector<WindowHandle>{w});
    // The sound and the count go ahead without the log.
    EXPECT_EQ(rig.sound.events, Strings{"beep"});
    EXPECT_EQ(rig.savedKilled(), "1");
}

// Writes to popsweep.log follow a script, one step per write call: a positive step
// takes that many bytes (really written), 0 takes nothing, a negative step fails with
// that errno. Past the script, and for every other file, writes are real.
class ScriptedLogWrites : public FileOps {
public:
    explicit ScriptedLogWrites(std::vector<int> script) : script_(std::move(script)) {}

    int open(const char* path, int flags, int mode) override {
        const int fd = FileOps::open(path, flags, mode);
        // Remembers the log's descriptor so its writes can be scripted; close clears it, so a
        // descriptor number later reused for another file is not taken for the log.
        if (std::string_view(path).ends_with("/popsweep.log")) logFd_ = fd;
        return fd;
    }
    long write(int fd, const void* data, unsigned long size) override {
        // Once the script is used up, every write goes through in full.
        if (fd != logFd_ || next_ >= script_.size()) return FileOps::write(fd, data, size);
        const int step = script_[next_++];
        if (step < 0) {
            errno = -step;
            return -1;
        }
        // A positive step caps the write at that many bytes of real data. A step of 0 makes the
        // write take nothing and return 0.
        return FileOps::write(fd, data, std::min<unsigned long>(size, step));
    }
    int close(int fd) override {
        if (fd == logFd_) logFd_ = -1;
        return FileOps::close(fd);
    }

private:
    std::vector<int> script_;
    std::size_t next_ = 0;
    int logFd_ = -1;
};

// A line goes into the log whole or not at all: a cut line would stay there and the
// next line would be glued to its remains.
TEST(ClosureRecord, LogLineGoesInWholeOrNotAtAll) {
    struct Case {
        const char* what;
        std::vector<int> script;
        bool kept;
    };
    // The line is kept only when a short write is followed by a write that takes the rest, or when
    // EINTR came before any byte was written. After any failure or zero-byte write, the bytes
    // already written must be removed, and the log holds just the old line and the next line.
    const Case cases[] = {
        {"a short write and then the rest", {10}, true},
        {"interrupted before anything was written", {-EINTR}, true},
        {"a short write and then a full disk", {10, -ENOSPC}, false},
        {"a short write and then nothing taken", {10, 0}, false},
        {"a full disk at once", {-ENOSPC}, false},
        {"a short write and then an error", {25, -EIO}, false},
    };
    const std::string line = "12/3/2003 2:15:09 PM closed hWnd:3456 with rule 'casino'";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedLogWrites ops(c.script);
        test::EngineRig rig({}, ops);
        rig.dir.write("popsweep.log", "older line\r\n");

        // The second append shows that no remains of the first line are left in front of it.
        rig.record->AppendLogLine(line);
        rig.record->AppendLogLine("next line");

        const std::string expected = c.kept ? "older line\r\n" + line + "\r\nnext line\r\n"
                                            : "older line\r\nnext line\r\n";
        EXPECT_EQ(rig.logText(), expected);
    }
}

// Unmounts on the way out, before the temporary folder under it is removed.
struct Mount {
    std::string target;
    // MNT_DETACH unmounts lazily, so the unmount goes through even if something still uses the
    // mount.
    ~Mount() { ::umount2(target.c_str(), MNT_DETACH); }
};

TEST(ClosureRecordOnDisk, FullDiskLeavesNoPartOfTheLine) {
    // Mounting needs root, so without it the test is skipped rather than failed.
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    test::EngineRig rig;
    const std::string small = rig.dir.file("small");
    ASSERT_EQ(::mkdir(small.c_str(), 0700), 0);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "mount of a 64 KiB tmpfs refused: " << std::strerror(errno);
    }
    Mount mounted{small};
    // A record of its own whose folder is the small mount, sharing the rig's settings, texts,
    // clock and sound.
    ClosureRecord record(
        ClosureRecordContext{small, *rig.settings, *rig.texts, rig.clock, rig.sound});
    test::WriteFile(small + "/popsweep.log", "older line\r\n");
    // Fill every other block, so that only the rest of the log's first block is free.
    {
        const int filler = ::open((small + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(filler, 0);
        const std::string block(4096, 'f');
        // Writes 4096-byte blocks until the file system refuses any more.
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        ::close(filler);
    }

    // Longer than the room left in the block: the first write falls short, the next fails.
    record.AppendLogLine(std::string(6000, 'x'));
    // The failed append left no bytes of the long line behind.
    EXPECT_EQ(test::ReadFile(small + "/popsweep.log"), "older line\r\n");

    ::unlink((small + "/filler").c_str());
    // With the filler removed there is room again, and the next line follows the old one directly.
    record.AppendLogLine("next line");
    EXPECT_EQ(test::ReadFile(small + "/popsweep.log"), "older line\r\nnext line\r\n");
}

TEST(ClosureRecord, CounterTakesTheWholePartPlusOne) {
    const struct {
        const char* killed;
        const char* next;
    } cases[] = {
        {"41", "42"}, {"0", "1"}, {"2.7", "3"}, {" 7 ", "8"}, {"-1.5", "-1"}, {"+5", "6"},
        {"99999999999", "100000000000"},
        {"abc", "abc"}, {"", ""}, {"4x", "4x"}, {".", "."},
    };
    // A number takes its whole part, rounded down, plus one: "2.7" gives 2 + 1 = 3, "-1.5" gives
    // -2 + 1 = -1, " 7 " is read despite its spaces, and 99999999999 passes the 32-bit range. Text
    // that is not a number, the empty string included, stays as it was.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.killed);
        test::EngineRig rig;
        rig.values().Killed = c.killed;
        // CountClosure changes only the value in memory; SaveCount writes it to the file.
        rig.record->CountClosure();
        EXPECT_EQ(rig.values().Killed, c.next);
        rig.record->SaveCount();
        // The whole settings file is written even when the count stays.
        EXPECT_EQ(rig.savedKilled(), c.next);
        EXPECT_EQ(rig.settings->ReadSetting("Options", "Language", "<absent>"), "English");
    }
}

}  // namespace
}  // namespace popsweep
