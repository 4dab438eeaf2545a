// The board store at 10^3, 10^5 and 10^6 players with heavy ties (bench/board): a submission that improves
// a score at a random rank, one that does not, the top 100 and one's own entry at a random rank, and
// opening the store (which loads the board's order). Each board is built once a run, in a temporary
// directory, and shared by the benchmarks of its size. Figures: docs/performance.md, "Board store".
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>

#include "board_builder.hpp"
#include "services/embedded_game_services.hpp"
#include "services/leaderboard_store.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kBoard = services::kTotalScoreBoard;

struct Board {
    std::filesystem::path dir;
    std::vector<bench::BoardPlayer> sample;  // players at random ranks, with their scores
    std::unique_ptr<services::LeaderboardStore> store;
};

Board& BoardOf(int players) {
    static std::map<int, Board> boards;
    static struct Cleanup {
        ~Cleanup() {
            for (auto& [n, board] : boards) {
                board.store.reset();
                std::error_code ignored;
                std::filesystem::remove_all(board.dir, ignored);
            }
        }
    } cleanup;
    Board& board = boards[players];
    if (!board.store) {
        board.dir = std::filesystem::temp_directory_path() /
                    ("cs-board-bench-" + std::to_string(players) + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(board.dir);
        board.sample = bench::BuildBoard({board.dir, players, 2000, 21});
        board.store = std::make_unique<services::LeaderboardStore>(board.dir / services::kGameServicesDb, 22);
    }
    return board;
}

// Times each call of `work` and reports the median and the 99th percentile in microseconds.
template <class Work>
void Timed(benchmark::State& state, Work work) {
    std::vector<double> seconds;
    for (auto _ : state) {
        auto start = Clock::now();
        work();
        double took = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(took);
        seconds.push_back(took);
    }
    std::sort(seconds.begin(), seconds.end());
    state.counters["median_us"] = seconds[seconds.size() / 2] * 1e6;
    state.counters["p99_us"] =
        seconds[std::min(seconds.size() - 1, size_t(double(seconds.size()) * 0.99))] * 1e6;
    state.counters["per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BoardSubmit(benchmark::State& state) {
    Board& board = BoardOf(int(state.range(0)));
    std::mt19937 random(1);
    Timed(state, [&] {
        // A few levels up from where the player stands: a new place somewhere in the board.
        bench::BoardPlayer& p = board.sample[random() % board.sample.size()];
        p.score += 10 * int32_t(1 + random() % 20);
        benchmark::DoNotOptimize(board.store->Submit(kBoard, p.id, p.score));
    });
}

void BoardSubmitLower(benchmark::State& state) {
    Board& board = BoardOf(int(state.range(0)));
    std::mt19937 random(2);
    Timed(state, [&] {
        const bench::BoardPlayer& p = board.sample[random() % board.sample.size()];
        benchmark::DoNotOptimize(board.store->Submit(kBoard, p.id, p.score - 10));
    });
}

void BoardTop100(benchmark::State& state) {
    Board& board = BoardOf(int(state.range(0)));
    Timed(state, [&] { benchmark::DoNotOptimize(board.store->Top(kBoard, 100)); });
}

void BoardOwn(benchmark::State& state) {
    Board& board = BoardOf(int(state.range(0)));
    std::mt19937 random(3);
    Timed(state, [&] {
        const bench::BoardPlayer& p = board.sample[random() % board.sample.size()];
        benchmark::DoNotOptimize(board.store->Own(kBoard, p.id));
    });
}

void BoardOpen(benchmark::State& state) {
    Board& board = BoardOf(int(state.range(0)));
    board.store.reset();
    Timed(state, [&] {
        services::LeaderboardStore store(board.dir / services::kGameServicesDb, 23);
        benchmark::DoNotOptimize(store.Persistent());
    });
    board.store = std::make_unique<services::LeaderboardStore>(board.dir / services::kGameServicesDb, 22);
}

#define BOARD_SIZES Arg(1000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMicrosecond)
BENCHMARK(BoardSubmit)->BOARD_SIZES;
BENCHMARK(BoardSubmitLower)->BOARD_SIZES;
BENCHMARK(BoardTop100)->BOARD_SIZES;
BENCHMARK(BoardOwn)->BOARD_SIZES;
BENCHMARK(BoardOpen)->BOARD_SIZES->Iterations(5);

}  // namespace
