/*
 * Records each window closure. Record writes a localized log line when Log is "1", plays the
 * WaveSound file when PlaySound is "1" or beeps otherwise, and then raises the Killed counter in
 * memory. Saving is left to SaveCount, which asks for a save only when CountClosure has run since
 * its last call, so the closures of a cycle share one save.
 */
#include "engine/closure_record.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/localized_text.h"
#include "base/paths.h"
#include "base/settings.h"
#include "ports/clock.h"
#include "ports/sound.h"

namespace popsweep {

ClosureRecord::ClosureRecord(ClosureRecordContext context) : ctx_(std::move(context)) {}

std::string ClosureRecord::logPath() const { return JoinPath(ctx_.programFolder, "popsweep.log"); }

std::string LogTimeStamp(Clock& clock) {
    const ClockReading reading = clock.now();
    // When atMidnight is set, only the short date is written and the time is dropped.
    return reading.atMidnight ? reading.shortDate : reading.shortDate + " " + reading.longTime;
}

std::string ClosureRecord::LogLine(const std::string& handleText, ClosureReason reason,
                                   const std::string& ruleText) const {
    const TextLookup& t = ctx_.texts;
    std::string why;
    // The AND and OR modes reuse the rule wording, with the localized mode name standing in as the
    // rule text.
    switch (reason) {
        case ClosureReason::Rule:
            why = t.LocalizedText("with rule '", "Log", "101") + ruleText + "'";
            break;
        case ClosureReason::SmallAndMode:
            why = t.LocalizedText("with rule '", "Log", "101") +
                  t.LocalizedText("AND Mode", "Options", "305") + "'";
            break;
        case ClosureReason::SmallOrMode:
            why = t.LocalizedText("with rule '", "Log", "101") +
                  t.LocalizedText("OR Mode", "Options", "306") + "'";
            break;
        case ClosureReason::SafeMode:
            why = t.LocalizedText("with Safe Mode", "Log", "102");
            break;
    }
    // The handle text follows "closed hWnd:" with no blank in between.
    return LogTimeStamp(ctx_.clock) + " " + t.LocalizedText("closed hWnd:", "Log", "100") +
           handleText + " " + why;
}

void ClosureRecord::AppendLogLine(const std::string& line) {
    // A line that cannot go in whole is lost; the closure goes on all the same.
    AppendWhole(logPath(), line + "\r\n", ctx_.fileOps);
}

void ClosureRecord::PlayCloseSound() { ctx_.sound.playFile(ctx_.settings.values().WaveSound); }

std::string NextKilledValue(const std::string& killed) {
    // A number as the settings file may hold it: blanks around it, a sign, digits with an
    // optional fraction. Anything else is not a number.
    std::size_t begin = killed.find_first_not_of(' ');
    std::size_t end = killed.find_last_not_of(' ');
    // An empty or all-blank value yields an empty result, which CountClosure takes to mean that
    // Killed stays as it is.
    if (begin == std::string::npos) return {};
    const std::string number = killed.substr(begin, end - begin + 1);
    std::size_t i = 0;
    if (number[i] == '+' || number[i] == '-') ++i;
    bool digits = false;
    for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) digits = true;
    if (i < number.size() && number[i] == '.') {
        for (++i; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) digits = true;
    }
    // At least one digit is needed, before or after the point, so "+", "." and "1e5" are rejected
    // while "-.5" passes.
    if (!digits || i != number.size()) return {};
    const long double value = std::strtold(number.c_str(), nullptr);
    if (!std::isfinite(value)) return {};
    char text[64];
    // The value is floored and then raised by one, so "41.7" becomes "42" and "-0.5" becomes "0".
    // The %.0Lf format never writes an exponent.
    std::snprintf(text, sizeof text, "%.0Lf", std::floor(value) + 1);
    return text;
}

void ClosureRecord::CountClosure() {
    Settings& values = ctx_.settings.values();
    const std::string next = NextKilledValue(values.Killed);
    if (!next.empty()) values.Killed = next;
    // This is set even when Killed was not a number, so SaveCount still saves the settings.
    countUnsaved_ = true;
}

void ClosureRecord::SaveCount() {
    if (!countUnsaved_) return;
    countUnsaved_ = false;
    ctx_.settings.SaveSettingsSoon();
}

void ClosureRecord::Record(const std::string& handleText, ClosureReason reason,
                           const std::string& ruleText) {
    const Settings& values = ctx_.settings.values();
    if (values.Log == "1") AppendLogLine(LogLine(handleText, reason, ruleText));
    if (values.PlaySound == "1") {
        PlayCloseSound();
    } else {
        ctx_.sound.beep();
    }
    CountClosure();
}

}  // namespace popsweep
