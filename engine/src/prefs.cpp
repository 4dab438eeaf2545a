/*
 * Keeps typed preferences in an in-memory map and writes changes to a SQLite file on a background
 * thread. Reads are answered from `values_`; Put, Delete and DeleteAll also note each change in
 * `unsaved_`. Save moves these to `collected_`, HandOver passes them to the writer's `queued`, and
 * the writer commits each batch as one transaction. Save counts generations, which tell how far
 * the disk has caught up. The writer's queue and flags are shared under its mutex, but the store's
 * own fields have no lock, so calls on one store must not overlap.
 */
#include "engine/prefs.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/log.hpp"
#include "prefs_file.hpp"

namespace engine {

// The file's helpers read as the store's own.
using namespace prefs_file;

// A newer clear makes everything older pointless and replaces it whole. Otherwise the newer change
// wins key by key and an older clearAll stays set: {a=1, b=2} absorbing {b deleted} gives {a=1, b
// deleted}.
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

    // Guards the fields from `queued` to `lastFailed`, which both threads use.
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    PrefChanges queued;             // handed over, not yet committed
    uint64_t queuedGeneration = 0;  // the newest Save in `queued`
    // The generation of the last committed batch; it trails `queuedGeneration` while a batch waits
    // or has failed.
    uint64_t durable = 0;
    // Set by a hand-over and cleared when the thread takes the batch. A failed batch goes back to
    // `queued` without setting it, so the thread does not spin on a broken disk.
    bool work = false;
    // True while Commit runs without the lock; the destructor reads it to choose between join and
    // detach.
    bool busy = false;
    bool stop = false;
    // Starts true when no database is open, so the first Save already reports failure and asks for
    // a retry.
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
        // The rows are only tested for being there, then dropped; the values in memory are what
        // gets written.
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

    // Runs on the writer thread without the mutex, so a slow disk does not block Save. Exceptions
    // are turned into an error text because one that left the thread function would end the
    // process.
    bool Commit(const PrefChanges& changes) {
        std::string error;
        try {
            if (!db) error = Reopen();
            if (error.empty()) error = WriteChanges(db, changes);
        } catch (const std::exception& caught) {
            error = caught.what();
        }
        if (error.empty()) {
            // Only a batch that replaced the whole table proves that the disk matches memory, so
            // only such a batch allows later hand-overs to carry single changes.
            if (changes.clearAll) needWholeSet = false;
            persistent = true;
            return true;
        }
        Log::Error("saving preferences to " + Quote(file) + " failed (" + error +
                   "); the values are kept in memory and the next save tries again");
        return false;
    }

