// The daily wheel: the segment under the pointer, the spin's payment, its once a day and its blink.
#include <cmath>
#include <string>

#include "engine/random.hpp"
#include "market_fixture.hpp"

namespace market_test {
namespace {

TEST(WheelSegments, TheRestingAngleOfEveryDrawReadsItsMirroredSegment) {
    for (int n : {1, 7, 8}) {
        const float w = 360.0f / float(n);
        for (int a = 0; a < n; ++a) {
            SCOPED_TRACE(std::to_string(n) + " values, a = " + std::to_string(a));
            // Five full turns, then a segments and half of another, so the pointer rests
            // mid-segment, away from rounding at the borders. With n = 8 and a = 2 this is 1912.5;
            // -1912.5 folds to 247.5, and 247.5 / 45 = 5.5 gives index 5, which is 8 - 1 - 2.
            const float total = w * float(a) + w * 0.5f + 1800.0f;
            EXPECT_EQ(game::FortuneWheelController::SegmentIndex(-total, n), n - 1 - a);
            EXPECT_EQ(game::FortuneWheelController::SegmentIndex(360.0f - w * (float(a) + 0.5f), n),
                      n - 1 - a);
        }
    }
}

TEST(WheelSegments, AnglesBeyondATurnFoldIntoTheCircle) {
    struct Case {
        float angle;
        int n, index;
    };
    // A border belongs to the segment above it: 45 reads 1 and 44.99 reads 0. -1e-7 is the hard
    // one: added to 360 it rounds to 360 in float, which would give index 8, yet 7 is expected.
    const Case cases[] = {
        {0, 8, 0},       {359.999f, 8, 7}, {360, 8, 0}, {-0.0001f, 8, 7}, {-1912.5f, 8, 5},
        {1912.5f, 8, 2}, {-720, 8, 0},     {725, 8, 0}, {-1e-7f, 8, 7},   {-1980, 1, 0},
        {44.99f, 8, 0},  {45, 8, 1},       {-45, 8, 7}, {1e9f, 8, 2},     {-5e8f, 7, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        const int index = game::FortuneWheelController::SegmentIndex(c.angle, c.n);
        EXPECT_GE(index, 0);
        EXPECT_LT(index, c.n);
        // At 1e9 neighbouring floats are 64 degrees apart, wider than a segment, so for huge
        // angles only the range is checked.
        if (std::fabs(c.angle) < 1e6f) {
            EXPECT_EQ(index, c.index);
        }
    }
}

TEST_F(MarketTest, ASpinPaysTheSegmentUnderThePointerAfterThreeSeconds) {
    SetMoney(0);
    Load();
    WheelPanel().SetActive(true);
    World().Rng().Script({2});
    Spin().Click();
    EXPECT_EQ(World().Rng().ScriptedLeft(), 0u);
    EXPECT_TRUE(Wheel().IsSpinning());
    EXPECT_FALSE(Spin().Interactable());
    EXPECT_LT(WheelFace().Rotation(), 0);  // the first step ran inside the press
    // The spin lasts 3 seconds: nothing is paid at 2.9 and all is settled at 3.1.
    Seconds(2.9);
    EXPECT_EQ(Wallet()->GetMoneyAmount(), 0);
    Seconds(0.2);
    EXPECT_FALSE(Wheel().IsSpinning());
    EXPECT_FLOAT_EQ(WheelFace().Rotation(), -1912.5f);
    EXPECT_EQ(Wallet()->GetMoneyAmount(), 100);  // coinValues[5]
    EXPECT_EQ(Prefs().GetInt("TotalMoney"), 100);
    EXPECT_EQ(Result().Text(), "You won:\n100");
    EXPECT_EQ(World().Rng().Draws(), 1u);

    // Once a day: a second press does nothing until the next day's reset.
    Wheel().StartSpin();
    EXPECT_FALSE(Wheel().IsSpinning());
    Wheel().ResetDailySpin();
    EXPECT_EQ(Result().Text(), "");
    EXPECT_TRUE(Spin().Interactable());
    World().Rng().Script({0});
    Wheel().StartSpin();
    EXPECT_TRUE(Wheel().IsSpinning());
}

TEST_F(MarketTest, ANegativeValuePaysDownWithoutAReport) {
    options.coinValues = {-30};
    SetMoney(10);
    Load();
    // A single value leaves 0 as the only possible draw, so none is scripted: the wheel rests at
    // 180 + 1800 = 1980 degrees, and 10 - 30 takes the wallet below zero.
    Wheel().StartSpin();
    Seconds(3.1);
    EXPECT_EQ(Wallet()->GetMoneyAmount(), -20);
    EXPECT_FLOAT_EQ(WheelFace().Rotation(), -1980.0f);
}

TEST_F(MarketTest, EmptyValuesWarnAndChangeNothing) {
    options.coinValues = {};
    Load();
    Wheel().StartSpin();
    EXPECT_EQ(Count("[FortuneWheel] No segment values: the wheel cannot spin."), 1);
    // The refusal comes before the draw and leaves the day's spin unused.
    EXPECT_FALSE(Wheel().HasSpunToday());
    EXPECT_FALSE(Wheel().IsSpinning());
    EXPECT_TRUE(Spin().Interactable());
    EXPECT_EQ(World().Rng().Draws(), 0u);
}

TEST_F(MarketTest, TheSpinStandsStillAtTimeScaleZeroAndOutlivesItsHiddenPanel) {
    SetMoney(0);
    Load();
    WheelPanel().SetActive(true);
    World().Rng().Script({7});
    Wheel().StartSpin();
    Seconds(1);
    WheelPanel().SetActive(false);
    // Time stops with one second of the spin done. The five idle seconds exceed the two left, so a
    // spin on unscaled time would finish and pay.
    World().SetTimeScale(0);
    const float frozen = WheelFace().Rotation();
    Seconds(5);
    EXPECT_FLOAT_EQ(WheelFace().Rotation(), frozen);
    EXPECT_TRUE(Wheel().IsSpinning());
    EXPECT_EQ(Wallet()->GetMoneyAmount(), 0);
    World().SetTimeScale(1);
    Seconds(2.1);
    EXPECT_FALSE(Wheel().IsSpinning());
    EXPECT_EQ(Wallet()->GetMoneyAmount(), 10);  // a = 7 rests on segment 0
}

TEST_F(MarketTest, ASpinRunningIntoANewDayStillPays) {
    SetMoney(0);
    Load();
    World().Rng().Script({2});
    Wheel().StartSpin();
    Seconds(1);
    Wheel().ResetDailySpin();
    EXPECT_TRUE(Wheel().IsSpinning());
    Wheel().StartSpin();  // ignored while the old one turns
    Seconds(2.1);
    EXPECT_EQ(Wallet()->GetMoneyAmount(), 100);
    // The reset came mid-spin, and the payment must not mark the new day as used.
    EXPECT_FALSE(Wheel().HasSpunToday());
    EXPECT_EQ(World().Rng().Draws(), 1u);
}

TEST_F(MarketTest, TheResultBlinksSixTimesInFifthsOfASecondThenStaysLit) {
    options.coinValues = {5};
    Load();
    const float frame = 0.05f;  // four frames a phase
    Wheel().StartSpin();
    int frames = 0;
    // The cap of 200 frames is 10 seconds, so a spin that never ends fails the assertion below
    // instead of hanging.
    while (Wheel().IsSpinning() && frames < 200) {
        World().RunFrame(frame);
        ++frames;
    }
    ASSERT_FALSE(Wheel().IsSpinning());
    auto* group = Result().Owner().Get<engine::CanvasGroup>();
    ASSERT_NE(group, nullptr);  // added: nothing above the text had one
    // The paying frame set alpha at t = 0 of the first fade-out.
    std::vector<float> alphas = {group->alpha};
    // Six blinks are twelve fades of four frames, 48 in all; two more show that the text stays
    // lit.
    for (int i = 0; i < 12 * 4 + 2; ++i) {
        World().RunFrame(frame);
        alphas.push_back(group->alpha);
    }
    // One blink is eight samples, down to 0 and back, so i % 8 picks the expected value.
    const std::vector<float> phase = {1, 0.75f, 0.5f, 0.25f, 0, 0.25f, 0.5f, 0.75f};
    for (size_t i = 0; i < 48; ++i) EXPECT_NEAR(alphas[i], phase[i % 8], 1e-4) << "frame " << i;
    EXPECT_FLOAT_EQ(alphas[48], 1);
    EXPECT_FLOAT_EQ(alphas[49], 1);
}

}  // namespace
}  // namespace market_test
