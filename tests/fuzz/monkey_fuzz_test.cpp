// A player who presses, drags and taps anywhere at random through whole days: the game never logs an
// exception and keeps its managers.
#include <gtest/gtest.h>

#include "content/content.hpp"
#include "engine/harness.hpp"
#include "engine/input.hpp"
#include "engine/random.hpp"
#include "game/shift/day_system.hpp"

// Plays the game scene as a random but repeatable player: each step picks a screen point and one
// action, runs a few frames, and restarts when the game has stopped or left the scene. The harness
// and the player have separate fixed seeds, so a failing step comes back on the next run. The day
// system is checked after every step, the log once at the end.
TEST(Fuzz, RandomPlayerThroughWholeDays) {
    engine::HarnessOptions options;
    options.setup = [](engine::World& world) { content::RegisterScenes(world); };
    options.seed = 21;
    engine::Harness h(options);
    h.Preferences().SetInt("TotalMoney", 200);
    h.LoadScene("GameScene");
    engine::Random rng(99);
    engine::Input* input = &h.TheWorld().Use<engine::Input>();
    engine::Vec2 screen = h.TheWorld().ScreenSize();
    int launches = 0;
    for (int step = 0; step < 2400; ++step) {
        engine::Vec2 at{rng.Range(0.0f, screen.x), rng.Range(0.0f, screen.y)};
        // The upper bound is left out, so the draw is 0 to 7; 6 and 7 fall to the default and
        // simply let time pass.
        switch (rng.Range(0, 8)) {
            case 0:
                input->FeedPointerDown(at);
                break;
            case 1:
                input->FeedPointerUp(at);
                break;
            case 2:
            case 3:
                input->FeedPointerMove(at);
                break;
            case 4:
                h.Pause();
                h.Resume();
                break;
            case 5:
                input->FeedKey(engine::KeyOf('T'));
                break;
            default:
                break;
        }
        h.Frames(rng.Range(1, 12));
        // Game over or the menu: start again, as a player would.
        if (h.TheWorld().ActiveSceneName() != "GameScene" || engine::TimeScale() == 0) {
            engine::SetTimeScale(1);
            h.Launch();
            h.LoadScene("GameScene");
            // Fetched again from the world the harness has after the launch, so that no pointer
            // from before it is fed.
            input = &h.TheWorld().Use<engine::Input>();
            ++launches;
        }
        ASSERT_TRUE(game::DaySystem::Instance) << "step " << step;
    }
    for (const auto& entry : h.LogSink().Entries())
        ASSERT_NE(entry.level, engine::LogLevel::Exception) << entry.text;
    RecordProperty("launches", launches);
}
