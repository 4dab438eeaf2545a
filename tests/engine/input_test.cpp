// Latched pointer and key input, the camera's screen mapping and tap routing.
#include "engine/input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/world.hpp"

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class Tappable : public Component, public TapHandler {
public:
    // Events are stored as copies in the order they arrive, so a test can check both how many taps
    // came and where they landed.
    std::vector<PointerEvent> taps;
    void OnTap(const PointerEvent& event) override { taps.push_back(event); }
};

class InputTest : public ::testing::Test {
protected:
    World world;
    // This reference is initialised from the world, so the world has to stay declared above it.
    // Members are built in declaration order.
    Input& input = world.Use<Input>();
    // Fed events become visible through the query methods once a frame has run, so the tests feed
    // first, then call this, then check.
    void Frame() { world.RunFrame(kFrame); }
};

// ---------------------------------------------------------------- latched state

TEST_F(InputTest, PointerFlagsAreLatchedPerFrame) {
    struct Expect {
        bool pressed, released, held;
    };
    auto state = [&] { return Expect{input.PointerPressed(), input.PointerReleased(), input.PointerHeld()}; };
    auto same = [](Expect a, Expect b) {
        return a.pressed == b.pressed && a.released == b.released && a.held == b.held;
    };

    input.FeedPointerDown({10, 20});
    Frame();
    EXPECT_TRUE(same(state(), {true, false, true}));
    EXPECT_EQ(input.PointerScreen(), Vec2(10, 20));

    input.FeedPointerMove({30, 40});
    Frame();
    EXPECT_TRUE(same(state(), {false, false, true}));
    EXPECT_EQ(input.PointerScreen(), Vec2(30, 40));

    // The release carries its own position, which replaces the last one moved to. Pressed and
    // released last one frame, while held follows the button.
    input.FeedPointerUp({35, 45});
    Frame();
    EXPECT_TRUE(same(state(), {false, true, false}));
    EXPECT_EQ(input.PointerScreen(), Vec2(35, 45));

    Frame();
    EXPECT_TRUE(same(state(), {false, false, false}));

    // A quick tap inside one frame sets both edges.
    input.FeedPointerDown({1, 2});
    // Held is already false when the frame reads it, so code that watches only the held state
    // would miss such a tap.
    input.FeedPointerUp({1, 2});
    Frame();
    EXPECT_TRUE(same(state(), {true, true, false}));
}

TEST_F(InputTest, KeysCountOnlyInTheFrameTheyArrive) {
    // Keys and typed text are separate channels. A letter key matches in either case, and the fed
    // 't' does not show up in the text, which holds just "ok".
    input.FeedKey(KeyOf('t'));
    input.FeedKey(Key::Escape);
    input.FeedText("ok");
    Frame();
    EXPECT_TRUE(input.KeyPressed('T'));
    EXPECT_TRUE(input.KeyPressed('t'));
    EXPECT_TRUE(input.KeyPressed(Key::Escape));
    EXPECT_FALSE(input.KeyPressed('Y'));
    EXPECT_EQ(input.TextThisFrame(), "ok");
    Frame();
    EXPECT_FALSE(input.KeyPressed('T'));
    EXPECT_TRUE(input.KeysThisFrame().empty());
    EXPECT_EQ(input.TextThisFrame(), "");
}

// ---------------------------------------------------------------- camera

TEST_F(InputTest, CameraMapsScreenAndWorldBothWaysAtSixteenByNine) {
    world.SetScreenSize({1920, 1080});
    Entity& e = world.Create("camera");
    e.SetPosition({2, 1, -10});
    auto& cam = e.Add<Camera>();
    // This size is half the visible height in world units: 1080 pixels show 10 units, which gives
    // 108 pixels per unit.
    cam.orthographicSize = 5;
    ASSERT_EQ(Camera::Main(world), &cam);
    EXPECT_EQ(Camera::Main(), &cam);
    EXPECT_FLOAT_EQ(cam.Aspect(), 16.0f / 9.0f);
    EXPECT_FLOAT_EQ(cam.PixelsPerUnit(), 108);

    // Centre, then the top-left corner (screen y points down, world y up).
    EXPECT_EQ(cam.ScreenToWorld({960, 540}), Vec2(2, 1));
    Vec2 corner = cam.ScreenToWorld({0, 0});
    // Half the width is 960 / 108, about 8.89 units, so the left edge lies near 2 - 8.89 = -6.89.
    // The top edge is 1 + 5 = 6.
    EXPECT_NEAR(corner.x, 2 - 5 * 16.0f / 9.0f, 1e-4);
    EXPECT_NEAR(corner.y, 6, 1e-4);

    // The last point lies outside the screen; the mapping must carry on past the edges instead of
    // clamping.
    for (Vec2 screen : {Vec2(0, 0), Vec2(1920, 1080), Vec2(123.5f, 987), Vec2(-50, 2000)}) {
        Vec2 back = cam.WorldToScreen(cam.ScreenToWorld(screen));
        EXPECT_NEAR(back.x, screen.x, 1e-3);
        EXPECT_NEAR(back.y, screen.y, 1e-3);
    }
    input.FeedPointerMove({960, 0});
    Frame();
    EXPECT_NEAR(input.PointerWorld().x, 2, 1e-4);
    EXPECT_NEAR(input.PointerWorld().y, 6, 1e-4);
}

