// The real window under a display (Xvfb in CI): a scene is drawn, its HUD shows, and mouse, keyboard and
// window events reach the engine. Skipped when no display can be opened.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "content/content.hpp"
#include "engine/audio.hpp"
#include "engine/input.hpp"
#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "engine/sprite.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "frontend/window.hpp"
#include "game/ads/ad_manager.hpp"
#include "game/tutorial/tutorial.hpp"
#include "services/local_ads.hpp"
#include "services/local_consent.hpp"

// X11, D-Bus and the GL drivers keep allocations for the life of the process; they are not ours to free.
// Libraries SDL opens stay loaded to the end (dlclose does nothing in this test program), so the leak
// checker can still name them at exit.
extern "C" int dlclose(void*) {
    // Zero is dlclose's success value, so a caller carries on as if the library were closed while
    // its code and symbols stay mapped.
    return 0;
}
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer calls this function by its name when it is linked in. Each line is one
    // pattern, and a leak whose stack has a matching function, file or module is left out of the
    // report.
    return "leak:libX11\nleak:libxcb\nleak:libdbus\nleak:libGLX\nleak:libGL\nleak:libEGL\nleak:_dri.so\n"
           "leak:libLLVM\nleak:libgallium\nleak:libglapi\nleak:libasound\nleak:libpulse\n";
}

namespace {

using engine::Color;
using engine::Vec2;
using engine::Vec3;

// The fixture's label is drawn in this colour and the pixel counts look for it, so the two stay in
// step.
constexpr Color kInk = Color::Hex(0x264653);

// Counts the application calls it gets.
struct AppCalls : engine::Component {
    // OnPause(true) adds to pauses and OnPause(false) to resumes, so a test can tell a repeated
    // call from a change of state.
    int pauses = 0, resumes = 0, quits = 0;
    void OnPause(bool paused) override { ++(paused ? pauses : resumes); }
    void OnQuit() override { ++quits; }
};

// Position and size are in world units. The entity is returned so that the caller can chain a
// rotation or a scale onto it.
engine::Entity& Sprite(engine::World& w, const char* name, const char* sprite, Vec3 at, Vec2 size,
                       int order) {
    engine::Entity& e = w.Create(name);
    e.SetPosition(at);
    auto& s = e.Add<engine::SpriteRenderer>();
    s.sprite = sprite;
    s.size = size;
    s.sortingOrder = order;
    return e;
}

// The position is that of the element's centre, measured from the anchor point of the parent, with
// y pointing up. HudPanel is anchored at the top left with {260, -70} and size {480, 110}: its
// centre is 70 below the top edge and half its height is 55, so its top edge lies 15 below.
// FollowsTheWindowSize relies on that 15.
engine::Entity& UiElement(engine::World& w, const char* name, engine::Entity& parent, Vec2 anchor, Vec2 pos,
                          Vec2 size) {
    engine::Entity& e = w.Create(name, &parent);
    e.Add<engine::UiRect>().Set(anchor, pos, size);
    return e;
}

// A small checkout: floor, belt, table, products, and a HUD with a panel, a label, a bar, a button and a
// text field.
void BuildFixture(engine::World& w) {
    engine::Entity& camera = w.Create("Main Camera");
    auto& cam = camera.Add<engine::Camera>();
    // Half the view's height: 5.4 shows 10.8 world units from top to bottom, and at 16:9 19.2
    // across, which is the floor's size.
    cam.orthographicSize = 5.4f;
    cam.background = Color::Hex(0xf6efe2);
    camera.Add<AppCalls>();

    Sprite(w, "Floor", "floor", {0, 0}, {19.2f, 10.8f}, -10);
    engine::Entity& belt = w.Create("Belt");
    auto& line = belt.Add<engine::LineRenderer>();
    // The belt runs along y = 3 and is 1.6 wide, so it covers y from 2.2 to 3.8. The belt pixels
    // read in the drawing test lie within that band.
    line.points = {{-9.6f, 3}, {9.6f, 3}};
    line.width = 1.6f;
    line.sprite = "belt";
    line.sortingOrder = 2;
    Sprite(w, "Table", "table", {-2.5f, -0.5f}, {8, 3}, 0);
    Sprite(w, "Apple", "Apple", {-4, 3}, {1.2f, 1.2f}, 10);
    Sprite(w, "Banana", "Banana", {-1, 3}, {1.2f, 1.2f}, 10).SetRotation(30);
    Sprite(w, "Milk", "Milk", {2, 3}, {1.2f, 1.2f}, 10).SetLocalScale({1.5f, 1.5f, 1});
    Sprite(w, "Held", "Cheese", {-4, 3.2f}, {1.2f, 1.2f}, 20);  // drawn over the apple

    engine::Entity& canvas = w.Create("Canvas");
    canvas.Add<engine::Canvas>();
    engine::Entity& panel = UiElement(w, "HudPanel", canvas, {0, 1}, {260, -70}, {480, 110});
    panel.Add<engine::Image>().sprite = "panel";
    engine::Entity& day = UiElement(w, "DayLabel", panel, {0.5f, 0.5f}, {0, 0}, {440, 90});
    auto& label = day.Add<engine::Label>();
    label.text = "Day <b>12</b> <sprite name=\"icon_coin\">";
    label.color = kInk;
    label.fontSize = 56;
    label.horizontal = engine::HorizontalAlign::Center;
    label.vertical = engine::VerticalAlign::Middle;

    engine::Entity& back = UiElement(w, "BarBack", canvas, {1, 1}, {-300, -70}, {500, 60});
    back.Add<engine::Image>().sprite = "bar_back";
    engine::Entity& fill = UiElement(w, "BarFill", back, {0.5f, 0.5f}, {0, 0}, {490, 50});
    auto& fillImage = fill.Add<engine::Image>();
    fillImage.sprite = "bar_fill";
    fillImage.color = Color::Hex(0xe76f51);
    fillImage.fillMethod = engine::Image::FillMethod::Horizontal;
    // Half full, so the tint should end in the middle of the bar; the drawing test samples at 25%
    // and 80% of its width.
    fillImage.SetFill(0.5f);

    engine::Entity& button = UiElement(w, "StartButton", canvas, {0.5f, 0}, {0, 140}, {420, 140});
    button.Add<engine::Image>().sprite = "button";
    button.Add<engine::Button>();
    engine::Entity& caption = UiElement(w, "StartText", button, {0.5f, 0.5f}, {0, 6}, {400, 120});
    // The colour is left at the label's default, which the drawing test expects to be white.
    auto& captionLabel = caption.Add<engine::Label>();
    captionLabel.text = "Start";
    captionLabel.fontSize = 60;
    captionLabel.bold = true;
    captionLabel.horizontal = engine::HorizontalAlign::Center;
    captionLabel.vertical = engine::VerticalAlign::Middle;

    engine::Entity& field = UiElement(w, "NameField", canvas, {0.5f, 0}, {0, 330}, {600, 90});
    // This image names no sprite. The drawing test expects zero placeholders, so an empty name
    // must not count as a missing sprite.
    field.Add<engine::Image>();
    field.Add<engine::TextInput>().placeholder = "Your name";
}

class WindowSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);  // the mixer opens and stays silent
        // A new world for each test, with its scenes registered but none loaded.
        // AFirstSceneBuiltWhileTheWindowOpensDrawsTheSame calls SetUp a second time to start again
        // from this state.
        w_ = std::make_unique<engine::World>();
        w_->AddScene("Fixture", BuildFixture);
        content::RegisterScenes(*w_);
    }

    // Opens the window, or skips the test when there is no display.
    bool Open(int width = 1280, int height = 720) {
        frontend::WindowOptions options;
        options.width = width;
        options.height = height;
        options.spriteDir = content::DataDir() + "/sprites";
        // With a fixed frame time a number of steps is a length of time whatever the machine's
        // speed: 60 steps are one second of the world's time.
        options.fixedFrameTime = 1.0f / 60;
        std::string error;
        window_ = frontend::Window::Open(*w_, options, error);
        if (!window_) {
            // The reason is kept for OPEN_OR_SKIP, which prints it in the test body.
            skipped_ = error;
            return false;
        }
        return true;
    }

    // The capture has to be asked for before the step that draws it. Calling this also moves the
    // world on by one frame, so positions should be read after it and before the next step.
    frontend::Capture Frame() {
        window_->CaptureNextFrame();
        window_->Step();
        return window_->LastCapture();
    }

    // The error is dropped: the picture is there for people to look at, and a failed write fails
    // no test.
    void Save(const frontend::Capture& c, const std::string& name) {
        std::string error;
        frontend::Window::SavePng(c, (std::filesystem::path(::testing::TempDir()) / name).string(), error);
    }

    // Window points of a screen (pixel) point.
    Vec2 Points(Vec2 pixels) const {
        // Engine rectangles are in pixels while SDL mouse events are in window points. With two
        // pixels to a point, pixel 400 becomes point 200.
        Vec2 s = window_->PixelsPerPoint();
        return {pixels.x / s.x, pixels.y / s.y};
    }

    // Only queues the event; the engine sees it at the next Step. The coordinates are cut to whole
    // points, so the pointer can land slightly off the pixel asked for.
    void PushMouse(Uint32 type, Vec2 pixels) {
        Vec2 p = Points(pixels);
        SDL_Event e{};
        e.type = type;
        e.button.windowID = window_->WindowId();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = int(p.x);
        e.button.y = int(p.y);
        SDL_PushEvent(&e);
    }

    void PushWindowEvent(SDL_WindowEventID what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = window_->WindowId();
        e.window.event = Uint8(what);
        SDL_PushEvent(&e);
    }

    engine::Entity& Find(const char* name) {
        engine::Entity* e = w_->FindByName(name);
        // gtest reports the exception, with the object's name, as a failure of the test, so
        // callers can use the returned reference without a null check.
        if (!e) throw std::runtime_error(std::string("no object ") + name);
        return *e;
    }

    services::LocalConsent& Consent() {
        // A cast to a reference throws std::bad_cast if the world's service is not the local one,
        // so a wrong set-up ends the test here.
        return dynamic_cast<services::LocalConsent&>(w_->Use<services::Consents>().Service());
    }
    services::LocalAds& Ads() {
        return dynamic_cast<services::LocalAds&>(w_->Use<services::Ads>().Network());
    }

    // Steps until `done` holds, at most `frames` frames.
    bool StepUntil(const std::function<bool()>& done, int frames) {
        // The condition is tested before each step, so one that holds already costs no frame. It
        // is asked again for the return value, so it must not change anything when called.
        for (int i = 0; i < frames && !done(); ++i) window_->Step();
        return done();
    }

    void ClickOn(const char* name) {
        // The point is worked out once, so that press and release hit the same place even if the
        // press moves the element.
        Vec2 at = engine::ScreenRectOf(Find(name)).Center();
        PushMouse(SDL_MOUSEBUTTONDOWN, at);
        // Press and release go into separate frames, as the engine has to see the button held and
        // then let go. The two frames after the release give its effects, such as a new scene or
        // an opened panel, time to show.
        window_->Step();
        PushMouse(SDL_MOUSEBUTTONUP, at);
        window_->Run(2);
    }

    // The main menu with no consent form to come over it: the test world is headless, so the consent
    // service works for the unregulated region.
    void StartMenu() {
        // A failed ASSERT leaves only this helper; the calling test goes on from its next line.
        ASSERT_EQ(Consent().Settings().region, services::ConsentRegion::Unregulated);
        w_->LoadSceneNow(content::kFirstScene);
        window_->Run(3);
    }

    // Members are destroyed in reverse order, so the window goes before the world it was opened
    // on. Keep the world declared first.
    std::unique_ptr<engine::World> w_;
    std::unique_ptr<frontend::Window> window_;
    std::string skipped_;
};

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test body
// itself. With no arguments Open takes its default size of 1280 x 720.
#define OPEN_OR_SKIP(...) \
    if (!Open(__VA_ARGS__)) GTEST_SKIP() << "no display: " << skipped_

