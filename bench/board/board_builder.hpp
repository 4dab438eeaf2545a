#pragma once
// Builds a big board for measurements: `players` players with generated names in the store's file under
// `dir`, each with a score of heavy ties (1,000 levels, 0 to 9,990 in steps of 10, most players low: the
// share of a level falls as 1/sqrt of it), reached in a random order. `tokens` of them, drawn at random,
// get a bearer token the board server accepts; they are returned with their scores, for load generators.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct BoardPlayer {
    std::string id;
    std::string token;
    int32_t score = 0;
};

struct BoardPlan {
    std::filesystem::path dir;
    int players = 1000;
    int tokens = 0;
    uint64_t seed = 21;
};

// The players with tokens. `progress` (if set) hears the number of players written so far.
std::vector<BoardPlayer> BuildBoard(const BoardPlan& plan, const std::function<void(int)>& progress = {});

// A score of the board's distribution for a uniform draw `u` in [0, 1).
int32_t BoardScore(double u);

}  // namespace bench
