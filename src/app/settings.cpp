#include "app/settings.h"

#include <string_view>
#include <utility>
#include <vector>

#include "app/paths.h"
#include "app/profile_file.h"

namespace popsweep {

namespace {

constexpr const char* kSection = "Options";

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Splits an optional sign off; the rest is what follows it.
bool TakeSign(std::string_view& text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    return negative;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

const char* BoolText(bool value) { return value ? "True" : "False"; }

}  // namespace

std::int16_t ParseSettingInt16(const std::string& text, std::int16_t fallback) {
    std::string_view rest = TrimBlanks(text);
    const bool negative = TakeSign(rest);
    if (rest.empty()) return fallback;
    long value = 0;
    for (char c : rest) {
        if (!IsDigit(c)) return fallback;
        value = value * 10 + (c - '0');
        // Past the range already: stop before the number can grow without bound.
        if (value > 32768) return fallback;
    }
    if (negative) value = -value;
    if (value < -32768 || value > 32767) return fallback;
    return static_cast<std::int16_t>(value);
}

bool ParseSettingBool(const std::string& text, bool fallback) {
    std::string_view rest = TrimBlanks(text);
    if (EqualsIgnoringCase(rest, "true")) return true;
    if (EqualsIgnoringCase(rest, "false")) return false;
    // Any decimal number counts, as the flag may have been written as a count or as
    // -1 (the "true" of older files): zero is false, every other number true.
    TakeSign(rest);
    bool anyDigit = false;
    bool nonZero = false;
    bool seenPoint = false;
    for (char c : rest) {
        if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else if (IsDigit(c)) {
            anyDigit = true;
            nonZero = nonZero || c != '0';
        } else {
            return fallback;
        }
    }
    return anyDigit ? nonZero : fallback;
}

SettingsStore::SettingsStore(std::string path, std::string programFolder, FileOps& ops)
    : path_(std::move(path)), programFolder_(std::move(programFolder)), ops_(&ops) {
    values_.WaveSound = JoinPath(programFolder_, "Close.wav");
}

std::string SettingsStore::ReadSetting(const std::string& section, const std::string& key,
                                       const std::string& fallback) const {
    return ProfileFile::Read(path_, section, key, fallback, 255);
}

void SettingsStore::WriteSetting(const std::string& key, const std::string& value) {
    // A failed write is not reported: the in-memory value stays in force, and the
    // next save tries again.
    ProfileFile::Write(path_, kSection, key, value, *ops_);
}

void SettingsStore::LoadSettings() {
    Settings& v = values_;
    auto text = [this](const char* key, const char* fallback) {
        return ReadSetting(kSection, key, fallback);
    };
    v.Log = text("Log", "0");
    v.Childs = text("Childs", "0");
    v.Close = text("Close", "0");
    v.Killed = text("Killed", "0");
    v.Window = text("Window", "0");
    v.Status = text("Status", "1");
    v.Language = text("Language", "English");
    v.CloseH = ParseSettingInt16(text("CloseH", "300"), 300);
    v.CloseW = ParseSettingInt16(text("CloseW", "300"), 300);
    v.CloseHW = text("CloseHW", "0");
    v.CloseMode = text("CloseMode", "1");
    v.Time = ParseSettingInt16(text("Time", "500"), 500);
    v.PlaySound = text("PlaySound", "0");
    v.WaveSound = ReadSetting(kSection, "WaveSound", JoinPath(programFolder_, "Close.wav"));
    v.StartUp = text("StartUp", "0");
    v.IPs = ParseSettingBool(text("IPs", "False"), false);
    v.Shadow = ParseSettingBool(text("Shadow", "False"), false);
}

void SettingsStore::SaveSettings() {
    const Settings& v = values_;
    // One replacement of the file for the whole set: the scan cycle saves after
    // every closure, and seventeen rewrites each time would be wasted work.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"Log", v.Log},
        {"Childs", v.Childs},
        {"Close", v.Close},
        {"Killed", v.Killed},
        {"Window", v.Window},
        {"Status", v.Status},
        {"CloseHW", v.CloseHW},
        {"CloseMode", v.CloseMode},
        {"CloseH", std::to_string(v.CloseH)},
        {"CloseW", std::to_string(v.CloseW)},
        {"Time", std::to_string(v.Time)},
        {"PlaySound", v.PlaySound},
        {"WaveSound", v.WaveSound},
        {"StartUp", v.StartUp},
        {"IPs", BoolText(v.IPs)},
        {"Shadow", BoolText(v.Shadow)},
        {"Language", v.Language},
    };
    ProfileFile::WriteMany(path_, kSection, pairs, *ops_);
}

void SettingsStore::SaveLanguage() { WriteSetting("Language", values_.Language); }

}  // namespace popsweep