struct Stats {
    size_t distinct = 0;
    double lumaDeviation = 0;
};

// Every second pixel of every second row is sampled: 640 x 360 points for a 1280 x 720 picture. It
// returns the number of different colours and the standard deviation of the brightness, which is 0
// for a flat picture.
Stats PictureStats(const frontend::Capture& c) {
    std::set<uint32_t> colours;
    double sum = 0, sum2 = 0;
    for (int y = 0; y < c.height; y += 2)
        for (int x = 0; x < c.width; x += 2) {
            auto p = c.At(x, y);
            // Packs the three channels into one number, 0xRRGGBB, so that the set can compare
            // whole colours.
            colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
            double l = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            sum += l;
            sum2 += l * l;
        }
    double n = double((c.width / 2) * (c.height / 2));
    // The deviation is the root of the mean square minus the squared mean. On a flat picture
    // rounding can push that difference just below zero, and max keeps the root from giving NaN.
    return {colours.size(), std::sqrt(std::max(0.0, sum2 / n - (sum / n) * (sum / n)))};
}

// Pixels of the rectangle within `tolerance` of the colour (each channel).
int CountNear(const frontend::Capture& c, engine::PixelRect r, Color colour, int tolerance) {
    int count = 0;
    // The colour's channels run from 0 to 1 and are cut to whole bytes, so a value can come out
    // one lower than the hex code; the tolerance has to cover at least that.
    const int want[3] = {int(colour.r * 255), int(colour.g * 255), int(colour.b * 255)};
    for (int y = int(r.y); y < int(r.y + r.h); ++y)
        for (int x = int(r.x); x < int(r.x + r.w); ++x) {
            auto p = c.At(x, y);
            if (std::abs(p[0] - want[0]) <= tolerance && std::abs(p[1] - want[1]) <= tolerance &&
                std::abs(p[2] - want[2]) <= tolerance)
                ++count;
        }
    return count;
}

