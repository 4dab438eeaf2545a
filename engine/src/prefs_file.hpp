#pragma once
// The preference store's file on disk: reading and checking a SQLite preference database, committing
// changes to it in one transaction, waiting out another program's lock at start-up, and moving a damaged file
// aside with its journal companions. Only the store (prefs.cpp) uses it.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <thread>

#include "engine/log.hpp"
#include "engine/prefs.hpp"

namespace engine::prefs_file {

namespace fs = std::filesystem;
using ValueMap = std::map<std::string, PrefValue, std::less<>>;

// Long enough to ride out a tool peeking at the file; the writer's wait never holds up a frame.
constexpr int kBusyTimeoutMs = 500;

std::string Quote(const fs::path& path);
PrefType TypeOf(const PrefValue& value);
// Floats compare by bits so that setting -0.0 over 0.0 (or one NaN over another) still counts as a change.
bool SameValue(const PrefValue& a, const PrefValue& b);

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

OpenResult CheckColumns(sqlite3* db);
OpenResult ReadRows(sqlite3* db, ValueMap& values);
// Applies the changes in one transaction; empty on success, else the error (and nothing was written).
std::string WriteChanges(sqlite3* db, const PrefChanges& changes);

using BusyHandler = int (*)(void*, int);

// Opens, loads and probes `file`. On success `db` is open; on Refused `values` hold what was read and `db`
// is null; otherwise both are empty. `busy` (with `busyArg`) replaces the plain busy timeout while opening.
OpenResult OpenDatabase(const fs::path& file, sqlite3*& db, ValueMap& values, BusyHandler busy = nullptr,
                        void* busyArg = nullptr);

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
bool PlaceWritable(const fs::path& file);
bool Taken(const fs::path& path);
// Moves the file and its journal companions aside; returns the new path of the file, or empty with `error`.
fs::path MoveAside(const fs::path& file, std::string& error);

}  // namespace engine::prefs_file
