#include "prefs_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <limits>
#include <system_error>
#include <utility>

namespace engine::prefs_file {

namespace {

// Bump when the table changes, and teach LoadAll to migrate from the older number.
constexpr int kSchemaVersion = 1;
// Stored under this key only inside the write probe's transaction, which is always rolled back.
constexpr std::string_view kProbeKey("\x01write probe");
// Stored type codes; never renumber, they are on players' disks.
constexpr int kTypeInt = 1;
constexpr int kTypeFloat = 2;
constexpr int kTypeString = 3;

const char* const kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

// Owns one prepared statement.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Prepared() const { return rc_ == SQLITE_OK && stmt_ != nullptr; }
    sqlite3_stmt* Get() const { return stmt_; }
    int Step() { return sqlite3_step(stmt_); }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_OK;
};

std::string ErrorText(sqlite3* db) {
    return db ? sqlite3_errmsg(db) : "out of memory";
}

std::string ColumnBytes(sqlite3_stmt* stmt, int column) {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
    int size = sqlite3_column_bytes(stmt, column);
    return data ? std::string(data, static_cast<size_t>(size)) : std::string();
}

OpenResult Failed(sqlite3* db, int rc, std::string_view what) {
    int primary = rc & 0xff;
    bool transient = primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_NOMEM;
    return {transient ? OpenStatus::Transient : OpenStatus::Unusable,
            std::string(what) + ": " + ErrorText(db)};
}

OpenResult Unusable(std::string reason) {
    return {OpenStatus::Unusable, std::move(reason)};
}

// Runs a fixed statement that takes no parameters and returns no rows we need.
int Run(sqlite3* db, const char* sql) {
    Statement statement(db, sql);
    if (!statement.Prepared()) return sqlite3_errcode(db);
    int rc;
    while ((rc = statement.Step()) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

void RollBackIfOpen(sqlite3* db) {
    if (!sqlite3_get_autocommit(db)) Run(db, "ROLLBACK");
}

OpenResult CreateSchema(sqlite3* db) {
    int rc = Run(db, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return Failed(db, rc, "cannot start the schema transaction");
    // `value` has no declared type, so SQLite keeps each value exactly as bound: a REAL column would store
    // -0.0 as the integer 0, and a numeric one would turn the text "007" into 7.
    rc = Run(db, "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)");
    if (rc == SQLITE_OK) rc = Run(db, "PRAGMA user_version = 1");
    static_assert(kSchemaVersion == 1, "update the user_version written above");
    if (rc == SQLITE_OK) rc = Run(db, "COMMIT");
    if (rc != SQLITE_OK) {
        OpenResult result = Failed(db, rc, "cannot create the table");
        RollBackIfOpen(db);
        return result;
    }
    return {};
}

// Checks the file, creates the table in a new file and loads every value.
OpenResult LoadAll(sqlite3* db, ValueMap& values) {
    // The rollback journal keeps the main file complete after every commit, and the file stays a single
    // file between runs. FULL syncs the journal before the main file is touched, so a power cut during a
    // save leaves the previous set; saves are rare, so the extra fsync costs nothing that matters.
    int rc = Run(db, "PRAGMA journal_mode = DELETE");
    if (rc != SQLITE_OK) return Failed(db, rc, "cannot read the file");
    rc = Run(db, "PRAGMA synchronous = FULL");
    if (rc != SQLITE_OK) return Failed(db, rc, "cannot set up the file");

    {
        Statement check(db, "PRAGMA quick_check");
        if (!check.Prepared()) return Failed(db, sqlite3_errcode(db), "cannot check the file");
        rc = check.Step();
        if (rc != SQLITE_ROW) return Failed(db, rc, "the file check failed");
        std::string verdict = ColumnBytes(check.Get(), 0);
        if (verdict != "ok") return Unusable("the file check failed: " + verdict);
    }

    int version = 0;
    {
        Statement read(db, "PRAGMA user_version");
        if (!read.Prepared() || (rc = read.Step()) != SQLITE_ROW)
            return Failed(db, sqlite3_errcode(db), "cannot read the schema version");
        version = sqlite3_column_int(read.Get(), 0);
    }

    if (version == 0) {
        Statement count(db, "SELECT count(*) FROM sqlite_master");
        if (!count.Prepared() || count.Step() != SQLITE_ROW)
            return Failed(db, sqlite3_errcode(db), "cannot read the schema");
        if (sqlite3_column_int(count.Get(), 0) != 0) return Unusable("it holds tables of some other program");
        return CreateSchema(db);
    }
    if (version > kSchemaVersion)
        return Unusable("it was written with the newer schema " + std::to_string(version));
    if (version != kSchemaVersion) return Unusable("unknown schema " + std::to_string(version));

    OpenResult columns = CheckColumns(db);
    if (columns.status != OpenStatus::Ok) return columns;
    return ReadRows(db, values);
}

// SQLite replays or deletes a journal it finds beside the file even when the file turns out not to be a
// database, so files that are plainly something else are caught before SQLite sees them: their
// companions then move aside untouched.
bool LooksLikeSomethingElse(const fs::path& file) {
    static constexpr std::string_view kMagic("SQLite format 3\0", 16);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) == 0 || ec) return false;
    std::ifstream in(file, std::ios::binary);
    char header[16] = {};
    in.read(header, sizeof header);
    return in.gcount() != static_cast<std::streamsize>(sizeof header) ||
           std::string_view(header, sizeof header) != kMagic;
}

// Binds one change to the upsert or the delete statement and runs it.
int WriteKey(sqlite3_stmt* upsert, sqlite3_stmt* erase, const std::string& key,
             const std::optional<PrefValue>& change) {
    sqlite3_stmt* row = change ? upsert : erase;
    sqlite3_reset(row);
    sqlite3_clear_bindings(row);
    int rc = sqlite3_bind_text64(row, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (change) {
        if (const int* number = std::get_if<int>(&*change)) {
            if (rc == SQLITE_OK) rc = sqlite3_bind_int(row, 2, kTypeInt);
            if (rc == SQLITE_OK) rc = sqlite3_bind_int(row, 3, *number);
        } else if (const float* real = std::get_if<float>(&*change)) {
            if (rc == SQLITE_OK) rc = sqlite3_bind_int(row, 2, kTypeFloat);
            // A NaN stays NULL (SQLite would store it as NULL anyway).
            if (rc == SQLITE_OK && !std::isnan(*real)) rc = sqlite3_bind_double(row, 3, *real);
        } else {
            const auto& text = std::get<std::string>(*change);
            if (rc == SQLITE_OK) rc = sqlite3_bind_int(row, 2, kTypeString);
            if (rc == SQLITE_OK)
                rc = sqlite3_bind_text64(row, 3, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
        }
    }
    if (rc == SQLITE_OK) rc = sqlite3_step(row);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Writes a row inside a transaction that is rolled back: a file can open and read fine and still refuse
// every write (a read-only file or folder, a header that forbids writing).
OpenResult ProbeWrite(sqlite3* db) {
    int rc = Run(db, "BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) {
        PrefChanges probe;
        Statement upsert(db, "INSERT OR REPLACE INTO prefs (key, type, value) VALUES (?1, ?2, ?3)");
        Statement erase(db, "DELETE FROM prefs WHERE key = ?1");
        rc = upsert.Prepared() && erase.Prepared() ? SQLITE_OK : sqlite3_errcode(db);
        if (rc == SQLITE_OK) rc = WriteKey(upsert.Get(), erase.Get(), std::string(kProbeKey), PrefValue(0));
    }
    if (rc == SQLITE_OK) {
        rc = Run(db, "ROLLBACK");
        if (rc == SQLITE_OK) return {};
    }
    OpenResult result = Failed(db, rc, "it refuses writes");
    RollBackIfOpen(db);
    int primary = rc & 0xff;
    if (result.status == OpenStatus::Unusable) {
        result.status = OpenStatus::Refused;
        result.readOnlyError = primary == SQLITE_READONLY;
    }
    return result;
}

std::string UtcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    size_t size = std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return std::string(text, size);
}

fs::path WithSuffix(const fs::path& path, std::string_view suffix) {
    fs::path result = path;
    result += std::string(suffix);
    return result;
}

// A name no earlier moved-aside copy (nor its companions) uses.
fs::path FreeAsideName(const fs::path& file) {
    fs::path base = WithSuffix(file, ".damaged-" + UtcStamp());
    for (int attempt = 1;; ++attempt) {
        fs::path candidate = attempt == 1 ? base : WithSuffix(base, "-" + std::to_string(attempt));
        bool free = !Taken(candidate);
        for (const char* suffix : kCompanionSuffixes) free = free && !Taken(WithSuffix(candidate, suffix));
        if (free) return candidate;
    }
}

}  // namespace

std::string Quote(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

PrefType TypeOf(const PrefValue& value) {
    switch (value.index()) {
        case 0:
            return PrefType::Int;
        case 1:
            return PrefType::Float;
        default:
            return PrefType::String;
    }
}

bool SameValue(const PrefValue& a, const PrefValue& b) {
    const float* left = std::get_if<float>(&a);
    const float* right = std::get_if<float>(&b);
    if (left && right) return std::bit_cast<std::uint32_t>(*left) == std::bit_cast<std::uint32_t>(*right);
    return a == b;
}

OpenResult CheckColumns(sqlite3* db) {
    static const char* const kColumns[] = {"key", "type", "value"};
    Statement info(db, "PRAGMA table_info(prefs)");
    if (!info.Prepared()) return Failed(db, sqlite3_errcode(db), "cannot read the table layout");
    size_t count = 0;
    int rc;
    while ((rc = info.Step()) == SQLITE_ROW) {
        std::string name = ColumnBytes(info.Get(), 1);
        bool isKey = sqlite3_column_int(info.Get(), 5) == 1;
        if (count >= std::size(kColumns) || name != kColumns[count] || isKey != (count == 0))
            return Unusable("unexpected table layout (column \"" + name + "\")");
        ++count;
    }
    if (rc != SQLITE_DONE) return Failed(db, rc, "cannot read the table layout");
    if (count != std::size(kColumns))
        return Unusable("unexpected table layout (table missing or incomplete)");
    return {};
}

OpenResult ReadRows(sqlite3* db, ValueMap& values) {
    Statement select(db, "SELECT key, type, value FROM prefs");
    if (!select.Prepared()) return Failed(db, sqlite3_errcode(db), "cannot read the values");
    sqlite3_stmt* row = select.Get();
    int rc;
    while ((rc = select.Step()) == SQLITE_ROW) {
        if (sqlite3_column_type(row, 0) != SQLITE_TEXT) return Unusable("a row has a key that is not text");
        std::string key = ColumnBytes(row, 0);
        std::string bad = "the row for key \"" + key + "\" holds an unexpected value";
        if (sqlite3_column_type(row, 1) != SQLITE_INTEGER) return Unusable(bad);
        int type = sqlite3_column_int(row, 1);
        int storage = sqlite3_column_type(row, 2);
        PrefValue value;
        if (type == kTypeInt) {
            sqlite3_int64 number = sqlite3_column_int64(row, 2);
            if (storage != SQLITE_INTEGER || number < std::numeric_limits<int>::min() ||
                number > std::numeric_limits<int>::max())
                return Unusable(bad);
            value = static_cast<int>(number);
        } else if (type == kTypeFloat) {
            // SQLite turns a bound NaN into NULL, so NULL is how a NaN comes back.
            if (storage == SQLITE_NULL)
                value = std::numeric_limits<float>::quiet_NaN();
            else if (storage == SQLITE_FLOAT || storage == SQLITE_INTEGER)
                value = static_cast<float>(sqlite3_column_double(row, 2));
            else
                return Unusable(bad);
        } else if (type == kTypeString) {
            if (storage != SQLITE_TEXT && storage != SQLITE_BLOB) return Unusable(bad);
            value = ColumnBytes(row, 2);
        } else {
            return Unusable(bad);
        }
        if (!values.emplace(std::move(key), std::move(value)).second)
            return Unusable("a key is stored twice");
    }
    if (rc != SQLITE_DONE) return Failed(db, rc, "cannot read the values");
    return {};
}

std::string WriteChanges(sqlite3* db, const PrefChanges& changes) {
    int rc = Run(db, "BEGIN IMMEDIATE");
    if (rc == SQLITE_OK && changes.clearAll) rc = Run(db, "DELETE FROM prefs");
    if (rc == SQLITE_OK) {
        Statement upsert(db, "INSERT OR REPLACE INTO prefs (key, type, value) VALUES (?1, ?2, ?3)");
        Statement erase(db, "DELETE FROM prefs WHERE key = ?1");
        rc = upsert.Prepared() && erase.Prepared() ? SQLITE_OK : sqlite3_errcode(db);
        for (auto it = changes.keys.begin(); rc == SQLITE_OK && it != changes.keys.end(); ++it)
            rc = WriteKey(upsert.Get(), erase.Get(), it->first, it->second);
    }
    if (rc == SQLITE_OK) rc = Run(db, "COMMIT");
    if (rc == SQLITE_OK) return {};
    std::string error = ErrorText(db);
    RollBackIfOpen(db);
    return error.empty() ? "error " + std::to_string(rc) : error;
}

OpenResult OpenDatabase(const fs::path& file, sqlite3*& db, ValueMap& values, BusyHandler busy,
                        void* busyArg) {
    db = nullptr;
    values.clear();
    if (LooksLikeSomethingElse(file)) return Unusable("it is not a SQLite database");
    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    OpenResult result;
    if (rc != SQLITE_OK) {
        result = Failed(handle, rc, "cannot open the file");
    } else {
        sqlite3_extended_result_codes(handle, 1);
        if (busy)
            sqlite3_busy_handler(handle, busy, busyArg);
        else
            sqlite3_busy_timeout(handle, kBusyTimeoutMs);
        result = LoadAll(handle, values);
        if (result.status == OpenStatus::Ok) result = ProbeWrite(handle);
        sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    }
    if (result.status != OpenStatus::Ok) {
        sqlite3_close(handle);
        if (result.status != OpenStatus::Refused) values.clear();
        return result;
    }
    db = handle;
    return result;
}

bool PlaceWritable(const fs::path& file) {
    fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    return faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0 &&
           faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool Taken(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

fs::path MoveAside(const fs::path& file, std::string& error) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) {
        error = "it is not a regular file";
        return {};
    }
    fs::path aside = FreeAsideName(file);
    fs::rename(file, aside, ec);
    if (ec) {
        error = ec.message();
        return {};
    }
    // A leftover journal next to a fresh file would be replayed into it, so the companions must go too.
    for (const char* suffix : kCompanionSuffixes) {
        fs::path companion = WithSuffix(file, suffix);
        if (!Taken(companion)) continue;
        fs::rename(companion, WithSuffix(aside, suffix), ec);
        if (ec) {
            error = "cannot move " + Quote(companion) + ": " + ec.message();
            return {};
        }
    }
    return aside;
}

}  // namespace engine::prefs_file