std::array<uint8_t, 4> PixelAtWorld(const frontend::Capture& c, Vec2 world) {
    // Uses the main camera as it is now, not as it was at the capture, so the world must not be
    // stepped between the two.
    Vec2 s = engine::Camera::Main()->WorldToScreen(world);
    return c.At(int(s.x), int(s.y));
}

// ---------------------------------------------------------------- drawing

TEST_F(WindowSmoke, DrawsTheWorldAndTheHud) {
    OPEN_OR_SKIP();
    engine::LogCapture log;
    w_->LoadSceneNow("Fixture");
    window_->Run(5);
    frontend::Capture c = Frame();
    Save(c, "frontend_fixture.png");
    ASSERT_FALSE(c.Empty());
    EXPECT_EQ(Vec2(float(c.width), float(c.height)), w_->ScreenSize()) << "the world gets the drawable size";

    Stats stats = PictureStats(c);
    EXPECT_GT(stats.distinct, 200u) << "a blank or flat picture";
    EXPECT_GT(stats.lumaDeviation, 10.0);

    // The HUD label's text is drawn in its rectangle: dark ink on the light panel.
    engine::PixelRect label = engine::ScreenRectOf(Find("DayLabel"));
    // The label is 440 x 90 reference units, about 293 x 60 pixels at two thirds scale, so 2% asks
    // for some 350 ink pixels: more than stray edge pixels, and less than any readable text would
    // give.
    EXPECT_GT(CountNear(c, label, kInk, 40), int(label.w * label.h * 0.02)) << "no text in the HUD label";
    // The button's caption is white on teal.
    engine::PixelRect caption = engine::ScreenRectOf(Find("StartText"));
    EXPECT_GT(CountNear(c, caption, Color::White(), 30), int(caption.w * caption.h * 0.02));

    // Products over the belt, and the held one over the product under it.
    auto apple = PixelAtWorld(c, {-4.3f, 2.8f});
    // The belt's grey has red and green close together, so a lead of 60 for red means that the
    // apple covers it.
    EXPECT_GT(apple[0], apple[1] + 60) << "the apple is not drawn over the belt";
    auto held = PixelAtWorld(c, {-4, 3.0f});
    // The point (-4, 3) lies in both squares: the apple's spans y 2.4 to 3.6 and the held one's
    // 2.6 to 3.8. The held cheese is bright in green too, where the apple is red.
    EXPECT_GT(held[0], 200);
    EXPECT_GT(held[1], 150) << "the sprite with the higher sorting order is not on top";
    // Away from the products the belt band shows its grey.
    auto belt = PixelAtWorld(c, {6.5f, 3.1f});
    EXPECT_LT(std::abs(belt[0] - belt[2]), 40);
    EXPECT_LT(belt[0], 140);

    // The bar shows the tint on its filled half only.
    engine::PixelRect bar = engine::ScreenRectOf(Find("BarFill"));
    auto filled = c.At(int(bar.x + bar.w * 0.25f), int(bar.y + bar.h * 0.5f));
    auto empty = c.At(int(bar.x + bar.w * 0.8f), int(bar.y + bar.h * 0.5f));
    // The tint 0xe76f51 has red 231 and blue 81, a gap of 150, so 80 leaves room for the sprite's
    // shading. The sample past the middle must still show the light back of the bar.
    EXPECT_GT(filled[0], filled[2] + 80) << "the fill is not tinted";
    EXPECT_GT(empty[2], 200) << "the bar is filled past its amount";

    frontend::DrawCounts counts = window_->LastCounts();
    EXPECT_EQ(counts.placeholders, 0);
    EXPECT_TRUE(window_->MissingSprites().empty());
    // Floor, table, apple, banana, milk and the held cheese make the six.
    EXPECT_GE(counts.sprites, 6);
    EXPECT_EQ(counts.lines, 1);
    EXPECT_EQ(counts.inputs, 1);
    EXPECT_FALSE(log.Contains("placeholder"));
}

TEST_F(WindowSmoke, MissingSpriteIsAPlaceholderLoggedOnce) {
    OPEN_OR_SKIP();
    engine::LogCapture log;
    w_->LoadSceneNow("Fixture");
    Sprite(*w_, "Ghost", "no_such_sprite", {4, -3}, {2, 2}, 10);
    window_->Run(3);
    // The count is that of the last frame alone, while the log is read over all three: one
    // placeholder per frame, but a single warning.
    EXPECT_EQ(window_->LastCounts().placeholders, 1);
    EXPECT_EQ(window_->MissingSprites(), std::set<std::string>{"no_such_sprite"});
    int warnings = 0;
    for (auto& e : log.Sink().Entries()) warnings += e.text.find("no_such_sprite") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

TEST_F(WindowSmoke, FollowsTheWindowSize) {
    OPEN_OR_SKIP(960, 540);
    w_->LoadSceneNow("Fixture");
    frontend::Capture small = Frame();
    EXPECT_EQ(small.width, int(window_->DrawableSize().x));
    EXPECT_EQ(w_->ScreenSize(), window_->DrawableSize());
    // The HUD keeps its place against the top-left corner at any size.
    engine::PixelRect panel = engine::ScreenRectOf(Find("HudPanel"));
    // HudPanel's top edge lies 15 reference units below the top of the screen, as BuildFixture
    // places it. On a 960 x 540 drawable the scale is 0.5, which gives 7.5 pixels.
    EXPECT_NEAR(panel.y, 15 * engine::ScreenCanvasScale(w_->ScreenSize()), 1.0f);
}

// ---------------------------------------------------------------- input

TEST_F(WindowSmoke, AClickReachesTheButton) {
    OPEN_OR_SKIP();
    w_->LoadSceneNow("Fixture");
    int clicks = 0;
    // The listener captures a local by reference, which holds as long as the button is only
    // clicked within this test.
    Find("StartButton").Get<engine::Button>()->AddListener([&] { ++clicks; });
    window_->Run(2);
    Vec2 centre = engine::ScreenRectOf(Find("StartButton")).Center();

    PushMouse(SDL_MOUSEBUTTONDOWN, centre);
    window_->Step();
    EXPECT_TRUE(w_->Find<engine::Input>()->PointerHeld());
    EXPECT_TRUE(Find("StartButton").Get<engine::Button>()->Pressed())
        << "the press did not land on the button";
    // The click is counted on the release, in the frame after the press, and not on the press
    // itself.
    PushMouse(SDL_MOUSEBUTTONUP, centre);
    window_->Step();
    EXPECT_EQ(clicks, 1);

    // A press off the button and a release on it is no click.
    PushMouse(SDL_MOUSEBUTTONDOWN, {5, 5});
    window_->Step();
    PushMouse(SDL_MOUSEBUTTONUP, centre);
    window_->Step();
    EXPECT_EQ(clicks, 1);
}

TEST_F(WindowSmoke, PointerIsTrackedWithoutAButton) {
    OPEN_OR_SKIP();
    w_->LoadSceneNow("Fixture");
    window_->Step();
    Vec2 p = Points({400, 300});
    engine::Input& input = *w_->Find<engine::Input>();
    // The X server reports the real pointer once the window is mapped, and on a loaded machine that report
    // can come after ours; ours is sent again until it is the last word (a few frames at most).
    for (int attempt = 0; attempt < 10; ++attempt) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = window_->WindowId();
        e.motion.x = int(p.x);
        e.motion.y = int(p.y);
        SDL_PushEvent(&e);
        window_->Step();
        // Two pixels of slack, because the position was cut to whole window points on its way out.
        if (std::abs(input.PointerScreen().x - 400) <= 2 && std::abs(input.PointerScreen().y - 300) <= 2)
            break;
        // Gives the X server's own report time to arrive, so that the next attempt comes after it.
        SDL_Delay(20);
    }
    EXPECT_FALSE(input.PointerHeld());
    EXPECT_NEAR(input.PointerScreen().x, 400, 2);
    EXPECT_NEAR(input.PointerScreen().y, 300, 2);
}

