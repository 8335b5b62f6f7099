/*
 * Builds on-disk fixtures for tests: fake home folders with profile folders and index files,
 * SQLite cookie databases, and cache entry files in two byte layouts, plus helpers that read rows
 * back, run SQL, hold file locks from a child process and return the id of an exited process.
 * FakeBrowserHome records every profile added and rewrites the matching index file from the whole
 * record after each add, so calls build on each other. Its entries_ counter is shared by both
 * cache kinds, so every entry it writes gets a different name. The add*Entry methods wrap
 * FirefoxEntryBytes or ChromiumEntryBytes with a key built from the URL.
 */
#include "support/browser_fixtures.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "support/temp_dir.h"

namespace popsweep::test {

namespace fs = std::filesystem;

namespace {

// Appends v as four bytes, most significant first: 0x01020304 gives 01 02 03 04, while Put32Little
// below gives 04 03 02 01.
void Put32Big(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}
void Put32Little(std::string& out, std::uint32_t v) {
    for (int shift = 0; shift <= 24; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}
// Low 32-bit half first, then high half, so all eight bytes come out least significant first.
void Put64Little(std::string& out, std::uint64_t v) {
    Put32Little(out, static_cast<std::uint32_t>(v));
    Put32Little(out, static_cast<std::uint32_t>(v >> 32));
}

// sqlite3_open_v2 can hand back a handle even when it fails, so the handle is closed before
// throwing.
sqlite3* OpenOrMake(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot make " + path);
    }
    return db;
}

// The SQLite error text is copied into a std::string before it is freed, because the exception
// message is built after the free.
void Exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "?";
        sqlite3_free(message);
        throw std::runtime_error(sql + ": " + text);
    }
}

// One prepared statement is reused for every cookie, reset before each bind. The SQL text decides
// which column ?1 (name), ?2 (host) and ?3 (path) go into. BEGIN/COMMIT puts all the rows into a
// single transaction.
void InsertCookies(sqlite3* db, const std::string& sql, const std::vector<FixtureCookie>& cookies) {
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    Exec(db, "BEGIN");
    for (const FixtureCookie& c : cookies) {
        sqlite3_reset(insert);
        sqlite3_bind_text(insert, 1, c.name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, c.host.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, c.path.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    }
    Exec(db, "COMMIT");
    sqlite3_finalize(insert);
}

// The int times an unsigned constant wraps to 32 bits, so the hex has at most eight digits and the
// rest of width is zero padding. Because the constant is odd, counters below 2^32 map to distinct
// names.
std::string EntryName(int number, int width) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%0*X", width, number * 2654435761u);
    return buffer;
}

}  // namespace

// Builds the bytes as: body, a 4-byte word, per-chunk bytes, a version word and five fixed words,
// key length, a zero word, key, NUL, request/response elements, then the trailer words. Every word
// is big-endian.
std::string FirefoxEntryBytes(const std::string& key, const std::string& body,
                              FirefoxTrailer trailer) {
    std::string out = body;
    const auto d = static_cast<std::uint32_t>(body.size());
    Put32Big(out, 0x12345678);  // metadata hash: not checked by the reader
    // Rounds up to whole 262144-byte chunks, giving two bytes per started chunk: d=0 adds nothing,
    // d=262144 adds 2 bytes, d=262145 adds 4.
    for (std::uint32_t chunk = 0; chunk < (d + 262143) / 262144; ++chunk)
        out += std::string("\x01\x02", 2);
    // For Encrypted, the key is replaced with filler of the same length, so the length word
    // written below still matches.
    const std::string storedKey =
        trailer == FirefoxTrailer::Encrypted ? std::string(key.size(), '\x9c') : key;
    // OldSingleWord writes 3 here and skips the extra word before the size, so its trailer ends in
    // a single word.
    Put32Big(out, trailer == FirefoxTrailer::OldSingleWord ? 3 : 4);
    for (std::uint32_t word : {1u, 1700000000u, 1700000000u, 100u, 1900000000u})
        Put32Big(out, word);
    Put32Big(out, static_cast<std::uint32_t>(storedKey.size()));
    Put32Big(out, 0);
    out += storedKey;
    out += '\0';
    // An explicit length is needed because the literal holds embedded NULs; building from a plain
    // char pointer would stop at the first one.
    out += std::string("request-method\0GET\0response-head\0HTTP/1.1 200 OK\r\n\0", 50);
    if (trailer != FirefoxTrailer::OldSingleWord) Put32Big(out, 4);
    // The last word is the body size, with the top bit ORed in for Encrypted: a 4-byte body gives
    // 0x80000004.
    Put32Big(out, trailer == FirefoxTrailer::Encrypted ? (d | 0x80000000u) : d);
    return out;
}

