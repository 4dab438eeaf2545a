// The game's own frame, headless: a peak-load frame with the store on disk, a whole day played by a bot,
// and the frame as restored cash piles and table products grow. Figures and how to read them:
// docs/performance.md.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "content/content.hpp"
#include "engine/harness.hpp"
#include "engine/input.hpp"
#include "engine/physics.hpp"
#include "engine/prefs.hpp"
#include "engine/random.hpp"
#include "game/counter/barcode_scanner.hpp"
#include "game/counter/customer.hpp"
#include "game/counter/customer_spawner.hpp"
#include "game/counter/money.hpp"
#include "game/counter/thief.hpp"
#include "game/floor/conveyor_belt.hpp"
#include "game/floor/drag_all.hpp"
#include "game/floor/item_component.hpp"
#include "game/saving/save_manager.hpp"
#include "game/saving/saved_keys.hpp"
#include "game/shift/day_system.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The harness keeps the store in a fresh temporary directory on disk.
engine::HarnessOptions GameOptions(uint64_t seed = 21) {
    engine::HarnessOptions options;
    options.seed = seed;
    options.setup = [](engine::World& world) { content::RegisterScenes(world); };
    return options;
}

// Mean, 99th percentile and maximum of per-frame times in microseconds, and how many frames took over 1 ms.
void ReportFrameTimes(benchmark::State& state, std::vector<double>& seconds) {
    if (seconds.empty()) return;
    std::sort(seconds.begin(), seconds.end());
    double sum = 0;
    for (double s : seconds) sum += s;
    size_t p99 = std::min(seconds.size() - 1, size_t(double(seconds.size()) * 0.99));
    state.counters["mean_us"] = sum / double(seconds.size()) * 1e6;
    state.counters["p99_us"] = seconds[p99] * 1e6;
    state.counters["max_us"] = seconds.back() * 1e6;
    auto slow = std::count_if(seconds.begin(), seconds.end(), [](double s) { return s > 1e-3; });
    state.counters["over_1ms"] = double(slow);
}

// ---------------------------------------------------------------- peak load

// Every counter place taken (the thief takes one of the four, so three customers wait beside it), a
// full belt and a product in the hand: the busiest frame the game has. Spawning is sped up so the scene gets
// there and stays there; a frame is timed only while the scene is at that load.
class PeakScene {
public:
    PeakScene() : h_(GameOptions()) { Start(); }

    void Start() {
        h_.Launch();
        h_.Preferences().SetInt("TotalMoney", 500);
        h_.Preferences().Save();
        h_.LoadScene("GameScene");
        h_.Frames(2);
        Tune();
    }

    bool AtPeak() const {
        auto& world = const_cast<engine::Harness&>(h_).TheWorld();
        auto* belt = game::ConveyorBelt::Instance.Get();
        auto* drag = world.FindFirst<game::DragAll>();
        size_t thieves = world.FindAll<game::Thief>().size();
        return thieves > 0 && world.FindAll<game::Customer>().size() + thieves >= 4 && belt &&
               belt->items.size() >= 5 && drag && drag->Dragging();
    }

    // Untimed frames until the scene is back at peak load (a new day when this one ends).
    void Refill() {
        for (int i = 0; !AtPeak(); ++i) {
            auto* day = game::DaySystem::Instance.Get();
            if (!day || day->dayEnded || engine::TimeScale() == 0 || i > 6000) {
                engine::SetTimeScale(1);
                Start();
                i = 0;
                continue;
            }
            Hold();
            h_.Frames(1);
        }
    }

    void Frame() { h_.Frames(1); }

private:
    // Set once a day: each call starts the spawn timers afresh.
    void Tune() {
        if (auto* spawner = h_.TheWorld().FindFirst<game::CustomerSpawner>())
            spawner->SetDifficulty(4, 4, 0.5f, 1.0f, 1, 3, 1000000);
        if (auto* belt = game::ConveyorBelt::Instance.Get()) belt->SetDifficulty(0.3f, 6, 1.0f);
    }

    // Picks up the last product on the belt when nothing is held.
    void Hold() {
        auto* drag = h_.TheWorld().FindFirst<game::DragAll>();
        auto* belt = game::ConveyorBelt::Instance.Get();
        if (!drag || drag->Dragging() || !belt || belt->items.size() < 6) return;
        engine::Entity* item = belt->items.back().item.Get();
        if (!item) return;
        h_.TheWorld().Use<engine::Input>().FeedPointerUp(h_.ScreenOf(item->Position().Xy()));
        h_.Frames(1);
        h_.PointerTo(item->Position().Xy());
        h_.Press();
    }

    engine::Harness h_;
};

void PeakFrame(benchmark::State& state) {
    PeakScene scene;
    std::vector<double> times;
    times.reserve(100000);
    for (auto _ : state) {
        scene.Refill();
        auto start = Clock::now();
        scene.Frame();
        double took = SecondsSince(start);
        state.SetIterationTime(took);
        times.push_back(took);
    }
    ReportFrameTimes(state, times);
}
BENCHMARK(PeakFrame)->UseManualTime()->Iterations(20000);

// ---------------------------------------------------------------- a played day

// A greedy player: it takes the product the first waiting customer asks for, passes it over the
// scanner and hands it over, then taps the cash piles. Mistakes are the game's (an order it cannot
// find on the floor waits).
class GreedyPlayer {
public:
    explicit GreedyPlayer(engine::Harness& h) : h_(h) {}