TEST_F(WindowSmoke, TypingGoesIntoTheFocusedField) {
    OPEN_OR_SKIP();
    w_->LoadSceneNow("Fixture");
    window_->Run(2);
    Vec2 centre = engine::ScreenRectOf(Find("NameField")).Center();
    PushMouse(SDL_MOUSEBUTTONDOWN, centre);
    window_->Step();
    PushMouse(SDL_MOUSEBUTTONUP, centre);
    window_->Step();
    auto* field = Find("NameField").Get<engine::TextInput>();
    ASSERT_TRUE(field->Focused());
    // The field has the focus by now; one more step lets the window switch SDL's text input to
    // match. Losing the focus is given the same extra step below.
    window_->Step();
    EXPECT_TRUE(SDL_IsTextInputActive()) << "text input is on while a field is focused";

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = window_->WindowId();
    // Five bytes, as ş takes two in UTF-8, plus the terminator: well within SDL's fixed buffer for
    // an event's text.
    std::strcpy(text.text.text, "Ayşe");
    SDL_PushEvent(&text);
    window_->Step();
    EXPECT_EQ(field->Text(), "Ayşe");

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = window_->WindowId();
    key.key.keysym.sym = SDLK_BACKSPACE;
    SDL_PushEvent(&key);
    window_->Step();
    // Backspace removes one character, the e, and leaves the two bytes of ş whole.
    EXPECT_EQ(field->Text(), "Ayş");
    // SDL_PushEvent copies the event into the queue, so the same variable can be changed and
    // pushed again. Return ends the editing and releases the focus.
    key.key.keysym.sym = SDLK_RETURN;
    SDL_PushEvent(&key);
    window_->Step();
    EXPECT_FALSE(field->Focused());
    window_->Step();
    EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST_F(WindowSmoke, KeysReachTheEngine) {
    OPEN_OR_SKIP();
    w_->LoadSceneNow("Fixture");
    window_->Step();
    // Both keys are queued before a single step, so the engine has to keep more than one press per
    // frame. SDL's lower-case key code for t is asked for as 'T'.
    for (SDL_Keycode k : {SDLK_t, SDLK_ESCAPE}) {
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.windowID = window_->WindowId();
        key.key.keysym.sym = k;
        SDL_PushEvent(&key);
    }
    window_->Step();
    engine::Input& input = *w_->Find<engine::Input>();
    EXPECT_TRUE(input.KeyPressed('T'));
    EXPECT_TRUE(input.KeyPressed(engine::Key::Escape));
    window_->Step();
    EXPECT_FALSE(input.KeyPressed('T')) << "a key counts for one frame";
}

// ---------------------------------------------------------------- the application

TEST_F(WindowSmoke, FocusPausesAndResumesOnce) {
    OPEN_OR_SKIP();
    w_->LoadSceneNow("Fixture");
    window_->Step();
    AppCalls& calls = *Find("Main Camera").Get<AppCalls>();
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);  // still paused: no second call
    window_->Step();
    // Both events arrive in one frame, and the application hears of a single pause.
    EXPECT_EQ(calls.pauses, 1);
    EXPECT_EQ(calls.resumes, 0);
    // The window is paused while it is minimised or without focus. Restoring lifts only the first
    // of these, so the resume has to wait for the focus.
    PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    window_->Step();
    EXPECT_EQ(calls.resumes, 0) << "restored but still without focus";
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    window_->Step();
    EXPECT_EQ(calls.pauses, 1);
    EXPECT_EQ(calls.resumes, 1);
}

TEST_F(WindowSmoke, ClosingQuitsOnceAndEnds) {
    OPEN_OR_SKIP();
    w_->LoadSceneNow("Fixture");
    window_->Step();
    AppCalls& calls = *Find("Main Camera").Get<AppCalls>();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // Step returns false once the window has ended. The second call below must return false too,
    // and must not send OnQuit again.
    EXPECT_FALSE(window_->Step());
    EXPECT_TRUE(window_->Ended());
    EXPECT_EQ(calls.quits, 1);
    EXPECT_TRUE(w_->QuitRequested());
    EXPECT_FALSE(window_->Step());
    EXPECT_EQ(calls.quits, 1);
}

TEST_F(WindowSmoke, TheGameAskingToQuitEndsTheWindow) {
    OPEN_OR_SKIP();
    w_->LoadSceneNow("Fixture");
    window_->Step();
    AppCalls& calls = *Find("Main Camera").Get<AppCalls>();
    // Here the request comes from the world and not from an SDL event, but the next step ends in
    // the same way.
    w_->RequestQuit();
    EXPECT_FALSE(window_->Step());
    EXPECT_EQ(calls.quits, 1) << "the quit calls run before the window closes";
}

// A first scene built while the window opens has its sprites rasterised while the renderer is made; its
// first frame is the same, pixel for pixel, as that of the scene built after the opening.
TEST_F(WindowSmoke, AFirstSceneBuiltWhileTheWindowOpensDrawsTheSame) {
    OPEN_OR_SKIP();
    w_->LoadSceneNow("MainMenuScene");
    const frontend::Capture after = Frame();
    // The window goes first, since it was opened on this world; SetUp then builds a fresh world
    // with the same scenes.
    window_.reset();
    w_.reset();
    SetUp();
    // Width and height stay at the options' defaults. The comparison needs both windows to have
    // the same size, and the width is checked before the pixels.
    frontend::WindowOptions options;
    options.spriteDir = content::DataDir() + "/sprites";
    options.fixedFrameTime = 1.0f / 60;
    options.buildScene = [this] {
        w_->LoadSceneNow("MainMenuScene");
        return true;
    };
    std::string error;
    window_ = frontend::Window::Open(*w_, options, error);
    ASSERT_TRUE(window_) << error;
    const frontend::Capture during = Frame();
    ASSERT_FALSE(during.Empty());
    EXPECT_EQ(during.width, after.width);
    // Compared inside EXPECT_TRUE, so that a mismatch does not print both pictures byte by byte.
    EXPECT_TRUE(during.rgba == after.rgba);

    window_.reset();
    // A builder that returns false makes Open fail. The error is filled beforehand, so finding it
    // empty afterwards shows that Open cleared it and did not merely leave it alone.
    options.buildScene = [] { return false; };
    error = "untouched";
    EXPECT_FALSE(frontend::Window::Open(*w_, options, error));
    EXPECT_EQ(error, "") << "the builder has said why";
}

