/*
 * Checks a seeded random number generator that can also be fed a queue of scripted results. The
 * generators in the first group have fixed seeds, so the statistical checks see the same numbers
 * on each run. The second group queues values with Script and checks how Value and Range use them
 * up before the generator takes over again. Both paths add to one draw count, which Seed resets
 * without touching the queue.
 */
#include "engine/random.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace engine {
namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Takes the generator by reference, so a second call on the same object carries on where the first
// stopped.
std::vector<float> Values(Random& random, int count) {
    std::vector<float> out;
    for (int i = 0; i < count; ++i) out.push_back(random.Value());
    return out;
}

// ---- the generator ----

TEST(RandomTest, SameSeedGivesTheSameSequence) {
    Random a(42);
    Random b(42);
    Random c(43);
    const auto first = Values(a, 50);
    EXPECT_EQ(first, Values(b, 50));
    EXPECT_NE(first, Values(c, 50));

    // By now a has made 50 draws, so matching first again shows that Seed resets the whole state
    // and not just the count.
    a.Seed(42);
    EXPECT_EQ(a.Draws(), 0u);
    EXPECT_EQ(Values(a, 50), first);
}

TEST(RandomTest, SequenceIsPinnedAcrossBuilds) {
    // Saved runs replay from a seed, so a change here breaks them: update only on purpose.
    Random random(12345);
    const std::vector<float> expected = {0.538890779f, 0.581685722f, 0.478554934f, 0.941220105f};
    EXPECT_EQ(Values(random, 4), expected);
    // Each integer is the float at the same position scaled to the range and rounded down:
    // 0.538890779 * 1000 gives 538. So an integer draw uses up one generator step, just as a float
    // draw does.
    Random ints(12345);
    std::vector<int32_t> drawn;
    for (int i = 0; i < 4; ++i) drawn.push_back(ints.Range(0, 1000));
    EXPECT_EQ(drawn, (std::vector<int32_t>{538, 581, 478, 941}));
}

TEST(RandomTest, UnitMapReachesBothEnds) {
    EXPECT_EQ(Random::UnitFromBits(0), 0.0f);
    EXPECT_EQ(Random::UnitFromBits(0xFF), 0.0f);  // only the top 24 bits count
    EXPECT_EQ(Random::UnitFromBits(0xFFFFFFFFu), 1.0f);
    // Clearing bit 8 lowers the top 24 bits from 0xFFFFFF to 0xFFFFFE, one step below the end.
    EXPECT_LT(Random::UnitFromBits(0xFFFFFEFFu), 1.0f);
    EXPECT_GT(Random::UnitFromBits(0x100), 0.0f);
}

TEST(RandomTest, ValueStaysInUnitIntervalAndIsSpread) {
    Random random(7);
    double sum = 0.0;
    int low = 0;
    constexpr int kCount = 100000;
    for (int i = 0; i < kCount; ++i) {
        const float v = random.Value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        sum += v;
        if (v < 0.1f) ++low;
    }
    EXPECT_NEAR(sum / kCount, 0.5, 0.01);
    EXPECT_NEAR(low, kCount / 10, kCount / 100);
}

TEST(RandomTest, FloatRangeStaysWithinBoundsEitherWayRound) {
    Random random(9);
    struct Case {
        float a, b;
    };
    const float big = std::numeric_limits<float>::max();
    // The span from -big to big overflows a float, so a plain b - a would be infinite. Equal
    // bounds leave 3 as the sole legal result.
    const Case cases[] = {{-1.0f, 1.0f}, {5.0f, 2.0f}, {0.1f, 0.3f}, {-big, big}, {big, -big}, {3.0f, 3.0f}};
    for (const Case& c : cases) {
        const float low = std::fmin(c.a, c.b);
        const float high = std::fmax(c.a, c.b);
        for (int i = 0; i < 2000; ++i) {
            const float v = random.Range(c.a, c.b);
            ASSERT_GE(v, low) << c.a << " " << c.b;
            ASSERT_LE(v, high) << c.a << " " << c.b;
        }
    }
}

TEST(RandomTest, IntRangeIsHalfOpenAndUniform) {
    Random random(11);
    std::array<int, 10> counts{};
    for (int i = 0; i < 100000; ++i) {
        const int32_t v = random.Range(0, 10);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 10);
        ++counts[static_cast<size_t>(v)];
    }
    for (int count : counts) EXPECT_NEAR(count, 10000, 500);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(random.Range(-3, -2), -3);
}

