// The program's options: the seventeen values of section "Options" of
// popsweep.ini, held in memory for the whole run and written back on the
// occasions the program defines.
#pragma once

#include <cstdint>
#include <string>

#include "app/file_io.h"

namespace popsweep {

// The in-memory values. Flags hold the texts "0" and "1" exactly as read; only
// "1" switches a feature on.
struct Settings {
    std::string Log = "0";
    std::string Childs = "0";
    std::string Close = "0";
    std::string Killed = "0";
    std::string Window = "0";
    std::string Status = "1";
    std::string Language = "English";
    std::int16_t CloseH = 300;
    std::int16_t CloseW = 300;
    std::string CloseHW = "0";
    std::string CloseMode = "1";
    std::int16_t Time = 500;
    std::string PlaySound = "0";
    std::string WaveSound;  // program folder + "/Close.wav" unless the file says otherwise
    std::string StartUp = "0";
    bool IPs = false;
    bool Shadow = false;
};

class SettingsStore {
public:
    // `path` is the settings file; `programFolder` gives the default of WaveSound.
    SettingsStore(std::string path, std::string programFolder, FileOps& ops = FileOps::system());

    const std::string& path() const { return path_; }

    // The value of key in section of the settings file, or `fallback`; at most 254 bytes.
    std::string ReadSetting(const std::string& section, const std::string& key,
                            const std::string& fallback) const;
    // One profile write of key in section "Options"; the outcome is not reported.
    void WriteSetting(const std::string& key, const std::string& value);

    // Replaces every in-memory value with the file's value or its default.
    void LoadSettings();
    // Writes all seventeen values in their fixed order (Language last).
    void SaveSettings();
    // Writes the in-memory Language.
    void SaveLanguage();

    Settings& values() { return values_; }
    const Settings& values() const { return values_; }

private:
    std::string path_;
    std::string programFolder_;
    FileOps* ops_;
    Settings values_;
};

// Conversions used when the file is read; exposed for tests.
std::int16_t ParseSettingInt16(const std::string& text, std::int16_t fallback);
bool ParseSettingBool(const std::string& text, bool fallback);

}  // namespace popsweep
