#pragma once
// The embedded game services: the store in the player's own data folder ("game-services.db"; memory
// without a folder), the local player created at the first sign-in. Answers come through the dispatcher
// after `latency` seconds of unscaled time. Faults can be switched on per operation, for tests and the
// harness's `online` commands.
#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "services/game_services.hpp"
#include "services/leaderboard_store.hpp"

namespace services {

inline constexpr const char* kGameServicesDb = "game-services.db";

enum class Operation { Open, Analytics, SignIn, Name, Rename, Submit, Top, Own };
inline constexpr size_t kOperationCount = 8;
// "open", "analytics", "signin", "name", "rename", "submit", "top", "own"
const char* OperationName(Operation op);

// `Offline`: the request kind, "the service cannot be reached"; `Auth`: the authentication kind, "the sign-in
// was refused"; `Error`: the request kind (the board kind on board calls); `Aggregate`: several failures.
enum class Fault { None, Offline, Auth, Error, Aggregate };

struct EmbeddedSettings {
    double latency = 0;
    std::array<Fault, kOperationCount> faults{};
};

class EmbeddedGameServices : public GameServices {
public:
    // `file` empty: memory only.
    EmbeddedGameServices(engine::World& world, const std::filesystem::path& file, uint64_t seed);

    EmbeddedSettings& Settings() { return settings_; }
    LeaderboardStore& Store() { return store_; }
    // The local player's id, created (unnamed in the generated way) when there is none yet.
    std::string LocalPlayer();
    std::optional<std::string> LocalPlayerIfAny() const;

    engine::Task<> Open() override;
    engine::Task<> StartDataCollection() override;
    engine::Task<> SignInAnonymously() override;
    engine::Task<std::string> GetPlayerName(bool generate) override;
    engine::Task<std::string> UpdatePlayerName(std::string name) override;
    engine::Task<BoardEntry> AddScore(std::string board, double score) override;
    engine::Task<std::vector<BoardEntry>> GetScores(std::string board, int limit) override;
    engine::Task<BoardEntry> GetPlayerScore(std::string board) override;

private:
    // Throws the switched-on fault of `op`, if any.
    void Check(Operation op) const;
    // The signed-in player's id; authentication "not signed in" before a sign-in.
    std::string Player() const;

    LeaderboardStore store_;
    EmbeddedSettings settings_;
    PendingCalls pending_;  // last: it cancels what still waits before the rest goes
};

}  // namespace services
