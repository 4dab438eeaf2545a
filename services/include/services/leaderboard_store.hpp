#pragma once
// The players and boards of the game services, in SQLite: players with a random id and a service name
// "Name#NNNN" (the discriminator is drawn once, at creation, and kept through renames); the one board
// "Total_Score" with each player's best whole score, ranked by score, best first, then by the order in
// which the scores were reached. The embedded backend uses it directly and a server can serve it.
// A place on the board is read from the board's order kept in memory (loaded at the start and again
// whenever another connection has changed the file), so it costs the same at any rank and board size.
// Every change is committed before its call returns and survives the process being killed.
// Not thread-safe: one caller at a time.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/random.hpp"
#include "services/game_services.hpp"
#include "services/rank_index.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace services {

inline constexpr const char* kNameRefusal =
    "name refused: use 1 to 20 letters, digits, spaces, '-', '_' or '.'";

// The name trimmed of spaces at both ends when it keeps to the rule (1 to 20 code points of letters up to
// Latin Extended-A, digits, spaces, '-', '_', '.'); none otherwise.
std::optional<std::string> ValidName(const std::string& name);

class LeaderboardStore {
public:
    // The store in `file` (created when missing); a file that is not a usable store is moved aside to
    // "<file>.damaged-<UTC time>" with a warning and a fresh one is started. An empty path keeps memory
    // only, as does a file that cannot be written (with an error in the log).
    explicit LeaderboardStore(const std::filesystem::path& file = {}, uint64_t seed = 0x1eadb0a2d);
    ~LeaderboardStore();
    LeaderboardStore(const LeaderboardStore&) = delete;
    LeaderboardStore& operator=(const LeaderboardStore&) = delete;

    bool Persistent() const { return persistent_; }

    // A new player with a generated name; returns the id.
    std::string CreatePlayer();
    // A new player with this service name as given (tests and fixtures).
    std::string CreatePlayerNamed(const std::string& serviceName);
    bool HasPlayer(const std::string& id) const;
    // The service name; RequestFailedError when there is no such player.
    std::string Name(const std::string& id) const;
    // Sets the name (trimmed) before the player's discriminator; RequestFailedError with the refusal text
    // for a name outside the rule. Returns the new service name.
    std::string Rename(const std::string& id, const std::string& name);
    // Sets the service name as given.
    void SetServiceName(const std::string& id, const std::string& serviceName);

    // Keeps the better of the stored and the new score. The score must be a whole number within int32
    // (RequestFailedError otherwise); an unknown board is a LeaderboardError board-not-found.
    BoardEntry Submit(const std::string& board, const std::string& id, double score);
    // Sets the player's score whatever was stored (fixtures).
    void SetScore(const std::string& board, const std::string& id, int32_t score);
    std::vector<BoardEntry> Top(const std::string& board, int limit) const;
    // LeaderboardError entry-not-found when the player has no score.
    BoardEntry Own(const std::string& board, const std::string& id) const;
    std::optional<int32_t> ScoreOf(const std::string& board, const std::string& id) const;

    // A small key-value table for the backend's own state (the local player's id).
    std::optional<std::string> Meta(const std::string& key) const;
    void SetMeta(const std::string& key, const std::string& value);

private:
    struct Entry {
        std::string name;
        std::optional<RankKey> key;  // none while the player has no score
    };

    void OpenFile(const std::filesystem::path& file);
    void Close();
    bool Prepare();
    sqlite3_stmt* Prepared(const char* sql) const;
    // Reloads the board's order when the file changed under another connection.
    void Sync() const;
    std::optional<Entry> Find(const std::string& board, const std::string& id) const;
    // Stores the score with the next order number, in the file and in the order; returns its key.
    RankKey Place(const std::string& board, const std::string& id, int32_t score,
                  std::optional<RankKey> stored);
    std::string NewId();
    int DrawDiscriminator();
    std::string GeneratedName();
    void CheckBoard(const std::string& board) const;

    sqlite3* db_ = nullptr;
    bool persistent_ = false;
    mutable std::unordered_map<std::string_view, sqlite3_stmt*> statements_;  // by their text, kept prepared
    mutable RankIndex order_;                                                 // the board "Total_Score"
    mutable int64_t dataVersion_ = -1;  // the file's version the order was loaded at; -1 before
    engine::Random random_;
};

}  // namespace services