TEST_F(WindowSmoke, SoundsAreGivenToTheEngine) {
    OPEN_OR_SKIP();
    EXPECT_TRUE(window_->SoundOpen());
    engine::Audio& audio = *w_->Find<engine::Audio>();
    ASSERT_TRUE(audio.Clip("scan_beep"));
    EXPECT_NEAR(audio.Clip("scan_beep")->length, 0.16f, 1e-6f);
    ASSERT_TRUE(audio.Clip("music"));
    EXPECT_GT(audio.Clip("music")->length, 5.0f);
}

// ---------------------------------------------------------------- the game's scenes

void Click(frontend::Window& window, Vec2 at, const std::function<void(Uint32, Vec2)>& push) {
    // The same press and release in separate frames as ClickOn, for a point instead of an object's
    // name. The pusher is passed in because this function stands outside the fixture.
    push(SDL_MOUSEBUTTONDOWN, at);
    window.Step();
    push(SDL_MOUSEBUTTONUP, at);
    window.Run(2);
}

TEST_F(WindowSmoke, NewGameIsClickedOnTheMenuWithTheMouse) {
    OPEN_OR_SKIP();
    StartMenu();
    // The fresh world has no save, so Continue must not take a click.
    EXPECT_FALSE(Find("ContinueButton").Get<engine::Button>()->Interactable()) << "nothing is saved yet";
    Click(*window_, engine::ScreenRectOf(Find("NewGameButton")).Center(),
          [this](Uint32 type, Vec2 at) { PushMouse(type, at); });
    EXPECT_EQ(w_->ActiveSceneName(), "GameScene");
}

TEST_F(WindowSmoke, TheGearOpensTheSettingsPanelOverTheMenu) {
    OPEN_OR_SKIP();
    StartMenu();
    Click(*window_, engine::ScreenRectOf(Find("SettingsButton")).Center(),
          [this](Uint32 type, Vec2 at) { PushMouse(type, at); });
    ASSERT_TRUE(Find("SettingsPanel").Active());
    // The open panel stops the game's time, yet the window goes on drawing frames, as the capture
    // shows.
    EXPECT_EQ(w_->Time().timeScale, 0.0f);
    frontend::Capture c = Frame();
    Save(c, "frontend_settings_panel.png");
    ASSERT_FALSE(c.Empty());
    // The box is white over the dim, and a toggle shows its teal "on" face.
    engine::PixelRect box = engine::ScreenRectOf(Find("SettingsPanelBox"));
    // Read 40 pixels in from the box's left edge at half its height; the dimmed sample is taken
    // midway between the screen's edge and the box.
    auto inside = c.At(int(box.x + 40), int(box.y + box.h * 0.5f));
    EXPECT_GT(inside[0], 230);
    auto dim = c.At(int(box.x / 2), int(box.y + box.h * 0.5f));
    EXPECT_LT(dim[0], 120) << "no dim behind the panel";
    engine::PixelRect music = engine::ScreenRectOf(Find("MusicOnImage"));
    EXPECT_GT(CountNear(c, music, Color::Hex(0x2a9d8f), 30), int(music.w * music.h * 0.2));
    EXPECT_TRUE(Find("EnglishCheck").Active());
    EXPECT_EQ(window_->LastCounts().placeholders, 0);
}

TEST_F(WindowSmoke, A4By3WindowShowsTheWholeBeltAndTheBin) {
    OPEN_OR_SKIP(1024, 768);
    w_->LoadSceneNow("GameScene");
    window_->Run(5);
    frontend::Capture c = Frame();
    Save(c, "frontend_game_scene_4x3.png");
    ASSERT_FALSE(c.Empty());
    const engine::Camera& camera = *engine::Camera::Main();
    // With the size fixed at 5.4 a 4:3 window would show only 5.4 x 4/3 x 2 = 14.4 units across.
    // Keeping 19.2 means that the camera's size has to grow to 7.2.
    EXPECT_NEAR(camera.orthographicSize * camera.Aspect() * 2, 19.2f, 0.05f) << "the world's width is kept";
    for (const char* name : {"BeltEnd", "TrashBin", "Scanner", "Table"}) {
        engine::Entity* e = w_->FindByName(name);
        ASSERT_NE(e, nullptr) << name;
        Vec2 at = camera.WorldToScreen({e->Position().x, e->Position().y});
        EXPECT_TRUE(at.x > 0 && at.x < float(c.width) && at.y > 0 && at.y < float(c.height)) << name;
    }
    // The belt's far end shows its grey band on screen.
    auto belt = PixelAtWorld(c, {8.2f, 3.1f});
    // x = 8.2 would lie outside a view 14.4 units wide, which ends at 7.2, so this pixel also
    // shows that the view was widened.
    EXPECT_LT(std::abs(belt[0] - belt[2]), 40);
    EXPECT_LT(belt[0], 140);
}

TEST_F(WindowSmoke, GameSceneIsDrawnWithItsHud) {
    OPEN_OR_SKIP();
    engine::LogCapture log;
    w_->LoadSceneNow("GameScene");
    // Checked before the first step, so that a scene that failed to build is reported with its own
    // message. front() is evaluated only when the assertion fails, so it is not called on an empty
    // list.
    ASSERT_TRUE(w_->SceneErrors().empty()) << w_->SceneErrors().front();
    window_->Run(30);
    frontend::Capture c = Frame();
    Save(c, "frontend_game_scene.png");
    ASSERT_FALSE(c.Empty());
    Stats stats = PictureStats(c);
    EXPECT_GT(stats.distinct, 200u);
    EXPECT_GT(stats.lumaDeviation, 10.0);
    frontend::DrawCounts counts = window_->LastCounts();
    EXPECT_GT(counts.sprites, 0);
    EXPECT_GT(counts.labels, 0) << "no HUD text";
    EXPECT_EQ(counts.placeholders, 0) << "missing sprites";
    // Adds one failure per missing sprite, so that the report gives their names and not just the
    // number.
    for (const std::string& name : window_->MissingSprites()) ADD_FAILURE() << "no sprite " << name;
    // The HUD strip at the top holds more than the background.
    frontend::Capture strip;
    strip.width = c.width;
    strip.height = std::max(1, c.height / 10);
    // Rows are stored from the top, four bytes to a pixel, so the first width x height x 4 bytes
    // are the picture's top tenth: 72 rows at 1280 x 720.
    strip.rgba.assign(c.rgba.begin(), c.rgba.begin() + size_t(strip.width) * size_t(strip.height) * 4);
    EXPECT_GT(PictureStats(strip).distinct, 20u) << "nothing drawn in the HUD strip";
}

