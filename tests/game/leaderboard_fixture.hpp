/*
 * Builds a leaderboard scene in a world of its own and drives it for the tests. A test may first
 * prepare the embedded services through Online(), setting scores, names or faults, then calls
 * Start, which loads the scene and runs the frames in which the sign-in takes place. Open then
 * shows the board and gives its request time to finish, after which the row helpers read what is
 * displayed. The raw pointers to the panel and the rename field belong to the world and are set
 * anew by each load of the board scene.
 */
#pragma once
// A small leaderboard scene for the leaderboard tests, on the embedded services: the manager (left out
// on request), the panel with its rows and name, and the rename field.
#include <gtest/gtest.h>

#include <string>

#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "engine/ui.hpp"
#include "frames.hpp"
#include "game/leaderboard/change_name.hpp"
#include "game/leaderboard/leaderboard_manager.hpp"
#include "game/leaderboard/leaderboard_ui.hpp"
#include "services/embedded_game_services.hpp"

namespace leaderboard_test {

using services::kTotalScoreBoard;
using test_time::Frames;

// Tests fill this by position, as in Start({true, rows}), so the order of the fields matters.
struct SceneOptions {
    bool manager = true;
    // Rows 0 to 9 hold the page and row 10 the player's own entry; with 10 rows the own entry has
    // no place.
    size_t rows = 11;
    bool nameLabel = true;
};

class Leaderboard : public ::testing::Test {
protected:
    void Build() {
        // The function runs at each load, not here, so it sees the options of the latest Start.
        world_.AddScene("Board", [this](engine::World& w) {
            const SceneOptions& o = options_;
            if (o.manager) w.Create("LeaderboardManager").Add<game::LeaderboardManager>();
            engine::Entity& root = w.Create("Leaderboard");
            ui_ = &root.Add<game::LeaderboardUI>();
            engine::Entity& panel = w.Create("LeaderboardPanel", &root);
            if (o.nameLabel) ui_->nameText = &w.Create("LeaderboardNameText", &panel).Add<engine::Label>();
            ui_->noDataTotal = &w.Create("NoDataText", &panel);
            for (size_t i = 0; i < o.rows; ++i) {
                engine::Entity& row = w.Create("ScoreRow" + std::to_string(i), &panel);
                for (const char* n : {"RankText", "NameText", "ScoreText"})
                    w.Create(n, &row).Add<engine::Label>();
                ui_->totalScoreBoards.push_back(&row.Add<game::ScoreBoardUI>());
            }
            panel.SetActive(false);
            engine::Entity& rename = w.Create("Rename");
            change_ = &rename.Add<game::ChangeName>();
            change_->inputName = &w.Create("NameInput", &rename).Add<engine::TextInput>();
            change_->nameOnButton = &w.Create("UsernameText", &rename).Add<engine::Label>();
        });
        world_.AddScene("Empty", [](engine::World&) {});
    }
    void Start(SceneOptions o = {}) {
        options_ = o;
        // A test may call Start several times in one world; the scenes are added only the first
        // time.
        if (world_.SceneIndex("Board") < 0) Build();
        world_.LoadSceneNow("Board");
        Frames(world_, 5);
    }
    services::EmbeddedGameServices& Online() {
        // The cast to a reference throws std::bad_cast if the client is not the embedded one.
        return dynamic_cast<services::EmbeddedGameServices&>(world_.Use<services::OnlineServices>().Client());
    }
    // Scores fall by one per player: AddPlayers(3, 90) stores 90, 89 and 88 for Rival1 to Rival3.
    // The board shows the names without their "#0001".
    void AddPlayers(int count, int top) {
        for (int i = 0; i < count; ++i)
            Online().Store().SetScore(
                kTotalScoreBoard,
                Online().Store().CreatePlayerNamed("Rival" + std::to_string(i + 1) + "#0001"), top - i);
    }
    std::string RowText(size_t row, const char* label) {
        // The row must be below the number of rows built, and the label one of the three child
        // names given in Build; neither is checked.
        return world_.Resolve(ui_->totalScoreBoards[row]->Owner().Id())
            ->Child(label)
            ->Get<engine::Label>()
            ->Text();
    }
    bool RowShown(size_t row) { return ui_->totalScoreBoards[row]->Owner().Active(); }
    void Open() {
        ui_->OpenLeaderboard();
        Frames(world_, 3);
    }

    // Declared before the world, so it is destroyed after it and still captures what the world
    // logs while it is torn down.
    engine::LogCapture log_;
    engine::World world_;
    SceneOptions options_;
    game::LeaderboardUI* ui_ = nullptr;
    game::ChangeName* change_ = nullptr;
};

}  // namespace leaderboard_test
