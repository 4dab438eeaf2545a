#pragma once
// The preference store: small typed values under short keys, kept in memory and committed to a SQLite file
// on Save. The game keeps its saved state here, so a damaged file must never stop it from starting.
//
// Threading: every member is for the thread that opened the store (the main thread). Reads never leave
// memory; Save hands the changed keys to the store's own writer thread, which commits them in one
// transaction, so a frame never waits for the disk. Only WaitDurable, FinishWrites and the destructor wait.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

enum class PrefType { None, Int, Float, String };

using PrefValue = std::variant<int, float, std::string>;

struct PrefEntry {
    std::string key;
    PrefType type = PrefType::None;
    PrefValue value;
};

// Changes not yet on disk: a key maps to its new value, or to nothing when it was deleted. `clearAll` deletes
// every stored row before the changes apply.
struct PrefChanges {
    bool clearAll = false;
    std::map<std::string, std::optional<PrefValue>, std::less<>> keys;

    bool Empty() const { return !clearAll && keys.empty(); }
    // Lays `newer` over these changes.
    void Absorb(PrefChanges newer);
};

class Prefs {
public:
    // How long Open waits for a database that another program holds locked.
    static constexpr std::chrono::milliseconds kLockWait{5000};
    // How long quitting waits for the last commit.
    static constexpr std::chrono::milliseconds kExitWait{3000};

    // Loads the database at `databaseFile`, creating it (and its folder) when missing, and checks that it
    // takes writes. A damaged file is moved aside and what could still be read goes into a fresh file. A
    // place that refuses writes (read-only file or folder) leaves the store in memory, and each later Save
    // tries the disk again. A file locked by someone else is waited for up to `lockWait`; if it stays locked,
    // or the user may not read it, the store keeps memory only for its whole life (IsPersistent() is false,
    // Save() fails) and never writes over the file it could not read. Never returns null and never throws.
    static std::unique_ptr<Prefs> Open(const std::filesystem::path& databaseFile,
                                       std::chrono::milliseconds lockWait = kLockWait);
    // A store that never touches the disk; Save() succeeds without doing anything.
    static std::unique_ptr<Prefs> InMemory();
    // Reads the committed values of a database file through a connection of its own, without changing the
    // file; nothing when it cannot be read as a preference database.
    static std::optional<std::vector<PrefEntry>> ReadStored(const std::filesystem::path& databaseFile);

    // Waits (bounded by kExitWait) for the commits of earlier Saves; changes made since the last Save are
    // dropped.
    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    // A key stored with another type reads as the fallback.
    int GetInt(std::string_view key, int fallback = 0) const;
    float GetFloat(std::string_view key, float fallback = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view fallback = "") const;

    // A set replaces both the value and the type of the key.
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);

    bool Has(std::string_view key) const;
    PrefType Type(std::string_view key) const;
    void Delete(std::string_view key);
    void DeleteAll();
    // Every entry in byte order of the keys.
    std::vector<PrefEntry> Entries() const;

    // Hands the keys changed since the last Save to the writer, which commits them in one transaction: the
    // file holds either the previous or the new set. With a batching hook the hand-over waits for the hook's
    // call, so several Saves become one commit. A commit that fails is logged and its keys stay pending for
    // the next Save. False when the disk is known to be out of reach (memory only, or the last commit
    // failed); memory keeps the values either way.
    bool Save();
    // Hands what Save collected to the writer now, without waiting for the batching hook or the commit.
    void Flush();
    // Hands over what Save collected and waits until the writer is idle; true when every Save so far is on
    // disk (always for InMemory()).
    bool WaitDurable(std::chrono::milliseconds timeout);
    // WaitDurable for quitting: logs that the last save may be lost when the time runs out.
    bool FinishWrites(std::chrono::milliseconds timeout = kExitWait);
    // Counts Saves that had something to write, and those of them now on disk.
    uint64_t SavedGeneration() const { return savedGeneration_; }
    uint64_t DurableGeneration() const;

    // Lets Save defer the hand-over: `schedule` receives a call to run once the current frame's Saves are in.
    void SetBatching(std::function<void(std::function<void()>)> schedule);

    // The database path asked for (empty for InMemory()), also when the store fell back to memory.
    const std::filesystem::path& File() const { return file_; }
    // True while the store has a database it can write.
    bool IsPersistent() const;

    struct Writer;  // the writer thread and what it shares with the store

private:
    enum class Mode { Memory, Disk, MemoryOnly };
    Prefs(std::filesystem::path file, Mode mode);
    void Put(std::string_view key, PrefValue value);
    void HandOver();

    std::filesystem::path file_;
    Mode mode_ = Mode::Memory;
    std::map<std::string, PrefValue, std::less<>> values_;
    // Changed since the last Save; collected by Save and not yet with the writer.
    PrefChanges unsaved_;
    PrefChanges collected_;
    uint64_t savedGeneration_ = 0;
    std::function<void(std::function<void()>)> schedule_;
    bool handOverScheduled_ = false;
    // Set when a failed commit should be tried again at the next hand-over.
    bool retry_ = false;
    // Lets a scheduled hand-over notice that the store is gone.
    std::shared_ptr<Prefs*> self_;
    std::shared_ptr<Writer> writer_;
};

}  // namespace engine