// Little-endian layout: header words and key length, key, body, then two blocks of fixed words.
// The second block carries the length of the NUL-separated info string, which is 45 bytes, given
// explicitly because of its embedded NULs.
std::string ChromiumEntryBytes(const std::string& key, const std::string& body) {
    std::string out;
    Put64Little(out, 0xfcfb6d1ba7725c30ull);
    Put32Little(out, 5);
    Put32Little(out, static_cast<std::uint32_t>(key.size()));
    Put32Little(out, 0x9abcdef0);
    Put32Little(out, 0);
    out += key;
    out += body;
    Put64Little(out, 0xf4fa6f45970d41d8ull);
    for (std::uint32_t word : {1u, 0u, 0u, 0u}) Put32Little(out, word);
    const std::string info("HTTP/1.1 200 OK\0cache-control: max-age=3600\0", 45);
    out += info;
    Put64Little(out, 0xf4fa6f45970d41d8ull);
    for (std::uint32_t word : {3u, 0u, static_cast<std::uint32_t>(info.size()), 0u})
        Put32Little(out, word);
    return out;
}

FakeBrowserHome::FakeBrowserHome(std::string root) : root_(std::move(root)) {}

// Returns the new profile folder. The index file is rewritten from every profile recorded so far,
// not just this one.
std::string FakeBrowserHome::addFirefoxProfile(const std::string& name, const std::string& folder,
                                               bool inUse) {
    firefox_.push_back({name, folder, inUse});
    const std::string path = root_ + "/.config/mozilla/firefox/" + folder;
    fs::create_directories(path);
    writeProfilesIni();
    return path;
}

// Only the first profile gets Default=1. Each profile marked inUse adds an install section with
// Locked=1 pointing at its folder, and all such sections share the same header name.
void FakeBrowserHome::writeProfilesIni() {
    std::string ini;
    for (std::size_t i = 0; i < firefox_.size(); ++i) {
        ini += "[Profile" + std::to_string(i) + "]\nName=" + firefox_[i].name +
               "\nIsRelative=1\nPath=" + firefox_[i].folder + "\n" + (i == 0 ? "Default=1\n" : "") +
               "\n";
    }
    ini += "[General]\nStartWithLastProfile=1\nVersion=2\n\n";
    for (const auto& p : firefox_) {
        if (p.inUse) ini += "[Install3B6073811A6ABF12]\nDefault=" + p.folder + "\nLocked=1\n\n";
    }
    WriteFile(root_ + "/.config/mozilla/firefox/profiles.ini", ini);
}

