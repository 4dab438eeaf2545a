#pragma once
// Pointer and key input, the main camera and tap routing.
//
// The front end (or the harness) feeds raw events at any time; the frame latches them in step 1,
// so the game sees "pressed this frame" / "released this frame" (both may be set in one frame),
// the pointer position and the keys pressed this frame. Taps are routed in step 6: a press and a
// release on the same target call its tap handler; pickers decide what lies under the pointer
// (the UI registers one above the world's).
#include <functional>
#include <string>
#include <vector>

#include "engine/handle.hpp"
#include "engine/math.hpp"
#include "engine/pointer.hpp"
#include "engine/world.hpp"

namespace engine {

// Keys are named by their printable character in upper case ('T', 'Y', ' ') or by these codes.
enum class Key : int {
    None = 0,
    Escape = 27,
    Enter = 13,
    Backspace = 8,
    Tab = 9,
    Space = ' ',
    Left = 0x1001,
    Right,
    Up,
    Down,
    Delete,
    Home,
    End,
};

constexpr Key KeyOf(char c) {
    return Key(int((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c));
}

// An orthographic camera: `orthographicSize` is half the visible height in world units.
class Camera : public Component {
public:
    float orthographicSize = 5;
    bool isMain = true;
    Color background = Color::Hex(0x2b2d42);

    // The world's first active main camera, or null.
    static Camera* Main(const World& world);
    // The same in the current world, for code without a world at hand.
    static Camera* Main();
    float Aspect() const;
    Vec2 ScreenToWorld(Vec2 screen) const;  // screen pixels (y down) to world (y up)
    Vec2 WorldToScreen(Vec2 world) const;
    float PixelsPerUnit() const;
};

class Input : public Service {
public:
    explicit Input(World& world) : world_(world) {}

    // --- feeding (front end, harness); safe between frames
    void FeedPointerDown(Vec2 screen);
    void FeedPointerUp(Vec2 screen);
    void FeedPointerMove(Vec2 screen);
    void FeedKey(Key key);
    void FeedText(std::string utf8);  // text typed this frame (for text inputs)

    // --- the latched state of this frame
    bool PointerPressed() const { return pressed_; }
    bool PointerReleased() const { return released_; }
    bool PointerHeld() const { return held_; }
    Vec2 PointerScreen() const { return position_; }
    Vec2 PointerWorld() const;  // through the main camera; the screen point when there is none
    bool KeyPressed(Key key) const;
    bool KeyPressed(char c) const { return KeyPressed(KeyOf(c)); }
    const std::vector<Key>& KeysThisFrame() const { return keys_; }
    const std::string& TextThisFrame() const { return text_; }

    // --- tap routing
    // A picker returns the entity under the point that should get the tap, or a null handle.
    // Pickers with a higher priority are asked first (UI above world).
    using Picker = std::function<Handle(Vec2 screen, Vec2 world)>;
    void AddPicker(int priority, Picker picker);
    // The entity the current press went down on (null when none).
    Handle PressTarget() const { return pressTarget_; }
    // What the pickers find under a screen point now.
    Handle Pick(Vec2 screen) const;

    void BeginFrame() override;
    void RouteTaps() override;

private:
    struct Event {
        enum Kind { Down, Up, Move } kind;
        Vec2 screen;
    };
    World& world_;
    std::vector<Event> queue_;
    std::vector<Key> keyQueue_;
    std::string textQueue_;
    bool pressed_ = false, released_ = false, held_ = false;
    Vec2 position_;
    Vec2 pressPosition_, releasePosition_;
    std::vector<Key> keys_;
    std::string text_;
    std::vector<std::pair<int, Picker>> pickers_;
    Handle pressTarget_;
};

}  // namespace engine