// ---------------------------------------------------------------- ads and consent

constexpr Color kTeal = Color::Hex(0x2a9d8f);

// The share of the element's rectangle drawn within `tolerance` of the colour.
double ShareNear(const frontend::Capture& c, engine::Entity& e, Color colour, int tolerance) {
    engine::PixelRect r = engine::ScreenRectOf(e);
    // The floor of 1 avoids dividing by zero for an element without area.
    return double(CountNear(c, r, colour, tolerance)) / std::max(1.0, double(r.w * r.h));
}

// A modal overlay: its box is drawn light, the scene beside it dimmed.
void ExpectLightOverDim(const frontend::Capture& c, engine::Entity& box) {
    engine::PixelRect r = engine::ScreenRectOf(box);
    // The first sample lies 30 pixels inside the box's left edge at half its height, the second
    // midway between the screen's edge and the box. The box must therefore stand clear of the left
    // edge.
    EXPECT_GT(c.At(int(r.x + 30), int(r.y + r.h * 0.5f))[0], 230) << "no light " << box.Name();
    EXPECT_LT(c.At(int(r.x / 2), int(r.y + r.h * 0.5f))[0], 120) << "no dim beside " << box.Name();
}

TEST_F(WindowSmoke, AdsAreDrawnInTheirFrameWithCountdownAndClose) {
    OPEN_OR_SKIP();
    w_->Preferences().SetInt("ICA", 1);
    w_->LoadSceneNow("GameScene");
    // Ads take time to load, so the test gives them up to 120 frames, two seconds of the world's
    // time.
    ASSERT_TRUE(StepUntil([] { return game::AdManager::Instance->IsRewardedVideoAvailable(); }, 120));

    // The wheel's button shows a rewarded ad: a frame over the dimmed game, the creative's card, the
    // countdown to the reward and a close button pressable at once.
    ClickOn("OpenWheelButton");
    ASSERT_EQ(Ads().OverlayFormat(), services::AdFormat::Rewarded);
    frontend::Capture c = Frame();
    Save(c, "frontend_rewarded_ad.png");
    ASSERT_FALSE(c.Empty());
    ExpectLightOverDim(c, Find("AdFrame"));
    engine::PixelRect card = engine::ScreenRectOf(Find("AdCard"));
    auto art = c.At(int(card.x + card.w * 0.3f), int(card.y + card.h * 0.3f));
    // The sample is the brightness of a point 30% into the card; a bare light card would come out
    // above 170.
    EXPECT_LT(0.299 * art[0] + 0.587 * art[1] + 0.114 * art[2], 170) << "the card's art is not drawn";
    // The click and the capture take four frames, less than a tenth of a second, so the count
    // still stands at 5.
    EXPECT_EQ(Find("AdCountdownText").Get<engine::Label>()->Text(), "Reward in 5");
    EXPECT_GT(ShareNear(c, Find("AdCountdownText"), kInk, 40), 0.02) << "no countdown drawn";
    EXPECT_GT(ShareNear(c, Find("AdCreativeText"), kInk, 40), 0.02) << "no creative text drawn";
    // Kept as the measure for the interstitial below, whose disabled button must show less than a
    // quarter of this teal.
    const double pressable = ShareNear(c, Find("AdCloseButton"), kTeal, 30);
    EXPECT_GT(pressable, 0.2) << "the close button has not its teal face";
    EXPECT_GT(ShareNear(c, Find("AdCloseButtonLabel"), Color::White(), 30), 0.02);
    EXPECT_EQ(window_->LastCounts().placeholders, 0);
    ClickOn("AdCloseButton");
    EXPECT_FALSE(Ads().OverlayFormat());

    // An interstitial's close button shows its disabled look until the countdown ends.
    game::AdManager::Instance->ShowInterstitialAd();
    ASSERT_EQ(Ads().OverlayFormat(), services::AdFormat::Interstitial);
    c = Frame();
    Save(c, "frontend_interstitial_ad.png");
    EXPECT_LT(ShareNear(c, Find("AdCloseButton"), kTeal, 30), pressable / 4) << "no disabled look";
    // At most four seconds of frames for the countdown to run out; after that the button must show
    // its teal face and take the click.
    ASSERT_TRUE(StepUntil([this] { return Ads().CountdownDone(); }, 60 * 4));
    c = Frame();
    EXPECT_GT(ShareNear(c, Find("AdCloseButton"), kTeal, 30), 0.2);
    ClickOn("AdCloseButton");
    EXPECT_FALSE(Ads().OverlayFormat());

    // A loaded banner is a deep-blue strip along the whole bottom edge.
    game::AdManager::Instance->LoadBannerAd();
    ASSERT_TRUE(StepUntil([this] { return Ads().Banner() == services::LocalAds::BannerState::Shown; }, 60));
    c = Frame();
    Save(c, "frontend_banner_ad.png");
    engine::PixelRect strip = engine::ScreenRectOf(Find("AdBanner"));
    // Full width, with its lower edge on the screen's lower edge. A pixel of slack covers the
    // scaling.
    EXPECT_NEAR(strip.w, float(c.width), 1.0f);
    EXPECT_NEAR(strip.y + strip.h, float(c.height), 1.0f);
    EXPECT_GT(ShareNear(c, Find("AdBanner"), kInk, 20), 0.3);
    EXPECT_GT(ShareNear(c, Find("AdBannerText"), Color::White(), 30), 0.02) << "no banner text";
    EXPECT_EQ(window_->LastCounts().placeholders, 0);
}