// ---------------------------------------------------------------- taps

// Left half of the screen is `left`, right half `right`.
class TapTest : public InputTest {
protected:
    Entity& left = world.Create("left");
    Entity& right = world.Create("right");
    Tappable& leftTap = left.Add<Tappable>();
    Tappable& rightTap = right.Add<Tappable>();
    void SetUp() override {
        // Priority 0 leaves room for pickers that must be asked before this one. It ignores the
        // world position and returns an entity for every point, so nothing falls through it.
        input.AddPicker(0, [this](Vec2 screen, Vec2) { return screen.x < 960 ? left.Id() : right.Id(); });
    }
};

TEST_F(TapTest, ATapNeedsPressAndReleaseOnTheSameTarget) {
    input.FeedPointerDown({100, 100});
    Frame();
    EXPECT_EQ(input.PressTarget(), left.Id());
    input.FeedPointerUp({1500, 100});  // slid onto the other target
    Frame();
    EXPECT_TRUE(leftTap.taps.empty());
    EXPECT_TRUE(rightTap.taps.empty());

    input.FeedPointerDown({100, 100});
    Frame();
    // Wandering between press and release does not cancel a tap; only the targets at the two ends
    // count. The event reports the release point, (200, 100).
    input.FeedPointerMove({300, 500});
    Frame();
    input.FeedPointerUp({200, 100});
    Frame();
    ASSERT_EQ(leftTap.taps.size(), 1u);
    EXPECT_EQ(leftTap.taps[0].screen, Vec2(200, 100));
    EXPECT_TRUE(rightTap.taps.empty());
}

TEST_F(TapTest, TapsAreRoutedAtTimeScaleZero) {
    // Tap routing must not depend on scaled time, or nothing could be tapped while the world's
    // time stands still.
    world.SetTimeScale(0);
    input.FeedPointerDown({1500, 100});
    input.FeedPointerUp({1500, 100});
    Frame();
    EXPECT_EQ(rightTap.taps.size(), 1u);
}

TEST_F(TapTest, InactiveOrDisabledTargetsGetNoTap) {
    leftTap.SetEnabled(false);
    input.FeedPointerDown({100, 100});
    input.FeedPointerUp({100, 100});
    Frame();
    EXPECT_TRUE(leftTap.taps.empty());

    // The component is enabled again first, so that the inactive entity alone is what blocks the
    // second tap.
    leftTap.SetEnabled(true);
    left.SetActive(false);
    input.FeedPointerDown({100, 100});
    input.FeedPointerUp({100, 100});
    Frame();
    EXPECT_TRUE(leftTap.taps.empty());
}

TEST_F(TapTest, AHigherPriorityPickerIsAskedFirstWhateverTheOrderAdded) {
    Entity& button = world.Create("button");
    auto& buttonTap = button.Add<Tappable>();
    // The UI covers the top strip only; below it the world picker decides.
    input.AddPicker(10, [&](Vec2 screen, Vec2) { return screen.y < 100 ? button.Id() : Handle{}; });
    EXPECT_EQ(input.Pick({100, 50}), button.Id());
    EXPECT_EQ(input.Pick({100, 500}), left.Id());

    input.FeedPointerDown({100, 50});
    input.FeedPointerUp({100, 50});
    Frame();
    EXPECT_EQ(buttonTap.taps.size(), 1u);
    EXPECT_TRUE(leftTap.taps.empty());
}

}  // namespace
