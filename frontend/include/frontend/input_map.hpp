#pragma once
// SDL events to the engine's input: the left mouse button and the first finger on the screen are the
// primary pointer, the pointer is tracked while no button is held too, keys and typed text are fed as
// they come.
#include <SDL2/SDL.h>

#include <optional>

#include "engine/input.hpp"
#include "engine/math.hpp"

namespace frontend {

// The engine key for an SDL key, when the engine has one (letters and digits by their upper-case
// character).
std::optional<engine::Key> KeyFromSdl(SDL_Keycode key);

class InputMapper {
public:
    explicit InputMapper(engine::Input& input) : input_(input) {}

    // Window points to drawable pixels (high-DPI screens have more pixels than points), and the
    // drawable size that touch positions (0..1) are scaled to.
    void SetScale(engine::Vec2 pixelsPerPoint) { scale_ = pixelsPerPoint; }
    void SetDrawableSize(engine::Vec2 pixels) { drawable_ = pixels; }

    // Feeds the event to the engine; false for events that are not input.
    bool Handle(const SDL_Event& event);

private:
    engine::Vec2 FromWindow(int x, int y) const { return {float(x) * scale_.x, float(y) * scale_.y}; }
    engine::Vec2 FromTouch(float x, float y) const { return {x * drawable_.x, y * drawable_.y}; }

    engine::Input& input_;
    engine::Vec2 scale_{1, 1};
    engine::Vec2 drawable_{1, 1};
    bool mouseDown_ = false;
    std::optional<SDL_FingerID> finger_;  // the finger that is the pointer now
};

}  // namespace frontend
