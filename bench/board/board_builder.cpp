/*
 * Fills a leaderboard store with generated players and scores and returns a random sample of them
 * with tokens. BuildBoard creates the players, sets their scores in one shuffled order, then
 * shuffles again to pick the sample. A single generator seeded from the plan drives the shuffles,
 * scores and tokens, so adding or moving a draw changes what follows it.
 */
#include "board_builder.hpp"

#include <algorithm>
#include <numeric>
#include <random>

#include "server/board_routes.hpp"
#include "services/embedded_game_services.hpp"
#include "services/leaderboard_store.hpp"

namespace bench {

int32_t BoardScore(double u) {
    // The cast drops the fraction before the multiplication, which keeps scores multiples of 10: u
    // = 0.5 gives 250 and then 2500.
    return int32_t(1000 * u * u) * 10;
}

std::vector<BoardPlayer> BuildBoard(const BoardPlan& plan, const std::function<void(int)>& progress) {
    std::filesystem::create_directories(plan.dir);
    services::LeaderboardStore store(plan.dir / services::kGameServicesDb, plan.seed);
    std::mt19937_64 random(plan.seed);
    std::uniform_real_distribution<double> uniform(0, 1);
    std::vector<std::string> ids;
    ids.reserve(size_t(plan.players));
    for (int i = 0; i < plan.players; ++i) {
        ids.push_back(store.CreatePlayer());
        if (progress && (i + 1) % 10000 == 0) progress(i + 1);
    }
    // The order numbers follow the order of the scores' arrival, which is random against the scores.
    std::vector<size_t> order(ids.size());
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    std::vector<int32_t> scores(ids.size());
    for (size_t i : order) {
        scores[i] = BoardScore(uniform(random));
        store.SetScore(services::kTotalScoreBoard, ids[i], scores[i]);
    }
    std::vector<BoardPlayer> out;
    std::shuffle(order.begin(), order.end(), random);
    // A negative token count becomes 0, and one above the number of players stops at that number.
    for (size_t k = 0; k < std::min(order.size(), size_t(std::max(plan.tokens, 0))); ++k) {
        unsigned char bytes[32];
        for (auto& b : bytes) b = static_cast<unsigned char>(random());
        BoardPlayer player{ids[order[k]], server::Hex(bytes, sizeof bytes), scores[order[k]]};
        store.SetMeta(server::TokenKey(player.token), player.id);
        out.push_back(std::move(player));
    }
    return out;
}

}  // namespace bench
