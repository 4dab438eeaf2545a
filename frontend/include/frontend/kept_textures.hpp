#pragma once
// Textures kept by key while they are drawn, for the text and the sprite caches. A lookup marks its entry
// used in this frame; EndFrame destroys the textures of the entries not used for `keepFrames` frames. An
// entry whose texture could not be made is kept all the same, so it is not tried again every frame.
#include <SDL2/SDL.h>

#include <cstdint>
#include <map>
#include <utility>

namespace frontend {

// A texture and its size in pixels; no texture when none could be made.
struct SizedTexture {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
};

// The surface as a blended texture of the surface's size (no texture when the renderer refuses it, with
// SDL's error); the surface is freed.
SizedTexture TextureOf(SDL_Renderer* renderer, SDL_Surface* surface);

template <class Key>
class KeptTextures {
public:
    explicit KeptTextures(uint64_t keepFrames) : keepFrames_(keepFrames) {}
    ~KeptTextures() {
        for (auto& [key, entry] : entries_)
            if (entry.kept.texture) SDL_DestroyTexture(entry.kept.texture);
    }
    KeptTextures(const KeptTextures&) = delete;
    KeptTextures& operator=(const KeptTextures&) = delete;

    // The texture kept for `key`, now marked used; null when there is none.
    const SizedTexture* Use(const Key& key) {
        auto it = entries_.find(key);
        if (it == entries_.end()) return nullptr;
        it->second.lastUsed = frame_;
        return &it->second.kept;
    }
    // Keeps `texture` for a `key` not kept yet, used in this frame.
    const SizedTexture& Keep(Key key, SizedTexture texture) {
        return entries_.emplace(std::move(key), Entry{texture, frame_}).first->second.kept;
    }
    bool Contains(const Key& key) const { return entries_.contains(key); }
    size_t Count() const { return entries_.size(); }

    // Ends the frame: the textures unused for too long go.
    void EndFrame() {
        ++frame_;
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->second.lastUsed + keepFrames_ < frame_) {
                if (it->second.kept.texture) SDL_DestroyTexture(it->second.kept.texture);
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    struct Entry {
        SizedTexture kept;
        uint64_t lastUsed = 0;
    };
    std::map<Key, Entry> entries_;
    uint64_t frame_ = 0;
    uint64_t keepFrames_;
};

}  // namespace frontend
