#pragma once
// The preference store: small typed values under short keys, kept in memory and committed to a SQLite file
// on Save. The game keeps its saved state here, so a damaged file must never stop it from starting.
//
// Threading: meant for the main thread only. No member is safe to call while another call on the same
// object runs on a different thread.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace engine {

enum class PrefType { None, Int, Float, String };

using PrefValue = std::variant<int, float, std::string>;

struct PrefEntry {
    std::string key;
    PrefType type = PrefType::None;
    PrefValue value;
};

class Prefs {
public:
    // Loads the database at `databaseFile`, creating it (and its folder) when missing. A damaged file is
    // moved aside and a fresh store started; when no file can be used at all the store lives in memory
    // only (IsPersistent() is false, Save() fails). Never returns null and never throws.
    static std::unique_ptr<Prefs> Open(const std::filesystem::path& databaseFile);
    // A store that never touches the disk; Save() succeeds without doing anything.
    static std::unique_ptr<Prefs> InMemory();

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

    // Writes the whole set in one transaction, so the file holds either the previous or the new set.
    // Nothing is written otherwise: destroying the store drops changes made since the last Save.
    // On failure the error is logged, memory keeps the values and the next Save tries again.
    bool Save();

    // The database path asked for (empty for InMemory()), also when the store fell back to memory.
    const std::filesystem::path& File() const { return file_; }
    bool IsPersistent() const { return db_ != nullptr; }

private:
    Prefs(std::filesystem::path file, sqlite3* db, bool wantedDisk);
    void Put(std::string_view key, PrefValue value);

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    // True when the caller asked for a file but none could be used: Save must then report failure.
    bool wantedDisk_ = false;
    bool dirty_ = false;
    std::map<std::string, PrefValue, std::less<>> values_;
};

}  // namespace engine
