#pragma once
// The online leaderboard front. Minimal for now: a submitted score is only logged; the leaderboard
// subsystem adds the service.
#include "engine/world.hpp"

namespace game {

class LeaderboardManager : public engine::Component {
public:
    static engine::Ref<LeaderboardManager> Instance;

    void AddScore(int score);

    void OnCreate() override;
};

}  // namespace game
