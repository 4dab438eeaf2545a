#pragma once
// Text through SDL2_ttf: the fonts by pixel size, the engine's text measurer with their real metrics, and
// rendered runs kept as textures. The measurer and the renderer use the same font at the same rounded
// size, so text is drawn exactly where the engine's layout put it.
#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "engine/text_layout.hpp"
#include "frontend/kept_textures.hpp"

namespace frontend {

// DejaVu Sans in its four faces. TTF_Init must have run; Close() must run before TTF_Quit.
class FontSet {
public:
    static constexpr const char* kDefaultDir = "/usr/share/fonts/truetype/dejavu";

    explicit FontSet(std::string dir = kDefaultDir);
    ~FontSet();
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    // The regular face could be opened at some size.
    bool Usable();
    // Null when the face cannot be opened (a missing bold or italic face falls back to regular).
    TTF_Font* Get(int pixels, bool bold, bool italic);
    // Closes every font; later calls get none.
    void Close();
    // The whole-pixel size used for a layout size, in [1, 400].
    static int Pixels(float size);

private:
    std::string dir_;
    std::map<std::tuple<int, bool, bool>, TTF_Font*> fonts_;
    bool closed_ = false;
};

// The engine's measurer on real font metrics; falls back to fixed metrics once the fonts are closed.
class FontMeasurer final : public engine::TextMeasurer {
public:
    explicit FontMeasurer(std::shared_ptr<FontSet> fonts) : fonts_(std::move(fonts)) {}
    float Width(std::string_view utf8, float size, bool bold, bool italic) const override;
    float LineHeight(float size) const override;
    float Ascent(float size) const override;

private:
    std::shared_ptr<FontSet> fonts_;
    engine::FixedMeasurer fallback_;
};

// Rendered runs of white text, tinted when drawn; unused ones are dropped after a while.
class TextCache {
public:
    TextCache(SDL_Renderer* renderer, std::shared_ptr<FontSet> fonts)
        : renderer_(renderer), fonts_(std::move(fonts)), runs_(kKeepFrames) {}
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    using Run = SizedTexture;
    // No texture for empty text or when the font is missing.
    Run Get(const std::string& utf8, float size, bool bold, bool italic);
    void EndFrame();
    size_t Count() const { return runs_.Count(); }
    // For a cache made before its renderer.
    void SetRenderer(SDL_Renderer* renderer) { renderer_ = renderer; }

private:
    static constexpr uint64_t kKeepFrames = 120;
    SDL_Renderer* renderer_;
    std::shared_ptr<FontSet> fonts_;
    KeptTextures<std::tuple<std::string, int, bool, bool>> runs_;
};

}  // namespace frontend
