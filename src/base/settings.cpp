/*
 * Keeps the program's Options settings. kSettingKeys ties each key name to its default text and a
 * Settings member; Assign parses text into that member, and TextOf turns it back into text.
 * SettingsStore loads each key through ProfileFile::Read and saves the whole set with one
 * WriteMany. It can also hand a snapshot to a BackgroundSave thread that writes it later. Each
 * synchronous read or write first waits until a pending or running background save has finished.
 */
#include "base/settings.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/paths.h"
#include "base/profile_file.h"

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
    // Either sign is removed, but only "-" is reported, so "+5" and "5" read alike.
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    return negative;
}

}  // namespace

// Accepts surrounding blanks, one sign and decimal digits only. Any other character, an empty
// number or a value outside -32768..32767 gives fallback.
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
    // The words are compared whole after trimming, ignoring ASCII case: "TRUE" is true, while
    // "yes" falls through to the number test and gives fallback.
    if (EqualsIgnoringAsciiCase(rest, "true")) return true;
    if (EqualsIgnoringAsciiCase(rest, "false")) return false;
    // Any decimal number counts, as the flag may have been written as a count or as
    // -1 (the "true" of older files): zero is false, every other number true.
    TakeSign(rest);
    bool anyDigit = false;
    bool nonZero = false;
    bool seenPoint = false;
    for (char c : rest) {
        // One decimal point may stand anywhere. "0.0" is false, while "-1" and "0.5" are true. "."
        // and "-" give fallback for want of a digit, and "1.2.3" gives fallback at its second
        // point.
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

// This order is also the order in which LoadSettings reads the keys and PairsOf writes them. Only
// WaveSound is marked inProgramFolder, so its fallback "Close.wav" is taken as a path under the
// program folder.
const std::array<SettingKey, 17> kSettingKeys = {{
    {"Log", "0", &Settings::Log},
    {"Childs", "0", &Settings::Childs},
    {"Close", "0", &Settings::Close},
    {"Killed", "0", &Settings::Killed},
    {"Window", "0", &Settings::Window},
    {"Status", "1", &Settings::Status},
    {"CloseHW", "0", &Settings::CloseHW},
    {"CloseMode", "1", &Settings::CloseMode},
    {"CloseH", "300", &Settings::CloseH},
    {"CloseW", "300", &Settings::CloseW},
    {"Time", "500", &Settings::Time},
    {"PlaySound", "0", &Settings::PlaySound},
    {"WaveSound", "Close.wav", &Settings::WaveSound, true},
    {"StartUp", "0", &Settings::StartUp},
    {"IPs", "False", &Settings::IPs},
    {"Shadow", "False", &Settings::Shadow},
    {"Language", "English", &Settings::Language},
}};

namespace {

// Puts `text` into the key's value; a number or flag that does not parse takes
// the key's fallback.
void Assign(Settings& values, const SettingKey& key, const std::string& text) {
    // std::visit chooses the branch by the member pointer's type. Strings are stored as written.
    // Numbers and flags are parsed, and the key's own fallback text, parsed the same way, is used
    // when that fails: "abc" for Time gives 500.
    std::visit(
        [&](auto member) {
            using Value = std::remove_reference_t<decltype(values.*member)>;
            if constexpr (std::is_same_v<Value, std::string>) {
                values.*member = text;
            } else if constexpr (std::is_same_v<Value, std::int16_t>) {
                values.*member = ParseSettingInt16(text, ParseSettingInt16(std::string(key.fallback), 0));
            } else {
                values.*member = ParseSettingBool(text, ParseSettingBool(std::string(key.fallback), false));
            }
        },
        key.member);
}

std::string TextOf(const Settings& values, const SettingKey& key) {
    return std::visit(
        [&](auto member) -> std::string {
            const auto& value = values.*member;
            using Value = std::remove_cvref_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, std::string>) {
                return value;
            } else if constexpr (std::is_same_v<Value, std::int16_t>) {
                return std::to_string(value);
            } else {
                // Flags are written as "True" or "False", words that ParseSettingBool reads back
                // directly. Numbers are written as plain decimals.
                return value ? "True" : "False";
            }
        },
        key.member);
}

}  // namespace

// Fills every member except the inProgramFolder ones, whose defaults depend on a folder that a
// bare Settings does not know. SettingsStore's constructor assigns those.
Settings::Settings() {
    for (const SettingKey& key : kSettingKeys) {
        if (!key.inProgramFolder) Assign(*this, key, std::string(key.fallback));
    }
}

namespace {

using SettingPairs = std::vector<std::pair<std::string, std::string>>;

// The seventeen values as they are written, in their order.
SettingPairs PairsOf(const Settings& values) {
    SettingPairs pairs;
    pairs.reserve(kSettingKeys.size());
    for (const SettingKey& key : kSettingKeys) pairs.emplace_back(key.name, TextOf(values, key));
    return pairs;
}

}  // namespace

// The thread that writes the saves nobody waits for, started with the first
// one. It holds at most one: a newer save replaces one that has not begun.
class SettingsStore::BackgroundSave {
public:
    BackgroundSave(std::string path, FileOps& ops) : path_(std::move(path)), ops_(ops) {}
    // Setting stopping_ under the lock and notifying makes run end, though a save that is still
    // waiting is written first. join then blocks until that write is done.
    ~BackgroundSave() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    // Replaces any snapshot that run has not yet taken, so only the newest one is written. The
    // thread is started by the first post and runs until destruction.
    void post(SettingPairs pairs) {
        {
            const std::lock_guard lock(mutex_);
            waiting_ = std::move(pairs);
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        }
        changed_.notify_all();
    }
    // Returns once no snapshot waits and none is being written, so the caller's next file access
    // follows the last posted save.
    void await() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !waiting_ && !writing_; });
    }

