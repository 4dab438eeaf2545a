#pragma once
// The leaderboard panel: the player's display name in a label after every sign-in or rename, and on
// opening, the top of "Total_Score" in a fixed list of rows, with the player's own entry in the eleventh
// row when the player is placed at 101 or below. The panel is the first child of the component's object.
// With no leaderboard manager published the panel subscribes to nothing and its loads fail (logged).
#include <memory>
#include <vector>

#include "engine/signal.hpp"
#include "engine/task.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "game/leaderboard/leaderboard_manager.hpp"
#include "game/leaderboard/score_board_ui.hpp"

namespace game {

class LeaderboardUI : public engine::Component {
public:
    std::vector<engine::Ref<ScoreBoardUI>> totalScoreBoards;  // at least eleven
    engine::Ref<engine::Entity> noDataTotal;
    engine::Ref<engine::Label> nameText;  // optional
    bool isUpdated = false;

    engine::Fire OpenLeaderboard();

    void OnStart() override;
    void OnDestroy() override;
    void CheckWiring(engine::WiringCheck& check) const override;

private:
    engine::Task<> UpdateTotal();
    engine::Fire LeaderboardManager_OnSignedIn(SignedInEventArgs args);
    static constexpr size_t kOwnEntryRow = 10;

    std::weak_ptr<LeaderboardFront> subscribedTo_;
    engine::SignalToken token_ = 0;
};

}  // namespace game
