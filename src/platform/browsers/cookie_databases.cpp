#include "platform/browsers/cookie_databases.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

namespace popsweep {

namespace {

// SQLite keeps retrying a locked database for up to this long before it reports SQLITE_BUSY.
constexpr int kBusyMilliseconds = 200;

struct Layout {
    const char* table;
    const char* rowId;
    const char* host;
    std::vector<const char*> required;
};

const Layout& LayoutOf(BrowserFamily family) {
    static const Layout firefox{"moz_cookies", "id", "host", {"id", "name", "host", "path"}};
    static const Layout chromium{"cookies", "rowid", "host_key", {"name", "host_key", "path"}};
    return family == BrowserFamily::Firefox ? firefox : chromium;
}

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinaliser {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinaliser>;

// Without a connection handle only the generic text for the result code is available.
std::string ErrorOf(sqlite3* db, int code) {
    return db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
}

// Opens an existing database for reading and writing; never creates one.
Db Open(const std::string& path, int* code, std::string* error) {
    sqlite3* raw = nullptr;
    *code =
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Wrapped before the result is checked, because sqlite3_open_v2 may hand back a handle even
    // when it fails, and that handle must still be closed.
    Db db(raw);
    if (*code != SQLITE_OK) {
        if (error) *error = ErrorOf(raw, *code);
        return nullptr;
    }
    sqlite3_busy_timeout(raw, kBusyMilliseconds);
    return db;
}

// The statement may be null; callers must check `code` before they use it.
Statement Prepare(sqlite3* db, const std::string& sql, int* code) {
    sqlite3_stmt* raw = nullptr;
    *code = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
    return Statement(raw);
}

// Masks off the extended bits, so that for example SQLITE_BUSY_RECOVERY (5 | 1<<8 = 261, and 261 &
// 0xFF = 5) counts as busy.
bool Busy(int code) { return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED; }

// Whether the table has every column the layout needs; `code` tells a
// database that could not be read from one whose layout is unknown.
bool HasLayout(sqlite3* db, const Layout& layout, int* code) {
    Statement info = Prepare(db, std::string("PRAGMA table_info(") + layout.table + ")", code);
    if (*code != SQLITE_OK) return false;
    std::set<std::string> columns;
    while ((*code = sqlite3_step(info.get())) == SQLITE_ROW) {
        const auto* name = sqlite3_column_text(info.get(), 1);
        if (name) columns.insert(reinterpret_cast<const char*>(name));
    }
    // A complete read resets `code`, so a false result with SQLITE_OK means the layout is wrong
    // rather than that the read failed.
    if (*code != SQLITE_DONE) return false;
    *code = SQLITE_OK;
    for (const char* column : layout.required) {
        if (!columns.count(column)) return false;
    }
    return true;
}

// A SQL NULL becomes the empty string. The length comes from sqlite3_column_bytes, which is called
// after the text is fetched, so embedded NUL bytes are kept.
std::string Text(sqlite3_stmt* s, int column) {
    const auto* text = sqlite3_column_text(s, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(s, column)))
                : std::string();
}

// Leaves `code` at the last SQLite result, so that ReadCookies can tell a busy failure from any
// other.
CookieReadStatus ReadOpen(sqlite3* db, const Layout& layout,
                          const std::function<bool(CookieRow&&)>& visit, int* code,
                          std::string* error) {
    if (!HasLayout(db, layout, code)) {
        if (*code != SQLITE_OK) {
            if (error) *error = ErrorOf(db, *code);
            return CookieReadStatus::Unreadable;
        }
        return CookieReadStatus::UnknownLayout;
    }
    Statement rows = Prepare(db,
                             std::string("SELECT ") + layout.rowId + ", name, " + layout.host +
                                 ", path FROM " + layout.table,
                             code);
    if (*code != SQLITE_OK) {
        if (error) *error = ErrorOf(db, *code);
        return CookieReadStatus::Unreadable;
    }
    while ((*code = sqlite3_step(rows.get())) == SQLITE_ROW) {
        CookieRow row{sqlite3_column_int64(rows.get(), 0), Text(rows.get(), 1), Text(rows.get(), 2),
                      Text(rows.get(), 3)};
        // When the visitor returns false, the rows after this one are never stepped.
        if (!visit(std::move(row))) return CookieReadStatus::Stopped;
    }
    if (*code != SQLITE_DONE) {
        if (error) *error = ErrorOf(db, *code);
        return CookieReadStatus::Unreadable;
    }
    return CookieReadStatus::Ok;
}

// A private folder for a copy of a locked database, removed with it.
class PrivateCopy {
public:
    // On any failure path_ stays empty, which the caller checks. folder_ is set as soon as mkdtemp
    // has created the folder, so the destructor removes it even when the copy fails.
    explicit PrivateCopy(const std::string& database) {
        const char* tmp = std::getenv("TMPDIR");
        // TMPDIR is used only when it holds an absolute path.
        std::string pattern =
            std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/popsweep-cookies-XXXXXX";
        if (!::mkdtemp(pattern.data())) return;
        folder_ = pattern;
        std::error_code ec;
        namespace fs = std::filesystem;
        const std::string copy = folder_ + "/cookies.sqlite";
        if (!fs::copy_file(database, copy, ec)) return;
        // The log is copied next to the copy under SQLite's own "-wal" naming, so the copy also
        // shows changes that are committed but not yet checkpointed. If the log is absent, `ec`
        // stays clear and only the main file is used.
        if (fs::exists(database + "-wal", ec)) fs::copy_file(database + "-wal", copy + "-wal", ec);
        if (ec) return;
        path_ = copy;
    }
    // remove_all also removes the -wal and -shm files that SQLite may have made beside the copy.
    ~PrivateCopy() {
        if (folder_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
};

}  // namespace

CookieReadStatus ReadCookies(const std::string& database, BrowserFamily family,
                             const std::function<bool(CookieRow&&)>& visit, std::string* error) {
    const Layout& layout = LayoutOf(family);
    int code = SQLITE_OK;
    // Once any row has reached the visitor, a retry from a copy would deliver rows twice, so the
    // copy is tried only when this is still false.
    bool anyRow = false;
    const auto counting = [&](CookieRow&& row) {
        anyRow = true;
        return visit(std::move(row));
    };
    {
        // This block ends before the copy is made, so the first connection is closed while the
        // copy is taken.
        Db db = Open(database, &code, error);
        if (db) {
            // The open database's result is returned unless it is Unreadable because of a busy or
            // locked code and no row has been delivered yet.
            const CookieReadStatus status = ReadOpen(db.get(), layout, counting, &code, error);
            // A running Firefox holds its database locked: read a copy instead.
            if (status != CookieReadStatus::Unreadable || !Busy(code) || anyRow) return status;
        } else if (!Busy(code)) {
            // An open that failed for a reason other than busy gets no copy.
            return CookieReadStatus::Unreadable;
        }
    }
    PrivateCopy copy(database);
    if (copy.path().empty()) {
        if (error) *error = "database is locked, and no copy of it could be made";
        return CookieReadStatus::Unreadable;
    }
    // Declared after `copy`, so this connection is closed before the copy's folder is removed.
    Db db = Open(copy.path(), &code, error);
    if (!db) return CookieReadStatus::Unreadable;
    return ReadOpen(db.get(), layout, visit, &code, error);
}

bool DeleteCookieRows(const std::string& database, BrowserFamily family,
                      const std::vector<CookieRow>& rows, std::string* error) {
    // An empty list returns true without opening the database.
    if (rows.empty()) return true;
    const Layout& layout = LayoutOf(family);
    int code = SQLITE_OK;
    Db db = Open(database, &code, error);
    if (!db) return false;
    if (!HasLayout(db.get(), layout, &code)) {
        if (error) *error = code != SQLITE_OK ? ErrorOf(db.get(), code) : "unknown layout";
        return false;
    }
    // IFNULL makes a NULL column match the empty string that Text produced for it when the row was
    // listed. A row that no longer matches still steps to SQLITE_DONE, so it is skipped without
    // any error.
    Statement remove = Prepare(db.get(),
                               std::string("DELETE FROM ") + layout.table + " WHERE " +
                                   layout.rowId + " = ?1 AND IFNULL(name, '') = ?2 AND IFNULL(" +
                                   layout.host + ", '') = ?3 AND IFNULL(path, '') = ?4",
                               &code);
    if (code != SQLITE_OK) {
        if (error) *error = ErrorOf(db.get(), code);
        return false;
    }
    // IMMEDIATE takes the write lock at the start. A database that the browser holds therefore
    // fails here, after the busy timeout, before any row is touched.
    if ((code = sqlite3_exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr)) !=
        SQLITE_OK) {
        if (error) *error = ErrorOf(db.get(), code);
        return false;
    }
    for (const CookieRow& row : rows) {
        // Each row is reset and rebound. SQLITE_STATIC holds because `row` outlives the step that
        // reads its buffers.
        sqlite3_reset(remove.get());
        sqlite3_bind_int64(remove.get(), 1, row.rowId);
        sqlite3_bind_text(remove.get(), 2, row.name.data(), static_cast<int>(row.name.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(remove.get(), 3, row.host.data(), static_cast<int>(row.host.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(remove.get(), 4, row.path.data(), static_cast<int>(row.path.size()),
                          SQLITE_STATIC);
        code = sqlite3_step(remove.get());
        if (code != SQLITE_DONE) {
            if (error) *error = ErrorOf(db.get(), code);
            sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
    }
    // The statement is finalised so that no statement of this connection is still open during the
    // COMMIT.
    remove.reset();
    if ((code = sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr)) != SQLITE_OK) {
        if (error) *error = ErrorOf(db.get(), code);
        // On a failed COMMIT the rollback discards every delete, so the database is left as it
        // was.
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return true;
}

}  // namespace popsweep
