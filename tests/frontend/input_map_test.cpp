// SDL events to the engine's input: which events become the pointer, how points become pixels, and which
// keys the engine hears. Plain events; no display needed.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "engine/input.hpp"
#include "frontend/input_map.hpp"

namespace {

using engine::Vec2;

class InputMapTest : public ::testing::Test {
protected:
    InputMapTest() : input_(world_.Use<engine::Input>()), map_(input_) {
        map_.SetScale({2, 2});  // a high-DPI screen: two pixels a point
        // The two settings serve different devices. Mouse points are multiplied by the scale, so
        // (100, 50) becomes (200, 100); touch fractions are multiplied by the drawable size, so
        // (0.5, 0.5) becomes (500, 250).
        map_.SetDrawableSize({1000, 500});
    }

    // Motion and button events keep their fields in different members of the SDL_Event union, so
    // the type decides which one is filled. Handle must return true even for a button the mapper
    // then ignores: the result says the event was of an input kind, not that it changed anything.
    void Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            e.motion.which = which;
        } else {
            e.button.x = x;
            e.button.y = y;
            e.button.button = button;
            e.button.which = which;
        }
        EXPECT_TRUE(map_.Handle(e));
    }
    // Touch coordinates are fractions of the window, not points, so the scale of 2 plays no part
    // in them.
    void Finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        EXPECT_TRUE(map_.Handle(e));
    }
    // Fed events are read through the state of a frame, so a test calls this between feeding and
    // checking. Pressed and released belong to one frame, and a further call moves on to the next.
    void Latch() { input_.BeginFrame(); }

    // The order of these three matters: members are built as declared, input_ refers to the Input
    // inside world_, and map_ is built on input_.
    engine::World world_;
    engine::Input& input_;
    frontend::InputMapper map_;
};

TEST_F(InputMapTest, LeftMouseIsThePointerInPixels) {
    Mouse(SDL_MOUSEBUTTONDOWN, 100, 50);
    Latch();
    EXPECT_TRUE(input_.PointerPressed());
    EXPECT_EQ(input_.PointerScreen(), Vec2(200, 100));
    Mouse(SDL_MOUSEMOTION, 150, 60);
    Latch();
    EXPECT_TRUE(input_.PointerHeld());
    EXPECT_EQ(input_.PointerScreen(), Vec2(300, 120));
    Mouse(SDL_MOUSEBUTTONUP, 150, 60);
    Latch();
    EXPECT_TRUE(input_.PointerReleased());
}

TEST_F(InputMapTest, PointerMovesWhileNoButtonIsHeld) {
    Mouse(SDL_MOUSEMOTION, 10, 20);
    Latch();
    EXPECT_FALSE(input_.PointerHeld());
    EXPECT_EQ(input_.PointerScreen(), Vec2(20, 40));
}

TEST_F(InputMapTest, OtherButtonsAndFakeMiceAreIgnored) {
    Mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT);
    Mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_MIDDLE);
    // SDL can report a touch a second time as a mouse event carrying this id. Taking both would
    // feed one touch to the pointer twice.
    Mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID);  // SDL's mouse made from touch
    Latch();
    EXPECT_FALSE(input_.PointerPressed());
    // A release without a press is not passed on.
    Mouse(SDL_MOUSEBUTTONUP, 10, 10);
    Latch();
    EXPECT_FALSE(input_.PointerReleased());
}

TEST_F(InputMapTest, FirstFingerIsThePointer) {
    // Finger 7 owns the pointer from here until its own lift, whatever finger 8 or the mouse does
    // in between.
    Finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f);
    Latch();
    EXPECT_TRUE(input_.PointerPressed());
    EXPECT_EQ(input_.PointerScreen(), Vec2(500, 250));  // touch is 0..1 of the drawable

    // A second finger neither presses nor moves the pointer, and its lift ends nothing.
    Finger(SDL_FINGERDOWN, 8, 0.1f, 0.1f);
    Finger(SDL_FINGERMOTION, 8, 0.2f, 0.2f);
    Finger(SDL_FINGERUP, 8, 0.2f, 0.2f);
    Latch();
    EXPECT_TRUE(input_.PointerHeld());
    EXPECT_EQ(input_.PointerScreen(), Vec2(500, 250));

    // The mouse waits while the finger points.
    Mouse(SDL_MOUSEMOTION, 1, 1);
    Latch();
    EXPECT_EQ(input_.PointerScreen(), Vec2(500, 250));

    // The move and the lift arrive within one frame, so the release must still report the last
    // place: 0.6 of 1000 and 0.4 of 500 give (600, 200).
    Finger(SDL_FINGERMOTION, 7, 0.6f, 0.4f);
    Finger(SDL_FINGERUP, 7, 0.6f, 0.4f);
    Latch();
    EXPECT_TRUE(input_.PointerReleased());
    EXPECT_EQ(input_.PointerScreen(), Vec2(600, 200));

    // Now a new finger may point.
    Finger(SDL_FINGERDOWN, 9, 0.0f, 1.0f);
    Latch();
    EXPECT_TRUE(input_.PointerPressed());
}

TEST_F(InputMapTest, KeysAndText) {
    // Unlike Mouse and Finger, this leaves the result of Handle unchecked, so nothing is claimed
    // about what it returns for a key the engine has no name for.
    auto key = [&](SDL_Keycode k, bool repeat = false) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        e.key.repeat = repeat;
        map_.Handle(e);
    };
    key(SDLK_t);
    key(SDLK_y);
    key(SDLK_t, true);          // held: not again
    key(SDLK_BACKSPACE, true);  // held backspace keeps deleting
    key(SDLK_F5);               // no engine key
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // The text is 4 bytes in UTF-8 plus the terminator, well within the event's fixed buffer.
    std::strcpy(text.text.text, "çay");
    map_.Handle(text);
    Latch();
    // Five key events leave three keys in order of arrival: the repeated T and F5 are dropped,
    // while the repeated Backspace stays.
    EXPECT_EQ(input_.KeysThisFrame(),
              (std::vector<engine::Key>{engine::KeyOf('T'), engine::KeyOf('Y'), engine::Key::Backspace}));
    EXPECT_EQ(input_.TextThisFrame(), "çay");
}

TEST(KeyFromSdl, NamesTheKeysTheGameUses) {
    struct Case {
        SDL_Keycode sdl;
        std::optional<engine::Key> key;
    };
    // Several SDL keys may share one engine key: both Enter keys, and Escape with the Android back
    // button. A key without a counterpart gives nullopt rather than some default key.
    const Case cases[] = {
        {SDLK_t, engine::KeyOf('T')},
        {SDLK_y, engine::KeyOf('Y')},
        {SDLK_a, engine::KeyOf('A')},
        {SDLK_7, engine::KeyOf('7')},
        {SDLK_RETURN, engine::Key::Enter},
        {SDLK_KP_ENTER, engine::Key::Enter},
        {SDLK_ESCAPE, engine::Key::Escape},
        {SDLK_AC_BACK, engine::Key::Escape},
        {SDLK_BACKSPACE, engine::Key::Backspace},
        {SDLK_SPACE, engine::Key::Space},
        {SDLK_LEFT, engine::Key::Left},
        {SDLK_F1, std::nullopt},
        {SDLK_LSHIFT, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(frontend::KeyFromSdl(c.sdl), c.key) << SDL_GetKeyName(c.sdl);
}

TEST_F(InputMapTest, OtherEventsAreNotInput) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    // False marks an event that is not input at all, in contrast to the ignored mouse buttons
    // above, for which Handle returns true.
    EXPECT_FALSE(map_.Handle(e));
}

}  // namespace