    // One move and the frames it takes.
    void Move() {
        auto& world = h_.TheWorld();
        for (auto* pile : world.FindAll<game::Money>()) {
            if (pile->Owner().PendingDestroy()) continue;
            Tap(pile->Owner().Position().Xy());
            return;
        }
        auto* scanner = world.FindFirst<game::BarcodeScanner>();
        for (auto* customer : world.FindAll<game::Customer>()) {
            if (customer->HasLeft() || customer->requestedOrders.empty() || !scanner) continue;
            const auto& wanted = customer->requestedOrders.front().item;
            for (auto* item : world.FindAll<game::ItemComponent>()) {
                if (item->itemName != wanted || item->Taken() || item->Owner().PendingDestroy()) continue;
                engine::Vec2 from = item->Owner().Position().Xy();
                if (!item->isScanned) {
                    Carry(from, scanner->Owner().Position().Xy());
                    from = item->Owner().Position().Xy();
                }
                Carry(from, customer->Owner().Position().Xy());
                return;
            }
        }
        h_.Frames(6);
    }

private:
    void Tap(engine::Vec2 at) {
        h_.PointerTo(at);
        h_.Press();
        h_.Release();
    }
    void Carry(engine::Vec2 from, engine::Vec2 to) {
        h_.PointerTo(from);
        h_.Press();
        h_.PointerTo(to);
        h_.Frames(3);
        h_.Release();
    }

    engine::Harness& h_;
};

// A whole day from its start to its end (or until the game stops the clock for a panel), played by
// the greedy player. Reports game seconds played per wall-clock second.
void PlayedDay(benchmark::State& state) {
    double gameSeconds = 0, wallSeconds = 0, cpuSeconds = 0, frames = 0;
    uint64_t seed = 1;
    for (auto _ : state) {
        engine::Harness h(GameOptions(seed++));
        h.Preferences().SetInt("TotalMoney", 500);
        h.LoadScene("GameScene");
        GreedyPlayer player(h);
        double begin = h.TheWorld().Time().time;
        const uint64_t firstFrame = h.TheWorld().Time().frame;
        auto start = Clock::now();
        std::clock_t cpuStart = std::clock();
        while (true) {
            auto* day = game::DaySystem::Instance.Get();
            if (!day || day->dayEnded || engine::TimeScale() == 0 ||
                h.TheWorld().ActiveSceneName() != "GameScene")
                break;
            player.Move();
        }
        double took = SecondsSince(start);
        cpuSeconds += double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        state.SetIterationTime(took);
        wallSeconds += took;
        gameSeconds += h.TheWorld().Time().time - begin;
        frames += double(h.TheWorld().Time().frame - firstFrame);
        engine::SetTimeScale(1);
    }
    state.counters["game_s"] = gameSeconds / double(state.iterations());
    // Frames played in all: callgrind's instruction count over this is the cost of a frame.
    state.counters["frames"] = frames;
    state.counters["x_real_time"] = wallSeconds > 0 ? gameSeconds / wallSeconds : 0;
    // On a busy machine the wall clock also counts time the process waited for a processor.
    state.counters["x_real_time_cpu"] = cpuSeconds > 0 ? gameSeconds / cpuSeconds : 0;
}
BENCHMARK(PlayedDay)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// ---------------------------------------------------------------- growth with restored objects

// A day restored with `count` cash piles (stacked where customers pay) or `count` products spread over
// the table; the timed frames are the ordinary ones that follow.
void RestoredFrame(benchmark::State& state, bool piles) {
    const int count = int(state.range(0));
    engine::Harness h(GameOptions());
    h.Preferences().SetInt("TotalMoney", 500);
    h.LoadScene("GameScene");
    auto& world = h.TheWorld();
    engine::Entity* table = world.FindByName("Table");
    engine::Entity* money = world.FindByName("MoneyContainer");
    if (!table || !money) {
        state.SkipWithError("the game scene has no table or money container");
        return;
    }
    engine::Vec2 tableSize = table->Get<engine::BoxCollider>()->size;
    engine::Random rng(7);
    game::SaveData data;
    data.day = 1;
    data.totalMoney = 500;
    data.remainingTime = 170;
    const char* products[] = {"Apple", "Banana", "Bread"};
    for (int i = 0; i < count; ++i) {
        if (piles) {
            engine::Vec3 at = money->Position() + engine::Vec3{float(i % 4) * 1.5f - 2.25f, 0, 0};
            data.pendingMoney.push_back({5, game::SavedVector3::From(at)});
        } else {
            engine::Vec3 at = table->Position() + engine::Vec3{rng.Range(-0.45f, 0.45f) * tableSize.x,
                                                               rng.Range(-0.45f, 0.45f) * tableSize.y, 0};
            data.products.push_back({products[i % 3], game::SavedVector3::From(at), {1, 1, 1}});
        }
    }
    world.Preferences().SetString(game::kSaveDataKey, engine::json::ToText(data));
    h.LoadScene("GameScene");
    h.Frames(2);
    const size_t restored =
        piles ? world.FindAll<game::Money>().size() : world.FindAll<game::ItemComponent>().size();
    std::vector<double> times;
    for (auto _ : state) {
        auto start = Clock::now();
        h.Frames(1);
        double took = SecondsSince(start);
        state.SetIterationTime(took);
        times.push_back(took);
    }
    ReportFrameTimes(state, times);
    state.counters["objects"] = double(restored);
}
void RestoredPiles(benchmark::State& state) {
    RestoredFrame(state, true);
}
void RestoredProducts(benchmark::State& state) {
    RestoredFrame(state, false);
}
BENCHMARK(RestoredPiles)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Iterations(3000);
BENCHMARK(RestoredProducts)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Iterations(3000);

}  // namespace
