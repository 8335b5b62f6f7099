// Stands in for <sqlite3.h> in every layer that may not use SQLite:
// only its backend does; the rest reach the machine through src/ports.
#error "<sqlite3.h> is not for this layer: SQLite belongs to the browser stores' backend"
