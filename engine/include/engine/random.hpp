#pragma once
// The game's one source of chance: a small seedable generator (xoshiro128** seeded through splitmix64) that
// gives the same sequence on every platform, plus a script queue so tests can dictate exact draws.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace engine {

class Random {
public:
    static constexpr uint64_t kDefaultSeed = 0x5EED'C0DE'2024'0001ull;

    explicit Random(uint64_t seed = kDefaultSeed);

    // Restarts the sequence and the draw counter. A pending script is kept.
    void Seed(uint64_t seed);

    // A float in [0, 1]; both ends can come out.
    float Value();
    // a + (b - a) * Value(), kept within [min(a, b), max(a, b)].
    float Range(float a, float b);
    // An integer in [a, b), uniform without modulo bias; a when b <= a.
    int32_t Range(int32_t a, int32_t b);

    // Queues exact results for the next draws; while the queue is not empty each draw pops one value and
    // the generator is left untouched:
    //   Value()        returns v as a float;
    //   Range(a, b)    on floats returns a + (b - a) * v (not clamped, so tests can force any result);
    //   Range(a, b)    on integers returns v itself when v is a whole number in [a, b), otherwise
    //                  a + floor(v * (b - a)) clamped into [a, b) (so 0.5 is the middle, 1.0 the top);
    //                  an empty range still pops a value and returns a.
    void Script(std::vector<double> values);
    size_t ScriptedLeft() const { return script_.size(); }
    void ClearScript() { script_.clear(); }

    // Calls of Value/Range since the last seeding, scripted ones included.
    uint64_t Draws() const { return draws_; }

    // The map Value() applies to the top 24 bits of a generator output: 0 -> 0, all ones -> 1.
    static float UnitFromBits(uint32_t bits);

private:
    uint32_t NextBits();
    std::optional<double> PopScripted();

    std::array<uint32_t, 4> state_{};
    std::deque<double> script_;
    uint64_t draws_ = 0;
};

}  // namespace engine
