#pragma once
// The online leaderboard's objects: "LeaderboardManager", then "Leaderboard" (the board panel and the
// rename panel, on a layer of their own above the menu's cards and below the settings panel).
#include "engine/world.hpp"

namespace game {
class LeaderboardUI;
}

namespace content {

// Adds "LeaderboardManager" to the scene.
void BuildLeaderboardManager(engine::World& world);
// Builds "Leaderboard" on the screen canvas: "LeaderboardPanel" (hidden) with "LeaderboardNameText",
// "NoDataText", "ScoreRow0" to "ScoreRow10" (each with "RankText", "NameText", "ScoreText"),
// "RenameButton" (caption "UsernameText") and "CloseLeaderboardButton"; "RenamePanel" (hidden) with
// "NameInput", "SaveNameButton" and "CancelNameButton".
game::LeaderboardUI& BuildLeaderboardPanel(engine::World& world, engine::Entity& canvas);

}  // namespace content
