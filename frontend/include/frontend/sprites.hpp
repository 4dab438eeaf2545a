#pragma once
// SVG sprites rasterised at the size they are drawn. Each sprite's text is read once; rasters are made
// per size bucket, so a sprite drawn at 97 and at 101 pixels shares one texture while a sprite drawn at
// 40 and at 400 pixels gets two sharp ones.
#include <SDL2/SDL.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "frontend/kept_textures.hpp"

namespace frontend {

// What the loader reads from the root element.
struct SvgInfo {
    float width = 0, height = 0;  // the viewBox size (100 per world unit)
    // The border in viewBox units that keeps its size when the image is stretched (nine-slice), from the
    // root's `data-slice` attribute; 0 for a sprite that simply stretches.
    float slice = 0;
};

// False when the text has no <svg> root with a positive viewBox size.
bool ReadSvgInfo(std::string_view svg, SvgInfo& out);
// The same document with its root sized to w x h pixels and stretched to fill them.
std::string SizedSvg(std::string_view svg, int w, int h);
// The raster size used for drawing at `pixels`: rounded up to a step of 2^(1/4), within [8, 2048].
int SizeBucket(float pixels);
// Sprite names are file names without a folder: letters, digits, '_', '-' and '.', not starting with '.'.
bool IsSpriteName(std::string_view name);

class SpriteCache {
public:
    // `dir` holds NAME.svg files. The renderer must outlive the cache.
    SpriteCache(SDL_Renderer* renderer, std::string dir);
    ~SpriteCache();
    SpriteCache(const SpriteCache&) = delete;
    SpriteCache& operator=(const SpriteCache&) = delete;

    // Null for a sprite that is missing or cannot be read; logged once per name.
    const SvgInfo* Info(const std::string& name);

    using Raster = SizedTexture;
    // The sprite rasterised for drawing at w x h pixels; no texture when it is missing or broken.
    // While collecting, a raster not made yet is only noted (and no texture returned).
    Raster Get(const std::string& name, float w, float h);

    // Notes the rasters asked for until RasteriseCollected, which makes them on worker threads (the
    // textures on this one) just as Get would have.
    void Collect();
    void RasteriseCollected();
    // The same without waiting: the workers go on while this thread does other work (the renderer may not
    // exist yet). The next RasteriseCollected or Get waits for them and makes their textures.
    void RasteriseCollectedInBackground();
    // For a cache made before its renderer.
    void SetRenderer(SDL_Renderer* renderer) { renderer_ = renderer; }

    // Drops rasters not used for a while (call once a frame).
    void EndFrame();
    size_t RasterCount() const { return rasters_.Count(); }
    // Names that were asked for and are missing, for tests and the log.
    const std::set<std::string>& Missing() const { return missing_; }

private:
    struct Source {
        bool ok = false;
        std::string text;
        SvgInfo info;
    };
    using Key = std::tuple<std::string, int, int>;
    const Source& Load(const std::string& name);
    // Keeps the texture of a rasterised surface (freed here; null when rasterising failed, with `error`).
    const Raster& Keep(const Key& key, SDL_Surface* surface, const std::string& error);

    SDL_Renderer* renderer_;
    std::string dir_;
    std::map<std::string, Source, std::less<>> sources_;
    KeptTextures<Key> rasters_;
    bool collecting_ = false;
    std::vector<Key> collected_;
    // Rasters being made in the background, and the workers making them.
    struct Job {
        Key key;
        std::string_view svg;  // the source stays in sources_
        SDL_Surface* surface = nullptr;
        std::string error;
    };
    std::vector<Job> background_;
    std::vector<std::jthread> workers_;
    void FinishBackground();
    std::set<std::string> missing_;
};

}  // namespace frontend