// page_size only takes effect while the file is still empty, so it is set before WAL mode and
// table creation.
void FakeBrowserHome::writeFirefoxCookies(const std::string& profileFolder,
                                          const std::vector<FixtureCookie>& cookies) {
    sqlite3* db = OpenOrMake(profileFolder + "/cookies.sqlite");
    // Closing leaves the rows in the write-ahead log, as a running Firefox has them.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    Exec(db, "PRAGMA page_size = 32768");
    Exec(db, "PRAGMA journal_mode = wal");
    Exec(db, "PRAGMA user_version = 17");
    Exec(db,
         "CREATE TABLE IF NOT EXISTS moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT "
         "NOT NULL "
         "DEFAULT '', name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed "
         "INTEGER, "
         "creationTime INTEGER, isSecure INTEGER, isHttpOnly INTEGER, inBrowserElement INTEGER "
         "DEFAULT 0, "
         "sameSite INTEGER DEFAULT 0, schemeMap INTEGER DEFAULT 0, isPartitionedAttributeSet "
         "INTEGER "
         "DEFAULT 0, updateTime INTEGER, CONSTRAINT moz_uniqueid UNIQUE (name, host, path, "
         "originAttributes))");
    // Only name, host and path vary. Every other column is fixed. Adding the same name/host/path
    // twice breaks the UNIQUE constraint, so sqlite3_step fails and InsertCookies throws.
    InsertCookies(
        db,
        "INSERT INTO moz_cookies (name, value, host, path, expiry, lastAccessed, creationTime, "
        "isSecure, isHttpOnly, sameSite, schemeMap, updateTime) VALUES (?1, 'v', ?2, ?3, "
        "1900000000000, 1700000000000000, 1700000000000000, 0, 0, 256, 1, 1700000000000000)",
        cookies);
    sqlite3_close(db);
}

// Creates the nested folders on every call (this is harmless if they already exist) and returns
// the entries path.
std::string FakeBrowserHome::firefoxCacheFolder(const std::string& folder) {
    const std::string path = root_ + "/.cache/mozilla/firefox/" + folder + "/cache2/entries";
    fs::create_directories(path);
    return path;
}

// The counter is bumped before use, so the first entry is numbered 1. The key is a fixed prefix
// followed by the URL.
std::string FakeBrowserHome::addFirefoxEntry(const std::string& folder, const std::string& url,
                                             FirefoxTrailer trailer, const std::string& body) {
    const std::string name = EntryName(++entries_, 40);
    WriteFile(
        firefoxCacheFolder(folder) + "/" + name,
        FirefoxEntryBytes("O^partitionKey=%28http%2Cpopsweep.test%29,a,:" + url, body, trailer));
    return name;
}

std::string FakeBrowserHome::chromiumUserData() const { return root_ + "/.config/chromium"; }

// The info_cache section lists every profile added so far, each named "Person n" by its order.
// last_used and profiles_order always name Default, whichever profiles exist.
std::string FakeBrowserHome::addChromiumProfile(const std::string& profile) {
    chromium_.push_back(profile);
    const std::string path = chromiumUserData() + "/" + profile;
    fs::create_directories(path);
    std::string cache;
    for (std::size_t i = 0; i < chromium_.size(); ++i) {
        cache += (i ? "," : "") + std::string("\"") + chromium_[i] + "\":{\"name\":\"Person " +
                 std::to_string(i + 1) + "\",\"avatar_icon\":\"x\"}";
    }
    WriteFile(chromiumUserData() + "/Local State",
              "{\"browser\":{\"enabled_labs_experiments\":[]},\"profile\":{\"info_cache\":{" +
                  cache +
                  "},\"last_used\":\"Default\",\"profiles_order\":[\"Default\"]},\"was\":true}");
    return path;
}

// IF NOT EXISTS and INSERT OR REPLACE let this run again on an existing file without failing on
// the schema or the meta keys.
void FakeBrowserHome::writeChromiumCookies(const std::string& profileFolder,
                                           const std::vector<FixtureCookie>& cookies) {
    sqlite3* db = OpenOrMake(profileFolder + "/Cookies");
    Exec(db,
         "CREATE TABLE IF NOT EXISTS meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value "
         "LONGVARCHAR);"
         "INSERT OR REPLACE INTO meta VALUES ('mmap_status', '-1'), ('version', '24'), "
         "('last_compatible_version', '24');"
         "CREATE TABLE IF NOT EXISTS cookies(creation_utc INTEGER NOT NULL,host_key TEXT NOT NULL,"
         "top_frame_site_key TEXT NOT NULL,name TEXT NOT NULL,value TEXT NOT NULL,encrypted_value "
         "BLOB NOT "
         "NULL,path TEXT NOT NULL,expires_utc INTEGER NOT NULL,is_secure INTEGER NOT "
         "NULL,is_httponly "
         "INTEGER NOT NULL,last_access_utc INTEGER NOT NULL,has_expires INTEGER NOT "
         "NULL,is_persistent "
         "INTEGER NOT NULL,priority INTEGER NOT NULL,samesite INTEGER NOT NULL,source_scheme "
         "INTEGER NOT "
         "NULL,source_port INTEGER NOT NULL,last_update_utc INTEGER NOT NULL,source_type INTEGER "
         "NOT "
         "NULL,has_cross_site_ancestor INTEGER NOT NULL);"
         "CREATE UNIQUE INDEX IF NOT EXISTS cookies_unique_index ON cookies(host_key, "
         "top_frame_site_key, "
         "has_cross_site_ancestor, name, path, source_scheme, source_port);");
    // The values follow the table's column order, so ?2 (host) comes before ?1 (name). value is
    // empty, encrypted_value is a fixed blob, and the remaining columns are constants.
    InsertCookies(
        db,
        "INSERT INTO cookies VALUES (13340000000000000, ?2, '', ?1, '', x'763130414243', ?3, "
        "13400000000000000, 0, 0, 13340000000000000, 1, 1, 1, -1, 1, 8000, 13340000000000000, 0, "
        "0)",
        cookies);
    sqlite3_close(db);
}

