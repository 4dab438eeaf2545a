// The leaderboard's texts: a name cut at its first hash, scores and ranks as plain digits.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/leaderboard/leaderboard_manager.hpp"
#include "game/leaderboard/score_board_ui.hpp"

namespace {

TEST(LeaderboardTexts, CutAtTheFirstHash) {
    // A hash in first place leaves an empty name, and a name without one comes back whole.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Alex#512", "Alex"}, {"Alex#512#9", "Alex"}, {"#7", ""}, {"Plain", "Plain"}, {"", ""}};
    for (const auto& [name, cut] : cases) EXPECT_EQ(game::CutAtHash(name), cut) << name;
}

TEST(LeaderboardTexts, ScoresAndRanksAsPlainDigits) {
    EXPECT_EQ(game::ScoreText(750), "750");
    EXPECT_EQ(game::ScoreText(-40), "-40");
    EXPECT_EQ(game::ScoreText(0), "0");
    // Default stream formatting keeps six digits and would give 2.14748e+09.
    EXPECT_EQ(game::ScoreText(2147483647.0), "2147483647");
    EXPECT_EQ(game::ScoreText(1.5), "1.5");
    // Ranks come in counted from zero and are shown from one.
    EXPECT_EQ(game::RankText(0), "1.");
    EXPECT_EQ(game::RankText(100), "101.");
    // The one must be added in a type wider than 32 bits, as 2147483648 does not fit a signed int.
    EXPECT_EQ(game::RankText(2147483647), "2147483648.");
}

}  // namespace
