#include "game/leaderboard/leaderboard_manager.hpp"

#include "engine/format.hpp"
#include "engine/log.hpp"

namespace game {

engine::Ref<LeaderboardManager> LeaderboardManager::Instance;

void LeaderboardManager::OnCreate() {
    Instance = this;
}

void LeaderboardManager::AddScore(int score) {
    // No online service yet: the score is only recorded in the log.
    engine::Log::Info(engine::Format("[Leaderboard] Score submitted to Total_Score: {0}", score));
}

}  // namespace game