TEST_F(WindowSmoke, TheConsentFormsAreDrawnOverTheMenu) {
    OPEN_OR_SKIP();
    // Set before the scene is loaded: the test world starts as Unregulated, and in that region no
    // form comes up, which is what StartMenu relies on.
    Consent().Settings().region = services::ConsentRegion::Regulated;
    w_->LoadSceneNow(content::kFirstScene);
    using Form = services::LocalConsent::Form;
    ASSERT_TRUE(StepUntil([this] { return Consent().Showing() == Form::Consent; }, 60));
    window_->Run(2);
    frontend::Capture c = Frame();
    Save(c, "frontend_consent_form.png");
    ASSERT_FALSE(c.Empty());
    ExpectLightOverDim(c, Find("ConsentFormBox"));
    EXPECT_GT(ShareNear(c, Find("ConsentFormTitle"), kInk, 40), 0.03) << "no title drawn";
    EXPECT_GT(ShareNear(c, Find("ConsentFormText"), kInk, 40), 0.02) << "no text drawn";
    EXPECT_GT(ShareNear(c, Find("ConsentFormAccept"), kTeal, 30), 0.2);
    // Only Accept is checked for a teal face; these two captions are drawn in dark ink.
    for (const char* caption : {"ConsentFormDeclineLabel", "ConsentFormManageLabel"})
        EXPECT_GT(ShareNear(c, Find(caption), kInk, 40), 0.02) << caption;
    EXPECT_EQ(window_->LastCounts().placeholders, 0);

    // Manage opens the privacy-options form with the current choice; its Close comes back.
    ClickOn("ConsentFormManage");
    ASSERT_EQ(Consent().Showing(), Form::Privacy);
    c = Frame();
    Save(c, "frontend_privacy_form.png");
    // Nothing has been decided yet, so the current choice reads none.
    EXPECT_EQ(Find("PrivacyOptionsFormText").Get<engine::Label>()->Text(), "Your current choice: none.");
    EXPECT_GT(ShareNear(c, Find("PrivacyOptionsFormText"), kInk, 40), 0.02);
    ClickOn("PrivacyOptionsFormClose");
    // Closing the options returns to the consent form, since the question is still open. Only
    // Accept takes the forms away and records a decision.
    ASSERT_EQ(Consent().Showing(), Form::Consent);
    ClickOn("ConsentFormAccept");
    EXPECT_EQ(Consent().Showing(), Form::None);
    EXPECT_EQ(Consent().Decision(), services::ConsentDecision::Accepted);
}

// ---------------------------------------------------------------- window shapes

struct Shape {
    int width, height;
    // The smaller of width / 1920 and height / 1080. 1024 x 768 gives 0.533 and 0.711, so the
    // width decides; 1920 x 864 gives 1 and 0.8, so the height does.
    float scale;  // screen pixels per reference pixel
    const char* shot;
};

class WindowShapes : public WindowSmoke, public ::testing::WithParamInterface<Shape> {
protected:
    // Hidden panels too.
    engine::Entity& FindAny(const char* name) {
        // Looks through the UI elements only, inactive ones included, and returns the first with
        // this name.
        for (engine::UiRect* r : w_->FindAll<engine::UiRect>(/*includeInactive=*/true))
            if (r->Owner().Name() == name) return r->Owner();
        throw std::runtime_error(std::string("no object ") + name);
    }
};

bool InView(engine::PixelRect r, Vec2 screen) {
    // Half a pixel of slack on each side, so that rounding in the scaled layout does not count as
    // leaving the screen.
    return r.x >= -0.5f && r.y >= -0.5f && r.x + r.w <= screen.x + 0.5f && r.y + r.h <= screen.y + 0.5f;
}

// The whole reference layout fits any window: the HUD strip end to end and every panel below it.
TEST_P(WindowShapes, TheHudAndThePanelsStayInView) {
    const Shape& shape = GetParam();
    OPEN_OR_SKIP(shape.width, shape.height);
    w_->LoadSceneNow("GameScene");
    window_->Run(5);
    const Vec2 screen = w_->ScreenSize();
    // The scales in the table hold only if the drawable has exactly the size asked for, so the
    // test stops here if it has not.
    ASSERT_EQ(screen, Vec2(float(shape.width), float(shape.height)));
    // The button is 344 reference units wide: 229.3 pixels at two thirds, 275.2 at 0.8.
    EXPECT_NEAR(engine::ScreenRectOf(Find("ReportButton")).w, 344 * shape.scale, 0.5f);
    for (const char* name : {"MenuButton", "ReportButton"})
        EXPECT_TRUE(InView(engine::ScreenRectOf(Find(name)), screen)) << name << " leaves the screen";
    // The panels that leave the HUD usable sit below its strip; the modal ones only need the screen.
    const engine::PixelRect strip = engine::ScreenRectOf(Find("TopBar"));
    // These panels are measured while still hidden; their rectangles come from the layout and need
    // no frame with the panel open.
    for (const char* name : {"EndOfDayPanel", "MarketPanel", "FortuneWheelPanel"}) {
        engine::PixelRect panel = engine::ScreenRectOf(FindAny(name));
        EXPECT_TRUE(InView(panel, screen)) << name << " leaves the screen";
        EXPECT_GE(panel.y + 0.5f, strip.y + strip.h) << name << " runs under the HUD strip";
    }
    for (const char* name : {"ContinuePanelBox", "GameOverPanelBox", "SettingsPanelBox"})
        EXPECT_TRUE(InView(engine::ScreenRectOf(FindAny(name)), screen)) << name << " leaves the screen";
    // Opened only now, for the saved picture; the checks above do not depend on it.
    FindAny("MarketPanel").SetActive(true);
    frontend::Capture c = Frame();
    Save(c, shape.shot);
    ASSERT_FALSE(c.Empty());
}

