// The board's rows: filled from the page, the own entry from rank hundred on, loaded once or again.
#include "leaderboard_fixture.hpp"

namespace leaderboard_test {
namespace {

TEST_F(Leaderboard, FillsRowsFromThePageAndTheOwnEntryFromRankHundredOn) {
    struct Case {
        int rivals;        // scoring above the player
        bool playerScore;  // the player has an entry
        size_t rows;
        std::vector<bool> shown;  // rows 0..rows-1
        std::string lastRank;     // of row 10 when shown
    };
    const std::vector<Case> cases{
        {0, false, 11, std::vector<bool>(11, false), ""},
        {3, false, 11, {true, true, true, false, false, false, false, false, false, false, false}, ""},
        {120, true, 11, std::vector<bool>(11, true), "121."},  // the player 121st of 150 (below: none)
        {99, true, 11, std::vector<bool>(11, true), "11."},    // the player 100th: row 10 keeps place 11
        {120, true, 10, std::vector<bool>(10, true), ""},      // no row for the own entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rivals);
        world_.Use<services::OnlineServices>().Install(nullptr);
        AddPlayers(c.rivals, 10000);
        Start({true, c.rows});
        if (c.playerScore) Online().Store().SetScore(kTotalScoreBoard, Online().LocalPlayer(), 1);
        Open();
        EXPECT_TRUE(ui_->isUpdated);
        for (size_t i = 0; i < c.rows; ++i) EXPECT_EQ(RowShown(i), c.shown[i]) << i;
        EXPECT_EQ(ui_->noDataTotal->Active(), c.rivals == 0);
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
    EXPECT_FALSE(ui_->isUpdated);
    EXPECT_TRUE(ui_->noDataTotal->Active());
    Online().Settings().faults = {};
    Open();
    EXPECT_TRUE(ui_->isUpdated);
    EXPECT_TRUE(RowShown(1));
    AddPlayers(3, 90);
    Open();
    EXPECT_EQ(RowText(0, "ScoreText"), "50");  // shown unchanged
}

}  // namespace
}  // namespace leaderboard_test
