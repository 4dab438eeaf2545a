#pragma once
// Draws a world from the engine's model: the world's sprites and lines through the main camera, then
// the world-space UI, then the screen UI, in the engine's draw-list order. Everything is in drawable
// pixels, the same pixels the world's screen size is given in.
#include <SDL2/SDL.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/sprite.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "frontend/fonts.hpp"
#include "frontend/sprites.hpp"
#include "frontend/window.hpp"

namespace frontend {

// A sprite or a line of the world, in drawing order.
struct WorldDrawable {
    const engine::SpriteRenderer* sprite = nullptr;
    const engine::LineRenderer* line = nullptr;
};

// Live, visible sprites and live lines of active objects, by sorting order, then by the creation order
// of their objects (then of the components).
std::vector<WorldDrawable> WorldDrawOrder(const engine::World& world);

class SceneDrawer {
public:
    SceneDrawer(SDL_Renderer* renderer, SpriteCache& sprites, TextCache& texts, FontSet& fonts)
        : renderer_(renderer), sprites_(sprites), texts_(texts), fonts_(fonts) {}

    // Clears to the main camera's background and draws everything.
    void Draw(engine::World& world);
    // Before there is a renderer: finds the sprites the scene shows on a screen of w x h pixels and starts
    // rasterising them in the background, so the first Draw finds them ready.
    void Prefetch(engine::World& world, int w, int h);
    void SetRenderer(SDL_Renderer* renderer) { renderer_ = renderer; }

    // Text being composed by an input method, shown in the focused field.
    void SetComposition(std::string text) { composition_ = std::move(text); }

    const DrawCounts& LastCounts() const { return counts_; }

private:
    void DrawAll(engine::World& world);
    void DrawRefusal(const engine::World& world);
    void DrawSprite(const engine::SpriteRenderer& sprite, const engine::Camera& camera);
    void DrawLine(const engine::LineRenderer& line, const engine::Camera& camera);
    void DrawImage(const engine::Image& image, const engine::DrawItem& item);
    void DrawLabel(const engine::Label& label, const engine::DrawItem& item);
    void DrawTextInput(const engine::TextInput& input, const engine::DrawItem& item);
    // The sprite stretched over the rectangle (nine-sliced when the art says so); `fill` keeps the left part.
    void DrawSpriteRect(const std::string& name, SDL_FRect rect, SDL_Color tint, float sliceScale,
                        float fill = 1);
    void DrawPlaceholder(const std::string& name, SDL_FRect rect, float alpha);
    void DrawText(const std::string& utf8, float size, bool bold, float x, float y, SDL_Color color);
    // Copies a texture to `dst`, moved and turned with the element being drawn.
    void Copy(SDL_Texture* texture, const SDL_Rect* src, SDL_FRect dst);
    SDL_FPoint TurnPoint(float x, float y) const;

    // The turn of the UI element being drawn: about its rect's centre (cx, cy), then moved by (sx, sy).
    struct Turn {
        bool on = false;
        double degrees = 0;  // counter-clockwise on screen
        float cos = 1, sin = 0;
        float cx = 0, cy = 0, sx = 0, sy = 0;
    };
    void SetTurn(const engine::DrawItem& item);
    Turn turn_;

    SDL_Renderer* renderer_;
    SpriteCache& sprites_;
    TextCache& texts_;
    FontSet& fonts_;
    std::string composition_;
    DrawCounts counts_;
    std::optional<int> drawnScene_;    // the scene of the last frame
    bool dry_ = false;                 // walking the scene for its sprites only: no drawing
    int plannedW_ = 0, plannedH_ = 0;  // the screen of a Prefetch
    SDL_Point OutputSize() const;
};

}  // namespace frontend
