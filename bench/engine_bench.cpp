// Frame-loop costs of the engine: updates, sequences, trigger physics, the full game scene headless.
#include <benchmark/benchmark.h>

#include "content/content.hpp"
#include "engine/physics.hpp"
#include "engine/world.hpp"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class Spinner : public engine::Component {
public:
    float angle = 0;
    void OnFrame() override { angle += engine::DeltaTime(); }
};

// Keeps one routine looping for good: 0.05 s is three frames of 1/60 s, so it wakes about every
// third frame and the others carry only the cost of waiting.
class Waiter : public engine::Component {
public:
    engine::Routine Loop() {
        while (true) {
            co_await engine::WaitSeconds{0.05};
        }
    }
    void OnStart() override { StartRoutine(Loop()); }
};

// Entities are built before the timed loop, so only RunFrame is measured. Items are frames times
// entities, which makes the rates for 100 and 1000 directly comparable.
void FrameWithComponents(benchmark::State& state) {
    engine::World world;
    for (int i = 0; i < state.range(0); ++i) {
        auto& e = world.Create("e" + std::to_string(i));
        e.Add<Spinner>();
        e.Add<Waiter>();
    }
    for (auto _ : state) world.RunFrame(kFrame);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(FrameWithComponents)->Arg(100)->Arg(1000);

class Mover : public engine::Component {
public:
    float phase = 0;
    void OnFixedStep() override {
        phase += 0.02f;
        // Sweeps x between -5 and 5 and keeps y, so the bodies of a row keep crossing one another.
        Owner().SetPosition({std::sin(phase) * 5, Owner().Position().y, 0});
    }
};

void TriggerPhysics(benchmark::State& state) {
    engine::World world;
    for (int i = 0; i < state.range(0); ++i) {
        auto& e = world.Create("m" + std::to_string(i));
        // Integer division gives rows of 20, half a unit apart: entity 45 starts at x -5, y 1.
        // Mover replaces x from its first fixed step on.
        e.SetPosition({float(i % 20) - 10, float(i / 20) * 0.5f, 0});
        e.Add<engine::Body>();
        e.Add<engine::CircleCollider>().isTrigger = true;
        e.Add<Mover>().phase = float(i);
    }
    for (auto _ : state) world.RunFrame(kFrame);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(TriggerPhysics)->Arg(50)->Arg(200);

// The real game scene, headless: how many frames a second the logic alone can run.
void GameSceneHeadless(benchmark::State& state) {
    engine::World world;
    content::RegisterScenes(world);
    world.LoadSceneNow("GameScene");
    for (auto _ : state) world.RunFrame(kFrame);
}
BENCHMARK(GameSceneHeadless);

}  // namespace
