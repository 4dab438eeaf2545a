#pragma once
// The game's link to the online game services: start-up (open, analytics, anonymous sign-in), the
// sign-in and rename event `OnSignedIn`, the final score's submission to "Total_Score", the board's top
// and the player's own entry, and the display name cached under "PlayerName".
//
// The component is a thin front: its operations run on a `LeaderboardFront` that the world's services
// keep, so the published manager goes on serving after its scene has been unloaded (a game over's score
// still reaches the board), until a newer manager replaces it. The front's operations are its own
// coroutines, which the engine does not cancel when the component goes.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/published.hpp"
#include "engine/signal.hpp"
#include "engine/task.hpp"
#include "engine/world.hpp"
#include "services/game_services.hpp"

namespace game {

// The service name up to its first '#': "Alex#512#9" gives "Alex", "#7" gives "".
std::string CutAtHash(const std::string& serviceName);

struct SignedInEventArgs {};

class LeaderboardFront : public std::enable_shared_from_this<LeaderboardFront> {
public:
    explicit LeaderboardFront(engine::World& world) : world_(world) {}

    // Raised with the front as sender and an empty record after a sign-in and after a rename.
    engine::Signal<void(const LeaderboardFront&, const SignedInEventArgs&), LeaderboardFront> OnSignedIn;

    void AddScore(int score);
    engine::Task<std::vector<services::BoardEntry>> GetTotalScores();
    // Never fails: none for a player without an entry, or on any failure.
    engine::Task<std::optional<services::BoardEntry>> GetPlayerTotalScore();
    engine::Task<std::string> GetPlayerName();
    void UpdatePlayerName(std::string name);

    // Open, analytics, then SignInUserAsync.
    void StartUp();
    engine::Task<> SignInUserAsync();
    engine::Task<> SignInAnonymously();

private:
    services::GameServices& Client();
    void RaiseSignedIn();

    static engine::Fire AddScoreOp(std::shared_ptr<LeaderboardFront> self, int score);
    static engine::Task<std::vector<services::BoardEntry>> TotalScoresOp(
        std::shared_ptr<LeaderboardFront> self);
    static engine::Task<std::optional<services::BoardEntry>> PlayerScoreOp(
        std::shared_ptr<LeaderboardFront> self);
    static engine::Task<std::string> PlayerNameOp(std::shared_ptr<LeaderboardFront> self);
    static engine::Fire UpdateNameOp(std::shared_ptr<LeaderboardFront> self, std::string name);
    static engine::Fire StartUpOp(std::shared_ptr<LeaderboardFront> self);
    static engine::Task<> SignInUserOp(std::shared_ptr<LeaderboardFront> self);
    static engine::Task<> SignInAnonymouslyOp(std::shared_ptr<LeaderboardFront> self);

    engine::World& world_;
    bool failureHandlerAdded_ = false;
};

// Keeps every front made in the world for the world's life, so a waiting operation never outlives its
// front's services.
class LeaderboardFronts : public engine::Service {
public:
    explicit LeaderboardFronts(engine::World& world) : world_(world) {}
    std::shared_ptr<LeaderboardFront> Make();

private:
    engine::World& world_;
    std::vector<std::shared_ptr<LeaderboardFront>> fronts_;
};

class LeaderboardManager : public engine::Component {
public:
    // The last manager's front; empty before the first manager, and once its world has gone.
    class Published {
    public:
        static constexpr engine::InstancePolicy kPolicy = engine::InstancePolicy::LatestWins;

        explicit operator bool() const { return !front_.expired(); }
        // Throws engine::MissingObject when no manager has been published.
        LeaderboardFront* operator->() const;

    private:
        friend class LeaderboardManager;
        void Publish(const std::shared_ptr<LeaderboardFront>& front);
        std::weak_ptr<LeaderboardFront> front_;
    };
    static Published Instance;

    LeaderboardFront& Front() const { return *front_; }

    void OnCreate() override;
    void OnStart() override;

private:
    std::shared_ptr<LeaderboardFront> front_;
};

}  // namespace game
