// The record of every closure: a line in popsweep.log, a sound, and one more
// on the Killed counter of the settings.
#pragma once

#include <string>

#include "base/file_io.h"
#include "ports/window_system.h"

namespace popsweep {

class Clock;
class SettingsStore;
class Sound;
class TextLookup;

enum class ClosureReason { Rule, SmallAndMode, SmallOrMode, SafeMode };

struct ClosureRecordContext {
    std::string programFolder;
    SettingsStore& settings;
    const TextLookup& texts;
    Clock& clock;
    Sound& sound;
    FileOps& fileOps = FileOps::system();
};

class ClosureRecord {
public:
    explicit ClosureRecord(ClosureRecordContext context);

    // "<date> <time> closed hWnd:<handle> <reason>", its words taken from the
    // language pack now. `ruleText` is used for a closure by rule.
    std::string LogLine(const std::string& handleText, ClosureReason reason,
                        const std::string& ruleText) const;
    // Appends the line and CR LF to popsweep.log (created when missing). A line
    // goes in whole or not at all: one that cannot be written whole (a full disk)
    // is taken back out and lost without a word.
    void AppendLogLine(const std::string& line);
    // Starts the WaveSound file; returns without waiting for it to play.
    void PlayCloseSound();
    // Killed + 1 (its whole part), in memory. A Killed that is not a number
    // stays as it is; the settings are saved all the same by SaveCount.
    void CountClosure();
    // Saves all settings when a closure was counted since the last save: once
    // for all the closures of a cycle, as each save costs two flushes to disk,
    // and without waiting for the disk (SaveSettingsSoon).
    void SaveCount();

    // The log line (when Log is on), the sound or beep, and the count, in that order.
    void Record(const std::string& handleText, ClosureReason reason, const std::string& ruleText);

    std::string logPath() const;

private:
    ClosureRecordContext ctx_;
    bool countUnsaved_ = false;
};

// The time stamp of a log line: short date, a blank, long time; only the date
// at exactly midnight.
std::string LogTimeStamp(Clock& clock);

// The counter after one more closure: floor(value) + 1 as plain decimal text;
// an empty text when `killed` is not a number.
std::string NextKilledValue(const std::string& killed);

}  // namespace popsweep
