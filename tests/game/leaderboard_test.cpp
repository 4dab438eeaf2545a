// The leaderboard front, panel and rename on the embedded services: sign-in, the name cut and cache,
// rows and the own entry, a second opening, a rename, and what happens with no manager.
#include <gtest/gtest.h>

#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "engine/ui.hpp"
#include "frames.hpp"
#include "game/leaderboard/change_name.hpp"
#include "game/leaderboard/leaderboard_manager.hpp"
#include "game/leaderboard/leaderboard_ui.hpp"
#include "services/embedded_game_services.hpp"

namespace {

using services::kTotalScoreBoard;
using test_time::Frames;

TEST(LeaderboardTexts, CutAtTheFirstHash) {
    // The cut is made at the first hash, so "Alex#512#9" loses both tags. A leading hash leaves an
    // empty name, and a text without one comes back whole.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Alex#512", "Alex"}, {"Alex#512#9", "Alex"}, {"#7", ""}, {"Plain", "Plain"}, {"", ""}};
    for (const auto& [name, cut] : cases) EXPECT_EQ(game::CutAtHash(name), cut) << name;
}

TEST(LeaderboardTexts, ScoresAndRanksAsPlainDigits) {
    EXPECT_EQ(game::ScoreText(750), "750");
    EXPECT_EQ(game::ScoreText(-40), "-40");
    EXPECT_EQ(game::ScoreText(0), "0");
    // The score is a floating-point number, yet whole values must print without a decimal point or
    // exponent, even at this size. A real fraction such as 1.5 keeps its digits.
    EXPECT_EQ(game::ScoreText(2147483647.0), "2147483647");
    EXPECT_EQ(game::ScoreText(1.5), "1.5");
    EXPECT_EQ(game::RankText(0), "1.");
    EXPECT_EQ(game::RankText(100), "101.");
    // Ranks count from zero and are shown from one. Adding one to the largest 32-bit int must be
    // done in a wider type, or it would overflow.
    EXPECT_EQ(game::RankText(2147483647), "2147483648.");
}

struct SceneOptions {
    bool manager = true;
    // Row 10, the eleventh, is the one that gives way to the player's own entry when the player
    // stands far down the board. With ten rows there is no place for it.
    size_t rows = 11;
    bool nameLabel = true;
};

class Leaderboard : public ::testing::Test {
protected:
    void Build() {
        world_.AddScene("Board", [this](engine::World& w) {
            // The options are read when the scene loads, not when it is registered, so Start can
            // change them for a later load without adding the scene again.
            const SceneOptions& o = options_;
            if (o.manager) w.Create("LeaderboardManager").Add<game::LeaderboardManager>();
            engine::Entity& root = w.Create("Leaderboard");
            ui_ = &root.Add<game::LeaderboardUI>();
            engine::Entity& panel = w.Create("LeaderboardPanel", &root);
            if (o.nameLabel) ui_->nameText = &w.Create("LeaderboardNameText", &panel).Add<engine::Label>();
            ui_->noDataTotal = &w.Create("NoDataText", &panel);
            for (size_t i = 0; i < o.rows; ++i) {
                // ScoreBoardUI gets no label pointers here. RowText finds the three labels by
                // these child names, so a changed name has to be changed there too.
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
    // Registers the scenes once, as SceneIndex is negative only before the first Build, then loads
    // the board anew on each call. The five frames give the sign-in and the name request time to
    // finish.
    void Start(SceneOptions o = {}) {
        options_ = o;
        if (world_.SceneIndex("Board") < 0) Build();
        world_.LoadSceneNow("Board");
        Frames(world_, 5);
    }
    // Fetched at each use and not kept, since a test may install another client between its cases.
    // The cast to a reference throws std::bad_cast if the client is not the embedded one.
    services::EmbeddedGameServices& Online() {
        return dynamic_cast<services::EmbeddedGameServices&>(world_.Use<services::OnlineServices>().Client());
    }
    // Scores fall by one from top, so the rivals' order is known: AddPlayers(3, 10000) stores
    // Rival1 with 10000, Rival2 with 9999 and Rival3 with 9998. The tag after the hash must not
    // appear in the rows.
    void AddPlayers(int count, int top) {
        for (int i = 0; i < count; ++i)
            Online().Store().SetScore(
                kTotalScoreBoard,
                Online().Store().CreatePlayerNamed("Rival" + std::to_string(i + 1) + "#0001"), top - i);
    }
    // Nothing is checked on the way: the row must be below the number built for the scene and the
    // label must be one of the three child names.
    std::string RowText(size_t row, const char* label) {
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

    // Declared before the world, so it is built first and destroyed last and also catches what the
    // world logs while it is torn down.
    engine::LogCapture log_;
    engine::World world_;
    SceneOptions options_;
    game::LeaderboardUI* ui_ = nullptr;
    game::ChangeName* change_ = nullptr;
};

TEST_F(Leaderboard, SignsInOnceAndShowsTheCutName) {
    // The name is set before the scene loads because the manager asks for it during Start. The
    // services belong to the world and can be reached with no scene loaded.
    Online().Store().SetServiceName(Online().LocalPlayer(), "Alex#512#9");
    Start();
    EXPECT_TRUE(log_.Has("Sign in anonymously succeeded!"));
    EXPECT_EQ(ui_->nameText->Text(), "Alex");
    EXPECT_FALSE(ui_->nameText->richText);
    EXPECT_EQ(world_.Preferences().GetString("PlayerName"), "Alex");
}

TEST_F(Leaderboard, ASecondManagerFindsThePlayerSignedInAndAsksNothing) {
    Start();
    log_.Sink().Clear();
    // From here a sign-in would fail and log it. With the log cleared of the first success, its
    // silence shows that the second manager did not try at all.
    Online().Settings().faults[size_t(services::Operation::SignIn)] = services::Fault::Offline;
    world_.LoadSceneNow("Board");
    Frames(world_, 5);
    EXPECT_FALSE(log_.Contains("Sign in"));
    EXPECT_FALSE(log_.Contains("GameServices"));
    EXPECT_EQ(ui_->nameText->Text(), world_.Preferences().GetString("PlayerName"));
}

TEST_F(Leaderboard, AFailedSignInIsLoggedAndRaisesNothing) {
    Online().Settings().faults[size_t(services::Operation::SignIn)] = services::Fault::Auth;
    Start();
    EXPECT_TRUE(log_.Has("[GameServices] authentication failed: the sign-in was refused"));
    EXPECT_EQ(ui_->nameText->Text(), "");
    EXPECT_FALSE(world_.Preferences().Has("PlayerName"));
}

TEST_F(Leaderboard, ACachedNameIsShownWithoutACall) {
    world_.Preferences().SetString("PlayerName", "Cached");
    // A name request would now fail and leave a log line, so the missing line proves that the
    // label was filled from the preferences alone.
    Online().Settings().faults[size_t(services::Operation::Name)] = services::Fault::Error;
    Start();
    EXPECT_EQ(ui_->nameText->Text(), "Cached");
    EXPECT_FALSE(log_.Contains("GameServices"));
}

TEST_F(Leaderboard, FillsRowsFromThePageAndTheOwnEntryFromRankHundredOn) {
    struct Case {
        int rivals;        // scoring above the player
        bool playerScore;  // the player has an entry
        size_t rows;
        std::vector<bool> shown;  // rows 0..rows-1
        std::string lastRank;     // of row 10 when shown
    };
    // With 120 rivals the scores run from 10000 down to 9881 and the player's 1 gives the
    // zero-based rank 120, so row 10 shows "121.". With 99 rivals the player's rank is 99, still
    // below 100, and row 10 keeps the page's eleventh entry.
    const std::vector<Case> cases{
        {0, false, 11, std::vector<bool>(11, false), ""},
        {3, false, 11, {true, true, true, false, false, false, false, false, false, false, false}, ""},
        {120, true, 11, std::vector<bool>(11, true), "121."},  // the player 121st of 150 (below: none)
        {99, true, 11, std::vector<bool>(11, true), "11."},    // the player 100th: row 10 keeps place 11
        {120, true, 10, std::vector<bool>(10, true), ""},      // no row for the own entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rivals);
        // Drops the store of the case before. Otherwise its players would add up: the 99 rivals
        // would join the earlier 120 and every expected rank would shift.
        world_.Use<services::OnlineServices>().Install(nullptr);
        AddPlayers(c.rivals, 10000);
        Start({true, c.rows});
        // The score has to be stored before Open, which is when the board is loaded.
        if (c.playerScore) Online().Store().SetScore(kTotalScoreBoard, Online().LocalPlayer(), 1);
        Open();
        EXPECT_TRUE(ui_->isUpdated);
        for (size_t i = 0; i < c.rows; ++i) EXPECT_EQ(RowShown(i), c.shown[i]) << i;
        EXPECT_EQ(ui_->noDataTotal->Active(), c.rivals == 0);
        // An empty lastRank means that row 10 is hidden or does not exist. In the ten-row case
        // RowText(10, ...) would read past the end of the list.
        if (!c.lastRank.empty()) {
            EXPECT_EQ(RowText(10, "RankText"), c.lastRank);
        }
        if (c.rivals > 0) {
            EXPECT_EQ(RowText(0, "NameText"), "Rival1");
            EXPECT_EQ(RowText(0, "ScoreText"), "10000");
            EXPECT_EQ(RowText(0, "RankText"), "1.");
        }
    }
}

TEST_F(Leaderboard, ASecondOpeningAsksNothingAndAFailedLoadLoadsAgain) {
    AddPlayers(2, 50);
    Start();
    Online().Settings().faults[size_t(services::Operation::Top)] = services::Fault::Offline;
    Open();
    EXPECT_TRUE(log_.Has("[GameServices] request failed: the service cannot be reached"));
    // The flag stays false after a failure, and that is what lets the next opening load again.
    // Once it is true, an opening shows the rows it already has.
    EXPECT_FALSE(ui_->isUpdated);
    EXPECT_TRUE(ui_->noDataTotal->Active());
    Online().Settings().faults = {};
    Open();
    EXPECT_TRUE(ui_->isUpdated);
    EXPECT_TRUE(RowShown(1));
    // These rivals score 90, 89 and 88, above both earlier ones, so a new load would put 90 in the
    // first row. The 50 still shown there proves that none took place.
    AddPlayers(3, 90);
    Open();
    EXPECT_EQ(RowText(0, "ScoreText"), "50");  // shown unchanged
}

TEST_F(Leaderboard, ARenameShowsTheNewNameAndReloadsTheOpenBoard) {
    Start();
    // The player is the only one with a score, so row 0 is the player's own row and shows the new
    // name once the board has reloaded.
    Online().Store().SetScore(kTotalScoreBoard, Online().LocalPlayer(), 5);
    Open();
    // Markup in the name is refused with a logged error. The second try has only outer spaces,
    // which are gone from the name shown afterwards.
    change_->inputName->SetText("<b>Neo</b> ");
    change_->ChangeUserName();
    Frames(world_, 5);
    EXPECT_TRUE(log_.Has("[GameServices] request failed: " + std::string(services::kNameRefusal)));
    change_->inputName->SetText(" Neo ");
    change_->ChangeUserName();
    EXPECT_EQ(world_.Preferences().GetInt("isNC"), 1);
    // The frames have to cover two steps, the rename and then the reload of the board that it sets
    // off.
    Frames(world_, 6);
    EXPECT_EQ(ui_->nameText->Text(), "Neo");
    EXPECT_EQ(RowText(0, "NameText"), "Neo");
    EXPECT_TRUE(ui_->isUpdated);
    EXPECT_EQ(change_->nameOnButton->Text(), "Player");  // the local name is separate
    // The local name takes the input as typed, spaces included, and is stored under its own key,
    // apart from the trimmed name on the board.
    change_->UpdateUserName();
    EXPECT_EQ(change_->nameOnButton->Text(), " Neo ");
    EXPECT_EQ(world_.Preferences().GetString("Username"), " Neo ");
}

TEST_F(Leaderboard, TheFrontServesOnAfterItsSceneIsUnloaded) {
    Start();
    world_.LoadSceneNow("Empty");
    // An assertion and not an expectation, because the next line goes through Instance. The score
    // must then arrive although the scene that created the manager is gone.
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
    // Instance is static and so shared by all worlds of the process. The block above ends its
    // world before this one begins, and the test stops here if a manager is still published, since
    // the errors below would then not occur.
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
