/*
 * Turns a surface into a blended texture with its size, and frees the surface even when no texture
 * results.
 */
#include "frontend/kept_textures.hpp"

namespace frontend {

SizedTexture TextureOf(SDL_Renderer* renderer, SDL_Surface* surface) {
    SizedTexture out;
    out.texture = SDL_CreateTextureFromSurface(renderer, surface);
    out.w = surface->w;
    out.h = surface->h;
    SDL_FreeSurface(surface);
    if (out.texture) SDL_SetTextureBlendMode(out.texture, SDL_BLENDMODE_BLEND);
    return out;
}

}  // namespace frontend