    // Takes the pointer by value: this reference keeps the Writer, and with it the database
    // handle, alive after a detach.
    static void Run(std::shared_ptr<Writer> self) {
        Writer& w = *self;
        std::unique_lock lock(w.mutex);
        for (;;) {
            w.wake.wait(lock, [&] { return w.stop || w.work; });
            // Stop is tested before work, so a batch not yet taken when the store shuts down is
            // dropped and the join stays short.
            if (w.stop) break;
            PrefChanges batch = std::move(w.queued);
            w.queued = {};
            // Noted together with the batch, since a hand-over during the commit may raise
            // `queuedGeneration`. If generation 4 is being written when 5 arrives, `durable`
            // becomes 4 and the next round takes 5.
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

// `self_` holds this object's address for scheduled tasks, so the object must stay where it was
// built, as it does behind the factories' unique_ptr.
Prefs::Prefs(std::filesystem::path file, Mode mode)
    : file_(std::move(file)), mode_(mode), self_(std::make_shared<Prefs*>(this)) {}

Prefs::~Prefs() {
    if (!writer_) return;
    // Waits only for changes already passed to Save; those still in `unsaved_` are not written.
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
    // Gives a store without a writer: it works in memory, each Save returns false, and the file is
    // not touched again.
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
        // The thread reads `file`, `db` and `readAtStart` without the lock, so they must be set
        // before it starts. If starting it throws, the Writer's destructor closes `db` and the
        // catch below falls back to memory.
        writer->thread = std::thread(&Writer::Run, writer);
        prefs->writer_ = std::move(writer);
        return prefs;
    };
    // Unlike fallBack, this starts a writer without a database, which tries to open the file at
    // each commit. Passing false for `readAtStart` makes Reopen refuse a file that turns out to
    // hold values.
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
        // OpenDatabase puts the fixed busy timeout back before it returns, so the connection does
        // not keep a pointer to the local `wait`.
        OpenResult first = OpenDatabase(databaseFile, db, values, &LockWait::Handler, &wait);
        if (first.status == OpenStatus::Transient)
            return fallBack("cannot use the preference database " + Quote(databaseFile) + " right now (" +
                            first.reason + ")");
        if (wait.waited)
            Log::Info("the preference database " + Quote(databaseFile) + " was free after " +
                      std::to_string(wait.WaitedMs()) + " ms");
        if (first.status == OpenStatus::Ok) return start(db, std::move(values), true);

        // A read-only error counts as damage only if both the file and its folder are writable,
        // because then the cause lies in the file itself. With a plain permission problem the file
        // stays where it is.
        const bool damaged =
            first.status == OpenStatus::Unusable || (first.readOnlyError && PlaceWritable(databaseFile));
        if (!damaged)
            return onMemory("the preference database " + Quote(databaseFile) + " cannot be written (" +
                                first.reason + ")",
                            std::move(values), first.status == OpenStatus::Refused);
        // With nothing at the path there is no file to move aside; it simply could not be created.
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
        // Taken out first because OpenDatabase clears `values`. It is non-empty only if the rows
        // were read and just the write probe was refused.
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
            // One transaction, so the fresh file gets all the carried values or none.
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

// Opens read-only, so a missing file is not created. Any failure gives nullopt, while a readable
// table without rows gives an empty list.
std::optional<std::vector<PrefEntry>> Prefs::ReadStored(const std::filesystem::path& databaseFile) {
    sqlite3* db = nullptr;
    std::optional<std::vector<PrefEntry>> result;
    if (sqlite3_open_v2(databaseFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        ValueMap values;
        if (CheckColumns(db).status == OpenStatus::Ok && ReadRows(db, values).status == OpenStatus::Ok) {
            result.emplace();
            // Braced initialisers run left to right, so the type is read before the value is moved
            // out.
            for (auto& [key, value] : values) result->push_back({key, TypeOf(value), std::move(value)});
        }
    }
    // Also needed after a failed open, which can still leave a handle; closing null does nothing.
    sqlite3_close(db);
    return result;
}

// Can turn true later, once a retry commits; a later failed commit does not turn it back.
bool Prefs::IsPersistent() const {
    return writer_ && writer_->persistent;
}

// No conversion between types: after SetFloat("v", 2.0f), GetInt("v", 7) returns 7. GetFloat and
// GetString follow the same rule.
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

// An unchanged value records nothing, so saving it again causes no disk write. Floats are compared
// by their bits: 0.0 to -0.0 is a change, storing the same NaN again is not. The same number under
// another type is a change too.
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
    // Must come before the erase, which destroys `found->first`. The nullopt makes the writer
    // delete the row.
    if (mode_ == Mode::Disk) unsaved_.keys.insert_or_assign(found->first, std::nullopt);
    values_.erase(found);
}

void Prefs::DeleteAll() {
    if (values_.empty()) return;
    values_.clear();
    // Earlier unsaved changes are dropped because the clear covers them. Later Puts add to `keys`,
    // which WriteChanges applies after emptying the table.
    if (mode_ == Mode::Disk) unsaved_ = {.clearAll = true, .keys = {}};
}

std::vector<PrefEntry> Prefs::Entries() const {
    std::vector<PrefEntry> entries;
    entries.reserve(values_.size());
    for (const auto& [key, value] : values_) entries.push_back({key, TypeOf(value), value});
    return entries;
}

// Does not wait for the disk: the result tells whether the last finished commit failed, not how
// this save will end. If save 1 fails in the background, its own call may have returned true, and
// the next Save returns false while it queues a retry.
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
    // After a failure it goes on even without new changes, so that the batch put back in `queued`
    // gets another try.
    if (unsaved_.Empty() && !failed) return true;
    if (writer_->needWholeSet) {
        // Nothing on disk can be trusted to hold the earlier changes: send everything.
        collected_ = {.clearAll = true, .keys = {}};
        for (const auto& [key, value] : values_) collected_.keys.emplace(key, value);
    } else {
        collected_.Absorb(std::move(unsaved_));
    }
    unsaved_ = {};
    // Stays set until the hand-over, so a later Save in the same batch cannot lose the request.
    retry_ = retry_ || failed;
    ++savedGeneration_;
    if (!schedule_) {
        HandOver();
    } else if (!handOverScheduled_) {
        // One task serves all saves until it runs; their changes meet in `collected_`.
        handOverScheduled_ = true;
        // The task may run after the store is gone; the weak pointer has then expired and the task
        // does nothing. It must run on the thread that uses the store, since HandOver touches
        // `collected_` before taking the lock.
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
    // Makes extra calls harmless, such as a scheduled task that runs after Flush has already
    // passed everything on.
    if (!writer_ || (collected_.Empty() && !retry_)) return;
    std::lock_guard lock(writer_->mutex);
    writer_->queued.Absorb(std::move(collected_));
    collected_ = {};
    retry_ = false;
    // Set under the same lock as the queue, so the thread sees the changes and their number
    // together.
    writer_->queuedGeneration = savedGeneration_;
    if (!writer_->queued.Empty()) {
        writer_->work = true;
        writer_->wake.notify_one();
    }
}

bool Prefs::WaitDurable(std::chrono::milliseconds timeout) {
    if (mode_ == Mode::Memory) return true;
    if (!writer_) return false;
    // Batched saves would otherwise still sit in `collected_`, and the wait would end without
    // them.
    HandOver();
    std::unique_lock lock(writer_->mutex);
    bool idle = writer_->idle.wait_for(lock, timeout, [&] { return !writer_->work && !writer_->busy; });
    // Idle alone is not enough, because a failed batch also leaves the thread idle.
    return idle && writer_->durable == savedGeneration_ && !writer_->lastFailed;
}

// Without a writer this is true only for a pure memory store, which has nothing to write; a store
// that fell back to memory returns false.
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
    // Save returns before counting when there is no writer, so this number does not move.
    if (!writer_) return savedGeneration_;
    std::lock_guard lock(writer_->mutex);
    return writer_->durable;
}

void Prefs::SetBatching(std::function<void(std::function<void()>)> schedule) {
    // Passes on what the old scheduler still held, so nothing depends on a task that may not run.
    // An empty `schedule` makes each later Save hand over at once.
    HandOver();
    schedule_ = std::move(schedule);
}

}  // namespace engine
