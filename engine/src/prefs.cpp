#include "engine/prefs.hpp"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/log.hpp"

namespace engine {

namespace {

namespace fs = std::filesystem;
using ValueMap = std::map<std::string, PrefValue, std::less<>>;

// Bump when the table changes, and teach LoadAll to migrate from the older number.
constexpr int kSchemaVersion = 1;
// Long enough to ride out a tool peeking at the file; the writer's wait never holds up a frame.
constexpr int kBusyTimeoutMs = 500;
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

std::string Quote(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

std::string ErrorText(sqlite3* db) {
    return db ? sqlite3_errmsg(db) : "out of memory";
}

std::string ColumnBytes(sqlite3_stmt* stmt, int column) {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
    int size = sqlite3_column_bytes(stmt, column);
    return data ? std::string(data, static_cast<size_t>(size)) : std::string();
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

// Floats compare by bits so that setting -0.0 over 0.0 (or one NaN over another) still counts as a change.
bool SameValue(const PrefValue& a, const PrefValue& b) {
    const float* left = std::get_if<float>(&a);
    const float* right = std::get_if<float>(&b);
    if (left && right) return std::bit_cast<std::uint32_t>(*left) == std::bit_cast<std::uint32_t>(*right);
    return a == b;
}

enum class OpenStatus {
    Ok,
    // The file is not a usable preference database: move it aside and start over.
    Unusable,
    // Locked by someone else or out of memory: the file may be fine, so leave it where it is.
    Transient,
    // Read, but it refuses writes (`values` hold what was read).
    Refused,
};

struct OpenResult {
    OpenStatus status = OpenStatus::Ok;
    std::string reason;
    // For Refused: the SQLite error was a read-only one.
    bool readOnlyError = false;
};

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

// Applies the changes in one transaction; empty on success, else the error (and nothing was written).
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

using BusyHandler = int (*)(void*, int);

// Opens, loads and probes `file`. On success `db` is open; on Refused `values` hold what was read and `db`
// is null; otherwise both are empty. `busy` (with `busyArg`) replaces the plain busy timeout while opening.
OpenResult OpenDatabase(const fs::path& file, sqlite3*& db, ValueMap& values, BusyHandler busy = nullptr,
                        void* busyArg = nullptr) {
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

// Waits out a lock held by another program at start-up, logging once that it does.
struct LockWait {
    using Clock = std::chrono::steady_clock;
    fs::path file;
    std::chrono::milliseconds limit{0};
    Clock::time_point deadline{};
    Clock::time_point started{};
    bool waited = false;

    static int Handler(void* self, int) {
        auto& wait = *static_cast<LockWait*>(self);
        Clock::time_point now = Clock::now();
        if (!wait.waited) {
            wait.waited = true;
            wait.started = now;
            wait.deadline = now + wait.limit;
            Log::Warning("the preference database " + Quote(wait.file) +
                         " is locked by another program; waiting up to " +
                         std::to_string(wait.limit.count()) + " ms for it");
        }
        if (now >= wait.deadline) return 0;
        std::this_thread::sleep_for(
            std::min<Clock::duration>(std::chrono::milliseconds(20), wait.deadline - now));
        return 1;
    }
    long WaitedMs() const {
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
    }
};

// True when the effective user may write both the file and its folder.
bool PlaceWritable(const fs::path& file) {
    fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    return faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0 &&
           faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::string UtcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    size_t size = std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return std::string(text, size);
}

bool Taken(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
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

// Moves the file and its journal companions aside; returns the new path of the file, or empty with `error`.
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

}  // namespace

void PrefChanges::Absorb(PrefChanges newer) {
    if (newer.clearAll) {
        *this = std::move(newer);
        return;
    }
    for (auto& [key, change] : newer.keys) keys.insert_or_assign(key, std::move(change));
}

// What the store and its writer thread share; the thread keeps it alive when a quit stops waiting for it.
struct Prefs::Writer {
    fs::path file;
    // Used by the writer thread only once it runs; null while the disk is out of reach.
    sqlite3* db = nullptr;
    // The start-up read the file's rows, so a retry may put the whole set over them.
    bool readAtStart = false;
    // No database is open: every hand-over carries the whole set.
    std::atomic<bool> needWholeSet{false};
    std::atomic<bool> persistent{false};

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    PrefChanges queued;             // handed over, not yet committed
    uint64_t queuedGeneration = 0;  // the newest Save in `queued`
    uint64_t durable = 0;
    bool work = false;
    bool busy = false;
    bool stop = false;
    bool lastFailed = false;
    std::thread thread;

    ~Writer() { sqlite3_close(db); }

    // Opens the file again when the disk was out of reach; a file this run never read is not written over.
    std::string Reopen() {
        std::error_code ec;
        if (file.has_parent_path()) {
            fs::create_directories(file.parent_path(), ec);
            if (ec) return "cannot create the folder: " + ec.message();
        }
        ValueMap found;
        sqlite3* handle = nullptr;
        OpenResult opened = OpenDatabase(file, handle, found);
        if (opened.status != OpenStatus::Ok) return opened.reason;
        if (!readAtStart && !found.empty()) {
            sqlite3_close(handle);
            return "it now holds values this run never read, so they are left alone";
        }
        db = handle;
        return {};
    }

    bool Commit(const PrefChanges& changes) {
        std::string error;
        try {
            if (!db) error = Reopen();
            if (error.empty()) error = WriteChanges(db, changes);
        } catch (const std::exception& caught) {
            error = caught.what();
        }
        if (error.empty()) {
            if (changes.clearAll) needWholeSet = false;
            persistent = true;
            return true;
        }
        Log::Error("saving preferences to " + Quote(file) + " failed (" + error +
                   "); the values are kept in memory and the next save tries again");
        return false;
    }

    static void Run(std::shared_ptr<Writer> self) {
        Writer& w = *self;
        std::unique_lock lock(w.mutex);
        for (;;) {
            w.wake.wait(lock, [&] { return w.stop || w.work; });
            if (w.stop) break;
            PrefChanges batch = std::move(w.queued);
            w.queued = {};
            uint64_t generation = w.queuedGeneration;
            w.work = false;
            w.busy = true;
            lock.unlock();
            bool ok = w.Commit(batch);
            lock.lock();
            w.busy = false;
            w.lastFailed = !ok;
            if (ok) {
                w.durable = generation;
            } else {
                // Newer changes win over the failed ones; all of them wait for the next Save.
                batch.Absorb(std::move(w.queued));
                w.queued = std::move(batch);
            }
            w.idle.notify_all();
        }
    }
};

Prefs::Prefs(std::filesystem::path file, Mode mode)
    : file_(std::move(file)), mode_(mode), self_(std::make_shared<Prefs*>(this)) {}

Prefs::~Prefs() {
    if (!writer_) return;
    FinishWrites(kExitWait);
    std::unique_lock lock(writer_->mutex);
    writer_->stop = true;
    bool stuck = writer_->busy;
    writer_->wake.notify_all();
    lock.unlock();
    // A writer stuck on the disk finishes (or dies with the process) on its own; it owns what it uses.
    if (!stuck)
        writer_->thread.join();
    else
        writer_->thread.detach();
}

std::unique_ptr<Prefs> Prefs::InMemory() {
    return std::unique_ptr<Prefs>(new Prefs({}, Mode::Memory));
}

std::unique_ptr<Prefs> Prefs::Open(const std::filesystem::path& databaseFile,
                                   std::chrono::milliseconds lockWait) {
    const std::string memoryOnly = "; preferences are kept in memory only and will not be saved";
    const std::string retrying = "; preferences are kept in memory and each save tries the disk again";
    auto fallBack = [&](const std::string& message) {
        Log::Error(message + memoryOnly);
        return std::unique_ptr<Prefs>(new Prefs(databaseFile, Mode::MemoryOnly));
    };
    // Starts the writer; `db` null means the disk is out of reach for now.
    auto start = [&](sqlite3* db, ValueMap values, bool readAtStart) {
        auto prefs = std::unique_ptr<Prefs>(new Prefs(databaseFile, Mode::Disk));
        prefs->values_ = std::move(values);
        auto writer = std::make_shared<Writer>();
        writer->file = databaseFile;
        writer->db = db;
        writer->readAtStart = readAtStart;
        writer->persistent = db != nullptr;
        writer->needWholeSet = db == nullptr;
        writer->lastFailed = db == nullptr;
        prefs->retry_ = db == nullptr;
        writer->thread = std::thread(&Writer::Run, writer);
        prefs->writer_ = std::move(writer);
        return prefs;
    };
    auto onMemory = [&](const std::string& message, ValueMap values, bool readAtStart) {
        Log::Error(message + retrying);
        return start(nullptr, std::move(values), readAtStart);
    };
    try {
        if (databaseFile.empty()) return fallBack("no preference database path given");
        std::error_code ec;
        if (databaseFile.has_parent_path()) {
            fs::create_directories(databaseFile.parent_path(), ec);
            if (ec)
                return onMemory("cannot create the folder for the preference database " +
                                    Quote(databaseFile) + ": " + ec.message(),
                                {}, false);
        }

        // A file this user may not read is not damaged: it stays in place, and a run that could not read it
        // never writes over it.
        if (fs::is_regular_file(databaseFile, ec) &&
            faccessat(AT_FDCWD, databaseFile.c_str(), R_OK, AT_EACCESS) != 0) {
            std::error_code denied(errno, std::generic_category());
            return fallBack("cannot read the preference database " + Quote(databaseFile) + " (" +
                            denied.message() + ")");
        }

        sqlite3* db = nullptr;
        ValueMap values;
        LockWait wait{databaseFile, lockWait};
        OpenResult first = OpenDatabase(databaseFile, db, values, &LockWait::Handler, &wait);
        if (first.status == OpenStatus::Transient)
            return fallBack("cannot use the preference database " + Quote(databaseFile) + " right now (" +
                            first.reason + ")");
        if (wait.waited)
            Log::Info("the preference database " + Quote(databaseFile) + " was free after " +
                      std::to_string(wait.WaitedMs()) + " ms");
        if (first.status == OpenStatus::Ok) return start(db, std::move(values), true);

        const bool damaged =
            first.status == OpenStatus::Unusable || (first.readOnlyError && PlaceWritable(databaseFile));
        if (!damaged)
            return onMemory("the preference database " + Quote(databaseFile) + " cannot be written (" +
                                first.reason + ")",
                            std::move(values), first.status == OpenStatus::Refused);
        if (!Taken(databaseFile))
            return onMemory(
                "cannot create the preference database " + Quote(databaseFile) + " (" + first.reason + ")",
                {}, false);
        std::string moveError;
        fs::path aside = MoveAside(databaseFile, moveError);
        if (aside.empty())
            return onMemory("the preference database " + Quote(databaseFile) + " cannot be used (" +
                                first.reason + ") and cannot be moved aside (" + moveError + ")",
                            std::move(values), first.status == OpenStatus::Refused);
        ValueMap carried = std::move(values);
        Log::Error("the preference database " + Quote(databaseFile) + " cannot be used (" + first.reason +
                   "); moved it to " + Quote(aside) + " and started a fresh one" +
                   (carried.empty()
                        ? std::string(" with empty preferences")
                        : " with the " + std::to_string(carried.size()) + " values it still held"));
        OpenResult fresh = OpenDatabase(databaseFile, db, values);
        if (fresh.status != OpenStatus::Ok)
            return onMemory("cannot start a new preference database at " + Quote(databaseFile) + " (" +
                                fresh.reason + ")",
                            std::move(carried), false);
        if (!carried.empty()) {
            PrefChanges all;
            all.clearAll = true;
            for (const auto& [key, value] : carried) all.keys.emplace(key, value);
            std::string error = WriteChanges(db, all);
            if (!error.empty()) {
                sqlite3_close(db);
                return onMemory("cannot write the values kept from the old preference database to " +
                                    Quote(databaseFile) + " (" + error + ")",
                                std::move(carried), true);
            }
        }
        return start(db, std::move(carried), true);
    } catch (const std::exception& error) {
        return fallBack("opening the preference database " + Quote(databaseFile) +
                        " failed: " + error.what());
    }
}

std::optional<std::vector<PrefEntry>> Prefs::ReadStored(const std::filesystem::path& databaseFile) {
    sqlite3* db = nullptr;
    std::optional<std::vector<PrefEntry>> result;
    if (sqlite3_open_v2(databaseFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        ValueMap values;
        if (CheckColumns(db).status == OpenStatus::Ok && ReadRows(db, values).status == OpenStatus::Ok) {
            result.emplace();
            for (auto& [key, value] : values) result->push_back({key, TypeOf(value), std::move(value)});
        }
    }
    sqlite3_close(db);
    return result;
}

bool Prefs::IsPersistent() const {
    return writer_ && writer_->persistent;
}

int Prefs::GetInt(std::string_view key, int fallback) const {
    auto found = values_.find(key);
    if (found == values_.end()) return fallback;
    const int* value = std::get_if<int>(&found->second);
    return value ? *value : fallback;
}

float Prefs::GetFloat(std::string_view key, float fallback) const {
    auto found = values_.find(key);
    if (found == values_.end()) return fallback;
    const float* value = std::get_if<float>(&found->second);
    return value ? *value : fallback;
}

std::string Prefs::GetString(std::string_view key, std::string_view fallback) const {
    auto found = values_.find(key);
    if (found == values_.end()) return std::string(fallback);
    const std::string* value = std::get_if<std::string>(&found->second);
    return value ? *value : std::string(fallback);
}

void Prefs::Put(std::string_view key, PrefValue value) {
    auto found = values_.find(key);
    if (found == values_.end()) {
        found = values_.emplace(std::string(key), value).first;
    } else if (!SameValue(found->second, value)) {
        found->second = value;
    } else {
        return;
    }
    if (mode_ == Mode::Disk) unsaved_.keys.insert_or_assign(found->first, std::move(value));
}

void Prefs::SetInt(std::string_view key, int value) {
    Put(key, value);
}

void Prefs::SetFloat(std::string_view key, float value) {
    Put(key, value);
}

void Prefs::SetString(std::string_view key, std::string_view value) {
    Put(key, std::string(value));
}

bool Prefs::Has(std::string_view key) const {
    return values_.find(key) != values_.end();
}

PrefType Prefs::Type(std::string_view key) const {
    auto found = values_.find(key);
    return found == values_.end() ? PrefType::None : TypeOf(found->second);
}

void Prefs::Delete(std::string_view key) {
    auto found = values_.find(key);
    if (found == values_.end()) return;
    if (mode_ == Mode::Disk) unsaved_.keys.insert_or_assign(found->first, std::nullopt);
    values_.erase(found);
}

void Prefs::DeleteAll() {
    if (values_.empty()) return;
    values_.clear();
    if (mode_ == Mode::Disk) unsaved_ = {.clearAll = true, .keys = {}};
}

std::vector<PrefEntry> Prefs::Entries() const {
    std::vector<PrefEntry> entries;
    entries.reserve(values_.size());
    for (const auto& [key, value] : values_) entries.push_back({key, TypeOf(value), value});
    return entries;
}

bool Prefs::Save() {
    if (mode_ == Mode::Memory) return true;
    if (mode_ == Mode::MemoryOnly) {
        Log::Error("cannot save preferences: no database could be opened at " + Quote(file_) +
                   ", they are kept in memory only");
        return false;
    }
    bool failed = false;
    {
        std::lock_guard lock(writer_->mutex);
        failed = writer_->lastFailed;
    }
    if (unsaved_.Empty() && !failed) return true;
    if (writer_->needWholeSet) {
        // Nothing on disk can be trusted to hold the earlier changes: send everything.
        collected_ = {.clearAll = true, .keys = {}};
        for (const auto& [key, value] : values_) collected_.keys.emplace(key, value);
    } else {
        collected_.Absorb(std::move(unsaved_));
    }
    unsaved_ = {};
    retry_ = retry_ || failed;
    ++savedGeneration_;
    if (!schedule_) {
        HandOver();
    } else if (!handOverScheduled_) {
        handOverScheduled_ = true;
        std::weak_ptr<Prefs*> self = self_;
        schedule_([self] {
            if (auto alive = self.lock()) (*alive)->HandOver();
        });
    }
    return !failed;
}

void Prefs::Flush() {
    HandOver();
}

void Prefs::HandOver() {
    handOverScheduled_ = false;
    if (!writer_ || (collected_.Empty() && !retry_)) return;
    std::lock_guard lock(writer_->mutex);
    writer_->queued.Absorb(std::move(collected_));
    collected_ = {};
    retry_ = false;
    writer_->queuedGeneration = savedGeneration_;
    if (!writer_->queued.Empty()) {
        writer_->work = true;
        writer_->wake.notify_one();
    }
}

bool Prefs::WaitDurable(std::chrono::milliseconds timeout) {
    if (mode_ == Mode::Memory) return true;
    if (!writer_) return false;
    HandOver();
    std::unique_lock lock(writer_->mutex);
    bool idle = writer_->idle.wait_for(lock, timeout, [&] { return !writer_->work && !writer_->busy; });
    return idle && writer_->durable == savedGeneration_ && !writer_->lastFailed;
}

bool Prefs::FinishWrites(std::chrono::milliseconds timeout) {
    if (!writer_) return mode_ == Mode::Memory;
    if (WaitDurable(timeout)) return true;
    bool stillWriting = false;
    {
        std::lock_guard lock(writer_->mutex);
        stillWriting = writer_->work || writer_->busy;
    }
    // A failed commit has logged its own error already.
    if (stillWriting)
        Log::Warning("saving preferences to " + Quote(file_) + " did not finish within " +
                     std::to_string(timeout.count()) + " ms; the last save may be lost");
    return false;
}

uint64_t Prefs::DurableGeneration() const {
    if (!writer_) return savedGeneration_;
    std::lock_guard lock(writer_->mutex);
    return writer_->durable;
}

void Prefs::SetBatching(std::function<void(std::function<void()>)> schedule) {
    HandOver();
    schedule_ = std::move(schedule);
}

}  // namespace engine
