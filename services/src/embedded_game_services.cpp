/*
 * Answers the game-services calls from a local store, each after the latency set at the time of
 * the call. A call hands pending_ a job that runs Check first, so a fault set for the operation
 * throws before the store is read or changed. Name and board jobs then take their player from
 * Player() when they run, not when they are queued, so a sign-in completed in the meantime counts.
 */
#include "services/embedded_game_services.hpp"

namespace services {

namespace {

constexpr const char* kLocalPlayerKey = "local_player";

// Decides which error type Fault::Error becomes in Check: LeaderboardError for these three,
// RequestFailedError for the rest.
bool IsBoardCall(Operation op) {
    return op == Operation::Submit || op == Operation::Top || op == Operation::Own;
}

}  // namespace

const char* OperationName(Operation op) {
    // Indexed by the enum's value (5 gives "submit"), so the order must follow Operation and a new
    // operation needs its name here.
    static constexpr const char* kNames[] = {"open",   "analytics", "signin", "name",
                                             "rename", "submit",    "top",    "own"};
    return kNames[size_t(op)];
}

EmbeddedGameServices::EmbeddedGameServices(engine::World& world, const std::filesystem::path& file,
                                           uint64_t seed)
    : store_(file, seed), pending_(world) {}

std::optional<std::string> EmbeddedGameServices::LocalPlayerIfAny() const {
    std::optional<std::string> id = store_.Meta(kLocalPlayerKey);
    // An id whose player is not in the store counts as none; LocalPlayer then makes a new player
    // and overwrites the key.
    if (id && !store_.HasPlayer(*id)) return std::nullopt;
    return id;
}

std::string EmbeddedGameServices::LocalPlayer() {
    if (auto id = LocalPlayerIfAny()) return *id;
    std::string id = store_.CreatePlayer();
    store_.SetMeta(kLocalPlayerKey, id);
    return id;
}

void EmbeddedGameServices::Check(Operation op) const {
    switch (settings_.faults[size_t(op)]) {
        case Fault::None:
            return;
        case Fault::Offline:
            throw RequestFailedError(kUnreachable);
        case Fault::Auth:
            throw AuthenticationError(kSignInRefused);
        case Fault::Error:
            if (IsBoardCall(op)) throw LeaderboardError(kBoardFailure, kServiceError);
            throw RequestFailedError(kServiceError);
        case Fault::Aggregate:
            // One error carrying two failure texts, joined by "; ".
            throw AggregateError(std::string(kUnreachable) + "; " + kServiceError);
    }
}

std::string EmbeddedGameServices::Player() const {
    if (!IsSignedIn()) throw AuthenticationError(kNotSignedIn);
    return PlayerId();
}

engine::Task<> EmbeddedGameServices::Open() {
    return pending_.Later<void>(settings_.latency, [this] { Check(Operation::Open); });
}

engine::Task<> EmbeddedGameServices::StartDataCollection() {
    // Nothing is collected: the switch only answers.
    return pending_.Later<void>(settings_.latency, [this] { Check(Operation::Analytics); });
}

engine::Task<> EmbeddedGameServices::SignInAnonymously() {
    return pending_.Later<void>(settings_.latency, [this] {
        try {
            Check(Operation::SignIn);
        } catch (const GameServicesError& error) {
            // The failure goes out twice: raised here as an event, then rethrown so that the
            // caller's task fails too.
            RaiseSignInFailed(error);
            throw;
        }
        CompleteSignIn(LocalPlayer());
    });
}

engine::Task<std::string> EmbeddedGameServices::GetPlayerName(bool) {
    // The flag is ignored.
    return pending_.Later<std::string>(settings_.latency, [this] {
        Check(Operation::Name);
        return store_.Name(Player());
    });
}

engine::Task<std::string> EmbeddedGameServices::UpdatePlayerName(std::string name) {
    // The name is captured by copy because the job runs after this method has returned.
    return pending_.Later<std::string>(settings_.latency, [this, name] {
        Check(Operation::Rename);
        return store_.Rename(Player(), name);
    });
}

engine::Task<BoardEntry> EmbeddedGameServices::AddScore(std::string board, double score) {
    return pending_.Later<BoardEntry>(settings_.latency, [this, board, score] {
        // Checked before Player(), so a set fault wins over "not signed in".
        Check(Operation::Submit);
        return store_.Submit(board, Player(), score);
    });
}

engine::Task<std::vector<BoardEntry>> EmbeddedGameServices::GetScores(std::string board, int limit) {
    return pending_.Later<std::vector<BoardEntry>>(settings_.latency, [this, board, limit] {
        Check(Operation::Top);
        // Called only for its throw: the top list needs a sign-in but not the id.
        Player();
        return store_.Top(board, limit);
    });
}

engine::Task<BoardEntry> EmbeddedGameServices::GetPlayerScore(std::string board) {
    return pending_.Later<BoardEntry>(settings_.latency, [this, board] {
        Check(Operation::Own);
        return store_.Own(board, Player());
    });
}

}  // namespace services
