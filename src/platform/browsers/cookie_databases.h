// The browsers' cookie databases through libsqlite3: listing the cookies and
// deleting rows by row id. A database is only opened when it exists (never
// made), its table's columns are checked before use, and its journal mode is
// left as the browser set it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/browsers/browser_profiles.h"

namespace popsweep {

struct CookieRow {
    std::int64_t rowId = 0;
    std::string name;
    std::string host;
    std::string path;
};

enum class CookieReadStatus {
    Ok,
    Stopped,        // the visitor asked to stop
    UnknownLayout,  // no cookie table with the columns this reader knows
    Unreadable,     // not a database, or it could not be opened or read
};

// Lists the cookies of the database. A database that its browser holds locked
// is read from a private copy of it and its write-ahead log.
CookieReadStatus ReadCookies(const std::string& database, BrowserFamily family,
                             const std::function<bool(CookieRow&&)>& visit,
                             std::string* error = nullptr);

// Deletes the rows in one transaction; a row goes only when its name, host and
// path are still those listed (a row id the browser gave to another cookie
// since is left alone). False when the transaction failed: then nothing was
// deleted.
bool DeleteCookieRows(const std::string& database, BrowserFamily family,
                      const std::vector<CookieRow>& rows, std::string* error = nullptr);

}  // namespace popsweep
