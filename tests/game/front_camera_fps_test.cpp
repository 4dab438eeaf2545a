// The camera fit to the window's shape, also after a resize, and the frame-rate readout's windows.
#include <gtest/gtest.h>

#include <string>

#include "engine/input.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "game/frames.hpp"
#include "game/front/camera_screen_resolution.hpp"
#include "game/front/fps_counter.hpp"

namespace {

// The reference half-width is 6.5 x 1920 / 1080 = 11.556 units, and each expected size is that
// number divided by the window's own aspect: 2400 x 1080 gives 11.556 / 2.2222 = 5.2, and the
// upright 1080 x 1920 gives 11.556 / 0.5625 = 20.543.
TEST(CameraScreenResolution, KeepsTheReferenceWidthOnEveryShape) {
    struct Case {
        int width, height;
        float size;
    };
    game::CameraScreenResolution fit;  // the defaults: 1920 x 1080 at 6.5
    for (Case c : {Case{1920, 1080, 6.5f}, Case{1280, 720, 6.5f}, Case{2400, 1080, 5.2f},
                   Case{2340, 1080, 5.3333f}, Case{1024, 768, 8.6667f}, Case{1080, 1920, 20.5432f}}) {
        EXPECT_NEAR(fit.OrthoSizeFor(c.width, c.height), c.size, 1e-3f) << c.width << "x" << c.height;
    }
}

class CameraFitTest : public ::testing::Test {
protected:
    engine::World world;
    engine::Camera* camera = nullptr;

    void Build(engine::Vec2 screen) {
        world.SetScreenSize(screen);
        // The camera pointer is null until LoadSceneNow runs this function, so a test must call
        // Build before it touches the camera.
        world.AddScene("S", [this](engine::World& w) {
            engine::Entity& e = w.Create("Main Camera");
            camera = &e.Add<engine::Camera>();
            // Neither window fits at this size, so the test passes only if the component writes
            // the fitted one.
            camera->orthographicSize = 1;
            e.Add<game::CameraScreenResolution>().orthoSizeAtTarget = 5.4f;
        });
        world.LoadSceneNow("S");
    }
};

TEST_F(CameraFitTest, FitsAtTheStartAndAgainAfterTheWindowChanges) {
    Build({1920, 1080});
    test_time::Frames(world);
    EXPECT_FLOAT_EQ(camera->orthographicSize, 5.4f);
    world.SetScreenSize({1024, 768});
    test_time::Frames(world);
    // 5.4 x 16 / 9 is a half-width of 9.6, and 9.6 / (4 / 3) = 7.2.
    EXPECT_NEAR(camera->orthographicSize, 7.2f, 1e-4f);
    EXPECT_NEAR(camera->orthographicSize * camera->Aspect() * 2, 19.2f, 1e-3f) << "the width is kept";
    // Nothing else moves it while the window stays as it is.
    camera->orthographicSize = 3;
    test_time::Frames(world, 2);
    EXPECT_EQ(camera->orthographicSize, 3);
}

class FPSCounterTest : public ::testing::Test {
protected:
    engine::World world;
    game::FPSCounter* counter = nullptr;
    engine::Label* text = nullptr;

    void SetUp() override {
        world.AddScene("S", [this](engine::World& w) {
            text = &w.Create("FPSCounterText").Add<engine::Label>();
            counter = &w.Create("FPSCounter").Add<game::FPSCounter>();
            counter->fpsCounterText = text;
        });
        world.LoadSceneNow("S");
    }
    // The default of 1/60 s is fixed here rather than taken from the harness, so the 60.00 that
    // the tests expect does not hang on the harness's frame time.
    void Frames(int n, float frameTime = 1.0f / 60) { test_time::Frames(world, n, frameTime); }
};

TEST_F(FPSCounterTest, TheFirstFrameClosesAWindowOfOne) {
    Frames(1);
    EXPECT_EQ(text->Text(), "60.00 FPS");
}

TEST_F(FPSCounterTest, AWindowIsTheMeanOfItsFramesRates) {
    Frames(1);  // the one-frame window: 60
    // Half a second of 8 frames at 1/32 s and 4 at 1/16 s: the mean of the rates, not frames / time.
    Frames(8, 1.0f / 32);
    // 8 / 32 + 3 / 16 = 0.4375 s, one frame short of the half second. These fractions are exact in
    // binary, so the next frame lands on 0.5 s without a rounding error that could shift the
    // window's end.
    Frames(3, 1.0f / 16);
    EXPECT_EQ(text->Text(), "60.00 FPS") << "mid-window the readout keeps the last value";
    Frames(1, 1.0f / 16);
    // (8 x 32 + 4 x 16) / 12 = 26.67, while frames over time would read 12 / 0.5 = 24.
    EXPECT_EQ(text->Text(), "26.67 FPS");
    EXPECT_EQ(counter->frames, 0);
}

TEST_F(FPSCounterTest, APauseKeepsTheLastValueAndCountsNothing) {
    Frames(3);
    world.SetTimeScale(0);
    Frames(40);
    EXPECT_EQ(text->Text(), "60.00 FPS");
    // The first of the three frames closed its own window, so two were counted before the pause
    // and none of the 40 during it.
    EXPECT_EQ(counter->frames, 2);
    world.SetTimeScale(1);
    Frames(60);
    EXPECT_EQ(text->Text(), "60.00 FPS") << "the window spanning the pause is not NaN";
}

// With no earlier rate to keep and no scaled time to divide by, the readout must show zero and not
// the NaN of 0 / 0.
TEST_F(FPSCounterTest, APausedFirstFrameReadsZero) {
    world.SetTimeScale(0);
    Frames(5);
    EXPECT_EQ(text->Text(), "0.00 FPS");
}

TEST_F(FPSCounterTest, EveryFrameWritesTheReadoutEvenMidWindow) {
    Frames(1);
    text->SetText("something else");
    Frames(1);  // no window closes here
    EXPECT_EQ(text->Text(), "60.00 FPS");
    counter->fps = 12.5f;  // a value set from outside shows as any other
    Frames(1);
    EXPECT_EQ(text->Text(), "12.50 FPS");
}

TEST_F(FPSCounterTest, HalfSpeedCountsTheFramesRate) {
    world.SetTimeScale(0.5f);
    Frames(1);
    EXPECT_EQ(text->Text(), "60.00 FPS");  // scale / (scale x frame time)
}

}  // namespace
