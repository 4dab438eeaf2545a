// The leaderboard front's life: it serves on after its scene, and without it the panel and rename fail soft.
#include "leaderboard_fixture.hpp"

namespace leaderboard_test {
namespace {

TEST_F(Leaderboard, TheFrontServesOnAfterItsSceneIsUnloaded) {
    Start();
    world_.LoadSceneNow("Empty");
    ASSERT_TRUE(game::LeaderboardManager::Instance);
    game::LeaderboardManager::Instance->AddScore(77);
    Frames(world_, 2);
    EXPECT_EQ(Online().Store().ScoreOf(kTotalScoreBoard, Online().LocalPlayer()), 77);
}

TEST(LeaderboardWithoutManager, TheUiLoadsFailAndTheRenameIsAnError) {
    engine::LogCapture log;
    {
        engine::World gone;  // a world whose front goes with it
        gone.Create("LeaderboardManager").Add<game::LeaderboardManager>();
    }
    engine::World world;
    ASSERT_FALSE(game::LeaderboardManager::Instance);
    engine::Entity& root = world.Create("Leaderboard");
    auto& ui = root.Add<game::LeaderboardUI>();
    world.Create("LeaderboardPanel", &root);
    auto& change = world.Create("Rename").Add<game::ChangeName>();
    change.inputName = &world.Create("NameInput").Add<engine::TextInput>();
    change.inputName->SetText("Neo");
    Frames(world, 1);
    ui.OpenLeaderboard();
    change.ChangeUserName();
    Frames(world, 2);
    EXPECT_TRUE(log.Has("no leaderboard manager has been published"));
    EXPECT_TRUE(log.Has("ChangeName: no leaderboard manager is published; the rename is not sent"));
    EXPECT_FALSE(ui.isUpdated);
}

}  // namespace
}  // namespace leaderboard_test
