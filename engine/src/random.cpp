/*
 * Produces repeatable pseudo-random numbers from four 32-bit state words, with a queue of preset
 * values that takes priority over the generator. Seeding stretches one 64-bit seed over the four
 * words, and NextBits advances them. Value and both Range functions first ask PopScripted, and
 * turn to NextBits only when no preset value came back.
 */
#include "engine/random.hpp"

#include <cmath>
#include <limits>

namespace engine {

namespace {

uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// k must stay within 1 to 31, because shifting a 32-bit value by 32 is undefined.
uint32_t RotateLeft(uint32_t x, int k) {
    return (x << k) | (x >> (32 - k));
}

// double -> float without the undefined conversion of values past float's range.
float ToFloat(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (value > kMax) return std::numeric_limits<float>::infinity();
    if (value < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

double Lerp(float a, float b, double t) {
    const double from = a;
    return from + (static_cast<double>(b) - from) * t;
}

}  // namespace

Random::Random(uint64_t seed) {
    Seed(seed);
}

void Random::Seed(uint64_t seed) {
    uint64_t x = seed;
    const uint64_t first = SplitMix(x);
    const uint64_t second = SplitMix(x);
    state_ = {static_cast<uint32_t>(first), static_cast<uint32_t>(first >> 32), static_cast<uint32_t>(second),
              static_cast<uint32_t>(second >> 32)};
    if (state_[0] == 0 && state_[1] == 0 && state_[2] == 0 && state_[3] == 0)
        state_[0] = 1;  // never all zero
    // Values already queued by Script survive a reseed.
    draws_ = 0;
}

uint32_t Random::NextBits() {
    const uint32_t result = RotateLeft(state_[1] * 5, 7) * 9;
    const uint32_t t = state_[1] << 9;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = RotateLeft(state_[3], 11);
    return result;
}

std::optional<double> Random::PopScripted() {
    // Counted even when the queue is empty, so draws_ tracks requests, not NextBits calls.
    ++draws_;
    if (script_.empty()) return std::nullopt;
    const double value = script_.front();
    script_.pop_front();
    return value;
}

float Random::UnitFromBits(uint32_t bits) {
    constexpr double kTop = 16777215.0;  // 2^24 - 1, so the largest 24-bit value maps to exactly 1
    return static_cast<float>(static_cast<double>(bits >> 8) / kTop);
}

float Random::Value() {
    if (auto scripted = PopScripted()) return ToFloat(*scripted);
    return UnitFromBits(NextBits());
}

float Random::Range(float a, float b) {
    // Scripted values are not clamped: 1.5 on Range(0, 10) gives 15.
    if (auto scripted = PopScripted()) return ToFloat(Lerp(a, b, *scripted));
    double result = Lerp(a, b, static_cast<double>(UnitFromBits(NextBits())));
    // Rounding must not step outside the bounds; done in double so the float cast stays in range.
    const double low = a < b ? a : b;
    const double high = a < b ? b : a;
    if (result < low) result = low;
    if (result > high) result = high;
    return static_cast<float>(result);
}

int32_t Random::Range(int32_t a, int32_t b) {
    // Popped before the empty-range check, so a call with b <= a still uses up a scripted value.
    const auto scripted = PopScripted();
    if (b <= a) return a;
    const auto span = static_cast<uint32_t>(int64_t{b} - int64_t{a});  // 1 .. 2^32 - 1
    if (scripted) {
        const double v = *scripted;
        // A whole number inside the range is the result itself; other values are fractions of the
        // span. For Range(5, 10), 7 gives 7, 0.5 gives 5 + floor(2.5) = 7, and 1 maps to 10, which
        // is cut to 9.
        if (v == std::floor(v) && v >= a && v < b) return static_cast<int32_t>(v);
        const double mapped = a + std::floor(v * span);
        if (!(mapped >= a)) return a;  // also NaN
        if (mapped >= b) return b - 1;
        return static_cast<int32_t>(mapped);
    }
    // Multiply-shift with rejection of the few low products that would bias the result.
    uint64_t product = uint64_t{NextBits()} * span;
    auto low = static_cast<uint32_t>(product);
    if (low < span) {
        // Equals 2^32 mod span, e.g. 6 for a span of 10, so low halves 0 to 5 are redrawn. It is
        // below span, so the outer test can skip this division.
        const uint32_t threshold = (0u - span) % span;
        while (low < threshold) {
            product = uint64_t{NextBits()} * span;
            low = static_cast<uint32_t>(product);
        }
    }
    return static_cast<int32_t>(int64_t{a} + static_cast<int64_t>(product >> 32));
}

void Random::Script(std::vector<double> values) {
    script_.insert(script_.end(), values.begin(), values.end());
}

}  // namespace engine