TEST(RandomTest, IntRangeHandlesEmptyAndExtremeBounds) {
    Random random(13);
    EXPECT_EQ(random.Range(5, 5), 5);
    // With nothing to choose from, the first bound comes back, even when the second is lower.
    EXPECT_EQ(random.Range(5, -5), 5);
    EXPECT_EQ(random.Range(kMax, kMin), kMax);
    bool sawNegative = false;
    bool sawPositive = false;
    for (int i = 0; i < 1000; ++i) {
        // The span is 4294967295, too wide for int32_t; seeing both signs guards against a width
        // that wraps.
        const int32_t v = random.Range(kMin, kMax);
        ASSERT_LT(v, kMax);
        sawNegative |= v < 0;
        sawPositive |= v > 0;
    }
    EXPECT_TRUE(sawNegative && sawPositive);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(random.Range(kMax - 1, kMax), kMax - 1);
}

// ---- scripting ----

TEST(RandomScriptTest, ValueAndFloatRangeReturnScriptedResults) {
    Random random;
    random.Script({0.25, 1.0, 0.5, 2.0});
    EXPECT_EQ(random.Value(), 0.25f);
    EXPECT_EQ(random.Value(), 1.0f);
    EXPECT_EQ(random.Range(10.0f, 20.0f), 15.0f);
    EXPECT_EQ(random.Range(10.0f, 20.0f), 30.0f);  // scripted results are not clamped
    EXPECT_EQ(random.ScriptedLeft(), 0u);
}

TEST(RandomScriptTest, IntRangeTakesWholeValuesOrMapsFractions) {
    struct Case {
        double scripted;
        int32_t a, b, expected;
    };
    // The fraction map is a + scripted * (b - a), rounded down and held within [a, b - 1]. So 0.99
    // gives 9.9 and then 9, while 12 gives 120 and is held at 9. For the full range, 0.5 *
    // 4294967295 rounds down to 2147483647, and adding kMin gives -1.
    const Case cases[] = {
        {3.0, 0, 10, 3},                     // whole and in range: taken as is
        {0.0, 0, 10, 0},  {1.0, 0, 10, 1},   // whole wins over the fraction map
        {0.5, 0, 10, 5},                     // a fraction maps into the range
        {0.99, 0, 10, 9}, {1.0, 5, 10, 9},   // 1 is outside [5, 10): mapped to the top
        {0.0, 5, 10, 5},  {12.0, 0, 10, 9},  // whole but outside: mapped and clamped
        {-1.0, 0, 10, 0}, {std::nan(""), 0, 10, 0}, {0.5, kMin, kMax, -1}, {7.0, 7, 7, 7},  // empty range
    };
    for (const Case& c : cases) {
        Random random;
        random.Script({c.scripted});
        EXPECT_EQ(random.Range(c.a, c.b), c.expected) << c.scripted << " in [" << c.a << ", " << c.b << ")";
        // The entry is used up even when the range is empty.
        EXPECT_EQ(random.ScriptedLeft(), 0u);
    }
}

TEST(RandomScriptTest, ScriptedDrawsLeaveTheGeneratorAlone) {
    Random plain(5);
    Random scripted(5);
    scripted.Script({0.1, 0.2});
    scripted.Value();
    scripted.Range(0, 3);
    // Two scripted results came first, yet the next 20 values equal those of an untouched
    // generator with the same seed.
    EXPECT_EQ(Values(scripted, 20), Values(plain, 20));
}

TEST(RandomScriptTest, QueueAppendsClearsAndCountsDraws) {
    Random random(3);
    random.Script({0.1});
    random.Script({0.2, 0.3});
    EXPECT_EQ(random.ScriptedLeft(), 3u);
    EXPECT_FLOAT_EQ(random.Value(), 0.1f);
    EXPECT_FLOAT_EQ(random.Value(), 0.2f);
    random.ClearScript();
    EXPECT_EQ(random.ScriptedLeft(), 0u);

    random.Range(4, 4);  // an empty range still counts as a draw
    random.Range(0.0f, 1.0f);
    // Two scripted draws and two generated ones share the count.
    EXPECT_EQ(random.Draws(), 4u);

    random.Script({0.9});
    random.Seed(3);  // seeding restarts the count but keeps the script
    EXPECT_EQ(random.Draws(), 0u);
    EXPECT_FLOAT_EQ(random.Value(), 0.9f);
    EXPECT_EQ(random.Draws(), 1u);
}

}  // namespace
}  // namespace engine