private:
    // Takes and clears the waiting snapshot under the lock, then writes it with the lock released
    // so that post can queue a newer one meanwhile. writing_ keeps await blocked for the length of
    // that write.
    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [this] { return stopping_ || waiting_; });
            // A save that waits is written before the thread ends.
            if (!waiting_) return;
            const SettingPairs pairs = std::move(*waiting_);
            waiting_.reset();
            writing_ = true;
            lock.unlock();
            // The result is dropped: a failed background save is not reported, and the next save
            // tries again.
            ProfileFile::WriteMany(path_, kSection, pairs, ops_);
            lock.lock();
            writing_ = false;
            // Wakes await as well. If another snapshot arrived during the write, the loop's own
            // wait returns at once.
            changed_.notify_all();
        }
    }

    const std::string path_;
    FileOps& ops_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Empty while nothing waits; otherwise holds the newest snapshot posted.
    std::optional<SettingPairs> waiting_;
    bool writing_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// Only the inProgramFolder keys are set here, to their fallback joined onto the program folder
// (for example "<folder>/Close.wav"). The rest keep the defaults Settings gave them until
// LoadSettings.
SettingsStore::SettingsStore(std::string path, std::string programFolder, FileOps& ops)
    : path_(std::move(path)), programFolder_(std::move(programFolder)), ops_(&ops) {
    for (const SettingKey& key : kSettingKeys) {
        if (key.inProgramFolder) Assign(values_, key, fallbackOf(key));
    }
}

SettingsStore::~SettingsStore() = default;
SettingsStore::SettingsStore(SettingsStore&&) noexcept = default;

void SettingsStore::FinishSaving() const {
    if (background_) background_->await();
}

std::string SettingsStore::fallbackOf(const SettingKey& key) const {
    return key.inProgramFolder ? JoinPath(programFolder_, std::string(key.fallback))
                               : std::string(key.fallback);
}

std::string SettingsStore::ReadSetting(const std::string& section, const std::string& key,
                                       const std::string& fallback) const {
    FinishSaving();
    // Reads through a 255-byte buffer, so the value comes back cut to 254 bytes.
    return ProfileFile::Read(path_, section, key, fallback, 255);
}

// Waiting first keeps an older background snapshot from being written after this value and
// overwriting it.
void SettingsStore::WriteSetting(const std::string& key, const std::string& value) {
    // A failed write is not reported: the in-memory value stays in force, and the
    // next save tries again.
    FinishSaving();
    ProfileFile::Write(path_, kSection, key, value, *ops_);
}

void SettingsStore::LoadSettings() {
    for (const SettingKey& key : kSettingKeys) {
        // Each key is a separate read of the whole file. A missing key yields its fallback text,
        // and text that does not parse falls back again inside Assign.
        Assign(values_, key, ReadSetting(kSection, std::string(key.name), fallbackOf(key)));
    }
}

bool SettingsStore::SaveSettings() {
    // One replacement of the file for the whole set, not seventeen rewrites.
    FinishSaving();
    // WriteMany leaves the file untouched when no byte would change. It returns false when a pair
    // cannot be stored, for example a Language holding a line break, though the other pairs are
    // still written.
    return ProfileFile::WriteMany(path_, kSection, PairsOf(values_), *ops_);
}

void SettingsStore::SaveSettingsSoon() {
    // The snapshot is taken now, so changes made to values_ afterwards need another save.
    if (!background_) background_ = std::make_unique<BackgroundSave>(path_, *ops_);
    background_->post(PairsOf(values_));
}

// Writes only Language, synchronously, through WriteSetting, so it first waits for any background
// save.
void SettingsStore::SaveLanguage() { WriteSetting("Language", values_.Language); }

NewsSettings ReadNewsSettings(const SettingsStore& store) {
    NewsSettings news;
    news.Host = store.ReadSetting("News", "Host", news.Host);
    news.WebHost = store.ReadSetting("News", "WebHost", news.WebHost);
    // The port must be one to five digits after trimming and lie in 1..65535, otherwise 80 is
    // used: "8080" passes, while "99999", "0", "+80" and "80a" all give 80.
    const std::string port = std::string(TrimBlanks(store.ReadSetting("News", "Port", "80")));
    long value = 0;
    bool whole = !port.empty() && port.size() <= 5;
    for (char c : port) {
        whole = whole && IsDigit(c);
        // Digits are added only while every character so far was a digit. The five-character limit
        // keeps value below 100000.
        if (whole) value = value * 10 + (c - '0');
    }
    news.Port = whole && value >= 1 && value <= 65535 ? static_cast<std::uint16_t>(value) : 80;
    return news;
}

UpdaterSettings ReadUpdaterSettings(const SettingsStore& store) {
    UpdaterSettings updater;
    updater.Address = store.ReadSetting("Updater", "Address", updater.Address);
    // The SHA256 text is only trimmed here; its length and characters are not checked.
    updater.SHA256 = std::string(TrimBlanks(store.ReadSetting("Updater", "SHA256", "")));
    return updater;
}

}  // namespace popsweep
