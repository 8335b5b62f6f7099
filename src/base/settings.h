// The program's options: the seventeen values of section "Options" of
// popsweep.ini, held in memory for the whole run and written back on the
// occasions the program defines.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "base/file_io.h"

namespace popsweep {

// The in-memory values. Flags hold the texts "0" and "1" exactly as read; only
// "1" switches a feature on. A new value holds every key's default (WaveSound
// stays empty: its default lies in the program folder, which the store knows).
struct Settings {
    Settings();

    std::string Log;
    std::string Childs;
    std::string Close;
    std::string Killed;
    std::string Window;
    std::string Status;
    std::string Language;
    std::int16_t CloseH = 0;
    std::int16_t CloseW = 0;
    std::string CloseHW;
    std::string CloseMode;
    std::int16_t Time = 0;
    std::string PlaySound;
    std::string WaveSound;
    std::string StartUp;
    bool IPs = false;
    bool Shadow = false;
};

// One key of section "Options": its name, the text that stands for it when the
// file has none, and the value it fills (text as read, a 16-bit number, or a
// flag written "True"/"False").
struct SettingKey {
    std::string_view name;
    std::string_view fallback;
    std::variant<std::string Settings::*, std::int16_t Settings::*, bool Settings::*> member;
    // The fallback is a file name in the program folder.
    bool inProgramFolder = false;
};

// The seventeen keys, in the order SaveSettings writes them (Language last).
extern const std::array<SettingKey, 17> kSettingKeys;

class SettingsStore {
public:
    // `path` is the settings file; `programFolder` gives the default of WaveSound.
    SettingsStore(std::string path, std::string programFolder, FileOps& ops = FileOps::system());
    // Ends with the file written: a save still under way or waiting is finished.
    ~SettingsStore();
    SettingsStore(SettingsStore&&) noexcept;
    SettingsStore& operator=(SettingsStore&&) = delete;

    const std::string& path() const { return path_; }

    // The value of key in section of the settings file, or `fallback`; at most 254 bytes.
    std::string ReadSetting(const std::string& section, const std::string& key,
                            const std::string& fallback) const;
    // One profile write of key in section "Options"; the outcome is not reported.
    void WriteSetting(const std::string& key, const std::string& value);

    // Replaces every in-memory value with the file's value or its default.
    void LoadSettings();
    // Writes all seventeen values in their fixed order (Language last). False
    // when the file could not be replaced; it is then left as it was.
    bool SaveSettings();
    // Saves as SaveSettings does, on a thread of its own, and returns at once:
    // the scan saves the closure count this way, since a durable write can
    // take a slow disk a tenth of a second. A failure is not reported (the
    // values stay in force and the next save tries again). Saves asked for
    // while one waits are one save of the latest values. Every other read or
    // write of the file through this store first waits for it, so they all
    // happen in the order they were asked for.
    void SaveSettingsSoon();
    // Returns when no such save is under way or waiting: before the process
    // ends without running destructors.
    void FinishSaving() const;
    // Writes the in-memory Language.
    void SaveLanguage();

    Settings& values() { return values_; }
    const Settings& values() const { return values_; }

private:
    class BackgroundSave;
    std::string fallbackOf(const SettingKey& key) const;

    std::string path_;
    std::string programFolder_;
    FileOps* ops_;
    Settings values_;
    std::unique_ptr<BackgroundSave> background_;
};

// Section "News": the news server's name (looked up), its web host (the Host
// line of the request, and the host of the files the updater fetches) and the
// port. Read when a download starts; the file holds them only when the user
// (or a test) wrote them there.
struct NewsSettings {
    std::string Host = "popsweep.example.org";
    std::string WebHost = "www.popsweep.example.org";
    std::uint16_t Port = 80;
};
// A Port that is not a whole number from 1 to 65535 gives 80.
NewsSettings ReadNewsSettings(const SettingsStore& store);

// Section "Updater": where the updater is downloaded from, and the SHA-256
// digest (64 hexadecimal digits) its file must have to be started; no digest
// is pinned unless the file holds one, and then the updater is never started.
struct UpdaterSettings {
    std::string Address = "http://renovo.example.net/files/Renovo.exe";
    std::string SHA256;
};
UpdaterSettings ReadUpdaterSettings(const SettingsStore& store);

// Conversions used when the file is read; exposed for tests.
std::int16_t ParseSettingInt16(const std::string& text, std::int16_t fallback);
bool ParseSettingBool(const std::string& text, bool fallback);

}  // namespace popsweep