INSTANTIATE_TEST_SUITE_P(Shapes, WindowShapes,
                         ::testing::Values(Shape{1280, 720, 2.0f / 3.0f, "frontend_market_16x9.png"},
                                           Shape{1024, 768, 1024.0f / 1920.0f, "frontend_market_4x3.png"},
                                           Shape{1920, 864, 0.8f, "frontend_market_20x9.png"}),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                             // gtest allows only letters, digits and underscores in these names
                             // and needs them to differ, so a form such as 1280x720 works as long
                             // as no two shapes share a size.
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

// At 1280 x 720 the first step's instruction is drawn in its corner and the arrow over the belt's front
// product, clear of each other.
TEST_F(WindowSmoke, TheTutorialsFirstStepShowsItsInstructionAndArrow) {
    OPEN_OR_SKIP(1280, 720);
    w_->LoadSceneNow("TutorialScene");
    ASSERT_TRUE(w_->SceneErrors().empty()) << w_->SceneErrors().front();
    window_->Run(30);
    frontend::Capture c = Frame();
    Save(c, "frontend_tutorial_step0.png");
    ASSERT_FALSE(c.Empty());
    EXPECT_EQ(window_->LastCounts().placeholders, 0) << "missing sprites";
    engine::PixelRect text = engine::ScreenRectOf(Find("TutorialInstructionText"));
    EXPECT_GT(CountNear(c, text, kInk, 40), int(text.w * text.h * 0.02)) << "no instruction drawn";
    engine::Entity& arrow = Find("TutorialArrowPicture");
    auto p = PixelAtWorld(c, arrow.Position().Xy());
    // Orange is high in red and low in blue, which tells the arrow from a white or grey
    // background.
    EXPECT_GT(p[0], 200);
    EXPECT_LT(p[2], 160) << "no orange arrow at the arrow's place";
    EXPECT_LT(arrow.Position().y + 0.35f, 4.3f) << "the arrow reaches into the HUD";
}

// ---------------------------------------------------------------- panels drawn over others

// The columns of the rectangle holding a pixel of the colour, as runs of neighbouring columns: runs parted by
// at least `gap` blank columns count apart.
int InkRuns(const frontend::Capture& c, engine::PixelRect r, Color colour, int tolerance, int gap) {
    // Starting with a full gap lets ink in the very first column count as a run. With a gap of 2,
    // ink, blank, ink is one run, while ink, blank, blank, ink is two.
    int runs = 0, blank = gap;
    for (int x = int(r.x); x < int(r.x + r.w); ++x) {
        // A strip one pixel wide over the rectangle's full height: a single matching pixel is
        // enough to mark the column.
        const bool inked = CountNear(c, {float(x), r.y, 1, r.h}, colour, tolerance) > 0;
        if (inked && blank >= gap) ++runs;
        blank = inked ? 0 : blank + 1;
    }
    return runs;
}

TEST_F(WindowSmoke, TheMarketsInformationCardIsReadableOverTheItemCards) {
    OPEN_OR_SKIP(1280, 720);
    w_->LoadSceneNow("GameScene");
    ASSERT_TRUE(w_->SceneErrors().empty()) << w_->SceneErrors().front();
    window_->Run(5);
    ClickOn("MarketButton");
    // The market has to be open first, as the information button is part of it.
    ClickOn("TipBoxInfoButton");
    ASSERT_TRUE(Find("MarketInfoPanel").Active());
    window_->Run(3);
    frontend::Capture c = Frame();
    Save(c, "frontend_market_info.png");
    ASSERT_FALSE(c.Empty());
    // Every line of the description shows its ink where its glyphs are laid out.
    const engine::TextLayout& layout = Find("MarketInfoText").Get<engine::Label>()->Layout();
    // Without this an empty layout would pass the loop below unchecked.
    ASSERT_GE(layout.lines.size(), 2u);
    for (const engine::TextLine& line : layout.lines) {
        int ink = 0, area = 0;
        // Ink and area are summed over the line's runs, so that each line is judged on its own and
        // a hidden one cannot be made up for by the others.
        for (const engine::PlacedRun& run : line.runs) {
            const engine::PixelRect r{run.rect.x, run.rect.y, run.rect.w, run.rect.h};
            ink += CountNear(c, r, kInk, 40);
            area += int(r.w * r.h);
        }
        EXPECT_GT(ink, area / 10) << "a line of the card's text is hidden";
    }
    const engine::PixelRect ok = engine::ScreenRectOf(Find("CloseMarketInfoButton"));
    EXPECT_GT(CountNear(c, ok, kTeal, 30), int(ok.w * ok.h * 0.3)) << "no OK on top";
}

TEST_F(WindowSmoke, TheRenameFieldShowsTheTypedNameOnce) {
    OPEN_OR_SKIP(1280, 720);
    StartMenu();
    ClickOn("LeaderboardButton");
    ClickOn("RenameButton");
    ASSERT_TRUE(Find("RenamePanel").Active());
    ClickOn("NameInput");
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window_->WindowId();
    std::strcpy(e.text.text, "I I I I");  // four strokes apart: a second copy of another size falls between
    SDL_PushEvent(&e);
    window_->Run(3);
    auto& input = *Find("NameInput").Get<engine::TextInput>();
    ASSERT_EQ(input.Text(), "I I I I");
    input.EndEdit();  // no blinking caret beside the last stroke
    // One more frame draws the field without its caret before the capture is taken.
    window_->Run(1);
    frontend::Capture c = Frame();
    Save(c, "frontend_rename.png");
    ASSERT_FALSE(c.Empty());
    // Inside the field's outline.
    const engine::PixelRect r = engine::ScreenRectOf(Find("NameInput"));
    // Cuts a fifth of the field's height from each side, so that the outline's dark pixels do not
    // count as ink.
    const engine::PixelRect inside{r.x + r.h * 0.2f, r.y + r.h * 0.2f, r.w - r.h * 0.4f, r.h * 0.6f};
    // One run for each stroke of the four letters. Columns less than two blanks apart count
    // together, so a soft edge does not split a stroke.
    EXPECT_EQ(InkRuns(c, inside, kInk, 60, 2), 4) << "the name is drawn more than once";
}

TEST_F(WindowSmoke, EachHintMessageFitsOnOneLineInItsBox) {
    OPEN_OR_SKIP(1280, 720);
    w_->LoadSceneNow("GameScene");
    window_->Run(2);
    engine::Label& text = *Find("HintText").Get<engine::Label>();
    for (const game::StateMessage& message : Find("HintAnchor").Get<game::Tutorial>()->stateMessages) {
        // The layout is read straight after the text is set, with no frame in between, so this
        // checks the line breaks and not the drawing.
        text.SetText(message.Message);
        const engine::TextLayout& layout = text.Layout();
        EXPECT_EQ(layout.lines.size(), 1u) << message.Message;
    }
}

}  // namespace

namespace {

// The HUD's chips hold their longest texts inside their pills: the tutorial's "14:58", five digits of money.
TEST_F(WindowSmoke, TheHudChipsHoldTheirLongestTexts) {
    OPEN_OR_SKIP(1280, 720);
    w_->LoadSceneNow("GameScene");
    window_->Run(2);
    const struct {
        const char* label;
        const char* chip;
        const char* text;
    } cases[] = {{"DayTimerText", "ClockChip", "14:58"},
                 {"MoneyText", "MoneyChip", "99999"},
                 {"RemainingLivesText", "LivesChip", "5 / 5"},
                 {"DayCounterText", "DayChip", "99"}};
    for (const auto& c : cases) {
        engine::Label& label = *Find(c.label).Get<engine::Label>();
        label.SetText(c.text);
        const engine::TextLayout& layout = label.Layout();
        // Only lines[0] is measured below, so there must be exactly one; a text that wraps fails
        // here.
        ASSERT_EQ(layout.lines.size(), 1u);
        const engine::PixelRect box = engine::ScreenRectOf(label.Owner());
        const engine::PixelRect pill = engine::ScreenRectOf(Find(c.chip));
        EXPECT_GE(layout.lines[0].x, box.x - 0.5f) << c.text << " spills out of " << c.label;
        EXPECT_LE(layout.lines[0].x + layout.lines[0].width, box.x + box.w + 0.5f)
            << c.text << " spills out of " << c.label;
        // The text lies within the label's box and the box ends within the pill, so together the
        // checks keep the text inside the pill on its right side.
        EXPECT_LE(box.x + box.w, pill.x + pill.w) << c.label;
    }
    // Side by side along the strip, none over the next.
    const char* strip[] = {"DayChip", "ClockChip", "MoneyChip", "LivesChip", "PenaltyBarCaption"};
    // The names are listed from left to right, and each is compared with the next: its right edge
    // may touch the neighbour's left edge but not pass it.
    for (size_t i = 0; i + 1 < std::size(strip); ++i) {
        const engine::PixelRect a = engine::ScreenRectOf(Find(strip[i]));
        EXPECT_LE(a.x + a.w, engine::ScreenRectOf(Find(strip[i + 1])).x)
            << strip[i] << " runs into " << strip[i + 1];
    }
}

}  // namespace
