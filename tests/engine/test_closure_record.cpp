#include <gtest/gtest.h>

#include "engine_rig.h"
#include <fcntl.h>

#include <cerrno>
#include <filesystem>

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
    for (const auto& c : cases) EXPECT_EQ(rig.record->LogLine("3456", c.reason, c.rule), c.line);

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
    rig.dir.write("popsweep.log", "older line\r\n");
    const WindowHandle a = rig.browser("ad one");
    const WindowHandle b = rig.browser("ad two");
    const WindowHandle c = rig.browser("ad three");
    rig.engine->ScanCycle();
    const std::string stamp = "12/3/2003 2:15:09 PM closed hWnd:";
    EXPECT_EQ(rig.logLines(), (Strings{"older line", stamp + std::to_string(a) + " with rule 'ad'",
                                       stamp + std::to_string(b) + " with rule 'ad'",
                                       stamp + std::to_string(c) + " with rule 'ad'"}));
    EXPECT_EQ(rig.savedKilled(), "3");
}

TEST(ClosureRecord, SoundFollowsThePlaySoundSetting) {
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
        if (std::string_view(path).ends_with("/popsweep.log")) {
            ++refused;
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
    EXPECT_EQ(rig.sound.events, Strings{"beep"});
    EXPECT_EQ(rig.savedKilled(), "1");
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.killed);
        test::EngineRig rig;
        rig.values().Killed = c.killed;
        rig.record->CountClosure();
        EXPECT_EQ(rig.values().Killed, c.next);
        // The whole settings file is written even when the count stays.
        EXPECT_EQ(rig.savedKilled(), c.next);
        EXPECT_EQ(rig.settings->ReadSetting("Options", "Language", "<absent>"), "English");
    }
}

}  // namespace
}  // namespace popsweep