std::string FakeBrowserHome::chromiumCacheFolder(const std::string& profile) {
    const std::string path = root_ + "/.cache/chromium/" + profile + "/Cache/Cache_Data";
    fs::create_directories(path);
    return path;
}

// EntryName gives uppercase hex, so the 16-digit name plus "_0" is lowercased. The returned name
// is the one on disk. The key joins the site twice with the URL.
std::string FakeBrowserHome::addChromiumEntry(const std::string& profile, const std::string& url,
                                              const std::string& site) {
    const std::string name = EntryName(++entries_, 16) + "_0";
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    WriteFile(chromiumCacheFolder(profile) + "/" + lower,
              ChromiumEntryBytes("1/0/_dk_http://" + site + " http://" + site + " " + url, "body"));
    return lower;
}

// Each row becomes its columns joined by '|', with NULL shown as an empty field. Opening read-only
// makes a missing database throw instead of creating one.
std::vector<std::string> CookieRowsOf(const std::string& database, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + database);
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(message);
    }
    while (sqlite3_step(s) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            const auto* text = sqlite3_column_text(s, c);
            row += (c ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

// Opens the database, creating it if absent, runs the statements and closes it.
void ExecuteSql(const std::string& database, const std::string& sql) {
    sqlite3* db = OpenOrMake(database);
    Exec(db, sql);
    sqlite3_close(db);
}

// Locks are taken in a forked child because POSIX record locks never conflict with the process
// that holds them. The child locks the whole file without waiting (a zeroed flock means start 0,
// length 0), optionally holds an EXCLUSIVE SQLite lock that lasts past COMMIT, reports '1' or '0'
// on the pipe, then sleeps until killed.
LockHolder::LockHolder(const std::string& path, const std::string& database) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        ::close(ready[0]);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        char ok = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? '1' : '0';
        if (ok == '1' && !database.empty()) {
            sqlite3* db = nullptr;
            ok = sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
                             SQLITE_OK &&
                         sqlite3_exec(db,
                                      "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;",
                                      nullptr, nullptr, nullptr) == SQLITE_OK
                     ? '1'
                     : '0';
        }
        // If the report cannot be written, the child exits. The parent then reads end-of-file and
        // treats it as a failure.
        if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char ok = '0';
    // Blocks until the child reports or exits; both pipe write ends are closed by then, so an exit
    // reads as zero bytes.
    const bool told = ::read(ready[0], &ok, 1) == 1;
    ::close(ready[0]);
    // Kills and reaps the child before throwing, because the destructor does not run when a
    // constructor throws.
    if (!told || ok != '1') {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        throw std::runtime_error("the lock holder could not take its locks");
    }
}

// The pid_ guard keeps kill away from 0 or a negative id, which would signal a whole process
// group.
LockHolder::~LockHolder() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

// The child exits at once and is reaped, so the returned id belongs to no running process at the
// moment of return.
pid_t DeadProcessId() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

}  // namespace popsweep::test
